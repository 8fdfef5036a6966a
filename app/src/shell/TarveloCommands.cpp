/*
 * Fills a window's menu bar and ties its items to the program object or to the editor of the
 * window's document. Editor items are recorded with a test on an EditorActions snapshot: refresh()
 * takes a snapshot, runs the tests and sets the enabled states, while a chosen item takes a new
 * snapshot before it calls the editor. Cut, Copy, Paste and Select All are kept in a second list,
 * because the focused widget may handle them itself. The menus must be built before the first
 * refresh(), which looks up several items by object name.
 */
#include "shell/TarveloCommands.h"

#include "services/FeedbackEmail.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tarvelo {

namespace {

using rivora::ItemAlignment;

// Builds a shortcut from Control, a key and optional further modifiers: ctrl(Qt::Key_N,
// Qt::ShiftModifier) gives Ctrl+Shift+N. On macOS Qt maps ControlModifier to the Command key, so
// the same call serves there too.
QKeySequence ctrl(int key, Qt::KeyboardModifiers extra = {})
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, Qt::Key(key)));
}

// The platform may bind several sequences to a standard item, or none. An empty list leaves the
// item without a shortcut; standardOr() is for items that need one regardless.
QList<QKeySequence> standard(QKeySequence::StandardKey key)
{
    return QKeySequence::keyBindings(key);
}

// The platform's keys for a standard item, or ours where it names none.
QList<QKeySequence> standardOr(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    // The fallback replaces an empty list; it is not added to the platform's own keys.
    return keys.isEmpty() ? QList<QKeySequence>{fallback} : keys;
}

// Tells whether a bare Delete or Backspace means something to this widget. The casts also match
// subclasses, so a table or list view counts through QAbstractItemView. Null gives false, which
// covers event receivers that are not widgets.
bool takesEditingKeys(const QWidget* widget)
{
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget))
        return true;
    // A combo box without an editable field has no text to delete from, so the menu's Delete may
    // still act there.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return false;
}

// Installed on the application, so it sees events before their receivers do. Qt sends
// ShortcutOverride ahead of a shortcut match; a widget that accepts it gets an ordinary key press
// and the shortcut does not fire. This filter accepts on the widget's behalf.
class TextEntryKeyGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false passes the event on untouched, so everything but the shortcut question
        // takes its usual way.
        if (event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out so that the keypad's Delete counts as bare too.
        // Ctrl+Backspace still has ControlModifier left after the mask and is not treated as bare.
        const bool bareDelete = (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
                                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // An application filter also sees events sent to objects that are not widgets; the cast
        // then gives null and the event goes on.
        if (!bareDelete || !takesEditingKeys(qobject_cast<QWidget*>(watched))) return false;
        // Accepting the override hands the key press to the widget.
        event->accept();
        // Stops the event here, so no later handler can change the accepted state.
        return true;
    }
};

} // namespace

// May be called again without harm: a second filter is not installed while the first one lives.
void TarveloCommands::installTextEntryKeyGuard(QApplication& application)
{
    // The filter is a child of the application and is destroyed with it. The QPointer then turns
    // null, so a later application object in the same process gets a filter of its own.
    static QPointer<TextEntryKeyGuard> guard;
    if (guard) return;
    guard = new TextEntryKeyGuard(&application);
    application.installEventFilter(guard);
}

// The window is the QObject parent, so this object lives no longer than the window whose menu bar
// it fills. `document` may be null, as for a window without an editor; the items that need one are
// then disabled.
TarveloCommands::TarveloCommands(TarveloApp& app, QMainWindow& window, DocumentWindow* document)
    : QObject(&window), m_app(app), m_window(window), m_document(document)
{
    buildFileMenu();
    buildEditMenu();
    buildArrangeMenu();
    buildViewMenu();
    buildHelpMenu();
    // Either signal can change what the items offer: the editor's actions decide the enabled
    // states and titles, and the file decides whether Revert is possible.
    if (document) {
        connect(document, &DocumentWindow::editorActionsChanged, this, &TarveloCommands::refresh);
        connect(document, &DocumentWindow::fileChanged, this, &TarveloCommands::refresh);
        // Drops the document as soon as it announces its end, before the QPointer would clear by
        // itself. Items chosen after that find null and do nothing.
        connect(document, &DocumentWindow::goingAway, this, [this] { m_document = nullptr; });
    }
    connect(&app, &TarveloApp::updateCheckAvailabilityChanged, this, &TarveloCommands::refresh);
    // Comes after the build calls, because refresh() uses the submenu pointers and the named items
    // without testing them for null.
    refresh();
}

