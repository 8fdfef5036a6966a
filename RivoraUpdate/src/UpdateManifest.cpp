/*
 * Turns the bytes of an update manifest into an UpdateManifest, or throws. The decode function
 * parses the JSON, reads the keys through typed helpers that throw UpdateManifestDecodingError
 * when a value is absent, null or of the wrong type, and then hands the filled struct to validate,
 * which throws UpdateManifestValidationError at the first value that breaks a release rule. A
 * caller of decode gets a manifest only after both stages have passed. The rules come from the
 * caller, or from build-time macros through UpdateReleaseRules::configured.
 */
#include <RivoraUpdate/SemanticVersion.h>
#include <RivoraUpdate/UpdateManifest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace rivora {

UpdateManifestDecodingError::UpdateManifestDecodingError(const QString& message) : UpdateError(message) {}

// The base class is initialised before the member, so arg() has already read fieldName by the time
// it is moved from.
UpdateManifestValidationError::UpdateManifestValidationError(QString fieldName)
    : UpdateError(QStringLiteral("The update manifest contains an invalid %1.").arg(fieldName)),
      m_fieldName(std::move(fieldName))
{
}

UpdateReleaseRules UpdateReleaseRules::configured()
{
    return {.allowedDownloadHost = QStringLiteral(TARVELO_UPDATE_DOWNLOAD_HOST),
            .architecture = QStringLiteral(TARVELO_UPDATE_ARCHITECTURE),
            .packageExtension = QStringLiteral(TARVELO_UPDATE_PACKAGE_EXTENSION)};
}

namespace UpdateManifestDecoder {

namespace {

// Never returns, which lets the helpers go straight on after a failed check: required dereferences
// its iterator knowing that the key exists.
[[noreturn]] void fail(const QString& message)
{
    throw UpdateManifestDecodingError(message);
}

QJsonValue required(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd()) fail(QStringLiteral("No value for the key \"%1\".").arg(key));
    if (it->isNull()) fail(QStringLiteral("The key \"%1\" holds null.").arg(key));
    return *it;
}

QString text(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString()) fail(QStringLiteral("The key \"%1\" does not hold text.").arg(key));
    return value.toString();
}

qint64 integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    // Whole numbers within ±2^53 are exact in a double; anything else cannot
    // be told apart from its neighbours and is refused.
    const double number = value.toDouble();
    constexpr double exactLimit = 9007199254740992.0;
    if (!value.isDouble() || !std::isfinite(number) || number != std::trunc(number) ||
        std::fabs(number) > exactLimit)
        fail(QStringLiteral("The key \"%1\" does not hold a whole number.").arg(key));
    return static_cast<qint64>(number);
}

// Splits on "/" before decoding, so each segment is judged as written: "%2e%2e" decodes to ".."
// and is caught, and an escaped slash does not start a new segment.
bool hasDotSegment(const QString& encodedPath)
{
    for (const QString& segment : encodedPath.split(u'/')) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == u"." || decoded == u"..") return true;
    }
    return false;
}

// The address has to be the one the version implies, not merely one on the right host: for version
// 1.2.0 and an extension of "zip" the only accepted path is "/downloads/Tarvelo-1.2.0.zip".
bool isValidDownloadURL(const UpdateManifest& manifest, const UpdateReleaseRules& rules)
{
    const QUrl& url = manifest.downloadURL;
    const QString expectedPath =
        QStringLiteral("/downloads/Tarvelo-") + manifest.version + u'.' + rules.packageExtension;

    if (url.scheme().isEmpty() || url.scheme().toLower() != u"https") return false;
    if (url.host().isEmpty() || url.host().toLower() != rules.allowedDownloadHost.toLower()) return false;
    // port() is -1 only when the address names no port, so even an explicit ":443" is refused.
    if (url.port() != -1) return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || !url.userInfo().isEmpty()) return false;

    // Compared as written, before percent escapes are decoded, so that an
    // escaped "/" or ".." cannot turn into a different path on the server.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    // The expected path goes through QUrl as well, so that both sides are escaped by the same
    // rules before they are compared.
    QUrl expected;
    expected.setPath(expectedPath, QUrl::DecodedMode);
    if (hasDotSegment(encodedPath) || encodedPath != expected.path(QUrl::FullyEncoded)) return false;

    return !url.hasQuery() && !url.hasFragment();
}

bool isHexDigest(const QString& digest)
{
    // "\z" matches only at the very end, where "$" would also let a trailing line break through.
    // The 64 hex digits spell the 32 bytes of a SHA-256 digest.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-fA-F]{64}\\z"));
    return pattern.match(digest).hasMatch();
}

} // namespace

