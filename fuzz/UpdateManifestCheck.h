#pragma once

// The properties the update-manifest fuzz target checks, shared with the test
// that replays its corpus. Any bytes either fail to decode with one of the
// manifest's own errors, or decode as a manifest that passes its checks and
// whose version and date are valid. Read as text, they are also a date and a
// version: a date that reads is a valid UTC time, written only with ASCII
// digits, that reads back the same from its ISO form; a version that reads
// has numeric components without trailing zeros and orders like itself.

#include <RivoraUpdate/SemanticVersion.h>
#include <RivoraUpdate/UpdateManifest.h>

#include <stdexcept>
#include <string>

namespace rivora::fuzzing {

inline const UpdateReleaseRules& fuzzReleaseRules()
{
    static const UpdateReleaseRules rules{.allowedDownloadHost = QStringLiteral("downloads.tarvelo.app"),
                                          .architecture = QStringLiteral("arm64"),
                                          .packageExtension = QStringLiteral("dmg")};
    return rules;
}

inline void checkInternetDate(const QString& text)
{
    const std::optional<QDateTime> date = UpdateManifestDecoder::parseInternetDate(text);
    if (!date) return;
    if (!date->isValid()) throw std::logic_error("a date read as an invalid time");
    if (date->timeSpec() != Qt::UTC) throw std::logic_error("a date read in another zone than UTC");
    for (const QChar c : text)
        if (c.unicode() > 0x7f) throw std::logic_error("a date read with other than ASCII characters");
    const std::optional<QDateTime> reread =
        UpdateManifestDecoder::parseInternetDate(date->toString(Qt::ISODateWithMs));
    if (!reread || *reread != *date) throw std::logic_error("a date does not read back from its ISO form");
}

inline void checkSemanticVersion(const QString& text)
{
    const std::optional<SemanticVersion> version = SemanticVersion::parse(text);
    if (!version) return;
    if (version->core.isEmpty()) throw std::logic_error("a version read without components");
    for (const qint64 component : version->core)
        if (component < 0) throw std::logic_error("a version read with a negative component");
    if (version->core.size() > 1 && version->core.last() == 0)
        throw std::logic_error("a version kept a trailing zero");
    if (*version < *version || !(*version <= *version) || !(*version >= *version))
        throw std::logic_error("a version does not order like itself");
    const std::optional<SemanticVersion> trimmed = SemanticVersion::parse(text.trimmed());
    if (!trimmed || !(*trimmed == *version))
        throw std::logic_error("surrounding white space changed a version");
}

inline void checkUpdateManifest(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    checkInternetDate(text);
    checkSemanticVersion(text);

    UpdateManifest manifest;
    try {
        manifest = UpdateManifestDecoder::decode(bytes, fuzzReleaseRules());
    } catch (const UpdateManifestDecodingError&) {
        return;
    } catch (const UpdateManifestValidationError&) {
        return;
    }
    try {
        UpdateManifestDecoder::validate(manifest, fuzzReleaseRules());
    } catch (const std::exception& error) {
        throw std::logic_error(std::string("a decoded manifest fails its checks: ") + error.what());
    }
    if (!SemanticVersion::parse(manifest.version))
        throw std::logic_error("a manifest decoded without a version");
    if (!manifest.publishedAt.isValid()) throw std::logic_error("a manifest decoded with an invalid date");
    if (manifest.downloadURL.scheme() != QStringLiteral("https"))
        throw std::logic_error("a manifest decoded with a download that is not HTTPS");
}

} // namespace rivora::fuzzing