// Searches the whole tree below the menu bar, so items in submenus are found too. The result is
// null for an unknown name, and the first match wins, so object names must stay unique within a
// window.
QAction* TarveloCommands::action(const QString& objectName) const
{
    return m_window.menuBar()->findChild<QAction*>(objectName);
}

// The menu becomes the item's parent: it owns the item, and action() can reach it through the menu
// bar. The lists of this class keep plain pointers, so a recorded item must not be deleted before
// its menu.
QAction* TarveloCommands::addAction(QMenu* menu, const QString& objectName, const QString& title,
                                    const QList<QKeySequence>& shortcuts)
{
    auto* action = new QAction(title, menu);
    action->setObjectName(objectName);
    action->setShortcuts(shortcuts);
    menu->addAction(action);
    return action;
}

// Records the item with its test in m_editorItems, where refresh() sets its enabled state. The
// trigger gets its own snapshot and should check the function it calls, because the editor's offer
// may have changed since the last refresh.
QAction* TarveloCommands::addEditorAction(QMenu* menu, const QString& objectName, const QString& title,
                                          const QList<QKeySequence>& shortcuts,
                                          std::function<bool(const EditorActions&)> isEnabled,
                                          std::function<void(const EditorActions&)> trigger)
{
    QAction* action = addAction(menu, objectName, title, shortcuts);
    connect(action, &QAction::triggered, this, [this, trigger = std::move(trigger)] {
        // The editor's state at the moment the item is chosen.
        if (!m_document) return;
        trigger(m_document->editorActions());
    });
    m_editorItems.append({action, std::move(isEnabled)});
    return action;
}

// Returns the focused widget if it has a slot of this name without parameters, or null to send the
// action to the editor. For example, a line edit has cut() and is returned for "cut"; an item view
// has selectAll() but no cut(), so Cut goes to the editor while Select All stays with the view.
QWidget* TarveloCommands::editTarget(const char* slot) const
{
    // The focused widget of this window when it offers the action itself (a
    // text field, a list); anything else leaves the action to the editor.
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window, such as a dialog, must not be edited from this window's menu.
    if (!focus || focus->window() != &m_window) return nullptr;
    // indexOfSlot() wants the normalised signature, so "cut" becomes "cut()". The bare name is
    // what invokeMethod() takes later.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfSlot(signature.constData()) < 0) return nullptr;
    return focus;
}

// `slot` is kept as a plain pointer in the lambda and in the list, so it must outlive this object;
// the callers pass string literals.
void TarveloCommands::addTextEditAction(QMenu* menu, const QString& objectName, const QString& title,
                                        QKeySequence::StandardKey key, const char* slot,
                                        std::function<bool(const EditorActions&)> isEnabled,
                                        std::function<void(const EditorActions&)> trigger)
{
    QAction* action = addAction(menu, objectName, title, standard(key));
    connect(action, &QAction::triggered, this, [this, slot, trigger = std::move(trigger)] {
        // The target is looked up again at the click, since the focus may have moved after the
        // item was enabled.
        if (QWidget* target = editTarget(slot)) {
            QMetaObject::invokeMethod(target, slot);
            return;
        }
        if (m_document) trigger(m_document->editorActions());
    });
    // Goes to m_editActions and not to m_editorItems: there the item would be disabled whenever
    // the editor offers nothing, even with the focus in a text field.
    m_editActions.append({action, std::move(isEnabled), slot});
}

// Runs on focus and clipboard changes as well as before the menu opens. Waiting for the menu would
// not do, because the shortcut of a disabled action does not fire.
void TarveloCommands::refreshEditActions()
{
    // One snapshot serves the whole loop. Without a document it is a default one, and the test for
    // m_document below keeps the item's own test from running on it. A focused widget with the
    // slot enables the item before either is asked.
    const EditorActions actions = m_document ? m_document->editorActions() : EditorActions{};
    for (const EditAction& item : std::as_const(m_editActions))
        item.action->setEnabled(editTarget(item.slot) || (m_document && item.isEnabled(actions)));
}

