// The instrument dispatcher, the fit of a model into its footprint and
// height, and the rod and post-stand primitives.

#include "InstrumentModelFixtures.h"
#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// These two slip past simple range checks: a NaN makes every ordering comparison false, so a test
// for height <= 0 does not stop it, and infinity passes a test for height > 0.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Stage3DInstrumentDispatch, ProfilesWithoutAModelHereAnswerNothingAndLeaveTheParentUntouched)
{
    struct Case {
        const char* family;
        const char* variant;
    };
    // Family and variant are matched exactly, so a capital, a trailing blank or a bare prefix is
    // enough to be refused. Rows with a known family and an unknown variant get as far as the
    // builder, which must decline just as quietly.
    const Case cases[] = {
        {"equipment.microphone", "keyboard-61-keys"},
        {"instrument.", "keyboard-61-keys"},
        {"Instrument.keys", "keyboard-61-keys"},
        {"instrument.Keys", "keyboard-61-keys"},
        {"instrument.keys ", "keyboard-61-keys"},
        {"instrument.keyboard", "keyboard-61-keys"},
        {"instrument.Bass", "electric-bass"},
        {"instrument", "electric-bass"},
        {"", ""},
        {"instrument.keys", "Keyboard-61-keys"}, // the builder declines
        {"instrument.keys", ""},
        {"instrument.drum-component", "snare-drum"},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        // The child put in beforehand shows two things at once: a refusal removes nothing from the
        // parent, and it leaves no half-built model node behind.
        Scene3DNode parent(QStringLiteral("item"));
        parent.addChild(QStringLiteral("existing"));
        // Height and counts are usable ones, so the names alone can be the reason for the refusal.
        const auto h = kit.addInstrumentModel(&parent, modelProfile(c.family, c.variant, 1.2, 61, 6));
        EXPECT_FALSE(h) << c.family << " / " << c.variant;
        ASSERT_EQ(parent.children().size(), 1u) << c.family;
        EXPECT_EQ(parent.children().front()->name, QStringLiteral("existing"));
        // The size check above sees direct children only; this one would also notice a node hung
        // below the existing child.
        EXPECT_EQ(parent.descendantCount(), 1) << c.family;
    }
}

TEST(Stage3DInstrumentDispatch, AProfileWithoutAUsableHeightKeepsTheBuiltHeight)
{
    Stage3DModels kit;
    const BuiltInstrument reference = buildInstrument(
        kit, modelProfile(QStringLiteral("instrument.keys"), QStringLiteral("clavinet"), 2.0));
    ASSERT_TRUE(reference.height);
    // The fit stretches a model by the wanted height over the built one, so dividing 2.0 by the
    // scale gives the built height back: a scale of 2.5 would mean 0.8. A scale of 0 or less
    // yields 0, which avoids the division and makes the comparisons below fail.
    const double built =
        double(reference.model->scale.y()) > 0 ? 2.0 / double(reference.model->scale.y()) : 0;
    for (const double height : {0.0, -1.0, nan, inf, -inf}) {
        const BuiltInstrument b = buildInstrument(
            kit, modelProfile(QStringLiteral("instrument.keys"), QStringLiteral("clavinet"), height));
        ASSERT_TRUE(b.height) << height;
        EXPECT_NEAR(*b.height, built, 1e-5) << height;
        // A scale of 1 shows that the model was left unstretched, and not merely that the reported
        // height looks right.
        EXPECT_FLOAT_EQ(b.model->scale.y(), 1) << height;
        expectFitted(b, *b.height, "clavinet at its built height");
    }
}

// A model node holding one box of the given size centred at `at`.
std::unique_ptr<Scene3DNode> boxModel(Stage3DModels& kit, double w, double h, double l, QVector3D at)
{
    auto node = std::make_unique<Scene3DNode>(QStringLiteral("instrument.test"));
    // The box is the model's only geometry, so the model's bounds are the box's own: half of each
    // size to either side of the given centre.
    kit.addBox(node.get(), kit.black, w, h, l, at.x(), at.y(), at.z(), 0);
    return node;
}

