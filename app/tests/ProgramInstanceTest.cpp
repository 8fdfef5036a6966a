// One running program per user and display: what a later start hands over
// through the local socket, and what the running program takes from it.
#include "ProgramTestSupport.h"

#include "shell/ProgramInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarvelo;

namespace {

// A socket name in a folder of the test's own.
struct InstanceFixture {
    QTemporaryDir folder;
    QString name = folder.filePath(QStringLiteral("tarvelo-test"));
};

// A later start, on a thread of its own: the running program answers on
// this one.
class LaterStart {
public:
    LaterStart(const QString& name, const QStringList& paths)
        : m_thread(QThread::create([this, name, paths] {
              ProgramInstance later(name);
              m_role = int(later.claim(paths));
          }))
    {
        m_thread->start();
    }
    ~LaterStart() { m_thread->wait(); }

    bool isFinished() const { return m_thread->isFinished(); }
    ProgramInstance::Role result() const { return ProgramInstance::Role(m_role.load()); }

private:
    std::atomic<int> m_role{-1};
    std::unique_ptr<QThread> m_thread;
};

TEST(ProgramInstance, TheFirstStartListensAndALaterOneHandsOverItsPaths)
{
    InstanceFixture f;
    ProgramInstance first(f.name);
    ASSERT_EQ(first.claim({}), ProgramInstance::Role::first);
    EXPECT_TRUE(first.isListening());
    // The socket is the user's alone.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(f.name).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u);

    QSignalSpy requests(&first, &ProgramInstance::openRequested);
    const struct {
        const char* name;
        QStringList sent;
        QStringList received;
    } cases[] = {
        {"no paths", {}, {}},
        {"paths as given, the same one twice",
         {QStringLiteral("/stage/Show.tarvelo"), QStringLiteral("/stage/Show.tarvelo")},
         {QStringLiteral("/stage/Show.tarvelo"), QStringLiteral("/stage/Show.tarvelo")}},
        {"unusual names kept whole, cleaned",
         {QStringLiteral("/stage/Line\nbreak – “Set”.tarvelo"),
          QStringLiteral("/stage/./a/../--help.tarvelo/")},
         {QStringLiteral("/stage/Line\nbreak – “Set”.tarvelo"), QStringLiteral("/stage/--help.tarvelo")}},
        {"relative paths dropped", {QStringLiteral("Show.tarvelo"), QStringLiteral("-style=windows")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        LaterStart later(f.name, c.sent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return later.isFinished() && !requests.isEmpty(); }, 60000));
        EXPECT_EQ(later.result(), ProgramInstance::Role::handedOver);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.constFirst().constFirst().toStringList(), c.received);
    }
}

TEST(ProgramInstance, ASocketLeftByAnEndedProgramIsReplaced)
{
    InstanceFixture f;
    // A socket file that nobody listens on, as a killed program leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(f.name);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(f.name));

    ProgramInstance next(f.name);
    EXPECT_EQ(next.claim({QStringLiteral("/stage/Show.tarvelo")}), ProgramInstance::Role::first);
    EXPECT_TRUE(next.isListening());
}

TEST(ProgramInstance, ARequestThatIsNotOneIsDroppedAndTheProgramStaysReachable)
{
    InstanceFixture f;
    ProgramInstance first(f.name);
    ASSERT_EQ(first.claim({}), ProgramInstance::Role::first);
    QSignalSpy requests(&first, &ProgramInstance::openRequested);
    const QByteArray junk[] = {
        QByteArray("GET / HTTP/1.0\r\n\r\n"),
        // The right header announcing far more than a request may hold.
        QByteArray::fromHex("54564c4f00000001ffffffff"),
    };
    for (const QByteArray& bytes : junk) {
        QLocalSocket socket;
        socket.connectToServer(f.name);
        ASSERT_TRUE(socket.waitForConnected(30000));
        socket.write(bytes);
        socket.flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 30000));
    }
    EXPECT_TRUE(requests.isEmpty());
    LaterStart later(f.name, {QStringLiteral("/stage/Show.tarvelo")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.isFinished() && !requests.isEmpty(); }, 60000));
    EXPECT_EQ(later.result(), ProgramInstance::Role::handedOver);
}

TEST(ProgramInstance, TheNameFollowsTheSettingsSoTestsNeverReachTheUsersProgram)
{
    const QString user =
        ProgramInstance::defaultServerName(QStringLiteral("/home/ana/.config/Tarvelo/Tarvelo.conf"));
    EXPECT_EQ(user,
              ProgramInstance::defaultServerName(QStringLiteral("/home/ana/.config/Tarvelo/Tarvelo.conf")));
    EXPECT_NE(user, ProgramInstance::defaultServerName(QStringLiteral("/tmp/test-1234/settings.ini")));
    EXPECT_TRUE(QFileInfo(user).fileName().startsWith(QStringLiteral("tarvelo-")));
    // Short enough for a socket address.
    EXPECT_LT(QFile::encodeName(user).size(), qsizetype(sizeof(sockaddr_un::sun_path)));
}

} // namespace
