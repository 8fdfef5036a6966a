#include "services/ActivationCoordinator.h"

#include "editing/Preferences.h"

#include <RivoraUpdate/UpdateVersions.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslSocket>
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
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString versionText(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("unknown") : text;
}

} // namespace

AnalyticsConfiguration AnalyticsConfiguration::built()
{
    return {QUrl(QStringLiteral(TARVELO_ANALYTICS_SERVICE_URL), QUrl::StrictMode),
            QStringLiteral(TARVELO_ANALYTICS_APP_ID)};
}

namespace AnalyticsRequests {

QString measurementEnvironment(const std::optional<QString>& storedSetting)
{
    static const char variable[] = "TARVELO_MEASUREMENT_ENVIRONMENT";
    const QString chosen = qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable)
                                                               : storedSetting.value_or(QString());
    const QString value = chosen.trimmed().toLower();
    return value == u"qa" || value == u"test" ? QStringLiteral("qa") : QStringLiteral("production");
}

std::optional<QUrl> eventsURL(const QUrl& serviceURL)
{
    if (!serviceURL.isValid() || serviceURL.host().isEmpty()) return std::nullopt;
    const QString scheme = serviceURL.scheme();
    if (scheme != u"https" && !(scheme == u"http" && isLoopback(serviceURL))) return std::nullopt;
    QUrl url = serviceURL;
    QString path = url.path();
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + QStringLiteral("v1/analytics/events"));
    return url;
}

bool isValidParameterKey(const QString& key)
{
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
    result.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    result.request.setRawHeader(QByteArrayLiteral("X-Instant-App-Id"), configuration.appID.toUtf8());
    result.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    result.request.setTransferTimeout(int(transferTimeout.count()));
    result.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return result;
}

} // namespace AnalyticsRequests

ActivationCoordinator::ActivationCoordinator(Preferences& preferences, AnalyticsConfiguration configuration,
                                             AnalyticsSender sender, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_configuration(std::move(configuration)),
      m_sender(std::move(sender)), m_consentGeneration(QUuid::createUuid()),
      m_sessionKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    if (!m_sender) m_sender = networkSender();
    m_hasAnalyticsChoice = m_preferences.boolValue(analyticsChoiceKey, false);
    m_analyticsEnabled = m_hasAnalyticsChoice && m_preferences.boolValue(analyticsEnabledKey, false);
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
    const QList<QPointer<QObject>> deliveries = m_deliveries.values();
    m_deliveries.clear();
    for (const QPointer<QObject>& delivery : deliveries)
        delete delivery.data();
}

void ActivationCoordinator::setAnalyticsEnabled(bool enabled)
{
    const bool choiceChanged = !m_hasAnalyticsChoice;
    const bool enabledChanged = m_analyticsEnabled != enabled;
    m_hasAnalyticsChoice = true;
    m_analyticsEnabled = enabled;
    m_preferences.setValue(analyticsChoiceKey, true);
    m_preferences.setValue(analyticsEnabledKey, enabled);

    if (!enabled) {
        m_consentGeneration = QUuid::createUuid();
        const QList<QPointer<QObject>> deliveries = m_deliveries.values();
        m_deliveries.clear();
        m_inFlightEvents.clear();
        for (const QPointer<QObject>& delivery : deliveries)
            delete delivery.data();
        m_preferences.remove(clientIDKey);
        m_sentEvents.clear();
        m_preferences.remove(sentEventsKey);
    }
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
    if (m_sentEvents.contains(dedupeKey) || m_inFlightEvents.contains(dedupeKey)) return;
    m_inFlightEvents.insert(dedupeKey);

    const std::optional<AnalyticsRequest> request = makeAnalyticsRequest(event, parameters);
    if (!request) {
        m_inFlightEvents.remove(dedupeKey);
        return;
    }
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
    const bool accepted = m_analyticsEnabled && response.statusCode == 204;
    if (!response.statusCode) {
        qCDebug(activationLog, "Activation event delivery failed: %s", qUtf8Printable(response.error));
    } else if (!accepted) {
        qCDebug(activationLog, "Activation event was not accepted.");
    } else {
        m_sentEvents.insert(dedupeKey);
        persistSentEvents();
        qCInfo(activationLog, "Activation event accepted: %s", qUtf8Printable(raw(event)));
    }
    m_inFlightEvents.remove(dedupeKey);
    if (const QPointer<QObject> delivery = m_deliveries.take(dedupeKey)) delivery->deleteLater();
    Q_EMIT deliveryFinished(dedupeKey, accepted);
}

