/*
 * Checks the rules that turn what is typed or clicked in the inspector into stored values, with
 * plain function calls and no window, session or undo stack. Number rules take a typed value and
 * return the one to store, or nothing when there is none. Rules for several symbols either report
 * a value they all share or return changed copies of just the symbols that differ, so an empty
 * list means there is nothing to write. The label and support tests cover the two rules that need
 * context: the part of a label its field does not show, and the chain of supports below a symbol.
 */
#include "editing/inspector/InspectorRules.h"

#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rivora;
using namespace tarvelo;
using programtest::uuid;

namespace {

// NaN is unequal even to itself, so a rule that let it through could not be checked by comparison;
// the tables expect an empty result instead.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One row of the clamp table: the rule, the number entered and what should be stored.
struct ClampCase {
    const char* name;
    // A plain function pointer, so only rules that take one double fit the table. The riser height
    // takes an optional and has a table of its own below.
    std::optional<double> (*rule)(double);
    double entered;
    // Empty means that the entry gives no value at all, which differs from a stored 0.
    std::optional<double> stored;
};

class InspectorClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(InspectorClampTest, StoresTheClampedValueOrNothing)
{
    const ClampCase& c = GetParam();
    // Compared exactly, and an empty result equals only an empty one.
    EXPECT_EQ(c.rule(c.entered), c.stored) << c.name;
}

// Finite numbers are moved to the nearest limit: positions to 1,000,000 either way, sizes to 10 up
// to 1,000,000, support heights to 0 up to 10,000. Rotations keep full turns, so 450 does not
// become 90. Stage lengths are entered in metres and limited in millimetres: 0.4 gives 400 and is
// raised to 1000, 2500 gives 2,500,000 and is cut to 1,000,000. NaN and infinity give nothing,
// because no limit is nearest to NaN and an infinite length is no entry.
INSTANTIATE_TEST_SUITE_P(
    Rules, InspectorClampTest,
    ::testing::Values(
        ClampCase{"position above", &InspectorRules::positionValue, 2000000, 1000000},
        ClampCase{"position below", &InspectorRules::positionValue, -3000000, -1000000},
        ClampCase{"position inside", &InspectorRules::positionValue, -12.75, -12.75},
        ClampCase{"position nan", &InspectorRules::positionValue, nan, std::nullopt},
        ClampCase{"size small", &InspectorRules::sizeValue, 5, 10},
        ClampCase{"size negative", &InspectorRules::sizeValue, -40, 10},
        ClampCase{"size huge", &InspectorRules::sizeValue, 5e6, 1000000},
        ClampCase{"size infinite", &InspectorRules::sizeValue, inf, std::nullopt},
        ClampCase{"rotation unwrapped", &InspectorRules::rotationValue, 450, 450},
        ClampCase{"rotation negative", &InspectorRules::rotationValue, -725, -725},
        ClampCase{"rotation nan", &InspectorRules::rotationValue, nan, std::nullopt},
        ClampCase{"support height below", &InspectorRules::placementHeightMillimeters, -20, 0},
        ClampCase{"support height zero kept", &InspectorRules::placementHeightMillimeters, 0, 0},
        ClampCase{"support height above", &InspectorRules::placementHeightMillimeters, 25000, 10000},
        ClampCase{"support height nan removes", &InspectorRules::placementHeightMillimeters, nan,
                  std::nullopt},
        ClampCase{"stage below one metre", &InspectorRules::stageLengthMillimeters, 0.4, 1000},
        ClampCase{"stage negative", &InspectorRules::stageLengthMillimeters, -3, 1000},
        ClampCase{"stage zero", &InspectorRules::stageLengthMillimeters, 0, 1000},
        ClampCase{"stage too long", &InspectorRules::stageLengthMillimeters, 2500, 1000000},
        ClampCase{"stage fraction", &InspectorRules::stageLengthMillimeters, 12.5, 12500},
        ClampCase{"stage infinite", &InspectorRules::stageLengthMillimeters, inf, std::nullopt}));

TEST(InspectorRules, RiserHeightInMetres)
{
    // Unlike a stage length, a riser height of 0 or less is not raised to a minimum but means no
    // height, just like an empty field. Small heights stay as they are: 0.4 m is 400 mm. Only the
    // top is limited: 2000 m would be 2,000,000 mm and becomes 1,000,000.
    const struct {
        std::optional<double> entered;
        std::optional<double> stored;
    } cases[] = {
        {1.5, 1500},
        {2000, 1000000},
        {0, std::nullopt},
        {-1, std::nullopt},
        {std::nullopt, std::nullopt},
        {nan, std::nullopt},
        {0.4, 400},
    };
    for (const auto& c : cases) {
        const std::optional<double> stored = InspectorRules::riserHeightMillimeters(c.entered);
        // An ASSERT, so that the values below are read only when both are there. In the message,
        // -999 stands for an empty entry.
        ASSERT_EQ(stored.has_value(), c.stored.has_value()) << c.entered.value_or(-999);
        if (stored) {
            // Metres times 1000 may round in the last digit, so this comparison allows for that.
            EXPECT_DOUBLE_EQ(*stored, *c.stored);
        }
    }
}

TEST(InspectorRules, NumbersAreReadInTheGivenLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The same comma is the decimal sign in German and the grouping sign in English, so a reader
    // that ignored the locale would turn 1,5 into something else.
    EXPECT_EQ(InspectorRules::parseNumber(QStringLiteral("1,5"), german), 1.5);
    EXPECT_EQ(InspectorRules::parseNumber(QStringLiteral("1.234,5"), german), 1234.5);
    EXPECT_EQ(InspectorRules::parseNumber(QStringLiteral("1,234.5"), english), 1234.5);
    EXPECT_EQ(InspectorRules::parseNumber(QStringLiteral("-20"), english), -20);
    // Spaces around a number are dropped, while text of spaces alone is no number, as the next
    // list shows.
    EXPECT_EQ(InspectorRules::parseNumber(QStringLiteral(" 7 "), english), 7);
    // "inf" and "nan" are words that many number readers accept, and 1e400 is past the largest
    // double, about 1.8e308. They must all count as unreadable, or a value that is not finite
    // would reach the clamps.
    for (const char* bad : {"", "  ", "abc", "1.2.3x", "inf", "nan", "1e400"})
        EXPECT_EQ(InspectorRules::parseNumber(QString::fromLatin1(bad), english), std::nullopt) << bad;
    // Written with the locale's own signs and grouping, so that the text in a field can be read
    // back by parseNumber in the same locale.
    EXPECT_EQ(InspectorRules::formatNumber(12.5, 1, german), QStringLiteral("12,5"));
    EXPECT_EQ(InspectorRules::formatNumber(1500, 0, english), QStringLiteral("1,500"));
}

TEST(InspectorRules, HeaderSubtitleSingularAndPlural)
{
    EXPECT_EQ(InspectorRules::headerSubtitle(0, {}), QStringLiteral("Project and stage settings"));
    // A single symbol without a label still gets a heading. With two or more the label is ignored,
    // even when one is passed.
    EXPECT_EQ(InspectorRules::headerSubtitle(1, {}), QStringLiteral("Selected symbol"));
    EXPECT_EQ(InspectorRules::headerSubtitle(1, QStringLiteral("Kick")), QStringLiteral("Kick"));
    EXPECT_EQ(InspectorRules::headerSubtitle(2, QStringLiteral("Kick")),
              QStringLiteral("2 symbols selected"));
}

TEST(InspectorRules, AnEditOfACutLabelKeepsWhatTheFieldDoesNotShow)
{
    // A label of 1,000 "a" and then "TAIL": its field shows the "a"s and the ellipsis.
    const QString e{QChar(shownLabelEllipsis)};
    // Exactly as long as a field shows, so that anything added to it is cut.
    const QString start(maximumShownLabelCharacters, u'a');
    const QString label = start + QStringLiteral("TAIL");
    const QString shown = shownLabelText(label);
    // The cases below are built from this text, so the test stops here if the cut is made
    // differently.
    ASSERT_EQ(shown, start + e);
    // A field shows a label either cut or whole, and both count. The next two lines fail for
    // different reasons: a label of exactly the maximum length has no ellipsis, and "b" is not how
    // this label begins.
    EXPECT_TRUE(InspectorRules::fieldShowsLabel(shown, label));
    EXPECT_TRUE(InspectorRules::fieldShowsLabel(label, label));
    EXPECT_FALSE(InspectorRules::fieldShowsLabel(shown, start));
    EXPECT_FALSE(InspectorRules::fieldShowsLabel(QStringLiteral("b") + e, label));

    // The ellipsis stands for the hidden "TAIL". As long as it is still in the edited text, the
    // tail goes back in its place: with an X typed before it, the result is the "a"s, then
    // "XTAIL"; with "!" typed after it, "TAIL!". Once the ellipsis is deleted or typed over, the
    // tail goes with it, so clearing the field clears the whole label.
    struct Case {
        const char* name;
        QString after;
        QString label;
    } cases[] = {
        {"typed at the start", QStringLiteral("X") + shown, QStringLiteral("X") + label},
        {"typed before the ellipsis", start + QStringLiteral("X") + e, start + QStringLiteral("XTAIL")},
        {"removed at the start", shown.mid(1), label.mid(1)},
        {"replaced in the middle", QStringLiteral("aaZZ") + shown.mid(4),
         QStringLiteral("aaZZ") + label.mid(4)},
        {"typed after the ellipsis", shown + QStringLiteral("!"), label + QStringLiteral("!")},
        {"the ellipsis removed", start, start},
        {"the ellipsis replaced", start + QStringLiteral("."), start + QStringLiteral(".")},
        {"all selected and typed over", QStringLiteral("Vox"), QStringLiteral("Vox")},
        {"emptied", QString(), QString()},
        {"unchanged", shown, label},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InspectorRules::editedLabel(label, shown, c.after), c.label) << c.name;

    // A label the field shows whole is the field's text.
    EXPECT_EQ(
        InspectorRules::editedLabel(QStringLiteral("Vox"), QStringLiteral("Vox"), QStringLiteral("Vox 1")),
        QStringLiteral("Vox 1"));
    // Even one that ends in an ellipsis of its own.
    EXPECT_EQ(InspectorRules::editedLabel(QStringLiteral("Wait") + e, QStringLiteral("Wait") + e,
                                          QStringLiteral("Wai") + e),
              QStringLiteral("Wai") + e);
}

TEST(InspectorRules, SharedRotationNeedsExactEquality)
{
    PlotItem a = programtest::item(1, uuid(100), 0, 0);
    PlotItem b = programtest::item(2, uuid(100), 0, 0);
    EXPECT_EQ(InspectorRules::sharedRotation({}), std::nullopt);
    EXPECT_EQ(InspectorRules::sharedRotation({a, b}), 0);
    // 360 degrees looks the same as 0 but is another stored number, so the two symbols do not
    // share a rotation. There is no tolerance either, as the 1e-12 below shows.
    b.rotationDegrees = 360;
    EXPECT_EQ(InspectorRules::sharedRotation({a, b}), std::nullopt);
    b.rotationDegrees = 1e-12;
    EXPECT_EQ(InspectorRules::sharedRotation({a, b}), std::nullopt);

    // Only the symbols that differ are carried.
    b.rotationDegrees = 370;
    // The second symbol is at 370 already, so only the first, still at 0, comes back.
    const QList<PlotItem> changed = InspectorRules::rotated({a, b}, 370);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().id, a.id);
    EXPECT_EQ(changed.first().rotationDegrees, 370);
}

