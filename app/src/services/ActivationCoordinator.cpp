/*
 * Carries usage milestones from the application's windows to an analytics service and keeps the
 * checklist of finished steps. A milestone passes the consent and dedupe checks in record(),
 * becomes a JSON POST in AnalyticsRequests::make(), and goes to the sender, whose callback ends in
 * finishDelivery(). In-flight keys, one QObject per delivery and the consent generation tie a
 * delivery's start to its outcome, so an opt-out can cut off what is under way. NetworkDelivery is
 * the default transport. Accepted keys and completed steps are written to the preferences and read
 * back by the constructor.
 */
#include "services/ActivationCoordinator.h"

#include "editing/Preferences.h"

#include <RivoraUpdate/HttpExchange.h>
#include <RivoraUpdate/TimeLimit.h>
#include <RivoraUpdate/UpdateVersions.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace tarvelo {

Q_LOGGING_CATEGORY(activationLog, "Activation")

namespace {

QString raw(ActivationEvent event)
{
    return rivora::rawValue(event);
}

QString raw(ActivationStep step)
{
    return rivora::rawValue(step);
}

bool isLoopback(const QUrl& url)
{
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// User-perceived characters, so that a letter with its combining marks or
// an emoji sequence counts once.
qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the end, so empty text counts 0. An "e" followed
    // by a combining accent has size 2 but one boundary after the start, and counts 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// An empty value would fail isValidParameterValue() and so refuse the whole event; the placeholder
// lets events go out when the version is not known.
QString versionText(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("unknown") : text;
}

} // namespace

AnalyticsConfiguration AnalyticsConfiguration::built()
{
    // Strict parsing turns a malformed address into an invalid QUrl, which eventsURL() refuses, so
    // a bad build setting results in no request at all.
    return {QUrl(QStringLiteral(TARVELO_ANALYTICS_SERVICE_URL), QUrl::StrictMode),
            QStringLiteral(TARVELO_ANALYTICS_APP_ID)};
}

namespace AnalyticsRequests {

QString measurementEnvironment(const std::optional<QString>& storedSetting)
{
    static const char variable[] = "TARVELO_MEASUREMENT_ENVIRONMENT";
    const QString chosen = qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable)
                                                               : storedSetting.value_or(QString());
    // " QA " and "test" both become "qa"; any other text, such as "staging", counts as production.
    const QString value = chosen.trimmed().toLower();
    return value == u"qa" || value == u"test" ? QStringLiteral("qa") : QStringLiteral("production");
}

std::optional<QUrl> eventsURL(const QUrl& serviceURL)
{
    if (!serviceURL.isValid() || serviceURL.host().isEmpty()) return std::nullopt;
    // QUrl keeps its scheme in lower case, so these exact comparisons also cover an address
    // written with "HTTPS".
    const QString scheme = serviceURL.scheme();
    if (scheme != u"https" && !(scheme == u"http" && isLoopback(serviceURL))) return std::nullopt;
    QUrl url = serviceURL;
    QString path = url.path();
    // The service may sit below a path of its own: "/api" and "/api/" both become
    // "/api/v1/analytics/events".
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + QStringLiteral("v1/analytics/events"));
    return url;
}

bool isValidParameterKey(const QString& key)
{
    // \A and \z pin the whole text. With ^ and $ a key ending in a line break would still match.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z][A-Za-z0-9_]*\\z"));
    return key.size() <= maximumKeyLength && pattern.match(key).hasMatch();
}

bool isValidParameterValue(const QString& value)
{
    return !value.isEmpty() && graphemeCount(value) <= maximumValueLength;
}

std::optional<QString> clientIdentifier(const QString& stored)
{
    const QUuid id = QUuid::fromString(stored);
    // Text that QUuid cannot parse gives a null id. Surrounding spaces are refused as well, and
    // makeAnalyticsRequest() answers either case with a fresh identifier.
    if (id.isNull() || stored.trimmed() != stored) return std::nullopt;
    return id.toString(QUuid::WithoutBraces).toLower();
}

