// Key rows, stage keyboards, the clavinet, organs, the pedalboard, the grand
// piano and the harpsichord, checked on the node tree.

#include "InstrumentModelFixtures.h"
#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DModels.h>
#include <RivoraRendering/Stage3DScene.h>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Builds keyboard instruments and compares the names, counts, positions and materials of their
// parts with figures worked out by hand. The first tests call addKeyRow directly, since the larger
// instruments repeat its key pattern. Tests that call addKeysModel on a bare node see the
// builder's own coordinates, while those using buildInstrument see the model after it was fitted
// to a height, so exact positions are checked on the former. Materials are compared through the
// same kit that built the model.
TEST(Stage3DKeyRow, KeysStartOnCWithBlackKeysOnTheWhiteKeyBoundaries)
{
    struct Case {
        int keys, white, black;
    };
    // A row counts up from C, so an octave of 12 keys is 7 white and 5 black. 61 keys are five
    // octaves plus one more C, giving 36 and 25; 88 are seven octaves (49 and 35) plus C, C sharp,
    // D and D sharp, giving 51 and 37. Zero and negative counts add nothing.
    const Case cases[] = {{0, 0, 0},    {-5, 0, 0},   {1, 1, 0},    {2, 1, 1},    {12, 7, 5},
                          {60, 35, 25}, {61, 36, 25}, {88, 51, 37}, {108, 63, 45}};
    Stage3DModels kit;
    for (const Case& c : cases) {
        Scene3DNode parent;
        kit.addKeyRow(&parent, c.keys, 0.9, 0.115, -0.19, 0.34, QStringLiteral("keyboard"));
        EXPECT_EQ(indexedCount(parent, QStringLiteral("keyboard.white-key.")), c.white) << c.keys;
        EXPECT_EQ(indexedCount(parent, QStringLiteral("keyboard.black-key.")), c.black) << c.keys;
        EXPECT_EQ(int(parent.children().size()), c.white + c.black) << c.keys;
        // An empty row has no first child to read, and the key pitch below divides by the number
        // of white keys.
        if (c.white == 0) continue;

        // Added in index order: white, black, white, black, white, white …
        const double w = 0.9 / c.white;
        // White keys share the row width evenly and are centred in their slots. With 12 keys the
        // pitch w is 0.9 / 7, about 0.1286, so the first centre lies at -0.45 + 0.0643 = -0.3857.
        const Scene3DNode* first = parent.children().front().get();
        EXPECT_EQ(first->name, QStringLiteral("keyboard.white-key.0"));
        EXPECT_TRUE(near(first->position, {float(-0.45 + 0.5 * w), 0.115f, -0.19f}));
        EXPECT_FLOAT_EQ(first->geometry->width, float(0.94 * w));
        EXPECT_FLOAT_EQ(first->geometry->height, 0.014f);
        EXPECT_FLOAT_EQ(first->geometry->length, 0.34f);
        EXPECT_FLOAT_EQ(first->geometry->chamferRadius, 0.001f);
        EXPECT_EQ(first->geometry->materials.front(), kit.material(kit.ivory));
        const Scene3DNode* last =
            parent.childNode(QStringLiteral("keyboard.white-key.") + QString::number(c.white - 1));
        ASSERT_NE(last, nullptr);
        // A white key fills 0.94 of its slot, which leaves 0.03 of the pitch free on either side.
        // The last key therefore ends 0.03 w short of the row's right edge at 0.45.
        EXPECT_NEAR(last->position.x() + last->geometry->width / 2, 0.45 - 0.03 * w, 1e-5);
        if (c.black == 0) continue;
        // The second child is the first black key because C sharp follows C. Its centre sits on
        // the boundary between white keys 0 and 1, 0.022 above the white keys' centres and a fifth
        // of their length further back: -0.19 + 0.068 = -0.122.
        const Scene3DNode* sharp = parent.children()[1].get();
        EXPECT_EQ(sharp->name, QStringLiteral("keyboard.black-key.0"));
        EXPECT_TRUE(near(sharp->position, {float(-0.45 + w), 0.137f, float(-0.19 + 0.2 * 0.34)}));
        EXPECT_FLOAT_EQ(sharp->geometry->width, float(0.58 * w));
        EXPECT_FLOAT_EQ(sharp->geometry->height, 0.025f);
        EXPECT_FLOAT_EQ(sharp->geometry->length, float(0.59 * 0.34));
        EXPECT_EQ(sharp->geometry->materials.front(), kit.material(kit.black));
    }
}