void ActivationCoordinator::persistSentEvents()
{
    QStringList keys;
    for (const QString& key : std::as_const(m_sentEvents))
        if (!key.startsWith(sessionKeyPrefix)) keys.append(key);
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
    if (m_completedSteps.size() == stepCount)
        record(ActivationEvent::onboardingCompleted, {}, raw(ActivationEvent::onboardingCompleted));
}

void ActivationCoordinator::recordTemplateOpened(rivora::RivoraTemplateID templateID)
{
    complete(ActivationStep::startProject);
    const QString id = rivora::rawValue(templateID);
    record(ActivationEvent::templateOpened, {{QStringLiteral("template_id"), id}},
           QStringLiteral("template_opened:") + id);
}

void ActivationCoordinator::recordExportCompleted(const QString& format)
{
    complete(ActivationStep::exportProject);
    const QMap<QString, QString> parameters{{QStringLiteral("export_format"), format}};
    record(ActivationEvent::firstExportCompleted, parameters, raw(ActivationEvent::firstExportCompleted));
    record(ActivationEvent::exportCompleted, parameters, QStringLiteral("export_completed:") + format);
}

void ActivationCoordinator::recordAppOpened()
{
    record(ActivationEvent::appFirstOpen, {}, raw(ActivationEvent::appFirstOpen));
    record(ActivationEvent::appSessionStarted, {}, sessionKeyPrefix + m_sessionKey);
}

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
    if (hasProductionData)
        complete(ActivationStep::reviewProductionData, ActivationEvent::productionDataCompleted);
    if (hasItems && actionablePreflightCount == 0)
        complete(ActivationStep::passPreflight, ActivationEvent::preflightPassed);
}

void ActivationCoordinator::isAnalyticsChoicePending(std::chrono::milliseconds delay, QObject* context,
                                                     std::function<void(bool pending)> answer)
{
    if (m_hasAnalyticsChoice) {
        answer(false);
        return;
    }
    QTimer::singleShot(delay, context,
                       [coordinator = QPointer<ActivationCoordinator>(this), answer = std::move(answer)] {
                           answer(coordinator && !coordinator->hasAnalyticsChoice());
                       });
}

void ActivationCoordinator::resetChecklist()
{
    m_preferences.remove(completedStepsKey);
    if (m_completedSteps.isEmpty()) return;
    m_completedSteps.clear();
    Q_EMIT completedStepsChanged();
}

namespace {

// One delivery over a connection of its own, in HTTP/1.1 written here so that
// every byte of the answer is counted: the status line, and the headers only
// where a redirect needs its Location, are read up to the answer limit; the
// connection is closed as soon as the status is known, and a body is never
// read. It reports once, on the GUI thread, within the request's time-out
// from its start, whatever the service sends; nothing once `delivery` is
// gone (the delivery is its parent).
class NetworkDelivery final : public QObject {
public:
    NetworkDelivery(const AnalyticsRequest& request, QObject* delivery,
                    std::function<void(const AnalyticsResponse&)> done)
        : QObject(delivery), m_request(request), m_done(std::move(done)), m_deadline(new QTimer(this))
    {
        const int timeout = m_request.request.transferTimeout() > 0
                                ? m_request.request.transferTimeout()
                                : int(AnalyticsRequests::transferTimeout.count());
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, [this, timeout] {
            report({std::nullopt, QStringLiteral("The analytics service did not answer within %1 seconds.")
                                      .arg(timeout / 1000)});
        });
        m_deadline->start(timeout);
        send(m_request.request.url());
    }

private:
    // Redirects within the service's origin one delivery follows.
    static constexpr int maximumRedirects = 5;

