/*
 * Loads an optional JSON list of symbol records and serves it both as an index by identifier and
 * as extra catalogue descriptors. The path runs through resourcePath, readProfiles and
 * decodeProfiles into a StageProfileIndex, which sharedProfileIndex builds on first use and then
 * keeps. The shared descriptor list is derived from the same records on its own first use. A file
 * that is missing, unreadable or malformed gives an empty list, so callers see no expansion
 * instead of an error.
 */
#include <RivoraCatalog/StageCatalogExpansion.h>

#include "CatalogIndex.h"
#include "CatalogText.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace rivora {

// The values fill the struct by position, so their order must follow its member order.
// Neighbouring fields often share a type, and swapping two of them would still compile.
StageSymbolProfile JsonCodable<StageSymbolProfile>::decode(const JsonDecoder& d)
{
    return StageSymbolProfile{
        d.required<QString>(QStringLiteral("assetID")),
        d.required<QString>(QStringLiteral("name")),
        d.required<QString>(QStringLiteral("category")),
        d.required<QString>(QStringLiteral("kind")),
        d.required<QString>(QStringLiteral("shape")),
        d.required<double>(QStringLiteral("width")),
        d.required<double>(QStringLiteral("depth")),
        d.required<double>(QStringLiteral("height")),
        d.required<QString>(QStringLiteral("family")),
        d.required<QString>(QStringLiteral("variant")),
        d.required<qint64>(QStringLiteral("count")),
        d.required<qint64>(QStringLiteral("strings")),
        d.required<qint64>(QStringLiteral("inputs")),
        d.required<qint64>(QStringLiteral("outputs")),
        d.required<bool>(QStringLiteral("isNew")),
        d.optional<double>(QStringLiteral("supportHeight")),
        d.required<QStringList>(QStringLiteral("aliases")),
    };
}

StageProfileIndex::StageProfileIndex(QList<StageSymbolProfile> profiles) : m_profiles(std::move(profiles))
{
    // The map holds positions in m_profiles, not copies, so they are right only while the list
    // keeps its order.
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        const QString key = catalogtext::canonicalIdentifier(m_profiles[i].assetID);
        if (!m_firstByID.contains(key)) m_firstByID.insert(key, i); // the first record wins
    }
}

// The pointer leads into m_profiles and must not outlive the index. An unknown identifier gives
// null.
const StageSymbolProfile* StageProfileIndex::find(const QString& assetID) const
{
    const auto it = m_firstByID.constFind(catalogtext::canonicalIdentifier(assetID));
    return it == m_firstByID.constEnd() ? nullptr : &m_profiles[*it];
}

namespace StageCatalogExpansion {

const StageProfileIndex& sharedProfileIndex()
{
    static const StageProfileIndex index(readProfiles(resourcePath(QString::fromLatin1(resourceRoot))));
    return index;
}

namespace {

// A size that a placed item can have: validation accepts only widths and
// heights above 0 and at most 1,000,000 mm.
bool isPlaceableSize(double width, double depth)
{
    const auto ok = [](double v) { return std::isfinite(v) && v > 0 && v <= 1'000'000; };
    return ok(width) && ok(depth);
}

} // namespace

const QList<StageSymbolProfile>& profiles()
{
    return sharedProfileIndex().profiles();
}

std::optional<StageSymbolProfile> profile(const QString& assetID)
{
    const StageSymbolProfile* found = sharedProfileIndex().find(assetID);
    if (!found) return std::nullopt;
    return *found;
}

const QList<SymbolDescriptor>& descriptors()
{
    // The call with an argument picks the overload that converts records, so this does not call
    // itself.
    static const QList<SymbolDescriptor> list = descriptors(profiles());
    return list;
}

QString resourcePath(const QString& root)
{
    const QString fileName = QString::fromLatin1(resourceFileName);
    for (const QString& candidate :
         {root + QLatin1Char('/') + fileName, root + QStringLiteral("/Resources/") + fileName}) {
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    // An empty path is the signal for no resource, which readProfiles turns into an empty list.
    return {};
}

QList<StageSymbolProfile> readProfiles(const QString& filePath)
{
    if (filePath.isEmpty()) return {};
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    // readAll has no error result of its own and may return partial data, so the file's state is
    // checked before parsing.
    if (file.error() != QFileDevice::NoError) return {};
    return decodeProfiles(data);
}

QList<StageSymbolProfile> decodeProfiles(const QByteArray& data)
{
    // The resource is optional data: any fault leaves the catalogue without
    // expansion, silently.
    try {
        const QJsonValue json = parseJsonText(data);
        if (!json.isArray()) return {};
        // The try block spans the whole list, so a JsonCodingError raised for one record discards
        // them all.
        return decodeJson<QList<StageSymbolProfile>>(json);
    } catch (const JsonCodingError&) {
        return {};
    }
}

QList<SymbolDescriptor> descriptors(const QList<StageSymbolProfile>& profiles)
{
    QList<SymbolDescriptor> list;
    for (const StageSymbolProfile& p : profiles) {
        if (!p.isNew) continue;
        const std::optional<SymbolCategory> category = fromRawValue<SymbolCategory>(p.category);
        const std::optional<PlotItemKind> kind = fromRawValue<PlotItemKind>(p.kind);
        const std::optional<BuiltInSymbolShape> shape = fromRawValue<BuiltInSymbolShape>(p.shape);
        // A category, kind or shape with no matching enum value drops the entry from the list, but
        // not its record from the index.
        if (!category || !kind || !shape) continue;
        // An entry whose size no placed item may have could never be added to
        // a plot; its record still serves the lookups by identifier.
        if (!isPlaceableSize(p.width, p.depth)) continue;
        // The record's depth becomes the second plan dimension; its height is not used here.
        list.append(SymbolDescriptor{p.assetID, p.name, *category, *kind, *shape, StageSize{p.width, p.depth},
                                     p.name});
    }
    return list;
}

} // namespace StageCatalogExpansion

} // namespace rivora
