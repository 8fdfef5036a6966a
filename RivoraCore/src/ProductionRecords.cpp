/*
 * Turns four kinds of project row into JSON and back, with one encode and decode pair for each
 * type. Encoding hands every field to a JsonObjectWriter under a fixed key, and decoding asks the
 * JsonDecoder for the same keys, so a key spelled differently on one side would break the round
 * trip. The rows' contents are not judged here: repeated numbers, quantities below one and links
 * to absent plot items are left for the preflight inspection to report.
 */
#include <RivoraCore/ProductionRecords.h>

namespace rivora {

QJsonValue JsonCodable<InputChannel>::encode(const InputChannel& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("id"), value.id);
    writer.write(QStringLiteral("channel"), value.channel);
    writer.write(QStringLiteral("source"), value.source);
    writer.write(QStringLiteral("microphoneOrDI"), value.microphoneOrDI);
    writer.write(QStringLiteral("stand"), value.stand);
    writer.write(QStringLiteral("phantomPower"), value.phantomPower);
    writer.write(QStringLiteral("notes"), value.notes);
    writer.write(QStringLiteral("plotItemID"), value.plotItemID);
    return writer.object();
}

// Channel and plotItemID are read as optional because a row can do without them: preflight leaves
// a row with no channel out of its duplicate count, and reports a row with no link as not placed.
InputChannel JsonCodable<InputChannel>::decode(const JsonDecoder& d)
{
    // The braces fill the struct by position, so this list must keep the field order of
    // InputChannel. Swapping two texts such as microphoneOrDI and stand would still compile and
    // put each value in the other's field.
    return InputChannel{
        d.required<QUuid>(QStringLiteral("id")),       d.optional<qint64>(QStringLiteral("channel")),
        d.required<QString>(QStringLiteral("source")), d.required<QString>(QStringLiteral("microphoneOrDI")),
        d.required<QString>(QStringLiteral("stand")),  d.required<bool>(QStringLiteral("phantomPower")),
        d.required<QString>(QStringLiteral("notes")),  d.optional<QUuid>(QStringLiteral("plotItemID")),
    };
}

QJsonValue JsonCodable<MonitorMix>::encode(const MonitorMix& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("id"), value.id);
    writer.write(QStringLiteral("number"), value.number);
    writer.write(QStringLiteral("name"), value.name);
    writer.write(QStringLiteral("type"), value.type);
    writer.write(QStringLiteral("outputPatch"), value.outputPatch);
    writer.write(QStringLiteral("notes"), value.notes);
    writer.write(QStringLiteral("plotItemID"), value.plotItemID);
    return writer.object();
}

MonitorMix JsonCodable<MonitorMix>::decode(const JsonDecoder& d)
{
    // The output patch is read as required, so a mix without one is expressed by blank text, which
    // preflight raises as a warning.
    return MonitorMix{
        d.required<QUuid>(QStringLiteral("id")),
        d.optional<qint64>(QStringLiteral("number")),
        d.required<QString>(QStringLiteral("name")),
        d.required<QString>(QStringLiteral("type")),
        d.required<QString>(QStringLiteral("outputPatch")),
        d.required<QString>(QStringLiteral("notes")),
        d.optional<QUuid>(QStringLiteral("plotItemID")),
    };
}

QJsonValue JsonCodable<EquipmentRequirement>::encode(const EquipmentRequirement& value,
                                                     const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("id"), value.id);
    writer.write(QStringLiteral("category"), value.category);
    writer.write(QStringLiteral("item"), value.item);
    writer.write(QStringLiteral("quantity"), value.quantity);
    writer.write(QStringLiteral("suppliedBy"), value.suppliedBy);
    writer.write(QStringLiteral("notes"), value.notes);
    writer.write(QStringLiteral("plotItemID"), value.plotItemID);
    return writer.object();
}

EquipmentRequirement JsonCodable<EquipmentRequirement>::decode(const JsonDecoder& d)
{
    // This decode sets no range for the quantity; preflight raises an error for 0 or a negative
    // number.
    return EquipmentRequirement{
        d.required<QUuid>(QStringLiteral("id")),           d.required<QString>(QStringLiteral("category")),
        d.required<QString>(QStringLiteral("item")),       d.required<qint64>(QStringLiteral("quantity")),
        d.required<QString>(QStringLiteral("suppliedBy")), d.required<QString>(QStringLiteral("notes")),
        d.optional<QUuid>(QStringLiteral("plotItemID")),
    };
}

QJsonValue JsonCodable<ProjectNote>::encode(const ProjectNote& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("id"), value.id);
    writer.write(QStringLiteral("title"), value.title);
    writer.write(QStringLiteral("body"), value.body);
    return writer.object();
}

ProjectNote JsonCodable<ProjectNote>::decode(const JsonDecoder& d)
{
    return ProjectNote{
        d.required<QUuid>(QStringLiteral("id")),
        d.required<QString>(QStringLiteral("title")),
        d.required<QString>(QStringLiteral("body")),
    };
}

} // namespace rivora
