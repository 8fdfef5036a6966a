// Keyboards, organs, pianos and the key rows they share.

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace rivora {

// Turns a profile's variant into a keyboard-type model built from simple solids under the given
// node, and reports whether a builder took the variant. Each test leads to one builder, and false
// tells the caller to look elsewhere. Clavinet, stage keyboard, organ and grand piano all lay
// their keys through addKeyRow, which numbers the keys under the name prefix it is given; the
// pedalboard places its own pedals. The builders put the player on the negative z side and measure
// heights from the floor or from a raised device node.
bool Stage3DModels::addKeysModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    const QString& v = profile.variant;
    if (v == QLatin1String("clavinet")) {
        addClavinet(modelNode);
        return true;
    }
    // Both ends must match and the text between them is ignored. The clamp keeps the row usable: a
    // count of 0 gives 12 keys and 500 gives 108.
    if (v.startsWith(QLatin1String("keyboard-")) && v.endsWith(QLatin1String("-keys"))) {
        // The number in the variant is a label; the key count is the profile's.
        const int keys = int(std::clamp<qint64>(profile.count, 12, 108));
        addStageKeyboard(modelNode, keys);
        return true;
    }
    if (v == QLatin1String("dual-manual-organ")) {
        addDualManualOrgan(modelNode);
        return true;
    }
    if (v == QLatin1String("organ-pedalboard")) {
        addOrganPedalboard(modelNode);
        return true;
    }
    // The harpsichord test is an exact match, so a harpsichord is always built with openLid false.
    // Piano variants match anywhere in the text, and "open-lid" anywhere in it raises the lid.
    if (v == QLatin1String("harpsichord") || v.contains(QLatin1String("grand-piano-"))) {
        addGrandPiano(modelNode, v == QLatin1String("harpsichord"), v.contains(QLatin1String("open-lid")));
        return true;
    }
    if (v == QLatin1String("theremin")) return addThereminModel(modelNode);
    if (v == QLatin1String("concertina") || v == QLatin1String("bandoneon") ||
        v.contains(QLatin1String("accordion")))
        return addBellowsModel(modelNode, v);
    static const QStringList electronic = {
        QStringLiteral("desktop-synthesizer"), QStringLiteral("modular-synthesizer-case"),
        QStringLiteral("drum-machine"),        QStringLiteral("groovebox"),
        QStringLiteral("clip-launch-grid"),
    };
    if (electronic.contains(v)) return addElectronicInstrumentModel(modelNode, v);
    return false;
}

void Stage3DModels::addKeyboardXStand(Scene3DNode* parent, double height)
{
    const float h = float(height);
    for (const float z : {-0.25f, 0.25f}) {
        addSegment(parent, charcoal, {}, QVector3D(-0.34f, 0.04f, z), QVector3D(0.34f, h, z), 0.025);
        addSegment(parent, charcoal, {}, QVector3D(0.34f, 0.04f, z), QVector3D(-0.34f, h, z), 0.025);
    }
    for (const double x : {-0.34, 0.34}) {
        addBox(parent, black, 0.08, 0.04, 0.86, x, 0.02, 0, 0.012);
        addBox(parent, black, 0.07, 0.035, 0.72, x, height, 0, 0.035 / 3);
    }
    // A cylinder stands along y by default, so the quarter turn about x points this pivot along z,
    // through the front pair of bars near their crossing.
    addCylinder(parent, chrome, 0.038, 0.07, QVector3D(0, float(0.51 * height), -0.25f))
        ->setEulerAngles(float(M_PI / 2), 0, 0);
}

void Stage3DModels::addClavinet(Scene3DNode* modelNode)
{
    Scene3DNode* support = modelNode->addChild(QStringLiteral("mount.floor-support"));
    for (const double x : {-0.39, 0.39}) {
        for (const double z : {-0.24, 0.24}) {
            // The legs splay outwards: the foot is the top position scaled by 1.08 in x and 1.16
            // in z, so 0.39 becomes about 0.42. The foot pad below repeats both factors and must
            // change with them.
            addSegment(support, chrome, QStringLiteral("clavinet.leg"),
                       QVector3D(float(1.08 * x), 0.025f, float(1.16 * z)),
                       QVector3D(float(x), 0.83f, float(z)), 0.019);
            addBox(support, black, 0.055, 0.035, 0.075, 1.08 * x, 0.018, 1.16 * z, 0.035 / 3);
        }
    }
    Scene3DNode* device = modelNode->addChild(QStringLiteral("mount.device"));
    // The device origin sits at the leg tops, so every height below is relative to 0.83. Moving
    // the device means changing the leg tops too.
    device->position = QVector3D(0, 0.83f, 0);
    addBox(device, black, 0.98, 0.13, 0.74, 0, 0.07, 0, 0.012)->name =
        QStringLiteral("clavinet.slim-keycase");
    for (const double x : {-0.46, 0.46})
        addBox(device, wood, 0.065, 0.15, 0.76, x, 0.075, 0, 0.012)->name =
            QStringLiteral("clavinet.wood-cheek");
    // Sixty keys are five full octaves, giving 35 white and 25 black keys.
    addKeyRow(device, 60, 0.86, 0.14, -0.19, 0.32, QStringLiteral("keyboard"));
    addBox(device, charcoal, 0.88, 0.018, 0.22, 0, 0.143, 0.2, 0.006)->name =
        QStringLiteral("clavinet.control-panel");
    for (int i = 0; i < 6; ++i)
        addBox(device, i % 2 == 0 ? ivory : wood, 0.046, 0.018, 0.07, -0.35 + 0.075 * i, 0.16, 0.22, 0.006)
            ->name = QStringLiteral("clavinet.rocker-switch.") + QString::number(i);
}

