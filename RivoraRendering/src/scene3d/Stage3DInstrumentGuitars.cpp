// Guitars and basses standing upright on their display stand, the body in
// the x–y plane facing +z.

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>
#include <cmath>

namespace rivora {

namespace {

constexpr float lying = float(M_PI / 2); // turns a cylinder's axis onto z

QString indexed(const QString& prefix, int i)
{
    return prefix + QString::number(i);
}

// Runs up the left side from the bottom centre, across a flat edge at y 0.7 where the neck joins,
// and down the right. The right side repeats the left with x negated, so both halves have to be
// edited together.
QPainterPath pearOutline()
{
    QPainterPath p;
    p.moveTo(0, 0.08);
    p.cubicTo(-0.22, 0.05, -0.44, 0.13, -0.4, 0.31);
    p.cubicTo(-0.44, 0.49, -0.19, 0.64, -0.1, 0.7);
    p.lineTo(0.1, 0.7);
    p.cubicTo(0.19, 0.64, 0.44, 0.49, 0.4, 0.31);
    p.cubicTo(0.44, 0.13, 0.22, 0.05, 0, 0.08);
    p.closeSubpath();
    return p;
}

// The cutaway changes only the upper right shoulder. Both branches start from (-0.14, 0.72) and
// must end at (0.2, 0.45), because the lower right curves continue from there.
QPainterPath acousticOutline(bool cutaway)
{
    QPainterPath p;
    p.moveTo(0, 0.08);
    p.cubicTo(-0.3, 0.07, -0.42, 0.12, -0.36, 0.23);
    p.cubicTo(-0.43, 0.4, -0.18, 0.37, -0.2, 0.45);
    p.cubicTo(-0.38, 0.63, -0.23, 0.74, -0.14, 0.72);
    if (cutaway) {
        p.lineTo(0.1, 0.62);
        p.cubicTo(0.09, 0.55, 0.2, 0.57, 0.24, 0.66);
        p.cubicTo(0.38, 0.64, 0.34, 0.52, 0.2, 0.45);
    } else {
        p.lineTo(0.12, 0.72);
        p.cubicTo(0.23, 0.75, 0.38, 0.63, 0.2, 0.45);
    }
    p.cubicTo(0.18, 0.37, 0.43, 0.4, 0.36, 0.23);
    p.cubicTo(0.42, 0.12, 0.3, 0.07, 0, 0.08);
    p.closeSubpath();
    return p;
}

// Deliberately uneven shape with two horns. A bass differs only in the upper left one, whose tip
// rises from y 0.81 to 0.87; the next curve starts from whichever tip was drawn and returns to the
// neck at (-0.06, 0.58).
QPainterPath solidOutline(bool bass)
{
    QPainterPath p;
    p.moveTo(-0.05, 0.07);
    p.cubicTo(-0.3, 0.03, -0.43, 0.1, -0.38, 0.22);
    p.cubicTo(-0.4, 0.38, -0.22, 0.34, -0.21, 0.46);
    if (bass)
        p.cubicTo(-0.24, 0.56, -0.34, 0.79, -0.27, 0.87);
    else
        p.cubicTo(-0.24, 0.56, -0.34, 0.73, -0.27, 0.81);
    p.cubicTo(-0.25, 0.67, -0.17, 0.59, -0.06, 0.58);
    p.lineTo(0.06, 0.58);
    p.cubicTo(0.14, 0.51, 0.23, 0.57, 0.26, 0.69);
    p.cubicTo(0.31, 0.69, 0.3, 0.52, 0.22, 0.43);
    p.cubicTo(0.36, 0.35, 0.43, 0.28, 0.31, 0.2);
    p.cubicTo(0.24, 0.08, 0.08, 0.06, -0.05, 0.07);
    p.closeSubpath();
    return p;
}

// One plate serves both the guitar and the bass, since their outlines differ only at the upper
// horn.
QPainterPath pickguardOutline()
{
    QPainterPath p;
    p.moveTo(-0.08, 0.28);
    p.cubicTo(0.04, 0.21, 0.18, 0.2, 0.19, 0.25);
    p.cubicTo(0.26, 0.31, 0.22, 0.39, 0.21, 0.46);
    p.lineTo(0.075, 0.58);
    p.lineTo(-0.065, 0.58);
    p.cubicTo(-0.12, 0.57, -0.19, 0.62, -0.22, 0.68);
    p.cubicTo(-0.24, 0.61, -0.18, 0.52, -0.16, 0.45);
    p.cubicTo(-0.2, 0.36, -0.13, 0.28, -0.08, 0.28);
    p.closeSubpath();
    return p;
}

} // namespace

// Turns the profile into the flags that the other guitar methods read. Later flags build on
// earlier ones: resonator feeds acoustic, hollow feeds cutaway, and the defaults for strings and
// depth need the flags for the family. Keep the assignments in this order.
Stage3DModels::GuitarFlags Stage3DModels::guitarFlags(const StageSymbolProfile& profile)
{
    const QString& family = profile.family;
    const QString& v = profile.variant;
    const auto has = [&v](const char* word) { return v.contains(QLatin1String(word)); };
    GuitarFlags f;
    f.bass = family == QLatin1String("instrument.bass");
    f.portuguese = family == QLatin1String("instrument.portuguese-guitar");
    f.resonator = has("resonator") || has("dobro");
    // Acoustic is not tied to one family, so an acoustic bass has both `bass` and `acoustic` set.
    // It then gets the acoustic body together with the longer bass neck.
    f.acoustic = family == QLatin1String("instrument.acoustic-guitar") || has("acoustic-bass") ||
                 has("ukulele-bass") || v == QLatin1String("twelve-string-guitar") || f.resonator;
    f.hollow = has("hollow") || has("semiacoustic") || has("semi-acoustic") || has("archtop");
    f.cutaway =
        f.hollow || v == QLatin1String("acoustic-guitar") || v == QLatin1String("electro-acoustic-guitar");
    f.headless = has("headless");
    f.doubleNeck = has("double-neck") || has("double-necked") || has("two-neck");
    f.fretless = has("fretless");
    // Out-of-range string numbers are cut before any part is counted.
    if (profile.strings >= 1)
        f.strings = int(std::min<qint64>(profile.strings, 16));
    else
        f.strings = f.portuguese ? 12 : f.bass ? 4 : 6;
    // The deepest class wins: an instrument that is both acoustic and hollow gets 0.11, not 0.075.
    f.depth = f.portuguese || f.acoustic ? 0.11 : f.hollow ? 0.075 : 0.045;
    return f;
}

// Works out the flags once, then adds the body, the face parts, the necks, the controls and the
// stand. Each step reads the same flags, and the list of neck positions is shared by the necks and
// the stand so that the two line up.
void Stage3DModels::addGuitarModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    const GuitarFlags f = guitarFlags(profile);
    // The plane just in front of the body, from which the face parts are placed. It is 0.059 for
    // an acoustic depth of 0.11 and 0.0265 for a solid body of 0.045.
    const double zf = f.depth / 2 + 0.004;
    const float fz = float(zf);

