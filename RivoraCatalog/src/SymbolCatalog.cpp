/*
 * Joins the symbol sources into one list and answers lookups by identifier. assemble puts the base
 * entries first, then the generated families, then the expansion, and the index keeps the first
 * entry for each identifier, so an earlier source wins a clash. The shared index is built on first
 * use and serves the list, the set of identifiers and the lookups. reorientedItems uses it to turn
 * placed items when the audience moves to another edge.
 */
#include <RivoraCatalog/SymbolCatalog.h>

#include "CatalogIndex.h"
#include "CatalogText.h"
#include "SymbolFamilies.h"

#include <RivoraCatalog/StageCatalogExpansion.h>

namespace rivora {

SymbolCatalogIndex::SymbolCatalogIndex(QList<SymbolDescriptor> entries) : m_entries(std::move(entries))
{
    m_firstByID.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QString key = catalogtext::canonicalIdentifier(m_entries[i].id);
        // A later entry with the same identifier stays in the list but is
        // never found: lookups give the first, as a scan in order would.
        if (!m_firstByID.contains(key)) m_firstByID.insert(key, i);
        m_knownAssetIDs.insert(key);
    }
}

// The identifier gets the same canonical form as the stored keys. The pointer leads into m_entries
// and must not outlive the index.
const SymbolDescriptor* SymbolCatalogIndex::find(const QString& id) const
{
    const auto it = m_firstByID.constFind(catalogtext::canonicalIdentifier(id));
    return it == m_firstByID.constEnd() ? nullptr : &m_entries[*it];
}

namespace SymbolCatalog {

namespace {

const SymbolCatalogIndex& sharedIndex()
{
    // Building the index also requests the expansion descriptors, so the first lookup can include
    // reading the resource file.
    static const SymbolCatalogIndex index(assemble(StageCatalogExpansion::descriptors()));
    return index;
}

// The two numbers are the plan size in millimetres: the Riser's 2000 and 1000 cover 2 m by 1 m.
// The last argument is the default label, which may differ from the name.
SymbolDescriptor base(const char* id, const char* name, SymbolCategory category, PlotItemKind kind,
                      BuiltInSymbolShape shape, double width, double height, const char* label)
{
    return SymbolDescriptor{QString::fromLatin1(id),  QString::fromLatin1(name), category, kind, shape,
                            StageSize{width, height}, QString::fromLatin1(label)};
}

} // namespace

const QList<SymbolDescriptor>& baseDescriptors()
{
    using C = SymbolCategory;
    using K = PlotItemKind;
    using S = BuiltInSymbolShape;
    // Saved projects, templates and the example project refer to these
    // identifiers.
    static const QList<SymbolDescriptor> list{
        base("tvl.audio.microphone.v1", "Microphone", C::audio, K::microphone, S::micStraight, 500, 900,
             "Vocal"),
        base("tvl.audio.wedge.v1", "Floor Wedge", C::audio, K::monitor, S::wedge, 900, 650, "Mix"),
        base("tvl.audio.iem.v1", "IEM Pack", C::audio, K::monitor, S::inEar, 450, 550, "IEM"),
        base("tvl.backline.guitar-amp.v1", "Guitar Amp", C::backline, K::amplifier, S::guitarAmp, 1000, 700,
             "Guitar Amp"),
        base("tvl.backline.bass-amp.v1", "Bass Amp", C::backline, K::amplifier, S::bassAmp, 1000, 850,
             "Bass Amp"),
        base("tvl.instrument.drums.v1", "Drum Kit", C::instruments, K::instrument, S::drumKit, 2200, 1800,
             "Drums"),
        base("tvl.instrument.keyboard.v1", "Keyboard", C::instruments, K::instrument, S::keyboard, 1500, 650,
             "Keys"),
        base("tvl.instrument.acoustic-guitar.v1", "Acoustic Guitar", C::instruments, K::instrument,
             S::acousticGuitar, 650, 1200, "Acoustic"),
        base("tvl.instrument.electric-guitar.v1", "Electric Guitar", C::instruments, K::instrument,
             S::electricGuitar, 600, 1200, "Electric"),
        base("tvl.people.performer.v1", "Performer", C::people, K::performer, S::performer, 700, 700,
             "Performer"),
        base("tvl.staging.riser.v1", "Riser", C::staging, K::riser, S::riser, 2000, 1000, "Riser"),
        base("tvl.utility.di.v1", "DI Box", C::utility, K::power, S::diBox, 500, 350, "DI"),
        base("tvl.utility.power.v1", "Power Drop", C::utility, K::power, S::powerDrop, 500, 500, "Power"),
        base("tvl.staging.stool.v1", "Stool", C::staging, K::furniture, S::stool, 600, 600, "Stool"),
    };
    return list;
}

QList<SymbolDescriptor> assemble(const QList<SymbolDescriptor>& expansionDescriptors)
{
    // Nothing is merged: an expansion entry that repeats an identifier is a
    // further element that lookups never reach.
    return baseDescriptors() + familyDescriptors() + expansionDescriptors;
}

const QList<SymbolDescriptor>& builtIn()
{
    return sharedIndex().entries();
}

// The set holds canonical forms, so an identifier must be put into that form before it is tested
// against it.
const QSet<QString>& knownAssetIDs()
{
    return sharedIndex().knownAssetIDs();
}

std::optional<SymbolDescriptor> descriptor(const QString& id)
{
    const SymbolDescriptor* found = sharedIndex().find(id);
    if (!found) return std::nullopt;
    return *found;
}

// Returns changed copies of only those items that have to turn; the input stays as it is, and
// equal edges give an empty list. The caller has to put the copies back in place of the originals.
QList<PlotItem> reorientedItems(const QList<PlotItem>& items, AudienceEdge from, AudienceEdge to)
{
    QList<PlotItem> turned;
    if (from == to) return turned;
    // One difference serves all items: from bottom to right it is -90 - 0 = -90.
    const double delta = audienceEdgeAngle(to) - audienceEdgeAngle(from);
    for (const PlotItem& item : items) {
        const SymbolDescriptor* d = sharedIndex().find(item.assetID);
        // Items whose identifier is not in the catalogue are left out too, as nothing tells
        // whether they follow the audience.
        if (!d || !d->followsAudienceOrientation()) continue;
        PlotItem copy = item;
        // Adding the difference keeps a rotation set by hand. The sum is not reduced to a range:
        // 300 turned from bottom to top becomes 480.
        copy.rotationDegrees += delta;
        turned.append(copy);
    }
    return turned;
}

} // namespace SymbolCatalog

} // namespace rivora
