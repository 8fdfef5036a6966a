/*
 * Creates the blank project and converts a project and three of its parts to and from JSON. An
 * encode writes its fields under fixed keys through a JsonObjectWriter, and the decode beside it
 * reads the same keys through a JsonDecoder and fills the struct by position. The RivoraProject
 * pair is the entry point: metadata, export settings and manifest entries go through the other
 * pairs here, while the stage, layers and rows go through the converters of their own types. A key
 * changed on one side must change on the other, or a saved project no longer reads back.
 */
#include <RivoraCore/RivoraProject.h>

namespace rivora {

RivoraProject RivoraProject::newDocument()
{
    // One reading of the clock serves createdAt and modifiedAt, so a new document starts with two
    // equal dates. Two readings could differ by some milliseconds.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    RivoraProject project;
    project.schemaVersion = currentSchemaVersion;
    project.minimumReaderVersion = writtenMinimumReaderVersion;
    // The values are matched by position: title, artist, venue, event date, prepared by, contact
    // email, revision, created, modified. The nullopt means that no event date is set.
    project.metadata = ProjectMetadata{
        QStringLiteral("Untitled Stage Plot"), {}, {}, std::nullopt, {}, {}, QStringLiteral("1"), now, now,
    };
    // Lengths are in millimetres, so this is a stage of 12 by 8 m. The grid spacing of 500 divides
    // it evenly into 24 by 16 cells.
    project.stage = StageDefinition{
        QStringLiteral("Main Stage"), StageSize{12000, 8000}, AudienceEdge::top, 500, true, true,
    };
    // The identifier is new on every call, so two blank documents never share a layer. The lists
    // not assigned here, such as items, groups and notes, stay empty.
    project.layers = {PlotLayer{QUuid::createUuid(), QStringLiteral("Stage"), true, false, 0}};
    project.exportSettings = ExportSettings{PaperSize::a4, true, true, true, true};
    return project;
}

QJsonValue JsonCodable<ProjectMetadata>::encode(const ProjectMetadata& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("title"), value.title);
    writer.write(QStringLiteral("artist"), value.artist);
    writer.write(QStringLiteral("venue"), value.venue);
    writer.write(QStringLiteral("eventDate"), value.eventDate);
    writer.write(QStringLiteral("preparedBy"), value.preparedBy);
    writer.write(QStringLiteral("contactEmail"), value.contactEmail);
    writer.write(QStringLiteral("revision"), value.revision);
    writer.write(QStringLiteral("createdAt"), value.createdAt);
    writer.write(QStringLiteral("modifiedAt"), value.modifiedAt);
    return writer.object();
}

ProjectMetadata JsonCodable<ProjectMetadata>::decode(const JsonDecoder& d)
{
    // The position decides which field a value lands in, not the key. Swapping the artist and
    // venue lines would still compile, as both are QString, and would silently exchange the two.
    // The event date is the one value read as optional, matching the nullopt of a new document.
    return ProjectMetadata{
        d.required<QString>(QStringLiteral("title")),
        d.required<QString>(QStringLiteral("artist")),
        d.required<QString>(QStringLiteral("venue")),
        d.optional<QDateTime>(QStringLiteral("eventDate")),
        d.required<QString>(QStringLiteral("preparedBy")),
        d.required<QString>(QStringLiteral("contactEmail")),
        d.required<QString>(QStringLiteral("revision")),
        d.required<QDateTime>(QStringLiteral("createdAt")),
        d.required<QDateTime>(QStringLiteral("modifiedAt")),
    };
}

QJsonValue JsonCodable<ExportSettings>::encode(const ExportSettings& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("paperSize"), value.paperSize);
    writer.write(QStringLiteral("includeInputList"), value.includeInputList);
    writer.write(QStringLiteral("includeMonitorMixes"), value.includeMonitorMixes);
    writer.write(QStringLiteral("includeEquipment"), value.includeEquipment);
    writer.write(QStringLiteral("includeNotes"), value.includeNotes);
    return writer.object();
}

