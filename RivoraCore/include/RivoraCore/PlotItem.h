#pragma once

#include <RivoraCore/StageDefinition.h>

namespace rivora {

// The broad kind of a placed symbol. The symbol drawn is chosen by the item's
// asset identifier, not by its kind.
enum class PlotItemKind {
    microphone,
    monitor,
    amplifier,
    instrument,
    performer,
    riser,
    power,
    furniture,
    custom
};

template <> struct RawValueEnum<PlotItemKind> {
    static constexpr std::array<std::pair<PlotItemKind, const char*>, 9> cases{{
        {PlotItemKind::microphone, "microphone"},
        {PlotItemKind::monitor, "monitor"},
        {PlotItemKind::amplifier, "amplifier"},
        {PlotItemKind::instrument, "instrument"},
        {PlotItemKind::performer, "performer"},
        {PlotItemKind::riser, "riser"},
        {PlotItemKind::power, "power"},
        {PlotItemKind::furniture, "furniture"},
        {PlotItemKind::custom, "custom"},
    }};
};

// A label is kept whole, whatever its length. What of it is measured, laid
// out and drawn (canvas, exports, 3D legend, inspector) is at most this many
// UTF-16 characters and lines, so that text shaping never sees an unbounded
// string; a label a person writes fits well within both.
inline constexpr qsizetype maximumShownLabelCharacters = 1000;
inline constexpr qsizetype maximumShownLabelLines = 10;
// Ends a label that was cut for showing.
inline constexpr char16_t shownLabelEllipsis = u'\u2026';

// `text` as it is shown: unchanged when it is within both bounds, else its
// start up to the first bound it reaches (never half a surrogate pair, and
// without the line break at which it stops) followed by an ellipsis. Looks at
// no more of `text` than it keeps.
QString shownLabelText(const QString& text);

struct PlotItemStyle {
    std::optional<QString> tintHex;
    bool labelVisible = true;
    double labelScale = 1;

    bool operator==(const PlotItemStyle&) const = default;
};

// One symbol placed on the stage. Lengths in millimetres, rotation in degrees
// clockwise about the centre.
struct PlotItem {
    QUuid id;
    PlotItemKind kind = PlotItemKind::custom;
    QString assetID;
    StagePoint position;
    StageSize size;
    double rotationDegrees = 0;
    bool isFlippedHorizontally = false;
    bool isFlippedVertically = false;
    QUuid layerID;
    std::optional<QUuid> groupID;
    bool isLocked = false;
    QString label;
    std::optional<double> riserHeightMillimeters;
    std::optional<QUuid> supportItemID;
    std::optional<double> placementHeightMillimeters;
    PlotItemStyle style;

    // The label as it is shown (shownLabelText).
    QString shownLabel() const { return shownLabelText(label); }
    // The label as the renderer prints it, bounded as it is shown: a riser
    // with a usable height gets "H 0.40 m" appended (or alone when the label
    // is empty). Independent of the user's locale.
    QString legendText() const;

    bool operator==(const PlotItem&) const = default;
};

struct PlotLayer {
    QUuid id;
    QString name;
    bool isVisible = true;
    bool isLocked = false;
    qint64 zIndex = 0;

    bool operator==(const PlotLayer&) const = default;
};

struct PlotGroup {
    QUuid id;
    QString name;
    QList<QUuid> itemIDs;

    bool operator==(const PlotGroup&) const = default;
};

template <> struct JsonCodable<PlotItemStyle> {
    static QJsonValue encode(const PlotItemStyle& value, const JsonEncoder& encoder);
    static PlotItemStyle decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<PlotItem> {
    static QJsonValue encode(const PlotItem& value, const JsonEncoder& encoder);
    static PlotItem decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<PlotLayer> {
    static QJsonValue encode(const PlotLayer& value, const JsonEncoder& encoder);
    static PlotLayer decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<PlotGroup> {
    static QJsonValue encode(const PlotGroup& value, const JsonEncoder& encoder);
    static PlotGroup decode(const JsonDecoder& decoder);
};

} // namespace rivora