TEST(Stage3DKeyRow, EveryOctaveRepeatsTheBlackKeyPattern)
{
    Stage3DModels kit;
    Scene3DNode parent;
    kit.addKeyRow(&parent, 88, 0.9, 0.93, -0.205, 0.1, QStringLiteral("keyboard"));
    const double w = 0.9 / 51;
    // Black keys of the second octave sit after white keys 8, 9, 11, 12, 13.
    const int boundaries[] = {8, 9, 11, 12, 13};
    for (int j = 0; j < 5; ++j) {
        // Black keys are numbered without gaps, and the first octave uses 0 to 4, hence 5 + j.
        // Boundary 10 is missing from the list because no black key lies between E and F. For j =
        // 0 the centre is at -0.45 + 8 × 0.9 / 51, about -0.309.
        const QVector3D p =
            partPosition(parent, QStringLiteral("keyboard.black-key.") + QString::number(5 + j));
        EXPECT_NEAR(p.x(), -0.45 + boundaries[j] * w, 1e-6) << j;
        EXPECT_NEAR(p.y(), 0.952, 1e-6);
        EXPECT_NEAR(p.z(), -0.185, 1e-6);
    }
    // Starting on C, key 87 is a D sharp: the row ends on a black key.
    EXPECT_EQ(parent.children().back()->name.toStdString(), "keyboard.black-key.36");
}

TEST(Stage3DKeyboardModels, VariantsPickTheirModelCaseSensitively)
{
    struct Case {
        const char* variant;
        qint64 count;
        const char* part; // a part only that model has; null: declined
        int white, black;
    };
    // The key count comes from the profile and not from the number in the name: "keyboard-88-keys"
    // with count 0 gets 12 keys. Stage keyboards clamp the count to 12 to 108, so 500 gives 63
    // white and 45 black. The largest qint64 must also end at 108, which fails if it is narrowed
    // to 32 bits, and so to -1, before the clamp. The other instruments here ignore the count.
    const Case cases[] = {
        {"clavinet", 88, "clavinet.slim-keycase", 35, 25},
        {"keyboard-61-keys", 61, "keyboard.housing", 36, 25},
        {"keyboard-88-keys", 0, "keyboard.housing", 7, 5},
        {"keyboard-88-keys", -3, "keyboard.housing", 7, 5},
        {"keyboard-61-keys", 500, "keyboard.housing", 63, 45},
        {"keyboard-61-keys", std::numeric_limits<qint64>::max(), "keyboard.housing", 63, 45},
        {"keyboard-61-keys", std::numeric_limits<qint64>::min(), "keyboard.housing", 7, 5},
        {"keyboard-keys", 88, "keyboard.housing", 51, 37},
        {"dual-manual-organ", 5, "organ.cabinet", 0, 0},
        {"organ-pedalboard", 5, "organ.pedal-frame", 0, 0},
        {"grand-piano-concert", 5, "piano.wing-case", 51, 37},
        {"baby-grand-piano-open-lid", 5, "piano.open-lid", 51, 37},
        {"harpsichord", 5, "harpsichord.hand-stop.0", 36, 25},
        {"Keyboard-61-keys", 61, nullptr, 0, 0},
        {"keyboard-61", 61, nullptr, 0, 0},
        {"Clavinet", 61, nullptr, 0, 0},
        {"open-lid", 61, nullptr, 0, 0},
        {"grand-piano", 61, nullptr, 0, 0},
        {"", 61, nullptr, 0, 0},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const BuiltInstrument b =
            buildInstrument(kit, modelProfile(QStringLiteral("instrument.keys"), c.variant, 1.1, c.count));
        // A refused variant must yield no height and leave the parent empty. The case ends here
        // because there is no model for the checks that follow.
        if (!c.part) {
            EXPECT_FALSE(b.height) << c.variant;
            EXPECT_TRUE(b.parent->children().empty()) << c.variant;
            continue;
        }
        expectFitted(b, 1.1, c.variant);
        ASSERT_NE(b.model, nullptr);
        EXPECT_EQ(b.model->name, QStringLiteral("instrument.") + QLatin1String(c.variant));
        EXPECT_NE(b.model->childNode(QLatin1String(c.part)), nullptr) << c.variant;
        // The organ rows expect 0 because manuals and pedals carry names of their own; this prefix
        // counts only keys named as a plain keyboard row.
        EXPECT_EQ(indexedCount(*b.model, QStringLiteral("keyboard.white-key.")), c.white) << c.variant;
        EXPECT_EQ(indexedCount(*b.model, QStringLiteral("keyboard.black-key.")), c.black) << c.variant;
    }
}

