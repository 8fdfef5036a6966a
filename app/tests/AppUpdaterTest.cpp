/*
 * The updater is run against a small HTTP server in the same process, with a clock the tests set
 * themselves. A test chooses the server's next reply, starts a check, and runs the event loop
 * until a signal, a request count or the idle state shows the outcome. The installed version is
 * 1.0 build 5, so a manifest with those values means up to date and a higher one is an available
 * update. Manual checks, scheduled checks, the coordinator's stored setting and failure messages
 * are covered in turn.
 */
#include "ProgramTestSupport.h"

#include "editing/Preferences.h"
#include "shell/AppUpdater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;

namespace {

// manifest() writes the same host, architecture and file extension, so its releases pass these
// rules unless a test alters the text.
const UpdateReleaseRules rules{.allowedDownloadHost = QStringLiteral("updates.example.org"),
                               .architecture = QStringLiteral("arm64"),
                               .packageExtension = QStringLiteral("dmg")};

QByteArray manifest(const QString& version, int build)
{
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("version"), version},
                   {QStringLiteral("build"), build},
                   {QStringLiteral("minimumSystemVersion"), QStringLiteral("1.0")},
                   {QStringLiteral("architecture"), QStringLiteral("arm64")},
                   {QStringLiteral("downloadURL"),
                    QStringLiteral("https://updates.example.org/downloads/Tarvelo-%1.dmg").arg(version)},
                   {QStringLiteral("sha256"), QString(64, u'0')},
                   {QStringLiteral("byteCount"), 10},
                   {QStringLiteral("publishedAt"), QStringLiteral("2026-03-01T12:00:00Z")},
               })
        .toJson(QJsonDocument::Compact);
}

// Answers every request on 127.0.0.1 with `body` (status 200), or with the
// bytes of `raw` when set, and counts them.
struct ManifestServer {
    QTcpServer server;
    QByteArray body;
    QByteArray raw;
    int requests = 0;

    ManifestServer()
    {
        // No port is given, so the system picks a free one and url() reads it back; a fixed port
        // could collide with another process.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    // Counted before the reply is written, so a test that has seen a check succeed
                    // also finds its request in the count.
                    ++requests;
                    if (!raw.isEmpty())
                        socket->write(raw);
                    else
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
                    // Closing waits until the written bytes have been sent, so the reply is not
                    // cut off.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/m.json").arg(server.serverPort())); }
};

// Members are destroyed in reverse order, so the temporary settings outlive the preferences made
// from them.
struct UpdaterFixture : ::testing::Test {
    tarvelo::testing::TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    ManifestServer server;
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);

    // The caller takes charge of the returned pointer, in a unique_ptr or by passing it to a
    // coordinator. The clock reads `now` through the fixture at each call, so a test moves time by
    // assigning `now`, and the updater must not use its clock after the fixture is gone.
    AppUpdater* makeUpdater()
    {
        auto* updater = new AppUpdater(*preferences, server.url());
        updater->setReleaseRules(rules);
        updater->setInstalledVersion({QStringLiteral("1.0"), 5});
        updater->setClock([this] { return now; });
        return updater;
    }
};

// Gives up after about 5 seconds, 500 rounds of 10 ms. The wait has to run the event loop, because
// the server answers on this same thread. The result is the condition's final state, so a timeout
// returns false.
bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 500 && !done(); ++i)
        QTest::qWait(10);
    return done();
}

} // namespace

TEST_F(UpdaterFixture, AManualCheckAlwaysAnswers)
{
    std::unique_ptr<AppUpdater> updater(makeUpdater());
    QSignalSpy available(updater.get(), &AppUpdater::updateAvailable);
    QSignalSpy current(updater.get(), &AppUpdater::upToDate);
    QSignalSpy busy(updater.get(), &AppUpdater::canCheckForUpdatesChanged);

    server.body = manifest(QStringLiteral("1.0"), 5);
    updater->checkForUpdates();
    // The call returns before the reply has been read, so the updater is already busy here.
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_TRUE(waitFor([&] { return current.size() == 1; }));
    EXPECT_TRUE(updater->canCheckForUpdates());
    // One change when the check starts and one when it ends.
    EXPECT_EQ(busy.size(), 2);

    server.body = manifest(QStringLiteral("1.1"), 6);
    updater->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return available.size() == 1; }));
    // The second signal argument is true for a check the user asked for and false for a background
    // one, as the next test shows.
    EXPECT_TRUE(available.at(0).at(1).toBool());
    // Asked again, the user hears about the same release again.
    updater->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return available.size() == 2; }));
}