TEST(Stage3DInstrumentDispatch, FitShrinksThePlanScalesTheHeightAndRestsTheModelOnTheFloor)
{
    struct Case {
        const char* what;
        double w, h, l;
        QVector3D at;
        double profileHeight;
        QVector3D scale;
        double height;
    };
    // The plan may fill 0.98 in x and in z, each taken separately and never enlarged: 0.98 / 2 =
    // 0.49 for the wide model, 0.98 / 4 = 0.245 for the deep one. The height scale is the
    // profile's height over the built one, 1.2 / 0.6 = 2 for the narrow model, and 0.05 / 0.02 =
    // 2.5 for the very low one.
    const Case cases[] = {
        {"wide model shrinks in x only", 2, 1, 0.5, {0, 0.5f, 0}, 1.5, {0.49f, 1.5f, 1}, 1.5},
        {"narrow model keeps its plan", 0.3, 0.6, 0.2, {0, 0.3f, 0}, 1.2, {1, 2, 1}, 1.2},
        {"deep model shrinks in z only", 0.5, 2, 4, {0, 1, 0}, 1, {1, 0.5f, 0.245f}, 1},
        {"zero height keeps the built height", 0.4, 0.8, 0.4, {0, 0.4f, 0}, 0, {1, 1, 1}, 0.8},
        {"negative height keeps the built height", 0.4, 0.8, 0.4, {0, 0.4f, 0}, -2, {1, 1, 1}, 0.8},
        {"NaN height keeps the built height", 0.4, 0.8, 0.4, {0, 0.4f, 0}, nan, {1, 1, 1}, 0.8},
        {"infinite height keeps the built height", 0.4, 0.8, 0.4, {0, 0.4f, 0}, inf, {1, 1, 1}, 0.8},
        {"-inf height keeps the built height", 0.4, 0.8, 0.4, {0, 0.4f, 0}, -inf, {1, 1, 1}, 0.8},
        {"a very low model is raised to 0.05 without a height",
         0.4,
         0.02,
         0.4,
         {0, 0.01f, 0},
         nan,
         {1, 2.5f, 1},
         0.05},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        auto node = boxModel(kit, c.w, c.h, c.l, c.at);
        const auto h = Stage3DModels::fitInstrumentModel(*node, c.profileHeight);
        ASSERT_TRUE(h) << c.what;
        EXPECT_NEAR(*h, c.height, 1e-6) << c.what;
        EXPECT_TRUE(near(node->scale, c.scale, 1e-5f)) << c.what;
        EXPECT_TRUE(std::isfinite(node->scale.y())) << c.what;
    }
}

TEST(Stage3DInstrumentDispatch, FitCentresTheModelAndMovesItsLowestPointToTheFloor)
{
    Stage3DModels kit;
    auto node = boxModel(kit, 0.4, 0.5, 0.2, {0.3f, 0.35f, -0.2f}); // floating: bottom at y 0.1
    const auto h = Stage3DModels::fitInstrumentModel(*node, 1.0);
    ASSERT_TRUE(h);
    EXPECT_TRUE(near(node->scale, {1, 2, 1}));
    // The offset is taken after scaling, because a node's position applies on top of its scale:
    // the bottom at 0.1 becomes 0.2 once doubled, so the model moves down by 0.2 and not 0.1. In x
    // and z the scale is 1 and the centre is simply negated.
    EXPECT_TRUE(near(node->position, {-0.3f, -0.2f, 0.2f}));
    EXPECT_TRUE(near(node->localTransform().map(QVector3D(0.3f, 0.1f, -0.2f)), {0, 0, 0}));
}

TEST(Stage3DInstrumentDispatch, FitRefusesEmptyFlatAndUndefinedModelsWithoutTouchingThem)
{
    Stage3DModels kit;
    struct Case {
        const char* what;
        std::unique_ptr<Scene3DNode> node;
    };
    // Filled by push_back because an initializer list copies its elements, and a Case holding a
    // unique_ptr can only be moved.
    std::vector<Case> cases;
    cases.push_back({"no children", std::make_unique<Scene3DNode>()});
    {
        auto groupOnly = std::make_unique<Scene3DNode>();
        groupOnly->addChild(QStringLiteral("empty-group"));
        cases.push_back({"children without geometry", std::move(groupOnly)});
    }
    cases.push_back({"flat in y", boxModel(kit, 1, 0, 1, {})});
    cases.push_back({"flat in x", boxModel(kit, 0, 1, 1, {})});
    cases.push_back({"flat in z", boxModel(kit, 1, 1, 0, {})});
    cases.push_back({"NaN position", boxModel(kit, 1, 1, 1, {float(nan), 0, 0})});
    cases.push_back({"infinite size", boxModel(kit, inf, 1, 1, {})});
    for (Case& c : cases) {
        // The refusal has to come before anything is written to the node. A flat model would
        // otherwise lead to a division by a size of 0, and a NaN or infinite bound would spread
        // into scale and position.
        EXPECT_FALSE(Stage3DModels::fitInstrumentModel(*c.node, 1)) << c.what;
        EXPECT_EQ(c.node->scale, QVector3D(1, 1, 1)) << c.what;
        EXPECT_EQ(c.node->position, QVector3D()) << c.what;
    }
}

