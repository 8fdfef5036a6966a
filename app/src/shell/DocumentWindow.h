#pragma once

#include "assembly/EditorAssembly.h"
#include "editing/EditorActions.h"
#include "session/EditorSession.h"

#include <RivoraDocument/DocumentRecovery.h>
#include <RivoraDocument/PackageLock.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QLabel>
#include <QMainWindow>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace tarvelo {

class DocumentController;

// One window per open document. It owns the editing session, which owns the
// document, and the window's undo stack; it shows the document's title, file
// and unsaved state, and holds the view that edits the document in its
// central area.
//
// The editor view is placed with `setEditorView`; until one is placed the
// window shows the plot read-only. The editor tells the menus what it can do
// through `setEditorActionsProvider` and `invalidateEditorActions`.
class DocumentWindow final : public QMainWindow, public EditorHost {
    Q_OBJECT

public:
    // Default size of a new window and smallest size of its content.
    static constexpr QSize defaultSize{1180, 760};
    static constexpr QSize minimumContentSize{880, 640};

    DocumentWindow(std::unique_ptr<rivora::RivoraDocument> document, std::optional<QString> filePath,
                   QString untitledName, DocumentController* controller, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    QMainWindow& hostWindow() override { return *this; }
    EditorSession& session() override { return *m_session; }
    // The session's document.
    rivora::RivoraDocument& document() { return m_session->document(); }
    const rivora::RivoraDocument& document() const { return m_session->document(); }
    QUndoStack& undoStack() { return m_undoStack; }

    // The package this document was read from or last saved to, as a clean
    // absolute path; none for a document that was never saved.
    const std::optional<QString>& filePath() const override { return m_filePath; }
    void setFilePath(const QString& path);
    // The package's name without its extension, or the untitled name.
    QString displayName() const;

    // The document differs from the package it was read from or saved to
    // (or, when never saved, has been edited).
    bool isModified() const { return !m_undoStack.isClean(); }
    // Records the current state as saved.
    void markSaved();

    // The lock of the window's package, held while the window is open. A
    // lock that another running program held when the window opened the
    // package is kept unheld, and the window says that the project is also
    // open elsewhere; one that could not be kept at all is said so too.
    void setPackageLock(std::unique_ptr<rivora::PackageLock> lock);
    rivora::PackageLock* packageLock() const { return m_packageLock.get(); }
    bool isAlsoOpenElsewhere() const;
    // No lock could be kept beside the package (what is there is not a lock
    // file, say); the window says so and why.
    bool isOpenWithoutLock() const;

    // The recovery copy kept while the document has unsaved changes; none
    // when the controller keeps no copies.
    rivora::DocumentRecoveryWriter* recoveryWriter() { return m_recovery.get(); }
    // Takes over a recovery copy that was restored into this window's
    // document: the window shows unsaved changes and keeps that copy up to
    // date until the document is saved, reverted or closed.
    void adoptRecoveryCopy(const rivora::DocumentRecovery::Entry& entry);
    // The name the first save proposes for a document without a package
    // (restored changes whose package could not be used); empty for none.
    const QString& proposedName() const { return m_proposedName; }
    void setProposedName(const QString& name) { m_proposedName = name; }

    // Places the view that edits the document; the window takes it over and
    // deletes the view it replaces.
    void setEditorView(QWidget* view) override;
    // Lowers the content's smallest size, where needed, so that the whole
    // window fits the screen area (a screen smaller than the usual minimum).
    void fitMinimumSizeTo(const QRect& available);
    QWidget* editorView() const { return centralWidget(); }

    // The editor's menu actions. Without a provider the window offers undo,
    // redo and the flags it can tell from the project.
    void setEditorActionsProvider(std::function<EditorActions()> provider) override;
    EditorActions editorActions() const override;
    // Tells the menus that the editor's actions or flags changed.
    void invalidateEditorActions() override;
    void onEditorActionsChanged(QObject* context, std::function<void()> changed) override;

Q_SIGNALS:
    void editorActionsChanged();
    // The file path or the display name changed.
    void fileChanged();
    // The window is being destroyed; nothing may call it any more.
    void goingAway();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    EditorActions basicEditorActions() const;
    void updateTitle();
    void connectRecovery();
    void showRecoveryFailure(const QString& message);

    QUndoStack m_undoStack;
    std::unique_ptr<EditorSession> m_session;
    std::optional<QString> m_filePath;
    QString m_untitledName;
    DocumentController* m_controller;
    std::function<EditorActions()> m_editorActionsProvider;
    std::unique_ptr<rivora::DocumentRecoveryWriter> m_recovery;
    QString m_proposedName;
    QLabel* m_recoveryFailure = nullptr;
    std::unique_ptr<rivora::PackageLock> m_packageLock;
    QLabel* m_lockNotice = nullptr;
};

} // namespace tarvelo
