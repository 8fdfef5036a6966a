#include "shell/DocumentController.h"

#include "editing/BackgroundWork.h"
#include "editing/FailureMessage.h"
#include "editing/Preferences.h"
#include "shell/DocumentWindow.h"
#include "shell/PackageFileDialog.h"
#include "shell/WindowFrameFitter.h"
#include "theme/FailureAlert.h"

#include <RivoraCore/DocumentValidation.h>
#include <RivoraCore/JsonCoding.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/RecentProjectResolver.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace tarvelo {

// Which document windows open and come forward; on for tests that start
// the program ("tarvelo.documents.info=true").
Q_LOGGING_CATEGORY(documentsLog, "tarvelo.documents", QtWarningMsg)

namespace {

// Takes a window, and any that went, out of a list of windows.
void forget(QList<QPointer<DocumentWindow>>& windows, const DocumentWindow* window)
{
    windows.removeIf(
        [window](const QPointer<DocumentWindow>& entry) { return entry.isNull() || entry.data() == window; });
}

// Shows the busy cursor while a package is read or written on the GUI thread.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

QString saveFailureMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const rivora::RivoraDocumentError& error) {
        // Too large even written compact: the user can only make it smaller.
        if (error.errorCase() == rivora::RivoraDocumentError::Case::projectTooLarge)
            return error.userMessage() + QStringLiteral("\n\n") +
                   rivora::DocumentPackage::projectTooLargeAdvice();
        return error.userMessage();
    } catch (const rivora::RivoraError& error) {
        return error.userMessage();
    } catch (const std::exception& error) {
        return failureMessage(error);
    }
}

// Reads the package at `package`; runs on a reader thread.
template <typename Read> Read readPackageAt(const QString& package)
{
    Read read;
    try {
        read.snapshot = rivora::DocumentPackage::readPackage(package, &read.stamp);
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

} // namespace

QString describeLockHolder(const rivora::PackageLockHolder& holder)
{
    if (holder.processID == 0) {
        // A lock file that names nobody yet: its program is taking it right now.
        const QString user =
            holder.userName.isEmpty() ? DocumentController::tr("another user") : holder.userName;
        return DocumentController::tr("a program of %1 that began opening it a moment ago").arg(user);
    }
    const QString user = holder.userName.isEmpty() ? DocumentController::tr("another user") : holder.userName;
    const QString host =
        holder.hostName.isEmpty() ? DocumentController::tr("an unknown computer") : holder.hostName;
    if (!holder.since.isValid()) return DocumentController::tr("%1 on %2").arg(user, host);
    return DocumentController::tr("%1 on %2 since %3")
        .arg(user, host, QLocale().toString(holder.since, QLocale::ShortFormat));
}

QString canonicalPackagePath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// What reading a package gave: the document's contents and the package's
// stamp, or why it could not be read.
struct DocumentController::PackageRead {
    rivora::RivoraDocumentSnapshot snapshot;
    rivora::PackageStamp stamp;
    std::exception_ptr failure;
};

DocumentController::DocumentController(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    m_readers.setMaxThreadCount(2);
}

DocumentController::~DocumentController()
{
    // Reads not begun are dropped; one under way ends before its package's
    // lock is let go.
    m_readers.clear();
    m_readers.waitForDone();
    if (m_readsUnderWay > 0) QGuiApplication::restoreOverrideCursor();
}

DocumentWindow* DocumentController::newDocument(const rivora::RivoraProject& project)
{
    return showDocument(
        std::make_unique<rivora::RivoraDocument>(project, rivora::EmbeddedAssetFiles{}, false));
}

DocumentWindow* DocumentController::showDocument(std::unique_ptr<rivora::RivoraDocument> document,
                                                 std::optional<QString> filePath,
                                                 std::unique_ptr<rivora::PackageLock> lock)
{
    if (rivora::RivoraDocumentLaunchPolicy::shouldSuppress(*document, filePath)) {
        Q_EMIT launchPlaceholderDismissed();
        return nullptr;
    }
    // A new window opens beside the document window it joins, inside the screen.
    QWidget* near = windowToJoin();
    if (filePath && !lock) {
        lock = std::make_unique<rivora::PackageLock>(*filePath);
        lock->tryAcquire();
    }
    auto* window = new DocumentWindow(std::move(document), std::move(filePath), nextUntitledName(), this);
    window->setPackageLock(std::move(lock));
    m_windows.append(window);
    // In front once shown; its activations are followed from here on.
    m_frontOrder.append(window);
    window->installEventFilter(this);
    // Told while the window is still whole, so that the list never holds a
    // window half taken down.
    connect(window, &DocumentWindow::goingAway, this, [this, window] {
        forget(m_windows, window);
        forget(m_closeConfirmed, window);
        forget(m_frontOrder, window);
        // A revert under way ends with it; its read goes nowhere.
        if (std::optional<PendingRevert> pending = takeRevert(*window);
            pending && pending->context && pending->done)
            pending->done(false);
        Q_EMIT windowsChanged();
    });
    Q_EMIT windowOpened(window);
    window->fitMinimumSizeTo(availableScreenAreaInsideFrame(near));
    // The size and maximised state of the editor window it opens beside, or
    // else of the one closed last, as the desktop's own windows do.
    bool maximized = false;
    if (const auto* beside = qobject_cast<const DocumentWindow*>(near)) {
        window->resize(beside->normalGeometry().size());
        maximized = beside->isMaximized();
    } else if (const QByteArray saved = m_preferences.value(windowGeometryKey).toByteArray();
               !saved.isEmpty()) {
        if (window->restoreGeometry(saved)) maximized = window->isMaximized();
        // Placed afresh below, inside the screen.
        if (maximized) window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    }
    // Its whole frame inside the screen, also once the desktop has framed it,
    // and away from the places of the other document windows.
    const QList<DocumentWindow*> open = windows();
    placeWindowOnScreen(*window, near, QList<const QWidget*>(open.cbegin(), open.cend()));
    if (maximized)
        window->showMaximized();
    else
        window->show();
    window->raise();
    window->activateWindow();
    // An alert that is up (a project that failed to open) stays in front of it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isWindow()) {
        modal->raise();
        modal->activateWindow();
    }
    qCInfo(documentsLog, "Window shown: %s",
           qUtf8Printable(window->filePath().value_or(window->displayName())));
    if (window->isOpenWithoutLock())
        qCInfo(documentsLog, "Open without a lock, because %s",
               qUtf8Printable(window->packageLock()->unavailableReason()));
    Q_EMIT windowsChanged();
    return window;
}

