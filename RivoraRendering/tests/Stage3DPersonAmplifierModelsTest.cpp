// Figures and amplifiers built on the node tree: postures, poses, held
// instruments, cabinet sections, drivers and heads.

#include "EquipmentModelFixtures.h"

namespace rivora {
namespace {

using namespace fixtures;

// The height is fixed at 1.8 although the tests expect 1.75 standing and 1.41 seated, so the
// expected figures come from the posture and the support height, not from this argument. Leaving
// out the support height exercises the default seat.
StageSymbolProfile personProfile(const QString& variant, std::optional<double> supportHeight = std::nullopt)
{
    return profileAt(QStringLiteral("person"), variant, 1.8, supportHeight);
}

// The count ends up as the number of drivers in a cabinet. It stays at 1 in tests that look at
// heights and sections, and is varied in the driver layout test.
StageSymbolProfile amplifierProfile(const QString& variant, double height, qint64 count = 1)
{
    StageSymbolProfile p = profileAt(QStringLiteral("amplifier"), variant, height);
    p.count = count;
    return p;
}

// Checks the returned height against the seat rule: a seated figure is the seat height plus 0.94,
// a standing one is 1.75 whatever its support. With a support of 0.6 a seated figure gives 0.6 +
// 0.94 = 1.54.
TEST(Stage3DPersonModel, PostureAndHeight)
{
    struct Case {
        const char* variant;
        // An empty support means the default seat of 0.47, hence 0.47 + 0.94 = 1.41 for a seated
        // figure.
        std::optional<double> support;
        double expected;
        bool seated;
        int drumsticks;
    };
    // The rows pin how names are read: "Drummer" matches without regard to case, while
    // "jazz-drummer" stands and gets no sticks, so containing a known word is not enough. NaN and
    // infinity fall back to the default seat, and a negative height becomes 0, giving 0.94.
    const Case cases[] = {
        {"seated", {}, 1.41, true, 0},
        {"seated", 0.6, 1.54, true, 0},
        {"standing", {}, 1.75, false, 0},
        {"standing", 0.6, 1.75, false, 0},
        {"drummer", {}, 1.41, true, 2},
        {"Drummer", 0.55, 1.49, true, 2},
        {"jazz-drummer", {}, 1.75, false, 0},
        {"keyboardist", {}, 1.41, true, 0},
        {"standing-keyboardist", {}, 1.75, false, 0},
        {"wheelchair-user", 0.5, 1.44, true, 0},
        {"seated", nan, 1.41, true, 0},
        {"seated", infinity, 1.41, true, 0},
        {"seated", -0.3, 0.94, true, 0}, // a seat below the floor sits on it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(kit.addPersonModel(&node, personProfile(QLatin1String(c.variant), c.support)), c.expected,
                    1e-9);
        // The posture is part of the node name, so finding the torso under this prefix also proves
        // which of the two figures was built.
        const QString posture =
            c.seated ? QStringLiteral("person.seated.") : QStringLiteral("person.standing.");
        const Scene3DNode* torso = node.childNode(posture + QLatin1String("torso"));
        ASSERT_TRUE(torso);
        EXPECT_TRUE(node.childNode(posture + QLatin1String("head")));
        // Subtracting 0.94 recovers the seat height from the expected total, and the torso centre
        // lies 0.34 above the seat. For a support of 0.6 that is 1.54 - 0.94 + 0.34 = 0.94.
        EXPECT_NEAR(torso->position.y(), c.seated ? c.expected - 0.94 + 0.34 : 1.13, 1e-6);
        EXPECT_EQ(torso->scale, QVector3D(0.54f, 0.58f, 0.36f));
        EXPECT_EQ(node.childNode(QStringLiteral("person.seat")) != nullptr, c.seated);
        // Drumsticks have no name to look up and are recognised as wooden cylinders. A new wooden
        // cylinder on one of these figures would be counted as a stick and break this check.
        EXPECT_EQ(shapesOf(node, Scene3DShape::cylinder, kit.wood).size(), c.drumsticks);
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

// Compares the two kinds of seat through their materials and shapes: a chair shows up as chrome
// boxes, a wheelchair as named wheels, chrome cylinders and charcoal boxes. The legs of the seated
// figure are checked joint by joint.
TEST(Stage3DPersonModel, SeatedLegsChairsAndWheelchairs)
{
    Stage3DModels kit;
    Scene3DNode chair(QStringLiteral("model"));
    kit.addPersonModel(&chair, personProfile(QStringLiteral("seated"), 0.5));
    for (const char* side : {"left", "right"}) {
        for (const char* part : {"thigh.", "shin."}) {
            const Scene3DNode* limb =
                chair.childNode(QStringLiteral("person.seated.") + QLatin1String(part) + QLatin1String(side));
            ASSERT_TRUE(limb);
            EXPECT_EQ(limb->parent(), &chair);
            // A limb node hangs directly below the model and holds a single child. A part added
            // inside a limb, or a limb nested in another, changes what this test relies on.
            ASSERT_EQ(limb->children().size(), 1u);
        }
        const Scene3DNode* knee =
            chair.childNode(QStringLiteral("person.seated.knee.") + QLatin1String(side));
        const Scene3DNode* ankle =
            chair.childNode(QStringLiteral("person.seated.ankle.") + QLatin1String(side));
        ASSERT_TRUE(knee && ankle);
        // The knee is a bare joint without geometry, so its position can be read without drawing
        // anything there.
        EXPECT_FALSE(knee->geometry);
        const float x = QLatin1String(side) == QLatin1String("left") ? -0.15f : 0.15f;
        // With the seat at 0.5 the knee lies 0.045 above it and 0.28 forward, while the ankle is
        // at 0.1 above the floor and a little further forward at 0.34. The left side has the
        // negative x.
        EXPECT_TRUE(near(knee->position, QVector3D(x, 0.545f, 0.28f)));
        EXPECT_TRUE(near(ankle->position, QVector3D(x, 0.1f, 0.34f)));
    }
    // Four chrome chair legs as tall as the seat, no wheelchair.
    const auto legs = shapesOf(chair, Scene3DShape::box, kit.chrome);
    ASSERT_EQ(legs.size(), 4);
    EXPECT_FLOAT_EQ(legs.first()->geometry->height, 0.5f);
    EXPECT_TRUE(chair.childNodes(QStringLiteral("person.wheelchair-wheel")).isEmpty());

    Scene3DNode wheelchair(QStringLiteral("model"));
    kit.addPersonModel(&wheelchair, personProfile(QStringLiteral("wheelchair-user")));
    EXPECT_EQ(wheelchair.childNodes(QStringLiteral("person.wheelchair-wheel")).size(), 2);
    // Chair legs are chrome boxes, so an empty result means that the wheelchair replaces the chair
    // rather than being added to it.
    EXPECT_TRUE(shapesOf(wheelchair, Scene3DShape::box, kit.chrome).isEmpty());
    EXPECT_EQ(shapesOf(wheelchair, Scene3DShape::cylinder, kit.chrome).size(), 2); // side frames
    EXPECT_EQ(shapesOf(wheelchair, Scene3DShape::box, kit.charcoal).size(), 2);    // backrest, footrest

    // A seat below the floor leaves chair legs of no height rather than negative ones.
    Scene3DNode low(QStringLiteral("model"));
    kit.addPersonModel(&low, personProfile(QStringLiteral("seated"), -0.3));
    for (const Scene3DNode* leg : shapesOf(low, Scene3DShape::box, kit.chrome))
        EXPECT_FLOAT_EQ(leg->geometry->height, 0);
}

// Hand positions are written relative to the torso centre, so one pose can be compared between
// standing and seated figures. A conductor's hands are 0.27 above the torso centre in both
// postures: 1.40 standing and 1.08 seated.
TEST(Stage3DPersonModel, PosesPlaceTheHands)
{
    struct Case {
        const char* variant;
        QVector3D left, right; // hand centres
        bool baton;
    };
    // The standing torso centre, the same 1.13 that the posture test expects.
    const float t = 1.13f;
    // The seated torso centre on the default seat: 0.47 for the seat plus 0.34 gives 0.81. It
    // applies because these profiles carry no support height.
    const float st = 0.47f + 0.34f;
    // The dancer is the one asymmetric pose, with the left hand at 1.35 and the right at 1.01, so
    // swapped hands would show. The two seated rows share the forward reach of 0.27, whereas a
    // plain standing figure keeps its hands at 0.08.
    const Case cases[] = {
        {"standing", {-0.252f, t - 0.15f, 0.08f}, {0.252f, t - 0.15f, 0.08f}, false},
        {"dancer", {-0.434f, t + 0.22f, 0.08f}, {0.434f, t - 0.12f, 0.08f}, false},
        {"conductor", {-0.252f, t + 0.27f, 0.27f}, {0.252f, t + 0.27f, 0.27f}, true},
        {"music-director", {-0.252f, t + 0.27f, 0.27f}, {0.252f, t + 0.27f, 0.27f}, true},
        {"seated-conductor", {-0.252f, st + 0.27f, 0.27f}, {0.252f, st + 0.27f, 0.27f}, true},
        {"seated", {-0.252f, st - 0.15f, 0.27f}, {0.252f, st - 0.15f, 0.27f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        kit.addPersonModel(&node, personProfile(QLatin1String(c.variant)));
        // Torso and head are spheres too, so the hands are told apart by their exact scale.
        // Changing the size of a hand in the model requires the same change here, or no hands are
        // found.
        const auto hands = collectNodes(node, [&](const Scene3DNode& n) {
            return n.geometry && n.geometry->shape == Scene3DShape::sphere &&
                   n.scale == QVector3D(0.12f, 0.09f, 0.12f);
        });
        ASSERT_EQ(hands.size(), 2);
        // The search result is indexed by order, which relies on the left hand being added to the
        // tree before the right.
        EXPECT_TRUE(near(hands[0]->position, c.left))
            << hands[0]->position.x() << ' ' << hands[0]->position.y();
        EXPECT_TRUE(near(hands[1]->position, c.right));
        // The baton is found as an ivory cylinder, so another ivory cylinder on a figure would be
        // taken for one.
        const auto ivoryRods = shapesOf(node, Scene3DShape::cylinder, kit.ivory);
        EXPECT_EQ(ivoryRods.size(), c.baton ? 1 : 0);
    }
}

// An instrument is recognised by the extra shape it brings, and for guitar and bass also by a
// named body. The last two rows show that "guitarist" alone and "seated-guitarist-left" hold
// nothing, although "seated-guitarist" does.
TEST(Stage3DPersonModel, HeldInstruments)
{
    struct Case {
        const char* variant;
        bool seated;
        const char* bodyName; // nullptr: no named body
        // The count covers the whole figure, not just the instrument. That is why the violin row
        // expects five spheres, while shapes that the body does not use are expected once or not
        // at all.
        Scene3DShape extra;   // a shape the instrument adds
        int extraCount;
    };
    const Case cases[] = {
        {"seated-guitarist", true, "person.held-string-instrument", Scene3DShape::extrusion, 1},
        {"with-instrument-bass", false, "person.held-string-instrument", Scene3DShape::extrusion, 1},
        {"with-instrument-violin", false, nullptr, Scene3DShape::sphere, 5}, // torso, head, hands, body
        {"with-instrument", false, nullptr, Scene3DShape::cone, 1},
        {"guitarist", false, nullptr, Scene3DShape::extrusion, 0},
        {"seated-guitarist-left", true, nullptr, Scene3DShape::extrusion, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        kit.addPersonModel(&node, personProfile(QLatin1String(c.variant)));
        EXPECT_EQ(shapesOf(node, c.extra).size(), c.extraCount);
        if (!c.bodyName) continue;
        const Scene3DNode* body = node.childNode(QLatin1String(c.bodyName));
        ASSERT_TRUE(body);
        // The torso centre again, 0.81 seated and 1.13 standing. The body hangs 0.1 below it, at
        // 0.71 or 1.03, and 0.3 in front.
        const double t = c.seated ? 0.81 : 1.13;
        EXPECT_NEAR(body->position.y(), t - 0.1, 1e-6);
        EXPECT_NEAR(body->position.z(), 0.3, 1e-6);
        EXPECT_EQ(colorOf(body), kit.wood);
    }
    // A bass has the longer neck and the higher headstock.
    Stage3DModels kit;
    // Both pairs deduce to a character pointer and a float, which the braced list needs because
    // its elements must share one type, even though the names differ in length.
    for (const auto& [variant, neck] :
         {std::pair{"with-instrument-bass", 0.56f}, std::pair{"with-instrument-guitar", 0.42f}}) {
        Scene3DNode node(QStringLiteral("model"));
        kit.addPersonModel(&node, personProfile(QLatin1String(variant)));
        // The neck is the one charcoal box on a standing figure with an instrument, which lets the
        // test find it without a name.
        const auto necks = shapesOf(node, Scene3DShape::box, kit.charcoal);
        ASSERT_EQ(necks.size(), 1);
        EXPECT_FLOAT_EQ(necks.first()->geometry->height, neck);
    }
}

TEST(Stage3DAmplifierModel, KindsAndHeights)
{
    struct Case {
        const char* variant;
        double height;
        double expected;
        bool head;
        int cabinets;
        int feet;
    };
    // NaN and -1 are treated like a height that is too low and give 0.2 + 0.06 = 0.26. An unknown
    // name such as "anything" is built as a combo, with one head and one cabinet, and
    // "rotary-isolation-box" has neither head nor numbered cabinet.
    const Case cases[] = {
        {"guitar-combo", 0.6, 0.66, true, 1, 4},   {"bass-head", 0.25, 0.31, true, 0, 4},
        {"head-stack", 1.4, 1.46, true, 1, 4},     {"full-stack", 1.9, 1.96, true, 2, 4},
        {"bass-cabinet", 0.8, 0.86, false, 1, 4},  {"rotary-speaker", 1.0, 1.03, false, 0, 0},
        {"isolation-box", 0.5, 0.53, false, 0, 0}, {"rotary-isolation-box", 0.1, 0.23, false, 0, 0},
        {"combo", nan, 0.26, true, 1, 4},          {"anything", -1, 0.26, true, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(kit.addAmplifierModel(&node, amplifierProfile(QLatin1String(c.variant), c.height)),
                    c.expected, 1e-9);
        EXPECT_EQ(node.childNode(QStringLiteral("amplifier.control-head")) != nullptr, c.head);
        EXPECT_EQ(node.childNode(QStringLiteral("amplifier.carry-handle")) != nullptr, c.head);
        // The trailing dot matters: it matches the numbered cabinets but not the enclosures of
        // rotary and isolation boxes, which have names of their own.
        EXPECT_EQ(namedWithPrefix(node, QStringLiteral("cabinet.enclosure.")).size(), c.cabinets);
        EXPECT_EQ(namedWithPrefix(node, QStringLiteral("cabinet.grille.")).size(), c.cabinets);
        // Feet have no name and are found by their exact size. The corner protectors share the
        // width of 0.09, so the height is needed to tell them apart.
        const auto feet = collectNodes(node, [](const Scene3DNode& n) {
            return n.geometry && n.geometry->width == 0.09f && n.geometry->height == 0.016f;
        });
        EXPECT_EQ(feet.size(), c.feet);
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

TEST(Stage3DAmplifierModel, StackHeadsAndCabinets)
{
    Stage3DModels kit;
    Scene3DNode stack(QStringLiteral("model"));
    kit.addAmplifierModel(&stack, amplifierProfile(QStringLiteral("full-stack"), 1.9, 8));
    const Scene3DNode* head = stack.childNode(QStringLiteral("amplifier.control-head"));
    ASSERT_TRUE(head);
    EXPECT_FLOAT_EQ(head->geometry->height, 0.2f);
    EXPECT_FLOAT_EQ(head->geometry->width, 0.89f);
    EXPECT_NEAR(head->position.y(), 1.8, 1e-6);
    EXPECT_NEAR(stack.childNode(QStringLiteral("amplifier.carry-handle"))->position.y(), 1.925, 1e-6);
    const double section = 1.7;
    const auto enclosures = namedWithPrefix(stack, QStringLiteral("cabinet.enclosure."));
    ASSERT_EQ(enclosures.size(), 2);
    for (int p = 0; p < 2; ++p) {
        // Each cabinet has 0.85 of the section and is 0.025 shorter than that, so its height is
        // 0.825. The centres are at 0.455 and 1.305, lowest cabinet first, which leaves a gap of
        // 0.025 between the two.
        EXPECT_NEAR(enclosures[p]->geometry->height, section / 2 - 0.025, 1e-6);
        EXPECT_NEAR(enclosures[p]->position.y(), section * (p + 0.5) / 2 + 0.03, 1e-6);
    }
    const Scene3DNode* grille = stack.childNode(QStringLiteral("cabinet.grille.1"));
    ASSERT_TRUE(grille);
    EXPECT_EQ(grille->geometry->materials, QList<Scene3DMaterialRef>{kit.grille()});
    // The grille is 0.07 shorter than the cabinet's share, 0.78 here. That margin is what makes
    // low stacks critical, as the test of low stacks shows.
    EXPECT_NEAR(grille->geometry->height, section / 2 - 0.07, 1e-6);
    // Eight corner protectors, four per cabinet.
    EXPECT_EQ(collectNodes(stack,
                           [](const Scene3DNode& n) {
                               return n.geometry && n.geometry->width == 0.09f &&
                                      n.geometry->length == 0.018f;
                           })
                  .size(),
              8);

    // A head alone stands on its feet, as tall as the profile.
    Scene3DNode alone(QStringLiteral("model"));
    kit.addAmplifierModel(&alone, amplifierProfile(QStringLiteral("BASS-HEAD"), 0.3));
    const Scene3DNode* onlyHead = alone.childNode(QStringLiteral("amplifier.control-head"));
    ASSERT_TRUE(onlyHead);
    EXPECT_FLOAT_EQ(onlyHead->geometry->height, 0.3f);
    // Half of 0.3 plus 0.025 for the feet gives 0.175, so a lone head is raised where a head on a
    // stack is not.
    EXPECT_NEAR(onlyHead->position.y(), 0.175, 1e-6);
    EXPECT_NEAR(alone.childNode(QStringLiteral("amplifier.carry-handle"))->position.y(), 0.345, 1e-6);
    // Front panel black for a bass (after lower-casing), wood otherwise; six knobs.
    const auto panels =
        collectNodes(alone, [](const Scene3DNode& n) { return n.geometry && n.geometry->width == 0.85f; });
    // The front panel is identified by its width of 0.85, which no other part of a lone head may
    // share.
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(colorOf(panels.first()), kit.black);
    EXPECT_EQ(shapesOf(alone, Scene3DShape::cylinder, kit.chrome).size(), 6);

    Scene3DNode combo(QStringLiteral("model"));
    kit.addAmplifierModel(&combo, amplifierProfile(QStringLiteral("guitar-combo"), 0.6));
    const auto comboPanels =
        collectNodes(combo, [](const Scene3DNode& n) { return n.geometry && n.geometry->width == 0.85f; });
    ASSERT_EQ(comboPanels.size(), 1);
    EXPECT_EQ(colorOf(comboPanels.first()), kit.wood);
    // In a combo the head is a strip of 0.12 and the rest of the 0.6 goes to the cabinet, whereas
    // a lone head takes the full profile height.
    EXPECT_FLOAT_EQ(combo.childNode(QStringLiteral("amplifier.control-head"))->geometry->height, 0.12f);
}

// The count is limited to 1 to 8 and laid out two to a row, with rows rounded up. Three drivers
// make two rows: the third is number 2, in row 1 on the left, with the place to its right left
// empty.
TEST(Stage3DAmplifierModel, DriversAreClampedAndLaidOutInRows)
{
    struct Case {
        qint64 count;
        int drivers;
        int rows;
    };
    const Case cases[] = {{-3, 1, 1}, {0, 1, 1}, {1, 1, 1}, {2, 2, 1},
                          {3, 3, 2},  {4, 4, 2}, {8, 8, 4}, {20, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        kit.addAmplifierModel(&node, amplifierProfile(QStringLiteral("cabinet"), 1.03, c.count));
        // A lone cabinet's section is the profile height less 0.03, so 1.03 is chosen to make the
        // section 1.0 and the formulas below easy to follow.
        const double section = 1.0;
        const auto drivers = namedWithPrefix(node, QStringLiteral("cabinet.driver."));
        ASSERT_EQ(drivers.size(), c.drivers);
        for (int j = 0; j < c.drivers; ++j) {
            const Scene3DNode* d = drivers[j];
            // Pins that the numbers in the names follow the order in the tree, which the row and
            // column calculation below depends on.
            EXPECT_EQ(d->name, QStringLiteral("cabinet.driver.") + QString::number(j));
            EXPECT_EQ(d->geometry->shape, Scene3DShape::torus);
            const int row = c.drivers == 1 ? 0 : j / 2;
            // A single driver sits in the middle and is wider, 0.71 instead of 0.39. Two or more
            // alternate left and right.
            const float x = c.drivers == 1 ? 0 : (j % 2 == 0 ? -0.235f : 0.235f);
            EXPECT_NEAR(d->position.x(), x, 1e-6);
            // Rows are counted from the bottom and share the section less 0.06. In two rows, row 1
            // is at 0.94 × 1.5 / 2 + 0.04 = 0.745.
            EXPECT_NEAR(d->position.y(), (section - 0.06) * (row + 0.5) / c.rows + 0.04, 1e-6);
            EXPECT_FLOAT_EQ(d->scale.x(), c.drivers == 1 ? 0.71f : 0.39f);
            // The height of a ring is limited by its row, but not beyond 0.44. One row would allow
            // 0.774 and is cut to 0.44; two rows give 0.387 and four give 0.1935.
            EXPECT_FLOAT_EQ(d->scale.z(), float(std::min(0.86 * (section - 0.1) / c.rows, 0.44)));
            // The ring faces the front.
            EXPECT_NEAR(std::abs(d->orientation.rotatedVector(QVector3D(0, 1, 0)).z()), 1, 1e-5);
        }
    }
}

// The lowest heights are 0.28 for a stack and 0.36 for a full stack, to which 0.06 is added. After
// a head of 0.2 each cabinet keeps 0.08, and the margin of 0.07 leaves a grille of 0.01.
TEST(Stage3DAmplifierModel, LowStacksKeepTheirGrilles)
{
    struct Case {
        const char* variant;
        double height;
        double expected;
    };
    // A stack is never lower than gives each cabinet the grille a combo has
    // at its lowest height.
    const Case cases[] = {
        {"stack", 0.2, 0.34},      {"stack", 0.28, 0.34},      {"stack", 0.5, 0.56},
        {"full-stack", 0.2, 0.42}, {"full-stack", 0.36, 0.42}, {"combo", 0.2, 0.26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Stage3DModels kit;
        Scene3DNode node(QStringLiteral("model"));
        EXPECT_NEAR(kit.addAmplifierModel(&node, amplifierProfile(QLatin1String(c.variant), c.height, 4)),
                    c.expected, 1e-9);
        // Without the lower limit the margin would exceed the cabinet's share and the grille's
        // height would turn negative.
        for (const Scene3DNode* grille : namedWithPrefix(node, QStringLiteral("cabinet.grille.")))
            EXPECT_GT(grille->geometry->height, 0.005f);
        expectSoundPrimitives(node, QLatin1String(c.variant));
    }
}

// The name "rotary-head-stack" also contains the words for a head and a stack, and the rotary
// cabinet wins: no control head is built.
TEST(Stage3DAmplifierModel, RotaryAndIsolationCabinets)
{
    Stage3DModels kit;
    Scene3DNode rotary(QStringLiteral("model"));
    kit.addAmplifierModel(&rotary, amplifierProfile(QStringLiteral("rotary-head-stack"), 1.0));
    const Scene3DNode* enclosure = rotary.childNode(QStringLiteral("cabinet.rotary-enclosure"));
    ASSERT_TRUE(enclosure);
    EXPECT_EQ(colorOf(enclosure), kit.wood);
    EXPECT_NEAR(enclosure->position.y(), 0.52, 1e-6);
    const auto slats = shapesOf(rotary, Scene3DShape::box, kit.black);
    ASSERT_EQ(slats.size(), 4);
    // The second slat is above the enclosure's centre at 0.52, and the index relies on the order
    // in which the slats are added.
    EXPECT_NEAR(slats[1]->position.y(), 0.67, 1e-6);
    EXPECT_FALSE(rotary.childNode(QStringLiteral("amplifier.control-head")));

    Scene3DNode isolation(QStringLiteral("model"));
    kit.addAmplifierModel(&isolation, amplifierProfile(QStringLiteral("isolation-box"), 0.5));
    ASSERT_TRUE(isolation.childNode(QStringLiteral("cabinet.isolation-enclosure")));
    const auto latches = shapesOf(isolation, Scene3DShape::box, kit.chrome);
    ASSERT_EQ(latches.size(), 2);
    EXPECT_NEAR(latches[0]->geometry->height, 0.09, 1e-6);
    // The second latch is the one on the right, at positive x.
    EXPECT_NEAR(latches[1]->position.x(), 0.4, 1e-6);
}

} // namespace
} // namespace rivora