// Only the key widths depend on the key count; the housing and the 0.9 span stay fixed, so more
// keys means narrower ones.
void Stage3DModels::addStageKeyboard(Scene3DNode* modelNode, int keys)
{
    Scene3DNode* support = modelNode->addChild(QStringLiteral("mount.floor-support"));
    addKeyboardXStand(support, 0.92);
    Scene3DNode* device = modelNode->addChild(QStringLiteral("mount.device"));
    device->position = QVector3D(0, 0.94f, 0);
    addBox(device, charcoal, 0.98, 0.11, 0.76, 0, 0.055, 0, 0.012)->name = QStringLiteral("keyboard.housing");
    addKeyRow(device, keys, 0.9, 0.115, -0.19, 0.34, QStringLiteral("keyboard"));
    addBox(device, shell, 0.13, 0.01, 0.1, 0.08, 0.12, 0.19, 0.01 / 3)->name =
        QStringLiteral("keyboard.display");
    // The controls run from x = -0.34 to -0.06 and so stay clear of the display, which begins at
    // 0.015.
    for (int i = 0; i < 5; ++i)
        addCylinder(device, chrome, 0.016, 0.02, QVector3D(float(-0.34 + 0.07 * i), 0.125f, 0.19f))->name =
            QStringLiteral("keyboard.control.") + QString::number(i);
}

void Stage3DModels::addDualManualOrgan(Scene3DNode* modelNode)
{
    addBox(modelNode, wood, 0.98, 0.57, 0.46, 0, 0.48, 0.23, 0.012)->name = QStringLiteral("organ.cabinet");
    const std::pair<const char*, double> sides[] = {{"left", -0.43}, {"right", 0.43}};
    const std::pair<const char*, double> depths[] = {{"front", -0.28}, {"rear", 0.31}};
    for (const auto& [side, x] : sides) {
        for (const auto& [depth, z] : depths) {
            // The string_view makes this compare characters; two plain char pointers would compare
            // addresses. Front legs reach 0.62, just into the lower manual's bed, whose underside
            // is at 0.61, while rear legs end inside the cabinet.
            const double h = depth == std::string_view("front") ? 0.62 : 0.38;
            addBox(modelNode, wood, 0.055, h, 0.055, x, h / 2, z, 0.012)->name =
                QStringLiteral("organ.leg.") + QLatin1String(depth) + QLatin1Char('.') + QLatin1String(side);
        }
    }
    // The upper manual is 0.15 higher and 0.34 further back than the lower one. Here y is the top
    // of the bed, so the box centre lies 0.04 below it and the keys rest just above it.
    for (int m = 0; m < 2; ++m) {
        const double y = 0.69 + 0.15 * m;
        const double z = -0.22 + 0.34 * m;
        const QString prefix = QStringLiteral("organ.manual.") + QString::number(m);
        addBox(modelNode, black, 0.98, 0.08, 0.41, 0, y - 0.04, z, 0.012)->name = prefix;
        addKeyRow(modelNode, 61, 0.9, y + 0.008, z, 0.3, prefix);
    }
    addBox(modelNode, black, 0.98, 0.08, 0.06, 0, 0.65, 0, 0.012)->name =
        QStringLiteral("organ.lower-manual-apron");
    // The rail's upper face is at 0.88025 + 0.05025 = 0.9305, exactly the underside of the
    // drawbars at 0.94 - 0.0095. Change one and the drawbars float or sink.
    addBox(modelNode, black, 0.98, 0.1005, 0.18, 0, 0.88025, 0.36, 0.012)->name =
        QStringLiteral("organ.drawbar-control-rail");
    for (int i = 0; i < 9; ++i)
        addBox(modelNode, i % 3 == 0 ? wood : ivory, 0.021, 0.019, 0.12, -0.3 + 0.064 * i, 0.94, 0.4,
               0.019 / 3)
            ->name = QStringLiteral("organ.drawbar.") + QString::number(i);
}

