// Percussion chosen by variant: the dispatch, the tensioned and frame drum
// builders, the drums, the small percussion and the percussion stations.

#include "InstrumentModelFixtures.h"
#include "InstrumentPartsFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// The caller owns the returned tree, and nodes found in it are valid only as long as it lives.
// Using the result within a single expression works because the temporary lasts until that
// expression ends. A declined variant is recorded as a failure but does not stop the test.
std::unique_ptr<Scene3DNode> buildPercussion(Stage3DModels& kit, const QString& variant)
{
    auto n = modelNode();
    EXPECT_TRUE(kit.addPercussionModel(n.get(), familyProfile(variant))) << variant.toStdString();
    return n;
}

// Keys must match whole and exactly: a capital, a trailing space or an added word makes the
// builder decline, and "conga" alone is no key although "single-conga" is. Where parts are
// numbered, the marker is often the last index, such as "chimes.tube.27", so a model that stops
// short fails too.
TEST(Stage3DPercussionModels, EveryKeyBuildsItsModelAndOthersDecline)
{
    struct Case {
        const char* variant;
        const char* marker; // nullptr: declined
    };
    const Case cases[] = {
        {"single-conga", "conga.head"},
        {"quinto-conga", "conga.head"},
        {"tumba-conga", "conga.head"},
        {"atabaque", "conga.head"},
        {"surdo", "percussion.surdo.head"},
        {"repinique", "percussion.repinique.head"},
        {"tamborim", "percussion.tamborim.head"},
        {"alfaia", "percussion.alfaia.head"},
        {"tantan", "percussion.tantan.head"},
        {"darbuka", "darbuka.head"},
        {"dhol", "dhol.beater"},
        {"mridangam", "mridangam.soru"},
        {"dunun-set", "barrel-drum.2"},
        {"bodhran", "bodhran.tipper"},
        {"bendir", "bendir.snare"},
        {"riq", "frame-drum.jingle.5"},
        {"brazilian-pandeiro", "frame-drum.jingle.5"},
        {"udu", "udu.side-port"},
        {"ghatam", "clay-drum.pot"},
        {"berimbau", "berimbau.gourd"},
        {"cylinder-shaker", "shaker.cylinder"},
        {"rainstick", "rainstick.tube"},
        {"egg-shaker", "shaker.egg"},
        {"maracas", "maraca.gourd"},
        {"claves", "claves.stick.1"},
        {"cabasa", "cabasa.core"},
        {"cowbell", "cowbell.tapered-body"},
        {"agogo", "agogo.high-bell.open-mouth"},
        {"woodblock", "block.body.0"},
        {"jam-block", "block.resonant-slot.0"},
        {"temple-blocks", "temple-blocks.mount"},
        {"guiro", "scraper.body"},
        {"reco-reco", "scraper.ridge.21"},
        {"triangle", "triangle.open-end"},
        {"castanets", "castanet.shell"},
        {"mark-tree-chimes", "chimes.tube.27"},
        {"vibraslap", "vibraslap.ball"},
        {"washboard", "washboard.ridge.24"},
        {"flexatone", "flexatone.blade"},
        {"kalimba", "thumb-piano.tine.16"},
        {"mbira", "thumb-piano.bridge"},
        {"steel-tongue-drum", "tongue-drum.tongue.7"},
        {"mounted-percussion-rack", "percussion-rack.crossbar"},
        {"percussion-table-with-instruments", "percussion-table.padded-top"},
        {"", nullptr},
        {"conga", nullptr},
        {"pandeiro", nullptr},
        {"tambourine", nullptr},
        {"Surdo", nullptr},
        {"surdo ", nullptr},
        {"cabasa-large", nullptr},
        {"percussion-table", nullptr},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        auto n = modelNode();
        // Called directly and not through buildPercussion, which expects success; here a refusal
        // is a valid result, and it must also leave the node without children.
        EXPECT_EQ(kit.addPercussionModel(n.get(), familyProfile(c.variant)), c.marker != nullptr)
            << c.variant;
        if (c.marker)
            EXPECT_NE(n->childNode(c.marker), nullptr) << c.variant << " lacks " << c.marker;
        else
            EXPECT_TRUE(n->children().empty()) << c.variant;
    }
}

