#pragma once

#include <RivoraCore/JsonCoding.h>
#include <RivoraCore/RivoraTemplate.h>

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvelo {

class Preferences;

Q_DECLARE_LOGGING_CATEGORY(activationLog)

// The five Quick Start steps, in the checklist's order.
enum class ActivationStep {
    startProject,
    addFirstSymbol,
    reviewProductionData,
    passPreflight,
    exportProject
};

// The usage milestones; the raw value is the event name the analytics
// service receives.
enum class ActivationEvent {
    appFirstOpen,
    exampleOpened,
    templateOpened,
    projectCreated,
    firstSymbolAdded,
    productionDataCompleted,
    preflightPassed,
    exportCompleted,
    firstExportCompleted,
    appSessionStarted,
    shareImageCopied,
    onboardingCompleted,
};

inline size_t qHash(ActivationStep step, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(step), seed);
}

// Where analytics go. Both values are build settings that ship empty; while
// either is missing nothing is ever sent.
struct AnalyticsConfiguration {
    QUrl serviceURL;
    QString appID;

    // The values this build was configured with.
    static AnalyticsConfiguration built();
};

// One analytics event, ready to post.
struct AnalyticsRequest {
    QNetworkRequest request;
    QByteArray body;
};

// How a delivery ended: the HTTP status the service answered, or none and
// the transport error's description.
struct AnalyticsResponse {
    std::optional<int> statusCode;
    QString error;
};

// Carries one request to the analytics service and calls `done` once, on the
// GUI thread, with the outcome. `delivery` lives as long as the delivery
// matters: once it is destroyed the sender may abandon the transfer and need
// not call `done`.
using AnalyticsSender = std::function<void(const AnalyticsRequest& request, QObject* delivery,
                                           std::function<void(const AnalyticsResponse&)> done)>;

// Builds analytics requests from their parts; reads and writes nothing.
namespace AnalyticsRequests {
// Longest parameter key and value; values count user-perceived characters.
inline constexpr int maximumKeyLength = 40;
inline constexpr int maximumValueLength = 100;
// The whole delivery, redirects included, ends after this long.
inline constexpr std::chrono::milliseconds transferTimeout{10'000};
// The most of an answer a delivery reads: the status decides, and a body is
// never read.
inline constexpr qint64 maximumAnswerBytes = 64 * 1024;

// "qa" or "production": from TARVELO_MEASUREMENT_ENVIRONMENT when that is
// set (even empty), else from `storedSetting`.
QString measurementEnvironment(const std::optional<QString>& storedSetting);
// The events address below the service address: https only (plain http
// only to this machine's loopback address); none when unusable.
std::optional<QUrl> eventsURL(const QUrl& serviceURL);
bool isValidParameterKey(const QString& key);
bool isValidParameterValue(const QString& value);
// The stored client identifier as sent (lower case), or none when it is
// not a UUID.
std::optional<QString> clientIdentifier(const QString& stored);
// The request for one event with the parameters every event carries added;
// none when the configuration is unusable or a parameter is invalid.
std::optional<AnalyticsRequest> make(const AnalyticsConfiguration& configuration, const QString& clientID,
                                     const QString& eventName, QMap<QString, QString> parameters,
                                     const QString& environment);
} // namespace AnalyticsRequests

// The program's one onboarding object: it follows a new user through the
// five Quick Start steps and records usage milestones, sending a milestone
// to the analytics service only after the user agreed, and at most once per
// dedupe key while analytics stay on. The application makes it at start-up
// and hands it to every window; the windows report their milestones here
// and the checklist and consent views observe it.
//
// Its state lives in the preferences under the "activation." keys. Every
// member runs on the GUI thread.
class ActivationCoordinator final : public QObject {
    Q_OBJECT

public:
    static constexpr int stepCount = 5;

    static inline const QString analyticsChoiceKey = QStringLiteral("activation.analyticsChoice.v1");
    static inline const QString analyticsEnabledKey = QStringLiteral("activation.analyticsEnabled.v1");
    static inline const QString completedStepsKey = QStringLiteral("activation.completedSteps.v1");
    static inline const QString sentEventsKey = QStringLiteral("activation.sentEvents.v1");
    static inline const QString clientIDKey = QStringLiteral("activation.analyticsClientID.v1");
    // The measurement environment chosen in the settings store, when the
    // process environment names none.
    static inline const QString measurementEnvironmentKey = QStringLiteral("TarveloMeasurementEnvironment");
    // Dedupe keys of session milestones begin so; they are never stored.
    static inline const QString sessionKeyPrefix = QStringLiteral("session:");

    // The sender defaults to networkSender().
    explicit ActivationCoordinator(Preferences& preferences,
                                   AnalyticsConfiguration configuration = AnalyticsConfiguration::built(),
                                   AnalyticsSender sender = {}, QObject* parent = nullptr);
    ~ActivationCoordinator() override;

    bool analyticsEnabled() const { return m_analyticsEnabled; }
    // The user answered the analytics question, either way.
    bool hasAnalyticsChoice() const { return m_hasAnalyticsChoice; }
    const QSet<ActivationStep>& completedSteps() const { return m_completedSteps; }
    int completedStepCount() const { return int(m_completedSteps.size()); }
    bool isCompleted(ActivationStep step) const { return m_completedSteps.contains(step); }