void Stage3DModels::addOrganPedalboard(Scene3DNode* modelNode)
{
    addBox(modelNode, wood, 0.98, 0.04, 0.92, 0, 0.03, 0, 0.012)->name = QStringLiteral("organ.pedal-frame");
    // Fifteen naturals span two octaves and a closing C, with no sharp after the last. A sharp
    // takes the index of the natural before it, so its numbers have gaps: 0, 1, 3, 4, 5, 7 and so
    // on.
    for (int i = 0; i < 15; ++i) {
        const double x = -0.43 + 0.0615 * i;
        addBox(modelNode, wood, 0.048, 0.038, 0.78, x, 0.07, -0.02, 0.012)->name =
            QStringLiteral("organ.pedal.") + QString::number(i);
        // Naturals run C D E F G A B: no sharp after E and B.
        if (i < 14 && i % 7 != 2 && i % 7 != 6)
            addBox(modelNode, black, 0.028, 0.055, 0.36, x + 0.03, 0.11, 0.18, 0.028 / 3)->name =
                QStringLiteral("organ.sharp-pedal.") + QString::number(i);
    }
}

// The plan view of the case, shared by body and lid so that they match. Laying it flat turns
// outline y into negative z: the straight edge at y = 0.14 lands at z = -0.14 by the keys, and the
// tail at -0.46 lands at the back.
QPainterPath Stage3DModels::grandPianoOutline()
{
    QPainterPath path;
    path.moveTo(-0.47, 0.14);
    path.lineTo(0.47, 0.14);
    path.lineTo(0.47, 0.02);
    path.cubicTo(0.42, -0.48, -0.1, -0.48, -0.24, -0.46);
    path.lineTo(-0.47, 0.14);
    path.closeSubpath();
    return path;
}

void Stage3DModels::addGrandPiano(Scene3DNode* modelNode, bool harpsichord, bool openLid)
{
    const QColor caseColor = harpsichord ? wood : black;
    const QPainterPath outline = grandPianoOutline();
    constexpr float layFlat = float(-M_PI / 2);

    Scene3DNode* body = addExtrusion(modelNode, caseColor, outline, 0.18);
    body->position = QVector3D(0, 0.87f, 0);
    body->setEulerAngles(layFlat, 0, 0);
    body->name = QStringLiteral("piano.wing-case");

    // The y of each entry is the leg's length, not a position. A length of 0.83 gives a box from
    // 0.035 to 0.865, which leaves room for the caster below.
    const std::array<QVector3D, 3> legs = {QVector3D(-0.4f, 0.83f, -0.22f), QVector3D(0.4f, 0.83f, -0.22f),
                                           QVector3D(-0.21f, 0.76f, 0.34f)};
    for (int j = 0; j < 3; ++j) {
        const double x = legs[size_t(j)].x();
        const double h = legs[size_t(j)].y();
        const double z = legs[size_t(j)].z();
        addBox(modelNode, caseColor, 0.055, h, 0.055, x, h / 2 + 0.035, z, 0.012)->name =
            QStringLiteral("piano.leg.") + QString::number(j);
        addCylinder(modelNode, chrome, 0.035, 0.035, QVector3D(float(x), 0.03f, float(z)))->name =
            QStringLiteral("piano.caster.") + QString::number(j);
    }
    addBox(modelNode, caseColor, 0.98, 0.06, 0.15, 0, 0.885, -0.22, 0.012)->name =
        QStringLiteral("piano.key-shelf");
    for (const double x : {-0.47, 0.47})
        addBox(modelNode, caseColor, 0.04, 0.075, 0.15, x, 0.925, -0.22, 0.012)->name =
            QStringLiteral("piano.cheek-block");
    addKeyRow(modelNode, harpsichord ? 61 : 88, 0.9, 0.93, -0.205, 0.1, QStringLiteral("keyboard"));

    // The inside is built for a harpsichord regardless of its lid, but for a piano only when the
    // lid is raised.
    if (harpsichord || openLid) {
        addBox(modelNode, wood, 0.72, 0.008, 0.46, -0.03, 0.97, 0.1, 0.012)->name =
            QStringLiteral("piano.soundboard");
        // The far ends are drawn in to 0.75 of x, so the strings converge towards the narrower
        // tail: the first runs from x = -0.35 to about -0.26.
        for (int i = 0; i < 28; ++i) {
            const double x = -0.35 + 0.025 * i;
            addSegment(modelNode, chrome, QStringLiteral("piano.string.") + QString::number(i),
                       QVector3D(float(x), 0.982f, -0.12f),
                       QVector3D(float(0.75 * x), 0.982f, float(0.25 + 0.004 * i)), 0.0015);
        }
    }

    Scene3DNode* lid =
        modelNode->addChild(openLid ? QStringLiteral("piano.open-lid") : QStringLiteral("piano.closed-lid"));
    // This node is the hinge line, and the shape inside is shifted back by the same 0.44 so that
    // the closed lid lines up with the case. Without the pair of offsets the lid would turn about
    // the middle of the piano.
    lid->position = QVector3D(-0.44f, 1.0f, 0);
    Scene3DNode* lidShape = addExtrusion(lid, caseColor, outline, 0.025);
    lidShape->position = QVector3D(0.44f, 0, 0);
    lidShape->setEulerAngles(layFlat, 0, 0);
    if (openLid) {
        constexpr double lidAngle = 0.62;
        lid->setEulerAngles(0, 0, float(lidAngle));
        // The prop meets the raised lid 0.86 from the hinge.
        const double propX = -0.44 + 0.86 * std::cos(lidAngle);
        // With the angle 0.62 the prop stands at x = -0.44 + 0.70 = 0.26 and rises to about 1.50.
        // Angle and hinge position feed both values, so the prop follows the lid only while they
        // agree with the node above.
        const double propTop = 1.0 + 0.86 * std::sin(lidAngle);
        addSegment(modelNode, wood, QStringLiteral("piano.lid-prop"), QVector3D(float(propX), 0.97f, 0.1f),
                   QVector3D(float(propX), float(propTop), 0.1f), 0.013);
    }

    if (harpsichord) {
        const double stops[] = {0.01, 0.09, 0.17};
        for (int j = 0; j < 3; ++j)
            addCylinder(modelNode, ivory, 0.018, 0.025, QVector3D(0.43f, 0.96f, float(stops[j])))->name =
                QStringLiteral("harpsichord.hand-stop.") + QString::number(j);
        // Everything after this return belongs to the piano alone.
        return;
    }
    for (const float x : {-0.14f, 0.14f})
        addSegment(modelNode, black, QStringLiteral("piano.pedal-lyre"), QVector3D(x, 0.87f, -0.13f),
                   QVector3D(x, 0.12f, -0.18f), 0.018);
    addBox(modelNode, black, 0.36, 0.035, 0.055, 0, 0.115, -0.18, 0.012)->name =
        QStringLiteral("piano.pedal-axle");
    for (const double x : {-0.1, 0.0, 0.1})
        addBox(modelNode, bronze, 0.045, 0.025, 0.14, x, 0.09, -0.25, 0.012)->name =
            QStringLiteral("piano.pedal");
}

