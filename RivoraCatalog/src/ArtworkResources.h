#pragma once

#include <RivoraCatalog/SymbolArtwork.h>

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>

namespace rivora {

// Finds the catalogue's resource files below one root directory (the
// library's Qt resources in the program, a folder of their own in tests).
class ArtworkResourceLocator {
public:
    explicit ArtworkResourceLocator(QString root) : m_root(std::move(root)) {}

    // The locator of the resources compiled into this library.
    static ArtworkResourceLocator library();

    const QString& root() const { return m_root; }

    // The path of "<name>.<extension>": directly in the root, else the first
    // entry of that exact name (case-sensitive) found walking the root's
    // folders depth first in name order, hidden entries skipped.
    std::optional<QString> locate(const QString& name, const QString& extension) const;

private:
    QString m_root;
};

// The artwork manifest as written in "CatalogManifest.json".
struct SymbolArtworkManifest {
    struct Artwork {
        QString artworkID;
        QString resourceName;
        double opticalScale = 1;
        std::optional<double> rotationDegrees;
    };
    struct Mapping {
        QString assetID;
        QString artworkID;
    };

    qint64 schemaVersion = 0;
    QList<Artwork> artworks;
    QList<Mapping> mappings;
};

// The table from asset identifiers to artwork, with the version that says
// where it came from (see SymbolArtworkCatalog::manifestVersion).
struct ArtworkMappingTable {
    static constexpr int validManifest = 2;
    static constexpr int builtInMappings = 1;
    static constexpr int invalidManifest = 0;

    int version = invalidManifest;
    QHash<QString, SymbolArtworkDescriptor> mappings;

    // The table used when no manifest exists.
    static ArtworkMappingTable builtIn();
    // The table of manifest bytes; anything wrong with them gives an empty
    // table of version 0.
    static ArtworkMappingTable fromManifestData(const QByteArray& data);
    // Looks the manifest up; missing gives the built-in mappings, unreadable
    // or invalid an empty table of version 0.
    static ArtworkMappingTable load(const ArtworkResourceLocator& resources);

    // The process-wide table, built once from the library's resources.
    static const ArtworkMappingTable& shared();
};

} // namespace rivora