void TarveloCommands::buildFileMenu()
{
    QMenu* menu = m_window.menuBar()->addMenu(tr("&File"));
    menu->setObjectName(QStringLiteral("fileMenu"));
    connect(addAction(menu, QStringLiteral("newStagePlotAction"), tr("New Stage Plot…"),
                      standard(QKeySequence::New)),
            &QAction::triggered, &m_app, &TarveloApp::showWelcome);
    connect(addAction(menu, QStringLiteral("newBlankProjectAction"), tr("New Blank Project"),
                      {ctrl(Qt::Key_N, Qt::ShiftModifier)}),
            &QAction::triggered, &m_app, &TarveloApp::newBlankProject);
    menu->addSeparator();
    connect(addAction(menu, QStringLiteral("showWelcomeAction"), tr("Show Welcome")), &QAction::triggered,
            &m_app, &TarveloApp::showWelcome);
    menu->addSeparator();
    connect(addAction(menu, QStringLiteral("closeAction"), tr("Close"), standard(QKeySequence::Close)),
            &QAction::triggered, &m_window, &QWidget::close);
    // Save, Save As and Revert are not editor actions: they go to the document controller, and
    // refresh() sets their enabled state by name.
    QAction* save = addAction(menu, QStringLiteral("saveAction"), tr("Save"), standard(QKeySequence::Save));
    connect(save, &QAction::triggered, this, [this] {
        if (m_document) m_app.documents().save(*m_document);
    });
    QAction* saveAs =
        addAction(menu, QStringLiteral("saveAsAction"), tr("Save As…"), standard(QKeySequence::SaveAs));
    connect(saveAs, &QAction::triggered, this, [this] {
        if (m_document) m_app.documents().saveAs(*m_document);
    });
    QAction* revert = addAction(menu, QStringLiteral("revertAction"), tr("Revert to Saved"));
    connect(revert, &QAction::triggered, this, [this] {
        if (m_document) m_app.documents().revert(*m_document);
    });

    menu->addSeparator();
    // The resolution items leave the decision to their submenu, which refresh() disables when the
    // editor cannot export images. refresh() still disables the items themselves when there is no
    // document.
    const auto always = [](const EditorActions&) { return true; };
    // The explicit bool() matters in tests like this one: std::function converts to bool only
    // explicitly, so returning the member itself would not give the bool that the test must
    // return.
    addEditorAction(
        menu, QStringLiteral("exportStagePlotPDFAction"), tr("Export Stage Plot Only PDF…"),
        {ctrl(Qt::Key_E, Qt::ShiftModifier)}, [](const EditorActions& a) { return bool(a.exportRivoraPDF); },
        [](const EditorActions& a) {
            if (a.exportRivoraPDF) a.exportRivoraPDF();
        });
    // Two conditions: the flag says whether the export is possible now, and the function says
    // whether the editor offers it at all. The same pair is tested for the other data exports.
    addEditorAction(
        menu, QStringLiteral("exportInputListPDFAction"), tr("Export Stage Plot + Input List PDF…"), {},
        [](const EditorActions& a) { return a.canExportInputList && a.exportRivoraWithInputListPDF; },
        [](const EditorActions& a) {
            if (a.exportRivoraWithInputListPDF) a.exportRivoraWithInputListPDF();
        });
    addEditorAction(
        menu, QStringLiteral("exportProductionPDFAction"), tr("Export Stage Plot + All Production Data PDF…"),
        {}, [](const EditorActions& a) { return a.canExportProductionData && a.exportFullProductionPDF; },
        [](const EditorActions& a) {
            if (a.exportFullProductionPDF) a.exportFullProductionPDF();
        });
    m_exportPNG = menu->addMenu(tr("Export PNG"));
    m_exportPNG->setObjectName(QStringLiteral("exportPNGMenu"));
    m_exportJPEG = menu->addMenu(tr("Export JPEG"));
    m_exportJPEG->setObjectName(QStringLiteral("exportJPEGMenu"));
    // Makes one item per resolution in both submenus: 150 gives "exportPNG150Action" and
    // "exportJPEG150Action", both titled "150 dpi…". The lambdas copy dpi, because the loop
    // variable is gone when an item is chosen.
    for (const int dpi : {72, 150, 300}) {
        addEditorAction(m_exportPNG, QStringLiteral("exportPNG%1Action").arg(dpi), tr("%1 dpi…").arg(dpi), {},
                        always, [dpi](const EditorActions& a) {
                            if (a.exportPNG) a.exportPNG(dpi);
                        });
        addEditorAction(m_exportJPEG, QStringLiteral("exportJPEG%1Action").arg(dpi), tr("%1 dpi…").arg(dpi),
                        {}, always, [dpi](const EditorActions& a) {
                            if (a.exportJPEG) a.exportJPEG(dpi);
                        });
    }
    addEditorAction(
        menu, QStringLiteral("exportInputCSVAction"), tr("Export Input List CSV…"), {},
        [](const EditorActions& a) { return a.canExportInputList && a.exportInputCSV; },
        [](const EditorActions& a) {
            if (a.exportInputCSV) a.exportInputCSV();
        });
    addEditorAction(
        menu, QStringLiteral("exportMonitorCSVAction"), tr("Export Monitor Mixes CSV…"), {},
        [](const EditorActions& a) { return a.canExportMonitorMixes && a.exportMonitorCSV; },
        [](const EditorActions& a) {
            if (a.exportMonitorCSV) a.exportMonitorCSV();
        });
    menu->addSeparator();
    addEditorAction(
        menu, QStringLiteral("printAction"), tr("Print Stage Plot…"), standard(QKeySequence::Print),
        [](const EditorActions& a) { return bool(a.printDocument); },
        [](const EditorActions& a) {
            if (a.printDocument) a.printDocument();
        });
    menu->addSeparator();
    QAction* quit = addAction(menu, QStringLiteral("quitAction"), tr("Quit"),
                              standardOr(QKeySequence::Quit, ctrl(Qt::Key_Q)));
    // On macOS the role moves the item into the application menu, as do the roles of Settings and
    // About.
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, &m_app, &TarveloApp::quit);
}