std::optional<QDateTime> parseInternetDate(const QString& value)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})\\z"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch()) return std::nullopt;

    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hours = match.captured(4).toInt();
    const int minutes = match.captured(5).toInt();
    const int seconds = match.captured(6).toInt();
    if (!date.isValid() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;

    int milliseconds = 0;
    // The captured fraction keeps its point, so ".25" reads as 0.25 and gives 250. ".9996" rounds
    // to 1000, which QTime would refuse as milliseconds; addMSecs below carries it into the next
    // second.
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        milliseconds = static_cast<int>(std::lround(fraction.toDouble() * 1000));

    const QString zone = match.captured(8);
    int offsetSeconds = 0;
    if (zone != u"Z") {
        const int zoneHours = zone.mid(1, 2).toInt();
        const int zoneMinutes = zone.mid(4, 2).toInt();
        if (zoneHours > 23 || zoneMinutes > 59) return std::nullopt;
        offsetSeconds = (zoneHours * 3600 + zoneMinutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    // The offset is taken off by hand: a time zone object holds offsets of at
    // most 14 hours, and a larger one would give an invalid time.
    const QDateTime written(date, QTime(hours, minutes, seconds), Qt::UTC);
    // UTC is the written time less its offset: 10:00 at +02:00 gives 08:00, and 23:30 at -01:00
    // gives 00:30 on the next day.
    return written.addSecs(-offsetSeconds).addMSecs(milliseconds);
}

// Stops at the first broken rule. The version is checked before the download URL because
// isValidDownloadURL builds the expected file name from it.
void validate(const UpdateManifest& manifest, const UpdateReleaseRules& rules)
{
    if (!SemanticVersion::parse(manifest.version))
        throw UpdateManifestValidationError(QStringLiteral("version"));
    if (manifest.build < 1) throw UpdateManifestValidationError(QStringLiteral("build"));
    if (!SemanticVersion::parse(manifest.minimumSystemVersion))
        throw UpdateManifestValidationError(QStringLiteral("minimum system version"));
    if (manifest.architecture != rules.architecture)
        throw UpdateManifestValidationError(QStringLiteral("architecture"));
    if (!isValidDownloadURL(manifest, rules))
        throw UpdateManifestValidationError(QStringLiteral("download URL"));
    if (!isHexDigest(manifest.sha256))
        throw UpdateManifestValidationError(QStringLiteral("SHA-256 checksum"));
    if (manifest.byteCount < 1) throw UpdateManifestValidationError(QStringLiteral("byte count"));
}

UpdateManifest decode(const QByteArray& data, const UpdateReleaseRules& rules)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        fail(QStringLiteral("The data is not valid JSON: %1.").arg(parseError.errorString()));
    if (!document.isObject()) fail(QStringLiteral("The manifest is not a JSON object."));
    const QJsonObject object = document.object();

    UpdateManifest manifest;
    manifest.version = text(object, QStringLiteral("version"));
    manifest.build = integer(object, QStringLiteral("build"));
    manifest.minimumSystemVersion = text(object, QStringLiteral("minimumSystemVersion"));
    manifest.architecture = text(object, QStringLiteral("architecture"));
    const QString link = text(object, QStringLiteral("downloadURL"));
    // StrictMode refuses a malformed address, where the default mode would try to repair it.
    manifest.downloadURL = QUrl(link, QUrl::StrictMode);
    if (link.isEmpty() || !manifest.downloadURL.isValid())
        fail(QStringLiteral("The key \"downloadURL\" does not hold an address."));
    manifest.sha256 = text(object, QStringLiteral("sha256"));
    manifest.byteCount = integer(object, QStringLiteral("byteCount"));
    const std::optional<QDateTime> published = parseInternetDate(text(object, QStringLiteral("publishedAt")));
    if (!published) fail(QStringLiteral("Invalid ISO 8601 date."));
    manifest.publishedAt = *published;

    // Runs once all keys are read, so a missing key is reported as a decoding error even if an
    // earlier value also breaks a rule.
    validate(manifest, rules);
    return manifest;
}

// Replaces only the host; the architecture and the package extension stay those of the build.
UpdateManifest decode(const QByteArray& data, const QString& allowedDownloadHost)
{
    UpdateReleaseRules rules = UpdateReleaseRules::configured();
    rules.allowedDownloadHost = allowedDownloadHost;
    return decode(data, rules);
}

} // namespace UpdateManifestDecoder

} // namespace rivora
