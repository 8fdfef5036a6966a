// Guitars and basses: body forms, necks, heads and the display stand,
// checked on the node tree.

#include "InstrumentModelFixtures.h"
#include "Scene3DFixtures.h"
#include "scene3d/Scene3DMeshes.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// The direct children of `node` drawn as lying cylinders of `radius`.
int cylindersOfRadius(const Scene3DNode& node, float radius)
{
    // A child without geometry adds nothing, and the null test has to come first because shape and
    // radius are read through the same pointer. Nested nodes are not searched, so a caller passes
    // the neck itself and not the model above it.
    int n = 0;
    for (const auto& child : node.children())
        n += child->geometry && child->geometry->shape == Scene3DShape::cylinder &&
                     std::abs(child->geometry->radius - radius) < 1e-6f
                 ? 1
                 : 0;
    return n;
}

// Each row goes through buildInstrument as a profile 1.1 high, and the parts are then looked up by
// node name. Adding a variant means adding a row; the expectations below are shared by all rows.
TEST(Stage3DGuitarModel, FamilyAndVariantChooseTheBodyAndWhatIsMountedOnIt)
{
    struct Case {
        const char* family;
        const char* variant;
        // The count the profile asks for, which need not be the count drawn. A count of 0 or less
        // gives the instrument's usual number, six for the archtop, four for the electric bass and
        // twelve for the portuguese guitar, while 40 and the largest qint64 are both cut to 16. A
        // count of 1 is kept.
        qint64 strings;
        const char* body;
        // Length of the body's extrusion. Half of it is the front face, from which the soundhole's
        // place follows: 0.11 / 2 + 0.004 puts the hole at z = 0.059.
        float depth;
        float soundhole; // 0: none
        int fHoles;
        bool pickguard, resonator;
        int necks, stringsPerNeck, controls;
        // The fingerboard widens in steps, not string by string: a guitar has 0.087 at six strings
        // and 0.108 at both seven and twelve, a bass 0.087 at four and 0.115 at both five and
        // sixteen.
        float neckWidth;
    };
    // The variant can overrule the family: a dobro in the electric family gets the acoustic body,
    // the resonator cover and no controls. The match minds capitals, so "Resonator-guitar" in that
    // same family stays a plain solid body without a cover.
    const Case cases[] = {
        {"instrument.electric-guitar", "electric-guitar", 6, "guitar.solid-body", 0.045f, 0, 0, true, false,
         1, 6, 3, 0.087f},
        {"instrument.electric-guitar", "seven-string-guitar", 7, "guitar.solid-body", 0.045f, 0, 0, true,
         false, 1, 7, 3, 0.108f},
        {"instrument.electric-guitar", "semi-acoustic-guitar", 6, "guitar.hollow-body", 0.075f, 0, 2, false,
         false, 1, 6, 3, 0.087f},
        {"instrument.electric-guitar", "archtop", 0, "guitar.hollow-body", 0.075f, 0, 2, false, false, 1, 6,
         3, 0.087f},
        {"instrument.electric-guitar", "double-neck-guitar", 6, "guitar.solid-body", 0.045f, 0, 0, true,
         false, 2, 6, 3, 0.087f},
        {"instrument.electric-guitar", "two-neck-guitar", 6, "guitar.solid-body", 0.045f, 0, 0, true, false,
         2, 6, 3, 0.087f},
        {"instrument.electric-guitar", "Resonator-guitar", 6, "guitar.solid-body", 0.045f, 0, 0, true, false,
         1, 6, 3, 0.087f},
        {"instrument.electric-guitar", "dobro", 6, "guitar.acoustic-body", 0.11f, 0.082f, 0, false, true, 1,
         6, 0, 0.087f},
        {"instrument.acoustic-guitar", "acoustic-guitar", 6, "guitar.acoustic-body", 0.11f, 0.082f, 0, false,
         false, 1, 6, 0, 0.087f},
        {"instrument.acoustic-guitar", "twelve-string-guitar", 12, "guitar.acoustic-body", 0.11f, 0.082f, 0,
         false, false, 1, 12, 0, 0.108f},
        {"instrument.acoustic-guitar", "resonator-guitar", 6, "guitar.acoustic-body", 0.11f, 0.082f, 0, false,
         true, 1, 6, 0, 0.087f},
        {"instrument.bass", "electric-bass", 0, "guitar.solid-body", 0.045f, 0, 0, true, false, 1, 4, 3,
         0.087f},
        {"instrument.bass", "five-string-bass", 5, "guitar.solid-body", 0.045f, 0, 0, true, false, 1, 5, 3,
         0.115f},
        {"instrument.bass", "acoustic-bass-guitar", 4, "guitar.acoustic-body", 0.11f, 0.082f, 0, false, false,
         1, 4, 0, 0.087f},
        {"instrument.bass", "fretless-bass", 40, "guitar.solid-body", 0.045f, 0, 0, true, false, 1, 16, 3,
         0.115f},
        {"instrument.bass", "ukulele-bass", std::numeric_limits<qint64>::max(), "guitar.acoustic-body", 0.11f,
         0.082f, 0, false, false, 1, 16, 0, 0.115f},
        {"instrument.portuguese-guitar", "portuguese-guitar", 0, "guitar.portuguese-body", 0.11f, 0.073f, 0,
         false, false, 1, 12, 0, 0.108f},
        {"instrument.portuguese-guitar", "portuguese-guitar", -4, "guitar.portuguese-body", 0.11f, 0.073f, 0,
         false, false, 1, 12, 0, 0.108f},
        {"instrument.electric-guitar", "headless-guitar", 1, "guitar.solid-body", 0.045f, 0, 0, true, false,
         1, 1, 3, 0.087f},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        // All rows share the same expectation lines, so this label is what tells a failing row
        // from the others.
        const std::string what = std::string(c.family) + " " + c.variant + " " + std::to_string(c.strings);
        const BuiltInstrument b = buildInstrument(
            kit, modelProfile(QLatin1String(c.family), QLatin1String(c.variant), 1.1, 0, c.strings));
        expectFitted(b, 1.1, what);
        ASSERT_NE(b.model, nullptr) << what;
        const Scene3DNode& m = *b.model;
        const Scene3DNode* body = m.childNode(QLatin1String(c.body));
        ASSERT_NE(body, nullptr) << what;
        // childNode also finds nodes deeper in the tree, so finding the body by name does not show
        // where it hangs. This pins it as the model's first direct child, the place from which the
        // chamfer test below takes it.
        EXPECT_EQ(m.children().front().get(), body) << what;
        EXPECT_EQ(body->geometry->shape, Scene3DShape::extrusion);
        EXPECT_FLOAT_EQ(body->geometry->length, c.depth) << what;
        EXPECT_FLOAT_EQ(body->geometry->chamferRadius, 0.012f) << what;
        const Scene3DNode* hole = m.childNode(QStringLiteral("guitar.soundhole"));
        EXPECT_EQ(hole != nullptr, c.soundhole > 0) << what;
        // The presence check above does not stop the test, so this guard keeps a missing hole from
        // being read through a null pointer.
        if (hole) {
            EXPECT_FLOAT_EQ(hole->geometry->radius, c.soundhole) << what;
            EXPECT_TRUE(near(hole->position, {0, 0.49f, c.depth / 2 + 0.004f}));
        }
        // The rosette comes and goes with the soundhole, so the table has no column of its own for
        // it.
        EXPECT_EQ(m.childNode(QStringLiteral("guitar.rosette")) != nullptr, c.soundhole > 0) << what;
        EXPECT_EQ(indexedCount(m, QStringLiteral("guitar.f-hole.")), c.fHoles) << what;
        EXPECT_EQ(m.childNode(QStringLiteral("guitar.pickguard")) != nullptr, c.pickguard) << what;
        EXPECT_EQ(m.childNode(QStringLiteral("guitar.resonator-cover")) != nullptr, c.resonator) << what;
        EXPECT_EQ(indexedCount(m, QStringLiteral("guitar.neck.")), c.necks) << what;
        EXPECT_EQ(indexedCount(m, QStringLiteral("guitar.control.")), c.controls) << what;
        // For one neck this is index 0, for the two-neck rows index 1. That last neck is the one
        // that gets the requested six strings; the twelve-string neck at index 0 is covered by the
        // double-neck test further down, so stringsPerNeck must describe the last neck.
        const int last = c.necks - 1;
        const QString n = QString::number(last);
        // Strings are named by neck and then by string, both from 0, so the third string of neck 1
        // is guitar.string.1.2. The prefix has to include the neck's number to keep the two necks'
        // strings apart.
        EXPECT_EQ(indexedCount(m, QStringLiteral("guitar.string.") + n + QLatin1Char('.')), c.stringsPerNeck)
            << what;
        EXPECT_FLOAT_EQ(m.childNode(QStringLiteral("guitar.fingerboard.") + n)->geometry->width, c.neckWidth)
            << what;
        // One stand serves the whole instrument, however many necks it has, while the yoke is
        // repeated for each neck. The two prongs of a yoke share one name, as do the two cradle
        // arms, so they are counted with childNodes and not by a running number.
        EXPECT_EQ(m.childNodes(QStringLiteral("guitar.display-stand")).size(), 1) << what;
        EXPECT_EQ(m.childNodes(QStringLiteral("guitar.display-stand.neck-yoke.") + n).size(), 2) << what;
        EXPECT_EQ(m.childNodes(QStringLiteral("guitar.display-stand.cradle-arm")).size(), 2) << what;
    }
}