void TarveloCommands::buildEditMenu()
{
    QMenu* menu = m_window.menuBar()->addMenu(tr("&Edit"));
    menu->setObjectName(QStringLiteral("editMenu"));
    // The titles of Undo and Redo are starting values; refresh() replaces them with the name of
    // the edit. Both items call the editor wherever the focus is.
    addEditorAction(
        menu, QStringLiteral("undoAction"), tr("Undo"), standard(QKeySequence::Undo),
        [](const EditorActions& a) { return a.canUndo && a.undo; },
        [](const EditorActions& a) {
            if (a.undo) a.undo();
        });
    addEditorAction(
        menu, QStringLiteral("redoAction"), tr("Redo"), standard(QKeySequence::Redo),
        [](const EditorActions& a) { return a.canRedo && a.redo; },
        [](const EditorActions& a) {
            if (a.redo) a.redo();
        });
    menu->addSeparator();
    // The slot names in this group must match Qt's own slots exactly, since they are looked up by
    // text at run time and a misspelt one would silently go to the editor.
    addTextEditAction(
        menu, QStringLiteral("cutAction"), tr("Cut"), QKeySequence::Cut, "cut",
        [](const EditorActions& a) { return a.canCut && a.cut; },
        [](const EditorActions& a) {
            if (a.cut) a.cut();
        });
    addTextEditAction(
        menu, QStringLiteral("copyAction"), tr("Copy"), QKeySequence::Copy, "copy",
        [](const EditorActions& a) { return a.canCopy && a.copy; },
        [](const EditorActions& a) {
            if (a.copy) a.copy();
        });
    addTextEditAction(
        menu, QStringLiteral("pasteAction"), tr("Paste"), QKeySequence::Paste, "paste",
        [](const EditorActions& a) { return a.canPaste && a.paste; },
        [](const EditorActions& a) {
            if (a.paste) a.paste();
        });
    addTextEditAction(
        menu, QStringLiteral("selectAllAction"), tr("Select All"), QKeySequence::SelectAll, "selectAll",
        [](const EditorActions& a) { return a.canSelectAll && a.selectAll; },
        [](const EditorActions& a) {
            if (a.selectAll) a.selectAll();
        });
    // What the items act on follows the focus and the clipboard.
    connect(menu, &QMenu::aboutToShow, this, &TarveloCommands::refreshEditActions);
    // focusChanged is sent for the whole application. A change matters here if the focus left or
    // entered this window; either side may be null.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if ((old && old->window() == &m_window) || (now && now->window() == &m_window)) refreshEditActions();
    });
    // Paste may become possible or impossible. A hidden window skips the work, as its states are
    // brought up to date again when its menu opens.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (m_window.isVisible()) refreshEditActions();
    });
    menu->addSeparator();
    addEditorAction(
        menu, QStringLiteral("addSymbolAction"), tr("Add Symbol…"), {ctrl(Qt::Key_A, Qt::ShiftModifier)},
        [](const EditorActions& a) { return bool(a.showSymbolPicker); },
        [](const EditorActions& a) {
            if (a.showSymbolPicker) a.showSymbolPicker();
        });
    // Duplicate and Delete do not depend on the selection: the editor
    // handles an empty one.
    addEditorAction(
        menu, QStringLiteral("duplicateAction"), tr("Duplicate"), {ctrl(Qt::Key_D)},
        [](const EditorActions& a) { return bool(a.duplicateSelection); },
        [](const EditorActions& a) {
            if (a.duplicateSelection) a.duplicateSelection();
        });
    // Only the Delete key: the platform's list may add Ctrl+D, which is Duplicate's.
    addEditorAction(
        menu, QStringLiteral("deleteAction"), tr("Delete"), {QKeySequence(Qt::Key_Delete)},
        [](const EditorActions& a) { return bool(a.deleteSelection); },
        [](const EditorActions& a) {
            if (a.deleteSelection) a.deleteSelection();
        });
    menu->addSeparator();
    QAction* settings = addAction(menu, QStringLiteral("settingsAction"), tr("Settings…"),
                                  standardOr(QKeySequence::Preferences, ctrl(Qt::Key_Comma)));
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, &m_app, &TarveloApp::showSettings);
}