    // Body: the outline by body class, the name by the first flag that holds.
    const QPainterPath outline = f.portuguese             ? pearOutline()
                                 : f.acoustic || f.hollow ? acousticOutline(f.cutaway)
                                                          : solidOutline(f.bass);
    const bool woodBody = f.acoustic || f.portuguese || f.hollow;
    Scene3DNode* body = addExtrusion(modelNode, woodBody ? wood : shell, outline, f.depth, 0.012);
    body->name = f.acoustic     ? QStringLiteral("guitar.acoustic-body")
                 : f.portuguese ? QStringLiteral("guitar.portuguese-body")
                 : f.hollow     ? QStringLiteral("guitar.hollow-body")
                                : QStringLiteral("guitar.solid-body");

    // Three kinds of face: a round hole for acoustic and Portuguese guitars, two f-holes for
    // hollow bodies and a pickguard for solid ones. Since acoustic is tested first, a body that is
    // also hollow gets the round hole.
    if (f.acoustic || f.portuguese) {
        Scene3DNode* hole =
            addCylinder(modelNode, black, f.portuguese ? 0.073 : 0.082, 0.008, QVector3D(0, 0.49f, fz));
        hole->setEulerAngles(lying, 0, 0);
        hole->name = QStringLiteral("guitar.soundhole");
        Scene3DNode* rosette = addTorus(modelNode, ivory, f.portuguese ? 0.087 : 0.092, 0.004,
                                        QVector3D(0, 0.49f, fz + 0.004f), 6, 32);
        rosette->setEulerAngles(lying, 0, 0);
        rosette->name = QStringLiteral("guitar.rosette");
    } else if (f.hollow) {
        // `s` mirrors the hole in x, and each side gets its own group node, index 0 for the left
        // and 1 for the right. A leaning bar with a disc near each end makes up the shape.
        for (const int s : {-1, 1}) {
            Scene3DNode* group =
                modelNode->addChild(indexed(QStringLiteral("guitar.f-hole."), s < 0 ? 0 : 1));
            addSegment(group, black, {}, QVector3D(0.2f * float(s), 0.3f, fz),
                       QVector3D(0.18f * float(s), 0.5f, fz), 0.012);
            addCylinder(group, black, 0.022, 0.005, QVector3D(0.2f * float(s), 0.31f, fz))
                ->setEulerAngles(lying, 0, 0);
            addCylinder(group, black, 0.022, 0.005, QVector3D(0.18f * float(s), 0.5f, fz))
                ->setEulerAngles(lying, 0, 0);
        }
    } else {
        Scene3DNode* guard = addExtrusion(modelNode, ivory, pickguardOutline(), 0.006);
        guard->position = QVector3D(0, 0, fz);
        guard->name = QStringLiteral("guitar.pickguard");
    }