// The same builder makes three outlines: a conga of three cones, a goblet of two, and a straight
// shell with no cones whose foot is as wide as its head. When both flags are set the conga outline
// is used, as the second row checks.
TEST(Stage3DPercussionModels, TensionedDrumOutlinesHoopsAndRods)
{
    struct Case {
        bool conga;
        bool goblet;
        int cones;
        float footHoop; // times r
        float rodFoot;  // times r
        // A function and not a colour, because the table is filled before the kit exists; the
        // lambdas capture nothing, so they convert to plain pointers.
        QColor (*shellColour)(const Stage3DModels&);
    };
    const Case cases[] = {
        {true, false, 3, 0.6f, 0.65f, [](const Stage3DModels& k) { return k.wood; }},
        {true, true, 3, 0.6f, 0.65f, [](const Stage3DModels& k) { return k.wood; }}, // conga wins
        {false, true, 2, 0.68f, 0.48f, [](const Stage3DModels& k) { return k.shell; }},
        {false, false, 0, 1, 1, [](const Stage3DModels& k) { return k.wood; }},
    };
    Stage3DModels kit;
    const float r = 0.3f;
    const float h = 0.8f;
    for (const Case& c : cases) {
        Scene3DNode parent;
        kit.addTensionedDrum(&parent, "drum", c.conga, c.goblet, false, r, h);
        // All parts hang under one group node that bears the given name, and the same name
        // prefixes the parts, as in "drum.head".
        ASSERT_EQ(parent.children().size(), 1u);
        const Scene3DNode& drum = *parent.children().front();
        EXPECT_EQ(drum.name, QStringLiteral("drum"));
        const auto cones =
            partsWhere(drum, [](const Scene3DNode& p) { return p.geometry->shape == Scene3DShape::cone; });
        EXPECT_EQ(cones.size(), c.cones);
        for (const Scene3DNode* cone : cones)
            EXPECT_EQ(colourOf(cone), c.shellColour(kit));
        const auto tori =
            partsWhere(drum, [](const Scene3DNode& p) { return p.geometry->shape == Scene3DShape::torus; });
        // The hoops have no names, so they are told apart by build order: head hoop first, foot
        // hoop second. Reordering them in the builder breaks the two radius checks.
        ASSERT_EQ(tori.size(), 2);
        EXPECT_FLOAT_EQ(geometryOf(tori[0]).radius, r);
        EXPECT_NEAR(geometryOf(tori[1]).radius, c.footHoop * r, 1e-6);
        EXPECT_TRUE(tori[0]->name.isEmpty() && tori[1]->name.isEmpty());
        EXPECT_TRUE(near3(drum.childNode("drum.head")->position, {0, h + 0.003f, 0}));
        EXPECT_EQ(indexedCount(drum, "drum.tension."), 10);
        // Rod 0 points at +z; unroped rods run straight down to the foot radius.
        const auto [top, foot] = rodEnds(drum.childNode("drum.tension.0"));
        EXPECT_NEAR(std::min(top.y(), foot.y()), 0.15 * h, 1e-5);
        EXPECT_NEAR(std::max(top.y(), foot.y()), h - 0.02, 1e-5);
        const QVector3D low = top.y() < foot.y() ? top : foot;
        EXPECT_TRUE(near3(low, {0, 0.15f * h, c.rodFoot * r})) << low.x() << " " << low.z();
        EXPECT_EQ(colourOf(drum.childNode("drum.tension.3")), kit.chrome);
    }
}

// Cords differ from rods in colour, in thickness and in slanting round the shell. A radius or
// height that is zero, negative, NaN or infinite must add nothing at all, not even the empty group
// node.
TEST(Stage3DPercussionModels, RopedDrumsTwistTheirCordsAndUnusableSizesBuildNothing)
{
    Stage3DModels kit;
    Scene3DNode parent;
    kit.addTensionedDrum(&parent, "d", false, false, true, 0.3, 0.5);
    const Scene3DNode* cord = parent.childNode("d.tension.0");
    EXPECT_EQ(colourOf(cord), kit.ivory);
    EXPECT_FLOAT_EQ(geometryOf(cord).radius, 0.006f);
    const auto [a, b] = rodEnds(cord);
    const QVector3D foot = a.y() < b.y() ? a : b;
    // Ten cords stand a tenth of a turn apart, which is pi / 5. Cord 0 starts at +z and its foot
    // is turned by one such step, so it ends at x = 0.3 × sin 36° = 0.176 and z = 0.243, on the
    // line of the next cord.
    EXPECT_NEAR(foot.x(), 0.3 * std::sin(M_PI / 5), 1e-5);
    EXPECT_NEAR(foot.z(), 0.3 * std::cos(M_PI / 5), 1e-5);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [radius, height] :
         {std::pair{0.0, 0.5}, {-0.3, 0.5}, {0.3, 0.0}, {nan, 0.5}, {0.3, inf}}) {
        Scene3DNode empty;
        kit.addTensionedDrum(&empty, "d", false, false, false, radius, height);
        EXPECT_TRUE(empty.children().empty()) << radius << " " << height;
    }
}

