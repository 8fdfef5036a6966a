/*
 * Finds resource files by name and builds the table that leads from asset identifiers to artwork
 * descriptors. Loading starts with a search for the manifest: if none is found, the compiled-in
 * rows are used, otherwise its bytes are decoded and checked. The checks are all or nothing, so
 * one bad record discards the whole manifest, and the compiled-in rows do not step in for it. The
 * result for the library's own resources is built on first use and then shared.
 */
#include "ArtworkResources.h"

#include <RivoraCore/JsonCoding.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rivora {

// The braces fill the struct by position, so their order must follow the member order in the
// header. Swapping the two strings would still compile and would exchange identifier and file
// name. An absent rotation stays empty here and becomes 0 in fromManifestData.
template <> struct JsonCodable<SymbolArtworkManifest::Artwork> {
    static SymbolArtworkManifest::Artwork decode(const JsonDecoder& d)
    {
        return {d.required<QString>(QStringLiteral("artworkID")),
                d.required<QString>(QStringLiteral("resourceName")),
                d.required<double>(QStringLiteral("opticalScale")),
                d.optional<double>(QStringLiteral("rotationDegrees"))};
    }
};

template <> struct JsonCodable<SymbolArtworkManifest::Mapping> {
    static SymbolArtworkManifest::Mapping decode(const JsonDecoder& d)
    {
        return {d.required<QString>(QStringLiteral("assetID")),
                d.required<QString>(QStringLiteral("artworkID"))};
    }
};

// The two lists hold the element types decoded above, so those specialisations have to be declared
// before this one uses them. The version is only read here; fromManifestData decides whether it is
// accepted.
template <> struct JsonCodable<SymbolArtworkManifest> {
    static SymbolArtworkManifest decode(const JsonDecoder& d)
    {
        return {d.required<qint64>(QStringLiteral("schemaVersion")),
                d.required<QList<SymbolArtworkManifest::Artwork>>(QStringLiteral("artworks")),
                d.required<QList<SymbolArtworkManifest::Mapping>>(QStringLiteral("mappings"))};
    }
};

// ---- Resource lookup ----------------------------------------------------------

namespace {

// Each entry is compared before it is entered, and a folder is searched completely before its next
// sibling. With "a/icon.png" and "icon.png" side by side in a subfolder, the one inside "a" is
// therefore returned. Symbolic links to folders can match by name but are not entered, which keeps
// a link to a parent folder from causing endless recursion.
std::optional<QString> findBelow(const QString& directory, const QString& fileName)
{
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == fileName) return entry.filePath();
        if (entry.isDir() && !entry.isSymLink()) {
            if (std::optional<QString> found = findBelow(entry.filePath(), fileName)) return found;
        }
    }
    return std::nullopt;
}

} // namespace

ArtworkResourceLocator ArtworkResourceLocator::library()
{
    return ArtworkResourceLocator(QStringLiteral(":/RivoraCatalog"));
}

std::optional<QString> ArtworkResourceLocator::locate(const QString& name, const QString& extension) const
{
    const QString fileName = name + QLatin1Char('.') + extension;
    const QString direct = m_root + QLatin1Char('/') + fileName;
    // A file directly in the root wins over equal names in subfolders and spares the walk.
    if (QFileInfo::exists(direct)) return direct;
    if (!QFileInfo(m_root).isDir()) return std::nullopt;
    return findBelow(m_root, fileName);
}

// ---- Mapping table ------------------------------------------------------------