    void send(const QUrl& url)
    {
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
        }
        m_url = url;
        m_answer.clear();
        m_start = 0;
        m_socket = new QSslSocket(this);
        // The socket holds no more of the answer than is ever read of it.
        m_socket->setReadBufferSize(AnalyticsRequests::maximumAnswerBytes);
        const bool secure = url.scheme() == u"https";
        connect(m_socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this,
                &NetworkDelivery::writeRequest);
        connect(m_socket, &QSslSocket::readyRead, this, &NetworkDelivery::readAnswer);
        connect(m_socket, &QSslSocket::errorOccurred, this, [this] {
            // What came before the connection ended may still decide.
            if (!readAnswer()) report({std::nullopt, m_socket->errorString()});
        });
        if (secure)
            m_socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
        else
            m_socket->connectToHost(url.host(), quint16(url.port(80)));
    }

    void writeRequest()
    {
        QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (m_url.hasQuery()) target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':')) host = '[' + host + ']';
        if (m_url.port() != -1) host += ':' + QByteArray::number(m_url.port());
        QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const QByteArray& name : m_request.request.rawHeaderList())
            head += name + ": " + m_request.request.rawHeader(name) + "\r\n";
        head +=
            "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\nConnection: close\r\n\r\n";
        m_socket->write(head + m_request.body);
    }

    bool notHttp()
    {
        report({std::nullopt, QStringLiteral("The analytics service did not answer in HTTP.")});
        return true;
    }

    // Reads what has come, within the limit; whether the delivery is decided
    // or has moved on to a redirect's target.
    bool readAnswer()
    {
        if (m_reported) return true;
        m_answer.append(m_socket->read(AnalyticsRequests::maximumAnswerBytes - m_answer.size()));
        const bool full = m_answer.size() >= AnalyticsRequests::maximumAnswerBytes;
        for (;;) {
            const QByteArray rest = m_answer.mid(m_start);
            const qsizetype lineEnd = rest.indexOf("\r\n");
            if (lineEnd < 0) {
                if (full || !QByteArray("HTTP/").startsWith(rest.left(5))) return notHttp();
                return false;
            }
            // "HTTP/1.1 204 No Content"
            const QList<QByteArray> statusLine = rest.left(lineEnd).split(' ');
            bool isNumber = false;
            const int code = statusLine.value(1).toInt(&isNumber);
            if (!statusLine.value(0).startsWith("HTTP/1.") || !isNumber || code < 100 || code > 999)
                return notHttp();
            const qsizetype headEnd = rest.indexOf("\r\n\r\n");
            // An interim answer (100 Continue) is passed over.
            if (code < 200) {
                if (headEnd < 0) return full ? notHttp() : false;
                m_start += headEnd + 4;
                continue;
            }
            if (code != 307 && code != 308) {
                report({code, QString()});
                return true;
            }
            // A redirect is followed only within the service's origin, and
            // needs its headers for that.
            if (headEnd < 0) {
                if (!full) return false;
                report({code, QString()});
                return true;
            }
            QUrl target;
            for (const QByteArray& line : rest.left(headEnd).split('\n'))
                if (line.toLower().startsWith("location:"))
                    target = m_url.resolved(QUrl::fromEncoded(line.mid(9).trimmed()));
            const bool sameOrigin = target.isValid() && target.scheme() == m_url.scheme() &&
                                    target.host() == m_url.host() && target.port() == m_url.port();
            if (!sameOrigin || ++m_redirects > maximumRedirects) {
                report({code, QString()});
                return true;
            }
            send(target);
            return true;
        }
    }

    void report(const AnalyticsResponse& response)
    {
        if (m_reported) return;
        m_reported = true;
        m_deadline->stop();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        deleteLater();
        m_done(response);
    }

    AnalyticsRequest m_request;
    std::function<void(const AnalyticsResponse&)> m_done;
    QTimer* m_deadline;
    QUrl m_url;
    QSslSocket* m_socket = nullptr;
    // The answer as read so far, at most maximumAnswerBytes, and where the
    // status line in it begins (after interim answers).
    QByteArray m_answer;
    qsizetype m_start = 0;
    int m_redirects = 0;
    bool m_reported = false;
};

} // namespace

AnalyticsSender ActivationCoordinator::networkSender()
{
    return [](const AnalyticsRequest& request, QObject* delivery,
              std::function<void(const AnalyticsResponse&)> done) {
        new NetworkDelivery(request, delivery, std::move(done));
    };
}

} // namespace tarvelo
