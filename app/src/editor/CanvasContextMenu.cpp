/*
 * Builds the canvas's right-click menu, with one set of entries for a spot on the empty stage and
 * another for a set of symbols. Enabling and check marks are worked out once, from the project as
 * it stands while the menu is built. The handlers run later and call the session, so they act on
 * what it holds by then. The symbol entries pass no identifiers: they call the session's selection
 * commands, so their enabling fits their effect only while the selection equals the target.
 */
#include "editor/CanvasContextMenu.h"

#include "editing/LayerOrder.h"
#include "session/EditorSession.h"

#include <QMenu>

#include <algorithm>

namespace tarvelo {

using namespace rivora;

ActionMenuItem::ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent)
    : QAction(title, parent), m_handler(std::move(handler))
{
    // The signal's checked argument is dropped, since run takes none.
    connect(this, &QAction::triggered, this, &ActionMenuItem::run);
}

void ActionMenuItem::run()
{
    // Calling an empty std::function throws, so an item made without a handler does nothing
    // instead.
    if (m_handler) m_handler();
}

QAction* submenuItem(const QString& title, bool isEnabled, const QList<QAction*>& items, QObject* parent)
{
    // Only a widget can own a QMenu: any other parent casts to null and leaves the submenu without
    // an owner.
    auto* menu = new QMenu(title, qobject_cast<QWidget*>(parent));
    for (QAction* item : items) {
        // A null entry in the list stands for a separator.
        if (!item) {
            menu->addSeparator();
            continue;
        }
        // Adding an action to a menu does not pass ownership, so each one is reparented to be
        // deleted with the submenu.
        item->setParent(menu);
        menu->addAction(item);
    }
    // This action belongs to the submenu and lives only as long as it does.
    QAction* action = menu->menuAction();
    action->setEnabled(isEnabled && !items.isEmpty());
    return action;
}

namespace {

ActionMenuItem* item(QMenu* menu, const QString& title, bool enabled, std::function<void()> handler)
{
    auto* action = new ActionMenuItem(title, std::move(handler), menu);
    action->setEnabled(enabled);
    menu->addAction(action);
    return action;
}

// Choosing a checkable action flips its mark by itself. Nothing here reads the mark back: the
// handlers ask the session for the state.
void setChecked(QAction* action, bool checked)
{
    action->setCheckable(true);
    action->setChecked(checked);
}

} // namespace

