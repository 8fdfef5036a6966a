#pragma once

#include <RivoraCore/JsonCoding.h>

namespace rivora {

// A point in stage millimetres: origin at the stage centre, +x to the right of
// the plan, +y toward the bottom of the plan.
struct StagePoint {
    double x = 0;
    double y = 0;

    static constexpr StagePoint zero() { return {0, 0}; }
    bool operator==(const StagePoint&) const = default;
};

// A width (along x) and a height (along y) in millimetres.
struct StageSize {
    double width = 0;
    double height = 0;

    bool operator==(const StageSize&) const = default;
};

// The side of the plan on which the audience stands.
enum class AudienceEdge { top, right, bottom, left };

template <> struct RawValueEnum<AudienceEdge> {
    static constexpr std::array<std::pair<AudienceEdge, const char*>, 4> cases{{
        {AudienceEdge::top, "top"},
        {AudienceEdge::right, "right"},
        {AudienceEdge::bottom, "bottom"},
        {AudienceEdge::left, "left"},
    }};
};

struct StageDefinition {
    QString name;
    StageSize size;
    AudienceEdge audienceEdge = AudienceEdge::top;
    double gridSpacingMillimeters = 0;
    bool showGrid = false;
    bool showDimensions = false;

    bool operator==(const StageDefinition&) const = default;
};

template <> struct JsonCodable<StagePoint> {
    static QJsonValue encode(const StagePoint& value, const JsonEncoder& encoder);
    static StagePoint decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<StageSize> {
    static QJsonValue encode(const StageSize& value, const JsonEncoder& encoder);
    static StageSize decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<StageDefinition> {
    static QJsonValue encode(const StageDefinition& value, const JsonEncoder& encoder);
    static StageDefinition decode(const JsonDecoder& decoder);
};

} // namespace rivora
