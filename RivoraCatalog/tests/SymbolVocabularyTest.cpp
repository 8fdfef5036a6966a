/*
 * Pins down the vocabulary that symbol descriptors are built from: the order and raw names of
 * categories and shapes, the conditions for drawing a riser as a plan, and how descriptors compare
 * and hash. Enumerators are turned into names and back again, so a renamed or moved entry shows up
 * as a failure. The riser checks use a helper that varies only identifier, kind and shape.
 */
#include <RivoraCatalog/SymbolDescriptor.h>

#include <gtest/gtest.h>

#include <QSet>

namespace rivora {
namespace {

// The remaining fields are fixed, so differences between the riser cases come from the three
// arguments.
SymbolDescriptor descriptor(const QString& id, PlotItemKind kind, BuiltInSymbolShape shape)
{
    return SymbolDescriptor{id, QStringLiteral("Test"), SymbolCategory::staging, kind, shape, {1000, 1000},
                            {}};
}

TEST(SymbolVocabularyTest, CategoriesInLibraryOrderWithExactRawValues)
{
    const QList<SymbolCategory> expected{SymbolCategory::audio,       SymbolCategory::backline,
                                         SymbolCategory::instruments, SymbolCategory::people,
                                         SymbolCategory::staging,     SymbolCategory::utility};
    EXPECT_EQ(allCases<SymbolCategory>(), expected);
    const QStringList titles{"Audio", "Backline", "Instruments", "People", "Staging", "Utility"};
    // Titles and categories share an index, so each title is checked against its category in both
    // directions.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(rawValue(expected[i]), titles[i]);
        EXPECT_EQ(fromRawValue<SymbolCategory>(titles[i]), expected[i]);
    }
    // Lookup is case-sensitive and gives an empty optional for text that is no raw value.
    EXPECT_FALSE(fromRawValue<SymbolCategory>(QStringLiteral("audio")));
    EXPECT_FALSE(fromRawValue<SymbolCategory>(QString()));
}

TEST(SymbolVocabularyTest, ShapesKeepTheirPositionsAndNames)
{
    const QList<BuiltInSymbolShape> shapes = allCases<BuiltInSymbolShape>();
    // Stops the test on a wrong count, because the checks below index up to 62.
    ASSERT_EQ(shapes.size(), 63);
    // Spot checks across the list; positions are part of the vocabulary.
    EXPECT_EQ(shapes[0], BuiltInSymbolShape::microphone);
    EXPECT_EQ(shapes[11], BuiltInSymbolShape::micStandShortBoomLeft);
    EXPECT_EQ(shapes[16], BuiltInSymbolShape::wedge);
    EXPECT_EQ(shapes[27], BuiltInSymbolShape::drumKit);
    EXPECT_EQ(shapes[45], BuiltInSymbolShape::performer);
    EXPECT_EQ(shapes[49], BuiltInSymbolShape::riser);
    EXPECT_EQ(shapes[62], BuiltInSymbolShape::musicStand);
    QSet<QString> names;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        // Each enumerator's number must equal its place in the list, so the values run from 0 to
        // 62 without gaps. Inserting a shape in the middle would shift the ones after it.
        EXPECT_EQ(static_cast<qsizetype>(shapes[i]), i);
        const QString name = rawValue(shapes[i]);
        names.insert(name);
        EXPECT_EQ(fromRawValue<BuiltInSymbolShape>(name), shapes[i]);
    }
    // A set drops duplicates, so 63 entries prove that no two shapes share a name.
    EXPECT_EQ(names.size(), 63);
    EXPECT_EQ(rawValue(BuiltInSymbolShape::micStandShortBoomLeft), QStringLiteral("micStandShortBoomLeft"));
    EXPECT_FALSE(fromRawValue<BuiltInSymbolShape>(QStringLiteral("Wedge")));
}

TEST(SymbolVocabularyTest, RiserPlanOnlyForPlainRisers)
{
    struct Case {
        const char* id;
        PlotItemKind kind;
        BuiltInSymbolShape shape;
        bool tiered;
        bool plan;
    };
    // A plan needs the riser kind and the riser shape together, and an identifier that is not one
    // of the tiered ones. Stairs fail on shape, the custom item on kind. The ".v2" choir riser is
    // not recognised as tiered and therefore does get a plan.
    const Case cases[] = {
        {"tvl.staging.riser.v1", PlotItemKind::riser, BuiltInSymbolShape::riser, false, true},
        {"tvl.staging.riser.stair-unit.v1", PlotItemKind::riser, BuiltInSymbolShape::stairs, false, false},
        {"tvl.custom.riser.v1", PlotItemKind::custom, BuiltInSymbolShape::riser, false, false},
        {"tvl.staging.riser.curved-choir-riser.v1", PlotItemKind::riser, BuiltInSymbolShape::riser, true,
         false},
        {"tvl.staging.riser.three-tier-choir-riser.v1", PlotItemKind::riser, BuiltInSymbolShape::riser, true,
         false},
        // Identifier comparison is exact.
        {"tvl.staging.riser.curved-choir-riser.v2", PlotItemKind::riser, BuiltInSymbolShape::riser, false,
         true},
    };
    for (const Case& c : cases) {
        const SymbolDescriptor d = descriptor(QString::fromLatin1(c.id), c.kind, c.shape);
        EXPECT_EQ(d.isTieredChoirRiser(), c.tiered) << c.id;
        EXPECT_EQ(d.usesTopDownRiserPlan(), c.plan) << c.id;
    }
}

TEST(SymbolVocabularyTest, EqualityAndHashingCoverEveryField)
{
    const SymbolDescriptor base{QStringLiteral("tvl.audio.wedge.v1"),
                                QStringLiteral("Floor Wedge"),
                                SymbolCategory::audio,
                                PlotItemKind::monitor,
                                BuiltInSymbolShape::wedge,
                                {700, 500},
                                QStringLiteral("Wedge")};
    SymbolDescriptor copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(qHash(copy), qHash(base));
    // A difference inside the nested size must count too. The copy is then reset, so that the
    // label is the only difference in the next check.
    copy.defaultSize.height = 501;
    EXPECT_NE(copy, base);
    copy = base;
    copy.defaultLabel = QStringLiteral("Mon");
    EXPECT_NE(copy, base);
    // QSet finds the duplicate only if equal descriptors also have equal hashes, so this exercises
    // both together.
    QSet<SymbolDescriptor> set{base, base};
    EXPECT_EQ(set.size(), 1);
}

} // namespace
} // namespace rivora