    if (f.resonator) {
        Scene3DNode* cover = addCylinder(modelNode, chrome, 0.2, 0.02, QVector3D(0, 0.34f, fz + 0.015f));
        cover->setEulerAngles(lying, 0, 0);
        cover->name = QStringLiteral("guitar.resonator-cover");
        // Seven bars from y 0.22 to 0.46, centred on the cover at 0.34 and set in front of it.
        for (int k = 0; k < 7; ++k)
            addBox(modelNode, black, 0.25, 0.01, 0.005, 0, 0.22 + 0.04 * k, zf + 0.03, 0.005 / 3);
    }

    const std::vector<double> necks =
        f.doubleNeck ? std::vector<double>{-0.15, 0.15} : std::vector<double>{0};
    for (size_t i = 0; i < necks.size(); ++i) {
        // The left neck of a double-neck has twelve strings whatever the profile says; the right
        // one takes the profile's count.
        const int strings = f.doubleNeck && i == 0 ? 12 : f.strings;
        addGuitarNeck(modelNode, f, int(i), necks[i], strings);
    }

    // The same test as `electric` in addGuitarNeck, so the knobs appear together with the pickups.
    if (!f.acoustic && !f.portuguese) {
        const QPointF knobs[] = {{0.24, 0.26}, {0.27, 0.33}, {0.25, 0.4}};
        for (int k = 0; k < 3; ++k) {
            Scene3DNode* knob = addCylinder(modelNode, chrome, 0.018, 0.025,
                                            QVector3D(float(knobs[k].x()), float(knobs[k].y()), fz + 0.02f));
            knob->setEulerAngles(lying, 0, 0);
            knob->name = indexed(QStringLiteral("guitar.control."), k);
        }
    }

    addGuitarDisplayStand(modelNode, f, necks);
}