QWidget* DocumentController::windowToJoin() const
{
    QWidget* active = QApplication::activeWindow();
    if (qobject_cast<DocumentWindow*>(active)) return active;
    // Another window of the program is in front (the welcome window, the
    // settings, an alert), or none is: the document window last in front
    // that can be seen, so that the new one never takes the place of one
    // that is open.
    for (auto entry = m_frontOrder.crbegin(); entry != m_frontOrder.crend(); ++entry)
        if (DocumentWindow* window = entry->data(); window && window->isVisible() && !window->isMinimized())
            return window;
    return active;
}

bool DocumentController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        if (auto* window = qobject_cast<DocumentWindow*>(watched)) {
            forget(m_frontOrder, window);
            m_frontOrder.append(window);
        }
    return QObject::eventFilter(watched, event);
}

void DocumentController::openDocument(const QString& path, QObject* context, OpenDone done)
{
    const QString package = canonicalPackagePath(path);
    if (DocumentWindow* open = windowForPath(package)) {
        bringForward(*open, package);
        done({open, {}});
        return;
    }
    if (const auto reading = m_reads.find(package); reading != m_reads.end()) {
        reading->second.waiting.append({context, std::move(done)});
        return;
    }
    const QFileInfo info(package);
    if (!info.exists()) {
        done(
            {nullptr, tr("The project “%1” is missing from “%2”. It may have been moved, renamed or deleted.")
                          .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()))});
        return;
    }
    auto lock = std::make_unique<rivora::PackageLock>(package);
    if (lock->tryAcquire() == rivora::PackageLock::Outcome::heldElsewhere &&
        !confirmOpenWhileHeld(package, lock->holder().value_or(rivora::PackageLockHolder{}))) {
        done({nullptr, {}, true});
        return;
    }
    // The question's own event loop may have begun reading the package.
    if (const auto reading = m_reads.find(package); reading != m_reads.end()) {
        reading->second.waiting.append({context, std::move(done)});
        return;
    }
    readBegins();
    PendingOpen& pending = m_reads[package];
    pending.lock = std::move(lock);
    pending.waiting.append({context, std::move(done)});
    qCInfo(documentsLog, "Reading: %s", qUtf8Printable(package));
    Q_EMIT openingChanged();
    runInBackground(
        this, [package] { return readPackageAt<PackageRead>(package); },
        [this, package](PackageRead read) { finishOpening(package, std::move(read)); }, &m_readers);
}