// Every body outline is drawn with its whole chamfer: at the widest point
// the front and back faces stand 0.012 inside the sides, on both sides.
TEST(Stage3DGuitarModel, EveryBodyOutlineIsDrawnWithItsWholeChamfer)
{
    struct Case {
        const char* family;
        const char* variant;
    };
    // These five reach all four body names of the table above, with the solid body taken once as a
    // guitar and once as a bass.
    const Case cases[] = {{"instrument.electric-guitar", "electric-guitar"},
                          {"instrument.bass", "electric-bass"},
                          {"instrument.electric-guitar", "semi-acoustic-guitar"},
                          {"instrument.acoustic-guitar", "twelve-string-guitar"},
                          {"instrument.portuguese-guitar", "portuguese-guitar"}};
    Stage3DModels kit;
    for (const Case& c : cases) {
        const BuiltInstrument b =
            buildInstrument(kit, modelProfile(QLatin1String(c.family), QLatin1String(c.variant), 1.1, 0, 0));
        ASSERT_NE(b.model, nullptr) << c.variant;
        const Scene3DGeometry& body = *b.model->children().front()->geometry;
        // The extrusion is centred on its own z, so its faces lie at plus and minus half its
        // length, which is 0.0225 for a solid body 0.045 deep.
        const float front = body.length / 2;
        // Starting from 0 works because an outline has vertices on both sides of x = 0. Should no
        // vertex be found on a face, the face extremes stay 0, the differences below become the
        // full distance from the middle to the side, and the test fails instead of passing on
        // nothing.
        float sideLow = 0, sideHigh = 0, faceLow = 0, faceHigh = 0;
        for (const scene3d::MeshVertex& v : scene3d::buildMesh(body).vertices) {
            sideLow = std::min(sideLow, v.position[0]);
            sideHigh = std::max(sideHigh, v.position[0]);
            // The two nested abs calls treat front and back alike. Vertices off the faces belong
            // to the sides or the chamfer and count for the outer extremes alone.
            if (std::abs(std::abs(v.position[2]) - front) < 1e-6f) {
                faceLow = std::min(faceLow, v.position[0]);
                faceHigh = std::max(faceHigh, v.position[0]);
            }
        }
        // With a side at x = -0.2 the face would have to begin at -0.188, give or take 0.001. A
        // chamfer reduced to 0.006 on one side would fail here or in the next line.
        EXPECT_NEAR(faceLow - sideLow, 0.012f, 0.001f) << c.variant;
        EXPECT_NEAR(sideHigh - faceHigh, 0.012f, 0.001f) << c.variant;
    }
}