// Works in two passes: the first counts white keys to find their pitch, the second places the
// keys. Index 0 is taken as a C. For 61 keys over 0.9 there are 36 white keys, so the pitch is
// 0.025.
void Stage3DModels::addKeyRow(Scene3DNode* parent, int keys, double span, double y, double z,
                              double whiteLength, const QString& prefix)
{
    // Key 0 is white, so one key or more guarantees a white count of at least one and the division
    // for the pitch is sound.
    if (keys < 1) return;
    const auto isBlack = [](int i) {
        const int step = i % 12;
        return step == 1 || step == 3 || step == 6 || step == 8 || step == 10;
    };
    int whiteCount = 0;
    for (int i = 0; i < keys; ++i)
        whiteCount += isBlack(i) ? 0 : 1;
    const double left = -span / 2;
    const double pitch = span / whiteCount;
    const QString whiteName = prefix + QStringLiteral(".white-key.");
    const QString blackName = prefix + QStringLiteral(".black-key.");
    int white = 0;
    // This counter hides the member colour of the same name, which is why the box below asks for
    // this->black.
    int black = 0;
    for (int i = 0; i < keys; ++i) {
        // The counter white holds the number of white keys already placed, so white * pitch is the
        // right edge of the last one. In the 61-key row the first black key is centred at -0.45 +
        // 0.025 = -0.425.
        if (isBlack(i)) {
            // On the boundary between the white keys before and after it.
            addBox(parent, this->black, 0.58 * pitch, 0.025, 0.59 * whiteLength, left + white * pitch,
                   y + 0.022, z + 0.2 * whiteLength, 0.001)
                ->name = blackName + QString::number(black);
            ++black;
        } else {
            // The half pitch centres the key in its slot, and the 0.94 leaves a thin gap between
            // neighbours.
            addBox(parent, ivory, 0.94 * pitch, 0.014, whiteLength, left + (white + 0.5) * pitch, y, z, 0.001)
                ->name = whiteName + QString::number(white);
            ++white;
        }
    }
}

} // namespace rivora
