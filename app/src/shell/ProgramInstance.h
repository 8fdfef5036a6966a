#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QThread;

namespace tarvelo {

// One running Tarvelo per user and display: the first start listens on a
// local socket in the user's runtime folder, and a later start hands its
// project paths to it there and ends. The socket is the user's alone, and a
// connection from another user is dropped. A socket left by a program that
// ended without closing it is removed by the next start.
//
// A program that is quitting stops listening: a later start then runs as the
// program itself. Once it has listened, a program never removes the socket
// at its name, which may be another's by then; a later start replaces a
// socket nobody listens at.
//
// The start lock and the socket live in the user's runtime folder. Anything
// found at their names that is not what a start of the program makes (a
// FIFO, a directory, a link, another user's file) is never waited on: the
// program then runs on its own, neither handing over nor taking paths.
class ProgramInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first,      // no program was running: this one listens now
        handedOver, // a running program took the paths; this start may end
        unanswered, // a program is running but took nothing in time
        alone,      // the lock or the socket's name is unusable: run on its own
    };

    // How long a start waits for the running program to take its paths.
    static constexpr int answerTimeoutMilliseconds = 30000;
    // The largest request a running program reads; a later start hands
    // many paths over in several requests.
    static constexpr qint64 maximumRequestBytes = 1 << 20;
    // How long a start waits for another start to finish claiming.
    static constexpr int startLockTimeoutMilliseconds = 30000;

    // The path as it is handed over: a path longer than any the system can
    // open is cut to its first and last `pathEndCharacters` characters with
    // "…" between them, which is still too long to be opened and is reported
    // as such; any other path is kept whole.
    static QString boundedPath(const QString& path);
    static constexpr qsizetype pathEndCharacters = 2048;
    // Whether no file can have this path (longer than PATH_MAX bytes allow).
    static bool isTooLongToExist(const QString& path);

    // The socket's path for this user and display. The settings file is
    // part of it: a program on settings of its own (a test's) is an
    // instance of its own and never reaches the user's program.
    static QString defaultServerName(const QString& settingsFile);
    // Starts `program` anew, on its own, to open `paths` (absolute, so
    // never taken for options): the projects a quitting program took but
    // did not show. Whether it started.
    static bool startOnItsOwn(const QString& program, const QStringList& paths);

    explicit ProgramInstance(QString serverName, QObject* parent = nullptr);
    ~ProgramInstance() override;

    const QString& serverName() const { return m_serverName; }
    // Hands `paths` (absolute) to the program already running, or becomes
    // the running program.
    Role claim(const QStringList& paths);
    bool isListening() const;
    // The program quits: from now on it takes no paths. A request not yet
    // answered is dropped, and its start tries again, to run as the program.
    void stopListening();
    // A quit that was cancelled: listens again, if it listened before,
    // unless a later start has become the running program meanwhile.
    // Whether it listens.
    bool listenAgain();

Q_SIGNALS:
    // A later start handed over these package paths (none: it had no project
    // to open); emitted once the request has been answered.
    void openRequested(const QStringList& paths);

private:
    enum class Answer {
        taken,
        closed, // the program ended the connection unanswered: it is quitting
        none,
    };
    static QList<QByteArray> requestBodies(const QStringList& paths);
    static Answer handOver(QLocalSocket& socket, const QByteArray& body);
    bool listen();

    QString m_serverName;
    // Later starts are answered on a thread of their own, so that they are
    // answered at once however long the window is busy.
    QThread* m_listening = nullptr;
    QObject* m_listener = nullptr;
    bool m_stoppedListening = false;
};

} // namespace tarvelo
