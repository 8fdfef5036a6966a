// Microphone models: the kind a variant names, stereo arrangements, and the
// parts that keep their real size on any footprint.

#include "EquipmentModelCases.h"
#include "InstrumentModelFixtures.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace rivora {
namespace {

using namespace fixtures;

// Builds microphone models and checks which kind a variant selects and how large its parts come
// out. The builder works in units of the footprint along x and z, because the scene later
// stretches the model to its width and depth, while heights are already in metres. The tests
// therefore multiply x by the width and z by the depth before comparing with real sizes. NaN, zero
// and negative inputs are run through the same checks as ordinary ones.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Height comes first here because most tests vary it, whereas equipmentProfile takes it last.
// Width and depth are in millimetres and height is in metres.
StageSymbolProfile microphone(const QString& variant, double height = 1, double width = 200,
                              double depth = 200)
{
    return equipmentProfile("microphone", variant, width, depth, height);
}

TEST(Stage3DMicrophoneModels, KeywordsChooseTheKindInTheirOrder)
{
    struct Case {
        QString variant;
        QString part;
        double height;
    };
    // When a variant holds several keywords, the order of the tests decides: stereo wins over
    // gooseneck, then small-diaphragm, ribbon, large-diaphragm, boundary, headset and lavalier. So
    // "Large-Diaphragm-Ribbon" is a ribbon microphone. Upper and lower case are treated alike.
    // "ribbon-flat-guitar" keeps the ribbon body but is only 0.14 high instead of 0.265.
    const Case cases[] = {
        {"", "microphone.handheld-body", 0.069},
        {"dynamic-vocal", "microphone.handheld-body", 0.069},
        {"Stereo-Ribbon-Gooseneck", "microphone.stereo-capsule.0", 1.0},
        {"blumlein-pair", "microphone.stereo-capsule.1", 1.0},
        {"Gooseneck-Small-Diaphragm", "microphone.gooseneck-capsule", 0.31},
        {"small-diaphragm-ribbon", "microphone.pencil-condenser", 0.04},
        {"Large-Diaphragm-Ribbon", "microphone.ribbon-body", 0.265},
        {"ribbon-flat-guitar", "microphone.ribbon-body", 0.14},
        {"flat-guitar-cabinet", "microphone.flat-cabinet-body", 0.14},
        {"large-diaphragm-boundary", "microphone.large-capsule-body", 0.28},
        {"boundary-headset", "microphone.boundary-shell", 0.051},
        {"headset-lavalier", "microphone.headset-capsule", 0.06},
        {"lapel", "microphone.lavalier-capsule", 0.06},
        {"clip-on-instrument", "microphone.lavalier-clip", 0.06},
        {"wireless-shotgun", "microphone.interference-tube", 0.054},
        {"compact-instrument", "microphone.handheld-body", 0.067},
        {"Wireless-Handheld", "microphone.handheld-body", 0.069},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, microphone(c.variant));
        ASSERT_TRUE(b.height) << qPrintable(c.variant);
        EXPECT_NEAR(*b.height, c.height, 1e-9) << qPrintable(c.variant);
        EXPECT_NE(b.part(c.part), nullptr) << qPrintable(c.variant) << " has no " << qPrintable(c.part);
        // The name keeps the variant's own spelling, capitals included, even though the keyword
        // match ignores case.
        EXPECT_EQ(b.model->name, "equipment.microphone." + c.variant);
    }
}

// The direction a capsule points in, as seen after the scene has stretched
// the model to a footprint of width w and depth d: degrees from the front.
double capsuleBearing(const Scene3DNode& pivot, double w, double d)
{
    const QVector3D axis = pivot.orientation.rotatedVector(QVector3D(0, 0, 1));
    // Stretching changes angles, so the builder must turn a capsule by a corrected amount. For 55
    // degrees on a footprint of 0.6 by 0.3 the unstretched angle is atan(tan 55° × 0.3 / 0.6),
    // about 35.5 degrees. Using atan2 also handles the side capsule at 90 degrees, where z is 0.
    return std::atan2(axis.x() * w, axis.z() * d) * 180 / std::numbers::pi;
}