TEST(Stage3DKeyboardModels, StageKeyboardAndClavinetMountOnAStandThatCanBeRemoved)
{
    Stage3DModels kit;
    struct Case {
        const char* variant;
        float deviceY;
        const char* body;
        float bodyBottom;
    };
    // deviceY is the height at which the stand holds the device's origin. bodyBottom is measured
    // from that origin: the keyboard's housing rests right on it, while the clavinet's case starts
    // 5 mm higher because another of its parts reaches lower.
    const Case cases[] = {{"keyboard-61-keys", 0.94f, "keyboard.housing", 0},
                          {"clavinet", 0.83f, "clavinet.slim-keycase", 0.005f}};
    for (const Case& c : cases) {
        Scene3DNode model;
        ASSERT_TRUE(
            kit.addKeysModel(&model, modelProfile(QStringLiteral("instrument.keys"), c.variant, 1, 61)));
        // The stand and the instrument are separate groups and the model's only direct children,
        // stand first. Removing the stand as one node depends on this split, so a stand part
        // placed under the device would stay behind with the instrument.
        ASSERT_EQ(model.children().size(), 2u) << c.variant;
        const Scene3DNode* support = model.children()[0].get();
        const Scene3DNode* device = model.children()[1].get();
        EXPECT_EQ(support->name, QStringLiteral("mount.floor-support"));
        EXPECT_EQ(support->position, QVector3D());
        EXPECT_EQ(device->name, QStringLiteral("mount.device"));
        EXPECT_TRUE(near(device->position, {0, c.deviceY, 0}));
        // Exactly one node of each name may exist, so that a lookup by name cannot pick the wrong
        // group.
        EXPECT_EQ(model.childNodes(QStringLiteral("mount.device")).size(), 1);
        EXPECT_EQ(model.childNodes(QStringLiteral("mount.floor-support")).size(), 1);
        // The instrument's lowest part rests on the device origin, where the
        // scene lowers it when the stand is taken away.
        const auto deviceBounds = Stage3DModels::instrumentModelBounds(*device);
        ASSERT_TRUE(deviceBounds);
        EXPECT_NEAR(deviceBounds->first.y(), 0, 1e-5) << c.variant;
        const Scene3DNode* body = device->childNode(QLatin1String(c.body));
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(body->position.y() - body->geometry->height / 2, c.bodyBottom, 1e-5) << c.variant;
    }
}

TEST(Stage3DKeyboardModels, MountedOnAnotherItemTheInstrumentRestsOnItsBase)
{
    Stage3DModels kit;
    for (const char* variant : {"keyboard-61-keys", "clavinet"}) {
        const BuiltInstrument b = buildInstrument(
            kit, modelProfile(QStringLiteral("instrument.keys"), QLatin1String(variant), 1.2, 61));
        ASSERT_TRUE(b.height) << variant;
        // mountDevice takes the stand out of the tree, lowers the device to the base and returns
        // the distance it was lowered. The value is in the fitted model's units, which is why it
        // can be compared with the fitted height.
        const std::optional<double> raised = Stage3DScene::mountDevice(b.parent.get());
        ASSERT_TRUE(raised) << variant;
        EXPECT_GT(*raised, 0.5) << variant;
        EXPECT_LT(*raised, *b.height) << variant;
        EXPECT_EQ(b.parent->childNode(QStringLiteral("mount.floor-support")), nullptr);
        // What is left starts at the item's base.
        const auto bounds = Stage3DModels::instrumentModelBounds(*b.parent);
        ASSERT_TRUE(bounds);
        EXPECT_NEAR(bounds->first.y(), 0, 1e-4) << variant;
        // Only the lowering may change the top edge: a model 1.2 high whose device came down by
        // 0.9 would have to end at 0.3.
        EXPECT_NEAR(bounds->second.y(), *b.height - *raised, 1e-4) << variant;
    }
}