// Unlike addPercussionModel, addFrameDrum does not decline a name it does not know: "Bodhran" or
// "frame" yields a plain drum of depth 0.075 without extras. It also accepts "tambourine", which
// is not a percussion key.
TEST(Stage3DPercussionModels, FrameDrumsByVariant)
{
    struct Case {
        const char* variant;
        float depth;
        // Six jingles of two discs each; both discs of a jingle carry the same name, so a riq has
        // 12 discs under six names.
        int jingleDiscs;
        bool bodhran;
        int snares;
    };
    const Case cases[] = {
        {"riq", 0.075f, 12, false, 0},
        {"tambourine", 0.075f, 12, false, 0},
        {"brazilian-pandeiro", 0.075f, 12, false, 0},
        {"bodhran", 0.16f, 0, true, 0},
        {"bendir", 0.16f, 0, false, 3},
        {"Bodhran", 0.075f, 0, false, 0},
        {"bodhran ", 0.075f, 0, false, 0},
        {"frame", 0.075f, 0, false, 0},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        auto n = modelNode();
        kit.addFrameDrum(n.get(), c.variant);
        const Scene3DNode* frame = n->childNode("frame-drum.frame");
        EXPECT_FLOAT_EQ(geometryOf(frame).height, c.depth) << c.variant;
        // The membrane sits above the rim at a fixed offset, so it follows the depth: y is 0.096
        // on a shallow frame and 0.181 on a deep one.
        EXPECT_NEAR(n->childNode("frame-drum.membrane")->position.y(), c.depth + 0.021, 1e-6);
        int discs = 0;
        for (int i = 0; i < 6; ++i)
            discs += countNamed(*n, QStringLiteral("frame-drum.jingle.%1").arg(i));
        EXPECT_EQ(discs, c.jingleDiscs) << c.variant;
        EXPECT_EQ(countNamed(*n, "bodhran.crossbar") + countNamed(*n, "bodhran.tipper"), c.bodhran ? 2 : 0);
        EXPECT_EQ(countNamed(*n, "bendir.snare"), c.snares) << c.variant;
        // Three parts are common to the frame drums and the extras come on top, so a riq has 15
        // children, a bodhran 5, a bendir 6 and a plain frame 3. The exact total also catches
        // extras added to the wrong variant.
        EXPECT_EQ(n->children().size(), 3u + c.jingleDiscs + (c.bodhran ? 2 : 0) + c.snares) << c.variant;
    }
}

TEST(Stage3DPercussionModels, CongasAndBrazilianDrumsSizes)
{
    struct Case {
        const char* variant;
        // The prefix of the part names. The three congas and the atabaque share "conga", so only
        // size and cords tell them apart.
        const char* drum;
        float radius;
        float height;
        bool roped;
        bool beater;
    };
    const Case cases[] = {
        {"single-conga", "conga", 0.29f, 0.76f, false, false},
        {"quinto-conga", "conga", 0.25f, 0.76f, false, false},
        {"tumba-conga", "conga", 0.34f, 0.76f, false, false},
        {"atabaque", "conga", 0.29f, 0.98f, true, false},
        {"surdo", "percussion.surdo", 0.37f, 0.55f, false, true},
        {"repinique", "percussion.repinique", 0.29f, 0.32f, false, true},
        {"tamborim", "percussion.tamborim", 0.29f, 0.075f, false, false},
        {"alfaia", "percussion.alfaia", 0.37f, 0.55f, true, true},
        {"tantan", "percussion.tantan", 0.29f, 0.65f, false, true},
        {"darbuka", "darbuka", 0.31f, 0.66f, false, false},
    };
    Stage3DModels kit;
    for (const Case& c : cases) {
        const auto n = buildPercussion(kit, c.variant);
        const QString drum = QString::fromLatin1(c.drum);
        // The drum is the first child; a beater, where there is one, must be added after it.
        ASSERT_EQ(n->children().front()->name, drum) << c.variant;
        const Scene3DNode* head = n->childNode(drum + ".head");
        EXPECT_NEAR(geometryOf(head).radius, 0.98 * c.radius, 1e-6) << c.variant;
        EXPECT_NEAR(head->position.y(), c.height + 0.003, 1e-6) << c.variant;
        EXPECT_EQ(colourOf(n->childNode(drum + ".tension.0")), c.roped ? kit.ivory : kit.chrome) << c.variant;
        EXPECT_EQ(countNamed(*n, "percussion.beater"), c.beater ? 1 : 0) << c.variant;
    }
}