void TarveloCommands::buildArrangeMenu()
{
    QMenu* menu = m_window.menuBar()->addMenu(tr("&Arrange"));
    menu->setObjectName(QStringLiteral("arrangeMenu"));
    // The alignments and distributions differ in one value, which the lambda copies into the
    // trigger. Their test does not ask for a selection, only for the editor's function.
    const auto align = [this, menu](const QString& objectName, const QString& title,
                                    ItemAlignment alignment) {
        addEditorAction(
            menu, objectName, title, {}, [](const EditorActions& a) { return bool(a.alignSelection); },
            [alignment](const EditorActions& a) {
                if (a.alignSelection) a.alignSelection(alignment);
            });
    };
    align(QStringLiteral("alignLeftAction"), tr("Align Left"), ItemAlignment::left);
    align(QStringLiteral("alignHorizontalCentersAction"), tr("Align Horizontal Centers"),
          ItemAlignment::horizontalCenter);
    align(QStringLiteral("alignRightAction"), tr("Align Right"), ItemAlignment::right);
    menu->addSeparator();
    align(QStringLiteral("alignTopAction"), tr("Align Top"), ItemAlignment::top);
    align(QStringLiteral("alignVerticalCentersAction"), tr("Align Vertical Centers"),
          ItemAlignment::verticalCenter);
    align(QStringLiteral("alignBottomAction"), tr("Align Bottom"), ItemAlignment::bottom);
    menu->addSeparator();
    align(QStringLiteral("distributeHorizontallyAction"), tr("Distribute Horizontally"),
          ItemAlignment::distributeHorizontally);
    align(QStringLiteral("distributeVerticallyAction"), tr("Distribute Vertically"),
          ItemAlignment::distributeVertically);
    menu->addSeparator();
    addEditorAction(
        menu, QStringLiteral("groupAction"), tr("Group"), {ctrl(Qt::Key_G)},
        [](const EditorActions& a) { return bool(a.groupSelection); },
        [](const EditorActions& a) {
            if (a.groupSelection) a.groupSelection();
        });
    addEditorAction(
        menu, QStringLiteral("ungroupAction"), tr("Ungroup"), {ctrl(Qt::Key_G, Qt::ShiftModifier)},
        [](const EditorActions& a) { return bool(a.ungroupSelection); },
        [](const EditorActions& a) {
            if (a.ungroupSelection) a.ungroupSelection();
        });
    menu->addSeparator();
    // From here to Lock the tests also ask for a selection, unlike Group and Ungroup above, whose
    // items stay enabled without one.
    addEditorAction(
        menu, QStringLiteral("rotateAction"), tr("Rotate 90°"), {ctrl(Qt::Key_R)},
        [](const EditorActions& a) { return a.hasSelection && a.rotateSelection; },
        [](const EditorActions& a) {
            if (a.rotateSelection) a.rotateSelection();
        });
    addEditorAction(
        menu, QStringLiteral("flipHorizontalAction"), tr("Flip Horizontal"), {},
        [](const EditorActions& a) { return a.hasSelection && a.flipSelection; },
        [](const EditorActions& a) {
            // One editor function does both flips: true is horizontal, false is vertical.
            if (a.flipSelection) a.flipSelection(true);
        });
    addEditorAction(
        menu, QStringLiteral("flipVerticalAction"), tr("Flip Vertical"), {},
        [](const EditorActions& a) { return a.hasSelection && a.flipSelection; },
        [](const EditorActions& a) {
            if (a.flipSelection) a.flipSelection(false);
        });
    addEditorAction(
        menu, QStringLiteral("lockAction"), tr("Lock or Unlock"), {ctrl(Qt::Key_L)},
        [](const EditorActions& a) { return a.hasSelection && a.toggleLockSelection; },
        [](const EditorActions& a) {
            if (a.toggleLockSelection) a.toggleLockSelection();
        });
    menu->addSeparator();
    // Left empty here. refresh() fills it from the editor's layers and decides whether it can be
    // opened.
    m_moveToLayer = menu->addMenu(tr("Move to Layer"));
    m_moveToLayer->setObjectName(QStringLiteral("moveToLayerMenu"));
}

