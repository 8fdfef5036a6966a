/*
 * Converts stage geometry and the stage description to and from JSON. A StageDefinition holds a
 * StageSize, so its converters reach the StageSize pair through the nested "size" value. Keys and
 * value types have to agree between an encode and its decode.
 */
#include <RivoraCore/StageDefinition.h>

namespace rivora {

QJsonValue JsonCodable<StagePoint>::encode(const StagePoint& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("x"), value.x);
    writer.write(QStringLiteral("y"), value.y);
    return writer.object();
}

StagePoint JsonCodable<StagePoint>::decode(const JsonDecoder& d)
{
    // Both coordinates are doubles, so fractions of a millimetre are kept as far as the number
    // format allows.
    return StagePoint{d.required<double>(QStringLiteral("x")), d.required<double>(QStringLiteral("y"))};
}

QJsonValue JsonCodable<StageSize>::encode(const StageSize& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("width"), value.width);
    writer.write(QStringLiteral("height"), value.height);
    return writer.object();
}

StageSize JsonCodable<StageSize>::decode(const JsonDecoder& d)
{
    // Width comes first in the struct. Both values are doubles, so exchanging them would compile
    // and turn a 12000 by 8000 stage on its side.
    return StageSize{d.required<double>(QStringLiteral("width")),
                     d.required<double>(QStringLiteral("height"))};
}

QJsonValue JsonCodable<StageDefinition>::encode(const StageDefinition& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("name"), value.name);
    writer.write(QStringLiteral("size"), value.size);
    writer.write(QStringLiteral("audienceEdge"), value.audienceEdge);
    writer.write(QStringLiteral("gridSpacingMillimeters"), value.gridSpacingMillimeters);
    writer.write(QStringLiteral("showGrid"), value.showGrid);
    writer.write(QStringLiteral("showDimensions"), value.showDimensions);
    return writer.object();
}

StageDefinition JsonCodable<StageDefinition>::decode(const JsonDecoder& d)
{
    // The values fill the struct by position. The two bools at the end are the easy ones to mix
    // up: showGrid comes before showDimensions.
    return StageDefinition{
        d.required<QString>(QStringLiteral("name")),
        d.required<StageSize>(QStringLiteral("size")),
        d.required<AudienceEdge>(QStringLiteral("audienceEdge")),
        d.required<double>(QStringLiteral("gridSpacingMillimeters")),
        d.required<bool>(QStringLiteral("showGrid")),
        d.required<bool>(QStringLiteral("showDimensions")),
    };
}

} // namespace rivora
