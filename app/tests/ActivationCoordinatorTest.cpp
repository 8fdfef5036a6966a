/*
 * Checks how analytics events are built, sent and remembered, and how the onboarding steps are
 * kept beside them. The first tests call AnalyticsRequests alone, without a server. The later ones
 * share CoordinatorFixture, which runs a coordinator over temporary settings and a local server,
 * with a spy on deliveryFinished that tells when an answer has been handled. Many of them start
 * from makeOptedIn, which gets the two launch events out of the way so that a test counts from
 * zero. Others put in a sender of their own or a server that answers badly, to check late, faulty
 * and endless answers.
 */
#include "AnalyticsServer.h"
#include "ProgramTestSupport.h"

#include "services/ActivationCoordinator.h"

#include <TarveloTestSupport/CoarseTimerPhase.h>
#include <TarveloTestSupport/HostileHttpServer.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

using namespace tarvelo;
using programtest::AnalyticsServer;

namespace {

// The request tests only build requests from this; nothing is sent to the address.
const AnalyticsConfiguration serviceAt{QUrl(QStringLiteral("https://analytics.example.org/")),
                                       QStringLiteral("tarvelo-app")};

// Sets or clears the measurement environment variable for one scope.
class EnvironmentVariable {
public:
    // No value removes the variable, while an empty array sets it to nothing. The two must stay
    // apart, since an empty variable still overrides a stored setting.
    explicit EnvironmentVariable(std::optional<QByteArray> value)
    {
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so the
        // check comes first and the destructor can restore exactly what was there.
        if (qEnvironmentVariableIsSet(name)) m_saved = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (m_saved)
            qputenv(name, *m_saved);
        else
            qunsetenv(name);
    }
    // A copy would restore the variable a second time, perhaps over a value set since.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    static constexpr char name[] = "TARVELO_MEASUREMENT_ENVIRONMENT";
    // Empty when the variable was not set before, which makes the destructor unset it again.
    std::optional<QByteArray> m_saved;
};

// The identifier, event name and environment are fixed and valid, so a missing result points to
// the parameters or the configuration a test passes in.
std::optional<AnalyticsRequest> makeRequest(const QMap<QString, QString>& parameters,
                                            const AnalyticsConfiguration& configuration = serviceAt)
{
    return AnalyticsRequests::make(configuration, QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
                                   QStringLiteral("export_completed"), parameters,
                                   QStringLiteral("production"));
}

} // namespace

// ---- The request ------------------------------------------------------------