TEST(Stage3DMicrophoneModels, StereoPairsPlaceAndTurnTheirCapsules)
{
    struct Case {
        QString variant;
        QString pivot0, pivot1;
        double x0, x1;         // capsule centres, metres after scaling
        double rise;           // second capsule above the first
        double angle0, angle1; // degrees after scaling
    };
    const double w = 0.6;
    const double d = 0.3;
    // The ORTF pair keeps a real spacing of 0.17 m on any footprint, while the spaced pair grows
    // with the width: 0.28 × 0.6 = 0.168 to either side. XY and MS capsules share one axis and are
    // stacked 0.028 apart instead.
    const Case cases[] = {
        {"ortf-stereo-pair", "microphone.stereo-body.0", "microphone.stereo-body.1", -0.085, 0.085, 0, -55,
         55},
        {"xy-stereo", "microphone.stereo-body.0", "microphone.stereo-body.1", 0, 0, 0.028, -45, 45},
        {"ms-stereo", "microphone.ms-mid", "microphone.ms-side", 0, 0, 0.028, 0, 90},
        {"spaced-pair", "microphone.stereo-body.0", "microphone.stereo-body.1", -0.28 * w, 0.28 * w, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, microphone(c.variant, 1.6, w * 1000, d * 1000));
        ASSERT_TRUE(b.height);
        EXPECT_NEAR(*b.height, 1.6, 1e-9);
        // The bar is 0.1 below the total height of 1.6, and the first capsule is centred 0.035
        // above the bar, at 1.535.
        const double a = 1.5;
        const QVector3D capsule0 = b.at("microphone.stereo-capsule.0");
        const QVector3D capsule1 = b.at("microphone.stereo-capsule.1");
        EXPECT_NEAR(capsule0.x() * w, c.x0, 1e-5) << qPrintable(c.variant);
        EXPECT_NEAR(capsule1.x() * w, c.x1, 1e-5) << qPrintable(c.variant);
        EXPECT_NEAR(capsule0.y(), a + 0.035, 1e-5) << qPrintable(c.variant);
        EXPECT_NEAR(capsule1.y(), a + 0.035 + c.rise, 1e-5) << qPrintable(c.variant);
        EXPECT_NEAR(capsule0.z(), 0.1, 1e-5) << qPrintable(c.variant);
        ASSERT_NE(b.part(c.pivot0), nullptr) << qPrintable(c.variant);
        ASSERT_NE(b.part(c.pivot1), nullptr) << qPrintable(c.variant);
        EXPECT_NEAR(capsuleBearing(*b.part(c.pivot0), w, d), c.angle0, 1e-3) << qPrintable(c.variant);
        EXPECT_NEAR(capsuleBearing(*b.part(c.pivot1), w, d), c.angle1, 1e-3) << qPrintable(c.variant);
    }
}

TEST(Stage3DMicrophoneModels, StereoBarNeverStandsBelowHalfAMetre)
{
    for (const double height : {1.0, 0.6, 0.3, 0.0, -1.0, nan}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, microphone("stereo-pair", height));
        // The comparison is written so that NaN, which is never greater than 0.6, falls to the
        // minimum like 0 and -1 do. At that minimum the bar is at 0.5 and the capsule at 0.535.
        EXPECT_NEAR(*b.height, height > 0.6 ? height : 0.6, 1e-9) << height;
        EXPECT_NEAR(b.at("microphone.stereo-capsule.0").y(), (height > 0.6 ? height - 0.1 : 0.5) + 0.035,
                    1e-5);
    }
}

TEST(Stage3DMicrophoneModels, SmallPartsKeepTheirRealSize)
{
    struct Case {
        double width, depth; // millimetres
        double w, d;         // what the builder divides by, metres
    };
    // Footprint sides below 10 mm, negative or NaN count as 0.01 m, which keeps the division
    // finite. On a width of 0.2 the 0.03 body gets a scale of 0.15; at the limit it gets 3.
    const Case cases[] = {
        {200, 250, 0.2, 0.25}, {0, 0, 0.01, 0.01}, {-50, nan, 0.01, 0.01}, {5, 8, 0.01, 0.01}};
    for (const Case& c : cases) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, microphone("dynamic", 1, c.width, c.depth));
        const Scene3DNode* body = b.part("microphone.handheld-body");
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(body->scale.x() * c.w, 0.03, 1e-6) << c.width;
        // The body lies on its side with its own y axis along the depth, so its length of 0.16 is
        // divided by d, and its z scale is a height that needs no division.
        EXPECT_NEAR(body->scale.y() * c.d, 0.16, 1e-6) << c.depth;
        EXPECT_NEAR(body->scale.z(), 0.03, 1e-6);
        const Scene3DNode* grille = b.part("microphone.capsule-grille");
        ASSERT_NE(grille, nullptr);
        EXPECT_NEAR(grille->scale.x() * c.w, 0.056, 1e-6);
        EXPECT_NEAR(grille->scale.z() * c.d, 0.056, 1e-6);
        EXPECT_EQ(b.model->children().size(), 8u); // body, grille, five bands, tail cap
    }
}

