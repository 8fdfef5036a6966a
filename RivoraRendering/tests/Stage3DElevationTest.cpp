// Heights at which items stand in 3D: risers, supports, placement offsets,
// footprint caps and mounted devices.

#include "Scene3DFixtures.h"
#include "scene3d/Stage3DSupportIndex.h"

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// These tests pin, in metres, the heights that Stage3DScene and its scene3d helpers derive from
// plan items whose sizes, positions and offsets are in millimetres. Most build items with item(),
// change the fields under test and compare the result with a table of cases. The heights build on
// one another: a riser's height gives the elevation under an item's centre, and that elevation or
// an explicit support's surface, plus the item's own offset, gives its placement. The footprint
// test looks up limits by asset name, and the mounting test works on node trees built by hand, so
// neither needs a plan.
const QString riserID = QStringLiteral("tvl.staging.riser.v1");
const QString tableID = QStringLiteral("tvl.staging.furniture.small-table.v1"); // surface 0.79 m
const QString micID = QStringLiteral("tvl.audio.microphone.v1");
const QString keyboardStandID = QStringLiteral("tvl.backline.rig.keyboard-stand-single.v1"); // 0.88 m

// Every call draws a new UUID, so two items with the same asset can still be told apart when one
// names the other as its support. Only the width decides whether the given size is used; without a
// positive width the size from catalogItem stays.
PlotItem item(const QString& assetID, StagePoint at = {}, StageSize size = {})
{
    PlotItem i = catalogItem(assetID, QUuid::createUuid(), at);
    if (size.width > 0) i.size = size;
    return i;
}

// Three sources are tried in order: the item's own value if it is usable, then the catalogue's
// height for the asset, then 0.4 m.
TEST(Stage3DElevation, RiserHeightTakesAUsableValueElseTheCatalogueElseADefault)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QString assetID;
        std::optional<double> millimetres;
        double metres;
    };
    // Usable means finite, above zero and at most 1000000 mm. The upper limit is inclusive and is
    // no clamp: 1000000 gives 1000 m, while 1000001 is dropped and the riser falls back to 0.4.
    // The keyboard stand tells the catalogue from the default, because its 0 falls back to 0.88
    // and not to 0.4.
    const Case cases[] = {
        {riserID, 600, 0.6},
        {riserID, 1000000, 1000},
        {riserID, 0, 0.4},
        {riserID, -5, 0.4},
        {riserID, 1000001, 0.4},
        {riserID, nan, 0.4},
        {riserID, inf, 0.4},
        {riserID, std::nullopt, 0.4},
        {keyboardStandID, 0, 0.88},
        {keyboardStandID, 250, 0.25},
        {QStringLiteral("custom-digest"), std::nullopt, 0.4},
    };
    for (const Case& c : cases) {
        PlotItem i = item(c.assetID);
        i.riserHeightMillimeters = c.millimetres;
        // A printed -1 stands for an item without a value; no case uses -1 as a real height.
        EXPECT_DOUBLE_EQ(Stage3DScene::riserHeight(i), c.metres)
            << qPrintable(c.assetID) << " " << c.millimetres.value_or(-1);
    }
}

