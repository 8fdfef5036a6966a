#include "shell/ProgramInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvelo {

// When the program starts listening and what later starts hand over; on for
// tests that start the program ("tarvelo.instance.info=true").
Q_LOGGING_CATEGORY(instanceLog, "tarvelo.instance", QtWarningMsg)

namespace {

constexpr quint32 requestMagic = 0x54564c4f; // "TVLO"
constexpr quint32 requestVersion = 1;
constexpr char answerTaken = '1';
constexpr qint64 headerBytes = 12;

// Whether the connected program runs as this user.
bool isSameUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// The lock that makes two starts at once take turns: a file of the user's
// own, locked with flock, which the system lets go when its holder ends,
// however it ends. Whatever else is found at its name (a FIFO, a directory,
// a link, a device, another user's file) is neither read nor waited on.
class StartLock {
public:
    explicit StartLock(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_problem = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        struct stat status {};
        if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
            m_problem = QStringLiteral("not a file of this user's");
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        // Another start holds it while it claims, a moment; one that hangs
        // is not waited for beyond the time-out.
        const QDeadlineTimer deadline(ProgramInstance::startLockTimeoutMilliseconds);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               !deadline.hasExpired())
            QThread::msleep(5);
    }
    ~StartLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

    bool isUsable() const { return m_fd >= 0; }
    const QString& problem() const { return m_problem; }

private:
    int m_fd = -1;
    QString m_problem;
};

enum class SocketPlace {
    free,    // nothing there: this start may listen
    socket,  // a socket of this user's: a running program, or one that ended
    foreign, // anything else, which is left alone
};

SocketPlace socketPlace(const QString& name)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(name).constData(), &status) != 0)
        return errno == ENOENT ? SocketPlace::free : SocketPlace::foreign;
    return S_ISSOCK(status.st_mode) && status.st_uid == ::getuid() ? SocketPlace::socket
                                                                   : SocketPlace::foreign;
}

} // namespace

QString ProgramInstance::boundedPath(const QString& path)
{
    if (path.size() <= 2 * pathEndCharacters + 1) return path;
    return path.left(pathEndCharacters) + QChar(0x2026) + path.right(pathEndCharacters);
}

bool ProgramInstance::isTooLongToExist(const QString& path)
{
    // PATH_MAX counts the terminating NUL.
    return QFile::encodeName(path).size() >= PATH_MAX;
}

QString ProgramInstance::defaultServerName(const QString& settingsFile)
{
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(::getuid()) + '\n');
    hash.addData(QGuiApplication::platformName().toUtf8() + '\n');
    hash.addData(display.toUtf8() + '\n');
    hash.addData(QDir::cleanPath(settingsFile).toUtf8());
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + QStringLiteral("/tarvelo-") + QString::fromLatin1(hash.result().toHex().left(20));
}

ProgramInstance::ProgramInstance(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName))
{
}

ProgramInstance::~ProgramInstance()
{
    if (m_listening) {
        m_listening->quit();
        m_listening->wait();
    }
}

bool ProgramInstance::isListening() const
{
    return m_listener != nullptr;
}

ProgramInstance::Role ProgramInstance::claim(const QStringList& paths)
{
    // Two starts at once: the second waits until the first listens.
    const QString lockPath = m_serverName + QStringLiteral(".lock");
    const StartLock startLock(lockPath);
    if (!startLock.isUsable()) {
        qWarning("Tarvelo runs on its own: the start lock %s is not one it made (%s).",
                 qUtf8Printable(lockPath), qUtf8Printable(startLock.problem()));
        return Role::alone;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (socketPlace(m_serverName)) {
        case SocketPlace::foreign:
            qWarning("Tarvelo runs on its own: %s is not a socket it made.", qUtf8Printable(m_serverName));
            return Role::alone;
        case SocketPlace::socket: {
            QLocalSocket socket;
            socket.connectToServer(m_serverName);
            if (socket.waitForConnected(answerTimeoutMilliseconds)) {
                bool closed = false;
                const QList<QByteArray> requests = requestBodies(paths);
                for (qsizetype index = 0; index < requests.size() && !closed; ++index) {
                    QLocalSocket next;
                    QLocalSocket& to = index == 0 ? socket : next;
                    if (index > 0) {
                        next.connectToServer(m_serverName);
                        if (!next.waitForConnected(answerTimeoutMilliseconds)) {
                            closed = next.error() == QLocalSocket::ConnectionRefusedError ||
                                     next.error() == QLocalSocket::ServerNotFoundError;
                            if (!closed) return Role::unanswered;
                            break;
                        }
                    }
                    const Answer answer = handOver(to, requests[index]);
                    if (answer == Answer::none) return Role::unanswered;
                    closed = answer == Answer::closed;
                }
                if (!closed) return Role::handedOver;
                // The program is quitting and has stopped listening: this
                // start runs as the program, with every path.
                continue;
            }
            // Nobody listens: what is there is the socket of a program that ended.
            break;
        }
        case SocketPlace::free:
            break;
        }
        if (listen()) return Role::first;
    }
    qWarning("Tarvelo runs on its own: it cannot listen at %s.", qUtf8Printable(m_serverName));
    return Role::alone;
}