TEST(Stage3DInstrumentDispatch, BoundsMapEveryPrimitiveThroughTheTransformsAboveIt)
{
    Stage3DModels kit;
    Scene3DNode model;
    // A box turned 45° inside a group turned back by 45°: the box stays
    // axis-aligned, and its bounds must be the box's own, not the bounds of
    // the turned group's box.
    Scene3DNode* group = model.addChild();
    group->setEulerAngles(0, float(M_PI / 4), 0);
    group->position = QVector3D(1, 0, 0);
    Scene3DNode* box = kit.addBox(group, kit.black, 1, 0.5, 0.2, 0, 0.25, 0, 0);
    box->setEulerAngles(0, float(-M_PI / 4), 0);
    group->scale = QVector3D(2, 2, 2);
    const auto bounds = Stage3DModels::instrumentModelBounds(model);
    ASSERT_TRUE(bounds);
    // The two turns cancel, the group's scale doubles the box to 2 by 1 by 0.4, and its position
    // shifts it by 1 in x, which gives 0 to 2. Boxing the turned box inside the group first and
    // then turning that result would give -0.2 to 2.2 in x and 1.2 either way in z.
    EXPECT_TRUE(near(bounds->first, {0, 0, -0.2f}));
    EXPECT_TRUE(near(bounds->second, {2, 1, 0.2f}));
}

TEST(Stage3DInstrumentDispatch, SegmentsAreSinglePrecisionRodsSkippedAtZeroLength)
{
    Stage3DModels kit;
    Scene3DNode parent;
    parent.addChild(QStringLiteral("before"));

    // Equal ends, and ends single precision cannot tell apart.
    EXPECT_EQ(kit.addSegment(&parent, kit.chrome, QStringLiteral("rod"), {0.1f, 0.2f, 0.3f},
                             {0.1f, 0.2f, 0.3f}, 0.01),
              nullptr);
    // Neighbouring floats near 0.1 are about 7e-9 apart, so a difference of 1e-12 is lost and both
    // ends become the same number. A rod between them would have no length and no direction to
    // turn to.
    EXPECT_EQ(kit.addSegment(&parent, kit.chrome, QStringLiteral("rod"), QVector3D(float(0.1), 0, 0),
                             QVector3D(float(0.1 + 1e-12), 0, 0), 0.01),
              nullptr);
    ASSERT_EQ(parent.children().size(), 1u);
    EXPECT_EQ(parent.children().back()->name, QStringLiteral("before"));

    Scene3DNode* up =
        kit.addSegment(&parent, kit.chrome, QStringLiteral("up"), {0.1f, 0, 0}, {0.1f, 1, 0}, 0.02);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->name, QStringLiteral("up"));
    // Both ends share this x, so the midpoint has to be the very same float, hence the exact
    // comparison.
    EXPECT_EQ(up->position.x(), 0.1f); // single precision: 0.100000001490116
    EXPECT_NEAR(double(up->position.x()), 0.100000001490116, 1e-15);
    ASSERT_TRUE(up->geometry);
    EXPECT_EQ(up->geometry->shape, Scene3DShape::cylinder);
    EXPECT_FLOAT_EQ(up->geometry->height, 1);
    EXPECT_FLOAT_EQ(up->geometry->radius, 0.02f);
    EXPECT_EQ(up->geometry->radialSegments, 24);
    ASSERT_EQ(up->geometry->materials.size(), 1);
    EXPECT_EQ(up->geometry->materials.front(), kit.material(kit.chrome));

    // Straight down: +Y turns onto -Y.
    Scene3DNode* down = kit.addSegment(&parent, kit.black, {}, {0, 1, 0}, {0, 0.2f, 0}, 0.01);
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(down->name.isEmpty());
    EXPECT_TRUE(near(down->position, {0, 0.6f, 0}));
    // Opposite directions need a case of their own: the cross product of +Y and -Y is zero and
    // names no axis to turn about.
    EXPECT_TRUE(near(down->orientation.rotatedVector({0, 1, 0}), {0, -1, 0}));

    // Slanted: the cylinder's axis runs from one end to the other.
    Scene3DNode* slant =
        kit.addSegment(&parent, kit.black, QStringLiteral("slant"), {0, 0, 0}, {3, 4, 0}, 0.01);
    ASSERT_NE(slant, nullptr);
    EXPECT_FLOAT_EQ(slant->geometry->height, 5);
    // The first end given lies at the cylinder's -y and the second at its +y. The guitar strings
    // and the stand's legs and post are checked by the same convention.
    EXPECT_TRUE(near(slant->localTransform().map(QVector3D(0, 2.5f, 0)), {3, 4, 0}));
    EXPECT_TRUE(near(slant->localTransform().map(QVector3D(0, -2.5f, 0)), {0, 0, 0}));
    // The child from before plus the three rods; the two refused ones added nothing.
    EXPECT_EQ(parent.children().size(), 4u);
}