std::optional<AnalyticsRequest> make(const AnalyticsConfiguration& configuration, const QString& clientID,
                                     const QString& eventName, QMap<QString, QString> parameters,
                                     const QString& environment)
{
    const std::optional<QUrl> url = eventsURL(configuration.serviceURL);
    if (!url || configuration.appID.isEmpty()) return std::nullopt;

    const rivora::InstalledAppVersion version = rivora::InstalledAppVersion::current();
    // The map is the function's own copy, so the caller's stays as it was. These inserts come
    // after the caller's entries and replace any of the same name, and they come before the check
    // below so that they are validated too.
    parameters.insert(QStringLiteral("app_version"), versionText(version.version));
    parameters.insert(QStringLiteral("app_build"),
                      version.build > 0 ? QString::number(version.build) : QStringLiteral("unknown"));
    parameters.insert(QStringLiteral("app_platform"), QStringLiteral("linux"));
    parameters.insert(QStringLiteral("measurement_environment"), environment);
    // One bad parameter refuses the whole event: nothing is dropped quietly.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        if (!isValidParameterKey(it.key()) || !isValidParameterValue(it.value())) return std::nullopt;

    QJsonObject parameterObject;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        parameterObject.insert(it.key(), it.value());
    const QJsonObject body{{QStringLiteral("client_id"), clientID},
                           {QStringLiteral("event_name"), eventName},
                           {QStringLiteral("parameters"), parameterObject}};

    AnalyticsRequest result;
    result.request = QNetworkRequest(*url);
    // setHeader() also stores the raw form of the header, which is how NetworkDelivery finds it in
    // rawHeaderList().
    result.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    result.request.setRawHeader(QByteArrayLiteral("X-Instant-App-Id"), configuration.appID.toUtf8());
    // Applies when a sender hands the request to QNetworkAccessManager; NetworkDelivery enforces
    // the same-origin rule itself in follow().
    result.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    // NetworkDelivery reads this number back as the limit for its whole exchange, 10,000 ms, and
    // not as a limit on idle time.
    result.request.setTransferTimeout(int(transferTimeout.count()));
    result.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return result;
}

} // namespace AnalyticsRequests

// Restores the saved state without emitting a signal or sending anything; the first events wait
// for recordAppOpened() or another record call. The preferences are held by reference and must
// outlive this object.
ActivationCoordinator::ActivationCoordinator(Preferences& preferences, AnalyticsConfiguration configuration,
                                             AnalyticsSender sender, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_configuration(std::move(configuration)),
      m_sender(std::move(sender)), m_consentGeneration(QUuid::createUuid()),
      m_sessionKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    if (!m_sender) m_sender = networkSender();
    m_hasAnalyticsChoice = m_preferences.boolValue(analyticsChoiceKey, false);
    // A stored "enabled" counts only together with a stored answer, so without one analytics stay
    // off.
    m_analyticsEnabled = m_hasAnalyticsChoice && m_preferences.boolValue(analyticsEnabledKey, false);
    // Steps are stored by raw name. A name with no matching enum value is skipped here, and
    // disappears from the store when persistCompletedSteps() next writes the list.
    for (const QString& name : m_preferences.stringListValue(completedStepsKey))
        if (const std::optional<ActivationStep> step = rivora::fromRawValue<ActivationStep>(name))
            m_completedSteps.insert(*step);
    const QStringList sent = m_preferences.stringListValue(sentEventsKey);
    m_sentEvents = QSet<QString>(sent.cbegin(), sent.cend());
}

ActivationCoordinator::~ActivationCoordinator()
{
    // Outcomes still under way belong to no one now.
    m_consentGeneration = QUuid();
    // The deliveries are children and would be deleted by ~QObject() anyway, but only after the
    // members are gone. Until then the QPointer in each callback still finds this object, so a
    // callback set off by the deletion reaches finishDelivery() and is turned away by the null
    // generation.
    const QList<QPointer<QObject>> deliveries = m_deliveries.values();
    m_deliveries.clear();
    for (const QPointer<QObject>& delivery : deliveries)
        delete delivery.data();
}