TEST(InspectorRules, SharedFlagsCarryOnlyTheChangedSymbols)
{
    PlotItem a = programtest::item(1, uuid(100), 0, 0);
    PlotItem b = programtest::item(2, uuid(100), 0, 0);
    PlotItem c = programtest::item(3, uuid(100), 0, 0);
    b.style.labelVisible = false;
    EXPECT_FALSE(InspectorRules::sharedLabelVisible({a, b, c}));
    // With no symbols the answer is false, not true for want of a counterexample.
    EXPECT_FALSE(InspectorRules::sharedLabelVisible({}));
    // The first and third symbols show their labels already, so only the second is returned.
    const QList<PlotItem> shown = InspectorRules::withLabelVisible({a, b, c}, true);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().id, b.id);

    c.isLocked = true;
    EXPECT_FALSE(InspectorRules::sharedFlag({a, c}, &PlotItem::isLocked));
    // The flag is passed as a pointer to the member, so one rule serves any bool of a symbol. The
    // third is locked already; the other two come back in the order they were given.
    const QList<PlotItem> locked = InspectorRules::withFlag({a, b, c}, &PlotItem::isLocked, true);
    ASSERT_EQ(locked.size(), 2);
    EXPECT_EQ(locked.at(0).id, a.id);
    EXPECT_EQ(locked.at(1).id, b.id);
    EXPECT_TRUE(InspectorRules::withFlag({c}, &PlotItem::isLocked, true).isEmpty());
}