TEST(Stage3DKeyboardModels, StageKeyboardPartsSitWhereThePlayerReachesThem)
{
    Stage3DModels kit;
    Scene3DNode model;
    ASSERT_TRUE(kit.addKeysModel(
        &model, modelProfile(QStringLiteral("instrument.keys"), QStringLiteral("keyboard-76-keys"), 1, 61)));
    const Scene3DNode* device = model.childNode(QStringLiteral("mount.device"));
    ASSERT_NE(device, nullptr);
    // The profile asks for 61 keys although the variant says 76, and the count wins: 36 white keys
    // give a pitch of 0.025, which puts the first black key at x = -0.425.
    const double w = 0.9 / 36;
    // Positions under the device are relative to its origin. The key's 0.137 therefore stands at
    // 0.94 + 0.137 = 1.077 above the floor of the model.
    EXPECT_TRUE(near(partPosition(*device, QStringLiteral("keyboard.black-key.0")),
                     {float(-0.45 + w), 0.137f, float(-0.19 + 0.2 * 0.34)}));
    EXPECT_FLOAT_EQ(device->childNode(QStringLiteral("keyboard.black-key.0"))->geometry->length, 0.2006f);
    EXPECT_EQ(indexedCount(*device, QStringLiteral("keyboard.control.")), 5);
    EXPECT_TRUE(near(partPosition(*device, QStringLiteral("keyboard.control.4")), {-0.06f, 0.125f, 0.19f}));
    EXPECT_TRUE(near(partPosition(*device, QStringLiteral("keyboard.display")), {0.08f, 0.12f, 0.19f}));

    // The X stand: four crossing legs, two feet, two arms at the stand's
    // height and the pivot knob.
    const Scene3DNode* support = model.childNode(QStringLiteral("mount.floor-support"));
    // The order of the children matters here: a leg comes first and the knob last, with the feet
    // and arms between them, making 4 + 4 + 1 = 9.
    ASSERT_EQ(support->children().size(), 4u + 4u + 1u);
    const Scene3DNode* firstLeg = support->children()[0].get();
    // A leg is a primitive centred on its origin and running along its own y axis. Mapping half
    // its height down and up gives its two ends, which checks position, rotation and length
    // together. This one crosses from lower left to upper right and is about 1.112 long.
    const float half = firstLeg->geometry->height / 2;
    EXPECT_TRUE(near(firstLeg->localTransform().map(QVector3D(0, -half, 0)), {-0.34f, 0.04f, -0.25f}));
    EXPECT_TRUE(near(firstLeg->localTransform().map(QVector3D(0, half, 0)), {0.34f, 0.92f, -0.25f}));
    const Scene3DNode* knob = support->children().back().get();
    // The knob sits at 0.51 × 0.92 = 0.4692, close to the crossing point of the legs at (0.04 +
    // 0.92) / 2 = 0.48.
    EXPECT_TRUE(near(knob->position, {0, 0.51f * 0.92f, -0.25f}));
    // The knob's own y axis has to point along z, so that its round face is turned to the front
    // and back rather than upward.
    EXPECT_TRUE(near(knob->orientation.rotatedVector({0, 1, 0}), {0, 0, 1}));
}

