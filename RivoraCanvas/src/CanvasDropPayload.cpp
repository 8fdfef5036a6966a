/*
 * Reads drop payloads by strict spelling, so a malformed set name such as "set:abc" yields neither
 * a set nor an asset.
 */
#include <RivoraCanvas/CanvasDropPayload.h>

namespace rivora {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

std::optional<QUuid> CanvasDropPayload::savedSetID(const QString& payload)
{
    if (!payload.startsWith(setPrefix)) return std::nullopt;
    const QStringView text = QStringView(payload).mid(setPrefix.size());
    // QUuid::fromString also takes braces and other spellings; only the plain form counts here.
    if (text.size() != 36) return std::nullopt;
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes at indexes 8, 13, 18 and 23.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHexDigit(text[i])) return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // fromString gives a null UUID on failure, but also for the nil UUID written out, which is
    // accepted here.
    if (id.isNull() && text != QLatin1StringView("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return id;
}

std::optional<QString> CanvasDropPayload::assetID(const QString& payload)
{
    if (payload.isEmpty() || payload.startsWith(setPrefix)) return std::nullopt;
    return payload;
}

} // namespace rivora