// A symbol that can carry others. What programtest::item makes by itself is not offered as a
// support, as the drums below show, so the kind and the asset are set here.
PlotItem surface(int n, const QUuid& layer, const QString& assetID)
{
    PlotItem item = programtest::item(n, layer, n * 1000, 0);
    item.kind = PlotItemKind::furniture;
    item.assetID = assetID;
    return item;
}

const QString keyboardStand = QStringLiteral("tvl.backline.rig.keyboard-stand-single.v1");
const QString laptopStand = QStringLiteral("tvl.backline.rig.laptop-stand.v1");

// Keeps the order of the list, so comparing the results also checks the order in which supports
// are offered.
QList<QUuid> idsOf(const QList<PlotItem>& items)
{
    QList<QUuid> ids;
    for (const PlotItem& item : items)
        ids.append(item.id);
    return ids;
}

TEST(InspectorRules, SupportCandidatesLeaveOutLoopsAndHiddenLayers)
{
    RivoraProject project = programtest::emptyProject();
    // The flags after the position say whether a layer is visible and whether it is locked. A
    // hidden layer's surfaces are not offered, while those on a locked layer are, since standing
    // on a surface does not change it.
    project.layers = {programtest::layer(100, QStringLiteral("Stage"), 0),
                      programtest::layer(101, QStringLiteral("Hidden"), 1, false),
                      programtest::layer(102, QStringLiteral("Locked"), 2, true, true)};
    PlotItem keys = surface(1, uuid(100), keyboardStand);
    PlotItem laptop = surface(2, uuid(100), laptopStand);
    laptop.supportItemID = keys.id;
    PlotItem hidden = surface(3, uuid(101), keyboardStand);
    PlotItem onLocked = surface(4, uuid(102), keyboardStand);
    PlotItem drums = programtest::item(5, uuid(100), 0, 0);
    PlotItem riser = surface(6, uuid(100), QStringLiteral("tvl.staging.riser.v1"));
    riser.kind = PlotItemKind::riser;
    project.items = {keys, laptop, hidden, onLocked, drums, riser};

    // The laptop stand stands on the keyboard stand: it is no support for it.
    EXPECT_EQ(idsOf(InspectorRules::supportCandidates(project, keys)), (QList<QUuid>{onLocked.id, riser.id}));
    // The other way round is allowed: the laptop stand may stay on the keyboard stand, and only
    // the symbol itself and the hidden surface are left out.
    EXPECT_EQ(idsOf(InspectorRules::supportCandidates(project, laptop)),
              (QList<QUuid>{keys.id, onLocked.id, riser.id}));
    EXPECT_EQ(idsOf(InspectorRules::supportCandidates(project, drums)),
              (QList<QUuid>{keys.id, laptop.id, onLocked.id, riser.id}));
    // A riser can be a support but takes none itself.
    EXPECT_TRUE(InspectorRules::supportCandidates(project, riser).isEmpty());

    // A longer chain back to the symbol is left out as well.
    PlotItem top = surface(7, uuid(100), laptopStand);
    // The chain now runs from this symbol to the laptop stand to the keyboard stand. Putting the
    // keyboard stand on top of it would close a loop, though no direct link between the two
    // exists.
    top.supportItemID = laptop.id;
    project.items.append(top);
    EXPECT_FALSE(idsOf(InspectorRules::supportCandidates(project, keys)).contains(top.id));
    // The drums are not part of the chain, so for them the same symbol is a valid choice.
    EXPECT_TRUE(idsOf(InspectorRules::supportCandidates(project, drums)).contains(top.id));
}

