#pragma once

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraCatalog/SymbolDescriptor.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace rivora {

// A list of catalogue entries with a constant-time lookup by identifier that
// finds the same entry as a scan in list order: the first with that id.
class SymbolCatalogIndex {
public:
    explicit SymbolCatalogIndex(QList<SymbolDescriptor> entries);

    const QList<SymbolDescriptor>& entries() const { return m_entries; }
    const QSet<QString>& knownAssetIDs() const { return m_knownAssetIDs; }
    const SymbolDescriptor* find(const QString& id) const;

private:
    QList<SymbolDescriptor> m_entries;
    QHash<QString, qsizetype> m_firstByID;
    QSet<QString> m_knownAssetIDs;
};

// Expansion records with the lookup by identifier; the first record wins.
class StageProfileIndex {
public:
    explicit StageProfileIndex(QList<StageSymbolProfile> profiles);

    const QList<StageSymbolProfile>& profiles() const { return m_profiles; }
    const StageSymbolProfile* find(const QString& assetID) const;

private:
    QList<StageSymbolProfile> m_profiles;
    QHash<QString, qsizetype> m_firstByID;
};

namespace StageCatalogExpansion {

// The library's own records with their lookup; read once.
const StageProfileIndex& sharedProfileIndex();

} // namespace StageCatalogExpansion

namespace SymbolCatalog {

// The symbols written out in full, ahead of the generated families.
const QList<SymbolDescriptor>& baseDescriptors();

// The built-in list for the given expansion entries: base, families, expansion.
QList<SymbolDescriptor> assemble(const QList<SymbolDescriptor>& expansionDescriptors);

} // namespace SymbolCatalog

} // namespace rivora