void TarveloCommands::buildViewMenu()
{
    QMenu* menu = m_window.menuBar()->addMenu(tr("&View"));
    menu->setObjectName(QStringLiteral("viewMenu"));
    addEditorAction(
        menu, QStringLiteral("toggleInspectorAction"), tr("Toggle Inspector"),
        {ctrl(Qt::Key_I, Qt::AltModifier)}, [](const EditorActions& a) { return bool(a.toggleInspector); },
        [](const EditorActions& a) {
            if (a.toggleInspector) a.toggleInspector();
        });
    menu->addSeparator();
    addEditorAction(
        menu, QStringLiteral("show3DViewAction"), tr("3D View"), {ctrl(Qt::Key_3)},
        [](const EditorActions& a) { return bool(a.show3DView); },
        [](const EditorActions& a) {
            if (a.show3DView) a.show3DView();
        });
    menu->addSeparator();
    addEditorAction(
        menu, QStringLiteral("zoomInAction"), tr("Zoom In"), standard(QKeySequence::ZoomIn),
        [](const EditorActions& a) { return a.canZoomIn && a.zoomIn; },
        [](const EditorActions& a) {
            if (a.zoomIn) a.zoomIn();
        });
    addEditorAction(
        menu, QStringLiteral("zoomOutAction"), tr("Zoom Out"), standard(QKeySequence::ZoomOut),
        [](const EditorActions& a) { return a.canZoomOut && a.zoomOut; },
        [](const EditorActions& a) {
            if (a.zoomOut) a.zoomOut();
        });
    addEditorAction(
        menu, QStringLiteral("zoomToFitAction"), tr("Zoom to Fit"), {ctrl(Qt::Key_0)},
        [](const EditorActions& a) { return bool(a.zoomToFit); },
        [](const EditorActions& a) {
            if (a.zoomToFit) a.zoomToFit();
        });
}

