// One running program per user and display: what a later start hands over
// through the local socket, and what the running program takes from it.
#include "ProgramTestSupport.h"

#include "shell/ProgramInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <functional>
#include <utility>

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

namespace {

// What a start finds at the start lock's or the socket's name instead of
// what a start makes there: it runs on its own at once, and listens nowhere.
TEST(ProgramInstance, ALockOrSocketNameThatIsNotTheProgramsNeverHoldsTheStart)
{
    struct Case {
        const char* what;
        std::function<bool(const QString& name)> plant;
    };
    const auto fifo = [](const QString& path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    };
    const Case cases[] = {
        {"a FIFO as the start lock",
         [&](const QString& name) { return fifo(name + QStringLiteral(".lock")); }},
        {"a directory as the start lock",
         [](const QString& name) { return QDir().mkdir(name + QStringLiteral(".lock")); }},
        {"a link to /dev/zero as the start lock",
         [](const QString& name) {
             return QFile::link(QStringLiteral("/dev/zero"), name + QStringLiteral(".lock"));
         }},
        {"a directory at the socket's name", [](const QString& name) { return QDir().mkdir(name); }},
        {"a FIFO at the socket's name", fifo},
        {"a file at the socket's name",
         [](const QString& name) {
             QFile file(name);
             return file.open(QIODevice::WriteOnly) && file.write("not a socket") > 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceFixture f;
        ASSERT_TRUE(c.plant(f.name));
        ProgramInstance start(f.name);
        EXPECT_EQ(start.claim({QStringLiteral("/stage/Show.tarvelo")}), ProgramInstance::Role::alone);
        EXPECT_FALSE(start.isListening());
    }
}

TEST(ProgramInstance, ManyPathsAreHandedOverInRequestsThatFitTheLimit)
{
    InstanceFixture f;
    ProgramInstance first(f.name);
    ASSERT_EQ(first.claim({}), ProgramInstance::Role::first);
    QSignalSpy requests(&first, &ProgramInstance::openRequested);
    // 2.5 MB of paths, more than one request holds.
    QStringList sent;
    for (int i = 0; i < 20000; ++i)
        sent.append(QStringLiteral("/stage/%1/Show %2.tarvelo").arg(QString(100, u'x')).arg(i));
    LaterStart later(f.name, sent);
    QStringList received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (!requests.isEmpty())
                received += requests.takeFirst().constFirst().toStringList();
            return later.isFinished() && received.size() >= sent.size();
        },
        120000));
    EXPECT_EQ(later.result(), ProgramInstance::Role::handedOver);
    EXPECT_EQ(received, sent);
}

TEST(ProgramInstance, APathTooLongToExistIsKeptOnlyAsFarAsItIsShown)
{
    InstanceFixture f;
    ProgramInstance first(f.name);
    ASSERT_EQ(first.claim({}), ProgramInstance::Role::first);
    QSignalSpy requests(&first, &ProgramInstance::openRequested);
    // Almost a megabyte: what no start's command line can hold, sent as a
    // request of its own.
    const QString head = QStringLiteral("/stage/") + QString(3000, u'a');
    const QString tail = QString(3000, u'z') + QStringLiteral("/Show.tarvelo");
    const QString path = head + QString(1000000, u'm') + tail;
    const QByteArray body = path.toUtf8() + '\0';
    QByteArray request = QByteArray::fromHex("54564c4f00000001") + QByteArray(4, '\0');
    qToBigEndian(quint32(body.size()), request.data() + 8);
    QLocalSocket socket;
    socket.connectToServer(f.name);
    ASSERT_TRUE(socket.waitForConnected(30000));
    socket.write(request + body);
    ASSERT_TRUE(requests.wait(60000));
    const QStringList received = requests.constFirst().constFirst().toStringList();
    ASSERT_EQ(received.size(), 1);
    const QString& kept = received.constFirst();
    EXPECT_LE(kept.size(), 2 * ProgramInstance::pathEndCharacters + 1);
    EXPECT_TRUE(kept.startsWith(head.left(ProgramInstance::pathEndCharacters)));
    EXPECT_TRUE(kept.endsWith(tail.right(ProgramInstance::pathEndCharacters)));
    EXPECT_TRUE(ProgramInstance::isTooLongToExist(kept));
    EXPECT_FALSE(ProgramInstance::isTooLongToExist(QStringLiteral("/stage/") + QString(255, u'a')));
}

} // namespace