void ActivationCoordinator::setAnalyticsEnabled(bool enabled)
{
    // Both comparisons need the old state, so they come before the assignments. A first answer of
    // "no" changes the choice but not the enabled flag, and emits one signal.
    const bool choiceChanged = !m_hasAnalyticsChoice;
    const bool enabledChanged = m_analyticsEnabled != enabled;
    m_hasAnalyticsChoice = true;
    m_analyticsEnabled = enabled;
    m_preferences.setValue(analyticsChoiceKey, true);
    m_preferences.setValue(analyticsEnabledKey, enabled);

    if (!enabled) {
        // The generation changes before the deliveries are deleted, so an outcome arriving during
        // the deletion is already out of date. The list is copied and the hash cleared first, so
        // that nothing alters the container being walked.
        m_consentGeneration = QUuid::createUuid();
        const QList<QPointer<QObject>> deliveries = m_deliveries.values();
        m_deliveries.clear();
        m_inFlightEvents.clear();
        for (const QPointer<QObject>& delivery : deliveries)
            delete delivery.data();
        m_preferences.remove(clientIDKey);
        // With the identifier and the sent keys gone, a later opt-in counts as a new installation:
        // app_first_open goes out again under a new client id. Completed steps are kept.
        m_sentEvents.clear();
        m_preferences.remove(sentEventsKey);
    }
    // Signals follow once all state is final, so slots read the new values. If a slot opts out
    // again, the calls made by recordAppOpened() still stop at the consent check in record().
    if (choiceChanged) Q_EMIT hasAnalyticsChoiceChanged(true);
    if (enabledChanged) Q_EMIT analyticsEnabledChanged(enabled);
    if (enabled) recordAppOpened();
}

void ActivationCoordinator::record(ActivationEvent event, const QMap<QString, QString>& parameters,
                                   const QString& dedupeKey)
{
    qCInfo(activationLog, "Activation milestone: %s", qUtf8Printable(raw(event)));
    // Milestones without consent are not kept for later.
    if (!m_analyticsEnabled) return;
    // The key alone decides: a second call with the same key but other parameters is dropped. A
    // failed delivery leaves neither set holding the key, so the next call with it tries again;
    // there is no retry without such a call.
    if (m_sentEvents.contains(dedupeKey) || m_inFlightEvents.contains(dedupeKey)) return;
    m_inFlightEvents.insert(dedupeKey);

    const std::optional<AnalyticsRequest> request = makeAnalyticsRequest(event, parameters);
    if (!request) {
        // Releases the key, or a refused request would block this milestone for the rest of the
        // run.
        m_inFlightEvents.remove(dedupeKey);
        return;
    }
    // This object is the delivery's handle: deleting it cancels the transfer. It is stored before
    // the sender runs, so that a sender which calls back at once finds its entry in
    // finishDelivery() and leaves no stale one behind.
    auto* delivery = new QObject(this);
    m_deliveries.insert(dedupeKey, delivery);
    m_sender(*request, delivery,
             [coordinator = QPointer<ActivationCoordinator>(this), event, dedupeKey,
              generation = m_consentGeneration](const AnalyticsResponse& response) {
                 if (coordinator) coordinator->finishDelivery(event, dedupeKey, generation, response);
             });
}

std::optional<AnalyticsRequest>
ActivationCoordinator::makeAnalyticsRequest(ActivationEvent event, const QMap<QString, QString>& parameters)
{
    // make() checks the same again, but checking first keeps an unusable configuration from
    // creating and storing a client identifier.
    if (!AnalyticsRequests::eventsURL(m_configuration.serviceURL) || m_configuration.appID.isEmpty())
        return std::nullopt;
    // The installation's identifier is made on the first event that goes out.
    std::optional<QString> clientID =
        AnalyticsRequests::clientIdentifier(m_preferences.stringValue(clientIDKey, QString()));
    if (!clientID) {
        clientID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        m_preferences.setValue(clientIDKey, *clientID);
    }
    std::optional<QString> storedEnvironment;
    if (m_preferences.contains(measurementEnvironmentKey))
        storedEnvironment = m_preferences.stringValue(measurementEnvironmentKey, QString());
    return AnalyticsRequests::make(m_configuration, *clientID, raw(event), parameters,
                                   AnalyticsRequests::measurementEnvironment(storedEnvironment));
}