TEST(Stage3DKeyboardModels, ClavinetHasSixtyKeysCheeksAndRockerSwitches)
{
    Stage3DModels kit;
    Scene3DNode model;
    ASSERT_TRUE(kit.addKeysModel(
        &model, modelProfile(QStringLiteral("instrument.keys"), QStringLiteral("clavinet"), 1, 12)));
    // The model has just two direct children, so these lookups by name must reach into the stand
    // and the device.
    EXPECT_EQ(model.childNodes(QStringLiteral("clavinet.leg")).size(), 4);
    EXPECT_EQ(model.childNodes(QStringLiteral("clavinet.wood-cheek")).size(), 2);
    EXPECT_EQ(indexedCount(model, QStringLiteral("clavinet.rocker-switch.")), 6);
    const Scene3DNode* device = model.childNode(QStringLiteral("mount.device"));
    EXPECT_TRUE(
        near(partPosition(*device, QStringLiteral("clavinet.rocker-switch.5")), {0.025f, 0.16f, 0.22f}));
    EXPECT_EQ(device->childNode(QStringLiteral("clavinet.rocker-switch.1"))->geometry->materials.front(),
              kit.material(kit.wood));
    const Scene3DNode* sharp = device->childNode(QStringLiteral("keyboard.black-key.0"));
    // The proportions are those of the plain key row with white keys 0.32 long: 0.59 × 0.32 =
    // 0.1888 for the length, and 0.2 × 0.32 = 0.064 behind the row's centre at z = -0.19 gives
    // -0.126.
    EXPECT_FLOAT_EQ(sharp->geometry->length, 0.1888f);
    EXPECT_NEAR(sharp->position.y(), 0.162, 1e-6);
    EXPECT_NEAR(sharp->position.z(), -0.126, 1e-6);
    // The first leg splays out from under the case to its foot.
    const Scene3DNode* leg = model.childNode(QStringLiteral("clavinet.leg"));
    const float half = leg->geometry->height / 2;
    // The leg's transform is relative to the stand, and the stand sits at the model's origin
    // without an offset, so the foot can be compared in model coordinates.
    EXPECT_TRUE(near(leg->localTransform().map(QVector3D(0, -half, 0)), {-0.4212f, 0.025f, -0.2784f}));
}

TEST(Stage3DKeyboardModels, OrganHasTwoNamedManualsLegsAndDrawbars)
{
    Stage3DModels kit;
    Scene3DNode model;
    ASSERT_TRUE(kit.addKeysModel(
        &model, modelProfile(QStringLiteral("instrument.keys"), QStringLiteral("dual-manual-organ"))));
    // The manual's index is part of its key names, which keeps the two rows of 61 keys apart. The
    // second manual is 0.15 higher and 0.34 further back than the first, so its body lies at y
    // 0.80 and z 0.12.
    for (int m = 0; m < 2; ++m) {
        const QString prefix = QStringLiteral("organ.manual.") + QString::number(m);
        EXPECT_EQ(indexedCount(model, prefix + QStringLiteral(".white-key.")), 36);
        EXPECT_EQ(indexedCount(model, prefix + QStringLiteral(".black-key.")), 25);
        EXPECT_TRUE(near(partPosition(model, prefix), {0, float(0.65 + 0.15 * m), float(-0.22 + 0.34 * m)}));
        const Scene3DNode* sharp = model.childNode(prefix + QStringLiteral(".black-key.0"));
        EXPECT_NEAR(sharp->position.y(), 0.69 + 0.15 * m + 0.03, 1e-6);
        EXPECT_NEAR(sharp->position.z(), -0.22 + 0.34 * m + 0.06, 1e-6);
        // The black key is again 0.59 of a white key's length, here 0.59 × 0.3 = 0.177, and its
        // offset of 0.06 in z is a fifth of the same 0.3.
        EXPECT_NEAR(sharp->geometry->length, 0.177, 1e-6);
    }
    QStringList legs;
    for (const auto& child : model.children())
        if (child->name.startsWith(QLatin1String("organ.leg."))) legs.append(child->name);
    // The list is compared in order, so the legs must be added side by side: front and rear on the
    // left, then front and rear on the right. Left is negative x and rear is positive z.
    EXPECT_EQ(legs,
              (QStringList{QStringLiteral("organ.leg.front.left"), QStringLiteral("organ.leg.rear.left"),
                           QStringLiteral("organ.leg.front.right"), QStringLiteral("organ.leg.rear.right")}));
    EXPECT_FLOAT_EQ(model.childNode(QStringLiteral("organ.leg.front.right"))->geometry->height, 0.62f);
    EXPECT_TRUE(near(partPosition(model, QStringLiteral("organ.leg.rear.left")), {-0.43f, 0.19f, 0.31f}));
    EXPECT_EQ(indexedCount(model, QStringLiteral("organ.drawbar.")), 9);
    for (int i = 0; i < 9; ++i) {
        const Scene3DNode* bar = model.childNode(QStringLiteral("organ.drawbar.") + QString::number(i));
        // Every third drawbar from the first is wood, so bars 0, 3 and 6 differ from the other
        // six.
        EXPECT_EQ(bar->geometry->materials.front(), kit.material(i % 3 == 0 ? kit.wood : kit.ivory)) << i;
        EXPECT_NEAR(bar->position.x(), -0.3 + 0.064 * i, 1e-6);
    }
}

