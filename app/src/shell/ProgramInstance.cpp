#include "shell/ProgramInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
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

} // namespace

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

ProgramInstance::~ProgramInstance() = default;

bool ProgramInstance::isListening() const
{
    return m_server && m_server->isListening();
}

ProgramInstance::Role ProgramInstance::claim(const QStringList& paths)
{
    // Two starts at once: the second waits until the first listens.
    QLockFile startLock(m_serverName + QStringLiteral(".lock"));
    startLock.setStaleLockTime(0);
    startLock.tryLock(answerTimeoutMilliseconds);
    for (int attempt = 0; attempt < 3; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(answerTimeoutMilliseconds)) return handOver(socket, paths);
        // Nobody listens: what is there is the socket of a program that ended.
        if (listen()) return Role::first;
    }
    return Role::unanswered;
}

// A request is a header (the magic number, the version and the length of
// what follows, each a big-endian 32-bit number) and the paths in UTF-8, each
// ended by a NUL, which no path holds.
ProgramInstance::Role ProgramInstance::handOver(QLocalSocket& socket, const QStringList& paths)
{
    QByteArray body;
    for (const QString& path : paths)
        body += path.toUtf8() + '\0';
    if (body.size() > maximumRequestBytes) return Role::unanswered;
    QByteArray request(headerBytes, Qt::Uninitialized);
    qToBigEndian(requestMagic, request.data());
    qToBigEndian(requestVersion, request.data() + 4);
    qToBigEndian(quint32(body.size()), request.data() + 8);
    socket.write(request + body);
    if (!socket.waitForBytesWritten(answerTimeoutMilliseconds) && socket.bytesToWrite() > 0)
        return Role::unanswered;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(answerTimeoutMilliseconds)) return Role::unanswered;
    char answer = 0;
    socket.getChar(&answer);
    return answer == answerTaken ? Role::handedOver : Role::unanswered;
}

bool ProgramInstance::listen()
{
    QLocalServer::removeServer(m_serverName);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &ProgramInstance::accept);
    qCInfo(instanceLog, "Listening: %s", qUtf8Printable(m_serverName));
    return true;
}

void ProgramInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A start that connects and then says nothing is let go.
        QTimer::singleShot(answerTimeoutMilliseconds, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void ProgramInstance::read(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < headerBytes) return;
    const QByteArray header = socket->peek(headerBytes);
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 8);
    if (qFromBigEndian<quint32>(header.constData()) != requestMagic ||
        qFromBigEndian<quint32>(header.constData() + 4) != requestVersion || length > maximumRequestBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < headerBytes + qint64(length)) return;
    socket->skip(headerBytes);
    const QByteArray body = socket->read(length);
    // Only absolute paths, each taken as the name of a package and nothing else.
    QStringList packages;
    for (const QByteArray& part : body.split('\0')) {
        const QString path = QString::fromUtf8(part);
        if (!part.isEmpty() && QDir::isAbsolutePath(path)) packages.append(QDir::cleanPath(path));
    }
    qCInfo(instanceLog, "Handed over: %s", qUtf8Printable(packages.join(u' ')));
    socket->putChar(answerTaken);
    socket->flush();
    socket->disconnectFromServer();
    // After this connection's handling, as opening may ask the user.
    QTimer::singleShot(0, this, [this, packages] { Q_EMIT openRequested(packages); });
}

} // namespace tarvelo