namespace {

// One artwork with the asset identifiers drawn with it. The initializer_list refers to its
// elements without owning them, so copying a row does not copy its identifiers; the rows below
// live as long as the program, which keeps them valid.
struct BuiltInArtwork {
    const char* artworkID;
    const char* resourceName;
    double opticalScale;
    std::initializer_list<const char*> assetIDs;
};

// An asset identifier should stand in one row only: builtIn() inserts row after row, and
// QHash::insert replaces an existing value, so the later row would win without notice.
const BuiltInArtwork builtInArtworks[] = {
    {"pilot.audio.vocal-boom-mic",
     "audio-vocal-boom-mic",
     1.05,
     {"tvl.audio.mic.lead-vocal-mic.v1", "tvl.audio.mic.backing-vocal-mic.v1",
      "tvl.audio.mic.guest-vocal-mic.v1", "tvl.audio.mic.guitar-cab-mic.v1", "tvl.audio.mic.bass-cab-mic.v1",
      "tvl.audio.mic.acoustic-guitar-mic.v1"}},
    {"pilot.audio.floor-wedge",
     "audio-floor-wedge",
     1.05,
     {"tvl.audio.wedge.v1", "tvl.audio.monitor.vocal-wedge.v1", "tvl.audio.monitor.guitar-wedge.v1",
      "tvl.audio.monitor.bass-wedge.v1", "tvl.audio.monitor.keyboard-wedge.v1",
      "tvl.audio.monitor.drum-wedge.v1", "tvl.audio.monitor.percussion-wedge.v1",
      "tvl.audio.monitor.acoustic-wedge.v1", "tvl.audio.monitor.brass-wedge.v1",
      "tvl.audio.monitor.strings-wedge.v1", "tvl.audio.monitor.conductor-wedge.v1",
      "tvl.audio.monitor.cue-wedge.v1", "tvl.audio.monitor.tech-wedge.v1",
      "tvl.audio.monitor.spare-wedge.v1"}},
    {"pilot.audio.sidefill-stack",
     "audio-sidefill-stack",
     1.05,
     {"tvl.audio.monitor.sidefill-left.v1", "tvl.audio.monitor.sidefill-right.v1"}},
    {"pilot.audio.iem-beltpack",
     "audio-iem-beltpack",
     1.05,
     {"tvl.audio.iem.v1", "tvl.audio.iem.lead-vocal-iem.v1", "tvl.audio.iem.backing-vocal-iem.v1",
      "tvl.audio.iem.guitar-iem.v1", "tvl.audio.iem.bass-iem.v1", "tvl.audio.iem.keyboard-iem.v1",
      "tvl.audio.iem.drum-iem.v1", "tvl.audio.iem.percussion-iem.v1", "tvl.audio.iem.music-director-iem.v1",
      "tvl.audio.iem.conductor-iem.v1", "tvl.audio.iem.guest-iem.v1", "tvl.audio.iem.spare-iem-pack.v1",
      "tvl.audio.iem.cue-iem.v1", "tvl.audio.iem.talkback-iem.v1"}},
    {"pilot.people.performer",
     "people-performer",
     1.08,
     {"tvl.people.performer.v1", "tvl.people.role.lead-vocalist.v1", "tvl.people.role.backing-vocalist.v1",
      "tvl.people.role.guest-performer.v1", "tvl.people.role.dancer.v1", "tvl.people.role.choir-member.v1"}},
    {"pilot.band.drum-kit",
     "band-drum-kit",
     1.02,
     {"tvl.instrument.drums.v1", "tvl.instrument.drums.four-piece-drum-kit.v1",
      "tvl.instrument.drums.five-piece-drum-kit.v1", "tvl.instrument.drums.six-piece-drum-kit.v1"}},
    {"pilot.band.electric-guitar",
     "band-electric-guitar",
     1.0,
     {"tvl.instrument.electric-guitar.v1", "tvl.instrument.strings.electric-guitar.v1",
      "tvl.instrument.strings.baritone-guitar.v1"}},
    {"pilot.band.acoustic-guitar",
     "band-acoustic-guitar",
     1.0,
     {"tvl.instrument.acoustic-guitar.v1", "tvl.instrument.strings.acoustic-guitar.v1",
      "tvl.instrument.strings.twelve-string-guitar.v1", "tvl.instrument.strings.classical-guitar.v1"}},
    {"pilot.band.bass-amp-stack",
     "band-bass-amp-stack",
     1.05,
     {"tvl.backline.bass-amp.v1", "tvl.backline.amp.bass-full-stack.v1"}},
    {"pilot.keys.double-keyboard",
     "keys-double-keyboard",
     1.08,
     {"tvl.instrument.keys.two-tier-keyboard-rig.v1"}},
    {"pilot.keys.grand-piano",
     "keys-grand-piano",
     1.02,
     {"tvl.instrument.keys.grand-piano.v1", "tvl.instrument.keys.baby-grand-piano.v1"}},
    {"pilot.staging.dj-table", "keys-dj-table", 1.06, {"tvl.staging.furniture.dj-table.v1"}},
    {"pilot.staging.riser",
     "keys-stage-riser",
     1.06,
     {"tvl.staging.riser.v1", "tvl.staging.riser.drum-riser-2x2m.v1",
      "tvl.staging.riser.drum-riser-2-4x2-4m.v1", "tvl.staging.riser.drum-riser-3x2m.v1",
      "tvl.staging.riser.keyboard-riser.v1", "tvl.staging.riser.percussion-riser.v1",
      "tvl.staging.riser.dj-riser.v1"}},
};

// Starting from a fresh table means that mappings collected before an error do not reach the
// caller.
ArtworkMappingTable invalidTable()
{
    return ArtworkMappingTable{ArtworkMappingTable::invalidManifest, {}};
}

} // namespace

