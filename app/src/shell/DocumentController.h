#pragma once

#include <RivoraCore/RivoraProject.h>
#include <RivoraDocument/PackageLock.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tarvelo {

class DocumentWindow;
class Preferences;

// Opens, saves and closes documents, each in a window of its own, and keeps
// the list of recent projects. New documents open unsaved; a package opens
// at most once (opening it again brings its window forward); closing or
// quitting with unsaved changes asks first.
//
// An open package is locked (see rivora::PackageLock) for as long as its
// window is open; opening a package that another running program holds asks
// first. A save that finds the package changed by another writer since the
// window read or wrote it asks before replacing it.
class DocumentController final : public QObject {
    Q_OBJECT

public:
    // How many recent projects the welcome window lists at most.
    static constexpr qsizetype recentProjectsShown = 6;
    // How many paths the stored list keeps, so that a few vanished packages
    // do not shorten the list that is shown.
    static constexpr qsizetype recentProjectsKept = 20;

    struct OpenResult {
        DocumentWindow* window = nullptr; // the opened or already open window
        QString errorMessage;             // why it failed, when window is null
        // Nothing to tell: the user chose not to open it, or it failed and
        // the first of those who asked for it while it was read tells why.
        bool cancelled = false;
    };
    using OpenDone = std::function<void(const OpenResult&)>;

    explicit DocumentController(Preferences& preferences, QObject* parent = nullptr);
    ~DocumentController() override;

    // Where windows keep recovery copies of unsaved changes; without one
    // (tools and tests that leave it unset) none are kept.
    void setRecoveryFolder(const QString& folder) { m_recoveryFolder = folder; }
    const QString& recoveryFolder() const { return m_recoveryFolder; }

    // A new, unsaved document window for the project (no embedded images).
    DocumentWindow* newDocument(const rivora::RivoraProject& project);
    // A window for a document made elsewhere. A launch placeholder gets no
    // window: `launchPlaceholderDismissed` is emitted instead.
    // A window with a package path and no lock given takes the package's
    // lock itself, without asking.
    DocumentWindow* showDocument(std::unique_ptr<rivora::RivoraDocument> document,
                                 std::optional<QString> filePath = std::nullopt,
                                 std::unique_ptr<rivora::PackageLock> lock = nullptr);
    // Opens the package at `path`, or brings its window forward when it is
    // already open. On success the package becomes the most recent project.
    // When another running program holds the package, asks whether to open
    // it anyway. The package is read and checked on a thread of its own and
    // its window shown when it is ready, so that the windows go on answering
    // meanwhile; `done` gets the outcome on the GUI thread then, unless
    // `context` has gone. What is known at once (a window brought forward, a
    // missing package, an open the user declined) reaches `done` before this
    // returns. A package asked for again while it is read is read once, and
    // every caller gets its window.
    void openDocument(const QString& path, QObject* context, OpenDone done);
    // Whether packages are being read to open.
    bool isOpening() const { return !m_reads.empty(); }
    // `context` no longer waits for the package at `path` being read: its
    // `done` is never called. When nobody else waits, the read's outcome is
    // let go as it comes, no window opens for it, and its lock is given up
    // at once, so that another program can open the package.
    void stopWaitingForOpen(const QString& path, const QObject* context);

    // Saves to the window's package, or asks for one when it has none.
    // False when the save failed (the user was told) or was cancelled.
    bool save(DocumentWindow& window);
    // Asks for a new package and saves there; the window then shows it.
    bool saveAs(DocumentWindow& window);
    // What the save panel proposes: the package's name, or a new project's title.
    static QString suggestedSaveName(const DocumentWindow& window);
    // Where the save panel starts: the project's folder, or the folder last saved to.
    QString saveFolder(const DocumentWindow& window) const;
    static inline const QString lastSaveFolderKey = QStringLiteral("documents.lastSaveFolder");
    // The size, place and maximised state of the editor window closed last,
    // which the next new window takes when it opens beside no editor window.
    static inline const QString windowGeometryKey = QStringLiteral("editor.windowGeometry");
    void rememberWindowState(const DocumentWindow& window);
    // Saves to `path` without asking; false (and an alert) on failure. Only
    // nothing or a package is ever replaced, with links followed.
    bool saveTo(DocumentWindow& window, const QString& path);
    // After a question, drops the unsaved changes and reads the package
    // again. The package is read on a thread of the pool that opens packages
    // and the snapshot installed on the GUI thread once read. Meanwhile the
    // busy cursor shows and the window takes no input, so that nothing is
    // edited only to be replaced by what was read; closing it (or quitting)
    // does not ask about the changes the user has just let go. `done` gets
    // on the GUI thread whether the document was reverted, unless `context`
    // has gone: false when the user declined, the read failed (the user was
    // told) or the window closed first.
    using RevertDone = std::function<void(bool reverted)>;
    void revert(DocumentWindow& window, QObject* context = nullptr, RevertDone done = {});
    // Whether the window's package is being read to revert it.
    bool isReverting(const DocumentWindow& window) const;
    // Asks about unsaved changes; true when the window may close.
    bool confirmClose(DocumentWindow& window);
    // Closes every document window. It first asks about each one with unsaved
    // changes; when the user keeps any of them open, no window is closed and
    // the answer is false.
    bool closeAll();

