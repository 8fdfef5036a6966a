// Brass, woodwinds and the electronic wind controller, recognised by the
// profile's variant, and the numbered rods that draw their bent tubing.

#include "Stage3DInstrumentExpansionParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>

namespace rivora {

using namespace instrumentparts;

namespace {

// Any box chamfer the rule min(smallest side / 3, maxChamfer) leaves at a third.
constexpr double thirdOfSmallest = 1.0;

} // namespace

// Draws a bent tube as straight rods, each sharing an end point with the next so that the joints
// meet. Without a colour the rods are bronze. Fewer than two points draw nothing.
void Stage3DModels::addPolyline(Scene3DNode* parent, std::optional<QColor> color, const QString& name,
                                const QList<QVector3D>& points, double radius)
{
    const QColor c = color.value_or(bronze);
    // Rods are numbered from 1, so four points named "wind.bore" give "wind.bore.1" to
    // "wind.bore.3". The count restarts with each call, and a model that uses one name for two
    // paths has repeated names.
    for (qsizetype i = 1; i < points.size(); ++i)
        addSegment(parent, c, name + QLatin1Char('.') + QString::number(i), points[i - 1], points[i], radius);
}

// Chooses a builder by variant. Nothing is added to the node unless a branch matches, so a false
// result leaves it as it was and the caller can try something else.
bool Stage3DModels::addWindModel(Scene3DNode* n, const QString& variant)
{
    auto is = [&variant](const char* word) { return variant == QLatin1String(word); };
    auto contains = [&variant](const char* word) { return variant.contains(QLatin1String(word)); };

    // Most tests compare the whole name, which is why "bassoon" does not catch "contrabassoon". Of
    // the looser tests, "flute" has to come after "pan-flute", or the pipes would be drawn as a
    // single tube.
    if (is("ewi-controller"))
        addWindController(n);
    else if (is("bassoon"))
        addBassoon(n);
    else if (is("sousaphone"))
        addSousaphone(n);
    else if (is("euphonium") || is("baritone-horn") || is("tuba"))
        addUprightBrass(n);
    else if (contains("trombone"))
        addTrombone(n, contains("bass"));
    else if (is("trumpet") || is("cornet") || is("flugelhorn"))
        addTrumpet(n, is("flugelhorn"));
    else if (is("pan-flute"))
        addPanFlute(n);
    else if (is("contrabassoon"))
        addContrabassoon(n);
    else if (contains("flute") || is("tin-whistle") || is("low-whistle") || is("quena") || is("bansuri") ||
             is("shakuhachi") || is("duduk") || is("zurna") || is("english-horn"))
        addFluteOrReed(n, variant);
    else
        return false;
    // Reached after any matching branch, when the model is in place.
    return true;
}

// Adds a bell that opens towards +z. `centre` is the middle of the cone, not its mouth, so callers
// end their tubing a little behind it, where the narrow end hides the join.
void Stage3DModels::addFlaredBell(Scene3DNode* n, const QVector3D& centre, double wideRadius, double length)
{
    named(facingFront(addCone(n, bronze, wideRadius, 0.028, length, centre)),
          QStringLiteral("wind.flared-bell"));
    const QVector3D mouth = centre + v(0, 0, length / 2);
    // The dark opening is a thin disc, not a real hole. It is moved 0.003 forward so that it does
    // not share a plane with the mouth, and at 0.87 of the radius it leaves a bronze rim: 0.235
    // for a bell of 0.27.
    named(facingFront(addCylinder(n, black, 0.87 * wideRadius, 0.006, mouth + v(0, 0, 0.003))),
          QStringLiteral("wind.bell-opening"));
    facingFront(addRingPart(n, bronze, wideRadius, 0.007, mouth));
}

// Combines a large ring facing the viewer with two bent tubes. The thick one leaves the ring low
// on the right and climbs to the bell, and the thin one crosses in front of the ring at z 0.1,
// close to the valves at 0.13.
void Stage3DModels::addSousaphone(Scene3DNode* n)
{
    named(facingFront(addRingPart(n, bronze, 0.32, 0.045, v(-0.05, 0.44, 0))),
          QStringLiteral("sousaphone.body-coil"));
    addPolyline(n, std::nullopt, QStringLiteral("wind.bore"),
                {v(0.2, 0.31, 0), v(0.36, 0.52, 0), v(0.25, 0.83, 0.02), v(0.05, 1.08, 0.05)}, 0.055);
    addFlaredBell(n, v(0.02, 1.04, 0.17), 0.27, 0.29);
    addPolyline(n, std::nullopt, QStringLiteral("wind.bore"),
                {v(-0.32, 0.41, 0), v(-0.16, 0.64, 0.1), v(0.15, 0.64, 0.1), v(0.2, 0.39, 0.04)}, 0.025);
    // The three valves stand at x -0.1, -0.02 and 0.06.
    for (int i = 0; i < 3; ++i)
        addCylinder(n, chrome, 0.021, 0.18, v(0.08 * i - 0.1, 0.58, 0.13));
}

// One model serves the euphonium, the baritone horn and the tuba. The bell is built in place here
// because addFlaredBell turns its parts to face +z, while this one opens upwards.
void Stage3DModels::addUprightBrass(Scene3DNode* n)
{
    // Pairs of x and y for the tube's bends, all in the plane z = 0. Ten points make nine rods,
    // and the last point at y 0.8 lies inside the bell, which spans 0.7 to 1.0.
    const double path[][2] = {{-0.22, 0.78}, {-0.22, 0.16}, {-0.08, 0.07}, {0.12, 0.13}, {0.14, 0.61},
                              {-0.04, 0.66}, {-0.06, 0.25}, {0.04, 0.21},  {0.24, 0.31}, {0.25, 0.8}};
    QList<QVector3D> points;
    for (const auto& p : path)
        points.append(v(p[0], p[1], 0));
    addPolyline(n, std::nullopt, QStringLiteral("wind.bore"), points, 0.035);
    named(addCone(n, bronze, 0.21, 0.04, 0.3, v(0.25, 0.85, 0)), QStringLiteral("wind.upright-bell"));
    // The cone's centre at 0.85 plus half its 0.3 length puts the mouth at 1.0. The dark disc sits
    // 0.002 above it and the ring exactly on it, so all three move together.
    named(addCylinder(n, black, 0.19, 0.006, v(0.25, 1.002, 0)), QStringLiteral("wind.bell-opening"));
    addRingPart(n, bronze, 0.21, 0.008, v(0.25, 1.0, 0));
    // The valves stand in front of the tubing at z 0.09. Each ends at 0.63 + 0.1 = 0.73, and the
    // ivory cap at 0.74 rests just above that.
    for (int valve = 0; valve < 3; ++valve) {
        const double x = 0.095 * valve - 0.13;
        named(addCylinder(n, chrome, 0.021, 0.2, v(x, 0.63, 0.09)),
              indexed(QStringLiteral("wind.valve."), valve));
        addCylinder(n, ivory, 0.032, 0.01, v(x, 0.74, 0.09));
    }
}

// The whole trombone lies level at y 0.41 and is laid out in x and z. The slide ends at (0.05,
// 0.41, -0.35), the point where the bronze tube begins, so both lists have to change together.
void Stage3DModels::addTrombone(Scene3DNode* n, bool bass)
{
    addPolyline(n, chrome, QStringLiteral("trombone.slide"),
                {v(-0.21, 0.41, -0.4), v(-0.21, 0.41, 0.34), v(-0.08, 0.41, 0.43), v(0.05, 0.41, 0.34),
                 v(0.05, 0.41, -0.35)},
                0.02);
    addPolyline(n, std::nullopt, QStringLiteral("wind.bore"),
                {v(0.05, 0.41, -0.35), v(0.24, 0.41, -0.44), v(0.33, 0.41, -0.24), v(0.33, 0.41, 0.23)},
                0.026);
    addFlaredBell(n, v(0.33, 0.41, 0.29), 0.17, 0.2);
    // Each brace is a path of two points across the slide, giving one rod.
    for (const double z : {-0.18, 0.07})
        addPolyline(n, chrome, QStringLiteral("wind.bore"), {v(-0.21, 0.41, z), v(0.05, 0.41, z)}, 0.009);
    if (!bass) return;
    // A ring lies level unless facingFront turns it, so this coil is in the same plane as the rest
    // of the tubing. It is drawn only for variants that contain "bass".
    named(addRingPart(n, bronze, 0.1, 0.018, v(0.16, 0.41, -0.26)), QStringLiteral("trombone.trigger-coil"));
    addCylinder(n, chrome, 0.027, 0.07, v(0.14, 0.47, -0.25));
}

// Trumpet and cornet look the same. A flugelhorn follows the same path with a wider tube, a wider
// bell and longer valves.
void Stage3DModels::addTrumpet(Scene3DNode* n, bool flugelhorn)
{
    addPolyline(n, std::nullopt, QStringLiteral("wind.bore"),
                {v(-0.3, 0.3, -0.35), v(-0.3, 0.3, 0.24), v(-0.2, 0.3, 0.36), v(0.04, 0.3, 0.3),
                 v(0.1, 0.3, -0.25), v(0.29, 0.3, -0.28), v(0.29, 0.3, 0.24)},
                flugelhorn ? 0.034 : 0.023);
    addFlaredBell(n, v(0.29, 0.3, 0.3), flugelhorn ? 0.17 : 0.13, 0.2);
    for (int g = 0; g < 3; ++g) {
        const double z = 0.105 * g - 0.1;
        named(addCylinder(n, chrome, 0.023, flugelhorn ? 0.25 : 0.18, v(-0.01, 0.37, z)),
              indexed(QStringLiteral("wind.valve."), g));
        // The cap height follows the valve length. Centred at 0.37, a valve of 0.18 ends at 0.46
        // and one of 0.25 at 0.495, so the caps go to 0.47 and 0.51.
        addCylinder(n, ivory, 0.033, 0.01, v(-0.01, flugelhorn ? 0.51 : 0.47, z));
    }
    // The mouthpiece sits directly behind the first tube point at z -0.35.
    facingFront(addCylinder(n, chrome, 0.036, 0.03, v(-0.3, 0.3, -0.37)));
}

// Places small parts around one upright capsule, with the keys and display in front at positive z
// and the rollers and connector behind at negative z.
void Stage3DModels::addWindController(Scene3DNode* n)
{
    Scene3DGeometry body;
    body.shape = Scene3DShape::capsule;
    body.radius = 0.047f;
    body.height = 0.98f;
    // Squashing z to 0.72 brings the half depth down from 0.047 to about 0.034. The parts at z
    // 0.036 and 0.037 are set against that surface and would float or sink if the scale or radius
    // changed.
    named(addShapedPart(n, body, charcoal, v(0, 0.55, 0)), QStringLiteral("ewi.controller-body"))->scale =
        QVector3D(1, 1, 0.72f);
    // The chamfer limit of 1.0 is larger than any side here, so a third of the smallest side
    // applies: 0.052 / 3, about 0.017.
    named(addBox(n, black, 0.07, 0.13, 0.052, 0, 1.075, 0, thirdOfSmallest),
          QStringLiteral("ewi.mouthpiece"));
    named(addBox(n, shell, 0.058, 0.075, 0.009, 0, 0.93, 0.037, 0.003), QStringLiteral("ewi.display"));
    // Keys 0, 3 and 6 shift left to x -0.012 and the others right to 0.008. The row climbs from y
    // 0.21 to 0.805.
    for (int i = 0; i < 8; ++i)
        named(facingFront(addCylinder(n, chrome, 0.012, 0.006,
                                      v(i % 3 == 0 ? -0.012 : 0.008, 0.21 + 0.085 * i, 0.036))),
              indexed(QStringLiteral("ewi.touch-key."), i));
    // Even entries go on the left side and odd ones on the right, so the left has keys at 0.3 and
    // 0.58 and the right at 0.4 and 0.69.
    const double sideKeyHeights[] = {0.3, 0.4, 0.58, 0.69};
    for (int i = 0; i < 4; ++i)
        named(
            addBox(n, chrome, 0.018, 0.045, 0.042, i % 2 == 0 ? -0.045 : 0.045, sideKeyHeights[i], 0, 0.006),
            indexed(QStringLiteral("ewi.side-key."), i));
    // The quarter turn about z lays each roller across the body, with its axis along x.
    for (int j = 0; j < 7; ++j)
        named(addCylinder(n, chrome, 0.012, 0.042, v(0, 0.34 + 0.037 * j, -0.037)),
              indexed(QStringLiteral("ewi.thumb-roller."), j))
            ->setEulerAngles(0, 0, float(pi / 2));
    named(addBox(n, black, 0.027, 0.014, 0.01, 0, 0.11, -0.037, thirdOfSmallest),
          QStringLiteral("ewi.output-connector"));
}

// Two parallel tubes rise from a shared block: the shorter at x -0.075 carries the bocal and the
// longer at 0.075 carries the bell. Many of the later numbers repeat these x positions and radii.
void Stage3DModels::addBassoon(Scene3DNode* n)
{
    named(addCylinder(n, wood, 0.049, 0.82, v(-0.075, 0.52, 0)), QStringLiteral("bassoon.wing-joint"));
    named(addCylinder(n, wood, 0.057, 1.07, v(0.075, 0.65, 0)), QStringLiteral("bassoon.long-joint"));
    named(addBox(n, wood, 0.25, 0.17, 0.15, 0, 0.12, 0, thirdOfSmallest),
          QStringLiteral("bassoon.boot-joint"));
    // Each band's radius is 0.002 more than that of its tube, so it shows on the surface.
    for (const double y : {0.19, 0.55, 0.9}) {
        addRingPart(n, chrome, 0.051, 0.007, v(-0.075, y, 0));
        addRingPart(n, chrome, 0.059, 0.007, v(0.075, y, 0));
    }
    named(addCone(n, wood, 0.07, 0.057, 0.14, v(0.075, 1.22, 0)), QStringLiteral("bassoon.bell"));
    named(addCylinder(n, black, 0.058, 0.005, v(0.075, 1.293, 0)), QStringLiteral("bassoon.bell-opening"));
    addRingPart(n, ivory, 0.07, 0.006, v(0.075, 1.29, 0));
    // The bocal starts at the top of the wing joint, 0.52 + 0.41 = 0.93, and ends where the reed
    // begins.
    addPolyline(n, chrome, QStringLiteral("bassoon.bocal"),
                {v(-0.075, 0.93, 0), v(-0.13, 1.02, 0.025), v(-0.24, 1.04, 0.08), v(-0.31, 1.01, 0.13)},
                0.009);
    addSegment(n, ivory, QStringLiteral("bassoon.double-reed"), v(-0.31, 1.01, 0.13), v(-0.35, 1.045, 0.17),
               0.012);

    // One row for each tube, so that the loop below can fit rod, keys and levers to either one.
    struct Side {
        double x, radius, rodTop;
        int keys;
        double step;
    };
    // Keys start at y 0.25. Nine steps of 0.065 end at 0.77 and twelve of 0.07 at 1.02, each below
    // the top of its rod at 0.88 and 1.12.
    const Side sides[] = {{-0.075, 0.049, 0.88, 9, 0.065}, {0.075, 0.057, 1.12, 12, 0.07}};
    for (int k = 0; k < 2; ++k) {
        const Side& s = sides[k];
        // The rod runs 0.025 beside the tube's centre line, where the round surface has already
        // curved back. For radius 0.049 the surface there is at about z 0.042, and this gives
        // 0.046, so the rod lies on the tube.
        const double zr = 0.85 * s.radius + 0.004;
        addSegment(n, chrome, indexed(QStringLiteral("bassoon.key-rod."), k), v(s.x + 0.025, 0.22, zr),
                   v(s.x + 0.025, s.rodTop, zr), 0.004);
        for (int j = 0; j < s.keys; ++j) {
            const double y = 0.25 + s.step * j;
            named(facingFront(addCylinder(n, chrome, 0.014, 0.008, v(s.x, y, s.radius + 0.004))),
                  QStringLiteral("bassoon.key.%1.%2").arg(k).arg(j));
            // A short lever joins each key to the rod, 0.015 lower down.
            addSegment(n, chrome, {}, v(s.x, y, s.radius + 0.004), v(s.x + 0.025, y - 0.015, zr), 0.004);
        }
    }
}

void Stage3DModels::addPanFlute(Scene3DNode* n)
{
    for (int c = 0; c < 13; ++c) {
        // Pipes shorten by 0.035 from 0.78 to 0.36. Placing the centre at 0.8 - length / 2 lines
        // up all the tops at 0.8, and only the lower ends form the slope.
        const double length = 0.78 - 0.035 * c;
        const double x = 0.069 * c - 0.43;
        named(addCylinder(n, wood, 0.025, length, v(x, 0.8 - length / 2, 0)),
              indexed(QStringLiteral("pan-flute.pipe."), c));
        addCylinder(n, black, 0.019, 0.003, v(x, 0.802, 0));
    }
    // The last pipe ends at 0.44, so bindings at 0.53 and 0.66 cross all thirteen.
    for (const double y : {0.53, 0.66})
        named(addBox(n, wood, 0.92, 0.036, 0.075, 0, y, 0, 0.012), QStringLiteral("pan-flute.binding"));
}

// One path folds down, up and down again, so the bell hangs with its wide end at the bottom. The
// bocal starts at the same point as the bore, (-0.17, 1.0, 0).
void Stage3DModels::addContrabassoon(Scene3DNode* n)
{
    addPolyline(n, wood, QStringLiteral("wind.bore"),
                {v(-0.17, 1.0, 0), v(-0.17, 0.17, 0), v(-0.03, 0.09, 0), v(0.1, 0.2, 0), v(0.1, 1.1, 0),
                 v(0.28, 1.14, 0), v(0.31, 0.35, 0)},
                0.055);
    addPolyline(n, chrome, QStringLiteral("wind.bocal"),
                {v(-0.17, 1.0, 0), v(-0.27, 1.1, 0.02), v(-0.35, 1.05, 0.06)}, 0.012);
    named(addCone(n, wood, 0.05, 0.13, 0.2, v(0.31, 0.29, 0)), QStringLiteral("contrabassoon.bell"));
    for (int i = 0; i < 8; ++i)
        named(facingFront(addCylinder(n, chrome, 0.024, 0.012, v(-0.17, 0.3 + 0.09 * i, 0.06))),
              QStringLiteral("wind.key"));
    for (const double y : {0.32, 0.65, 0.95})
        addBox(n, chrome, 0.28, 0.025, 0.045, -0.03, y, -0.03, thirdOfSmallest);
}

// Draws one straight upright tube with keys, then lets the variant decide what goes on its ends.
// The tube spans y 0.03 to 0.91, and the end pieces are placed against those two values.
void Stage3DModels::addFluteOrReed(Scene3DNode* n, const QString& variant)
{
    auto is = [&variant](const char* word) { return variant == QLatin1String(word); };
    const bool metal = variant.contains(QLatin1String("flute")) || variant.contains(QLatin1String("whistle"));
    const QColor body = metal ? chrome : wood;
    const double bore = is("bass-flute") ? 0.042 : 0.028;

    named(addCylinder(n, body, bore, 0.88, v(0, 0.47, 0)), QStringLiteral("wind.main-bore"));
    // Eleven keys for the flutes and the English horn, six for the rest, including the metal
    // whistles. Either way they spread from y 0.18 to 0.74.
    const int keys = variant.contains(QLatin1String("flute")) || is("english-horn") ? 11 : 6;
    for (int i = 0; i < keys; ++i) {
        const double y = 0.18 + 0.56 * i / (keys - 1);
        named(facingFront(
                  addCylinder(n, metal ? chrome : black, metal ? 0.017 : 0.01, 0.009, v(0, y, bore + 0.004))),
              indexed(QStringLiteral("wind.key."), i));
        if (metal) addSegment(n, chrome, {}, v(-0.034, y - 0.015, 0.015), v(0.006, y, bore), 0.004);
    }

    // Only the first matching end piece is added. The exact names come first, and a flute or pipe
    // that matches none of them ends in the plain dark disc of the last branch.
    if (is("alto-flute") || is("bass-flute")) {
        addPolyline(
            n, chrome, QStringLiteral("flute.curved-headjoint"),
            {v(0, 0.91, 0), v(0.02, 1.02, 0), v(-0.13, 1.05, 0), v(-0.18, 0.96, 0), v(-0.18, 0.85, 0)}, bore);
        named(addBox(n, chrome, 0.085, 0.012, 0.055, -0.18, 0.87, 0.028, 0.004),
              QStringLiteral("flute.lip-plate"));
    } else if (is("english-horn")) {
        named(addSphere(n, wood, 0.075, v(0, 0.09, 0)), QStringLiteral("english-horn.bulb-bell"))->scale =
            QVector3D(1, 1.25f, 1);
        addCylinder(n, black, 0.033, 0.008, v(0, 0.012, 0));
        addPolyline(n, chrome, QStringLiteral("wind.bocal"), {v(0, 0.91, 0), v(-0.08, 1.02, 0)}, 0.01);
        addBox(n, ivory, 0.017, 0.09, 0.012, -0.1, 1.06, 0, 0.004);
    } else if (is("zurna")) {
        // The upper radius equals the bore, so the bell widens from the tube without a step.
        named(addCone(n, wood, bore, 0.14, 0.19, v(0, 0.11, 0)), QStringLiteral("zurna.flared-bell"));
        addCylinder(n, black, 0.12, 0.005, v(0, 0.012, 0));
    } else if (is("duduk")) {
        // The reed starts at 0.98 - 0.075 = 0.905, just inside the top of the tube.
        named(addBox(n, ivory, 0.055, 0.15, 0.019, 0, 0.98, 0, thirdOfSmallest),
              QStringLiteral("duduk.double-reed"));
        addBox(n, wood, 0.071, 0.022, 0.025, 0, 1.0, 0, thirdOfSmallest);
    } else if (variant.contains(QLatin1String("whistle"))) {
        named(addBox(n, black, 0.065, 0.12, 0.055, 0, 0.9, 0, 0.012), QStringLiteral("whistle.fipple"));
    } else {
        named(addCylinder(n, black, 0.77 * bore, 0.005, v(0, 0.914, 0)), QStringLiteral("wind.open-end"));
    }
}

} // namespace rivora