TEST(Stage3DPercussionModels, BarrelDrumsLieOnTheirSideAndTheDununSetOverlaps)
{
    Stage3DModels kit;
    const auto dunun = buildPercussion(kit, "dunun-set");
    ASSERT_EQ(indexedCount(*dunun, "barrel-drum."), 3);
    for (int i = 0; i < 3; ++i) {
        const Scene3DNode* barrel = dunun->childNode(QStringLiteral("barrel-drum.%1").arg(i));
        EXPECT_TRUE(near3(barrel->position, {0.3f * i - 0.3f, 0.3f, 0}));
        // The barrel's own up axis points to -x in the parent, so its head is at the low-x end and
        // its foot at the high-x end.
        EXPECT_TRUE(near3(barrel->orientation.rotatedVector({0, 1, 0}), {-1, 0, 0}));
        // The radius grows by 0.018 from drum to drum, 0.12, 0.138 and 0.156, and the head takes
        // 0.98 of it.
        EXPECT_NEAR(geometryOf(barrel->childNode("barrel-drum.body.head")).radius, 0.98 * (0.12 + 0.018 * i),
                    1e-6);
        EXPECT_NE(barrel->childNode("barrel-drum.second-head"), nullptr);
    }
    EXPECT_EQ(countNamed(*dunun, "barrel-drum.body"), 3);
    EXPECT_EQ(countNamed(*dunun, "dhol.beater") + countNamed(*dunun, "mridangam.soru"), 0);
    // Neighbouring drums overlap by 0.08 along x: the head of drum 1 lies
    // beyond the foot of drum 0.
    const Scene3DNode* head1 = dunun->childNode("barrel-drum.1")->childNode("barrel-drum.body.head");
    // The head's own position is in the turned frame of its barrel, so its origin has to be
    // converted to the frame of the whole set before it can be compared. Drum 0 is centred on the
    // set at x = -0.3.
    EXPECT_LT(head1->convertPosition({}, dunun.get()).x(), -0.3f);

    const auto dhol = buildPercussion(kit, "dhol");
    EXPECT_EQ(indexedCount(*dhol, "barrel-drum."), 1);
    EXPECT_EQ(countNamed(*dhol, "dhol.beater"), 1);
    // The head lies at world x = node x - h.
    EXPECT_NEAR(partPosition(*dhol, "barrel-drum.body.head").x(), -0.683, 1e-5);
    const auto mridangam = buildPercussion(kit, "mridangam");
    // Colour alone could also match black parts of other shapes, so the filter asks for cylinders
    // too. Just the first of the two discs has a name, which makes their order part of the check.
    const auto discs = partsWhere(*mridangam, [&kit](const Scene3DNode& p) {
        return colourOf(&p) == kit.black && p.geometry->shape == Scene3DShape::cylinder;
    });
    ASSERT_EQ(discs.size(), 2);
    EXPECT_EQ(discs[0]->name, QStringLiteral("mridangam.soru"));
    EXPECT_TRUE(discs[1]->name.isEmpty());
}

