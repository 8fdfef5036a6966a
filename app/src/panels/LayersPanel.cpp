/*
 * Shows the project's layers as a scrolling list of rows and turns what the user does there into
 * commands for the session. An edit goes from a row to the panel, which builds a command from the
 * current project and hands it to the session; the session's project signal then leads to
 * rebuild(), which replaces the rows. Since rows are thrown away like this, the rename in
 * progress, its text and the drop target are kept in the panel and read again by buildRow(). A
 * change of the active layer only repaints the existing rows.
 */
#include "panels/LayersPanel.h"

#include "editing/LayerOrder.h"
#include "session/EditorSession.h"
#include "theme/AppTheme.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace rivora;

namespace tarvelo {

namespace LayersPanelRules {

QString layerDragText(const QUuid& layerID)
{
    // Without braces the id is 36 characters long, 32 digits and 4 hyphens, which is the length
    // acceptDrop() requires after the prefix.
    return QLatin1String(dragPrefix) + layerID.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<DocumentCommand> acceptDrop(const QStringList& strings, const QUuid& targetID,
                                          const RivoraProject& project)
{
    // Only the first string counts. Text that is not a layer drag gives no command, so foreign
    // text dropped on a row leaves the order alone.
    if (strings.isEmpty()) return std::nullopt;
    const QString& first = strings.first();
    if (!first.startsWith(QLatin1String(dragPrefix))) return std::nullopt;
    const QString rest = first.mid(int(qstrlen(dragPrefix)));
    // QUuid::fromString() also reads the form with braces, which is 38 characters long; this check
    // turns it down.
    if (rest.size() != 36) return std::nullopt;
    const QUuid dragged = QUuid::fromString(rest);
    // Malformed text of the right length is read as the null id.
    if (dragged.isNull()) return std::nullopt;
    return reorderLayerCommand(dragged, targetID, project);
}

PlotLayer newLayer(const RivoraProject& project)
{
    // The name follows the number of layers and the index follows the highest one in use: with
    // indexes 0, 1 and 4 the new layer is “Layer 4” at index 5. A project without layers starts at
    // 0, and the test for that keeps the end iterator from being dereferenced.
    qint64 z = 0;
    if (!project.layers.isEmpty()) {
        z = std::max_element(project.layers.begin(), project.layers.end(),
                             [](const auto& a, const auto& b) { return a.zIndex < b.zIndex; })
                ->zIndex +
            1;
    }
    return PlotLayer{QUuid::createUuid(), QStringLiteral("Layer %1").arg(project.layers.size() + 1), true,
                     false, z};
}

QString deletionMessage(const QUuid& layerID, const RivoraProject& project)
{
    // Three symbols and a neighbour named “Base” give “3 symbols move to “Base”. You can undo
    // this.” The singular is used for exactly one, so zero takes the plural.
    const auto count = std::count_if(project.items.begin(), project.items.end(),
                                     [&](const PlotItem& item) { return item.layerID == layerID; });
    const std::optional<PlotLayer> target = adjacentLayer(layerID, project);
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" symbol moves") : QStringLiteral(" symbols move")) +
           QStringLiteral(" to “") + (target ? target->name : QStringLiteral("another layer")) +
           QStringLiteral("”. You can undo this.");
}

QString countCaption(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" layer") : QStringLiteral(" layers")) +
           QStringLiteral(" · front to back");
}

} // namespace LayersPanelRules