void ActivationCoordinator::finishDelivery(ActivationEvent event, const QString& dedupeKey,
                                           const QUuid& generation, const AnalyticsResponse& response)
{
    // Only the consent under which the delivery started may hear its outcome.
    if (generation != m_consentGeneration) return;
    // Only 204 is an acceptance. A 200 leaves the key unsent, so the milestone may be posted again
    // later.
    const bool accepted = m_analyticsEnabled && response.statusCode == 204;
    if (!response.statusCode) {
        qCDebug(activationLog, "Activation event delivery failed: %s", qUtf8Printable(response.error));
    } else if (!accepted) {
        qCDebug(activationLog, "Activation event was not accepted.");
    } else {
        // The key joins the sent set before it leaves the in-flight set, so an accepted milestone
        // stays blocked throughout.
        m_sentEvents.insert(dedupeKey);
        persistSentEvents();
        qCInfo(activationLog, "Activation event accepted: %s", qUtf8Printable(raw(event)));
    }
    m_inFlightEvents.remove(dedupeKey);
    // deleteLater() and not delete, because NetworkDelivery::report(), a method of this object's
    // child, may still be on the call stack.
    if (const QPointer<QObject> delivery = m_deliveries.take(dedupeKey)) delivery->deleteLater();
    // Comes after the key and the handle are cleared, so a slot may record a failed milestone
    // again at once.
    Q_EMIT deliveryFinished(dedupeKey, accepted);
}

void ActivationCoordinator::persistSentEvents()
{
    QStringList keys;
    // A session key differs in every run, so storing it could never prevent a repeat and would
    // only lengthen the list.
    for (const QString& key : std::as_const(m_sentEvents))
        if (!key.startsWith(sessionKeyPrefix)) keys.append(key);
    // QSet has no fixed order; sorting gives the same set the same stored list.
    std::sort(keys.begin(), keys.end());
    m_preferences.setValue(sentEventsKey, keys);
}

void ActivationCoordinator::persistCompletedSteps()
{
    QStringList names;
    for (ActivationStep step : std::as_const(m_completedSteps))
        names.append(raw(step));
    std::sort(names.begin(), names.end());
    m_preferences.setValue(completedStepsKey, names);
}

// The event is recorded even when the step was already done. That gives a milestone which failed,
// or came before the user agreed, another chance; record() stops real repeats.
void ActivationCoordinator::complete(ActivationStep step, std::optional<ActivationEvent> event,
                                     std::optional<QString> dedupeKey)
{
    const bool isNew = !m_completedSteps.contains(step);
    if (isNew) {
        m_completedSteps.insert(step);
        persistCompletedSteps();
        qCInfo(activationLog, "Activation step completed: %s", qUtf8Printable(raw(step)));
        Q_EMIT completedStepsChanged();
    }
    if (event) record(*event, {}, dedupeKey.value_or(raw(*event)));
    // Checked on each call, not just when a step is new, for the same reason: with all five steps
    // done before opting in, the next complete() still sends onboarding_completed.
    if (m_completedSteps.size() == stepCount)
        record(ActivationEvent::onboardingCompleted, {}, raw(ActivationEvent::onboardingCompleted));
}

// The dedupe key holds the template's id, so two templates give two events and the same one opened
// twice gives one.
void ActivationCoordinator::recordTemplateOpened(rivora::RivoraTemplateID templateID)
{
    complete(ActivationStep::startProject);
    const QString id = rivora::rawValue(templateID);
    record(ActivationEvent::templateOpened, {{QStringLiteral("template_id"), id}},
           QStringLiteral("template_opened:") + id);
}

// The two events differ in their keys. A first "png" export sends both; once those are accepted, a
// later "csv_inputs" export sends only export_completed. A format that is empty or too long
// refuses the events, yet the step is still marked done.
void ActivationCoordinator::recordExportCompleted(const QString& format)
{
    complete(ActivationStep::exportProject);
    const QMap<QString, QString> parameters{{QStringLiteral("export_format"), format}};
    record(ActivationEvent::firstExportCompleted, parameters, raw(ActivationEvent::firstExportCompleted));
    record(ActivationEvent::exportCompleted, parameters, QStringLiteral("export_completed:") + format);
}