ExportSettings JsonCodable<ExportSettings>::decode(const JsonDecoder& d)
{
    // Four bools follow each other, so the compiler can't notice a wrong order. Keep these lines
    // in the order in which the struct declares its fields.
    return ExportSettings{
        d.required<PaperSize>(QStringLiteral("paperSize")),
        d.required<bool>(QStringLiteral("includeInputList")),
        d.required<bool>(QStringLiteral("includeMonitorMixes")),
        d.required<bool>(QStringLiteral("includeEquipment")),
        d.required<bool>(QStringLiteral("includeNotes")),
    };
}

QJsonValue JsonCodable<AssetManifestEntry>::encode(const AssetManifestEntry& value,
                                                   const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("sha256"), value.sha256);
    writer.write(QStringLiteral("filename"), value.filename);
    writer.write(QStringLiteral("mediaType"), value.mediaType);
    // The count is read back as qint64, so a file size beyond the 32-bit range still fits.
    writer.write(QStringLiteral("byteCount"), value.byteCount);
    return writer.object();
}

AssetManifestEntry JsonCodable<AssetManifestEntry>::decode(const JsonDecoder& d)
{
    return AssetManifestEntry{
        d.required<QString>(QStringLiteral("sha256")),
        d.required<QString>(QStringLiteral("filename")),
        d.required<QString>(QStringLiteral("mediaType")),
        d.required<qint64>(QStringLiteral("byteCount")),
    };
}

QJsonValue JsonCodable<RivoraProject>::encode(const RivoraProject& value, const JsonEncoder& encoder)
{
    JsonObjectWriter writer(encoder);
    writer.write(QStringLiteral("schemaVersion"), value.schemaVersion);
    writer.write(QStringLiteral("minimumReaderVersion"), value.minimumReaderVersion);
    writer.write(QStringLiteral("metadata"), value.metadata);
    writer.write(QStringLiteral("stage"), value.stage);
    writer.write(QStringLiteral("layers"), value.layers);
    writer.write(QStringLiteral("items"), value.items);
    writer.write(QStringLiteral("groups"), value.groups);
    writer.write(QStringLiteral("inputs"), value.inputs);
    writer.write(QStringLiteral("monitorMixes"), value.monitorMixes);
    writer.write(QStringLiteral("equipmentRequirements"), value.equipmentRequirements);
    writer.write(QStringLiteral("notes"), value.notes);
    writer.write(QStringLiteral("exportSettings"), value.exportSettings);
    writer.write(QStringLiteral("assetManifest"), value.assetManifest);
    return writer.object();
}

RivoraProject JsonCodable<RivoraProject>::decode(const JsonDecoder& d)
{
    // Lists are asked for as required too, so a missing "notes" key isn't treated here as an empty
    // list. The two version numbers are carried over as read; this function doesn't compare them
    // with the current ones.
    return RivoraProject{
        d.required<qint64>(QStringLiteral("schemaVersion")),
        d.required<qint64>(QStringLiteral("minimumReaderVersion")),
        d.required<ProjectMetadata>(QStringLiteral("metadata")),
        d.required<StageDefinition>(QStringLiteral("stage")),
        d.required<QList<PlotLayer>>(QStringLiteral("layers")),
        d.required<QList<PlotItem>>(QStringLiteral("items")),
        d.required<QList<PlotGroup>>(QStringLiteral("groups")),
        d.required<QList<InputChannel>>(QStringLiteral("inputs")),
        d.required<QList<MonitorMix>>(QStringLiteral("monitorMixes")),
        d.required<QList<EquipmentRequirement>>(QStringLiteral("equipmentRequirements")),
        d.required<QList<ProjectNote>>(QStringLiteral("notes")),
        d.required<ExportSettings>(QStringLiteral("exportSettings")),
        d.required<QList<AssetManifestEntry>>(QStringLiteral("assetManifest")),
    };
}

} // namespace rivora