// Both conditions are needed, so each copy below breaks just one of them: customRiser keeps the
// kind but loses the catalogue asset, and wrongKind does the reverse.
TEST(Stage3DElevation, OnlyACatalogueRiserOfKindRiserIsARiser)
{
    PlotItem riser = item(riserID);
    EXPECT_TRUE(Stage3DScene::isRiser(riser));
    PlotItem customRiser = riser;
    customRiser.assetID = QStringLiteral("0123abcd");
    EXPECT_FALSE(Stage3DScene::isRiser(customRiser)); // a custom image placed as a riser
    PlotItem wrongKind = riser;
    wrongKind.kind = PlotItemKind::furniture;
    EXPECT_FALSE(Stage3DScene::isRiser(wrongKind));
    // A stand drawn with the riser shape is no riser: its kind is not.
    EXPECT_FALSE(Stage3DScene::isRiser(item(keyboardStandID)));

    // The height is optional: a table has a surface, a microphone gives nullopt and not 0, so "no
    // surface" can't be confused with a surface at deck level.
    EXPECT_EQ(Stage3DScene::supportSurfaceHeight(item(tableID)), 0.79);
    EXPECT_EQ(Stage3DScene::supportSurfaceHeight(item(micID)), std::nullopt);
    PlotItem high = riser;
    high.riserHeightMillimeters = 700;
    // A riser's surface is its own height, so the item's 700 mm counts here too. The comparison is
    // exact, which a division by 1000 meets, since 700 / 1000 rounds to the same double as 0.7.
    EXPECT_EQ(Stage3DScene::supportSurfaceHeight(high), 0.7);
}

TEST(Stage3DElevation, ItemsStandOnTheHighestRiserUnderTheirCentre)
{
    // The low riser covers x from -1000 to 1000 and the high one x from 0 to 1000, both with y
    // from -500 to 500. The high one therefore lies wholly over the right half of the low one.
    PlotItem low = item(riserID, {0, 0}, {2000, 1000});
    low.riserHeightMillimeters = 400;
    PlotItem high = item(riserID, {500, 0}, {1000, 1000});
    high.riserHeightMillimeters = 600;
    // After the turn this riser covers x from 4800 to 5200 and y from -1000 to 1000. Unturned it
    // would cover x from 4000 to 6000 and y from -200 to 200, so the last two cases come out the
    // other way round if the rotation is ignored.
    PlotItem turned = item(riserID, {5000, 0}, {2000, 400});
    turned.rotationDegrees = 90; // now 400 across x and 2000 down y
    turned.riserHeightMillimeters = 300;
    const QList<PlotItem> risers{low, high, turned};
    struct Case {
        StagePoint centre;
        double elevation;
    };
    // Edges and corners count as inside, with a slack of 0.001 mm: x = 1000.0009 is still on the
    // risers, 1000.01 is on the deck. Where risers overlap their heights don't add up, so {600,
    // 100} gives 0.6 and not 1.0.
    const Case cases[] = {
        {{-900, 0}, 0.4},      // on the low riser only
        {{600, 100}, 0.6},     // where both overlap: the higher
        {{1000.0009, 0}, 0.6}, // on the boundary within 0.001 mm
        {{1000.01, 0}, 0},     // just off both
        {{-1000, 500}, 0.4},   // corner
        {{5000, 900}, 0.3},    // along the turned riser's long side
        {{5900, 0}, 0},        // across the turned riser's narrow side
    };
    for (const Case& c : cases) {
        const PlotItem mic = item(micID, c.centre);
        EXPECT_NEAR(Stage3DScene::elevation(mic, risers), c.elevation, 1e-12)
            << c.centre.x << "," << c.centre.y;
    }
    // The low riser's centre lies within its own area and on the high riser's left edge, yet the
    // result is 0. Risers neither stack nor lift themselves.
    EXPECT_EQ(Stage3DScene::elevation(low, risers), 0); // a riser stands on the deck
}

