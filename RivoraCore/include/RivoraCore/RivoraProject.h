#pragma once

#include <RivoraCore/PlotItem.h>
#include <RivoraCore/ProductionRecords.h>

#include <QByteArray>
#include <QMap>

namespace rivora {

enum class RivoraTemplateID; // RivoraTemplate.h

struct ProjectMetadata {
    QString title;
    QString artist;
    QString venue;
    std::optional<QDateTime> eventDate;
    QString preparedBy;
    QString contactEmail;
    QString revision;
    QDateTime createdAt;
    QDateTime modifiedAt;

    bool operator==(const ProjectMetadata&) const = default;
};

enum class PaperSize { a4, letter };

template <> struct RawValueEnum<PaperSize> {
    static constexpr std::array<std::pair<PaperSize, const char*>, 2> cases{{
        {PaperSize::a4, "a4"},
        {PaperSize::letter, "letter"},
    }};
};

struct ExportSettings {
    PaperSize paperSize = PaperSize::a4;
    bool includeInputList = true;
    bool includeMonitorMixes = true;
    bool includeEquipment = true;
    bool includeNotes = true;

    bool operator==(const ExportSettings&) const = default;
};

// One image embedded in the document, identified by its digest.
struct AssetManifestEntry {
    QString sha256; // lower-case hexadecimal, 64 characters
    QString filename;
    QString mediaType;
    qint64 byteCount = 0;

    const QString& id() const { return sha256; }
    bool operator==(const AssetManifestEntry&) const = default;
};

// The bytes of a document's embedded images by their file name in the
// package's "Assets" folder.
using EmbeddedAssetFiles = QMap<QString, QByteArray>;

// The whole document as one value.
struct RivoraProject {
    // The schema version this build writes and reads.
    static constexpr qint64 currentSchemaVersion = 1;
    // The value this build writes into minimumReaderVersion.
    static constexpr qint64 writtenMinimumReaderVersion = 1;

    qint64 schemaVersion = currentSchemaVersion;
    qint64 minimumReaderVersion = writtenMinimumReaderVersion;
    ProjectMetadata metadata;
    StageDefinition stage;
    QList<PlotLayer> layers;
    QList<PlotItem> items;
    QList<PlotGroup> groups;
    QList<InputChannel> inputs;
    QList<MonitorMix> monitorMixes;
    QList<EquipmentRequirement> equipmentRequirements;
    QList<ProjectNote> notes;
    ExportSettings exportSettings;
    QList<AssetManifestEntry> assetManifest;

    // A blank project: one "Stage" layer, a 12 × 8 m stage, fresh identifiers
    // and the current date.
    static RivoraProject newDocument();
    static RivoraProject example(); // a finished five-piece band plot, fresh identifiers and dates
    static RivoraProject templateProject(RivoraTemplateID id); // a template's project, built afresh

    bool operator==(const RivoraProject&) const = default;
};

template <> struct JsonCodable<ProjectMetadata> {
    static QJsonValue encode(const ProjectMetadata& value, const JsonEncoder& encoder);
    static ProjectMetadata decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<ExportSettings> {
    static QJsonValue encode(const ExportSettings& value, const JsonEncoder& encoder);
    static ExportSettings decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<AssetManifestEntry> {
    static QJsonValue encode(const AssetManifestEntry& value, const JsonEncoder& encoder);
    static AssetManifestEntry decode(const JsonDecoder& decoder);
};
template <> struct JsonCodable<RivoraProject> {
    static QJsonValue encode(const RivoraProject& value, const JsonEncoder& encoder);
    static RivoraProject decode(const JsonDecoder& decoder);
};

} // namespace rivora