TEST(Stage3DKeyboardModels, PedalboardHasFifteenNaturalsAndTenSharps)
{
    Stage3DModels kit;
    Scene3DNode model;
    ASSERT_TRUE(kit.addKeysModel(
        &model, modelProfile(QStringLiteral("instrument.keys"), QStringLiteral("organ-pedalboard"))));
    EXPECT_EQ(indexedCount(model, QStringLiteral("organ.pedal.")), 15);
    EXPECT_EQ(indexedCount(model, QStringLiteral("organ.sharp-pedal.")), 10);
    // A sharp pedal takes the index of the natural before it, so its numbers have gaps. Naturals 2
    // and 9 are E and 6 and 13 are B, which have no sharp, and 14 is the last pedal with nothing
    // after it.
    for (const int i : {2, 6, 9, 13, 14})
        EXPECT_EQ(model.childNode(QStringLiteral("organ.sharp-pedal.") + QString::number(i)), nullptr) << i;
    // The 15 naturals and 10 sharps leave one more child, the frame.
    EXPECT_EQ(model.children().size(), 26u);
    // Naturals are 0.0615 apart starting at -0.43, so pedal 14 lies at -0.43 + 0.861 = 0.431.
    // Sharp 12 starts from its natural's offset of 0.738 and moves on by 0.03, about half a step.
    EXPECT_TRUE(near(partPosition(model, QStringLiteral("organ.pedal.14")), {0.431f, 0.07f, -0.02f}));
    EXPECT_TRUE(near(partPosition(model, QStringLiteral("organ.sharp-pedal.12")),
                     {-0.43f + 0.738f + 0.03f, 0.11f, 0.18f}));
    // Each sharp follows its natural.
    EXPECT_EQ(model.children()[2]->name, QStringLiteral("organ.sharp-pedal.0"));
}