// Builds one neck with its bridge, pickups, strings and head under a node of its own. That node
// carries the sideways offset, so everything inside is placed around x 0. `index` goes into most
// of the names to keep the parts of two necks apart.
void Stage3DModels::addGuitarNeck(Scene3DNode* modelNode, const GuitarFlags& f, int index, double x,
                                  int strings)
{
    // The fingerboard width depends on the profile's count, not on `strings`: 0.115 for a bass
    // with five or more, 0.087 up to six and 0.108 above that. The two necks of a double-neck are
    // therefore equally wide.
    const double t = f.bass && f.strings >= 5 ? 0.115 : f.strings <= 6 ? 0.087 : 0.108;
    const double nut = f.bass ? 1.43 : 1.24;
    const double zf = f.depth / 2 + 0.004;
    const float fz = float(zf);
    const QString i = QString::number(index);
    const bool electric = !f.acoustic && !f.portuguese;

    Scene3DNode* neck = modelNode->addChild(QStringLiteral("guitar.neck.") + i);
    neck->position = QVector3D(float(x), 0, 0);
    // The neck runs from the body edge at 0.58 up to the nut. For a guitar that is a length of
    // 0.66 centred on 0.91, and for a bass 0.85 centred on 1.005.
    const double length = nut - 0.58;
    const double middle = (nut + 0.58) / 2;
    addBox(neck, wood, t + 0.01, length, 0.024, 0, middle, zf - 0.009)->name =
        QStringLiteral("guitar.neck-back.") + i;
    addBox(neck, black, t, length, 0.008, 0, middle, zf + 0.007)->name =
        QStringLiteral("guitar.fingerboard.") + i;
    if (!f.fretless) {
        // Equal-tempered spacing measured from the bridge at y 0.29: twelve frets halve the
        // distance. On a guitar, with 1.24 - 0.305 = 0.935, fret 1 is at about 1.17, fret 12 at
        // 0.76 and fret 20 at 0.584, just above the end of the neck. Names count from 0, one less
        // than `k`.
        for (int k = 1; k <= 20; ++k)
            addBox(neck, chrome, t, 0.003, 0.003, 0, 0.29 + (nut - 0.305) * std::pow(2.0, -k / 12.0),
                   zf + 0.012, 0)
                ->name = QStringLiteral("guitar.fret.") + i + QLatin1Char('.') + QString::number(k - 1);
    }
    // The bridge's y of 0.29 is also the origin of the fret formula above, so the two have to move
    // together.
    addBox(neck, f.acoustic || f.portuguese ? black : chrome, 1.8 * t, 0.035, 0.03, 0, 0.29, zf + 0.005)
        ->name = QStringLiteral("guitar.bridge.") + i;

    if (electric) {
        // At most eight poles are drawn, even under twelve strings. Using at least 2 in the
        // divisor below keeps a single pole from dividing by zero; it then sits at the left edge.
        const int poles = std::min(strings, 8);
        const double pickupY[] = {0.39, 0.54};
        for (int j = 0; j < 2; ++j) {
            addBox(neck, black, 2 * t, 0.045, 0.02, 0, pickupY[j], zf + 0.01)->name =
                QStringLiteral("guitar.pickup.") + i + QLatin1Char('.') + QString::number(j);
            for (int k = 0; k < poles; ++k)
                addCylinder(neck, chrome, 0.005, 0.004,
                            QVector3D(float(-t / 2 + t * k / (std::max(poles, 2) - 1)), float(pickupY[j]),
                                      fz + 0.023f))
                    ->setEulerAngles(lying, 0, 0);
        }
    }

    const double gauge = f.bass ? 0.0022 : 0.0013;
    for (int k = 0; k < strings; ++k) {
        // The strings take the middle 72 percent of the fingerboard. Six strings on a width of
        // 0.087 run from -0.031 to 0.031, about 0.0125 apart, and a single one sits at the left
        // edge of that band.
        const float sx = float(-0.36 * t + 0.72 * t * k / (std::max(strings, 2) - 1));
        // Each string starts just below the bridge, passes the nut by 0.03 and drops slightly
        // towards the fingerboard on the way.
        addSegment(neck, chrome, QStringLiteral("guitar.string.") + i + QLatin1Char('.') + QString::number(k),
                   QVector3D(sx, 0.28f, fz + 0.025f), QVector3D(sx, float(nut + 0.03), fz + 0.016f), gauge);
    }

    // The fan head is tested first and so takes precedence over `headless`.
    if (f.portuguese) {
        Scene3DNode* head = addExtrusion(neck, wood,
                                         polygonPath({{-0.06, nut - 0.015},
                                                      {-0.16, nut + 0.14},
                                                      {0, nut + 0.28},
                                                      {0.16, nut + 0.14},
                                                      {0.06, nut - 0.015}}),
                                         0.032);
        head->position = QVector3D(0, 0, fz - 0.009f);
        head->name = QStringLiteral("guitar.fan-headstock");
        for (int k = 0; k < 12; ++k) {
            // Twelve tuners go around an arc from -149 to 149 degrees in steps of about 27, with 0
            // at the top. The gap left at the bottom is where the neck enters.
            const double a = 1.66 * M_PI * k / 11 - 0.83 * M_PI;
            Scene3DNode* tuner = addCylinder(
                neck, ivory, 0.017, 0.014,
                QVector3D(float(0.16 * std::sin(a)), float(nut + 0.14 + 0.13 * std::cos(a)), fz + 0.016f));
            tuner->setEulerAngles(lying, 0, 0);
            tuner->name = indexed(QStringLiteral("guitar.tuner."), k);
        }
    } else if (f.headless) {
        addBox(neck, chrome, t, 0.023, 0.032, 0, nut + 0.012, zf - 0.002)->name =
            QStringLiteral("guitar.headless-clamp");
        // With no head, the tuners move to the body end, below the bridge at y 0.245, one for each
        // string.
        for (int k = 0; k < strings; ++k)
            addBox(neck, chrome, 0.012, 0.035, 0.045, -t / 2 + t * k / (std::max(strings, 2) - 1), 0.245,
                   zf + 0.003);
    } else {
        Scene3DNode* head = addExtrusion(
            neck, wood,
            polygonPath(
                {{-0.5 * t, nut}, {-0.7 * t, nut + 0.18}, {0.85 * t, nut + 0.23}, {0.75 * t, nut + 0.025}}),
            0.032);
        head->position = QVector3D(0, 0, fz - 0.009f);
        head->name = QStringLiteral("guitar.headstock.") + i;
        const int tuners = std::min(strings, 12);
        // The number of gaps between tuner rows. Six tuners give 2 and the heights 0, 0.08 and
        // 0.16; twelve give 5 and steps of 0.032. One or two tuners would give 0 and divide by
        // zero below, so they use 1.
        const int rows = tuners < 3 ? 1 : (tuners + 1) / 2 - 1;
        // Even tuners go left and odd ones right. `k / 2` is an integer division, so each pair
        // shares a height.
        for (int k = 0; k < tuners; ++k)
            addBox(neck, chrome, 0.038, 0.02, 0.02, k % 2 == 0 ? -t : t, nut + 0.05 + (k / 2) * 0.16 / rows,
                   zf - 0.009)
                ->name = QStringLiteral("guitar.tuner.") + i + QLatin1Char('.') + QString::number(k);
    }
}