// The paths in as few requests as hold them, each at most
// maximumRequestBytes; one empty request when there are none.
QList<QByteArray> ProgramInstance::requestBodies(const QStringList& paths)
{
    QList<QByteArray> bodies{QByteArray()};
    for (const QString& path : paths) {
        const QByteArray part = boundedPath(path).toUtf8() + '\0';
        if (!bodies.constLast().isEmpty() && bodies.constLast().size() + part.size() > maximumRequestBytes)
            bodies.append(QByteArray());
        bodies.last() += part;
    }
    return bodies;
}

// A request is a header (the magic number, the version and the length of
// what follows, each a big-endian 32-bit number) and the paths in UTF-8, each
// ended by a NUL, which no path holds.
ProgramInstance::Answer ProgramInstance::handOver(QLocalSocket& socket, const QByteArray& body)
{
    if (body.size() > maximumRequestBytes) return Answer::none;
    QByteArray request(headerBytes, Qt::Uninitialized);
    qToBigEndian(requestMagic, request.data());
    qToBigEndian(requestVersion, request.data() + 4);
    qToBigEndian(quint32(body.size()), request.data() + 8);
    const auto failed = [&socket] {
        return socket.state() == QLocalSocket::ConnectedState ? Answer::none : Answer::closed;
    };
    socket.write(request + body);
    if (!socket.waitForBytesWritten(answerTimeoutMilliseconds) && socket.bytesToWrite() > 0) return failed();
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(answerTimeoutMilliseconds)) return failed();
    char answer = 0;
    socket.getChar(&answer);
    return answer == answerTaken ? Answer::taken : Answer::none;
}

// Listens for later starts and answers them; lives on a thread of its own.
class HandOverListener final : public QObject {
    Q_OBJECT

public:
    // The socket is made under a name of its own in a folder of the user's
    // and then moved to `name`, where it is whole at once. The server knows
    // it by that first name only: closing it never removes what lies at
    // `name`, which a later start may have made its own by then.
    bool listen(const QString& name)
    {
        const QTemporaryDir folder(QFileInfo(name).absolutePath() + QStringLiteral("/.tarvelo-XXXXXX"));
        if (!folder.isValid()) return false;
        const QByteArray made = QFile::encodeName(folder.filePath(QStringLiteral("s")));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (made.size() >= qsizetype(sizeof address.sun_path)) return false;
        std::memcpy(address.sun_path, made.constData(), size_t(made.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 50) != 0 || ::chmod(made.constData(), S_IRWXU) != 0 ||
            ::rename(made.constData(), QFile::encodeName(name).constData()) != 0 ||
            !m_server.listen(qintptr(fd))) {
            ::close(fd);
            ::unlink(made.constData());
            return false;
        }
        connect(&m_server, &QLocalServer::newConnection, this, &HandOverListener::accept);
        return true;
    }

    // Takes nothing more: connections not yet answered, and those waiting to
    // be taken, end without an answer.
    void stop()
    {
        m_server.close();
        for (QLocalSocket* socket : m_server.findChildren<QLocalSocket*>())
            socket->abort();
    }

Q_SIGNALS:
    void handedOver(const QStringList& paths);

private:
    void accept()
    {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!isSameUser(*socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            // A start that connects and then says nothing is let go.
            QTimer::singleShot(ProgramInstance::answerTimeoutMilliseconds, socket,
                               [socket] { socket->abort(); });
            read(socket);
        }
    }

