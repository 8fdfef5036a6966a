/*
 * Tests how the symbol picker arranges a catalogue into titled sections and how its highlight
 * moves through them. The sections are built from a query, the favourites, the recent identifiers
 * and the catalogue, and each knows where it starts in one running count over all sections. The
 * highlight is a single index into that count, which is resolved to a symbol through the sections
 * and has to stay in range as the list changes.
 */
#include "editing/SymbolPickerModel.h"

#include <gtest/gtest.h>

using namespace tarvelo;
using rivora::SymbolCategory;
using rivora::SymbolDescriptor;

namespace {

SymbolDescriptor symbol(const char* id, const char* name, SymbolCategory category = SymbolCategory::audio)
{
    SymbolDescriptor descriptor;
    descriptor.id = QString::fromUtf8(id);
    descriptor.name = QString::fromUtf8(name);
    descriptor.category = category;
    return descriptor;
}

// Catalogue order: B before A.
const QList<SymbolDescriptor>& catalogue()
{
    // The order differs from both the identifiers and the names, so a result in catalogue order
    // cannot be mistaken for a sorted one.
    static const QList<SymbolDescriptor> symbols{
        symbol("t.b", "Bass Amp", SymbolCategory::backline),
        symbol("t.a", "Acoustic Guitar Amp", SymbolCategory::backline),
        symbol("t.c", "Cajon", SymbolCategory::instruments),
        symbol("t.d", "Drum Riser", SymbolCategory::staging),
        symbol("t.e", "Electric Amp", SymbolCategory::backline),
    };
    return symbols;
}

struct Expected {
    QString title;
    QStringList ids;
    int start;
};

std::vector<Expected> describe(const QList<SymbolPickerModel::Section>& sections)
{
    std::vector<Expected> result;
    for (const auto& section : sections) {
        QStringList ids;
        for (const auto& s : section.symbols)
            ids.append(s.id);
        result.push_back({section.title, ids, section.startIndex});
    }
    return result;
}

void expectSections(const QList<SymbolPickerModel::Section>& actual, const std::vector<Expected>& expected)
{
    const auto got = describe(actual);
    // A failed ASSERT leaves only this helper, which keeps the loop from reading past the shorter
    // list; the calling test goes on with its next case.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].title, expected[i].title) << i;
        EXPECT_EQ(got[i].ids, expected[i].ids) << i;
        EXPECT_EQ(got[i].start, expected[i].start) << i;
    }
}

} // namespace

TEST(SymbolPickerModel, Sections)
{
    const QStringList all{"t.b", "t.a", "t.c", "t.d", "t.e"};
    // With favourites t.a and t.b and recent t.a and t.c, Favorites follow the catalogue (t.b,
    // t.a) from 0, Recent drops the favourite t.a and starts at 2, and All Symbols starts at 2 + 1
    // = 3. A repeated recent identifier stays repeated there. A query gives one Results section
    // instead: for "amp" the favourite t.e, then t.a and t.b by recency, with t.a once although it
    // is listed twice and t.c left out because it does not match.
    const struct {
        const char* name;
        QString query;
        QSet<QString> favorites;
        QStringList recent;
        std::vector<Expected> expected;
    } cases[] = {
        {"nothing personal", "", {}, {}, {{"All Symbols", all, 0}}},
        {"favourites and recent",
         "",
         {"t.a", "t.b"},
         {"t.a", "t.c"},
         {{"Favorites", {"t.b", "t.a"}, 0}, {"Recent", {"t.c"}, 2}, {"All Symbols", all, 3}}},
        {"white space is no query",
         "   ",
         {"t.a", "t.b"},
         {"t.a", "t.c"},
         {{"Favorites", {"t.b", "t.a"}, 0}, {"Recent", {"t.c"}, 2}, {"All Symbols", all, 3}}},
        {"unknown recent identifiers are skipped",
         "",
         {},
         {"gone", "t.e", "t.e"},
         {{"Recent", {"t.e", "t.e"}, 0}, {"All Symbols", all, 2}}},
        {"query: favourite first, then recent newest first",
         "amp",
         {"t.e"},
         {"t.a", "t.c", "t.b", "t.a"},
         {{"Results", {"t.e", "t.a", "t.b"}, 0}}},
        {"query trimmed", "  cajon\n", {}, {}, {{"Results", {"t.c"}, 0}}},
        {"query matches nothing", "zzzz", {"t.a"}, {"t.b"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSections(SymbolPickerModel::sections(c.query, c.favorites, c.recent, catalogue()), c.expected);
    }
}

TEST(SymbolPickerModel, HighlightedSymbolAcrossSections)
{
    // One favourite, one recent and five catalogue symbols give 7 places. All Symbols begins at
    // index 2 and ends at 6, so t.a can be reached both at 0 and at 3.
    const auto sections = SymbolPickerModel::sections({}, {"t.a"}, {"t.c"}, catalogue());
    ASSERT_EQ(SymbolPickerModel::totalCount(sections), 7);
    const struct {
        int index;
        std::optional<QString> id;
    } cases[] = {{0, "t.a"}, {1, "t.c"}, {2, "t.b"}, {6, "t.e"}, {7, std::nullopt}, {-1, std::nullopt}};
    for (const auto& c : cases) {
        const auto found = SymbolPickerNavigation{c.index}.highlightedSymbol(sections);
        // Both sides are optionals, so the indexes just outside the range, -1 and 7, compare as no
        // symbol.
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.id) << c.index;
    }
    EXPECT_FALSE(SymbolPickerNavigation{0}.highlightedSymbol({}));
}

TEST(SymbolPickerModel, ArrowsStopAtTheEndsAndClampFollowsTheList)
{
    SymbolPickerNavigation navigation;
    navigation.moveUp();
    EXPECT_EQ(navigation.highlightedIndex, 0);
    // Ten steps in a list of three end at index 2: the highlight stops there and does not wrap.
    for (int i = 0; i < 10; ++i)
        navigation.moveDown(3);
    EXPECT_EQ(navigation.highlightedIndex, 2);
    navigation.moveUp();
    EXPECT_EQ(navigation.highlightedIndex, 1);

    // An empty list has no last index to stop at, so the highlight stays at 0.
    SymbolPickerNavigation empty;
    empty.moveDown(0);
    EXPECT_EQ(empty.highlightedIndex, 0);

    // An index left over from a longer list falls back to the last entry, 9 of 4 entries to 3, and
    // to 0 when nothing is left.
    navigation.highlightedIndex = 9;
    navigation.clamp(4);
    EXPECT_EQ(navigation.highlightedIndex, 3);
    navigation.clamp(0);
    EXPECT_EQ(navigation.highlightedIndex, 0);
}