void DocumentController::stopWaitingForOpen(const QString& path, const QObject* context)
{
    const auto reading = m_reads.find(canonicalPackagePath(path));
    if (reading == m_reads.end()) return;
    auto& waiting = reading->second.waiting;
    waiting.removeIf(
        [context](const auto& waiter) { return !waiter.first || waiter.first.data() == context; });
    if (!waiting.isEmpty()) return;
    // The read goes on to its end on its thread; finishOpening finds
    // nothing to open then.
    m_reads.erase(reading);
    readEnds();
    Q_EMIT openingChanged();
}

void DocumentController::readBegins()
{
    // The busy cursor says that a package is read until the last one is.
    if (m_readsUnderWay++ == 0) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

void DocumentController::readEnds()
{
    if (--m_readsUnderWay == 0) QGuiApplication::restoreOverrideCursor();
}

void DocumentController::bringForward(DocumentWindow& window, const QString& package)
{
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
    qCInfo(documentsLog, "Window brought forward: %s", qUtf8Printable(package));
    noteRecentProject(package);
}

void DocumentController::finishOpening(const QString& package, PackageRead read)
{
    auto entry = m_reads.extract(package);
    if (entry.empty()) return;
    PendingOpen pending = std::move(entry.mapped());
    readEnds();
    QPointer<DocumentWindow> window;
    QString errorMessage;
    if (read.failure) {
        // The lock goes with the pending open.
        errorMessage = tr("The project “%1” could not be opened. %2")
                           .arg(QFileInfo(package).fileName(), openFailureMessage(read.failure));
    } else {
        window = showDocument(rivora::RivoraDocument::opened(std::move(read.snapshot), package, read.stamp),
                              package, std::move(pending.lock));
        noteRecentProject(package);
    }
    Q_EMIT openingChanged();
    // A failure is told once, and a window closed meanwhile by one who
    // waited is no failure to the others.
    bool told = !read.failure;
    bool first = true;
    for (auto& [context, done] : pending.waiting) {
        // Asked for again while it was read: brought forward, as it would
        // have been once open.
        if (!std::exchange(first, false) && window) bringForward(*window, package);
        if (!context) continue;
        const bool tells = !told;
        told = true;
        done({window.data(), tells ? errorMessage : QString(), !window && !tells});
    }
}

bool DocumentController::confirmOpenWhileHeld(const QString& package, const rivora::PackageLockHolder& holder)
{
    const QString name = QFileInfo(package).completeBaseName();
    QMessageBox question(QMessageBox::Warning, name, tr("“%1” is open in another program.").arg(name),
                         QMessageBox::NoButton, QApplication::activeWindow());
    question.setObjectName(QStringLiteral("packageInUseQuestion"));
    const QString where =
        holder.processID == 0
            ? tr("It is open in %1.").arg(describeLockHolder(holder))
            : tr("It is open in %1 of %2.")
                  .arg(holder.applicationName.isEmpty() ? tr("a program") : holder.applicationName,
                       describeLockHolder(holder));
    question.setInformativeText(
        where + u' ' +
        tr("If you open it here too, what is saved in one place can replace what is saved in the other."));
    QPushButton* openButton = question.addButton(tr("Open Anyway"), QMessageBox::AcceptRole);
    QPushButton* cancelButton = question.addButton(tr("Cancel"), QMessageBox::RejectRole);
    openButton->setObjectName(QStringLiteral("openAnywayButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    question.setDefaultButton(cancelButton);
    question.setEscapeButton(cancelButton);
    // Asked also for a project a later start handed over, while the welcome
    // window, a question of its own or another program has the keyboard: it
    // comes in front of them all and takes the keyboard.
    question.setWindowFlag(Qt::WindowStaysOnTopHint);
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    question.raise();
    question.activateWindow();
    question.exec();
    return question.clickedButton() == openButton;
}

DocumentController::OtherWriterAnswer DocumentController::askAboutOtherWriter(DocumentWindow& window,
                                                                              const QString& package)
{
    QMessageBox question(QMessageBox::Warning, window.displayName(),
                         tr("“%1” was changed by another program.").arg(window.displayName()),
                         QMessageBox::NoButton, &window);
    question.setObjectName(QStringLiteral("otherWriterQuestion"));
    const QDateTime changedAt =
        QFileInfo(QDir(package).filePath(rivora::DocumentPackage::projectFileName)).lastModified();
    question.setInformativeText(
        tr("Someone saved the project at “%1” on %2, after you opened or last saved it here. Save Anyway "
           "replaces that version with yours; Save As… keeps it and saves yours under another name.")
            .arg(QDir::toNativeSeparators(package), QLocale().toString(changedAt, QLocale::ShortFormat)));
    QPushButton* saveAnywayButton = question.addButton(tr("Save Anyway"), QMessageBox::DestructiveRole);
    QPushButton* saveAsButton = question.addButton(tr("Save As…"), QMessageBox::AcceptRole);
    QPushButton* cancelButton = question.addButton(tr("Cancel"), QMessageBox::RejectRole);
    saveAnywayButton->setObjectName(QStringLiteral("saveAnywayButton"));
    saveAsButton->setObjectName(QStringLiteral("saveAsButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    question.setDefaultButton(saveAsButton);
    question.setEscapeButton(cancelButton);
    window.raise();
    window.activateWindow();
    qCInfo(documentsLog, "Asking before replacing another writer's save: %s", qUtf8Printable(package));
    question.exec();
    if (question.clickedButton() == saveAnywayButton) return OtherWriterAnswer::saveAnyway;
    if (question.clickedButton() == saveAsButton) return OtherWriterAnswer::saveAs;
    return OtherWriterAnswer::cancel;
}

QString DocumentController::openFailureMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const rivora::JsonCodingError& error) {
        qWarning("project.json could not be decoded: %s", error.what());
        return tr("The data couldn’t be read because it isn’t in the correct format.");
    } catch (const rivora::RivoraError& error) {
        return error.userMessage();
    } catch (const std::exception& error) {
        return failureMessage(error);
    } catch (...) {
        return tr("The project could not be opened.");
    }
}

bool DocumentController::save(DocumentWindow& window)
{
    if (!window.filePath()) return saveAs(window);
    return saveTo(window, *window.filePath());
}

QString DocumentController::suggestedSaveName(const DocumentWindow& window)
{
    if (window.filePath()) return window.displayName();
    if (!window.proposedName().isEmpty()) return window.proposedName();
    // A new project is proposed under its title, as a file name can hold it.
    QString title = window.document().project().metadata.title;
    title.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    title = title.trimmed();
    return title.isEmpty() ? window.displayName() : title;
}

QString DocumentController::saveFolder(const DocumentWindow& window) const
{
    // The project's own folder, or else the folder of the last save.
    if (window.filePath()) return QFileInfo(*window.filePath()).absolutePath();
    const QString last = m_preferences.stringValue(lastSaveFolderKey, QString());
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QString();
}

bool DocumentController::saveAs(DocumentWindow& window)
{
    const std::optional<QString> chosen =
        PackageFileDialog::getSavePath(&window, suggestedSaveName(window), saveFolder(window));
    if (!chosen) return false;
    if (!saveTo(window, *chosen)) return false;
    m_preferences.setValue(lastSaveFolderKey, QFileInfo(*window.filePath()).absolutePath());
    return true;
}

bool DocumentController::saveTo(DocumentWindow& window, const QString& path)
{
    const QString package = canonicalPackagePath(PackageFileDialog::withPackageExtension(path));
    DocumentWindow* other = windowForPath(package);
    if (other && other != &window) {
        // Two windows writing one package would overwrite each other's work.
        showSaveFailure(window,
                        tr("“%1” is open in another window. Close that window or choose another name.")
                            .arg(QFileInfo(package).fileName()));
        return false;
    }
    if (!rivora::DocumentPackage::isPackageOrAbsent(package)) {
        // Whatever is there is not a project of the user's: it stays.
        showSaveFailure(window, tr("“%1” is not a Tarvelo project, so it was not replaced. Choose another "
                                   "name or folder.")
                                    .arg(QDir::toNativeSeparators(package)));
        return false;
    }
    // The lock goes with the document to its new place; the old place is
    // let go once the save there has succeeded.
    const bool moves = !window.filePath() || canonicalPackagePath(*window.filePath()) != package;
    std::unique_ptr<rivora::PackageLock> lock;
    if (moves) {
        lock = std::make_unique<rivora::PackageLock>(package);
        if (lock->tryAcquire() == rivora::PackageLock::Outcome::heldElsewhere) {
            showSaveFailure(
                window, tr("“%1” is open in another program (%2). Choose another name.")
                            .arg(QFileInfo(package).fileName(),
                                 describeLockHolder(lock->holder().value_or(rivora::PackageLockHolder{}))));
            return false;
        }
    } else if (window.document().packageChangedElsewhere(package)) {
        switch (askAboutOtherWriter(window, package)) {
        case OtherWriterAnswer::saveAnyway:
            break;
        case OtherWriterAnswer::saveAs:
            return saveAs(window);
        case OtherWriterAnswer::cancel:
            return false;
        }
    }
    try {
        BusyCursor busy;
        window.document().save(package);
    } catch (...) {
        showSaveFailure(window, saveFailureMessage(std::current_exception()));
        return false;
    }
    window.markSaved();
    if (window.filePath() != package) window.setFilePath(package);
    if (moves) window.setPackageLock(std::move(lock));
    noteRecentProject(package);
    return true;
}

void DocumentController::rememberWindowState(const DocumentWindow& window)
{
    m_preferences.setValue(windowGeometryKey, window.saveGeometry());
}

void DocumentController::revert(DocumentWindow& window, QObject* context, RevertDone done)
{
    const QPointer<QObject> asking(context);
    const auto tell = [&asking, &done](bool reverted) {
        if (asking && done) done(reverted);
    };
    if (!window.filePath() || isReverting(window)) {
        tell(false);
        return;
    }
    QMessageBox question(
        QMessageBox::Warning, window.displayName(),
        tr("Do you want to revert “%1” to the last saved version?").arg(window.displayName()),
        QMessageBox::Cancel, &window);
    question.setObjectName(QStringLiteral("revertQuestion"));
    question.setInformativeText(tr("Your current changes will be lost."));
    QPushButton* revertButton = question.addButton(tr("Revert"), QMessageBox::DestructiveRole);
    question.setDefaultButton(QMessageBox::Cancel);
    question.exec();
    if (question.clickedButton() != revertButton) {
        tell(false);
        return;
    }

    const QString package = *window.filePath();
    qCInfo(documentsLog, "Reading to revert: %s", qUtf8Printable(package));
    readBegins();
    m_reverts.append({&window, package, window.focusWidget(), asking, std::move(done)});
    // Nothing typed or clicked meanwhile is taken and then lost to the read.
    window.setEnabled(false);
    // The window owns the wait: once it is gone, what was read goes nowhere.
    runInBackground(
        &window, [package] { return readPackageAt<PackageRead>(package); },
        [this, target = &window](PackageRead read) { finishReverting(*target, std::move(read)); },
        &m_readers);
}

bool DocumentController::isReverting(const DocumentWindow& window) const
{
    return std::any_of(m_reverts.cbegin(), m_reverts.cend(),
                       [&window](const PendingRevert& pending) { return pending.window == &window; });
}

std::optional<DocumentController::PendingRevert> DocumentController::takeRevert(const DocumentWindow& window)
{
    const auto found =
        std::find_if(m_reverts.begin(), m_reverts.end(),
                     [&window](const PendingRevert& pending) { return pending.window == &window; });
    if (found == m_reverts.end()) return std::nullopt;
    PendingRevert pending = std::move(*found);
    m_reverts.erase(found);
    readEnds();
    return pending;
}

void DocumentController::finishReverting(DocumentWindow& window, PackageRead read)
{
    std::optional<PendingRevert> pending = takeRevert(window);
    if (!pending) return;
    window.setEnabled(true);
    if (pending->focus && pending->focus->window() == &window) pending->focus->setFocus(Qt::OtherFocusReason);
    qCInfo(documentsLog, "Read to revert: %s", qUtf8Printable(pending->package));
    bool reverted = false;
    try {
        if (read.failure) std::rethrow_exception(read.failure);
        window.document().performSnapshot(read.snapshot, tr("Revert"), nullptr);
        window.document().notePackage(pending->package, read.stamp);
        window.undoStack().clear();
        window.markSaved();
        reverted = true;
    } catch (...) {
        const std::unique_ptr<QMessageBox> alert(
            makeFailureAlert(&window, tr("Couldn’t Open Project"), tr("Couldn’t Open Project"),
                             openFailureMessage(std::current_exception())));
        alert->exec();
    }
    if (pending->context && pending->done) pending->done(reverted);
}

bool DocumentController::confirmClose(DocumentWindow& window)
{
    // A window being reverted: the user has already let its changes go.
    if (!window.isModified() || m_closeConfirmed.contains(&window) || isReverting(window)) return true;
    QMessageBox question(
        QMessageBox::Warning, window.displayName(),
        tr("Do you want to save the changes made to the document “%1”?").arg(window.displayName()),
        QMessageBox::NoButton, &window);
    question.setObjectName(QStringLiteral("saveChangesQuestion"));
    question.setInformativeText(tr("Your changes will be lost if you don’t save them."));
    QPushButton* saveButton = question.addButton(tr("Save"), QMessageBox::AcceptRole);
    QPushButton* discardButton = question.addButton(tr("Don’t Save"), QMessageBox::DestructiveRole);
    QPushButton* cancelButton = question.addButton(tr("Cancel"), QMessageBox::RejectRole);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    discardButton->setObjectName(QStringLiteral("discardButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    question.setDefaultButton(saveButton);
    question.setEscapeButton(cancelButton);
    window.raise();
    window.activateWindow();
    question.exec();
    if (question.clickedButton() == discardButton) return true;
    if (question.clickedButton() == saveButton) return save(window);
    return false;
}

bool DocumentController::closeAll()
{
    QList<QPointer<DocumentWindow>> open;
    for (DocumentWindow* window : windows())
        open.append(window);
    // Every question first: a Cancel on any of them leaves every window open.
    m_closeConfirmed.clear();
    for (const QPointer<DocumentWindow>& window : open) {
        if (!window || !window->isModified()) continue;
        if (!confirmClose(*window)) {
            m_closeConfirmed.clear();
            return false;
        }
        if (window) m_closeConfirmed.append(window.data());
    }
    bool closedAll = true;
    for (const QPointer<DocumentWindow>& window : open)
        if (window && !window->close()) closedAll = false;
    m_closeConfirmed.clear();
    return closedAll;
}

QList<DocumentWindow*> DocumentController::windows() const
{
    QList<DocumentWindow*> open;
    for (const QPointer<DocumentWindow>& window : m_windows)
        if (window && window->isVisible()) open.append(window.data());
    return open;
}

DocumentWindow* DocumentController::windowForPath(const QString& path) const
{
    const QString package = canonicalPackagePath(path);
    for (DocumentWindow* window : windows())
        if (window->filePath() && canonicalPackagePath(*window->filePath()) == package) return window;
    return nullptr;
}

QStringList DocumentController::recentPaths() const
{
    return m_preferences.stringListValue(Preferences::recentProjectsKey);
}

void DocumentController::noteRecentProject(const QString& path)
{
    const QString package = canonicalPackagePath(path);
    QStringList paths = recentPaths();
    paths.removeAll(package);
    paths.prepend(package);
    while (paths.size() > recentProjectsKept)
        paths.removeLast();
    m_preferences.setValue(Preferences::recentProjectsKey, paths);
    Q_EMIT recentProjectsChanged();
}

void DocumentController::requestRecentProjects(QObject* context,
                                               std::function<void(const QList<QUrl>&)> done) const
{
    QList<QUrl> urls;
    for (const QString& path : recentPaths())
        urls.append(QUrl::fromLocalFile(path));
    if (!context) return;
    // Looking at each path may wait on a slow or absent disk.
    runInBackground(
        context,
        [urls] { return rivora::RecentProjectResolver::validProjectURLs(urls, recentProjectsShown); },
        std::move(done));
}

QString DocumentController::nextUntitledName() const
{
    const QString base = tr("Untitled");
    for (int number = 1;; ++number) {
        const QString name = number == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(number);
        bool taken = false;
        for (const QPointer<DocumentWindow>& window : m_windows)
            if (window && !window->filePath() && window->displayName() == name) taken = true;
        if (!taken) return name;
    }
}

void DocumentController::showSaveFailure(DocumentWindow& window, const QString& message)
{
    const std::unique_ptr<QMessageBox> alert(
        makeFailureAlert(&window, window.displayName(),
                         tr("The document “%1” could not be saved.").arg(window.displayName()), message));
    alert->setObjectName(QStringLiteral("saveFailureAlert"));
    alert->exec();
}

} // namespace tarvelo
