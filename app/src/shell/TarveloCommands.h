#pragma once

#include "editing/EditorActions.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QApplication;
class QMainWindow;
class QMenu;

namespace tarvelo {

class DocumentWindow;
class TarveloApp;

// The program's menus for one window: File, Edit, Arrange, View and Help.
// Items that act on a document call the editor of this window (when it is a
// document window) through its `EditorActions`; without an editor, or while
// the editor does not offer an action, the item is disabled. The program's
// own items (new projects, the welcome and settings windows, quitting and
// the update check) work in every window.
class TarveloCommands final : public QObject {
    Q_OBJECT

public:
    TarveloCommands(TarveloApp& app, QMainWindow& window, DocumentWindow* document);

    // The item with this object name ("saveAction", "rotateAction", …).
    QAction* action(const QString& objectName) const;
    QMenu* moveToLayerMenu() const { return m_moveToLayer; }
    QMenu* exportPNGMenu() const { return m_exportPNG; }
    QMenu* exportJPEGMenu() const { return m_exportJPEG; }

    // Reads the editor's actions again and updates every item.
    void refresh();

    // Keeps a bare Delete or Backspace with the text field, spin box or grid
    // that has the focus, instead of letting the menu's Delete take it.
    static void installTextEntryKeyGuard(QApplication& application);

private:
    struct EditorItem {
        QAction* action;
        std::function<bool(const EditorActions&)> isEnabled;
    };

    QAction* addAction(QMenu* menu, const QString& objectName, const QString& title,
                       const QList<QKeySequence>& shortcuts = {});
    // An item that calls the editor; enabled by `isEnabled`.
    QAction* addEditorAction(QMenu* menu, const QString& objectName, const QString& title,
                             const QList<QKeySequence>& shortcuts,
                             std::function<bool(const EditorActions&)> isEnabled,
                             std::function<void(const EditorActions&)> trigger);
    // A standard edit item: the focused widget's slot when it has one,
    // otherwise the editor's action.
    void addTextEditAction(QMenu* menu, const QString& objectName, const QString& title,
                           QKeySequence::StandardKey key, const char* slot,
                           std::function<bool(const EditorActions&)> isEnabled,
                           std::function<void(const EditorActions&)> trigger);
    QWidget* editTarget(const char* slot) const;
    void refreshEditActions();
    void buildFileMenu();
    void buildEditMenu();
    void buildArrangeMenu();
    void buildViewMenu();
    void buildHelpMenu();
    void buildFeedbackMenu(QMenu& help);
    void rebuildMoveToLayer(const EditorActions& actions);

    TarveloApp& m_app;
    QMainWindow& m_window;
    QPointer<DocumentWindow> m_document;
    QList<EditorItem> m_editorItems;
    struct EditAction {
        QAction* action;
        std::function<bool(const EditorActions&)> isEnabled;
        const char* slot;
    };
    QList<EditAction> m_editActions;
    QMenu* m_moveToLayer = nullptr;
    QMenu* m_exportPNG = nullptr;
    QMenu* m_exportJPEG = nullptr;
};

} // namespace tarvelo