TEST(Stage3DInstrumentDispatch, PostStandsHaveAPostThreeLegsWithPadsAndACollar)
{
    struct Case {
        double height, spread;
        bool post;
        int legs;
        float legTop;
    };
    // Legs start at half the stand's height but no higher than 0.22, so 0.44 is where the limit
    // sets in and 0.3 gives 0.15. Two rows hit the zero-length rule for rods: at 0.04 the post's
    // ends meet and it is left out, and at 0.046 with no spread the legs' top, 0.023, falls on
    // their feet.
    const Case cases[] = {
        {0.9, 0.3, true, 3, 0.22f},   {0.44, 0.3, true, 3, 0.22f}, {0.3, 0.2, true, 3, 0.15f},
        {0.04, 0.2, false, 3, 0.02f}, {0.046, 0, true, 0, 0.023f}, {0.02, 0.2, true, 3, 0.01f},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        Scene3DNode parent;
        Scene3DNode* stand =
            kit.addPostStand(&parent, QStringLiteral("drum.stand"), 0.2, -0.1, c.height, c.spread);
        ASSERT_EQ(parent.children().size(), 1u);
        EXPECT_EQ(stand->name, QStringLiteral("drum.stand"));
        // The stand node stays at the origin, and its parts carry the offset of 0.2 and -0.1 in
        // their own positions.
        EXPECT_EQ(stand->position, QVector3D());
        const Scene3DNode* post = stand->childNode(QStringLiteral("drum.stand.post"));
        EXPECT_EQ(post != nullptr, c.post) << c.height;
        const auto& kids = stand->children();
        // Pads and collar are there even when post or legs are left out: eight children in full,
        // seven without the post, five without legs. The test must stop on a mismatch, since the
        // children are read by index below.
        ASSERT_EQ(int(kids.size()), (c.post ? 1 : 0) + c.legs + 3 + 1) << c.height;
        if (post) {
            EXPECT_EQ(kids.front().get(), post);
            EXPECT_TRUE(near(post->localTransform().map(QVector3D(0, post->geometry->height / 2, 0)),
                             {0.2f, float(c.height), -0.1f}));
            EXPECT_FLOAT_EQ(post->geometry->radius, 0.014f);
        }
        // Legs and pads alternate; the first foot lies towards +z.
        int k = c.post ? 1 : 0;
        for (int i = 0; i < 3; ++i) {
            // The feet are a third of a turn apart. Sine goes to x and cosine to z, so with a
            // spread of 0.3 the first foot is at x = 0.2, z = 0.2.
            const double a = i * 2 * M_PI / 3;
            const QVector3D foot(float(0.2 + c.spread * std::sin(a)), 0.023f,
                                 float(-0.1 + c.spread * std::cos(a)));
            if (c.legs) {
                // The index moves on only when legs are expected, which keeps the pads lined up in
                // the row without legs.
                const Scene3DNode* leg = kids[size_t(k++)].get();
                EXPECT_TRUE(leg->name.isEmpty());
                const float half = leg->geometry->height / 2;
                EXPECT_TRUE(near(leg->localTransform().map(QVector3D(0, -half, 0)), {0.2f, c.legTop, -0.1f}));
                EXPECT_TRUE(near(leg->localTransform().map(QVector3D(0, half, 0)), foot));
            }
            const Scene3DNode* pad = kids[size_t(k++)].get();
            ASSERT_TRUE(pad->geometry);
            EXPECT_EQ(pad->geometry->shape, Scene3DShape::box);
            EXPECT_FLOAT_EQ(pad->geometry->width, 0.05f);
            EXPECT_FLOAT_EQ(pad->geometry->length, 0.06f);
            EXPECT_FLOAT_EQ(pad->geometry->chamferRadius, float(0.035 / 3));
            EXPECT_TRUE(near(pad->position, {foot.x(), 0.018f, foot.z()}));
        }
        const Scene3DNode* collar = kids.back().get();
        EXPECT_EQ(collar->geometry->shape, Scene3DShape::cylinder);
        EXPECT_FLOAT_EQ(collar->geometry->radius, 0.027f);
        // The collar's height follows the stand's, 0.58 * 0.9 = 0.522 for the tallest, and it is
        // the last child added.
        EXPECT_TRUE(near(collar->position, {0.2f, float(0.58 * c.height), -0.1f}));
    }
}

} // namespace
} // namespace rivora