TEST(AnalyticsRequest, EventsAddressIsJoinedToTheServiceAddressOverHttpsOnly)
{
    struct Case {
        const char* service;
        const char* expected; // empty: no request
    };
    const Case cases[] = {
        {"https://analytics.example.org/api", "https://analytics.example.org/api/v1/analytics/events"},
        {"https://analytics.example.org/api/", "https://analytics.example.org/api/v1/analytics/events"},
        {"https://analytics.example.org/", "https://analytics.example.org/v1/analytics/events"},
        {"https://analytics.example.org", "https://analytics.example.org/v1/analytics/events"},
        {"https://analytics.example.org:8443/a/b",
         "https://analytics.example.org:8443/a/b/v1/analytics/events"},
        {"http://analytics.example.org/", ""},
        {"ftp://analytics.example.org/", ""},
        {"analytics.example.org", ""},
        {"", ""},
        // This machine only, as the tests' own service is.
        {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080/api/v1/analytics/events"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        // Only the service address changes from row to row, so a refusal comes from the address.
        const std::optional<AnalyticsRequest> request =
            makeRequest({}, {QUrl(QString::fromLatin1(c.service)), QStringLiteral("tarvelo-app")});
        if (QByteArray(c.expected).isEmpty()) {
            EXPECT_FALSE(request);
            continue;
        }
        // ASSERT rather than EXPECT, because the next line reads through the optional.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->request.url().toString(), QString::fromLatin1(c.expected));
    }
    EXPECT_FALSE(makeRequest({}, {serviceAt.serviceURL, QString()})) << "no application identifier";
}

TEST(AnalyticsRequest, BodyHeadersAndAddedParameters)
{
    const std::optional<AnalyticsRequest> request =
        makeRequest({{QStringLiteral("export_format"), QStringLiteral("png")},
                     {QStringLiteral("app_platform"), QStringLiteral("macos")}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->request.header(QNetworkRequest::ContentTypeHeader).toString(),
              QStringLiteral("application/json"));
    EXPECT_EQ(request->request.rawHeader("X-Instant-App-Id"), QByteArray("tarvelo-app"));
    // Keeps the body, with its client identifier, from being sent on to another origin.
    EXPECT_EQ(request->request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              int(QNetworkRequest::SameOriginRedirectPolicy));
    EXPECT_EQ(request->request.transferTimeout(), 10'000);
    EXPECT_FALSE(request->body.contains('\n')) << "compact JSON";

    const QJsonObject body = QJsonDocument::fromJson(request->body).object();
    // QJsonObject returns its keys sorted, so this comparison does not depend on the order in
    // which they were inserted.
    EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("client_id"), QStringLiteral("event_name"),
                                        QStringLiteral("parameters")}));
    EXPECT_EQ(body.value(QStringLiteral("client_id")).toString(),
              QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_EQ(body.value(QStringLiteral("event_name")).toString(), QStringLiteral("export_completed"));
    const QJsonObject parameters = body.value(QStringLiteral("parameters")).toObject();
    EXPECT_EQ(parameters.value(QStringLiteral("export_format")).toString(), QStringLiteral("png"));
    EXPECT_EQ(parameters.value(QStringLiteral("app_platform")).toString(), QStringLiteral("linux"))
        << "a caller's platform is replaced";
    EXPECT_EQ(parameters.value(QStringLiteral("measurement_environment")).toString(),
              QStringLiteral("production"));
    EXPECT_FALSE(parameters.value(QStringLiteral("app_version")).toString().isEmpty());
    EXPECT_FALSE(parameters.value(QStringLiteral("app_build")).toString().isEmpty());
    // One parameter of the caller's own and four that are added, namely platform, environment,
    // version and build, make five. The caller's app_platform is overwritten and so counts once.
    EXPECT_EQ(parameters.size(), 5);
}

TEST(AnalyticsRequest, OneInvalidParameterRefusesTheWholeEvent)
{
    const QString combining = QStringLiteral("e\u0301");         // one character, two code units
    const QString flag = QStringLiteral("\U0001F1F3\U0001F1F4"); // one character, four code units
    struct Case {
        const char* name;
        QString key;
        QString value;
        bool sent;
    };
    // A key may have 40 characters and a value 100. A value is counted in characters as a reader
    // sees them: 100 accented letters are 200 code units and 100 flags are 400, and both pass,
    // while 101 of either fail. The key with a newline at its end catches a pattern whose "$" also
    // matches just before a final newline.
    const Case cases[] = {
        {"key of 40", QStringLiteral("k").repeated(40), QStringLiteral("v"), true},
        {"key of 41", QStringLiteral("k").repeated(41), QStringLiteral("v"), false},
        {"key with digits and underscores", QStringLiteral("a1_b2"), QStringLiteral("v"), true},
        {"key beginning with a digit", QStringLiteral("1abc"), QStringLiteral("v"), false},
        {"key beginning with an underscore", QStringLiteral("_abc"), QStringLiteral("v"), false},
        {"key with a hyphen", QStringLiteral("export-format"), QStringLiteral("v"), false},
        {"key ending in a newline", QStringLiteral("abc\n"), QStringLiteral("v"), false},
        {"key with a non-ASCII letter", QStringLiteral("caf\u00E9"), QStringLiteral("v"), false},
        {"empty key", QString(), QStringLiteral("v"), false},
        {"empty value", QStringLiteral("k"), QString(), false},
        {"value of 100", QStringLiteral("k"), QStringLiteral("v").repeated(100), true},
        {"value of 101", QStringLiteral("k"), QStringLiteral("v").repeated(101), false},
        {"100 accented letters", QStringLiteral("k"), combining.repeated(100), true},
        {"101 accented letters", QStringLiteral("k"), combining.repeated(101), false},
        {"100 flags", QStringLiteral("k"), flag.repeated(100), true},
        {"101 flags", QStringLiteral("k"), flag.repeated(101), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The valid export_format goes along in each row. A row that is not sent therefore shows
        // that the bad parameter stops the event and is not just left out of it.
        EXPECT_EQ(makeRequest({{c.key, c.value}, {QStringLiteral("export_format"), QStringLiteral("png")}})
                      .has_value(),
                  c.sent);
    }
}

TEST(AnalyticsRequest, ClientIdentifierIsAStoredUuidInLowerCase)
{
    struct Case {
        const char* stored;
        const char* sent; // empty: not a UUID
    };
    // Capitals are lowered, but nothing is trimmed: the row with a leading space is refused
    // although the rest of it is a good UUID.
    const Case cases[] = {
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"not-a-uuid", ""},
        {"", ""},
        {"00000000-0000-0000-0000-000000000000", ""},
        {" 0f8fad5b-d9cb-469f-a165-70867728950e", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::optional<QString> sent =
            AnalyticsRequests::clientIdentifier(QString::fromLatin1(c.stored));
        if (QByteArray(c.sent).isEmpty())
            EXPECT_FALSE(sent);
        else
            EXPECT_EQ(sent, std::optional<QString>(QString::fromLatin1(c.sent)));
    }
}

// The value is trimmed and compared without regard to case. "test" and "qa" both give "qa" and
// other values give "production": "  TEST \n" becomes "qa", "staging" becomes "production". The
// stored value is looked at only when the variable is not set at all, so an empty variable hides a
// stored "qa".
TEST(AnalyticsRequest, MeasurementEnvironmentPrefersTheProcessEnvironmentEvenWhenEmpty)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> variable;
        std::optional<QString> stored;
        const char* expected;
    };
    const Case cases[] = {
        {"test in capitals with spaces and a newline", QByteArray("  TEST \n"), std::nullopt, "qa"},
        {"qa", QByteArray("qa"), QStringLiteral("production"), "qa"},
        {"empty variable over a stored qa", QByteArray(""), QStringLiteral("qa"), "production"},
        {"other value", QByteArray("staging"), std::nullopt, "production"},
        {"stored qa", std::nullopt, QStringLiteral(" QA "), "qa"},
        {"stored test", std::nullopt, QStringLiteral("test"), "qa"},
        {"stored other", std::nullopt, QStringLiteral("beta"), "production"},
        {"nothing set", std::nullopt, std::nullopt, "production"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives to the end of the loop body, so the variable is in place while
        // measurementEnvironment reads it and is put back before the next row.
        const EnvironmentVariable variable(c.variable);
        EXPECT_EQ(AnalyticsRequests::measurementEnvironment(c.stored), QString::fromLatin1(c.expected));
    }
}

// ---- The coordinator over a local service ------------------------------------------

namespace {

// The order of the members matters. They are destroyed from the last to the first, so the spy and
// the coordinator are gone before the server and the preferences the coordinator was made with.
struct CoordinatorFixture : ::testing::Test {
    tarvelo::testing::TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    AnalyticsServer server;
    std::unique_ptr<ActivationCoordinator> coordinator;
    std::unique_ptr<QSignalSpy> finished;

    // Makes a new coordinator over the same preferences, so a second call acts like a restart and
    // reads back what the first one stored. Without a sender of the test's own, the events go over
    // the network to the local server.
    ActivationCoordinator& make(AnalyticsSender sender = {})
    {
        // The old coordinator goes before the new one is made, so that the two do not work on the
        // same preferences at once.
        coordinator.reset();
        coordinator = std::make_unique<ActivationCoordinator>(
            *preferences, AnalyticsConfiguration{server.url(), QStringLiteral("tarvelo-test")},
            std::move(sender));
        // Attached before the test can record an event, so no delivery ends unseen.
        finished = std::make_unique<QSignalSpy>(coordinator.get(), &ActivationCoordinator::deliveryFinished);
        return *coordinator;
    }

    // Opted in, with the two launch milestones delivered.
    ActivationCoordinator& makeOptedIn()
    {
        make().setAnalyticsEnabled(true);
        // EXPECT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(waitForDeliveries(2));
        // Cleared only after both deliveries have ended; an answer that came later would be
        // counted as the test's own. The coordinator still knows the two launch keys as sent.
        server.requests.clear();
        finished->clear();
        return *coordinator;
    }

    // Runs the event loop until the spy holds `count` deliveries in all since it was last cleared,
    // or 15 seconds are over. The count is a total: a test that has waited for 2 and expects one
    // more asks for 3.
    bool waitForDeliveries(int count)
    {
        return QTest::qWaitFor([&] { return finished->size() >= count; }, 15000);
    }

    // Waits for requests to reach the server, answered or not. While the server holds its answers
    // no delivery ends, and waitForDeliveries would run into its limit.
    bool waitForRequests(int count)
    {
        return QTest::qWaitFor([&] { return server.requests.size() >= count; }, 15000);
    }

    // Reads the preferences and not the coordinator's set, to tell what outlasts a restart from
    // what is kept only in memory.
    QStringList storedSentEvents() const
    {
        return preferences->stringListValue(ActivationCoordinator::sentEventsKey);
    }
};

} // namespace

TEST_F(CoordinatorFixture, StartsUndecidedAndRecordsNothingWithoutConsent)
{
    ActivationCoordinator& activation = make();
    EXPECT_FALSE(activation.hasAnalyticsChoice());
    EXPECT_FALSE(activation.analyticsEnabled());
    EXPECT_EQ(activation.completedStepCount(), 0);

    activation.recordExampleOpened();
    activation.recordExportCompleted(QStringLiteral("png"));
    // Events are recorded on both sides of this line, as an open question and a clear no must both
    // hold them back.
    activation.setAnalyticsEnabled(false);
    activation.record(ActivationEvent::shareImageCopied, {}, QStringLiteral("share_image_copied"));
    // Gives an event that was sent after all the time to reach the server. Without the wait the
    // checks below would pass before it could arrive.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(activation.inFlightEvents().isEmpty());
    EXPECT_FALSE(preferences->contains(ActivationCoordinator::clientIDKey))
        << "no identifier without consent";
    // Steps are kept whatever the consent.
    EXPECT_TRUE(activation.isCompleted(ActivationStep::startProject));
    EXPECT_TRUE(activation.isCompleted(ActivationStep::exportProject));
}

TEST_F(CoordinatorFixture, OptingInSendsExactlyTheFirstOpenAndSessionMilestones)
{
    ActivationCoordinator& activation = make();
    // Events from before the consent are not made up for later: the example and the first symbol
    // recorded here must be missing from the server's list below.
    activation.recordExampleOpened();
    activation.complete(ActivationStep::addFirstSymbol, ActivationEvent::firstSymbolAdded);
    QSignalSpy choice(&activation, &ActivationCoordinator::hasAnalyticsChoiceChanged);

    activation.setAnalyticsEnabled(true);
    ASSERT_TRUE(waitForDeliveries(2));
    // The two expected deliveries have ended; this wait lets a third one show itself.
    QTest::qWait(50);
    EXPECT_EQ(server.eventNames(),
              (QStringList{QStringLiteral("app_first_open"), QStringLiteral("app_session_started")}));
    EXPECT_EQ(choice.size(), 1);
    EXPECT_TRUE(preferences->boolValue(ActivationCoordinator::analyticsChoiceKey, false));
    EXPECT_TRUE(preferences->boolValue(ActivationCoordinator::analyticsEnabledKey, false));

    const AnalyticsServer::Request& first = server.requests.at(0);
    EXPECT_EQ(first.method, QByteArray("POST"));
    EXPECT_EQ(first.path, QByteArray("/api/v1/analytics/events"));
    EXPECT_EQ(first.headers.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(first.headers.value("x-instant-app-id"), QByteArray("tarvelo-test"));
    // The identifier was made for this first event, stored, and is sent in lower case.
    const QString clientID = preferences->stringValue(ActivationCoordinator::clientIDKey, QString());
    EXPECT_FALSE(QUuid::fromString(clientID).isNull());
    EXPECT_EQ(clientID, clientID.toLower());
    EXPECT_EQ(first.json().value(QStringLiteral("client_id")).toString(), clientID);
    // Both launch events carry one identifier: the second finds the one stored for the first.
    EXPECT_EQ(server.requests.at(1).json().value(QStringLiteral("client_id")).toString(), clientID);

    // Accepted keys: the session's only in memory.
    const QString sessionKey = QStringLiteral("session:") + activation.sessionKey();
    // The stored first-open key keeps that event from being sent again after a restart. The
    // session key is left out of the stored list, so the next run reports a session of its own.
    EXPECT_EQ(activation.sentEvents(), (QSet<QString>{QStringLiteral("app_first_open"), sessionKey}));
    EXPECT_EQ(storedSentEvents(), QStringList{QStringLiteral("app_first_open")});
    EXPECT_EQ(activation.sessionKey(), activation.sessionKey().toUpper());
}

TEST_F(CoordinatorFixture, OnlyStatus204IsAccepted)
{
    ActivationCoordinator& activation = makeOptedIn();
    // 204 has to come last. Once it is accepted the key is not sent again, and a status after it
    // would have no delivery to wait for. The refused ones before it leave the key unsent, so the
    // same event can be tried in each round.
    for (int status : {200, 202, 404, 500, 204}) {
        SCOPED_TRACE(status);
        server.status = status;
        // Cleared in each round, so that entry 0 is the delivery of this status.
        finished->clear();
        activation.record(ActivationEvent::shareImageCopied, {}, QStringLiteral("share_image_copied"));
        ASSERT_TRUE(waitForDeliveries(1));
        // The second argument of deliveryFinished says whether the service accepted the event.
        EXPECT_EQ(finished->at(0).at(1).toBool(), status == 204);
        EXPECT_EQ(activation.sentEvents().contains(QStringLiteral("share_image_copied")), status == 204);
        EXPECT_EQ(storedSentEvents().contains(QStringLiteral("share_image_copied")), status == 204);
        EXPECT_TRUE(activation.inFlightEvents().isEmpty()) << "a refused key is unsent again";
    }
    // Accepted once, never sent again.
    const qsizetype sent = server.requests.size();
    activation.record(ActivationEvent::shareImageCopied, {}, QStringLiteral("share_image_copied"));
    QTest::qWait(50);
    EXPECT_EQ(server.requests.size(), sent);
}

TEST_F(CoordinatorFixture, AMilestoneInFlightIsNotSentTwice)
{
    ActivationCoordinator& activation = makeOptedIn();
    // A held answer keeps the delivery under way, so the repeats below meet a key that is in
    // flight and not one that is already sent.
    server.holding = true;
    activation.recordExampleOpened();
    // This repeat comes before the event loop has run, so the key must be marked as in flight
    // during the first call and not when the request leaves. The third call further down comes
    // when the server already has the request.
    activation.recordExampleOpened();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(activation.inFlightEvents(), QSet<QString>{QStringLiteral("example_opened")});
    activation.recordExampleOpened();
    QTest::qWait(50);
    EXPECT_EQ(server.requests.size(), 1);

    server.release();
    ASSERT_TRUE(waitForDeliveries(1));
    EXPECT_TRUE(activation.inFlightEvents().isEmpty());
    EXPECT_TRUE(activation.sentEvents().contains(QStringLiteral("example_opened")));
}

TEST_F(CoordinatorFixture, ExportsAreSentOncePerFormatAndTheFirstExportOnce)
{
    ActivationCoordinator& activation = makeOptedIn();
    // The first png sends two events, first_export_completed and export_completed with the key
    // "export_completed:png". The second png finds both keys known and sends nothing. The jpeg
    // needs only a key of its own, so the total goes from 2 to 3.
    activation.recordExportCompleted(QStringLiteral("png"));
    ASSERT_TRUE(waitForDeliveries(2));
    activation.recordExportCompleted(QStringLiteral("png"));
    activation.recordExportCompleted(QStringLiteral("jpeg"));
    ASSERT_TRUE(waitForDeliveries(3));
    QTest::qWait(50);

    // Name and format are joined into one text for each request, so a single comparison checks the
    // events, their order and that none came twice.
    QStringList sent;
    for (const AnalyticsServer::Request& request : server.requests)
        sent.append(request.eventName() + u' ' +
                    request.parameters().value(QStringLiteral("export_format")).toString());
    EXPECT_EQ(sent,
              (QStringList{QStringLiteral("first_export_completed png"),
                           QStringLiteral("export_completed png"), QStringLiteral("export_completed jpeg")}));
    // Four keys: the first-open from opting in and the three exports. The jpeg stands before the
    // png although it was sent after it.
    EXPECT_EQ(storedSentEvents(),
              (QStringList{QStringLiteral("app_first_open"), QStringLiteral("export_completed:jpeg"),
                           QStringLiteral("export_completed:png"), QStringLiteral("first_export_completed")}))
        << "sorted, without the session";
    EXPECT_TRUE(activation.isCompleted(ActivationStep::exportProject));
}

TEST_F(CoordinatorFixture, OptingOutDuringADeliveryForgetsEverythingAndTheAnswerChangesNothing)
{
    ActivationCoordinator& activation = makeOptedIn();
    server.holding = true;
    activation.recordTemplateOpened(rivora::RivoraTemplateID::powerTrio);
    // The server must have the request before the consent is withdrawn; otherwise there would be
    // no delivery under way to test.
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server.requests.at(0).parameters().value(QStringLiteral("template_id")).toString(),
              QStringLiteral("power_trio"));

    // Opting out clears the keys in flight and sent, the stored keys and the client identifier.
    // The answer to the question and the completed steps are kept.
    activation.setAnalyticsEnabled(false);
    EXPECT_TRUE(activation.inFlightEvents().isEmpty());
    EXPECT_TRUE(activation.sentEvents().isEmpty());
    EXPECT_FALSE(preferences->contains(ActivationCoordinator::sentEventsKey));
    EXPECT_FALSE(preferences->contains(ActivationCoordinator::clientIDKey));
    EXPECT_TRUE(activation.hasAnalyticsChoice());
    EXPECT_TRUE(activation.isCompleted(ActivationStep::startProject)) << "steps stay";

    // Lets the held answer go only now, and the wait gives it time to arrive. It must neither be
    // reported nor bring a key back.
    server.release();
    QTest::qWait(200);
    EXPECT_TRUE(finished->isEmpty());
    EXPECT_TRUE(activation.sentEvents().isEmpty());

    // Opting in again is a new installation to the service.
    activation.setAnalyticsEnabled(true);
    // Nothing has been counted since makeOptedIn, so the two are the launch events, sent again
    // because their keys were forgotten.
    ASSERT_TRUE(waitForDeliveries(2));
    // The server's list was not cleared: entry 0 is the template event under the old consent, and
    // entry 1 is the first event under the new one.
    EXPECT_EQ(server.requests.at(1).eventName(), QStringLiteral("app_first_open"));
    EXPECT_NE(server.requests.at(1).json().value(QStringLiteral("client_id")),
              server.requests.at(0).json().value(QStringLiteral("client_id")));
}

TEST_F(CoordinatorFixture, ALateAnswerUnderAnEarlierConsentTouchesNoNewerDelivery)
{
    // The sender below keeps each callback instead of answering, so the test chooses when and in
    // what order the answers come. Entries 0 and 1 belong to the first consent and 2 and 3 to the
    // second, the first-open before the session in both pairs.
    QList<std::function<void(const AnalyticsResponse&)>> answers;
    ActivationCoordinator& activation =
        make([&](const AnalyticsRequest&, QObject*, std::function<void(const AnalyticsResponse&)> done) {
            answers.append(std::move(done));
        });
    activation.setAnalyticsEnabled(true);
    // No wait is needed, as the sender is called from within setAnalyticsEnabled.
    ASSERT_EQ(answers.size(), 2);
    activation.setAnalyticsEnabled(false);
    activation.setAnalyticsEnabled(true);
    // Opting out forgot the first two deliveries, so both milestones are sent anew: 2 + 2 = 4.
    ASSERT_EQ(answers.size(), 4);
    EXPECT_EQ(activation.inFlightEvents().size(), 2);

    // This answer has the same key as delivery 2. A coordinator that went by the key alone would
    // count the first-open as sent and take the newer delivery out of the set in flight.
    answers.at(0)({204, QString()}); // the first consent's first-open
    EXPECT_TRUE(activation.sentEvents().isEmpty());
    EXPECT_EQ(activation.inFlightEvents().size(), 2)
        << "the newer delivery of the same key is still under way";
    EXPECT_TRUE(finished->isEmpty());

    answers.at(2)({204, QString()});
    EXPECT_EQ(activation.sentEvents(), QSet<QString>{QStringLiteral("app_first_open")});
    // No status code and an error text are how a sender reports that no answer came. The session
    // key leaves the set in flight without joining the sent ones, so just the first-open remains.
    answers.at(3)({std::nullopt, QStringLiteral("Connection refused")});
    EXPECT_TRUE(activation.inFlightEvents().isEmpty());
    EXPECT_EQ(activation.sentEvents().size(), 1) << "a failed delivery is unsent again";
}

TEST_F(CoordinatorFixture, StoredClientIdentifierIsSentInLowerCaseAndAnInvalidOneReplaced)
{
    // Stored before opting in, so that the launch events find an identifier and no new one is
    // made.
    preferences->setValue(ActivationCoordinator::clientIDKey,
                          QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    makeOptedIn();
    coordinator->recordExampleOpened();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server.requests.at(0).json().value(QStringLiteral("client_id")).toString(),
              QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_EQ(preferences->stringValue(ActivationCoordinator::clientIDKey, QString()),
              QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"))
        << "the stored value is not rewritten";

    // Changed while the coordinator is running: the next event must look at the stored value again
    // and not use one remembered from the events before.
    preferences->setValue(ActivationCoordinator::clientIDKey, QStringLiteral("not-a-uuid"));
    coordinator->recordProjectCreated();
    ASSERT_TRUE(waitForRequests(2));
    const QString replaced = preferences->stringValue(ActivationCoordinator::clientIDKey, QString());
    EXPECT_FALSE(QUuid::fromString(replaced).isNull());
    EXPECT_EQ(replaced, replaced.toLower());
    EXPECT_EQ(server.requests.at(1).json().value(QStringLiteral("client_id")).toString(), replaced);
}

TEST_F(CoordinatorFixture, TheFifthStepSendsOnboardingCompletedOnlyOnceAcrossAReset)
{
    ActivationCoordinator& activation = makeOptedIn();
    QSignalSpy steps(&activation, &ActivationCoordinator::completedStepsChanged);
    // These four calls complete five steps. The project, the first symbol and the export account
    // for one each, and the summary for two, the preflight and the review of the production data:
    // 1 + 1 + 2 + 1 = 5.
    const auto completeAll = [&] {
        activation.recordProjectCreated();
        activation.complete(ActivationStep::addFirstSymbol, ActivationEvent::firstSymbolAdded);
        activation.recordProjectSummary(true, true, 0);
        activation.recordExportCompleted(QStringLiteral("csv_inputs"));
    };
    completeAll();
    EXPECT_EQ(activation.completedStepCount(), 5);
    // One signal for each step, so the summary call alone gives two.
    EXPECT_EQ(steps.size(), 5);
    EXPECT_EQ(preferences->stringListValue(ActivationCoordinator::completedStepsKey),
              (QStringList{QStringLiteral("add_first_symbol"), QStringLiteral("export_project"),
                           QStringLiteral("pass_preflight"), QStringLiteral("review_production_data"),
                           QStringLiteral("start_project")}));
    // Seven deliveries come from five steps because the export sends two events and
    // onboarding_completed is one more, which leaves four for the other steps.
    ASSERT_TRUE(waitForDeliveries(7));
    QTest::qWait(50);
    EXPECT_EQ(server.eventNames().count(QStringLiteral("onboarding_completed")), 1);
    const qsizetype sent = server.requests.size();

    // Clears the steps but not the sent keys. The second round therefore completes all five again,
    // yet finds each of its events already delivered, onboarding_completed included.
    activation.resetChecklist();
    EXPECT_EQ(activation.completedStepCount(), 0);
    EXPECT_FALSE(preferences->contains(ActivationCoordinator::completedStepsKey));
    completeAll();
    EXPECT_EQ(activation.completedStepCount(), 5);
    QTest::qWait(100);
    EXPECT_EQ(server.requests.size(), sent) << "nothing delivered before is sent again";
}

TEST_F(CoordinatorFixture, StateIsReadBackAndUnknownStepsAreSkipped)
{
    // Written before the coordinator exists, as an earlier run would have left them, since the
    // state is read when it is made.
    preferences->setValue(ActivationCoordinator::analyticsChoiceKey, true);
    preferences->setValue(ActivationCoordinator::analyticsEnabledKey, true);
    preferences->setValue(ActivationCoordinator::completedStepsKey,
                          QStringList{QStringLiteral("pass_preflight"), QStringLiteral("fly_to_the_moon")});
    preferences->setValue(ActivationCoordinator::sentEventsKey,
                          QStringList{QStringLiteral("app_first_open")});
    ActivationCoordinator& activation = make();
    EXPECT_TRUE(activation.analyticsEnabled());
    EXPECT_EQ(activation.completedSteps(), QSet<ActivationStep>{ActivationStep::passPreflight});
    // Opening the program reports the first-open and the session. The first-open is already among
    // the stored keys, so just the session goes out, and the wait after it would show a second
    // event.
    activation.recordAppOpened();
    ASSERT_TRUE(waitForDeliveries(1));
    QTest::qWait(50);
    EXPECT_EQ(server.eventNames(), QStringList{QStringLiteral("app_session_started")});

    // A stored "on" without an answer is not consent.
    preferences->setValue(ActivationCoordinator::analyticsChoiceKey, false);
    EXPECT_FALSE(make().analyticsEnabled());
}

TEST_F(CoordinatorFixture, ARedirectToAnotherOriginIsNotFollowed)
{
    AnalyticsServer elsewhere;
    // Two servers listening at the same time have different ports, and the port is part of an
    // origin, so this counts as a redirect to another one.
    server.redirectTo = elsewhere.url(QStringLiteral("/v1/analytics/events"));
    ActivationCoordinator& activation = make();
    activation.setAnalyticsEnabled(true);
    ASSERT_TRUE(waitForDeliveries(2));
    // An unfollowed redirect is a refusal like any status other than 204: the launch keys stay
    // unsent.
    EXPECT_FALSE(finished->at(0).at(1).toBool());
    EXPECT_TRUE(elsewhere.requests.isEmpty());
    EXPECT_TRUE(activation.sentEvents().isEmpty());
}

// A delivery counts only for a whole, valid answer of 204, read to the same
// rules as the update check's: a 204 status line followed by a faulty head is
// no answer. Only 100 and 103 are passed over as interim answers: any other
// 1xx is the service's answer, and a delivery that ends with it is not
// accepted.
TEST_F(CoordinatorFixture, OnlyAWholeValid204IsAcceptedAndAnInformationalStatusEndsTheDelivery)
{
    // A complete answer, closed by its empty line. The next constant stops after the status line,
    // so that the rows can add fields of their own and close the head themselves.
    const QByteArray accepted = "HTTP/1.1 204 No Content\r\n\r\n";
    const QByteArray status204 = "HTTP/1.1 204 No Content\r\n";
    struct Case {
        const char* what;
        QByteArray answer;
        // The code the sender must report, or nothing where the answer is faulty and an error text
        // takes its place.
        std::optional<int> status;
    };
    // The first two rows put a whole 204 behind the 101 or 199, so a reader that went on would
    // accept the delivery by mistake. The NUL is added as a byte of its own, because inside a
    // plain literal it would end the text there.
    const Case cases[] = {
        {"101, then 204", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n" + accepted, 101},
        {"199, then 204", "HTTP/1.1 199 Misc\r\n\r\n" + accepted, 199},
        {"a lone 199", "HTTP/1.1 199 Misc\r\n\r\n", 199},
        {"100 and 103, then 204", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n" + accepted,
         204},
        {"204 with fields", status204 + "Date: Thu, 17 Dec 2026 08:00:00 GMT\r\nX-Note: a\tb\r\n\r\n", 204},
        {"204, then a NUL in a field", status204 + "X-Note: a" + QByteArray(1, '\0') + "b\r\n\r\n",
         std::nullopt},
        {"204 with two Content-Lengths that differ",
         status204 + "Content-Length: 0\r\nContent-Length: 5\r\n\r\n", std::nullopt},
        {"204, then bytes that are not HTTP", status204 + "SSH-2.0-OpenSSH_9.2\r\n\r\n", std::nullopt},
        {"204 in chunks in an HTTP/1.0 answer",
         "HTTP/1.0 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The connection stays open: only the status can end the delivery.
        rivora::testing::HostileHttpServer hostile({c.answer, {}, 0, std::chrono::milliseconds(0), false});
        const AnalyticsConfiguration configuration{hostile.url(QStringLiteral("/api")),
                                                   QStringLiteral("tarvelo-test")};

        // First the sender by itself, because its answer shows the code and the error text, while
        // the coordinator only tells whether the event was accepted.
        const std::optional<AnalyticsRequest> request = makeRequest({}, configuration);
        ASSERT_TRUE(request);
        // Handed to the sender with the callback; it lives to the end of the round and so is still
        // there when the answer comes.
        QObject delivery;
        std::optional<AnalyticsResponse> response;
        ActivationCoordinator::networkSender()(*request, &delivery,
                                               [&](const AnalyticsResponse& answer) { response = answer; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 15000));
        EXPECT_EQ(response->statusCode, c.status);
        // In each row there is either a status or an error text, not both and not neither.
        EXPECT_EQ(response->error.isEmpty(), c.status.has_value()) << response->error.toStdString();

        // Then the whole path through a new coordinator. The stored keys must go first: after a
        // row that was accepted, the first-open would count as sent, and the wait for two
        // deliveries would fail. The session key is new with each coordinator and needs no such
        // care.
        coordinator.reset();
        preferences->remove(ActivationCoordinator::sentEventsKey);
        coordinator = std::make_unique<ActivationCoordinator>(*preferences, configuration);
        finished = std::make_unique<QSignalSpy>(coordinator.get(), &ActivationCoordinator::deliveryFinished);
        coordinator->setAnalyticsEnabled(true);
        ASSERT_TRUE(waitForDeliveries(2));
        // An empty optional is not equal to 204, so the rows without a status expect a refusal
        // too.
        EXPECT_EQ(finished->at(0).at(1).toBool(), c.status == 204);
        EXPECT_EQ(coordinator->sentEvents().isEmpty(), c.status != 204);
    }
}

// The time-out is never reported before it is up, whatever the phase of the
// clock the delivery starts at: Qt's default timers may fire up to 5 % early,
// which would refuse an answer that came just inside the limit.
TEST_F(CoordinatorFixture, ADeliveryTimesOutNeverBeforeItsLimit)
{
    using rivora::testing::HostileAnswer;
    struct Case {
        const char* what;
        HostileAnswer answer;
    };
    // In the second row bytes keep arriving every 100 ms. A limit that started afresh with each
    // byte would never be reached, so an answer within the 15 seconds below shows that it runs
    // from the start of the delivery.
    const Case cases[] = {
        {"a silent service", {"", {}, 0, std::chrono::milliseconds(0), false}},
        {"a status line in a slow drip", {"HTTP/1.1 ", "2", -1, std::chrono::milliseconds(100)}},
    };
    constexpr int limit = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rivora::testing::HostileHttpServer hostile(c.answer);
        std::optional<AnalyticsRequest> request = makeRequest(
            {}, AnalyticsConfiguration{hostile.url(QStringLiteral("/api")), QStringLiteral("tarvelo-test")});
        ASSERT_TRUE(request);
        // Replaces the 10,000 ms the request is built with. The error text follows the value set
        // here: 1000 ms become "1 seconds".
        request->request.setTransferTimeout(limit);
        QObject delivery;
        std::optional<AnalyticsResponse> response;
        // Must come right before the delivery starts. Further work in between would move the clock
        // on from the phase in which a coarse timer fires early, and the test could pass without
        // trying it.
        rivora::testing::waitUntilACoarseTimerFiresEarly();
        QElapsedTimer clock;
        clock.start();
        ActivationCoordinator::networkSender()(*request, &delivery,
                                               [&](const AnalyticsResponse& answer) { response = answer; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return response.has_value(); }, 15000));
        EXPECT_GE(clock.elapsed(), limit);
        EXPECT_FALSE(response->statusCode);
        EXPECT_EQ(response->error, QStringLiteral("The analytics service did not answer within 1 seconds."));
    }
}

TEST_F(CoordinatorFixture, WithoutAServiceNothingIsSentAndNothingBreaks)
{
    // Four configurations that cannot send: an empty one, the one built into the program, one
    // without an identifier and one without an address.
    for (const AnalyticsConfiguration& configuration :
         {AnalyticsConfiguration{}, AnalyticsConfiguration::built(),
          AnalyticsConfiguration{server.url(), QString()},
          AnalyticsConfiguration{QUrl(), QStringLiteral("id")}}) {
        // The four coordinators share the fixture's preferences, so a key or identifier stored by
        // one of them would show up in the checks.
        ActivationCoordinator activation(*preferences, configuration);
        activation.setAnalyticsEnabled(true);
        activation.recordExportCompleted(QStringLiteral("png"));
        EXPECT_TRUE(activation.inFlightEvents().isEmpty());
        EXPECT_TRUE(activation.sentEvents().isEmpty());
        // Consent alone makes no identifier; one is made only when an event can really be sent.
        EXPECT_FALSE(preferences->contains(ActivationCoordinator::clientIDKey));
    }
    QTest::qWait(50);
    EXPECT_TRUE(server.requests.isEmpty());
    // Fails in a build that is given both an address and an identifier, where the built-in
    // configuration would no longer belong in the loop above.
    EXPECT_TRUE(AnalyticsConfiguration::built().appID.isEmpty() ||
                AnalyticsConfiguration::built().serviceURL.isEmpty())
        << "this build ships without an analytics service";
}

TEST_F(CoordinatorFixture, AnalyticsChoicePendingAnswersAfterTheWaitOrAtOnce)
{
    ActivationCoordinator& activation = make();
    QObject context;
    std::optional<bool> answer;
    // Nothing is decided yet, so the callback gets true once the 20 ms are over. The long limit
    // below only leaves room for a busy machine.
    activation.isAnalyticsChoicePending(std::chrono::milliseconds(20), &context,
                                        [&](bool pending) { answer = pending; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
    EXPECT_TRUE(*answer);

    // Answered during the wait.
    answer.reset();
    activation.isAnalyticsChoicePending(std::chrono::milliseconds(20), &context,
                                        [&](bool pending) { answer = pending; });
    // The choice comes after the question but before the event loop runs again. The callback must
    // therefore report how things stand when it answers, not how they stood when it was asked.
    activation.setAnalyticsEnabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
    EXPECT_FALSE(*answer);

    // Answered before: at once.
    answer.reset();
    // A wait of an hour would outlast the test, so a value right after the call can only have been
    // given during it.
    activation.isAnalyticsChoicePending(std::chrono::hours(1), &context,
                                        [&](bool pending) { answer = pending; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);

    // The asker went away: no answer.
    tarvelo::testing::TemporarySettings otherSettings;
    // Needs preferences of its own: the fixture's already hold an answer, and the question would
    // be settled at once without a wait to interrupt.
    const std::unique_ptr<Preferences> otherPreferences = otherSettings.make();
    ActivationCoordinator undecided(*otherPreferences, AnalyticsConfiguration{});
    bool called = false;
    {
        // Destroyed at the end of this block, before the event loop runs again, so the wait loses
        // its context while it is still pending. The 30 ms after it are well past the 1 ms asked
        // for.
        QObject gone;
        undecided.isAnalyticsChoicePending(std::chrono::milliseconds(1), &gone, [&](bool) { called = true; });
    }
    QTest::qWait(30);
    EXPECT_FALSE(called);
}

// ---- The coordinator against services that misbehave ------------------------

TEST_F(CoordinatorFixture, EveryDeliveryEndsWithinItsBoundWhateverTheServiceSends)
{
    using rivora::testing::HostileAnswer;
    using std::chrono::milliseconds;
    // 16 * 1024 bytes are 4000 in hexadecimal, the size line written before this chunk in the
    // first measured row. The two must be changed together, or the body is no longer valid chunked
    // data.
    const QByteArray chunk(16 * 1024, 'x');
    struct Case {
        const char* what;
        HostileAnswer answer;
        // Whether the service took the events: a 204 with its whole head.
        bool accepted = false;
        // The first delivery of a process also sets up the network stack
        // once: that work does not grow with the answer and is not measured.
        bool measured = true;
    };
    // The gigabyte is 16384 pieces of 64 KiB, which is the 1073741824 bytes its Content-Length
    // promises. The drip after 204 is accepted because a 204 has no body: its head is the whole
    // answer, whatever length it names. The row with endless headers after 204 is refused, as its
    // head never ends.
    const Case cases[] = {
        {"a first delivery, not measured",
         {"HTTP/1.1 204 No Content\r\n", "X-Filler: " + QByteArray(100, 'h') + "\r\n"},
         false,
         false},
        {"an endless body after 422",
         {"HTTP/1.1 422 Unprocessable Content\r\nContent-Type: application/json\r\n"
          "Transfer-Encoding: chunked\r\n\r\n",
          "4000\r\n" + chunk + "\r\n"}},
        {"a gigabyte after 200",
         {"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", QByteArray(64 * 1024, 'x'), 16384}},
        {"endless headers after 204, which never make a whole answer",
         {"HTTP/1.1 204 No Content\r\n", "X-Filler: " + QByteArray(100, 'h') + "\r\n"}},
        {"endless headers of a redirect",
         {"HTTP/1.1 307 Temporary Redirect\r\n", "X-Filler: " + QByteArray(100, 'h') + "\r\n"}},
        {"a status line without end", {"HTTP/1.1 204 ", QByteArray(1024, 'x')}},
        {"headers of a redirect in a slow drip",
         {"HTTP/1.1 307 Temporary Redirect\r\n", "X: y\r\n", -1, milliseconds(100)}},
        {"a status line in a slow drip", {"HTTP/1.1 ", "2", -1, milliseconds(100)}},
        {"a body in a slow drip after 422",
         {"HTTP/1.1 422 Unprocessable Content\r\nContent-Length: 100000\r\n\r\n", "x", -1, milliseconds(50)}},
        {"a body in a slow drip after 204",
         {"HTTP/1.1 204 No Content\r\nContent-Length: 100000\r\n\r\n", "x", -1, milliseconds(50)},
         true},
        {"bytes that are not HTTP", {"\x16\x03\x01\x02\x00", QByteArray(1024, '\x7f')}},
    };
    // The bound, with room for a busy machine to fire its timer late.
    const milliseconds longest = AnalyticsRequests::transferTimeout + milliseconds(2500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rivora::testing::HostileHttpServer hostile(c.answer);
        coordinator.reset();
        // Each case delivers the two launch milestones afresh.
        preferences->remove(ActivationCoordinator::sentEventsKey);
        coordinator = std::make_unique<ActivationCoordinator>(
            *preferences,
            AnalyticsConfiguration{hostile.url(QStringLiteral("/api")), QStringLiteral("tarvelo-test")});
        finished = std::make_unique<QSignalSpy>(coordinator.get(), &ActivationCoordinator::deliveryFinished);

        // Started before the consent and stopped right after the loop, so the figures cover the
        // two deliveries and not the checks or the printing.
        rivora::testing::EventLoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        // Two deliveries at once: the first-open and the session milestones.
        coordinator->setAnalyticsEnabled(true);
        // An event loop that is left from the signal itself ends with the second delivery, not at
        // the next poll of QTest::qWaitFor, so the time measured is that of the deliveries.
        QEventLoop loop;
        // Qt calls the receivers of a signal in the order they were connected. The spy came first,
        // so it already holds the current delivery when its size is read here.
        QObject::connect(coordinator.get(), &ActivationCoordinator::deliveryFinished, &loop, [&] {
            if (finished->size() >= 2) loop.quit();
        });
        // A way out at three times the bound: if a delivery never ends, the check for two
        // deliveries fails and the test does not hang.
        QTimer::singleShot(longest * 3, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 elapsed = clock.elapsed();
        watch.stop();
        // Printed for rows that pass as well, so a run shows how near each one comes to its
        // limits.
        std::cout << c.what << ": ended after " << elapsed << " ms, heap grew at most "
                  << watch.peakHeapGrowth() / 1024 << " KiB, the GUI thread was busy at most "
                  << watch.longestBusyStretch().count() << " ms at a stretch and its timer waited at most "
                  << watch.longestGap().count() << " ms; the service sent " << hostile.bytesSent() / 1024
                  << " KiB\n";

        // ASSERT, because the next lines read both entries.
        ASSERT_EQ(finished->size(), 2);
        EXPECT_EQ(finished->at(0).at(1).toBool(), c.accepted);
        EXPECT_EQ(finished->at(1).at(1).toBool(), c.accepted);
        // An accepted row leaves two keys, the first-open and the session; a refused one leaves
        // none, so both could be sent again.
        EXPECT_EQ(coordinator->sentEvents().size(), c.accepted ? 2 : 0);
        EXPECT_TRUE(coordinator->inFlightEvents().isEmpty());
        // The two deliveries run side by side, so the pair has to fit into one bound, not two.
        EXPECT_LE(elapsed, longest.count());
        // Leaves out only the heap check; the outcome and the time of the first row are tested
        // like the others.
        if (!c.measured) continue;
        // At most the answer limit is read: what the heap holds beyond that is
        // the deliveries' own and the test server's. How long the GUI thread is
        // busy meanwhile is measured by AnalyticsDeliveryBench.
        EXPECT_LE(watch.peakHeapGrowth(), 2 * 1024 * 1024);
    }
}