    // Dedupe keys the service accepted, and those on their way.
    const QSet<QString>& sentEvents() const { return m_sentEvents; }
    const QSet<QString>& inFlightEvents() const { return m_inFlightEvents; }
    // Made once per run; the session milestone's key ends with it.
    const QString& sessionKey() const { return m_sessionKey; }

    // Records the user's answer. Opting out forgets the client identifier
    // and the delivered milestones and drops deliveries under way; opting in
    // sends the first-open and session milestones.
    void setAnalyticsEnabled(bool enabled);

    // Logs a milestone and sends it when analytics are on and the key was
    // neither delivered nor is on its way.
    void record(ActivationEvent event, const QMap<QString, QString>& parameters, const QString& dedupeKey);
    // Marks a step done and records the event given with it (under its raw
    // value when no key is given).
    void complete(ActivationStep step, std::optional<ActivationEvent> event = std::nullopt,
                  std::optional<QString> dedupeKey = std::nullopt);
    void recordTemplateOpened(rivora::RivoraTemplateID templateID);
    // "pdf_production", "png", "jpeg", "csv_inputs" or "csv_monitors".
    void recordExportCompleted(const QString& format);

    // What the windows report, each a fixed sequence of the calls above.
    // The program was opened: the welcome window's start-up, an editor window.
    void recordAppOpened();
    // A new blank project was made (command or new-project sheet).
    void recordProjectCreated();
    void recordExampleOpened();
    // An editor's summary of its project: when it opens and whenever it changes.
    void recordProjectSummary(bool hasProductionData, bool hasItems, int actionablePreflightCount);

    // Answers after `delay` whether the analytics question is still open;
    // at once (false) when it was answered. No answer comes once `context`
    // is gone.
    void isAnalyticsChoicePending(std::chrono::milliseconds delay, QObject* context,
                                  std::function<void(bool pending)> answer);

    // Empties the checklist; delivered milestones stay delivered.
    void resetChecklist();

    // Posts over a connection of each delivery's own, following only
    // redirects (307, 308) within the service's origin. A 204 counts once its
    // whole answer has been read and is valid, to the rules of the update
    // check's reader; any other status decides as soon as its line has come.
    // At most maximumAnswerBytes of an answer are read, the rest never, and
    // the whole delivery ends within the transfer timeout (which is never
    // reported before it is up).
    static AnalyticsSender networkSender();

Q_SIGNALS:
    void analyticsEnabledChanged(bool enabled);
    void hasAnalyticsChoiceChanged(bool hasChoice);
    void completedStepsChanged();
    // A delivery came back under the current consent; `accepted` when the
    // service took it.
    void deliveryFinished(const QString& dedupeKey, bool accepted);

private:
    std::optional<AnalyticsRequest> makeAnalyticsRequest(ActivationEvent event,
                                                         const QMap<QString, QString>& parameters);
    void finishDelivery(ActivationEvent event, const QString& dedupeKey, const QUuid& generation,
                        const AnalyticsResponse& response);
    void persistSentEvents();
    void persistCompletedSteps();

    Preferences& m_preferences;
    AnalyticsConfiguration m_configuration;
    AnalyticsSender m_sender;
    bool m_analyticsEnabled = false;
    bool m_hasAnalyticsChoice = false;
    QSet<ActivationStep> m_completedSteps;
    QSet<QString> m_sentEvents;
    QHash<QString, QPointer<QObject>> m_deliveries;
    // Replaced by every opt-out: an outcome that arrives under another
    // generation changes nothing.
    QUuid m_consentGeneration;
    QString m_sessionKey;
    QSet<QString> m_inFlightEvents;
};

} // namespace tarvelo

template <> struct rivora::RawValueEnum<tarvelo::ActivationStep> {
    static constexpr std::array<std::pair<tarvelo::ActivationStep, const char*>, 5> cases{{
        {tarvelo::ActivationStep::startProject, "start_project"},
        {tarvelo::ActivationStep::addFirstSymbol, "add_first_symbol"},
        {tarvelo::ActivationStep::reviewProductionData, "review_production_data"},
        {tarvelo::ActivationStep::passPreflight, "pass_preflight"},
        {tarvelo::ActivationStep::exportProject, "export_project"},
    }};
};

template <> struct rivora::RawValueEnum<tarvelo::ActivationEvent> {
    static constexpr std::array<std::pair<tarvelo::ActivationEvent, const char*>, 12> cases{{
        {tarvelo::ActivationEvent::appFirstOpen, "app_first_open"},
        {tarvelo::ActivationEvent::exampleOpened, "example_opened"},
        {tarvelo::ActivationEvent::templateOpened, "template_opened"},
        {tarvelo::ActivationEvent::projectCreated, "project_created"},
        {tarvelo::ActivationEvent::firstSymbolAdded, "first_symbol_added"},
        {tarvelo::ActivationEvent::productionDataCompleted, "production_data_completed"},
        {tarvelo::ActivationEvent::preflightPassed, "preflight_passed"},
        {tarvelo::ActivationEvent::exportCompleted, "export_completed"},
        {tarvelo::ActivationEvent::firstExportCompleted, "first_export_completed"},
        {tarvelo::ActivationEvent::appSessionStarted, "app_session_started"},
        {tarvelo::ActivationEvent::shareImageCopied, "share_image_copied"},
        {tarvelo::ActivationEvent::onboardingCompleted, "onboarding_completed"},
    }};
};