TEST_F(UpdaterFixture, BackgroundChecksFollowTheDailyScheduleAndTellOnce)
{
    std::unique_ptr<AppUpdater> updater(makeUpdater());
    QSignalSpy available(updater.get(), &AppUpdater::updateAvailable);
    QSignalSpy failed(updater.get(), &AppUpdater::checkFailed);
    server.body = manifest(QStringLiteral("2.0"), 9);

    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitFor([&] { return available.size() == 1; }));
    EXPECT_FALSE(available.at(0).at(1).toBool());

    // Not due again within a day.
    now = now.addSecs(3600);
    updater->checkForUpdatesInBackground();
    // Nothing signals a check that was skipped, so the test leaves time for an unwanted request to
    // arrive.
    QTest::qWait(100);
    EXPECT_EQ(server.requests, 1);

    // Due a day later, but the same release is not announced twice.
    now = now.addSecs(86400);
    updater->checkForUpdatesInBackground();
    // The request count alone would be too early: the reply may still be on its way. Waiting for
    // the idle state as well gives a repeated announcement the chance to show up before the count
    // is checked.
    ASSERT_TRUE(waitFor([&] { return server.requests == 2 && updater->canCheckForUpdates(); }));
    EXPECT_EQ(available.size(), 1);

    // A failing background check stays quiet.
    server.body = "not json";
    now = now.addSecs(2 * 86400);
    updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitFor([&] { return server.requests == 3 && updater->canCheckForUpdates(); }));
    EXPECT_EQ(failed.size(), 0);
}

TEST_F(UpdaterFixture, CoordinatorFollowsTheStoredSetting)
{
    struct Case {
        QVariant stored;
        bool automatic;
    };
    // An invalid QVariant stands for no stored value. Both that and text that is not a boolean
    // leave automatic checks on; only a stored false turns them off.
    for (const Case& c : {Case{QVariant(), true}, Case{false, false}, Case{QStringLiteral("junk"), true}}) {
        // Each case starts with no check made yet, so one is due.
        preferences->remove(QString::fromLatin1(AppUpdatePreferences::lastAutomaticCheckKey));
        if (c.stored.isValid())
            preferences->setValue(Preferences::checkForUpdatesKey, c.stored);
        else
            preferences->remove(Preferences::checkForUpdatesKey);
        AppUpdateCoordinator coordinator(*preferences, makeUpdater());
        EXPECT_EQ(coordinator.updater().automaticallyChecks(), c.automatic)
            << c.stored.toString().toStdString();
        EXPECT_TRUE(coordinator.canCheckManually());

        server.body = manifest(QStringLiteral("1.0"), 5);
        // The server is shared by the three cases and its count keeps growing, so each case
        // compares with the count at its own start.
        const int before = server.requests;
        coordinator.launchFinished();
        // A request may take long to arrive on a loaded machine; none may
        // arrive when checks are off.
        if (c.automatic) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests > before; }, 60000));
        } else {
            QTest::qWait(300);
            EXPECT_EQ(server.requests, before);
        }
        // A check still running is given time to finish before the coordinator is destroyed and
        // the next case changes the preferences.
        waitFor([&] { return coordinator.canCheckManually(); });
    }
}

TEST_F(UpdaterFixture, ACheckThatArrivesWhileBusyDoesNothing)
{
    AppUpdateCoordinator coordinator(*preferences, makeUpdater());
    QSignalSpy changes(&coordinator, &AppUpdateCoordinator::canCheckManuallyChanged);
    server.body = manifest(QStringLiteral("1.0"), 5);
    coordinator.checkForUpdates();
    EXPECT_FALSE(coordinator.canCheckManually());
    // The second call comes while the first check is unfinished and must be dropped, not queued:
    // one request and one pair of busy changes are expected below.
    coordinator.checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return coordinator.canCheckManually(); }));
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(UpdaterFixture, AManualCheckThatFailsSaysWhyInTheUpdateLibrarysWords)
{
    std::unique_ptr<AppUpdater> updater(makeUpdater());
    QSignalSpy failed(updater.get(), &AppUpdater::checkFailed);
    struct Case {
        const char* what;
        QByteArray raw;
        QByteArray body;
        QString message;
    };
    // The server prefers `raw` when it is not empty, so the first two cases send exact bytes and
    // the third goes out as a normal 200 reply. In that manifest only the architecture is changed,
    // so no other field can cause the refusal.
    const Case cases[] = {
        {"bytes that are not HTTP",
         "\x16\x03\x01 not an answer at all\r\n\r\n",
         {},
         QStringLiteral("The update server returned an invalid response.")},
        {"status 500",
         "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         {},
         QStringLiteral("The update server returned HTTP status 500.")},
        {"a manifest for another processor",
         {},
         manifest(QStringLiteral("2.0"), 9).replace("arm64", "riscv"),
         QStringLiteral("The update manifest contains an invalid architecture.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.raw = c.raw;
        server.body = c.body;
        // One updater and one spy serve all the cases; clearing the spy makes entry 0 this case's
        // message. The loop also shows that a failed check leaves the updater able to run another.
        failed.clear();
        updater->checkForUpdates();
        ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }));
        EXPECT_EQ(failed.at(0).at(0).toString(), c.message);
    }
}