TEST(InspectorRules, SupportTitleFallsBackToTheCatalogueName)
{
    PlotItem keys = surface(1, uuid(100), keyboardStand);
    // The symbol's own label comes first, then the catalogue's name for its asset, and a plain
    // word when the catalogue does not know the asset.
    EXPECT_EQ(InspectorRules::supportTitle(keys), QStringLiteral("Item 1"));
    keys.label.clear();
    EXPECT_EQ(InspectorRules::supportTitle(keys), QStringLiteral("Keyboard Stand Single"));
    keys.assetID = QStringLiteral("acme.unknown");
    EXPECT_EQ(InspectorRules::supportTitle(keys), QStringLiteral("Support"));
}

TEST(InspectorRules, CommonLayer)
{
    PlotItem a = programtest::item(1, uuid(100), 0, 0);
    PlotItem b = programtest::item(2, uuid(101), 0, 0);
    EXPECT_EQ(InspectorRules::commonLayer({}), std::nullopt);
    EXPECT_EQ(InspectorRules::commonLayer({a}), uuid(100));
    // An empty result stands both for no symbols and for symbols on different layers; a caller
    // that has to tell them apart must look at the selection.
    EXPECT_EQ(InspectorRules::commonLayer({a, b}), std::nullopt);
}

} // namespace
