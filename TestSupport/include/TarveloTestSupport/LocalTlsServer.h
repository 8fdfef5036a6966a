#pragma once

// A TCP server on 127.0.0.1 whose connections speak TLS, for tests of the
// program's https clients, with a certificate for 127.0.0.1 and "localhost"
// that the test process trusts once trustLocalTlsCertificate() has run.
// Needs Qt Network in the consumer (see CMakeLists.txt of this folder).

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <sys/socket.h>

namespace rivora::testing {

// A self-signed certificate valid from 2000 to 2999, and its key (P-256).
inline const QSslCertificate& localTlsCertificate()
{
    static const QSslCertificate certificate(QByteArrayLiteral(R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQGgAwIBAgIUGLapKLruty5LbmhSZrmxSX4F2GIwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTAwMDEwMTAwMDAwMFoYDzI5OTkxMjMx
MDAwMDAwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQyJbM0Fy6vDo9ybRdYA9s5ktPY7t1eVEzOcVIkU8E4J6+x2qoC53ds
8KSIXHP3wq659gctwN/5F5SrZW74xS0ioy8wLTAaBgNVHREEEzARhwR/AAABggls
b2NhbGhvc3QwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiByGL5h
PKDh1yDsfPtXuvR5wgLa/hGHPGmcTjL6I2vP9QIhAMI8fHV5/yteC48ePXJbUnaQ
K7RKj9WKFg02F0AaX617
-----END CERTIFICATE-----
)"));
    return certificate;
}

inline const QSslKey& localTlsKey()
{
    static const QSslKey key(QByteArrayLiteral(R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgXwDwYowuGJHgM4jh
qhWvEbY7N08hptZNVkWgVJwEgU6hRANCAAQyJbM0Fy6vDo9ybRdYA9s5ktPY7t1e
VEzOcVIkU8E4J6+x2qoC53ds8KSIXHP3wq659gctwN/5F5SrZW74xS0i
-----END PRIVATE KEY-----
)"),
                             QSsl::Ec);
    return key;
}

// Adds the certificate to the process's default TLS configuration, which
// every socket made afterwards starts from.
inline void trustLocalTlsCertificate()
{
    static const bool trusted = [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(localTlsCertificate());
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }();
    (void)trusted;
}

// Hands out connections that are QSslSockets in server mode, their
// handshake under way: what a consumer reads and writes is the plain text.
class LocalTlsServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(localTlsCertificate());
        socket->setPrivateKey(localTlsKey());
        socket->startServerEncryption();
        addPendingConnection(socket);
    }
};

// Ends the connection's sending side once what was written has gone out,
// without the TLS closure alert: what the client sees when the connection is
// cut on the way.
inline void closeWithoutClosureAlert(QTcpSocket* socket)
{
    auto* secure = qobject_cast<QSslSocket*>(socket);
    socket->flush();
    while (socket->bytesToWrite() > 0 || (secure && secure->encryptedBytesToWrite() > 0))
        if (!socket->waitForBytesWritten(30000)) break;
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
}

} // namespace rivora::testing