// The parts are checked in their built measures: tuners stand at y = 1.45 although the profile
// asks for a height of 1, so these numbers do not follow the profile's height.
TEST(Stage3DGuitarModel, SixStringNeckHasItsFretsStringsAndTuners)
{
    Stage3DModels kit;
    Scene3DNode model;
    kit.addGuitarModel(&model, modelProfile(QStringLiteral("instrument.electric-guitar"),
                                            QStringLiteral("electric-guitar"), 1, 0, 6));
    const Scene3DNode* neck = model.childNode(QStringLiteral("guitar.neck.0"));
    ASSERT_NE(neck, nullptr);
    // The plane just in front of the body, 0.0225 + 0.004 = 0.0265, from which the depths of the
    // neck's parts are counted: frets at 0.0385, tuners at 0.0175.
    const float zf = 0.045f / 2 + 0.004f;
    EXPECT_EQ(indexedCount(*neck, QStringLiteral("guitar.fret.0.")), 20);
    // Frets follow the twelfth root of two: fret 12 halves the way from the
    // nut line to the bridge.
    struct Fret {
        // Counts from 0, so index i is fret i + 1 and its height is 0.29 + 0.935 * 2^(-(i + 1) /
        // 12).
        int index;
        double y;
    };
    // Index 0 lies at about 1.1725, index 11 at 0.7575 and index 19 at about 0.5845, so the frets
    // crowd together towards the bridge. The divisor must stay 12.0, as whole-number division
    // would turn -1 / 12 into 0.
    const Fret frets[] = {{0, 0.29 + 0.935 * std::pow(2.0, -1 / 12.0)},
                          {11, 0.29 + 0.935 / 2},
                          {19, 0.29 + 0.935 * std::pow(2.0, -20 / 12.0)}};
    for (const Fret& f : frets) {
        const Scene3DNode* fret =
            neck->childNode(QStringLiteral("guitar.fret.0.") + QString::number(f.index));
        ASSERT_NE(fret, nullptr);
        EXPECT_NEAR(fret->position.y(), f.y, 1e-6) << f.index;
        EXPECT_NEAR(fret->position.z(), zf + 0.012, 1e-6);
        EXPECT_FLOAT_EQ(fret->geometry->chamferRadius, 0);
    }
    // Ties 0.935 to the neck's ends without reading the model: the nut line is at 1.24 - 0.015 =
    // 1.225 and the bridge at 0.29, and their midpoint, 0.7575, is where fret 12 lies.
    EXPECT_NEAR((1.24 - 0.015 + 0.29) / 2, 0.29 + 0.935 / 2, 1e-12);

    // Six strings spread over 0.72 of the neck's width, from below the
    // bridge to above the nut.
    for (int k = 0; k < 6; ++k) {
        const Scene3DNode* string = neck->childNode(QStringLiteral("guitar.string.0.") + QString::number(k));
        ASSERT_NE(string, nullptr);
        // A string is a cylinder along its own y axis, so mapping the points half its height below
        // and above its centre gives its two ends in the neck's space.
        const float half = string->geometry->height / 2;
        // The outer strings lie at -0.03132 and 0.03132, and the five gaps between six strings are
        // 0.012528 each.
        const float x = float(-0.36 * 0.087 + 0.72 * 0.087 * k / 5);
        // The string starts 0.025 in front of the plane at the bridge and ends 0.016 in front of
        // it past the nut, so it is slightly tilted and a little longer than the 0.99 between its
        // ends in y.
        EXPECT_TRUE(near(string->localTransform().map(QVector3D(0, -half, 0)), {x, 0.28f, zf + 0.025f})) << k;
        EXPECT_TRUE(near(string->localTransform().map(QVector3D(0, half, 0)), {x, 1.27f, zf + 0.016f})) << k;
        EXPECT_FLOAT_EQ(string->geometry->radius, 0.0013f);
    }
    // Tuners in two columns at 1.29, 1.37 and 1.45.
    const float tunerY[] = {1.29f, 1.29f, 1.37f, 1.37f, 1.45f, 1.45f};
    for (int k = 0; k < 6; ++k) {
        const QVector3D p = partPosition(*neck, QStringLiteral("guitar.tuner.0.") + QString::number(k));
        // Even indices stand on the left and odd ones on the right, two to a row. Three rows share
        // a span of 0.16 that begins 0.05 above 1.24, so the step is 0.08 and tuner 4 stands at
        // (-0.087, 1.45).
        EXPECT_TRUE(near(p, {k % 2 == 0 ? -0.087f : 0.087f, tunerY[k], zf - 0.009f})) << k;
    }
    EXPECT_EQ(indexedCount(*neck, QStringLiteral("guitar.tuner.0.")), 6);
    EXPECT_NE(neck->childNode(QStringLiteral("guitar.headstock.0")), nullptr);
    EXPECT_EQ(neck->childNode(QStringLiteral("guitar.bridge.0"))->geometry->materials.front(),
              kit.material(kit.chrome));
    // Two pickups, six pole pieces each.
    for (const char* pickup : {"guitar.pickup.0.0", "guitar.pickup.0.1"})
        EXPECT_NE(neck->childNode(QLatin1String(pickup)), nullptr);
    // The pole pieces are recognised by their radius alone, so any other cylinder of radius 0.005
    // added directly to the neck would upset this count.
    EXPECT_EQ(cylindersOfRadius(*neck, 0.005f), 12);
}

