#pragma once

#include <RivoraUpdate/UpdateError.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace rivora {

// The newest release as the update server describes it.
struct UpdateManifest {
    QString version;
    qint64 build = 0;
    QString minimumSystemVersion;
    QString architecture;
    QUrl downloadURL;
    QString sha256;
    qint64 byteCount = 0;
    QDateTime publishedAt;

    bool operator==(const UpdateManifest&) const = default;
};

// Bytes that are not a manifest at all: not JSON, a missing key, a value of
// the wrong type, a date that is not ISO 8601.
class UpdateManifestDecodingError : public UpdateError {
public:
    explicit UpdateManifestDecodingError(const QString& message);
};

// A manifest whose field breaks its rule.
class UpdateManifestValidationError : public UpdateError {
public:
    explicit UpdateManifestValidationError(QString fieldName);
    const QString& fieldName() const { return m_fieldName; }
    // userMessage(): "The update manifest contains an invalid <field>."

private:
    QString m_fieldName;
};

// What this build expects of a release: the download host, the processor
// architecture and the file extension of the download.
struct UpdateReleaseRules {
    QString allowedDownloadHost;
    QString architecture;
    QString packageExtension;

    // The values this build was configured with.
    static UpdateReleaseRules configured();
};

namespace UpdateManifestDecoder {

// Decodes and validates; throws UpdateManifestDecodingError or
// UpdateManifestValidationError. Keys other than the eight manifest keys are
// ignored.
UpdateManifest decode(const QByteArray& data, const QString& allowedDownloadHost);
UpdateManifest decode(const QByteArray& data, const UpdateReleaseRules& rules);

// Checks a decoded manifest in the fixed order; throws the first failure.
void validate(const UpdateManifest& manifest, const UpdateReleaseRules& rules);

// Reads an internet date-time with or without fractional seconds; the zone
// (Z or an offset with a colon) is required.
std::optional<QDateTime> parseInternetDate(const QString& text);

} // namespace UpdateManifestDecoder

} // namespace rivora