TEST(Stage3DMicrophoneModels, ShotgunFollowsTheFootprintDepthUpToHalfAMetre)
{
    struct Case {
        double depth;  // millimetres
        double length; // metres
    };
    // The length is 0.72 of the depth and stops at 0.5: 400 mm gives 0.288, and 1000 mm would give
    // 0.72. A zero, negative or NaN depth gives length 0, so the length does not use the 10 mm
    // minimum that the divisor d does.
    for (const Case c : {Case{400, 0.288}, Case{1000, 0.5}, Case{0, 0}, Case{-100, 0}, Case{nan, 0}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, microphone("shotgun", 1, 100, c.depth));
        const double d = c.depth >= 10 ? c.depth / 1000 : 0.01;
        const Scene3DNode* tube = b.part("microphone.interference-tube");
        ASSERT_NE(tube, nullptr);
        EXPECT_NEAR(tube->scale.y() * d, c.length, 1e-6) << c.depth;
        EXPECT_EQ(b.part("microphone.capsule-grille"), nullptr);
        // Tube, fourteen slots, front and tail caps.
        EXPECT_EQ(b.model->children().size(), 17u) << c.depth;
        EXPECT_NEAR(*b.height, 0.054, 1e-9);
    }
}

TEST(Stage3DMicrophoneModels, BoundaryShellIsAtMostFortyFiveMillimetres)
{
    struct Case {
        double height, shell, result;
    };
    // The shell follows the profile's height up to 0.045, and 0, -1 and NaN fall back to 0.02. The
    // reported height is 0.006 more than the shell, so 0.03 becomes 0.036.
    for (const Case c : {Case{1, 0.045, 0.051}, Case{0.03, 0.03, 0.036}, Case{0, 0.02, 0.026},
                         Case{-1, 0.02, 0.026}, Case{nan, 0.02, 0.026}}) {
        Stage3DModels kit;
        const BuiltEquipment b = buildEquipment(kit, microphone("boundary", c.height));
        EXPECT_NEAR(*b.height, c.result, 1e-9) << c.height;
        const Scene3DNode* shell = b.part("microphone.boundary-shell");
        ASSERT_NE(shell, nullptr);
        EXPECT_NEAR(shell->geometry->height, c.shell, 1e-7);
        EXPECT_EQ(b.model->children().size(), 14u); // shell, plate, eleven slats, cable
    }
}

TEST(Stage3DMicrophoneModels, SideAddressBodiesCarryTheirGrilleBars)
{
    Stage3DModels kit;
    const BuiltEquipment ribbon = buildEquipment(kit, microphone("ribbon", 1, 100, 100));
    const Scene3DNode* body = ribbon.part("microphone.ribbon-body");
    ASSERT_NE(body, nullptr);
    // Here the size is held in the geometry and not in the node's scale. The footprint is 0.1 m
    // wide, so a real width of 0.055 is stored as 0.55, while the height is stored directly in
    // metres.
    EXPECT_NEAR(body->geometry->width * 0.1, 0.055, 1e-6);
    EXPECT_NEAR(body->geometry->height, 0.24, 1e-6);
    EXPECT_EQ(partsInColor(kit, *ribbon.model, kit.chrome), 9);

    const BuiltEquipment condenser = buildEquipment(kit, microphone("large-diaphragm", 1, 100, 100));
    EXPECT_NE(condenser.part("microphone.large-capsule-grille"), nullptr);
    EXPECT_NE(condenser.part("microphone.shock-ring"), nullptr);
    EXPECT_EQ(condenser.model->children().size(), 8u); // body, grille, five bands, ring
}

} // namespace
} // namespace rivora