TEST(Stage3DGuitarModel, BassesCarryLongerNecksAndHeavierStrings)
{
    Stage3DModels kit;
    Scene3DNode bass;
    kit.addGuitarModel(
        &bass, modelProfile(QStringLiteral("instrument.bass"), QStringLiteral("electric-bass"), 1, 0, 0));
    const Scene3DNode* board = bass.childNode(QStringLiteral("guitar.fingerboard.0"));
    EXPECT_FLOAT_EQ(board->geometry->width, 0.087f);
    // On a bass 1.43 takes the place of the guitar's 1.24 as the top of the neck. The first tuner
    // keeps its distance of 0.05 above it, which is the 1.48 checked below against 1.29 on a
    // guitar.
    EXPECT_FLOAT_EQ(board->geometry->height, 1.43f - 0.58f);
    // String 3 is the last of the four strings a bass gets for a requested count of 0. Its radius
    // compares with 0.0013 on the six-string guitar.
    EXPECT_FLOAT_EQ(bass.childNode(QStringLiteral("guitar.string.0.3"))->geometry->radius, 0.0022f);
    EXPECT_NEAR(partPosition(bass, QStringLiteral("guitar.tuner.0.0")).y(), 1.48, 1e-6);

    // Fourteen strings: twelve tuners, fourteen strings, eight poles a pickup.
    Scene3DNode wide;
    kit.addGuitarModel(
        &wide, modelProfile(QStringLiteral("instrument.bass"), QStringLiteral("extended-bass"), 1, 0, 14));
    EXPECT_EQ(indexedCount(wide, QStringLiteral("guitar.string.0.")), 14);
    EXPECT_EQ(indexedCount(wide, QStringLiteral("guitar.tuner.0.")), 12);
    // Each part has its own limit: strings follow the count up to 16, tuners stop at twelve and
    // poles at eight, so two pickups give 2 * 8 = 16. The neck is passed because the helper does
    // not look below direct children.
    EXPECT_EQ(cylindersOfRadius(*wide.childNode(QStringLiteral("guitar.neck.0")), 0.005f), 16);

    // Fretless: no frets, everything else kept.
    Scene3DNode fretless;
    kit.addGuitarModel(
        &fretless, modelProfile(QStringLiteral("instrument.bass"), QStringLiteral("fretless-bass"), 1, 0, 4));
    EXPECT_EQ(indexedCount(fretless, QStringLiteral("guitar.fret.0.")), 0);
    EXPECT_EQ(indexedCount(fretless, QStringLiteral("guitar.string.0.")), 4);
    // Comparing whole trees notices other parts lost along with the twenty frets. It works because
    // the first bass, asked for 0 strings, was given four as well; with different string counts
    // the totals would not match.
    EXPECT_EQ(fretless.descendantCount() + 20, bass.descendantCount());
}

