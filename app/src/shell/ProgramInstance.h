#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace tarvelo {

// One running Tarvelo per user and display: the first start listens on a
// local socket in the user's runtime folder, and a later start hands its
// project paths to it there and ends. The socket is the user's alone, and a
// connection from another user is dropped. A socket left by a program that
// ended without closing it is removed by the next start.
class ProgramInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first,      // no program was running: this one listens now
        handedOver, // a running program took the paths; this start may end
        unanswered, // a program is running but took nothing in time
    };

    // How long a start waits for the running program to take its paths.
    static constexpr int answerTimeoutMilliseconds = 30000;
    // The largest request a running program reads.
    static constexpr qint64 maximumRequestBytes = 1 << 20;

    // The socket's path for this user and display. The settings file is
    // part of it: a program on settings of its own (a test's) is an
    // instance of its own and never reaches the user's program.
    static QString defaultServerName(const QString& settingsFile);

    explicit ProgramInstance(QString serverName, QObject* parent = nullptr);
    ~ProgramInstance() override;

    const QString& serverName() const { return m_serverName; }
    // Hands `paths` (absolute) to the program already running, or becomes
    // the running program.
    Role claim(const QStringList& paths);
    bool isListening() const;

Q_SIGNALS:
    // A later start handed over these package paths (none: it had no project
    // to open); emitted once the request has been answered.
    void openRequested(const QStringList& paths);

private:
    Role handOver(QLocalSocket& socket, const QStringList& paths);
    bool listen();
    void accept();
    void read(QLocalSocket* socket);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

} // namespace tarvelo