// Can be called for each window that opens: the first key holds across runs and the second for
// this run, so repeats are dropped in record().
void ActivationCoordinator::recordAppOpened()
{
    record(ActivationEvent::appFirstOpen, {}, raw(ActivationEvent::appFirstOpen));
    record(ActivationEvent::appSessionStarted, {}, sessionKeyPrefix + m_sessionKey);
}

// A blank project, a template and an example all finish the same step, so the step is completed
// without an event and each caller records its own.
void ActivationCoordinator::recordProjectCreated()
{
    complete(ActivationStep::startProject);
    record(ActivationEvent::projectCreated, {}, raw(ActivationEvent::projectCreated));
}

void ActivationCoordinator::recordExampleOpened()
{
    complete(ActivationStep::startProject);
    record(ActivationEvent::exampleOpened, {}, raw(ActivationEvent::exampleOpened));
}

void ActivationCoordinator::recordProjectSummary(bool hasProductionData, bool hasItems,
                                                 int actionablePreflightCount)
{
    // A step once completed stays so, even if a later summary no longer meets the condition.
    if (hasProductionData)
        complete(ActivationStep::reviewProductionData, ActivationEvent::productionDataCompleted);
    // An empty project has nothing to complain about, so a count of 0 passes only when there are
    // items.
    if (hasItems && actionablePreflightCount == 0)
        complete(ActivationStep::passPreflight, ActivationEvent::preflightPassed);
}

void ActivationCoordinator::isAnalyticsChoicePending(std::chrono::milliseconds delay, QObject* context,
                                                     std::function<void(bool pending)> answer)
{
    // This answer arrives before the function returns; the other one comes from the event loop.
    if (m_hasAnalyticsChoice) {
        answer(false);
        return;
    }
    QTimer::singleShot(delay, context,
                       [coordinator = QPointer<ActivationCoordinator>(this), answer = std::move(answer)] {
                           // Reads the state when the timer fires, so a choice made during the
                           // delay counts. If the coordinator is gone the answer is false.
                           answer(coordinator && !coordinator->hasAnalyticsChoice());
                       });
}

void ActivationCoordinator::resetChecklist()
{
    // Removed before the early return, because the store may hold names the constructor skipped
    // while the set in memory is empty.
    m_preferences.remove(completedStepsKey);
    if (m_completedSteps.isEmpty()) return;
    m_completedSteps.clear();
    Q_EMIT completedStepsChanged();
}

namespace {

// One delivery over a connection of its own (see rivora::HttpExchange), so
// that every byte of the answer is counted and read by the same reader, to
// the same rules, as the update check's: the head is read up to the answer
// limit, and a body is never read. Any status but 204 and the redirects is
// decided as soon as its line has come, and the connection closed; a 204 only
// once its whole head has come and is valid, a redirect once its Location
// has. It reports once, on the GUI thread, within the request's time-out from
// its start, whatever the service sends; nothing once `delivery` is gone (the
// delivery is its parent).
class NetworkDelivery final : public QObject {
public:
    NetworkDelivery(const AnalyticsRequest& request, QObject* delivery,
                    std::function<void(const AnalyticsResponse&)> done)
        : QObject(delivery), m_request(request), m_done(std::move(done))
    {
        // In Qt a transfer timeout of 0 means none; the default takes its place so that a delivery
        // cannot run without a limit.
        const int timeout = m_request.request.transferTimeout() > 0
                                ? m_request.request.transferTimeout()
                                : int(AnalyticsRequests::transferTimeout.count());
        // Created before send(), because report() stops it. A redirect replaces the exchange but
        // not this limit, so all hops share one span.
        m_deadline = new rivora::TimeLimit(
            std::chrono::milliseconds(timeout),
            [this, timeout] {
                report(
                    {std::nullopt, QStringLiteral("The analytics service did not answer within %1 seconds.")
                                       .arg(timeout / 1000)});
            },
            this);
        send(m_request.request.url());
    }

private:
    using Failure = rivora::HttpExchange::Failure;

    // Redirects within the service's origin one delivery follows.
    static constexpr int maximumRedirects = 5;