    void read(QLocalSocket* socket)
    {
        if (socket->bytesAvailable() < headerBytes) return;
        const QByteArray header = socket->peek(headerBytes);
        const quint32 length = qFromBigEndian<quint32>(header.constData() + 8);
        if (qFromBigEndian<quint32>(header.constData()) != requestMagic ||
            qFromBigEndian<quint32>(header.constData() + 4) != requestVersion ||
            length > ProgramInstance::maximumRequestBytes) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < headerBytes + qint64(length)) return;
        socket->skip(headerBytes);
        const QByteArray body = socket->read(length);
        // Only absolute paths, each taken as the name of a package and nothing
        // else; one too long to exist is kept only as far as it is shown.
        QStringList packages;
        for (const QByteArray& part : body.split('\0')) {
            const QString path = ProgramInstance::boundedPath(QString::fromUtf8(part));
            if (!part.isEmpty() && QDir::isAbsolutePath(path)) packages.append(QDir::cleanPath(path));
        }
        if (instanceLog().isInfoEnabled()) {
            QString named = packages.join(u' ');
            if (named.size() > 1000) named = named.left(1000) + QChar(0x2026);
            qCInfo(instanceLog, "Handed over: %lld paths: %s", qlonglong(packages.size()),
                   qUtf8Printable(named));
        }
        socket->putChar(answerTaken);
        socket->flush();
        socket->disconnectFromServer();
        // Opened on the GUI thread, after this connection's handling.
        Q_EMIT handedOver(packages);
    }

    QLocalServer m_server{this};
};

bool ProgramInstance::startOnItsOwn(const QString& program, const QStringList& paths)
{
    QProcess start;
    start.setProgram(program);
    start.setArguments(QStringList{QStringLiteral("--")} + paths);
    // Nothing of this program's input or output: whatever read its output
    // may have gone with it, and a message written there would end the
    // new start.
    start.setStandardInputFile(QProcess::nullDevice());
    start.setStandardOutputFile(QProcess::nullDevice());
    start.setStandardErrorFile(QProcess::nullDevice());
    const bool started = start.startDetached();
    if (started)
        qCInfo(instanceLog, "Started on its own for %lld paths: %s", qlonglong(paths.size()),
               qUtf8Printable(paths.join(QStringLiteral(", "))));
    else
        qCWarning(instanceLog, "Could not start on its own for %lld paths: %s", qlonglong(paths.size()),
                  qUtf8Printable(paths.join(QStringLiteral(", "))));
    return started;
}

void ProgramInstance::stopListening()
{
    if (!m_listening) return;
    auto* listener = static_cast<HandOverListener*>(m_listener);
    QMetaObject::invokeMethod(
        listener, [listener] { listener->stop(); }, Qt::BlockingQueuedConnection);
    m_listening->quit();
    m_listening->wait();
    delete m_listening;
    m_listening = nullptr;
    m_listener = nullptr;
    m_stoppedListening = true;
    qCInfo(instanceLog, "Stopped listening: %s", qUtf8Printable(m_serverName));
}

bool ProgramInstance::listenAgain()
{
    if (m_listener) return true;
    if (!std::exchange(m_stoppedListening, false)) return false;
    const StartLock startLock(m_serverName + QStringLiteral(".lock"));
    if (!startLock.isUsable()) return false;
    switch (socketPlace(m_serverName)) {
    case SocketPlace::foreign:
        return false;
    case SocketPlace::socket: {
        // A later start that runs as the program now.
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(answerTimeoutMilliseconds)) return false;
        break;
    }
    case SocketPlace::free:
        break;
    }
    return listen();
}

bool ProgramInstance::listen()
{
    QLocalServer::removeServer(m_serverName);
    auto* thread = new QThread(this);
    auto* listener = new HandOverListener;
    listener->moveToThread(thread);
    connect(thread, &QThread::finished, listener, &QObject::deleteLater);
    thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        listener, [&] { listening = listener->listen(m_serverName); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        thread->quit();
        thread->wait();
        delete thread;
        return false;
    }
    m_listening = thread;
    m_listener = listener;
    connect(listener, &HandOverListener::handedOver, this, &ProgramInstance::openRequested,
            Qt::QueuedConnection);
    qCInfo(instanceLog, "Listening: %s", qUtf8Printable(m_serverName));
    return true;
}

} // namespace tarvelo

#include "ProgramInstance.moc"
