/*
 * Follows a record of the expansion file from JSON bytes to the symbol catalogue. Bytes are
 * decoded to profiles, the usable new ones become descriptors, and those are appended to the
 * built-in symbols, while an index answers lookups by identifier. The fixture tests feed this path
 * with files and records of their own in a temporary folder; the final test reads the records that
 * come with the library. Decoding is strict about types and drops a whole file, whereas unusable
 * values only cost a record its catalogue entry.
 */
#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraCatalog/SymbolCatalog.h>

#include "CatalogIndex.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>

namespace rivora {
namespace {

// A complete record with each field filled in and accepted. The tests alter one field of it at a
// time, so a refusal can only be due to that field.
QJsonObject record(const QString& assetID, bool isNew = true)
{
    return QJsonObject{
        {"assetID", assetID},
        {"name", "Tiered Choir Riser"},
        {"category", "Staging"},
        {"kind", "riser"},
        {"shape", "riser"},
        {"width", 1200},
        {"depth", 800},
        {"height", 0.6},
        {"family", "equipment.staging"},
        {"variant", "tiered"},
        {"count", 3},
        {"strings", 0},
        {"inputs", 2},
        {"outputs", 1},
        {"isNew", isNew},
        {"supportHeight", 0.4},
        {"aliases", QJsonArray{"choir", "steps"}},
    };
}

QByteArray text(const QJsonArray& records)
{
    return QJsonDocument(records).toJson();
}

// Takes the object by value, so the caller's record stays as it was and can be used for the next
// case. An existing key is replaced, a new one is added.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}

class ExpansionFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder to write to.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Creates the parent folders as needed and replaces an earlier file of the same name. The file
    // is closed when the function returns, so the contents are on disk before a caller reads them.
    QString write(const QString& relativePath, const QByteArray& contents)
    {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Not fatal, because googletest's fatal checks only compile in functions returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(ExpansionFileTest, DecodesEveryFieldOfARecord)
{
    // The extra key shows that unknown fields are passed over and do not make the record faulty.
    const QList<StageSymbolProfile> profiles =
        StageCatalogExpansion::decodeProfiles(text({with(record("tvl.x.a.v1"), "ignored", 5)}));
    ASSERT_EQ(profiles.size(), 1);
    const StageSymbolProfile expected{"tvl.x.a.v1",
                                      "Tiered Choir Riser",
                                      "Staging",
                                      "riser",
                                      "riser",
                                      1200,
                                      800,
                                      0.6,
                                      "equipment.staging",
                                      "tiered",
                                      3,
                                      0,
                                      2,
                                      1,
                                      true,
                                      0.4,
                                      {"choir", "steps"}};
    // Compares whole profiles, so a field added to the profile also has to be added to record()
    // and to the expected value.
    EXPECT_EQ(profiles.first(), expected);
}

TEST_F(ExpansionFileTest, OneFaultyRecordDiscardsTheWholeFile)
{
    // Stands first in the mixed files below, so an empty result shows that records read before the
    // fault are dropped as well.
    const QJsonObject good = record("tvl.x.good.v1");
    // Values are not converted: the text 3 is no count, 1 is no truth value, and 2.5 is refused
    // where a whole number is wanted.
    const std::pair<const char*, QByteArray> cases[] = {
        {"no aliases", text({good, without(record("tvl.x.b.v1"), "aliases")})},
        {"count as text", text({good, with(record("tvl.x.b.v1"), "count", "3")})},
        {"fractional count", text({good, with(record("tvl.x.b.v1"), "inputs", 2.5)})},
        {"null name", text({good, with(record("tvl.x.b.v1"), "name", QJsonValue::Null)})},
        {"isNew as number", text({good, with(record("tvl.x.b.v1"), "isNew", 1)})},
        {"supportHeight as text", text({good, with(record("tvl.x.b.v1"), "supportHeight", "0.4")})},
        {"alias not text", text({good, with(record("tvl.x.b.v1"), "aliases", QJsonArray{"a", 1})})},
        {"record not an object", text({good, 7})},
        {"top level an object", QJsonDocument(good).toJson()},
        {"not JSON", "[{\"assetID\": "},
        {"empty file", ""},
    };
    for (const auto& [what, data] : cases)
        EXPECT_TRUE(StageCatalogExpansion::decodeProfiles(data).isEmpty()) << what;
}

TEST_F(ExpansionFileTest, AbsentOrNullSupportHeightIsNoSupport)
{
    // The empty braces make a JSON null. Here null counts as absent, whereas a null name discards
    // the file.
    const QList<StageSymbolProfile> profiles = StageCatalogExpansion::decodeProfiles(text(
        {without(record("tvl.x.a.v1"), "supportHeight"), with(record("tvl.x.b.v1"), "supportHeight", {})}));
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_FALSE(profiles[0].supportHeight);
    EXPECT_FALSE(profiles[1].supportHeight);
}

TEST_F(ExpansionFileTest, FileIsFoundAtTheRootOrInItsResourcesFolder)
{
    // No file gives an empty path, which readProfiles turns into no profiles, so callers can chain
    // the two without a check between them.
    EXPECT_EQ(StageCatalogExpansion::resourcePath(dir.path()), QString());
    EXPECT_TRUE(
        StageCatalogExpansion::readProfiles(StageCatalogExpansion::resourcePath(dir.path())).isEmpty());

    const QString nested = write("Resources/RadezadCatalog.json", text({record("tvl.x.nested.v1")}));
    EXPECT_EQ(StageCatalogExpansion::resourcePath(dir.path()), nested);
    const QList<StageSymbolProfile> fromNested = StageCatalogExpansion::readProfiles(nested);
    ASSERT_EQ(fromNested.size(), 1);
    EXPECT_EQ(fromNested.first().assetID, QStringLiteral("tvl.x.nested.v1"));

    // Both files exist now; the one at the root wins over the one in the folder.
    const QString atRoot = write("RadezadCatalog.json", text({record("tvl.x.root.v1")}));
    EXPECT_EQ(StageCatalogExpansion::resourcePath(dir.path()), atRoot);
}

TEST_F(ExpansionFileTest, MissingOrUnreadableFileGivesNoProfiles)
{
    EXPECT_TRUE(StageCatalogExpansion::readProfiles(dir.filePath("RadezadCatalog.json")).isEmpty());
    EXPECT_TRUE(StageCatalogExpansion::readProfiles(QString()).isEmpty());
    // A folder with the file's name is not the file.
    QDir(dir.path()).mkdir("RadezadCatalog.json");
    // The search skips a folder, and reading one directly also ends in no profiles instead of an
    // error.
    EXPECT_EQ(StageCatalogExpansion::resourcePath(dir.path()), QString());
    EXPECT_TRUE(StageCatalogExpansion::readProfiles(dir.filePath("RadezadCatalog.json")).isEmpty());
}

TEST_F(ExpansionFileTest, OnlyUsableNewRecordsBecomeEntries)
{
    // Each record after the first has one reason to be left out. The types are right throughout,
    // so decoding keeps them and only the conversion to descriptors drops them. Category, kind and
    // shape must match in letter case too: Staging but riser.
    const QList<StageSymbolProfile> profiles = StageCatalogExpansion::decodeProfiles(text({
        record("tvl.x.new.v1"),
        record("tvl.x.old.v1", false),
        with(record("tvl.x.lower-category.v1"), "category", "staging"),
        with(record("tvl.x.capital-shape.v1"), "shape", "Riser"),
        with(record("tvl.x.bad-kind.v1"), "kind", "Riser"),
        with(record("tvl.x.zero-width.v1"), "width", 0),
        with(record("tvl.x.negative-depth.v1"), "depth", -800),
        with(record("tvl.x.huge.v1"), "width", 2'000'000),
    }));
    // Shows that the filtering has not happened yet; the step below reduces 8 to 1.
    ASSERT_EQ(profiles.size(), 8);
    const QList<SymbolDescriptor> entries = StageCatalogExpansion::descriptors(profiles);
    ASSERT_EQ(entries.size(), 1);
    // Width and depth become the default size, while the record's height of 0.6 has no place in
    // the entry. The name also fills the last field.
    EXPECT_EQ(entries.first(), (SymbolDescriptor{"tvl.x.new.v1",
                                                 "Tiered Choir Riser",
                                                 SymbolCategory::staging,
                                                 PlotItemKind::riser,
                                                 BuiltInSymbolShape::riser,
                                                 {1200, 800},
                                                 "Tiered Choir Riser"}));
    // Records that make no entry still describe their identifier.
    const StageProfileIndex index(profiles);
    for (const StageSymbolProfile& p : profiles) {
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(index.find(p.assetID), nullptr) << qPrintable(p.assetID);
        EXPECT_EQ(*index.find(p.assetID), p);
    }
    EXPECT_EQ(index.find(QStringLiteral("tvl.x.missing.v1")), nullptr);
}

TEST_F(ExpansionFileTest, RepeatedIdentifiersKeepTheFirstRecordButAddEveryEntry)
{
    // The identifier is already taken by a built-in symbol, so there are three claimants to it:
    // the built-in entry and these two records.
    QJsonObject second = with(record("tvl.staging.riser.v1"), "name", "Second");
    const QList<StageSymbolProfile> profiles = StageCatalogExpansion::decodeProfiles(text({
        with(record("tvl.staging.riser.v1"), "name", "First"),
        second,
        with(record("tvl.x.quiet.v1", false), "aliases", QJsonArray{"one"}),
        with(record("tvl.x.quiet.v1", false), "aliases", QJsonArray{"two"}),
    }));
    const StageProfileIndex index(profiles);
    // In the profile index the first of two records with one identifier wins, and the same holds
    // for the pair that makes no entry.
    EXPECT_EQ(index.find(QStringLiteral("tvl.staging.riser.v1"))->name, QStringLiteral("First"));
    EXPECT_EQ(index.find(QStringLiteral("tvl.x.quiet.v1"))->aliases, QStringList{"one"});

    const SymbolCatalogIndex catalog(SymbolCatalog::assemble(StageCatalogExpansion::descriptors(profiles)));
    // 376 built-in symbols plus the two new records; the two quiet ones are not new and add
    // nothing.
    EXPECT_EQ(catalog.entries().size(), 378);
    EXPECT_EQ(catalog.entries()[376].name, QStringLiteral("First"));
    EXPECT_EQ(catalog.entries()[377].name, QStringLiteral("Second"));
    // Counts distinct identifiers, so the two extra entries do not raise it above 376.
    EXPECT_EQ(catalog.knownAssetIDs().size(), 376);
    // The built-in entry precedes the expansion, so lookup by identifier returns it and neither
    // First nor Second.
    EXPECT_EQ(catalog.find(QStringLiteral("tvl.staging.riser.v1"))->name, QStringLiteral("Riser"));
}

TEST_F(ExpansionFileTest, CatalogueSizeWithAndWithoutAnExpansionFile)
{
    // Runs the full path from a folder to the assembled catalogue, reading the file afresh on each
    // call so that the rewrites below take effect.
    const auto catalogFrom = [](const QString& root) {
        return SymbolCatalog::assemble(StageCatalogExpansion::descriptors(
            StageCatalogExpansion::readProfiles(StageCatalogExpansion::resourcePath(root))));
    };
    EXPECT_EQ(catalogFrom(dir.path()).size(), 376);
    // A valid file with no records gives the same catalogue as no file at all.
    write("RadezadCatalog.json", "[]");
    EXPECT_EQ(catalogFrom(dir.path()).size(), 376);
    // Two of the three records are new, hence 376 + 2 = 378.
    write("RadezadCatalog.json", text({record("tvl.staging.riser.curved-choir-riser.v1"),
                                       record("tvl.x.quiet.v1", false), record("tvl.x.third.v1")}));
    const QList<SymbolDescriptor> expanded = catalogFrom(dir.path());
    ASSERT_EQ(expanded.size(), 378);
    // The expansion comes last, in file order.
    EXPECT_EQ(expanded[376].id, QStringLiteral("tvl.staging.riser.curved-choir-riser.v1"));
    EXPECT_EQ(expanded[377].id, QStringLiteral("tvl.x.third.v1"));
    // A choir riser from the expansion is drawn from artwork, not as a plan.
    EXPECT_FALSE(expanded[376].usesTopDownRiserPlan());
    // Both records come from the same template and agree in name, kind and shape, so the
    // identifier alone makes the difference.
    EXPECT_TRUE(expanded[377].usesTopDownRiserPlan());
}

// The shipped records describe built-in symbols only: they add no entry to
// the catalogue and change neither search nor support, and each one repeats
// what the catalogue says of its symbol.
TEST(StageCatalogExpansionTest, TheLibraryShipsProfilesOfBuiltInSymbols)
{
    const QList<StageSymbolProfile>& profiles = StageCatalogExpansion::profiles();
    // The count is fixed on purpose: a shipped file that failed to decode would give an empty
    // list, and the loop below would pass without checking anything.
    ASSERT_EQ(profiles.size(), 194);
    // Follows from isNew being false in each shipped record, which the loop checks.
    EXPECT_TRUE(StageCatalogExpansion::descriptors().isEmpty());
    EXPECT_EQ(SymbolCatalog::builtIn().size(), 376);

    QSet<QString> seen;
    for (const StageSymbolProfile& p : profiles) {
        SCOPED_TRACE(qPrintable(p.assetID));
        EXPECT_FALSE(seen.contains(p.assetID));
        seen.insert(p.assetID);
        const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(p.assetID);
        // Fatal, as the comparisons below read through the optional.
        ASSERT_TRUE(d);
        EXPECT_EQ(p.name, d->name);
        // The profile holds plain text and the catalogue an enumeration, so the enumeration is
        // turned into its text form for the comparison.
        EXPECT_EQ(p.category, rawValue(d->category));
        EXPECT_EQ(p.kind, rawValue(d->kind));
        EXPECT_EQ(p.shape, rawValue(d->shape));
        EXPECT_EQ(p.width, d->defaultSize.width);
        // The depth of a profile is the height of the plan size; the profile's own height is a
        // separate measure and is checked below.
        EXPECT_EQ(p.depth, d->defaultSize.height);
        EXPECT_TRUE(p.family.startsWith(QStringLiteral("instrument.")) ||
                    p.family.startsWith(QStringLiteral("equipment.")));
        EXPECT_FALSE(p.variant.isEmpty());
        // Infinity is greater than 0, so the comparison alone would let it through.
        EXPECT_TRUE(std::isfinite(p.height) && p.height > 0);
        EXPECT_FALSE(p.isNew);
        EXPECT_FALSE(p.supportHeight);
        EXPECT_TRUE(p.aliases.isEmpty());
        EXPECT_TRUE(d->searchAliases().isEmpty());
        // Looks the record up by identifier. It can equal p for each one only because no
        // identifier occurs twice, as checked above.
        EXPECT_EQ(StageCatalogExpansion::profile(p.assetID), p);
    }
}

} // namespace
} // namespace rivora