TEST(Stage3DGuitarModel, HeadsFollowTheInstrument)
{
    Stage3DModels kit;
    // A single string lies at -0.36 t; a headless neck's only screw at -t/2.
    Scene3DNode single;
    kit.addGuitarModel(&single, modelProfile(QStringLiteral("instrument.electric-guitar"),
                                             QStringLiteral("headless-guitar"), 1, 0, 1));
    const Scene3DNode* neck = single.childNode(QStringLiteral("guitar.neck.0"));
    const Scene3DNode* string = neck->childNode(QStringLiteral("guitar.string.0.0"));
    // The spread over several strings divides by their number less one, which is 0 for a single
    // string. The lone string takes the first string's place, -0.03132, and not the middle.
    EXPECT_NEAR(string->position.x(), -0.36 * 0.087, 1e-6);
    EXPECT_NE(neck->childNode(QStringLiteral("guitar.headless-clamp")), nullptr);
    EXPECT_EQ(neck->childNode(QStringLiteral("guitar.headstock.0")), nullptr);
    int screws = 0;
    for (const auto& child : neck->children()) {
        // The screws are recognised by shape and width, so another box 0.012 wide directly on this
        // neck would be counted as one.
        if (child->geometry && child->geometry->shape == Scene3DShape::box &&
            qFuzzyCompare(child->geometry->width, 0.012f)) {
            ++screws;
            // The screw's y of 0.245 is below the bridge at 0.29, so a headless neck is tuned at
            // the body end. Its x is half the neck's width, 0.087 / 2 = 0.0435, to the left.
            EXPECT_TRUE(near(child->position, {-0.0435f, 0.245f, 0.045f / 2 + 0.004f + 0.003f}));
        }
    }
    EXPECT_EQ(screws, 1);

    // A portuguese guitar keeps its fan head even when asked to be headless.
    Scene3DNode portuguese;
    kit.addGuitarModel(&portuguese, modelProfile(QStringLiteral("instrument.portuguese-guitar"),
                                                 QStringLiteral("headless-portuguese-guitar"), 1, 0, 0));
    EXPECT_NE(portuguese.childNode(QStringLiteral("guitar.fan-headstock")), nullptr);
    EXPECT_EQ(portuguese.childNode(QStringLiteral("guitar.headless-clamp")), nullptr);
    // The fan's tuners carry no neck number: they are guitar.tuner.0 to guitar.tuner.11, where a
    // straight head has guitar.tuner.0.0 and so on.
    EXPECT_EQ(indexedCount(portuguese, QStringLiteral("guitar.tuner.")), 12);
    const float zf = 0.11f / 2 + 0.004f;
    // The fan's tuners run on an arc from one side of the head to the other.
    EXPECT_TRUE(near(
        partPosition(portuguese, QStringLiteral("guitar.tuner.0")),
        {float(0.16 * std::sin(-0.83 * M_PI)), float(1.38 + 0.13 * std::cos(-0.83 * M_PI)), zf + 0.016f}));
    // The angle is measured from straight up, so both ends of the arc hang below its centre at
    // 1.38: tuner 11 is at about x = 0.081, y = 1.268, and tuner 0 mirrors it at x = -0.081.
    EXPECT_TRUE(
        near(partPosition(portuguese, QStringLiteral("guitar.tuner.11")),
             {float(0.16 * std::sin(0.83 * M_PI)), float(1.38 + 0.13 * std::cos(0.83 * M_PI)), zf + 0.016f}));
    EXPECT_EQ(portuguese.childNode(QStringLiteral("guitar.bridge.0"))->geometry->materials.front(),
              kit.material(kit.black));
}