TEST(Stage3DElevation, ChoirRiserTiersFollowTheRisersOwnDepth)
{
    // A riser 1500 mm deep at the origin: tier 1 in the 500 mm nearest the
    // plan's bottom edge, tier 3 nearest the top.
    PlotItem riser = item(riserID, {0, 0}, {3000, 1500});
    struct Case {
        double rotation;
        bool flipV;
        double correction;
        StagePoint point;
        int tier;
    };
    // With a depth of 1500 the tiers meet at y = 250 and y = -250, and both limits belong to tier
    // 2. A vertical flip, or a correction of 180 degrees, moves {0, 600} from tier 1 to tier 3.
    // With a rotation of 90 degrees the bottom edge points to negative x, so {-600, 0} is in tier
    // 1.
    const Case cases[] = {
        {0, false, 0, {0, 600}, 1},   {0, false, 0, {0, 0}, 2},     {0, false, 0, {0, -600}, 3},
        {0, false, 0, {0, 250}, 2}, // exactly D / 6 is the middle tier
        {0, false, 0, {0, 251}, 1},   {0, false, 0, {0, -250}, 2},  {0, true, 0, {0, 600}, 3},
        {0, false, 180, {0, 600}, 3}, {90, false, 0, {-600, 0}, 1}, {90, false, 0, {600, 0}, 3},
    };
    for (const Case& c : cases) {
        // The same riser serves all cases, so rotation and flip are both set on every pass and
        // nothing carries over from the case before.
        riser.rotationDegrees = c.rotation;
        riser.isFlippedVertically = c.flipV;
        EXPECT_EQ(scene3d::choirRiserTier(riser, c.point, c.correction), c.tier)
            << c.rotation << " " << c.flipV << " " << c.correction << " " << c.point.x << "," << c.point.y;
    }
}

// An item's height is its base plus its own offset. The base is the top of a valid explicit
// support, or else the riser under the item's centre, or else the deck.
TEST(Stage3DElevation, PlacementAddsSupportChainsRisersAndOffsets)
{
    PlotItem riser = item(riserID, {0, 0}, {4000, 2000});
    riser.riserHeightMillimeters = 500;
    PlotItem table = item(tableID, {200, 0});
    table.placementHeightMillimeters = 100;
    PlotItem stand = item(keyboardStandID, {-3000, 0}); // on the deck
    // The mic is traced up the chain: riser 0.5, table offset 0.1, table surface 0.79 and its own
    // offset 0.02 make 1.41 m. The supporting table's offset counts, because the mic rests on the
    // table where it actually stands.
    PlotItem mic = item(micID, {200, 0});
    mic.supportItemID = table.id;
    mic.placementHeightMillimeters = 20;
    PlotItem onStand = item(micID, {-3000, 0});
    onStand.supportItemID = stand.id;
    // An unknown support ID is no error. The item falls back to the riser under its centre, here
    // 0.5, as does noSurface below, whose support exists but has nothing to stand on.
    PlotItem lost = item(micID, {100, 100});
    lost.supportItemID = QUuid::createUuid(); // names no listed item
    PlotItem noSurface = item(micID, {-100, 0});
    noSurface.supportItemID = mic.id; // a microphone has no surface
    PlotItem lifted = item(micID, {3000, 3000});
    lifted.placementHeightMillimeters = 10000;
    // An offset outside 0 to 10000 mm is ignored and not clamped, so 10001 puts the item back on
    // the deck and not at 10 m.
    PlotItem tooHigh = lifted;
    tooHigh.placementHeightMillimeters = 10001;
    PlotItem negative = lifted;
    negative.placementHeightMillimeters = -1;
    // This copy lies exactly over the first riser and has the same height, so it leaves the
    // highest riser under the other items at 0.5. It needs an ID of its own because supports are
    // named by ID.
    PlotItem riserWithSupport = riser;
    riserWithSupport.id = QUuid::createUuid();
    riserWithSupport.supportItemID = table.id;
    riserWithSupport.placementHeightMillimeters = 300;

    const QList<PlotItem> items{riser,     table,  stand,   mic,      onStand,         lost,
                                noSurface, lifted, tooHigh, negative, riserWithSupport};
    struct Case {
        const char* name;
        PlotItem item;
        double elevation;
        bool validSupport;
    };
    // The last column concerns the explicit support alone. The table does stand on a riser, but
    // names no support and so gives false.
    const Case cases[] = {
        {"table on riser with offset", table, 0.5 + 0.1, false},
        {"mic on table on riser", mic, 0.79 + 0.6 + 0.02, true},
        {"mic on stand on deck", onStand, 0.88, true},
        {"support not in list", lost, 0.5, false},
        {"support without surface", noSurface, 0.5, false},
        {"offset of 10 m", lifted, 10, false},
        {"offset past 10 m ignored", tooHigh, 0, false},
        {"negative offset ignored", negative, 0, false},
        {"riser ignores support and offset", riserWithSupport, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Stage3DScene::placementElevation(c.item, items), c.elevation, 1e-9) << c.name;
        EXPECT_EQ(Stage3DScene::hasValidExplicitSupport(c.item, items), c.validSupport) << c.name;
    }
    EXPECT_TRUE(Stage3DScene::shouldUseMountedModel(mic, items));
    PlotItem onRiser = item(micID, {0, 0});
    // A riser named as support is valid, and its height counts once: the mic stands at 0.5 and not
    // at 1.0, although the riser is also under its centre. Only the choice of the mounted model
    // treats it differently from a table.
    onRiser.supportItemID = riser.id;
    const QList<PlotItem> withOnRiser = items + QList<PlotItem>{onRiser};
    EXPECT_TRUE(Stage3DScene::hasValidExplicitSupport(onRiser, withOnRiser));
    EXPECT_FALSE(Stage3DScene::shouldUseMountedModel(onRiser, withOnRiser)); // a riser is no stand
    EXPECT_NEAR(Stage3DScene::placementElevation(onRiser, withOnRiser), 0.5, 1e-12);
}