TEST(Stage3DPercussionModels, ClayDrumsShakersAndScrapers)
{
    Stage3DModels kit;
    EXPECT_EQ(buildPercussion(kit, "udu")->children().size(), 5u);
    EXPECT_EQ(buildPercussion(kit, "ghatam")->children().size(), 4u);

    const auto berimbau = buildPercussion(kit, "berimbau");
    // The bow segments are numbered from 1 to 4, not from 0, so code that walks them by name must
    // start at 1.
    EXPECT_EQ(indexedCount(*berimbau, "berimbau.bow."), 4);
    EXPECT_EQ(countNamed(*berimbau, "berimbau.bow.0"), 0);
    EXPECT_EQ(countNamed(*berimbau, "berimbau.bow.4"), 1);

    const auto rainstick = buildPercussion(kit, "rainstick");
    // The rainstick and the cylinder shaker are both ringed tubes and differ in ring count and
    // colours: five black rings on wood against two charcoal rings on chrome.
    const auto rainRings =
        partsWhere(*rainstick, [](const Scene3DNode& p) { return p.geometry->shape == Scene3DShape::torus; });
    EXPECT_EQ(rainRings.size(), 5);
    EXPECT_EQ(colourOf(rainRings.front()), kit.black);
    EXPECT_EQ(colourOf(rainstick->childNode("rainstick.tube")), kit.wood);
    const auto shaker = buildPercussion(kit, "cylinder-shaker");
    const auto rings =
        partsWhere(*shaker, [](const Scene3DNode& p) { return p.geometry->shape == Scene3DShape::torus; });
    ASSERT_EQ(rings.size(), 2);
    // The two rings lie at equal distances from y = 0.3, 0.265 below and above it.
    EXPECT_FLOAT_EQ(rings[0]->position.y(), 0.035f);
    EXPECT_FLOAT_EQ(rings[1]->position.y(), 0.565f);
    EXPECT_EQ(colourOf(rings[0]), kit.charcoal);
    EXPECT_EQ(colourOf(shaker->childNode("shaker.cylinder")), kit.chrome);

    // The beads share one name, so they are counted by name and not by index.
    EXPECT_EQ(countNamed(*buildPercussion(kit, "cabasa"), "cabasa.bead"), 108);
    const auto maracas = buildPercussion(kit, "maracas");
    EXPECT_EQ(countNamed(*maracas, "maraca.gourd"), 2);
    // QVector3D compares its components exactly, so the expected scale has to be written with the
    // same float values that the builder stores.
    EXPECT_EQ(maracas->childNode("maraca.gourd")->scale, QVector3D(1, 1.2f, 1));
    EXPECT_EQ(buildPercussion(kit, "egg-shaker")->childNode("shaker.egg")->scale,
              QVector3D(0.8f, 1.12f, 0.8f));

    // Guiro and reco-reco share the scraper part names and are told apart by the colours of body
    // and ridges.
    const auto guiro = buildPercussion(kit, "guiro");
    const auto reco = buildPercussion(kit, "reco-reco");
    EXPECT_EQ(colourOf(guiro->childNode("scraper.body")), kit.wood);
    EXPECT_EQ(colourOf(reco->childNode("scraper.body")), kit.chrome);
    EXPECT_EQ(colourOf(guiro->childNode("scraper.ridge.0")), kit.black);
    EXPECT_EQ(colourOf(reco->childNode("scraper.ridge.0")), kit.charcoal);
    EXPECT_EQ(indexedCount(*guiro, "scraper.ridge."), 22);
    EXPECT_EQ(guiro->children().size(), reco->children().size() + 2); // the two sound holes

    const auto washboard = buildPercussion(kit, "washboard");
    EXPECT_EQ(indexedCount(*washboard, "washboard.ridge."), 25);
    EXPECT_NEAR(washboard->childNode("washboard.ridge.24")->position.y(), 0.704, 1e-6);
    // These wooden parts have no names, so colour and the empty name together pick them out;
    // naming one of them would lower the count.
    EXPECT_EQ(
        partsWhere(*washboard,
                   [&kit](const Scene3DNode& p) { return colourOf(&p) == kit.wood && p.name.isEmpty(); })
            .size(),
        5);
}