namespace {

// A row's fixed height of 30 plus the spacing of 4 that rebuild() sets between rows. A change to
// either has to be carried over here, or the list height no longer fits the rows.
constexpr int rowHeight = 34;
constexpr int maximumListHeight = 180;

// The rename field: Return and focus loss commit, Escape cancels.
class RenameField final : public QLineEdit {
public:
    RenameField(LayersPanel& panel, QWidget* parent) : QLineEdit(parent), m_panel(panel) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The handled keys return without reaching QLineEdit. Ending the rename rebuilds the list
        // and schedules this field for deletion, so nothing more is done with it here.
        if (event->key() == Qt::Key_Escape) {
            m_panel.cancelRename();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_panel.commitRename();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        // The reason for the loss is not looked at, so switching to another window commits as
        // well. Blocked signals mark a field that rebuild() has already discarded, and its focus
        // loss commits nothing.
        if (!signalsBlocked()) m_panel.commitRename();
    }

private:
    LayersPanel& m_panel;
};

// One layer: paints its active tint and drop outline, starts drags of the
// layer and takes drops of other layers.
class LayerRow final : public QWidget {
public:
    LayerRow(LayersPanel& panel, const PlotLayer& layer, bool active, QWidget* parent)
        : QWidget(parent), m_panel(panel), m_id(layer.id), m_active(active)
    {
        setAcceptDrops(true);
        setFixedHeight(30);
    }

    const QUuid& id() const { return m_id; }
    void setActive(bool active)
    {
        m_active = active;
        // A row being renamed has neither the dot nor the name label, so both lookups can come
        // back empty.
        if (auto* dot = findChild<QWidget*>(QStringLiteral("ActiveDot"))) dot->setVisible(active);
        if (auto* name = findChild<QLabel*>(QStringLiteral("Name")))
            name->setToolTip(
                active ? LayersPanel::tr("Active layer: ") + name->text() +
                             LayersPanel::tr(". Double-click to rename; drag to reorder.")
                       : LayersPanel::tr("Make ") + name->text() +
                             LayersPanel::tr(" the active layer. Double-click to rename; drag to reorder."));
        update();
    }
    void setOutlined(bool outlined)
    {
        m_outlined = outlined;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The outline is 1.5 wide and reaches 0.75 beyond the path; the inset of 1 keeps it inside
        // the row.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        if (m_active) painter.fillPath(path, AppTheme::blueTint());
        if (m_outlined) painter.strokePath(path, QPen(AppTheme::accent(), 1.5));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The layer becomes active on the press, before it is known whether a click, a double
        // click or a drag follows. The position is kept for the distance test in mouseMoveEvent().
        if (event->button() == Qt::LeftButton) {
            m_pressPosition = event->position().toPoint();
            m_panel.activate(m_id);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // This rebuilds the list while the row is still handling its event, which works because
        // rebuild() deletes old rows later and not at once.
        if (event->button() == Qt::LeftButton) m_panel.beginRename(m_id);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton)) return;
        // Horizontal and vertical travel are added up: with a start distance of 10, a move by 4
        // and 5 makes 9 and starts nothing yet.
        if ((event->position().toPoint() - m_pressPosition).manhattanLength() <
            QApplication::startDragDistance())
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setText(LayersPanelRules::layerDragText(m_id));
        drag->setMimeData(mime);
        // exec() keeps processing events until the drag ends, and a drop in that time can rebuild
        // the list. Code placed after it must not rely on this row still existing.
        drag->exec(Qt::MoveAction);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = m_panel.layerMenu(m_id, this);
        // popup() returns at once, so the menu has to delete itself on closing; otherwise one
        // would be left behind for each right click.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Only the presence of text is tested here, so the outline can appear for text that drop()
        // later refuses.
        if (!event->mimeData()->hasText()) return;
        m_panel.setDropTarget(m_id, true);
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent*) override { m_panel.setDropTarget(m_id, false); }
    void dropEvent(QDropEvent* event) override
    {
        const QString text = event->mimeData()->text();
        // The outline is cleared before the drop is carried out, because a successful drop
        // rebuilds the rows and buildRow() would draw the outline again from a target still set.
        m_panel.setDropTarget(m_id, false);
        if (m_panel.drop(QStringList{text}, m_id))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    LayersPanel& m_panel;
    QUuid m_id;
    bool m_active;
    bool m_outlined = false;
    QPoint m_pressPosition;
};

QToolButton* iconButton(const QString& iconName, const QString& fallback, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    // Themes without this icon give a null one, and the button then shows the fallback character.
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        button->setText(fallback);
    else
        button->setIcon(icon);
    button->setAutoRaise(true);
    button->setFixedWidth(22);
    return button;
}

// Turns one switch of a layer (shown, locked) over as one undoable step, named
// `whenOn` when the switch was on and `whenOff` when it was off.
void toggleLayerSwitch(EditorSession& session, const QUuid& layerID, bool PlotLayer::*flag,
                       const QString& whenOn, const QString& whenOff)
{
    // The command takes the whole list, so a copy is edited and the project itself changes only
    // through the session. An unknown id leaves the loop without recording a step.
    QList<PlotLayer> layers = session.project().layers;
    for (PlotLayer& layer : layers)
        if (layer.id == layerID) {
            // The name is picked before the switch is turned: a visible layer yields “Hide Layer”
            // and is then set to hidden.
            const QString name = layer.*flag ? whenOn : whenOff;
            layer.*flag = !(layer.*flag);
            session.perform(DocumentCommand::replaceLayers(layers), name);
            return;
        }
}

} // namespace