// An item in a support cycle has no valid support, so it falls back to the riser or deck under its
// own centre and still adds its own offset.
TEST(Stage3DElevation, SupportCyclesEndAtTheRiserUnderTheCentre)
{
    PlotItem riser = item(riserID, {0, 0}, {4000, 2000});
    riser.riserHeightMillimeters = 400;
    PlotItem a = item(tableID, {100, 0});
    PlotItem b = item(tableID, {3000, 3000});
    a.supportItemID = b.id;
    b.supportItemID = a.id;
    a.placementHeightMillimeters = 50;
    PlotItem self = item(tableID, {-100, 0});
    self.supportItemID = self.id;
    // This mic is not part of the cycle, but its support is, and that is enough to reject the
    // chain. It stands at the riser's 0.4, taking neither the surface nor the 50 mm offset of the
    // table it names.
    PlotItem onA = item(micID, {100, 0});
    onA.supportItemID = a.id;
    const QList<PlotItem> items{riser, a, b, self, onA};
    EXPECT_FALSE(Stage3DScene::hasValidExplicitSupport(a, items));
    EXPECT_FALSE(Stage3DScene::hasValidExplicitSupport(b, items));
    EXPECT_FALSE(Stage3DScene::hasValidExplicitSupport(self, items));
    EXPECT_FALSE(Stage3DScene::hasValidExplicitSupport(onA, items));
    EXPECT_NEAR(Stage3DScene::placementElevation(a, items), 0.45, 1e-12);
    EXPECT_NEAR(Stage3DScene::placementElevation(b, items), 0, 1e-12);
    EXPECT_NEAR(Stage3DScene::placementElevation(self, items), 0.4, 1e-12);
    EXPECT_NEAR(Stage3DScene::placementElevation(onA, items), 0.4, 1e-12);

    // A long chain is followed to its end, once per item.
    QList<PlotItem> chain{riser};
    for (int i = 0; i < 2000; ++i) {
        PlotItem t = item(tableID, {0, 0});
        // The last entry is read before the append, so the first table stands on the riser and
        // every later one on the table before it.
        t.supportItemID = chain.last().id;
        chain.append(t);
    }
    const scene3d::SupportIndex index(chain);
    // The last table stands on the riser and 1999 tables, its own surface not counted: 0.4 +
    // 1579.21 = 1579.61 m. The tolerance is wider than above because rounding adds up over the
    // long sum.
    EXPECT_NEAR(index.placementElevation(chain.last()), 0.4 + 1999 * 0.79, 1e-6);
}