    void send(const QUrl& url)
    {
        closeExchange();
        // Cleared for each hop; otherwise an oversized head on the new connection could be judged
        // by the previous redirect's status.
        m_status = 0;
        rivora::HttpExchange::Handlers handlers;
        handlers.status = [this](int code) {
            m_status = code;
            // A redirect needs its headers, an acceptance the whole answer;
            // any other answer is refused now.
            if (code != 204 && !isRedirect(code)) report({code, QString()});
        };
        handlers.head = [this](const rivora::HttpHead& head) {
            if (isRedirect(head.status)) follow(head);
        };
        // A 204 has no body: its answer ends with its head.
        handlers.body = [](const QByteArray&) {};
        handlers.end = [this] { report({m_status, QString()}); };
        handlers.failure = [this](Failure failure, const QString& detail) {
            // Here the status is known and is reported, which finishDelivery() treats as not
            // accepted. A 204 with an oversized head falls to the next branch and is reported
            // without a status, so it does not count as accepted either.
            if (failure == Failure::headTooLarge && isRedirect(m_status))
                // A redirect whose headers pass the limit is not followed.
                report({m_status, QString()});
            else if (failure == Failure::notHttp || failure == Failure::headTooLarge)
                report({std::nullopt, QStringLiteral("The analytics service did not answer in HTTP.")});
            else
                report({std::nullopt, detail});
        };
        // Copied from the request for every hop, so a followed redirect carries the same headers
        // and body as the first post.
        QList<std::pair<QByteArray, QByteArray>> fields;
        for (const QByteArray& name : m_request.request.rawHeaderList())
            fields.append({name, m_request.request.rawHeader(name)});
        m_exchange =
            new rivora::HttpExchange({"POST", url, fields, m_request.body},
                                     AnalyticsRequests::maximumAnswerBytes, std::move(handlers), this);
    }

    // These two codes oblige the client to repeat method and body, which send() does. A 301, 302
    // or 303 is reported as the final status.
    static bool isRedirect(int code) { return code == 307 || code == 308; }

    // A redirect is followed only within the service's origin.
    void follow(const rivora::HttpHead& head)
    {
        const QUrl& url = m_exchange->url();
        // A relative Location resolves against the current hop's address. A missing one gives an
        // invalid URL, which is refused below.
        const QUrl target =
            head.hasField("location") ? url.resolved(QUrl::fromEncoded(head.field("location"))) : QUrl();
        // Ports compare as written: port() is -1 when none is given, so a target that spells out
        // 443 differs from an address without a port.
        const bool sameOrigin = target.isValid() && target.scheme() == url.scheme() &&
                                target.host() == url.host() && target.port() == url.port();
        // The counter grows only for same-origin targets: the fifth redirect is followed, the
        // sixth is reported with its status.
        if (!sameOrigin || ++m_redirects > maximumRedirects)
            report({head.status, QString()});
        else
            send(target);
    }

    void closeExchange()
    {
        if (!m_exchange) return;
        // May run inside one of the exchange's own handlers, so the object is closed now but
        // deleted later from the event loop.
        m_exchange->close();
        m_exchange->deleteLater();
        m_exchange = nullptr;
    }

    void report(const AnalyticsResponse& response)
    {
        // deleteLater() keeps the object alive for a while, so a second outcome could still
        // arrive; the first one wins.
        if (m_reported) return;
        m_reported = true;
        m_deadline->stop();
        closeExchange();
        deleteLater();
        // Runs last: the callback leads to finishDelivery() and its slots, and by then the
        // deadline and the connection are already shut.
        m_done(response);
    }

    AnalyticsRequest m_request;
    std::function<void(const AnalyticsResponse&)> m_done;
    rivora::TimeLimit* m_deadline = nullptr;
    QPointer<rivora::HttpExchange> m_exchange;
    // The status of the answer being read; 0 until its line has come.
    int m_status = 0;
    int m_redirects = 0;
    bool m_reported = false;
};

} // namespace

AnalyticsSender ActivationCoordinator::networkSender()
{
    return [](const AnalyticsRequest& request, QObject* delivery,
              std::function<void(const AnalyticsResponse&)> done) {
        // No pointer is kept: the object belongs to the delivery, and goes either with it or
        // through its own deleteLater() after reporting.
        new NetworkDelivery(request, delivery, std::move(done));
    };
}

} // namespace tarvelo