TEST(Stage3DPercussionModels, BellsBlocksAndStruckPercussion)
{
    Stage3DModels kit;
    const auto cowbell = buildPercussion(kit, "cowbell");
    // The cowbell's parts sit in a group of their own, so that a whole bell can be placed and
    // scaled as one node, as the agogo and the percussion table do.
    ASSERT_EQ(cowbell->children().size(), 1u);
    const Scene3DNode& group = *cowbell->children().front();
    EXPECT_EQ(group.name, QStringLiteral("cowbell"));
    ASSERT_EQ(group.children().size(), 3u);
    EXPECT_EQ(group.children()[0]->name, QStringLiteral("cowbell.tapered-body"));
    EXPECT_EQ(group.children()[1]->name, QStringLiteral("cowbell.open-mouth"));
    EXPECT_TRUE(group.children()[2]->name.isEmpty());

    const auto agogo = buildPercussion(kit, "agogo");
    const Scene3DNode* low = agogo->childNode("agogo.low-bell");
    const Scene3DNode* high = agogo->childNode("agogo.high-bell");
    EXPECT_EQ(low->scale, QVector3D(0.85f, 0.85f, 0.85f));
    EXPECT_EQ(high->scale, QVector3D(0.65f, 0.65f, 0.65f));
    EXPECT_TRUE(near3(high->position, {0.23f, 0.05f, 0}));
    EXPECT_EQ(agogo->children().size(), 5u);
    // The unnamed parts come after the two bells, so the loop starts at index 2.
    for (qsizetype i = 2; i < 5; ++i)
        EXPECT_TRUE(agogo->children()[i]->name.isEmpty());

    struct BlockCase {
        const char* variant;
        int count;
        float width;
        // A plain colour is enough here, because the kit already exists when the table is filled.
        QColor colour;
        bool mount;
    };
    const BlockCase blocks[] = {
        {"woodblock", 1, 0.63f, kit.wood, false},
        {"jam-block", 1, 0.63f, kit.shell, false},
        {"temple-blocks", 5, 0.13f, kit.wood, true},
    };
    for (const BlockCase& c : blocks) {
        const auto n = buildPercussion(kit, c.variant);
        EXPECT_EQ(indexedCount(*n, "block.body."), c.count) << c.variant;
        // The slots are numbered like the bodies, one for each, so five temple blocks need five
        // slots.
        EXPECT_EQ(indexedCount(*n, "block.resonant-slot."), c.count) << c.variant;
        EXPECT_FLOAT_EQ(geometryOf(n->childNode("block.body.0")).width, c.width);
        EXPECT_EQ(colourOf(n->childNode("block.body.0")), c.colour) << c.variant;
        EXPECT_EQ(countNamed(*n, "temple-blocks.mount"), c.mount ? 1 : 0);
    }

    const auto triangle = buildPercussion(kit, "triangle");
    EXPECT_EQ(partsWhere(*triangle, [](const Scene3DNode& p) { return !p.name.isEmpty(); }).size(), 2);
    EXPECT_EQ(countNamed(*buildPercussion(kit, "castanets"), "castanet.shell"), 4);
    // The four shells share one name, so this lookup yields a single shell and checks the scale of
    // that one only.
    EXPECT_EQ(buildPercussion(kit, "castanets")->childNode("castanet.shell")->scale,
              QVector3D(0.9f, 0.35f, 1.2f));

    const auto chimes = buildPercussion(kit, "mark-tree-chimes");
    EXPECT_EQ(indexedCount(*chimes, "chimes.tube."), 28);
    const Scene3DNode* longest = chimes->childNode("chimes.tube.27");
    // The last tube is 0.544 long and its position is its centre, so subtracting half the length
    // gives the lower end at 0.126; the centre is at 0.398 and the upper end at 0.67.
    EXPECT_NEAR(geometryOf(longest).height, 0.544, 1e-6);
    EXPECT_NEAR(longest->position.x(), 0.434, 1e-6);
    EXPECT_NEAR(longest->position.y() - geometryOf(longest).height / 2, 0.126, 1e-6);
    EXPECT_EQ(partsWhere(*chimes, [](const Scene3DNode& p) { return p.name.isEmpty(); }).size(), 28);

    EXPECT_NE(buildPercussion(kit, "vibraslap")->childNode("vibraslap.resonator"), nullptr);
    EXPECT_EQ(countNamed(*buildPercussion(kit, "flexatone"), "flexatone.beater"), 2);
}