TEST(Stage3DElevation, FootprintCapsBySlugOrIdentifier)
{
    // No cap is the largest double and not an absent value, so the result can be compared as a
    // plain number in every case.
    constexpr double unlimited = std::numeric_limits<double>::max();
    struct Case {
        const char* assetID;
        double width;
        double depth;
    };
    // The cases fit a slug read as the part before the last dot: the prefix and the version number
    // don't matter, but the whole slug must match. So "drums" gets no cap, although "drums.cajon"
    // does through its last part.
    const Case cases[] = {
        {"tvl.audio.io.wireless-transmitter.v1", 0.18, 0.12},
        {"tvl.instrument.drums.cajon.v1", 0.45, 0.45},
        {"anything.cajon.v9", 0.45, 0.45},
        {"tvl.instrument.djembe.v1", 0.5, 0.5},
        {"tvl.instrument.congas-pair.v1", 1.0, 1.0},
        {"x.bongos.v1", 0.65, 0.65},
        {"x.tabla-pair.v1", 0.65, 0.65},
        {"x.snare-drum.v1", 0.65, 0.65},
        {"x.floor-tom.v1", 0.65, 0.65},
        {"x.rack-tom-pair.v1", 1.1, 1.1},
        {"x.timbales.v1", 1.1, 1.1},
        {"x.concert-bass-drum.v1", 1.0, 1.0},
        {"x.timpani-pair.v1", 1.6, 1.7},
        {"x.timpani-set.v1", 3.0, 1.7},
        {"tvl.instrument.drums.v1", unlimited, unlimited},
        {"cajon", unlimited, unlimited},      // no dots: no slug
        {"x.Cajon.v1", unlimited, unlimited}, // exact case
    };
    for (const Case& c : cases) {
        const auto [w, d] = Stage3DScene::modelFootprintLimit(QLatin1String(c.assetID));
        EXPECT_EQ(w, c.width) << c.assetID;
        EXPECT_EQ(d, c.depth) << c.assetID;
    }
}

// The device is lowered until its origin is level with the model's origin, and the result is the
// distance it dropped. That lets a caller put the model at the height of a support.
TEST(Stage3DElevation, MountDeviceDropsTheDeviceAndRemovesItsFloorStand)
{
    Scene3DNode model;
    Scene3DNode* mount = model.addChild(QStringLiteral("mount"));
    mount->position = {0, 0.2f, 0};
    Scene3DNode* device = mount->addChild(QStringLiteral("mount.device"));
    device->position = {0.1f, 0.9f, 0};
    model.addChild(QStringLiteral("mount.floor-support"));
    const std::optional<double> m = Stage3DScene::mountDevice(&model);
    ASSERT_TRUE(m);
    // The drop adds up the offsets of the parents: 0.2 for the mount and 0.9 for the device make
    // 1.1.
    EXPECT_NEAR(*m, 1.1, 1e-6);
    EXPECT_EQ(model.childNode(QStringLiteral("mount.floor-support")), nullptr);
    // Only the height changes; x stays 0.1. The mount itself keeps its 0.2, so the device needs
    // -0.2 in the mount's space to reach 0 in the model's.
    EXPECT_TRUE(near(device->position, {0.1f, -0.2f, 0})); // the model's origin in the mount's space
    EXPECT_NEAR(device->convertPosition({}, &model).y(), 0, 1e-6);

    Scene3DNode bare;
    Scene3DNode* lone = bare.addChild(QStringLiteral("mount.device"));
    lone->position = {0, 1, 0};
    // The floor stand is what marks a model as mountable. With a device but no stand the result is
    // nullopt, and nothing may have moved by then.
    EXPECT_EQ(Stage3DScene::mountDevice(&bare), std::nullopt);
    EXPECT_EQ(lone->position.y(), 1); // unchanged without a floor stand
}

} // namespace
} // namespace rivora