    QList<DocumentWindow*> windows() const;
    DocumentWindow* windowForPath(const QString& path) const;

    // Recent projects, most recent first, as stored (not checked).
    QStringList recentPaths() const;
    void noteRecentProject(const QString& path);
    // Computes the recent list that is shown (at most six existing packages,
    // each once) on a worker thread and hands it to `done` on the GUI
    // thread, unless `context` is gone by then.
    void requestRecentProjects(QObject* context, std::function<void(const QList<QUrl>&)> done) const;

    // The message shown when a package cannot be opened, for the exception
    // that reading it threw.
    static QString openFailureMessage(const std::exception_ptr& failure);

Q_SIGNALS:
    void windowOpened(tarvelo::DocumentWindow* window);
    // The set of open document windows changed.
    void windowsChanged();
    void recentProjectsChanged();
    void launchPlaceholderDismissed();
    // A package began or ended being read to open (isOpening()).
    void openingChanged();

protected:
    // Follows which document window was activated last.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window a new document window opens beside, taking its size: the
    // active window when it is a document window, or else the document
    // window last in front that is on screen and not minimised, or else the
    // active window (none, or the welcome window).
    QWidget* windowToJoin() const;

    // A package being read to open, with the lock taken for it and who waits.
    struct PendingOpen {
        std::unique_ptr<rivora::PackageLock> lock;
        QList<std::pair<QPointer<QObject>, OpenDone>> waiting;
    };
    struct PackageRead;
    void finishOpening(const QString& package, PackageRead read);
    // A window whose package is being read to revert it.
    struct PendingRevert {
        QPointer<DocumentWindow> window;
        QString package;
        // Where the keyboard was, given back once the window takes input again.
        QPointer<QWidget> focus;
        QPointer<QObject> context;
        RevertDone done;
    };
    void finishReverting(DocumentWindow& window, PackageRead read);
    // Takes the window's pending revert out, if any.
    std::optional<PendingRevert> takeRevert(const DocumentWindow& window);
    // The busy cursor shows while any package is read.
    void readBegins();
    void readEnds();
    void bringForward(DocumentWindow& window, const QString& package);

    QString nextUntitledName() const;
    void showSaveFailure(DocumentWindow& window, const QString& message);
    bool confirmOpenWhileHeld(const QString& package, const rivora::PackageLockHolder& holder);
    enum class OtherWriterAnswer { saveAnyway, saveAs, cancel };
    OtherWriterAnswer askAboutOtherWriter(DocumentWindow& window, const QString& package);

    Preferences& m_preferences;
    QString m_recoveryFolder;
    QList<QPointer<DocumentWindow>> m_windows;
    // The document windows in the order they last came in front, the one
    // most recently last: when they were activated, or else shown.
    QList<QPointer<DocumentWindow>> m_frontOrder;
    // Windows whose unsaved changes the user already let go while closing all.
    QList<QPointer<DocumentWindow>> m_closeConfirmed;
    // Packages being read, by canonical path.
    std::map<QString, PendingOpen> m_reads;
    QList<PendingRevert> m_reverts;
    // Packages being read to open or to revert.
    int m_readsUnderWay = 0;
    // Reads packages: a pool of its own, as a long read on the global pool
    // would keep the work that the GUI thread waits on there (image
    // conversions) waiting too.
    QThreadPool m_readers;
};

// Who holds a package, in words: "Alex on stage-laptop since 14:05".
QString describeLockHolder(const rivora::PackageLockHolder& holder);

// The path by which an open package is recognised: absolute, cleaned and,
// when it exists, with symbolic links resolved.
QString canonicalPackagePath(const QString& path);

} // namespace tarvelo
