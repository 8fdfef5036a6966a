// Percussion chosen by slug (hand drums, drums on stands, concert
// percussion, mallet instruments, pans) and the accordion, harmonium,
// celesta and keytar.

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>

namespace rivora {

namespace {

constexpr float pi = float(M_PI);

QVector3D v(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

// A quarter turn about X lays a cylinder's axis along Z, so its ends face front and back. The
// node's own z then runs vertically, which is why the bass drum and the gong stretch z to become
// taller.
void standOnEdge(Scene3DNode* node)
{
    node->setEulerAngles(pi / 2, 0, 0);
}

// The angles k·step for k = 0, 1, … while below a full turn.
std::vector<double> ringAngles(double step)
{
    std::vector<double> angles;
    // The step must be positive, or the loop would not end. A step of a quarter of pi gives eight
    // angles, since the ninth would be the full turn.
    for (int k = 0; k * step < 2 * M_PI; ++k)
        angles.push_back(k * step);
    return angles;
}

const QColor headGrey = QColor::fromRgbF(0.81f, 0.81f, 0.81f, 1);

} // namespace

// Compares the slug exactly, builds the match under `n`, and returns whether it was handled along
// with its height in metres. x and z stay within about half a unit of the centre, because
// Stage3DScene scales the footprint to the item's size; y is left unscaled.
Stage3DModelResult Stage3DModels::addPercussionModelBySlug(Scene3DNode* n, const QString& slug)
{
    n->name = QStringLiteral("instrument.") + slug;
    auto is = [&slug](const char* name) { return slug == QLatin1String(name); };

    if (is("cajon")) {
        // The body spans 0.03 to 0.5, above feet 0.03 high. The front is +z: the panel covers
        // 0.471 to 0.483 and the screw heads begin at its face, while the hole is on the back.
        addBox(n, wood, 0.94, 0.47, 0.94, 0, 0.265, 0, 0.015)->name = QStringLiteral("cajon.body");
        addBox(n, ivory, 0.91, 0.46, 0.012, 0, 0.265, 0.477, 0.004)->name = QStringLiteral("cajon.tapa");
        Scene3DNode* hole = addCylinder(n, black, 0.13, 0.012, v(0, 0.24, -0.477));
        standOnEdge(hole);
        hole->name = QStringLiteral("cajon.sound-hole");
        for (const double x : {-0.35, 0.35})
            for (const double z : {-0.35, 0.35})
                addBox(n, black, 0.12, 0.03, 0.12, x, 0.015, z, 0.01);
        for (const double x : {-0.4, 0.4})
            for (const double y : {0.065, 0.26, 0.46})
                standOnEdge(addCylinder(n, chrome, 0.009, 0.004, v(x, y, 0.485)));
        return {true, 0.5};
    }
    if (is("congas-pair")) {
        for (const double x : {-0.24, 0.24}) {
            addCone(n, wood, 0.21, 0.14, 0.8, v(x, 0.4, 0));
            addCylinder(n, ivory, 0.215, 0.04, v(x, 0.82, 0));
            addTorus(n, chrome, 0.215, 0.012, v(x, 0.81, 0));
        }
        return {true, 0.85};
    }
    if (is("djembe")) {
        // The two cones meet at the waist, radius 0.18 at y = 0.28, and the cords run from just
        // above it up to the rim.
        addCone(n, wood, 0.18, 0.3, 0.28, v(0, 0.14, 0));
        addCone(n, wood, 0.43, 0.18, 0.34, v(0, 0.45, 0));
        addCylinder(n, ivory, 0.44, 0.025, v(0, 0.63, 0));
        for (const double a : ringAngles(M_PI / 6))
            addTube(n, black, v(0.18 * std::sin(a), 0.29, 0.18 * std::cos(a)),
                    v(0.43 * std::sin(a), 0.61, 0.43 * std::cos(a)), 0.008);
        return {true, 0.65};
    }
    if (is("bongos") || is("tabla-pair")) {
        struct HandDrum {
            double x, r, h;
        };
        for (const HandDrum d : {HandDrum{-0.25, 0.23, 0.28}, HandDrum{0.25, 0.2, 0.23}}) {
            Scene3DNode* group = n->addChild();
            group->position = v(d.x, d.h / 2 + 0.01, 0);
            addDrum(group, d.r, d.h, headGrey);
            // The disc is added to `n`, not to the group, so its position is given in the model's
            // space.
            if (is("tabla-pair")) addCylinder(n, black, 0.35 * d.r, 0.006, v(d.x, d.h + 0.02, 0));
        }
        return {true, 0.31};
    }
    if (is("snare-drum") || is("floor-tom") || is("rack-tom-pair") || is("timbales")) {
        const bool pair = is("rack-tom-pair") || is("timbales");
        const double r = pair ? 0.23 : 0.43;
        const double h = is("floor-tom") ? 0.42 : is("rack-tom-pair") ? 0.28 : 0.16;
        const float spread = pair ? 0.2f : 0.37f;
        const std::vector<double> xs = pair ? std::vector<double>{-0.25, 0.25} : std::vector<double>{0};
        for (const double x : xs) {
            addTripodStand(n, float(x), 0, 0.65f, spread);
            Scene3DNode* group = n->addChild();
            group->position = v(x, 0.65, 0);
            addDrum(group, r, h, headGrey);
        }
        // The drum's origin is at the top of the 0.65 stand, so half its depth counts toward the
        // height: a floor tom gives 0.66 + 0.21 = 0.87.
        return {true, 0.66 + h / 2};
    }
    if (is("concert-bass-drum")) {
        Scene3DNode* group = n->addChild();
        group->position = v(0, 0.7, 0);
        standOnEdge(group);
        // Local z is vertical after the turn, so the radius of 0.43 becomes 0.731 upward and the
        // drum ends at 1.431, just under the height returned.
        group->scale = QVector3D(1, 1, 1.7f);
        addDrum(group, 0.43, 0.65, ivory);
        for (const double x : {-0.4, 0.4}) {
            addBox(n, chrome, 0.035, 0.7, 0.04, x, 0.35, 0, 0.035 / 3);
            addBox(n, black, 0.1, 0.035, 0.85, x, 0.018, 0, 0.035 / 3);
        }
        return {true, 1.44};
    }
    if (is("timpani-pair") || is("timpani-set")) {
        const int count = is("timpani-pair") ? 2 : 4;
        // Each drum gets an equal share of the width. For two, u is 0.23 at x = ±0.25; for four it
        // is 0.115 at ±0.125 and ±0.375, so neighbours keep a gap of 0.08 / count.
        const double u = 0.46 / count;
        for (int i = 0; i < count; ++i) {
            const double x = (i + 0.5) / count - 0.5;
            addCone(n, bronze, u, 0.22 * u, 0.36, v(x, 0.67, 0));
            addCylinder(n, ivory, u, 0.025, v(x, 0.86, 0));
            addTripodStand(n, float(x), 0, 0.55f, float(0.8 * u));
        }
        return {true, 0.88};
    }
    if (is("vibraphone") || is("marimba") || is("glockenspiel") || is("xylophone")) {
        const double l = is("glockenspiel") ? 0.78 : 0.95;
        const QColor bar = is("marimba") || is("xylophone") ? wood : chrome;
        const bool resonators = is("marimba") || is("vibraphone");
        for (const double x : {-0.43, 0.43})
            for (const double z : {-0.34, 0.34})
                addBox(n, chrome, 0.03, l, 0.03, x, l / 2, z, 0.01);
        for (int i = 0; i < 18; ++i) {
            const double x = -0.45 + 0.05 * i;
            const double t = 0.68 - 0.017 * i;
            addBox(n, bar, 0.042, 0.025, t, x, l, 0.07);
            // Leaving out places 2 and 6 of each seven groups the raised bars in twos and threes,
            // like the black keys counted from C; 13 of the 18 places get one.
            if (i % 7 != 2 && i % 7 != 6) addBox(n, bar, 0.042, 0.025, 0.65 * t, x + 0.02, l + 0.045, -0.25);
            // The resonator is as long as its bar, and taking off t / 2 keeps the upper ends level
            // at l - 0.04.
            if (resonators) addCylinder(n, bronze, 0.015, t, v(x, l - t / 2 - 0.04, 0.07));
        }
        return {true, l + 0.06};
    }
    if (is("tubular-bells") || is("gong")) {
        for (const double x : {-0.47, 0.47}) {
            addBox(n, chrome, 0.035, 1.8, 0.035, x, 0.9, 0, 0.035 / 3);
            addBox(n, black, 0.1, 0.035, 0.85, x, 0.018, 0, 0.035 / 3);
        }
        addBox(n, chrome, 0.98, 0.035, 0.035, 0, 1.8, 0, 0.035 / 3);
        if (is("gong")) {
            Scene3DNode* disc = addCylinder(n, bronze, 0.42, 0.035, v(0, 1.05, 0));
            standOnEdge(disc);
            // The disc now extends 0.672 above and below its centre, so it ends at 1.722, below
            // the crossbar.
            disc->scale.setZ(1.6f);
            for (const double x : {-0.2, 0.2})
                addTube(n, black, v(x, 1.65, 0), v(x, 1.8, 0), 0.008);
        } else {
            for (int i = 0; i < 12; ++i) {
                // Lengths run from 1.5 down to 0.895. Each tube is centred half its length below
                // 1.74, so the tops are level and only the lower ends step up.
                const double length = 1.5 - 0.055 * i;
                addCylinder(n, bronze, 0.025, length, v(-0.38 + 0.07 * i, 1.74 - length / 2, 0));
            }
        }
        return {true, 1.83};
    }
    if (is("tambourine")) {
        addCylinder(n, wood, 0.44, 0.075, v(0, 0.05, 0));
        addCylinder(n, ivory, 0.42, 0.009, v(0, 0.09, 0));
        for (const double a : ringAngles(M_PI / 4)) {
            addCylinder(n, chrome, 0.06, 0.006, v(0.43 * std::sin(a), 0.03, 0.43 * std::cos(a)));
            addCylinder(n, chrome, 0.06, 0.006, v(0.43 * std::sin(a), 0.06, 0.43 * std::cos(a)));
        }
        return {true, 0.1};
    }
    if (is("handpan") || is("steel-pan")) {
        const bool steel = is("steel-pan");
        const double y0 = steel ? 0.9 : 0.2;
        // Flattened to a quarter, the sphere rises 0.115 above y0. At 0.27 from the centre its
        // surface is about 0.093 up, so the note discs at 0.1 lie just above it.
        addSphere(n, steel ? chrome : charcoal, 0.46, v(0, y0, 0))->scale.setY(0.25f);
        if (steel) addTripodStand(n, 0, 0, 0.82f, 0.4f);
        for (const double a : ringAngles(M_PI / 4))
            addCylinder(n, bronze, 0.07, 0.009, v(0.27 * std::sin(a), y0 + 0.1, 0.27 * std::cos(a)));
        return {true, y0 + 0.12};
    }
    return addFallbackPlate(n);
}

// Returns only the height. A slug other than accordion, keytar or harmonium gets the tall body on
// legs, so there is no fallback plate here.
double Stage3DModels::addKeyboardFamilyModel(Scene3DNode* n, const QString& slug)
{
    n->name = QStringLiteral("instrument.") + slug;
    if (slug == QLatin1String("accordion")) {
        addBox(n, charcoal, 0.48, 0.47, 0.65, 0, 0.25, 0);
        // The ribs are slightly taller and deeper than the body, so they show as folds around it.
        for (int i = 0; i < 12; ++i)
            addBox(n, wood, 0.018, 0.49, 0.69, -0.22 + 0.04 * i, 0.25, 0);
        for (const double x : {-0.37, 0.37})
            addBox(n, black, 0.24, 0.52, 0.72, x, 0.27, 0);
        for (int j = 0; j < 14; ++j)
            addBox(n, ivory, 0.19, 0.028, 0.015, -0.37, 0.06 + 0.032 * j, 0.37);
        for (const double x : {0.31, 0.38, 0.45})
            for (int k = 0; k < 7; ++k)
                addSphere(n, ivory, 0.013, v(x, 0.08 + 0.055 * k, 0.37));
        return 0.54;
    }
    if (slug == QLatin1String("keytar")) {
        addBox(n, charcoal, 0.74, 0.1, 0.64, -0.1, 0.08, 0);
        addBox(n, charcoal, 0.27, 0.09, 0.2, 0.36, 0.1, 0.12);
        for (int i = 0; i < 18; ++i)
            addBox(n, ivory, 0.032, 0.015, 0.31, -0.42 + 0.035 * i, 0.14, -0.06);
        return 0.16;
    }
    const bool harmonium = slug == QLatin1String("harmonium");
    const double h = harmonium ? 0.33 : 0.92;
    // Centred at 0.69 h and 0.62 h high, the body ends at h, where the keys are centred. For h =
    // 0.92 it starts at about 0.35, and the legs below reach down to y = 0.
    addBox(n, wood, 0.98, 0.62 * h, 0.85, 0, 0.69 * h, 0.03);
    if (!harmonium)
        for (const double x : {-0.43, 0.43})
            for (const double z : {-0.35, 0.35})
                addBox(n, wood, 0.045, h, 0.045, x, h / 2, z);
    for (int i = 0; i < 25; ++i)
        addBox(n, ivory, 0.033, 0.016, 0.28, -0.43 + 0.035 * i, h, -0.25);
    if (harmonium)
        for (int k = 0; k < 7; ++k)
            addBox(n, black, 0.82, 0.015, 0.018, 0, h + 0.03, 0.12 + 0.045 * k);
    return h + 0.05;
}

} // namespace rivora