LayersPanel::LayersPanel(EditorSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("LayersPanel"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(new TarveloSectionLabel(tr("Layers"), this));
    header->addStretch(1);
    m_add = new QToolButton(this);
    // Shown only where the icon theme has no “list-add”, since a tool button prefers its icon to
    // its text.
    m_add->setText(QStringLiteral("+"));
    m_add->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    m_add->setToolTip(tr("Add layer"));
    m_add->setAccessibleName(tr("Add layer"));
    connect(m_add, &QToolButton::clicked, this, &LayersPanel::addLayer);
    header->addWidget(m_add);
    layout->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(tr("Layers"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);

    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setContentsMargins(8, 0, 8, 0);
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    QFont small = m_caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_caption->setFont(small);
    layout->addWidget(m_caption);

    // Edits, undo and redo need no code of their own here as long as the session reports them
    // through this signal.
    connect(&m_session, &EditorSession::projectChanged, this, &LayersPanel::rebuild);
    // The active layer changes only the rows' marks, so a press that starts a drag keeps its row.
    connect(&m_session, &EditorSession::activeLayerChanged, this, [this] {
        if (!m_rows) return;
        // Direct children are enough, as the rows lie immediately under the container. LayerRow
        // has no Q_OBJECT macro, hence dynamic_cast and not qobject_cast.
        for (QWidget* child : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* row = dynamic_cast<LayerRow*>(child))
                row->setActive(m_session.isResolvedActiveLayer(row->id()));
    });
    // The first fill comes last because rebuild() uses the scroll area and the caption made above.
    rebuild();
}

void LayersPanel::rebuild()
{
    const RivoraProject& project = m_session.project();
    // A rename ends without a commit when its layer has left the project, for example because
    // adding it was undone.
    if (m_renamingID && std::none_of(project.layers.begin(), project.layers.end(),
                                     [&](const PlotLayer& l) { return l.id == *m_renamingID; }))
        m_renamingID.reset();

    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QList<PlotLayer> layers = orderedLayers(project.layers);
    for (const PlotLayer& layer : layers)
        layout->addWidget(buildRow(layer, m_session.isResolvedActiveLayer(layer.id)));
    layout->addStretch(1);

    // The old rows are taken out first because setWidget() would delete them immediately, and this
    // method often runs from an event handler of one of them. Hidden and deleted later, they last
    // until that handler has returned.
    if (QWidget* old = m_scroll->takeWidget()) {
        // Discarded buttons and fields can no longer call into the panel; RenameField also reads
        // this state when it loses the focus.
        for (QObject* child : old->findChildren<QObject*>())
            child->blockSignals(true);
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(rows);
    // Set before renameField() is called below, which searches these rows.
    m_rows = rows;
    // Three layers make a height of 102 and five make 170; six would need 204, so the list stays
    // at 180 and the scroll bar appears from the sixth layer on.
    m_scroll->setFixedHeight(std::min(int(layers.size()) * rowHeight, maximumListHeight));
    m_scroll->setVerticalScrollBarPolicy(layers.size() > 5 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_caption->setText(LayersPanelRules::countCaption(layers.size()));

    // A rebuild during a rename makes a new field, which needs the focus again for typing to go
    // on.
    if (QLineEdit* field = renameField()) {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }
}

QWidget* LayersPanel::buildRow(const PlotLayer& layer, bool active)
{
    auto* row = new LayerRow(*this, layer, active, nullptr);
    // The id serves as the object name so that row() can find the widget; both places must use the
    // same text form.
    row->setObjectName(layer.id.toString());
    // Taken from the panel, so a rebuild in the middle of a drag keeps the outline on its row.
    row->setOutlined(m_dropTarget == layer.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    // The handlers below outlive the layer reference, so they capture a copy of the id and look
    // the layer up when they run.
    const QUuid id = layer.id;

    QToolButton* eye =
        iconButton(layer.isVisible ? QStringLiteral("view-visible") : QStringLiteral("view-hidden"),
                   layer.isVisible ? QStringLiteral("◉") : QStringLiteral("○"), row);
    // The icon shows the present state, while the tooltip and accessible name tell what a click
    // will do.
    eye->setObjectName(QStringLiteral("Visibility"));
    eye->setToolTip(layer.isVisible ? tr("Hide layer") : tr("Show layer"));
    eye->setAccessibleName((layer.isVisible ? tr("Hide") : tr("Show")) + u' ' + layer.name + tr(" layer"));
    connect(eye, &QToolButton::clicked, this, [this, id] { toggleVisibility(id); });
    layout->addWidget(eye);

    if (m_renamingID == layer.id) {
        auto* field = new RenameField(*this, row);
        field->setObjectName(QStringLiteral("RenameField"));
        field->setPlaceholderText(tr("Layer name"));
        field->setAccessibleName(tr("Layer name"));
        field->setText(m_renameText);
        // The typed text is mirrored in the panel, from which a rebuilt field is filled.
        // textEdited reports typing but not setText(), so filling the field does not trigger it.
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_renameText = text; });
        layout->addWidget(field, 1);
    } else {
        auto* name = new QLabel(row);
        name->setObjectName(QStringLiteral("Name"));
        name->setTextFormat(Qt::PlainText);
        name->setText(layer.name);
        // Presses pass through the label to the row, which handles activation, renaming and
        // dragging.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(name);
        auto* dot = new QLabel(row);
        dot->setObjectName(QStringLiteral("ActiveDot"));
        dot->setFixedSize(6, 6);
        dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 3px;").arg(AppTheme::accent().name()));
        layout->addWidget(dot);
        layout->addStretch(1);
    }

    QToolButton* lock =
        iconButton(layer.isLocked ? QStringLiteral("object-locked") : QStringLiteral("object-unlocked"),
                   layer.isLocked ? QStringLiteral("▣") : QStringLiteral("□"), row);
    lock->setObjectName(QStringLiteral("Lock"));
    lock->setToolTip(layer.isLocked ? tr("Unlock layer") : tr("Lock layer"));
    lock->setAccessibleName((layer.isLocked ? tr("Unlock") : tr("Lock")) + u' ' + layer.name + tr(" layer"));
    connect(lock, &QToolButton::clicked, this, [this, id] { toggleLock(id); });
    layout->addWidget(lock);

    QToolButton* actions = iconButton(QStringLiteral("view-more-symbolic"), QStringLiteral("…"), row);
    actions->setObjectName(QStringLiteral("Actions"));
    actions->setToolTip(tr("Rename, reorder, or delete this layer"));
    actions->setAccessibleName(layer.name + tr(" layer actions"));
    actions->setPopupMode(QToolButton::InstantPopup);
    connect(actions, &QToolButton::pressed, this, [this, actions, id] {
        // setMenu() does not take ownership, so the replaced menu would otherwise stay under the
        // button until the row goes.
        if (actions->menu()) actions->menu()->deleteLater();
        actions->setMenu(layerMenu(id, actions));
    });
    actions->setMenu(layerMenu(id, actions));
    layout->addWidget(actions);
    // Comes after the children are made, because setActive() looks up the dot and the name label
    // by their object names.
    row->setActive(active);
    return row;
}

QWidget* LayersPanel::row(const QUuid& layerID) const
{
    return m_rows ? m_rows->findChild<QWidget*>(layerID.toString()) : nullptr;
}

QLineEdit* LayersPanel::renameField() const
{
    // At most one row has this field, since the panel holds a single id being renamed; without a
    // rename the answer is null.
    return m_rows ? m_rows->findChild<QLineEdit*>(QStringLiteral("RenameField")) : nullptr;
}

// Serves both the row's context menu and its actions button. The entries are enabled by the state
// at the time of building, and each one passes on the layer's id, so the work is done on the
// project as it is when the entry is chosen.
QMenu* LayersPanel::layerMenu(const QUuid& layerID, QWidget* parent)
{
    const RivoraProject& project = m_session.project();
    const QList<PlotLayer> ordered = orderedLayers(project.layers);
    auto* menu = new QMenu(parent);
    menu->addAction(tr("Rename…"), this, [this, layerID] { beginRename(layerID); });
    menu->addSeparator();
    QAction* up = menu->addAction(tr("Move Up"), this, [this, layerID] { moveLayer(layerID, true); });
    // For layers A, B and C from front to back, A cannot move up, C cannot move down and B can do
    // both. A single layer can do neither.
    up->setEnabled(!ordered.isEmpty() && ordered.first().id != layerID);
    QAction* down = menu->addAction(tr("Move Down"), this, [this, layerID] { moveLayer(layerID, false); });
    down->setEnabled(!ordered.isEmpty() && ordered.last().id != layerID);
    menu->addSeparator();
    QAction* move = menu->addAction(tr("Move Selection to This Layer"), this,
                                    [this, layerID] { m_session.moveSelectionToLayer(layerID); });
    move->setEnabled(!m_session.selection().isEmpty());
    menu->addSeparator();
    QAction* remove =
        menu->addAction(tr("Delete Layer…"), this, [this, layerID] { requestDeletion(layerID); });
    // The last remaining layer cannot be deleted; requestDeletion() tests this again, as the
    // project may have changed since the menu was built.
    remove->setEnabled(project.layers.size() >= 2);
    return menu;
}

void LayersPanel::addLayer()
{
    const RivoraProject& project = m_session.project();
    const PlotLayer layer = LayersPanelRules::newLayer(project);
    QList<PlotLayer> layers = project.layers;
    layers.append(layer);
    // The new layer becomes active only once the session has accepted it, so a refused command
    // leaves the active layer as it was.
    if (m_session.tryPerform(DocumentCommand::replaceLayers(layers), QStringLiteral("Add Layer")))
        m_session.setActiveLayerID(layer.id);
}

void LayersPanel::activate(const QUuid& layerID)
{
    m_session.setActiveLayerID(layerID);
}

void LayersPanel::toggleVisibility(const QUuid& layerID)
{
    // The first name belongs to a switch that is on, the second to one that is off.
    toggleLayerSwitch(m_session, layerID, &PlotLayer::isVisible, QStringLiteral("Hide Layer"),
                      QStringLiteral("Show Layer"));
}

void LayersPanel::toggleLock(const QUuid& layerID)
{
    toggleLayerSwitch(m_session, layerID, &PlotLayer::isLocked, QStringLiteral("Unlock Layer"),
                      QStringLiteral("Lock Layer"));
}

void LayersPanel::beginRename(const QUuid& layerID)
{
    for (const PlotLayer& layer : m_session.project().layers)
        if (layer.id == layerID) {
            // Text and id are both set before the rebuild, which puts a field with this text in
            // place of the layer's name. An unknown id starts nothing.
            m_renameText = layer.name;
            m_renamingID = layerID;
            rebuild();
            return;
        }
}

void LayersPanel::commitRename()
{
    if (!m_renamingID) return;
    // Copied out because the reset below empties the optional.
    const QUuid id = *m_renamingID;
    // Cleared first: the focus loss that follows finds no rename in progress.
    m_renamingID.reset();
    if (const std::optional<DocumentCommand> command =
            renameLayerCommand(id, m_renameText, m_session.project())) {
        m_session.perform(*command, QStringLiteral("Rename Layer"));
        // A refused rename changes no project: show the names again.
        rebuild();
        return;
    }
    // Without a command there is no undo step; the field simply gives way to the name label.
    rebuild();
}

void LayersPanel::cancelRename()
{
    if (!m_renamingID) return;
    // The typed text may stay behind, since beginRename() overwrites it before the next field is
    // built.
    m_renamingID.reset();
    rebuild();
}

void LayersPanel::moveLayer(const QUuid& layerID, bool up)
{
    // When there is no command to perform, no undo step is recorded.
    if (const std::optional<DocumentCommand> command = moveLayerCommand(layerID, up, m_session.project()))
        m_session.perform(*command, QStringLiteral("Reorder Layers"));
}

void LayersPanel::requestDeletion(const QUuid& layerID)
{
    const RivoraProject& project = m_session.project();
    if (project.layers.size() < 2) return;
    const auto layer = std::find_if(project.layers.begin(), project.layers.end(),
                                    [&](const PlotLayer& l) { return l.id == layerID; });
    if (layer == project.layers.end()) return;
    const bool holdsSymbols = std::any_of(project.items.begin(), project.items.end(),
                                          [&](const PlotItem& item) { return item.layerID == layerID; });
    // An empty layer goes without a question, as no symbols have to move elsewhere.
    if (!holdsSymbols) {
        confirmDeletion(layerID);
        return;
    }
    QMessageBox box(QMessageBox::Warning, tr("Delete “") + layer->name + tr("”?"),
                    LayersPanelRules::deletionMessage(layerID, project), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("DeleteLayerConfirmation"));
    // Layer names are the user's own text, so markup characters in them appear as typed.
    box.setTextFormat(Qt::PlainText);
    QPushButton* confirm = box.addButton(tr("Delete Layer"), QMessageBox::DestructiveRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.exec();
    // Only the id is carried past the dialog; confirmDeletion() fetches the project anew and
    // builds the command from its state at that point.
    if (box.clickedButton() == confirm) confirmDeletion(layerID);
}

void LayersPanel::confirmDeletion(const QUuid& layerID)
{
    if (const std::optional<DocumentCommand> command = deleteLayerCommand(layerID, m_session.project()))
        m_session.perform(*command, QStringLiteral("Delete Layer"));
}

bool LayersPanel::drop(const QStringList& strings, const QUuid& targetID)
{
    const std::optional<DocumentCommand> command =
        LayersPanelRules::acceptDrop(strings, targetID, m_session.project());
    // False covers both text that names no usable layer and a command the session refuses; the row
    // then ignores the drop event.
    if (!command) return false;
    return m_session.tryPerform(*command, QStringLiteral("Reorder Layers"));
}

void LayersPanel::setDropTarget(const QUuid& layerID, bool entered)
{
    // A leave clears the target only if it still is that row. When the pointer goes from A to B
    // and B's enter arrives first, A's late leave does not remove B's outline.
    if (entered)
        m_dropTarget = layerID;
    else if (m_dropTarget == layerID)
        m_dropTarget.reset();
    if (!m_rows) return;
    // All rows are updated, which also takes the outline off the row that had it before.
    for (QWidget* child : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* row = dynamic_cast<LayerRow*>(child)) row->setOutlined(m_dropTarget == row->id());
}

} // namespace tarvelo