// Holds the instrument at two levels, a cradle under the body and a yoke for each neck, all fixed
// to a post behind it at z -0.12.
void Stage3DModels::addGuitarDisplayStand(Scene3DNode* modelNode, const GuitarFlags& f,
                                          const std::vector<double>& necks)
{
    const float fz = float(f.depth / 2 + 0.004);
    addPostStand(modelNode, QStringLiteral("guitar.display-stand"), 0, -0.12, 0.58, 0.34);
    Scene3DNode* support = modelNode->addChild(QStringLiteral("guitar.display-stand.instrument-support"));
    for (const float x : {-0.17f, 0.17f}) {
        addSegment(support, charcoal, QStringLiteral("guitar.display-stand.cradle-arm"),
                   QVector3D(0, 0.22f, -0.12f), QVector3D(x, 0.09f, 0.035f), 0.014);
        // The pad starts where the arm ends and reaches 0.02 beyond the front of the body, so it
        // grows with the depth: to z 0.075 for 0.11 and to 0.0425 for 0.045.
        addSegment(support, black, QStringLiteral("guitar.display-stand.padded-cradle"),
                   QVector3D(x, 0.09f, 0.035f), QVector3D(x, 0.16f, float(f.depth / 2 + 0.02)), 0.019);
    }
    // This rod carries the post up to 0.78, the height from which the yokes branch off.
    addSegment(support, chrome, {}, QVector3D(0, 0.5f, -0.12f), QVector3D(0, 0.78f, -0.12f), 0.014);
    for (size_t i = 0; i < necks.size(); ++i) {
        const float x = float(necks[i]);
        // Each yoke is an arm from the post to the neck's x, a crossbar 0.124 wide behind the neck
        // and two prongs reaching past its front. With a double-neck both arms start from the same
        // point on the post.
        addSegment(support, charcoal, {}, QVector3D(0, 0.78f, -0.12f), QVector3D(x, 0.78f, -0.02f), 0.012);
        addSegment(support, charcoal, {}, QVector3D(x - 0.062f, 0.78f, -0.02f),
                   QVector3D(x + 0.062f, 0.78f, -0.02f), 0.012);
        for (const float s : {-1.0f, 1.0f})
            addSegment(support, black, indexed(QStringLiteral("guitar.display-stand.neck-yoke."), int(i)),
                       QVector3D(x + 0.062f * s, 0.78f, -0.02f),
                       QVector3D(x + 0.062f * s, 0.78f, fz + 0.025f), 0.016);
    }
}

} // namespace rivora