void TarveloCommands::buildHelpMenu()
{
    QMenu* menu = m_window.menuBar()->addMenu(tr("&Help"));
    menu->setObjectName(QStringLiteral("helpMenu"));
    addEditorAction(
        menu, QStringLiteral("quickStartAction"), tr("Quick Start"), {},
        [](const EditorActions& a) { return bool(a.showQuickStart); },
        [](const EditorActions& a) {
            if (a.showQuickStart) a.showQuickStart();
        });
    menu->addSeparator();
    QAction* about = addAction(menu, QStringLiteral("aboutAction"), tr("About Tarvelo"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, &m_app, [this] { m_app.showAbout(&m_window); });
    // Its enabled state follows canCheckForUpdates(), which refresh() reads again when the
    // application signals a change.
    connect(addAction(menu, QStringLiteral("checkForUpdatesAction"), tr("Check for Updates…")),
            &QAction::triggered, &m_app, &TarveloApp::checkForUpdates);
    buildFeedbackMenu(*menu);
}

void TarveloCommands::buildFeedbackMenu(QMenu& help)
{
    help.addSeparator();
    QMenu* feedback = help.addMenu(tr("Send Feedback"));
    feedback->setObjectName(QStringLiteral("sendFeedbackMenu"));
    // Asked once, for the bug report page, and the answer is used for both items. refresh() does
    // not come back to it, so the state lasts as long as the window.
    const bool available = FeedbackService::feedbackPage(FeedbackCategory::bugReport).isValid();
    const std::pair<FeedbackCategory, QString> items[] = {{FeedbackCategory::bugReport, tr("Bug Report…")},
                                                          {FeedbackCategory::suggestion, tr("Suggestion…")}};
    for (const auto& [category, title] : items) {
        QAction* action =
            addAction(feedback,
                      category == FeedbackCategory::bugReport ? QStringLiteral("bugReportFeedbackAction")
                                                              : QStringLiteral("suggestionFeedbackAction"),
                      title);
        action->setEnabled(available);
        // The page is asked for again at the click and opened only when valid. The category is
        // copied, because the array it comes from ends with this function.
        connect(action, &QAction::triggered, this, [kind = category] {
            const QUrl page = FeedbackService::feedbackPage(kind);
            if (page.isValid()) QDesktopServices::openUrl(page);
        });
    }
    // A disabled item serves as a line of text telling why nothing can be chosen above it.
    if (!available) {
        feedback->addSeparator();
        feedback->addAction(FeedbackService::unavailableMessage())->setEnabled(false);
    }
}

void TarveloCommands::rebuildMoveToLayer(const EditorActions& actions)
{
    // clear() also deletes the items the menu owns, so pointers to layer items do not survive a
    // refresh. They are therefore kept out of m_editorItems.
    m_moveToLayer->clear();
    for (const rivora::PlotLayer& layer : actions.layers) {
        QAction* item = m_moveToLayer->addAction(layer.name);
        item->setData(layer.id);
        // The id is copied for the lambda, since `layer` belongs to a snapshot that ends with the
        // refresh. At the click a fresh snapshot supplies the function, and the id tells it the
        // layer.
        const QUuid id = layer.id;
        connect(item, &QAction::triggered, this, [this, id] {
            if (!m_document) return;
            const EditorActions current = m_document->editorActions();
            if (current.moveSelectionToLayer) current.moveSelectionToLayer(id);
        });
    }
}

// The one place that brings the whole menu bar up to date. It can run at any time after
// construction, with or without a document.
void TarveloCommands::refresh()
{
    const EditorActions actions = m_document ? m_document->editorActions() : EditorActions{};
    // The document is tested first, because some tests return true without looking at the snapshot
    // and would otherwise enable an item in a window without an editor.
    for (const EditorItem& item : m_editorItems)
        item.action->setEnabled(m_document && item.isEnabled(actions));
    m_exportPNG->setEnabled(m_document && actions.exportPNG);
    m_exportJPEG->setEnabled(m_document && actions.exportJPEG);
    refreshEditActions();
    // "Undo Move Symbols": the item names the edit it takes back.
    const auto titled = [](const QString& verb, const QString& actionName) {
        // An empty name leaves the plain verb, without a trailing space. The callers pass an empty
        // name when there is nothing to undo or redo, so a stale name is not shown.
        return actionName.isEmpty() ? verb : verb + u' ' + actionName;
    };
    action(QStringLiteral("undoAction"))
        ->setText(titled(tr("Undo"), actions.canUndo ? actions.undoActionName : QString()));
    action(QStringLiteral("redoAction"))
        ->setText(titled(tr("Redo"), actions.canRedo ? actions.redoActionName : QString()));
    rebuildMoveToLayer(actions);
    m_moveToLayer->setEnabled(m_document && actions.hasSelection && actions.moveSelectionToLayer);

    action(QStringLiteral("saveAction"))->setEnabled(bool(m_document));
    action(QStringLiteral("saveAsAction"))->setEnabled(bool(m_document));
    // Reverting needs a file to go back to and changes to give up: a document not yet saved has no
    // path, and an unmodified one has nothing to revert.
    action(QStringLiteral("revertAction"))
        ->setEnabled(m_document && m_document->filePath().has_value() && m_document->isModified());
    action(QStringLiteral("checkForUpdatesAction"))->setEnabled(m_app.canCheckForUpdates());
}

} // namespace tarvelo
