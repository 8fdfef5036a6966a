/*
 * Shortens label text for display, builds the text a plot item shows in a legend, and converts
 * items, their styles, layers and groups to and from JSON. The display functions return new
 * strings and leave the stored label alone, so the encoder writes it in full. Each encoder and its
 * decoder share nothing but the key strings, so a key renamed in one must be renamed in the other.
 */
#include <RivoraCore/PlotItem.h>

#include <cmath>

namespace rivora {

// Applies two limits, lines first and then characters, and appends one ellipsis whichever of them
// cuts. Text within both comes back unchanged.
QString shownLabelText(const QString& text)
{
    const qsizetype size = text.size();
    // A line break beyond the character limit cannot matter, since the cut falls before it; a huge
    // label therefore costs no more to scan than one at the limit.
    const qsizetype scanned = std::min(size, maximumShownLabelCharacters);
    qsizetype lines = 1;
    for (qsizetype i = 0; i < scanned; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\n' && c != u'\r' && c != u'\u2028' && c != u'\u2029') continue;
        // This break would start one line too many, so the text ends just before it. With a limit
        // of 2, "a\r\nb\nc" becomes "a\r\nb" and the ellipsis. A break that ends the last
        // permitted line cuts too, even with nothing after it.
        if (lines == maximumShownLabelLines) return text.left(i) + QChar(shownLabelEllipsis);
        // CR LF is one line break.
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
        ++lines;
    }
    if (size <= maximumShownLabelCharacters) return text;
    qsizetype cut = maximumShownLabelCharacters;
    // A high surrogate in the last kept place has its other half beyond the cut; keeping it would
    // leave half a character, so the result is one unit shorter.
    if (text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut) + QChar(shownLabelEllipsis);
}

QString PlotItem::legendText() const
{
    // The optional is tested before it is read. An absent, infinite, NaN, zero or negative height
    // falls through to the plain label, as does any kind other than riser.
    if (kind == PlotItemKind::riser && riserHeightMillimeters && std::isfinite(*riserHeightMillimeters) &&
        *riserHeightMillimeters > 0) {
        // QString::number formats in the C locale: a point, no grouping.
        const QString height = QStringLiteral("H ") +
                               QString::number(*riserHeightMillimeters / 1000.0, 'f', 2) +
                               QStringLiteral(" m");
        if (label.isEmpty()) return height;
        return shownLabel() + QStringLiteral(" \u00B7 ") + height;
    }
    return shownLabel();
}

QJsonValue JsonCodable<PlotItemStyle>::encode(const PlotItemStyle& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("tintHex"), value.tintHex);
    writer.write(QStringLiteral("labelVisible"), value.labelVisible);
    writer.write(QStringLiteral("labelScale"), value.labelScale);
    return writer.object();
}

PlotItemStyle JsonCodable<PlotItemStyle>::decode(const JsonDecoder& d)
{
    // Values are matched to members by position, not by key, so this order must follow the members
    // of PlotItemStyle.
    return PlotItemStyle{
        d.optional<QString>(QStringLiteral("tintHex")),
        d.required<bool>(QStringLiteral("labelVisible")),
        d.required<double>(QStringLiteral("labelScale")),
    };
}

QJsonValue JsonCodable<PlotItem>::encode(const PlotItem& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("id"), value.id);
    writer.write(QStringLiteral("kind"), value.kind);
    writer.write(QStringLiteral("assetID"), value.assetID);
    writer.write(QStringLiteral("position"), value.position);
    writer.write(QStringLiteral("size"), value.size);
    writer.write(QStringLiteral("rotationDegrees"), value.rotationDegrees);
    writer.write(QStringLiteral("isFlippedHorizontally"), value.isFlippedHorizontally);
    writer.write(QStringLiteral("isFlippedVertically"), value.isFlippedVertically);
    writer.write(QStringLiteral("layerID"), value.layerID);
    writer.write(QStringLiteral("groupID"), value.groupID);
    writer.write(QStringLiteral("isLocked"), value.isLocked);
    writer.write(QStringLiteral("label"), value.label);
    writer.write(QStringLiteral("riserHeightMillimeters"), value.riserHeightMillimeters);
    writer.write(QStringLiteral("supportItemID"), value.supportItemID);
    writer.write(QStringLiteral("placementHeightMillimeters"), value.placementHeightMillimeters);
    writer.write(QStringLiteral("style"), value.style);
    return writer.object();
}

PlotItem JsonCodable<PlotItem>::decode(const JsonDecoder& d)
{
    // Also positional: neighbours of one type, such as the two flip flags, would swap silently if
    // reordered. Only the group, riser height, support item and placement height are read as
    // optional.
    return PlotItem{
        d.required<QUuid>(QStringLiteral("id")),
        d.required<PlotItemKind>(QStringLiteral("kind")),
        d.required<QString>(QStringLiteral("assetID")),
        d.required<StagePoint>(QStringLiteral("position")),
        d.required<StageSize>(QStringLiteral("size")),
        d.required<double>(QStringLiteral("rotationDegrees")),
        d.required<bool>(QStringLiteral("isFlippedHorizontally")),
        d.required<bool>(QStringLiteral("isFlippedVertically")),
        d.required<QUuid>(QStringLiteral("layerID")),
        d.optional<QUuid>(QStringLiteral("groupID")),
        d.required<bool>(QStringLiteral("isLocked")),
        d.required<QString>(QStringLiteral("label")),
        d.optional<double>(QStringLiteral("riserHeightMillimeters")),
        d.optional<QUuid>(QStringLiteral("supportItemID")),
        d.optional<double>(QStringLiteral("placementHeightMillimeters")),
        d.required<PlotItemStyle>(QStringLiteral("style")),
    };
}

QJsonValue JsonCodable<PlotLayer>::encode(const PlotLayer& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("id"), value.id);
    writer.write(QStringLiteral("name"), value.name);
    writer.write(QStringLiteral("isVisible"), value.isVisible);
    writer.write(QStringLiteral("isLocked"), value.isLocked);
    writer.write(QStringLiteral("zIndex"), value.zIndex);
    return writer.object();
}

PlotLayer JsonCodable<PlotLayer>::decode(const JsonDecoder& d)
{
    // The two flags are both bool, so visibility must stay ahead of locking here.
    return PlotLayer{
        d.required<QUuid>(QStringLiteral("id")),       d.required<QString>(QStringLiteral("name")),
        d.required<bool>(QStringLiteral("isVisible")), d.required<bool>(QStringLiteral("isLocked")),
        d.required<qint64>(QStringLiteral("zIndex")),
    };
}

QJsonValue JsonCodable<PlotGroup>::encode(const PlotGroup& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("id"), value.id);
    writer.write(QStringLiteral("name"), value.name);
    writer.write(QStringLiteral("itemIDs"), value.itemIDs);
    return writer.object();
}

PlotGroup JsonCodable<PlotGroup>::decode(const JsonDecoder& d)
{
    return PlotGroup{
        d.required<QUuid>(QStringLiteral("id")),
        d.required<QString>(QStringLiteral("name")),
        d.required<QList<QUuid>>(QStringLiteral("itemIDs")),
    };
}

} // namespace rivora