TEST(Stage3DKeyboardModels, GrandPianoAndHarpsichordOpenTheirLidOnAProp)
{
    struct Case {
        const char* variant;
        bool wood, soundboard, open, lyre;
        int keys;
    };
    // The three rows separate the options: the harpsichord is wooden and shows its soundboard
    // under a closed lid, the open grand adds the prop and the pedals, and the closed baby grand
    // has no soundboard. The number of keys follows the kind of instrument.
    const Case cases[] = {
        {"harpsichord", true, true, false, false, 61},
        {"grand-piano-open-lid", false, true, true, true, 88},
        {"baby-grand-piano-", false, false, false, true, 88},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        Scene3DNode model;
        ASSERT_TRUE(kit.addKeysModel(&model, modelProfile(QStringLiteral("instrument.keys"), c.variant)));
        const Scene3DMaterialRef caseMaterial = kit.material(c.wood ? kit.wood : kit.black);
        const Scene3DNode* body = model.childNode(QStringLiteral("piano.wing-case"));
        ASSERT_NE(body, nullptr);
        // The wing outline lies in the extrusion's own x and y plane. Laying it flat turns outline
        // y into negative z, which is why the point at y 0.14 is expected at z -0.14.
        EXPECT_EQ(body->geometry->shape, Scene3DShape::extrusion);
        EXPECT_FLOAT_EQ(body->geometry->length, 0.18f);
        EXPECT_EQ(body->geometry->materials.front(), caseMaterial) << c.variant;
        // Laid flat: the straight front edge faces the player at z -0.14.
        EXPECT_TRUE(near(body->localTransform().map(QVector3D(0, 0.14f, 0)), {0, 0.87f, -0.14f}));
        EXPECT_EQ(model.childNode(QStringLiteral("piano.leg.2"))->geometry->materials.front(), caseMaterial);
        EXPECT_FLOAT_EQ(model.childNode(QStringLiteral("piano.leg.2"))->geometry->height, 0.76f);
        EXPECT_TRUE(near(partPosition(model, QStringLiteral("piano.caster.1")), {0.4f, 0.03f, -0.22f}));
        EXPECT_EQ(model.childNodes(QStringLiteral("piano.cheek-block")).size(), 2);
        EXPECT_EQ(indexedCount(model, QStringLiteral("keyboard.white-key.")) +
                      indexedCount(model, QStringLiteral("keyboard.black-key.")),
                  c.keys);
        EXPECT_EQ(model.childNode(QStringLiteral("piano.soundboard")) != nullptr, c.soundboard) << c.variant;
        EXPECT_EQ(indexedCount(model, QStringLiteral("piano.string.")), c.soundboard ? 28 : 0) << c.variant;
        const Scene3DNode* lid =
            model.childNode(c.open ? QStringLiteral("piano.open-lid") : QStringLiteral("piano.closed-lid"));
        ASSERT_NE(lid, nullptr) << c.variant;
        // The lid node is the hinge at the left edge, not the centre of the panel. The panel hangs
        // below it as its only child, so turning the node swings the lid about that edge.
        EXPECT_TRUE(near(lid->position, {-0.44f, 1, 0}));
        ASSERT_EQ(lid->children().size(), 1u);
        EXPECT_EQ(lid->children().front()->geometry->materials.front(), caseMaterial);
        const Scene3DNode* prop = model.childNode(QStringLiteral("piano.lid-prop"));
        EXPECT_EQ(prop != nullptr, c.open) << c.variant;
        if (prop) {
            // The prop's top touches the raised lid 0.86 from the hinge.
            const float half = prop->geometry->height / 2;
            // The opening angle works out at 0.62 radians, about 35.5 degrees. A point 0.86 along
            // the lid is then at x = -0.44 + 0.86 × cos 0.62 = 0.25994 and y = 1 + 0.86 × sin 0.62
            // = 1.49969. If the angle changes, the prop has to change with it or it no longer
            // meets the lid.
            const QVector3D top = prop->localTransform().map(QVector3D(0, half, 0));
            EXPECT_TRUE(near(top, {0.2599354727f, 1.499690238f, 0.1f}));
            const QVector3D onLid = lid->localTransform().map(QVector3D(0.86f, 0, 0));
            EXPECT_TRUE(near(onLid, {top.x(), top.y(), 0}));
        } else {
            // A closed lid keeps its x axis level, meaning the hinge is not turned.
            EXPECT_TRUE(near(lid->orientation.rotatedVector({1, 0, 0}), {1, 0, 0}));
        }
        // Pedals and hand stops exclude each other: a model with the lyre has two lyre parts,
        // three pedals and no stops, and one without it has three stops.
        EXPECT_EQ(model.childNodes(QStringLiteral("piano.pedal-lyre")).size(), c.lyre ? 2 : 0);
        EXPECT_EQ(model.childNodes(QStringLiteral("piano.pedal")).size(), c.lyre ? 3 : 0);
        EXPECT_EQ(indexedCount(model, QStringLiteral("harpsichord.hand-stop.")), c.lyre ? 0 : 3);
        // These instruments stand on their own legs, so they must not offer a device group that
        // could be taken off a stand.
        EXPECT_EQ(model.childNodes(QStringLiteral("mount.device")).size(), 0);
    }
    // The strings fan in toward the tail.
    Scene3DNode piano;
    kit.addKeysModel(&piano,
                     modelProfile(QStringLiteral("instrument.keys"), QStringLiteral("grand-piano-open-lid")));
    const Scene3DNode* last = piano.childNode(QStringLiteral("piano.string.27"));
    const float half = last->geometry->height / 2;
    // The far end of a string has three quarters of the x of its near end: 0.325 × 0.75 = 0.24375.
    // Both ends are at y 0.982, so the strings run level just below the lid's hinge at 1.
    EXPECT_TRUE(near(last->localTransform().map(QVector3D(0, -half, 0)), {0.325f, 0.982f, -0.12f}));
    EXPECT_TRUE(near(last->localTransform().map(QVector3D(0, half, 0)), {0.24375f, 0.982f, 0.358f}));
}

} // namespace
} // namespace rivora