QMenu* makeCanvasContextMenu(EditorSession& session, const CanvasContextTarget& target, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("canvasContextMenu"));
    // Shown once and then gone; a menu asked for directly belongs to the caller.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The handlers capture this pointer by value, so the session has to outlive the menu.
    EditorSession* editor = &session;
    const RivoraProject& project = editor->project();

    if (const auto* empty = std::get_if<CanvasContextEmpty>(&target)) {
        // Copied out because the handler runs after this function has returned, when the target
        // may be gone.
        const std::optional<StagePoint> point = empty->stagePoint;
        item(menu, QStringLiteral("Paste"), editor->canPaste(), [editor, point] { editor->paste(point); });
        item(menu, QStringLiteral("Select All"), !project.items.isEmpty(),
             [editor] { editor->selectAllSymbols(); });
        menu->addSeparator();
        item(menu, QStringLiteral("Zoom to Fit"), true, [editor] { editor->zoomToFit(); });
        setChecked(item(menu, QStringLiteral("Show Grid"), true, [editor] { editor->toggleStageGrid(); }),
                   project.stage.showGrid);
        setChecked(item(menu, QStringLiteral("Snap to Grid"), true,
                        [editor] { editor->setGridLockingEnabled(!editor->isGridLockingEnabled()); }),
                   editor->isGridLockingEnabled());
        return menu;
    }

    // A target that is not the empty stage must hold items; std::get throws for any other
    // alternative.
    const QSet<QUuid>& ids = std::get<CanvasContextItems>(target).itemIDs;
    QList<PlotItem> targets;
    // Identifiers without a symbol in the project drop out here, and the rest are counted once as
    // targets and once more if they can be edited.
    qsizetype editable = 0;
    for (const PlotItem& symbol : project.items) {
        if (!ids.contains(symbol.id)) continue;
        targets.append(symbol);
        if (canEditItem(project, symbol)) ++editable;
    }
    const bool anyTarget = !targets.isEmpty();
    const bool anyEditable = editable > 0;
    const bool anyGrouped = std::any_of(targets.begin(), targets.end(),
                                        [](const PlotItem& symbol) { return symbol.groupID.has_value(); });
    // all_of is true for an empty list, so without anyTarget a menu with no targets would read
    // Unlock.
    const bool allLocked = anyTarget && std::all_of(targets.begin(), targets.end(),
                                                    [](const PlotItem& symbol) { return symbol.isLocked; });

    item(menu, QStringLiteral("Cut"), anyEditable, [editor] { editor->cutSelection(); });
    // Copying leaves the project as it is, so it asks for a target only, while Cut needs an
    // editable one.
    item(menu, QStringLiteral("Copy"), anyTarget, [editor] { editor->copySelection(); });
    item(menu, QStringLiteral("Paste"), editor->canPaste(), [editor] { editor->paste(std::nullopt); });
    item(menu, QStringLiteral("Duplicate"), anyEditable, [editor] { editor->duplicateSelection(); });
    item(menu, QStringLiteral("Delete"), anyEditable, [editor] { editor->deleteSelection(); });
    menu->addSeparator();
    // With three targets of which one cannot be edited, the count is 2: Group and Align are
    // enabled, Distribute is not.
    item(menu, QStringLiteral("Group"), editable >= 2, [editor] { editor->groupSelection(); });
    item(menu, QStringLiteral("Ungroup"), anyGrouped, [editor] { editor->ungroupSelection(); });
    // Offered for any target, editable or not. A mix of locked and unlocked symbols reads Lock.
    item(menu, allLocked ? QStringLiteral("Unlock") : QStringLiteral("Lock"), anyTarget,
         [editor] { editor->toggleLockSelection(); });
    menu->addSeparator();
    item(menu, QStringLiteral("Rotate 90°"), anyEditable, [editor] { editor->rotateSelection(); });
    item(menu, QStringLiteral("Flip Horizontal"), anyEditable,
         [editor] { editor->flipSelection(true, QStringLiteral("Flip Horizontal")); });
    item(menu, QStringLiteral("Flip Vertical"), anyEditable,
         [editor] { editor->flipSelection(false, QStringLiteral("Flip Vertical")); });
    menu->addSeparator();

    // The set merges equal layers, so a size of one means that the targets share a single layer.
    QSet<QUuid> targetLayers;
    for (const PlotItem& symbol : targets)
        targetLayers.insert(symbol.layerID);
    QList<QAction*> layerItems;
    for (const PlotLayer& layer : orderedLayers(project.layers)) {
        const QUuid layerID = layer.id;
        auto* action = new ActionMenuItem(
            layer.name, [editor, layerID] { editor->moveSelectionToLayer(layerID); }, menu);
        // The layer that already holds every target is marked and cannot be chosen.
        if (targetLayers.size() == 1 && targetLayers.contains(layerID)) {
            setChecked(action, true);
            action->setEnabled(false);
        }
        layerItems.append(action);
    }
    menu->addAction(submenuItem(QStringLiteral("Move to Layer"), anyEditable, layerItems, menu));

    // The entries start out owned by the context menu, and submenuItem then moves them to their
    // own submenu.
    const auto alignItem = [editor, menu](const QString& title, ItemAlignment alignment) -> QAction* {
        return new ActionMenuItem(
            title, [editor, alignment] { editor->alignSelection(alignment); }, menu);
    };
    menu->addAction(
        submenuItem(QStringLiteral("Align"), editable >= 2,
                    {alignItem(QStringLiteral("Left"), ItemAlignment::left),
                     alignItem(QStringLiteral("Horizontal Centers"), ItemAlignment::horizontalCenter),
                     alignItem(QStringLiteral("Right"), ItemAlignment::right), nullptr,
                     alignItem(QStringLiteral("Top"), ItemAlignment::top),
                     alignItem(QStringLiteral("Vertical Centers"), ItemAlignment::verticalCenter),
                     alignItem(QStringLiteral("Bottom"), ItemAlignment::bottom)},
                    menu));
    menu->addAction(
        submenuItem(QStringLiteral("Distribute"), editable >= 3,
                    {alignItem(QStringLiteral("Horizontally"), ItemAlignment::distributeHorizontally),
                     alignItem(QStringLiteral("Vertically"), ItemAlignment::distributeVertically)},
                    menu));
    return menu;
}

} // namespace tarvelo