TEST(Stage3DGuitarModel, DoubleNeckGuitarHasATwelveStringNeckBesideTheOther)
{
    Stage3DModels kit;
    Scene3DNode model;
    kit.addGuitarModel(&model, modelProfile(QStringLiteral("instrument.electric-guitar"),
                                            QStringLiteral("double-neck-guitar"), 1, 0, 6));
    const Scene3DNode* left = model.childNode(QStringLiteral("guitar.neck.0"));
    const Scene3DNode* right = model.childNode(QStringLiteral("guitar.neck.1"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(near(left->position, {-0.15f, 0, 0}));
    EXPECT_TRUE(near(right->position, {0.15f, 0, 0}));
    // The requested count of 6 goes to the right neck, while the left one has twelve strings
    // regardless, and its tuners follow its own strings.
    EXPECT_EQ(indexedCount(*left, QStringLiteral("guitar.string.0.")), 12);
    EXPECT_EQ(indexedCount(*right, QStringLiteral("guitar.string.1.")), 6);
    EXPECT_EQ(indexedCount(*left, QStringLiteral("guitar.tuner.0.")), 12);
    // Twelve tuners in two columns of six, 0.16 / 5 apart.
    EXPECT_NEAR(partPosition(*left, QStringLiteral("guitar.tuner.0.11")).y(), 1.24 + 0.05 + 5 * 0.032, 1e-6);
    // Twelve strings meet the limit of eight poles a pickup, giving 2 * 8 = 16 on the left neck;
    // six strings give 2 * 6 = 12 on the right.
    EXPECT_EQ(cylindersOfRadius(*left, 0.005f), 16);
    EXPECT_EQ(cylindersOfRadius(*right, 0.005f), 12);
    // Both necks take the width of a six-string neck.
    EXPECT_FLOAT_EQ(left->childNode(QStringLiteral("guitar.fingerboard.0"))->geometry->width, 0.087f);
    EXPECT_EQ(indexedCount(model, QStringLiteral("guitar.bridge.")), 2);
    EXPECT_EQ(indexedCount(model, QStringLiteral("guitar.pickup.0.")) +
                  indexedCount(model, QStringLiteral("guitar.pickup.1.")),
              4);
    // The controls are not doubled with the neck, unlike the bridges and pickups.
    EXPECT_EQ(indexedCount(model, QStringLiteral("guitar.control.")), 3);
    const Scene3DNode* support = model.childNode(QStringLiteral("guitar.display-stand.instrument-support"));
    ASSERT_NE(support, nullptr);
    for (int i = 0; i < 2; ++i) {
        const auto prongs =
            support->childNodes(QStringLiteral("guitar.display-stand.neck-yoke.") + QString::number(i));
        // The size must be settled before front() is called, which has no meaning on an empty
        // list.
        ASSERT_EQ(prongs.size(), 2);
        // The first prong of a yoke stands 0.062 to the left of its neck, at -0.212 for neck 0 and
        // 0.088 for neck 1, so the yokes have to move along with the necks.
        EXPECT_NEAR(prongs.front()->position.x(), (i == 0 ? -0.15 : 0.15) - 0.062, 1e-6);
    }
    EXPECT_EQ(model.childNodes(QStringLiteral("guitar.display-stand")).size(), 1);
}

TEST(Stage3DGuitarModel, TheDisplayStandHoldsTheBodyAndNeck)
{
    Stage3DModels kit;
    Scene3DNode model;
    kit.addGuitarModel(&model, modelProfile(QStringLiteral("instrument.acoustic-guitar"),
                                            QStringLiteral("acoustic-guitar"), 1, 0, 6));
    const Scene3DNode* stand = model.childNode(QStringLiteral("guitar.display-stand"));
    ASSERT_NE(stand, nullptr);
    const Scene3DNode* post = stand->childNode(QStringLiteral("guitar.display-stand.post"));
    EXPECT_TRUE(near(post->position, {0, 0.31f, -0.12f}));
    const auto cradles = model.childNodes(QStringLiteral("guitar.display-stand.padded-cradle"));
    ASSERT_EQ(cradles.size(), 2);
    const float half = cradles.front()->geometry->height / 2;
    // The cradle's upper end is at z = 0.075, beyond the body's front face at 0.11 / 2 = 0.055,
    // while the post at -0.12 is behind the back face. The body rests between them as long as the
    // stand itself is not moved.
    EXPECT_TRUE(near(cradles.front()->localTransform().map(QVector3D(0, half, 0)), {-0.17f, 0.16f, 0.075f}));
    // The controls belong to electric instruments only; the acoustic guitar
    // has a black bridge.
    EXPECT_EQ(indexedCount(model, QStringLiteral("guitar.control.")), 0);
    EXPECT_EQ(model.childNode(QStringLiteral("guitar.bridge.0"))->geometry->materials.front(),
              kit.material(kit.black));
    // The resonator cover lies in front of the soundhole with seven slats.
    Scene3DNode resonator;
    kit.addGuitarModel(&resonator, modelProfile(QStringLiteral("instrument.acoustic-guitar"),
                                                QStringLiteral("resonator-guitar"), 1, 0, 6));
    const float zf = 0.11f / 2 + 0.004f;
    EXPECT_TRUE(
        near(partPosition(resonator, QStringLiteral("guitar.resonator-cover")), {0, 0.34f, zf + 0.015f}));
    int slats = 0;
    for (const auto& child : resonator.children())
        if (child->geometry && child->geometry->shape == Scene3DShape::box &&
            qFuzzyCompare(child->geometry->width, 0.25f)) {
            // The slats must be added from the bottom up, since the running count gives the
            // expected height. They reach from 0.22 to 0.46, and the middle one, index 3, lies at
            // 0.34, the height of the cover's centre.
            EXPECT_NEAR(child->position.y(), 0.22 + 0.04 * slats, 1e-6);
            ++slats;
        }
    EXPECT_EQ(slats, 7);
}

} // namespace
} // namespace rivora