ArtworkMappingTable ArtworkMappingTable::builtIn()
{
    ArtworkMappingTable table{builtInMappings, {}};
    for (const BuiltInArtwork& row : builtInArtworks) {
        // The rows have no rotation column, so the descriptors get 0 degrees. Every asset
        // identifier of a row receives a copy of the same descriptor.
        const SymbolArtworkDescriptor descriptor{QString::fromLatin1(row.artworkID),
                                                 QString::fromLatin1(row.resourceName), row.opticalScale, 0};
        for (const char* assetID : row.assetIDs)
            table.mappings.insert(QString::fromLatin1(assetID), descriptor);
    }
    return table;
}

ArtworkMappingTable ArtworkMappingTable::fromManifestData(const QByteArray& data)
{
    SymbolArtworkManifest manifest;
    try {
        manifest = decodeJson<SymbolArtworkManifest>(parseJsonText(data));
    } catch (const JsonCodingError&) {
        return invalidTable();
    }
    // Only version 2 is accepted. A well-formed manifest with version 1 is rejected as well,
    // although 1 is the number that marks the built-in table.
    if (manifest.schemaVersion != validManifest) return invalidTable();

    // Artworks are indexed before any mapping is read, so each mapping can be resolved with one
    // lookup and the order of records within the manifest's lists does not matter.
    QHash<QString, SymbolArtworkDescriptor> artworks;
    for (const SymbolArtworkManifest::Artwork& artwork : manifest.artworks) {
        if (artwork.artworkID.isEmpty() || artwork.resourceName.isEmpty()) return invalidTable();
        // A repeated artwork identifier would make its mappings ambiguous, so it invalidates the
        // manifest instead of letting the first or last record win.
        if (artworks.contains(artwork.artworkID)) return invalidTable();
        artworks.insert(artwork.artworkID,
                        SymbolArtworkDescriptor{artwork.artworkID, artwork.resourceName, artwork.opticalScale,
                                                artwork.rotationDegrees.value_or(0)});
    }

    ArtworkMappingTable table{validManifest, {}};
    for (const SymbolArtworkManifest::Mapping& mapping : manifest.mappings) {
        const auto artwork = artworks.constFind(mapping.artworkID);
        // An asset may be mapped once, and only to an artwork listed in the same manifest. Even an
        // exact repeat of an earlier mapping is rejected. The lookup result is checked here before
        // it is dereferenced below.
        if (table.mappings.contains(mapping.assetID) || artwork == artworks.constEnd()) return invalidTable();
        table.mappings.insert(mapping.assetID, *artwork);
    }
    return table;
}

ArtworkMappingTable ArtworkMappingTable::load(const ArtworkResourceLocator& resources)
{
    const std::optional<QString> path =
        resources.locate(QStringLiteral("CatalogManifest"), QStringLiteral("json"));
    // Only a manifest that cannot be found leads to the built-in rows. From here on the file
    // exists, and every failure gives the empty table.
    if (!path) return builtIn();

    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return invalidTable();
    const QByteArray data = file.readAll();
    // readAll() reports no failure itself and may return only part of the data, so the file's
    // error state has to be checked before the bytes are parsed.
    if (file.error() != QFileDevice::NoError) return invalidTable();
    return fromManifestData(data);
}

const ArtworkMappingTable& ArtworkMappingTable::shared()
{
    // A function-local static is initialised once, even when several threads arrive together.
    // Callers can keep the reference, and a failed load also stays in place until the program
    // ends.
    static const ArtworkMappingTable table = load(ArtworkResourceLocator::library());
    return table;
}

} // namespace rivora