TEST(Stage3DPercussionModels, ThumbPianosTongueDrumAndStations)
{
    Stage3DModels kit;
    const auto kalimba = buildPercussion(kit, "kalimba");
    const auto mbira = buildPercussion(kit, "mbira");
    // Kalimba and mbira are expected to be the same model, so equal node counts let the checks
    // that follow look at the kalimba alone.
    EXPECT_EQ(kalimba->descendantCount(), mbira->descendantCount());
    EXPECT_EQ(indexedCount(*kalimba, "thumb-piano.tine."), 17);
    // The middle one of the 17 tines is the longest, and the outermost two, 0 and 16, are equally
    // short.
    EXPECT_NEAR(geometryOf(kalimba->childNode("thumb-piano.tine.8")).length, 0.43, 1e-6);
    EXPECT_NEAR(geometryOf(kalimba->childNode("thumb-piano.tine.0")).length, 0.2, 1e-6);
    EXPECT_NEAR(geometryOf(kalimba->childNode("thumb-piano.tine.16")).length, 0.2, 1e-6);
    const Scene3DNode* tine = kalimba->childNode("thumb-piano.tine.3");
    // Position is the centre of the tine, so taking off half the length gives its end on the -z
    // side. If a tine's length changes, its centre must move by half the difference to keep that
    // end at -0.23.
    EXPECT_NEAR(tine->position.z() - geometryOf(tine).length / 2, -0.23, 1e-6);

    const auto tongue = buildPercussion(kit, "steel-tongue-drum");
    for (int i = 0; i < 8; ++i) {
        const Scene3DNode* t = tongue->childNode(QStringLiteral("tongue-drum.tongue.%1").arg(i));
        const QVector3D p = t->position;
        // The eight tongues lie on a circle of radius 0.23 about the drum's axis; the height is
        // left out of the distance and checked separately.
        EXPECT_NEAR(std::hypot(p.x(), p.z()), 0.23, 1e-6) << i;
        EXPECT_FLOAT_EQ(p.y(), 0.365f);
        // Each tongue points outwards: its length runs along its radius.
        const QVector3D along = t->orientation.rotatedVector({0, 0, 1});
        EXPECT_TRUE(near3(along, QVector3D(p.x(), 0, p.z()).normalized())) << i;
    }
    EXPECT_EQ(tongue->childNode("tongue-drum.shell")->scale, QVector3D(1, 0.42f, 1));

    const auto rack = buildPercussion(kit, "mounted-percussion-rack");
    EXPECT_EQ(countNamed(*rack, "percussion-rack.leg"), 2);
    // Names are compared whole: the two posts, called "percussion-rack.leg.post", do not add to
    // the two nodes named "percussion-rack.leg" counted above.
    EXPECT_EQ(countNamed(*rack, "percussion-rack.leg.post"), 2);
    EXPECT_FLOAT_EQ(rack->childNode("percussion-rack.crossbar")->position.y(), 0.93f);
    for (const char* absent :
         {"percussion-table.padded-top", "percussion-table.clave", "percussion-table.shaker"})
        EXPECT_EQ(countNamed(*rack, absent), 0) << absent;

    // The table reuses the rack's names for its instruments but has none of the rack's legs, so a
    // "percussion-rack" name does not tell which of the two stations was built.
    const auto table = buildPercussion(kit, "percussion-table-with-instruments");
    EXPECT_EQ(countNamed(*table, "percussion-rack.leg"), 0);
    for (const char* part :
         {"percussion-table.padded-top", "percussion-table.clave", "percussion-table.shaker",
          "percussion-rack.cowbell.tapered-body", "percussion-rack.jam-block"})
        EXPECT_EQ(countNamed(*table, part), 1) << part;
    // The table legs are found by their radius, so giving another cylinder in this model a radius
    // of 0.023 would upset the count.
    const auto legs = cylindersOfRadius(*table, 0.023f);
    EXPECT_EQ(legs.size(), 4);

    // The tambourine is a whole frame drum at 0.3 scale.
    const Scene3DNode* tambourine = table->childNode("percussion-rack.tambourine");
    EXPECT_EQ(tambourine->scale, QVector3D(0.3f, 0.3f, 0.3f));
    // Three common parts and 12 jingle discs, the same total as for a frame drum built on its own.
    EXPECT_EQ(tambourine->children().size(), 15u);
    EXPECT_NEAR(partPosition(*table, "frame-drum.frame").x(), 0.31, 1e-6);
    // The box is in the frame's own units, before the group's scale is applied. Its upper corner
    // reaches 0.4 in x, and 0.4 × 0.3 = 0.12 is the size seen on the table.
    const auto bounds = tambourine->childNode("frame-drum.frame")->boundingBox();
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->second.x() * 0.3, 0.12, 1e-6);
    EXPECT_EQ(table->childNode("percussion-rack.cowbell")->scale, QVector3D(0.4f, 0.4f, 0.4f));
}

} // namespace
} // namespace rivora
