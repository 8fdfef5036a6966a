/*
 * Runs one document's window: it shows a plot preview until an editor view is placed, and keeps
 * the title, menus, recovery copy and package lock in step with the document. The undo stack's
 * clean state is the measure of unsaved changes, and its signals drive the title mark, the menu
 * refresh and the recovery writer. Closing asks the controller first, then drops the recovery copy
 * and the lock. Destruction takes the editor and the undo steps down before the session that owns
 * the document.
 */
#include "shell/DocumentWindow.h"

#include "editing/LayerOrder.h"
#include "shell/DocumentController.h"
#include "shell/PlotPreviewView.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QStatusBar>

namespace tarvelo {

// The session is given the address of m_undoStack, so the stack must stay declared before
// m_session: it is then built first and destroyed last. The document() calls below go through
// m_session and work only once that is set.
DocumentWindow::DocumentWindow(std::unique_ptr<rivora::RivoraDocument> opened,
                               std::optional<QString> filePath, QString untitledName,
                               DocumentController* controller, QWidget* parent)
    : QMainWindow(parent), m_session(std::make_unique<EditorSession>(std::move(opened), &m_undoStack)),
      m_filePath(std::move(filePath)), m_untitledName(std::move(untitledName)), m_controller(controller)
{
    setObjectName(QStringLiteral("documentWindow"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* preview = new PlotPreviewView;
    preview->setProject(document().project(), document().embeddedAssets());
    preview->setMinimumSize(minimumContentSize);
    setCentralWidget(preview);
    resize(defaultSize);

    connect(&document(), &rivora::RivoraDocument::changed, this, [this] {
        // Once setEditorView has put another kind of widget in the centre, the cast gives null and
        // only the menus are refreshed here.
        if (auto* view = qobject_cast<PlotPreviewView*>(centralWidget()))
            view->setProject(document().project(), document().embeddedAssets());
        invalidateEditorActions();
    });
    connect(&m_undoStack, &QUndoStack::cleanChanged, this, [this](bool clean) {
        setWindowModified(!clean);
        invalidateEditorActions();
    });
    // EditorActions holds undo and redo availability and names as plain values taken at one
    // moment, so each move of the stack index must make the menus ask again.
    connect(&m_undoStack, &QUndoStack::indexChanged, this, &DocumentWindow::invalidateEditorActions);
    updateTitle();
    if (m_controller && !m_controller->recoveryFolder().isEmpty()) {
        m_recovery = std::make_unique<rivora::DocumentRecoveryWriter>(
            document(), m_controller->recoveryFolder(), displayName());
        m_recovery->setDocumentPath(m_filePath);
        connectRecovery();
    }
}

// Needs m_recovery to be set. The writer is the context of the first two connections and the
// sender of the third, so all three end with it; adoptRecoveryCopy can replace the writer and call
// this again without doubling them.
void DocumentWindow::connectRecovery()
{
    // Unsaved changes are copied to the recovery folder; the copy goes as
    // soon as nothing is unsaved any more.
    connect(&document(), &rivora::RivoraDocument::changed, m_recovery.get(), [this] {
        // QUndoStack::push runs redo() before it moves its index, so a change signalled during the
        // first edit still finds the stack clean. The cleanChanged handler below notes that edit.
        if (isModified()) m_recovery->noteEdited();
    });
    connect(&m_undoStack, &QUndoStack::cleanChanged, m_recovery.get(), [this](bool clean) {
        if (clean)
            m_recovery->discard();
        else
            m_recovery->noteEdited();
    });
    connect(m_recovery.get(), &rivora::DocumentRecoveryWriter::failureChanged, this,
            &DocumentWindow::showRecoveryFailure);
}

// Shown once, where the user looks at the document, until a copy is
// written again.
void DocumentWindow::showRecoveryFailure(const QString& message)
{
    if (message.isEmpty()) {
        if (m_recoveryFailure) statusBar()->hide();
        return;
    }
    if (!m_recoveryFailure) {
        m_recoveryFailure = new QLabel;
        m_recoveryFailure->setObjectName(QStringLiteral("recoveryFailureNotice"));
        // The message is shown literally, so characters such as < in it are not read as markup.
        m_recoveryFailure->setTextFormat(Qt::PlainText);
        m_recoveryFailure->setWordWrap(true);
        statusBar()->addWidget(m_recoveryFailure, 1);
    }
    m_recoveryFailure->setText(message);
    statusBar()->show();
}

void DocumentWindow::adoptRecoveryCopy(const rivora::DocumentRecovery::Entry& entry)
{
    // The old writer's copy is dropped before the writer for the restored entry takes its place.
    if (m_recovery) m_recovery->discard();
    m_recovery = std::make_unique<rivora::DocumentRecoveryWriter>(document(), entry);
    m_recovery->setDocumentPath(m_filePath);
    m_recovery->setTitle(displayName());
    // Connected before resetClean, whose cleanChanged(false) then reaches the new writer and the
    // title. After resetClean, undoing every step does not make the document count as saved; only
    // the next setClean or clear does.
    connectRecovery();
    // The restored content is not in any package the user saved.
    m_undoStack.resetClean();
}

DocumentWindow::~DocumentWindow()
{
    // Whatever outlives this part of the window (the menus are its children)
    // lets go of it now.
    Q_EMIT goingAway();
    // The editor reads the document and the undo steps refer to it: both go
    // first, without telling the menus, which are being taken down with the window.
    blockSignals(true);
    // Clearing a stack with unsaved steps reports it as clean, and the handler in connectRecovery
    // would then discard the recovery copy.
    m_undoStack.blockSignals(true);
    m_session->blockSignals(true);
    document().blockSignals(true);
    m_editorActionsProvider = {};
    // Deleted here because the base class would delete it only after m_session, and the document
    // with it, is gone.
    delete takeCentralWidget();
    m_undoStack.clear();
}

void DocumentWindow::setFilePath(const QString& path)
{
    m_filePath = path;
    // A proposed name serves only a document without a package, and from here on there is one.
    m_proposedName.clear();
    if (m_recovery) {
        m_recovery->setDocumentPath(m_filePath);
        m_recovery->setTitle(displayName());
    }
    updateTitle();
    Q_EMIT fileChanged();
}

QString DocumentWindow::displayName() const
{
    if (!m_filePath) return m_untitledName;
    // Only the last suffix goes: a file named "Tour.v2.abc" shows as "Tour.v2".
    return QFileInfo(*m_filePath).completeBaseName();
}

void DocumentWindow::setPackageLock(std::unique_ptr<rivora::PackageLock> lock)
{
    // Stored before the checks, since both predicates read m_packageLock. Being open elsewhere is
    // tested first, so it wins if a lock has both a holder and a reason.
    m_packageLock = std::move(lock);
    QString notice;
    if (isAlsoOpenElsewhere())
        notice = tr("⚠ This project is also open elsewhere: %1. Saving here can replace what is saved there.")
                     .arg(describeLockHolder(*m_packageLock->holder()));
    else if (isOpenWithoutLock())
        notice = tr("⚠ This project is open without a lock, because %1. Other programs are not told that it "
                    "is open here; saving here still checks whether another program changed it.")
                     .arg(m_packageLock->unavailableReason());
    if (notice.isEmpty()) {
        if (m_lockNotice) {
            delete statusBar();
            m_lockNotice = nullptr;
        }
        return;
    }
    if (!m_lockNotice) {
        m_lockNotice = new QLabel;
        m_lockNotice->setTextFormat(Qt::PlainText);
        m_lockNotice->setWordWrap(true);
        statusBar()->addWidget(m_lockNotice, 1);
    }
    // One label serves both notices, so its object name is set again on each call to match the
    // text.
    m_lockNotice->setObjectName(isAlsoOpenElsewhere() ? QStringLiteral("alsoOpenElsewhereNotice")
                                                      : QStringLiteral("openWithoutLockNotice"));
    m_lockNotice->setText(notice);
}

bool DocumentWindow::isOpenWithoutLock() const
{
    return m_packageLock && !m_packageLock->isHeld() && !m_packageLock->unavailableReason().isEmpty();
}

// A true result also means that holder() gave something to dereference, which setPackageLock
// relies on. Without a lock object the answer is false.
bool DocumentWindow::isAlsoOpenElsewhere() const
{
    return m_packageLock && !m_packageLock->isHeld() && m_packageLock->holder();
}

void DocumentWindow::markSaved()
{
    // If there were unsaved changes, this emits cleanChanged(true), which clears the title mark
    // and discards the recovery copy.
    m_undoStack.setClean();
}

void DocumentWindow::setEditorView(QWidget* view)
{
    // A new view starts with the full minimum; a smaller one set earlier by fitMinimumSizeTo does
    // not carry over.
    view->setMinimumSize(minimumContentSize);
    setCentralWidget(view);
}

void DocumentWindow::fitMinimumSizeTo(const QRect& available)
{
    QWidget* content = centralWidget();
    if (!content || available.isEmpty()) return;
    // Brings the layout up to date first, because the size hint read next depends on it.
    if (layout()) layout()->activate();
    // What the menus, toolbar and frame take beside the content.
    const QSize chrome = (minimumSizeHint() - content->minimumSize()).expandedTo(QSize(0, 0));
    // With 800x600 available and 0x90 of chrome, room is 800x510 and so is the content's minimum.
    // With 1920x1080 it stays at 880x640. Room never goes below 320x240, even if the window then
    // exceeds the area.
    const QSize room = (available.size() - chrome).expandedTo(QSize(320, 240));
    content->setMinimumSize(minimumContentSize.boundedTo(room));
}

void DocumentWindow::setEditorActionsProvider(std::function<EditorActions()> provider)
{
    m_editorActionsProvider = std::move(provider);
    invalidateEditorActions();
}

EditorActions DocumentWindow::editorActions() const
{
    // An empty provider, as set before any editor is placed, falls back to the window's own
    // actions.
    return m_editorActionsProvider ? m_editorActionsProvider() : basicEditorActions();
}

void DocumentWindow::onEditorActionsChanged(QObject* context, std::function<void()> changed)
{
    connect(this, &DocumentWindow::editorActionsChanged, context, std::move(changed));
}

void DocumentWindow::invalidateEditorActions()
{
    Q_EMIT editorActionsChanged();
}

EditorActions DocumentWindow::basicEditorActions() const
{
    EditorActions actions;
    // The closures must change the stack although this method is const. They keep a bare pointer
    // to it, so whoever holds the actions has to let go of them by the time goingAway is emitted.
    QUndoStack* stack = const_cast<QUndoStack*>(&m_undoStack);
    actions.undo = [stack] { stack->undo(); };
    actions.redo = [stack] { stack->redo(); };
    actions.canUndo = m_undoStack.canUndo();
    actions.canRedo = m_undoStack.canRedo();
    actions.undoActionName = m_undoStack.undoText();
    actions.redoActionName = m_undoStack.redoText();
    const rivora::RivoraProject& project = m_session->project();
    actions.layers = orderedLayers(project.layers);
    actions.canExportInputList = !project.inputs.isEmpty();
    actions.canExportMonitorMixes = !project.monitorMixes.isEmpty();
    actions.canExportProductionData = !project.inputs.isEmpty() || !project.monitorMixes.isEmpty() ||
                                      !project.equipmentRequirements.isEmpty() || !project.notes.isEmpty();
    return actions;
}

void DocumentWindow::updateTitle()
{
    // Qt shows its unsaved mark in place of "[*]"; without it in the title, setWindowModified
    // would have nowhere to show the mark.
    setWindowTitle(displayName() + QStringLiteral("[*]"));
    setWindowFilePath(m_filePath.value_or(QString()));
    setWindowModified(isModified());
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    // Asked before anything is given up, so a refused close leaves the recovery copy and the lock
    // as they were. Without a controller the window closes unasked.
    if (m_controller && !m_controller->confirmClose(*this)) {
        event->ignore();
        return;
    }
    // Saved, or the user chose not to keep the changes.
    if (m_recovery) m_recovery->discard();
    if (m_controller) m_controller->rememberWindowState(*this);
    // The package is free for others at once, not only once the window is gone.
    m_packageLock.reset();
    event->accept();
}

} // namespace tarvelo
