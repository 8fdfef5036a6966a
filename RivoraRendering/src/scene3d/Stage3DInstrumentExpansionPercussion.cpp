// Percussion chosen by the profile's variant: the dispatch over every
// percussion model, the tensioned and frame drum builders and the drums
// (congas, Brazilian drums, darbuka, barrel drums, frame drums).

#include "Stage3DInstrumentExpansionParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>

namespace rivora {

using namespace instrumentparts;

namespace {

// Turns a percussion variant into a model by exact name comparison, handing it to one builder. The
// conga, Brazilian and barrel builders only choose sizes and extras, then pass them to the common
// tensioned drum builder, which makes the shell, head, hoops and rods. The darbuka calls that
// builder directly, while frame drums have a builder of their own. The remaining variants go to
// the small percussion and station builders. A tensioned drum stands with its foot at y 0 and its
// head at its height, and the barrel drums rely on this when they lay it on its side.
bool oneOf(const QString& variant, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (variant == QLatin1String(key)) return true;
    return false;
}

} // namespace

// Returns false only when no branch knows the variant, and in that case nothing has been added to
// the node.
bool Stage3DModels::addPercussionModel(Scene3DNode* n, const StageSymbolProfile& profile)
{
    const QString& variant = profile.variant;
    auto is = [&variant](std::initializer_list<const char*> keys) { return oneOf(variant, keys); };

    // The first match wins, so a key must not appear in two branches. A new variant needs an entry
    // here before its builder can be reached.
    if (is({"single-conga", "quinto-conga", "tumba-conga", "atabaque"}))
        addCongaDrum(n, variant);
    else if (is({"surdo", "repinique", "tamborim", "alfaia", "tantan"}))
        addBrazilianDrum(n, variant);
    else if (is({"darbuka"}))
        addTensionedDrum(n, QStringLiteral("darbuka"), false, true, false, 0.31, 0.66);
    else if (is({"dhol", "mridangam", "dunun-set"}))
        addBarrelDrums(n, variant);
    else if (is({"bodhran", "bendir", "riq", "brazilian-pandeiro"}))
        addFrameDrum(n, variant);
    else if (is({"udu", "ghatam"}))
        addClayDrum(n, variant == QLatin1String("udu"));
    else if (is({"berimbau"}))
        addBerimbau(n);
    else if (is({"cylinder-shaker", "rainstick"}))
        addTubeShaker(n, variant == QLatin1String("rainstick"));
    else if (is({"egg-shaker"}))
        addEggShaker(n);
    else if (is({"maracas"}))
        addMaracas(n);
    else if (is({"claves"}))
        addClaves(n);
    else if (is({"cabasa"}))
        addCabasa(n);
    else if (is({"cowbell"}))
        addBellGroup(n, QStringLiteral("cowbell"), QVector3D(), 1);
    else if (is({"agogo"}))
        addAgogo(n);
    else if (is({"woodblock", "jam-block", "temple-blocks"}))
        addBlocks(n, variant);
    else if (is({"guiro", "reco-reco"}))
        addScraper(n, variant == QLatin1String("guiro"));
    else if (is({"triangle"}))
        addTriangle(n);
    else if (is({"castanets"}))
        addCastanets(n);
    else if (is({"mark-tree-chimes"}))
        addBarChimes(n);
    else if (is({"vibraslap"}))
        addVibraslap(n);
    else if (is({"washboard"}))
        addWashboard(n);
    else if (is({"flexatone"}))
        addFlexatone(n);
    else if (is({"kalimba", "mbira"}))
        addThumbPiano(n);
    else if (is({"steel-tongue-drum"}))
        addTongueDrum(n);
    else if (is({"mounted-percussion-rack", "percussion-table-with-instruments"}))
        addPercussionStation(n, variant.contains(QLatin1String("table")));
    else
        return false;
    return true;
}

// Writing the size test as a negated "greater than zero" also rejects NaN, for which comparisons
// are false. It returns before the child node is created, so a bad size leaves no empty group
// behind. If both conga and goblet are set, conga wins, and with neither the shell is a straight
// cylinder.
void Stage3DModels::addTensionedDrum(Scene3DNode* parent, const QString& name, bool conga, bool goblet,
                                     bool roped, double radius, double height)
{
    // Every size below scales with these two; without a usable size there is no drum.
    if (!(radius > 0 && std::isfinite(radius) && height > 0 && std::isfinite(height))) return;
    const double r = radius;
    const double h = height;
    Scene3DNode* drum = parent->addChild(name);

    // These defaults suit the straight shell, whose foot is as wide as its head. The tapered
    // shapes replace both, so that the lower hoop fits the foot and the rods slant inwards.
    double footHoop = r;
    double rodFoot = r;
    if (conga) {
        // The three cones are stacked without gaps: their heights of 0.45, 0.35 and 0.2 add up to
        // the full height, and each one's top radius is the bottom radius of the next. At a height
        // of 0.76 the joints fall at 0.342 and 0.608.
        addCone(drum, wood, 0.86 * r, 0.6 * r, 0.45 * h, v(0, 0.225 * h, 0));
        addCone(drum, wood, 1.03 * r, 0.86 * r, 0.35 * h, v(0, 0.625 * h, 0));
        addCone(drum, wood, r, 1.03 * r, 0.2 * h, v(0, 0.9 * h, 0));
        footHoop = 0.6 * r;
        rodFoot = 0.65 * r;
    } else if (goblet) {
        // The two cones meet at a waist of 0.42 r at 0.45 h. Both must use the same waist radius
        // or a step would show.
        addCone(drum, shell, 0.42 * r, 0.68 * r, 0.45 * h, v(0, 0.225 * h, 0));
        addCone(drum, shell, r, 0.42 * r, 0.55 * h, v(0, 0.725 * h, 0));
        footHoop = 0.68 * r;
        rodFoot = 0.48 * r;
    } else {
        addCylinder(drum, wood, r, h, v(0, 0.5 * h, 0));
    }
    named(addCylinder(drum, ivory, 0.98 * r, 0.012, v(0, h + 0.003, 0)), name + QStringLiteral(".head"));
    addRingPart(drum, chrome, r, 0.012, v(0, h, 0));
    addRingPart(drum, chrome, footHoop, 0.009, v(0, 0.012, 0));

    // Cords turn their foot ends a tenth of a turn against their heads.
    const double twist = roped ? pi / 5 : 0;
    // Ten rods are spaced pi / 5 apart, which is also the twist of a roped drum. Each cord's foot
    // therefore lands below the head of the next: cord 0 starts at 0 degrees and ends at 36, where
    // cord 1 starts. The cords form a continuous zigzag round the shell only in the sense of even
    // slanting; without the twist the rods run straight down.
    for (int i = 0; i < 10; ++i) {
        const double a = i * pi / 5;
        addSegment(drum, roped ? ivory : chrome, name + QStringLiteral(".tension.") + QString::number(i),
                   v(r * std::sin(a), h - 0.02, r * std::cos(a)),
                   v(rodFoot * std::sin(a + twist), 0.15 * h, rodFoot * std::cos(a + twist)),
                   roped ? 0.006 : 0.009);
    }
}

void Stage3DModels::addFrameDrum(Scene3DNode* n, const QString& variant)
{
    const bool bodhran = variant == QLatin1String("bodhran");
    const bool bendir = variant == QLatin1String("bendir");
    // The frame's depth, from which the heights of the membrane and whatever lies on it are
    // derived. The drum lies flat, with its frame from y 0.015 to d + 0.015.
    const double d = bodhran || bendir ? 0.16 : 0.075;

    named(addCylinder(n, wood, 0.4, d, v(0, d / 2 + 0.015, 0)), QStringLiteral("frame-drum.frame"));
    named(addCylinder(n, ivory, 0.384, 0.008, v(0, d + 0.021, 0)), QStringLiteral("frame-drum.membrane"));
    addRingPart(n, wood, 0.4, 0.012, v(0, d + 0.015, 0));

    // "tambourine" is not a variant the dispatcher knows. The percussion station passes it in
    // directly to get the shallow frame with jingles.
    if (variant == QLatin1String("riq") || variant.contains(QLatin1String("pandeiro")) ||
        variant == QLatin1String("tambourine")) {
        // The jingles stand at the frame's edge and reach out past it.
        for (int i = 0; i < 6; ++i) {
            // Six positions 60 degrees apart each hold two discs, one above the other, and both
            // discs of a pair share one name.
            const double a = i * pi / 3;
            const QString jingle = indexed(QStringLiteral("frame-drum.jingle."), i);
            for (const double y : {0.04, 0.07})
                named(addCylinder(n, chrome, 0.052, 0.006, v(0.39 * std::sin(a), y, 0.39 * std::cos(a))),
                      jingle);
        }
    }
    if (bodhran) {
        // The crossbar is low inside the frame, beneath the membrane, while the tipper rests above
        // it at d + 0.05.
        addSegment(n, wood, QStringLiteral("bodhran.crossbar"), v(-0.32, 0.035, 0), v(0.32, 0.035, 0), 0.017);
        addSegment(n, wood, QStringLiteral("bodhran.tipper"), v(-0.28, d + 0.05, -0.19),
                   v(0.29, d + 0.05, 0.2), 0.015);
    }
    // At d + 0.027 the thin wires lie just above the membrane's upper face at d + 0.025, so they
    // remain visible.
    if (bendir)
        for (const double x : {-0.03, 0.0, 0.03})
            addSegment(n, chrome, QStringLiteral("bendir.snare"), v(x, d + 0.027, -0.37),
                       v(x, d + 0.027, 0.37), 0.0017);
}

void Stage3DModels::addCongaDrum(Scene3DNode* n, const QString& variant)
{
    // A single conga and the atabaque both take the default radius of 0.29. The atabaque differs
    // by its height of 0.98 and its ropes.
    const double radius = variant.contains(QLatin1String("quinto"))  ? 0.25
                          : variant.contains(QLatin1String("tumba")) ? 0.34
                                                                     : 0.29;
    const bool atabaque = variant == QLatin1String("atabaque");
    addTensionedDrum(n, QStringLiteral("conga"), true, false, atabaque, radius, atabaque ? 0.98 : 0.76);
}

void Stage3DModels::addBrazilianDrum(Scene3DNode* n, const QString& variant)
{
    auto is = [&variant](const char* key) { return variant == QLatin1String(key); };
    // The final 0.55 is the height of the surdo and the alfaia, which are also the two wide drums.
    const double h = is("tamborim") ? 0.075 : is("repinique") ? 0.32 : is("tantan") ? 0.65 : 0.55;
    const double radius = is("surdo") || is("alfaia") ? 0.37 : 0.29;
    addTensionedDrum(n, QStringLiteral("percussion.") + variant, false, false, is("alfaia"), radius, h);
    // The beater floats 0.03 above the head, so it follows whichever height was chosen.
    if (!is("tamborim"))
        addSegment(n, wood, QStringLiteral("percussion.beater"), v(-0.3, h + 0.03, -0.22),
                   v(0.25, h + 0.03, 0.23), 0.012);
}

void Stage3DModels::addBarrelDrums(Scene3DNode* n, const QString& variant)
{
    const bool dunun = variant == QLatin1String("dunun-set");
    const int count = dunun ? 3 : 1;
    for (int i = 0; i < count; ++i) {
        // The dunun drums are 0.38 long with their nodes 0.3 apart, so
        // neighbours overlap by 0.08 along x: the set is drawn nested that
        // way on purpose.
        Scene3DNode* barrel = n->addChild(indexed(QStringLiteral("barrel-drum."), i));
        // The node is the foot end of the drum, not its middle. The three dunun nodes are at x
        // -0.3, 0 and 0.3, and each drum extends from there by its own length.
        barrel->position = v(dunun ? 0.3 * i - 0.3 : 0, 0.3, 0);
        // Laid on its side: the drum's axis, foot to head, points along -x.
        barrel->setEulerAngles(0, 0, float(pi / 2));
        // The dunun radii grow with the index: 0.12, 0.138 and 0.156.
        const double r = dunun ? 0.12 + 0.018 * i : 0.29;
        const double h = dunun ? 0.38 : 0.68;
        addTensionedDrum(barrel, QStringLiteral("barrel-drum.body"), false, false, true, r, h);
        // The shared builder puts a head only at the top, so the one at the foot is added here.
        // Its coordinates are in the drum's own upright frame, where the foot is y 0, because the
        // barrel node does the turning.
        named(addCylinder(barrel, ivory, 0.98 * r, 0.012, v(0, -0.008, 0)),
              QStringLiteral("barrel-drum.second-head"));
        if (variant == QLatin1String("mridangam")) {
            named(addCylinder(barrel, black, 0.3 * r, 0.008, v(0, -0.017, 0)),
                  QStringLiteral("mridangam.soru"));
            // The 0.695 is written for the length of 0.68 and puts the patch just outside the
            // head. It must be changed along with that length.
            addCylinder(barrel, black, 0.3 * r, 0.008, v(0, 0.695, 0));
        }
        if (variant == QLatin1String("dhol"))
            addSegment(barrel, wood, QStringLiteral("dhol.beater"), v(-r, 0.1, 0), v(-0.07 - r, 0.57, 0),
                       0.012);
    }
}

} // namespace rivora