namespace {

// A socket at `name` that takes one connection, stops listening and ends
// that connection without an answer, as a program that quits meanwhile.
class QuittingProgram {
public:
    explicit QuittingProgram(const QString& name)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_listening = m_listener >= 0 &&
                      ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(m_listener, 4) == 0;
        if (!m_listening) return;
        m_thread.reset(QThread::create([this] {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            ::close(std::exchange(m_listener, -1));
            char request[64];
            if (connection >= 0 && ::read(connection, request, sizeof request) > 0) m_read = true;
            if (connection >= 0) ::close(connection);
        }));
        m_thread->start();
    }
    ~QuittingProgram()
    {
        if (m_thread) m_thread->wait();
        if (m_listener >= 0) ::close(m_listener);
    }

    bool isListening() const { return m_listening; }
    bool hasRead() const { return m_read; }

private:
    int m_listener = -1;
    bool m_listening = false;
    std::atomic<bool> m_read{false};
    std::unique_ptr<QThread> m_thread;
};

// A program that quits takes no paths from then on: a start whose request
// it never answered, and one made afterwards, each run as the program.
TEST(ProgramInstance, AStartThatAQuittingProgramDoesNotAnswerRunsAsTheProgram)
{
    InstanceFixture f;
    {
        QuittingProgram quitting(f.name);
        ASSERT_TRUE(quitting.isListening());
        ProgramInstance later(f.name);
        EXPECT_EQ(later.claim({QStringLiteral("/stage/Show.tarvelo")}), ProgramInstance::Role::first);
        EXPECT_TRUE(later.isListening());
        EXPECT_TRUE(quitting.hasRead());
    }

    InstanceFixture g;
    auto first = std::make_unique<ProgramInstance>(g.name);
    ASSERT_EQ(first->claim({}), ProgramInstance::Role::first);
    QSignalSpy firstRequests(first.get(), &ProgramInstance::openRequested);
    // A start connected already, its request not yet whole.
    QLocalSocket connected;
    connected.connectToServer(g.name);
    ASSERT_TRUE(connected.waitForConnected(30000));
    connected.write(QByteArray::fromHex("54564c4f"));
    ASSERT_TRUE(connected.waitForBytesWritten(30000));
    first->stopListening();
    EXPECT_FALSE(first->isListening());
    // Its socket is left for the next start to replace: from here on the
    // name may be another's, which the quitting program never removes.
    EXPECT_TRUE(QFileInfo(g.name).exists());
    EXPECT_TRUE(QTest::qWaitFor([&] { return connected.state() == QLocalSocket::UnconnectedState; }, 30000));
    EXPECT_EQ(connected.bytesAvailable(), 0);

    ProgramInstance second(g.name);
    EXPECT_EQ(second.claim({QStringLiteral("/stage/Show.tarvelo")}), ProgramInstance::Role::first);
    EXPECT_TRUE(second.isListening());
    // A quit cancelled now finds the later start running: it leaves it be.
    EXPECT_FALSE(first->listenAgain());
    EXPECT_FALSE(first->isListening());
    first.reset();
    QSignalSpy secondRequests(&second, &ProgramInstance::openRequested);
    LaterStart third(g.name, {QStringLiteral("/stage/Encore.tarvelo")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.isFinished() && !secondRequests.isEmpty(); }, 60000));
    EXPECT_EQ(third.result(), ProgramInstance::Role::handedOver);
    EXPECT_EQ(secondRequests.constFirst().constFirst().toStringList(),
              QStringList{QStringLiteral("/stage/Encore.tarvelo")});
    EXPECT_TRUE(firstRequests.isEmpty());
}

// A quit that the user cancels: the program listens again and takes what a
// later start hands over.
TEST(ProgramInstance, AProgramWhoseQuitWasCancelledTakesPathsAgain)
{
    InstanceFixture f;
    ProgramInstance first(f.name);
    ASSERT_EQ(first.claim({}), ProgramInstance::Role::first);
    first.stopListening();
    ASSERT_TRUE(first.listenAgain());
    EXPECT_TRUE(first.isListening());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(f.name).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u);
    QSignalSpy requests(&first, &ProgramInstance::openRequested);
    LaterStart later(f.name, {QStringLiteral("/stage/Show.tarvelo")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.isFinished() && !requests.isEmpty(); }, 60000));
    EXPECT_EQ(later.result(), ProgramInstance::Role::handedOver);
    // Nothing but the socket and its lock is left in the folder.
    EXPECT_EQ(QDir(f.folder.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("tarvelo-test"), QStringLiteral("tarvelo-test.lock")}));
}

} // namespace
