#pragma once

#include <RivoraCatalog/SymbolDescriptor.h>
#include <RivoraCore/JsonCoding.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace rivora {

// One record of the catalogue expansion resource: data about an asset
// identifier for the 3D preview, the inspector and search, and, when `isNew`,
// a further catalogue entry. Lengths `width` and `depth` are millimetres;
// `height` and `supportHeight` are metres.
struct StageSymbolProfile {
    QString assetID;
    QString name;
    QString category; // a SymbolCategory raw value
    QString kind;     // a PlotItemKind raw value
    QString shape;    // a BuiltInSymbolShape raw value
    double width = 0;
    double depth = 0;
    double height = 0;
    QString family;
    QString variant;
    qint64 count = 0;
    qint64 strings = 0;
    qint64 inputs = 0;
    qint64 outputs = 0;
    bool isNew = false;
    std::optional<double> supportHeight;
    QStringList aliases;

    bool operator==(const StageSymbolProfile&) const = default;
};

// Records are only ever read.
template <> struct JsonCodable<StageSymbolProfile> {
    static StageSymbolProfile decode(const JsonDecoder& decoder);
};

// The optional expansion resource of the catalogue library and what is made
// of it. Everything is read once per process, on first use; a missing or
// undecodable resource gives no profiles at all.
namespace StageCatalogExpansion {

// Qt resource folder of the catalogue library. The file is looked for there
// and then in its "Resources" subfolder.
inline constexpr char resourceRoot[] = ":/RivoraCatalog";
inline constexpr char resourceFileName[] = "RadezadCatalog.json";

// Every record of the library's resource, in file order.
const QList<StageSymbolProfile>& profiles();
// The first record whose assetID equals the argument.
std::optional<StageSymbolProfile> profile(const QString& assetID);
// Catalogue entries made from the records flagged as new, in file order.
const QList<SymbolDescriptor>& descriptors();

// The same steps on any folder, file or bytes (the library's own resource is
// read through them).
// The resource file inside root or its "Resources" subfolder; empty when neither exists.
QString resourcePath(const QString& root);
// The records of a file; empty when it is missing, unreadable or undecodable.
QList<StageSymbolProfile> readProfiles(const QString& filePath);
// The records of JSON text; one faulty record discards them all.
QList<StageSymbolProfile> decodeProfiles(const QByteArray& data);
// The catalogue entries made from the new records among these.
QList<SymbolDescriptor> descriptors(const QList<StageSymbolProfile>& profiles);

} // namespace StageCatalogExpansion

} // namespace rivora
