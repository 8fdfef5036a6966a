// Models chosen by the whole asset identifier: backline rigs and stands,
// staging furniture, the teleprompter and the wireless receiver and
// transmitter. Each is built under a node named "equipment." + slug.

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <functional>

namespace rivora {

namespace {

// Single-precision pi for the Euler angles below, which are in radians, so pi / 2 is a quarter
// turn.
constexpr float pi = float(M_PI);

// Narrows once here so that the builders can mix double literals and computed offsets in a point
// without a cast on each coordinate.
QVector3D v(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

// Numbers repeated parts from zero, so the prefix "guitar-stand.slot." with index 2 gives
// "guitar-stand.slot.2". The prefix has to bring its own trailing dot.
QString indexed(const char* prefix, int index)
{
    return QLatin1String(prefix) + QString::number(index);
}

// ---- Wireless devices, furniture and the teleprompter ----

double addWirelessReceiver(Stage3DModels& k, Scene3DNode* n)
{
    // Boxes take three sizes and then the centre, with y up and the floor at 0. This enclosure is
    // 0.11 high around y 0.075, so it spans 0.02 to 0.13, and parts meant to lie on top of it need
    // a y just above 0.13.
    k.addBox(n, k.charcoal, 0.91, 0.11, 0.83, 0, 0.075, 0)->name = QStringLiteral("receiver.enclosure");
    k.addBox(n, k.black, 0.95, 0.1, 0.025, 0, 0.075, 0.43);
    k.addBox(n, k.shell, 0.33, 0.055, 0.008, -0.12, 0.08, 0.448);
    // Cylinders stand along y by default. The quarter turn about x points this knob along z, out
    // of the front face.
    k.addCylinder(n, k.chrome, 0.036, 0.035, v(0.3, 0.08, 0.46))->setEulerAngles(pi / 2, 0, 0);
    // The sign of s picks the side. Scaling it by 0.9 at the upper end leans each antenna inwards,
    // from x 0.46 at the base to 0.414 at the tip.
    for (const double s : {-0.46, 0.46}) {
        k.addTube(n, k.black, v(s, 0.09, -0.33), v(0.9 * s, 0.39, -0.39), 0.012);
        k.addBox(n, k.chrome, 0.07, 0.09, 0.03, s, 0.075, 0.43);
    }
    // Seven vent slits, 0.04 apart from x 0.1 to 0.34, centred at y 0.132 so that they show above
    // the enclosure's top at 0.13.
    for (int i = 0; i < 7; ++i)
        k.addBox(n, k.black, 0.018, 0.003, 0.3, 0.1 + 0.04 * i, 0.132, -0.08);
    // The height that addAssetModel passes on to its caller. It has to clear the antenna tips at y
    // 0.39, not just the enclosure, so change it together with the tallest part.
    return 0.41;
}

double addBodypackTransmitter(Stage3DModels& k, Scene3DNode* n)
{
    k.addBox(n, k.charcoal, 0.58, 0.12, 0.72, 0, 0.08, 0, 0.025)->name =
        QStringLiteral("transmitter.bodypack");
    k.addBox(n, k.shell, 0.32, 0.004, 0.2, 0, 0.143, 0.09);
    // Spans y 0.017 to 0.029 while the body starts at 0.02, so the clip shows 0.003 below the
    // underside.
    k.addBox(n, k.chrome, 0.32, 0.012, 0.38, 0, 0.023, 0)->name = QStringLiteral("transmitter.belt-clip");
    k.addTube(n, k.black, v(-0.2, 0.14, -0.27), v(-0.23, 0.29, -0.31), 0.013);
    k.addCylinder(n, k.chrome, 0.035, 0.025, v(0.16, 0.15, -0.25));
    for (const double x : {-0.1, 0.1})
        k.addCylinder(n, k.black, 0.025, 0.008, v(x, 0.149, 0.26));
    k.addBox(n, k.black, 0.44, 0.003, 0.006, 0, 0.143, -0.1);
    return 0.31;
}

double addPianoBench(Stage3DModels& k, Scene3DNode* n)
{
    for (const double x : {-0.39, 0.39})
        for (const double z : {-0.24, 0.24})
            k.addBox(n, k.wood, 0.065, 0.43, 0.065, x, 0.23, z);
    k.addBox(n, k.wood, 0.92, 0.075, 0.62, 0, 0.44, 0);
    // The cushion's bottom, 0.525 - 0.0475, equals the top of the wooden frame, 0.44 + 0.0375;
    // both are 0.4775. Moving or resizing one means adjusting the other.
    k.addBox(n, k.black, 0.96, 0.095, 0.66, 0, 0.525, 0, 0.035)->name = QStringLiteral("piano-bench.cushion");
    // A quarter turn about z lays the cylinders along x, so they stick out of the two ends of the
    // frame as knobs.
    for (const double x : {-0.49, 0.49})
        k.addCylinder(n, k.black, 0.055, 0.055, v(x, 0.44, 0))->setEulerAngles(0, 0, pi / 2);
    return 0.58;
}

double addUpholsteredSeat(Stage3DModels& k, Scene3DNode* n, const QString& slug)
{
    // Sofa and armchair share the same frame, back and arms, at the same overall width. The slug
    // changes only the number of cushions and the prefix of their names, and any slug other than
    // "sofa" gives one seat.
    const int seats = slug == QLatin1String("sofa") ? 3 : 1;
    for (const double x : {-0.38, 0.38})
        for (const double z : {-0.34, 0.34})
            k.addBox(n, k.wood, 0.08, 0.15, 0.08, x, 0.08, z);
    k.addBox(n, k.charcoal, 0.94, 0.19, 0.84, 0, 0.235, 0, 0.035);
    k.addBox(n, k.shell, 0.94, 0.51, 0.16, 0, 0.58, -0.35, 0.045);
    for (const double x : {-0.42, 0.42})
        k.addBox(n, k.shell, 0.16, 0.37, 0.8, x, 0.445, 0, 0.045);
    // The 0.67 between the arms is shared out equally. For a sofa w is about 0.223 and the centres
    // fall at -0.223, 0 and 0.223; for an armchair the single centre is 0.67 * 0.5 - 0.335 = 0.
    // The 0.335 is half of 0.67 and must change with it.
    const double w = 0.67 / seats;
    for (int i = 0; i < seats; ++i) {
        const double x = w * (i + 0.5) - 0.335;
        // Taking 0.012 off the width leaves a visible seam between neighbouring cushions. The name
        // carries the slug, as in "sofa.seat.2".
        k.addBox(n, k.shell, w - 0.012, 0.13, 0.61, x, 0.39, 0.065, 0.035)->name =
            slug + QStringLiteral(".seat.") + QString::number(i);
        k.addBox(n, k.shell, w - 0.012, 0.32, 0.1, x, 0.61, -0.245, 0.035);
    }
    return 0.86;
}

double addLectern(Stage3DModels& k, Scene3DNode* n)
{
    k.addBox(n, k.charcoal, 0.75, 0.045, 0.78, 0, 0.025, 0);
    k.addBox(n, k.wood, 0.22, 0.98, 0.27, 0, 0.53, -0.03)->name = QStringLiteral("lectern.column");
    k.addBox(n, k.wood, 0.52, 0.025, 0.36, 0, 0.72, 0.03);
    // The plate and its ledge hang under one tilted node, so their coordinates are local to the
    // sloping surface and they stay aligned if the angle changes.
    Scene3DNode* surface = n->addChild(QStringLiteral("lectern.reading-surface"));
    surface->position = v(0, 1.06, 0);
    surface->setEulerAngles(-0.22f, 0, 0);
    k.addBox(surface, k.wood, 0.94, 0.045, 0.78, 0, 0, 0);
    k.addBox(surface, k.charcoal, 0.89, 0.045, 0.025, 0, 0.04, 0.37);
    return 1.2;
}

double addWardrobeRack(Stage3DModels& k, Scene3DNode* n)
{
    k.addCasterWheels(n, 0.42, 0.37);
    for (const double s : {-0.43, 0.43})
        k.addTube(n, k.chrome, v(s, 0.15, 0), v(s, 1.68, 0), 0.022);
    k.addTube(n, k.chrome, v(-0.43, 1.68, 0), v(0.43, 1.68, 0), 0.025);
    for (const double s : {-0.43, 0.43})
        k.addBox(n, k.charcoal, 0.06, 0.035, 0.85, s, 0.15, 0);
    // Seven slats form the bottom shelf, from z -0.33 to 0.33, running between the two end bars at
    // x -0.43 and 0.43.
    for (int i = 0; i < 7; ++i) {
        const double z = -0.33 + 0.11 * i;
        k.addTube(n, k.chrome, v(-0.43, 0.19, z), v(0.43, 0.19, z), 0.011);
    }
    // Five hangers, 0.14 apart and centred on the rail. Each node stays at the origin and only
    // groups its parts, so the tube coordinates are those of the whole rack.
    for (int i = 0; i < 5; ++i) {
        const double x = -0.28 + 0.14 * i;
        Scene3DNode* hanger = n->addChild(indexed("wardrobe-rack.hanger.", i));
        // The hook starts at the rail's height, 1.68. The two arms and the lower bar then close a
        // triangle in the y-z plane, at right angles to the rail, so raising the rail means
        // raising all four tubes.
        k.addTube(hanger, k.chrome, v(x, 1.68, 0), v(x, 1.56, 0), 0.007);
        k.addTube(hanger, k.wood, v(x, 1.56, 0), v(x, 1.4, -0.26), 0.009);
        k.addTube(hanger, k.wood, v(x, 1.56, 0), v(x, 1.4, 0.26), 0.009);
        k.addTube(hanger, k.chrome, v(x, 1.4, -0.26), v(x, 1.4, 0.26), 0.007);
    }
    return 1.72;
}

double addTeleprompter(Stage3DModels& k, Scene3DNode* n)
{
    k.addBox(n, k.black, 0.86, 0.05, 0.86, 0, 0.025, 0);
    k.addCylinder(n, k.chrome, 0.035, 0.95, v(0, 0.51, -0.1));
    k.addCylinder(n, k.black, 0.055, 0.08, v(0, 0.73, -0.1));
    // The monitor lies flat with its top at 1.01. The thin black screen below is centred at 1.014,
    // which puts its underside at 1.0115, just clear of the casing.
    k.addBox(n, k.charcoal, 0.8, 0.06, 0.64, 0, 0.98, 0)->name = QStringLiteral("teleprompter.monitor");
    k.addBox(n, k.black, 0.69, 0.005, 0.52, 0, 1.014, 0);
    // The pointer is kept because this box needs both a rotation and a name. It is tipped by 45
    // degrees, between the flat screen underneath and the hood above.
    Scene3DNode* glass = k.addBox(n, k.shell, 0.8, 0.014, 0.7, 0, 1.2, -0.02, 0);
    glass->setEulerAngles(-pi / 4, 0, 0);
    glass->name = QStringLiteral("teleprompter.beam-splitter");
    for (const double x : {-0.42, 0.42})
        k.addBox(n, k.black, 0.025, 0.36, 0.56, x, 1.18, -0.04)->setEulerAngles(-pi / 8, 0, 0);
    k.addBox(n, k.black, 0.88, 0.035, 0.56, 0, 1.46, -0.04)->name = QStringLiteral("teleprompter.hood");
    // Two thin tubes share the point (0.08, 0.06, -0.23), so they read as one cable that drops
    // from the monitor and then runs out along the base.
    k.addTube(n, k.black, v(0.08, 0.97, -0.23), v(0.08, 0.06, -0.23), 0.009);
    k.addTube(n, k.black, v(0.08, 0.06, -0.23), v(0.4, 0.025, -0.34), 0.009);
    return 1.52;
}

// ---- Backline rigs and stands ----

double addKeyboardStand(Stage3DModels& k, Scene3DNode* n, const QString& slug)
{
    // Only the end of the slug is tested, and anything that ends in neither word gets one tier.
    // The test needs a slug without the identifier's ".v1" tail.
    const int tiers = slug.endsWith(QLatin1String("triple"))   ? 3
                      : slug.endsWith(QLatin1String("double")) ? 2
                                                               : 1;
    for (const double s : {-0.39, 0.39}) {
        k.addBox(n, k.black, 0.1, 0.045, 0.96, s, 0.027, 0);
        k.addTube(n, k.charcoal, v(s, 0.05, 0.36), v(s, 0.86, -0.2), 0.028);
        k.addTube(n, k.charcoal, v(s, 0.05, -0.36), v(s, 0.86, -0.2), 0.022);
        // Extra uprights for the upper tiers, reaching just past the top one: 1.19 for two tiers
        // and 1.49 for three, against tier heights of 1.18 and 1.48. The 0.3 step is repeated in
        // the tier position and in the returned height, so all three must change together.
        if (tiers > 1) k.addTube(n, k.chrome, v(s, 0.83, -0.2), v(s, 0.89 + 0.3 * (tiers - 1), -0.35), 0.024);
    }
    k.addTube(n, k.charcoal, v(-0.39, 0.46, 0.08), v(0.39, 0.46, 0.08), 0.024);
    for (int i = 0; i < tiers; ++i) {
        Scene3DNode* tier = n->addChild(indexed("keyboard-stand.tier.", i));
        tier->position = v(0, 0.88 + 0.3 * i, 0);
        // Each higher tier sits 0.1 further back. The shift goes into the boxes and not into the
        // tier node, whose own z stays 0.
        const double zi = -0.1 * i;
        for (const double s : {-0.39, 0.39}) {
            k.addBox(tier, k.charcoal, 0.065, 0.035, 0.7, s, 0, zi);
            k.addBox(tier, k.black, 0.08, 0.018, 0.1, s, 0.024, zi - 0.27);
            k.addBox(tier, k.black, 0.08, 0.018, 0.1, s, 0.024, zi + 0.27);
            k.addBox(tier, k.black, 0.07, 0.065, 0.04, s, 0.035, zi + 0.33);
        }
    }
    return 0.96 + 0.3 * (tiers - 1);
}

double addSingleInstrumentStand(Stage3DModels& k, Scene3DNode* n, const QString& slug)
{
    // Three variants, with the guitar stand as the fallback for any other slug. The neck height
    // chosen here also places the yoke and sets the returned height: 1.2 for cello, 0.7 for
    // saxophone and 0.88 for guitar.
    const bool cello = slug == QLatin1String("cello-stand");
    const bool saxophone = slug == QLatin1String("saxophone-stand");
    const double neck = cello ? 1.1 : saxophone ? 0.6 : 0.78;
    if (saxophone) {
        k.addTripodStand(n, 0, -0.12f, 0.6f, 0.43f);
    } else {
        // Two front legs here and a rear leg after the loop all meet at (0, 0.63, -0.1). The post
        // and the collar use the same x and z, so moving the joint means editing each of them.
        for (const double s : {-0.32, 0.32}) {
            k.addBox(n, k.black, 0.1, 0.05, 0.12, s, 0.025, 0.31);
            k.addTube(n, k.charcoal, v(s, 0.035, 0.31), v(0, 0.63, -0.1), 0.03);
        }
        k.addTube(n, k.charcoal, v(0, 0.035, -0.44), v(0, 0.63, -0.1), 0.03);
        k.addBox(n, k.black, 0.1, 0.05, 0.12, 0, 0.025, -0.44);
        k.addTube(n, k.charcoal, v(0, 0.48, -0.1), v(0, neck, -0.1), 0.026);
        k.addCylinder(n, k.black, 0.045, 0.07, v(0, 0.6, -0.1));
        if (cello) k.addBox(n, k.black, 0.26, 0.16, 0.1, 0, 0.48, -0.04, 0.025);
    }
    // The guitar variant uses the name that addMultipleGuitarStand gives its first slot, so slot 0
    // has the same name on single, triple and five-way stands.
    Scene3DNode* cradle = n->addChild(cello       ? QStringLiteral("cello-stand.cradle")
                                      : saxophone ? QStringLiteral("saxophone-stand.cradle")
                                                  : QStringLiteral("guitar-stand.slot.0"));
    if (saxophone) {
        Scene3DNode* cup = k.addTorus(cradle, k.black, 0.15, 0.025, v(0, 0.26, 0.12));
        cup->setEulerAngles(0.35f, 0, 0);
        cup->name = QStringLiteral("saxophone-stand.bell-cup");
        // The arm runs from the tripod's axis at z -0.12 to the centre of the bell cup, so its end
        // point has to follow the cup's position.
        k.addTube(n, k.charcoal, v(0, 0.28, -0.12), v(0, 0.26, 0.12), 0.025);
        k.addNeckYoke(n, 0, neck, -0.1, 0.2);
    } else {
        for (const double s : {-0.22, 0.22}) {
            k.addTube(cradle, k.charcoal, v(s, 0.2, -0.12), v(s, 0.18, 0.25), 0.025);
            k.addTube(cradle, k.black, v(s, 0.18, 0.25), v(s, 0.25, 0.31), 0.032);
        }
        k.addNeckYoke(cradle, 0, neck, -0.1, cello ? 0.24 : 0.16);
    }
    if (cello) k.addTube(n, k.chrome, v(0, 0.8, -0.12), v(0.25, 0.8, -0.12), 0.012);
    return neck + 0.1;
}

double addMultipleGuitarStand(Stage3DModels& k, Scene3DNode* n, const QString& slug)
{
    // Any slug that does not end in "five" gets three slots.
    const int slots = slug.endsWith(QLatin1String("five")) ? 5 : 3;
    for (const double s : {-0.45, 0.45}) {
        k.addBox(n, k.black, 0.075, 0.045, 0.91, s, 0.025, 0);
        k.addTube(n, k.charcoal, v(s, 0.05, -0.3), v(s, 0.76, -0.3), 0.024);
        k.addTube(n, k.charcoal, v(s, 0.04, 0.35), v(s, 0.56, -0.3), 0.02);
    }
    for (const double z : {-0.12, 0.29})
        k.addTube(n, k.black, v(-0.45, 0.16, z), v(0.45, 0.16, z), 0.028);
    k.addTube(n, k.black, v(-0.45, 0.75, -0.3), v(0.45, 0.75, -0.3), 0.026);
    for (int i = 0; i < slots; ++i) {
        // Spreads the slots evenly from -0.35 to 0.35: steps of 0.35 for three and 0.175 for five.
        // The leading 0.7 keeps the division in floating point, and there must be at least two
        // slots or it becomes zero over zero.
        const double x = -0.35 + 0.7 * i / (slots - 1);
        Scene3DNode* slot = n->addChild(indexed("guitar-stand.slot.", i));
        k.addNeckYoke(slot, x, 0.75, -0.27, 0.11);
        // Two rails, 0.055 either side of the slot's centre, carry the body. With five slots the
        // centres are 0.175 apart, which leaves 0.065 between the rail centres of neighbouring
        // slots.
        k.addBox(slot, k.black, 0.025, 0.08, 0.48, x - 0.055, 0.18, 0.1);
        k.addBox(slot, k.black, 0.025, 0.08, 0.48, x + 0.055, 0.18, 0.1);
    }
    return 0.85;
}

double addDeviceStand(Stage3DModels& k, Scene3DNode* n, const QString& slug)
{
    const bool tablet = slug == QLatin1String("tablet-stand");
    k.addTripodStand(n, 0, 0, 1.0f, 0.42f);
    k.addCylinder(n, k.black, 0.035, 0.08, v(0, 0.8, 0));
    k.addTube(n, k.chrome, v(0, 0.98, 0), v(0, 1.16, 0.08), 0.018);
    // Both variants share the tripod and this tilted head. The node starts without a name because
    // each branch below names it after what it holds. Parts added to it use coordinates local to
    // the tilt.
    Scene3DNode* head = n->addChild();
    head->position = v(0, 1.17, 0.08);
    // About 49 degrees for a tablet, which is held up to be read, and about 7 degrees for the
    // nearly flat laptop tray.
    head->setEulerAngles(tablet ? -0.85f : -0.12f, 0, 0);
    if (tablet) {
        k.addBox(head, k.charcoal, 0.62, 0.025, 0.045, 0, -0.025, 0);
        k.addTube(head, k.chrome, v(0, -0.025, -0.3), v(0, -0.025, 0.3), 0.014);
        k.addSphere(head, k.black, 0.035, v(0, -0.045, 0));
        for (const double x : {-0.31, 0.31})
            k.addBox(head, k.charcoal, 0.045, 0.035, 0.64, x, 0, 0);
        for (const double z : {-0.3, 0.3})
            k.addBox(head, k.charcoal, 0.64, 0.035, 0.045, 0, 0, z);
        for (const double x : {-0.28, 0.28})
            for (const double z : {-0.26, 0.26})
                k.addBox(head, k.black, 0.1, 0.055, 0.08, x, 0.035, z);
        head->name = QStringLiteral("tablet-stand.empty-clamp");
        // Returns early with its own height, since the steeply tilted frame reaches higher than
        // the tray built below for every other slug.
        return 1.47;
    }
    for (const double x : {-0.4, 0.4})
        k.addBox(head, k.charcoal, 0.05, 0.025, 0.74, x, 0, 0);
    // Five bars 0.065 deep, set 0.17 apart from z -0.34 to 0.34, leave open gaps of 0.105 between
    // them.
    for (int i = 0; i < 5; ++i)
        k.addBox(head, k.charcoal, 0.84, 0.025, 0.065, 0, 0, -0.34 + 0.17 * i);
    for (const double x : {-0.3, 0.3})
        k.addBox(head, k.black, 0.1, 0.055, 0.04, x, 0.035, 0.35);
    head->name = QStringLiteral("laptop-stand.ventilated-tray");
    return 1.27;
}

double addAmpStand(Stage3DModels& k, Scene3DNode* n)
{
    // Builds two identical side frames, which only the cross tube after the loop joins.
    for (const double s : {-0.36, 0.36}) {
        k.addBox(n, k.black, 0.08, 0.04, 0.94, s, 0.022, 0);
        k.addTube(n, k.charcoal, v(s, 0.04, 0.37), v(s, 0.43, -0.19), 0.026);
        k.addTube(n, k.charcoal, v(s, 0.04, -0.37), v(s, 0.31, 0.13), 0.026);
        // These three black tubes share their end points and form one bent profile: a front lip, a
        // seat and a back rest. Moving a joint means changing it in both tubes that meet there.
        k.addTube(n, k.black, v(s, 0.25, 0.24), v(s, 0.41, -0.3), 0.034);
        k.addTube(n, k.black, v(s, 0.41, -0.3), v(s, 0.78, -0.14), 0.034);
        k.addTube(n, k.black, v(s, 0.25, 0.24), v(s, 0.34, 0.27), 0.034);
    }
    k.addTube(n, k.charcoal, v(-0.36, 0.23, 0.22), v(0.36, 0.23, 0.22), 0.022);
    return 0.82;
}

double addHardwareTrunk(Stage3DModels& k, Scene3DNode* n)
{
    k.addCasterWheels(n, 0.4, 0.36);
    k.addBox(n, k.charcoal, 0.98, 0.35, 0.94, 0, 0.31, 0)->name = QStringLiteral("hardware-case.trunk");
    k.addBox(n, k.black, 0.98, 0.1, 0.94, 0, 0.54, 0);
    // Rails near the bottom of the body, at the seam and near the top of the lid. The body ends at
    // 0.485 and the lid starts at 0.49. The frame is 0.01 larger than the case in both directions,
    // so the rails stand out from the walls. Passing nullopt leaves the colour to addRailFrame.
    for (const double y : {0.145, 0.49, 0.585})
        k.addRailFrame(n, std::nullopt, y, 0.99, 0.95);
    for (const double x : {-0.47, 0.47})
        for (const double z : {-0.44, 0.44})
            k.addBox(n, k.chrome, 0.035, 0.43, 0.035, x, 0.37, z);
    // The latch plates span y 0.42 to 0.52 and so bridge the seam between body and lid. The
    // handles sit lower, on the body alone.
    for (const double s : {-0.28, 0.28}) {
        k.addBox(n, k.chrome, 0.09, 0.1, 0.025, s, 0.47, 0.48);
        k.addBox(n, k.black, 0.12, 0.06, 0.015, s, 0.32, 0.48);
        k.addTube(n, k.chrome, v(s - 0.04, 0.32, 0.5), v(s + 0.04, 0.32, 0.5), 0.012);
    }
    return 0.61;
}

double addRoadCase(Stage3DModels& k, Scene3DNode* n, const QString& slug)
{
    // Any slug other than "bass-boat" gives the guitar version, with four slots and lower walls.
    const bool basses = slug == QLatin1String("bass-boat");
    const int slots = basses ? 3 : 4;
    k.addCasterWheels(n, 0.41, 0.38);
    k.addBox(n, k.charcoal, 0.98, 0.13, 0.96, 0, 0.19, 0);
    const double wallHeight = basses ? 0.67 : 0.52;
    // Height and centre go together so that both walls start inside the deck, whose top is 0.255:
    // 0.56 - 0.335 = 0.225 for basses and 0.48 - 0.26 = 0.22 for guitars. Changing one value alone
    // lifts the wall off the deck or sinks it.
    const double wallY = basses ? 0.56 : 0.48;
    for (const double x : {-0.46, 0.46})
        k.addBox(n, k.charcoal, 0.065, wallHeight, 0.94, x, wallY, 0);
    k.addBox(n, k.charcoal, 0.92, 0.34, 0.05, 0, 0.42, -0.45);
    k.addRailFrame(n, std::nullopt, 0.25, 0.98, 0.96);
    for (int i = 0; i < slots; ++i) {
        // Three slots fall at -0.33, 0 and 0.33; four fall at -0.33, -0.11, 0.11 and 0.33. As with
        // the guitar stands, a single slot would divide zero by zero.
        const double x = -0.33 + 0.66 * i / (slots - 1);
        Scene3DNode* slot = n->addChild(indexed("boat.slot.", i));
        k.addBox(slot, k.black, 0.025, 0.08, 0.65, x - 0.065, 0.29, 0);
        k.addBox(slot, k.black, 0.025, 0.08, 0.65, x + 0.065, 0.29, 0);
        // The instrument gets a node of its own because it is turned and scaled unevenly; applied
        // to the slot, that transform would distort the rails and the neck block too.
        Scene3DNode* instrument = slot->addChild();
        instrument->position = v(x, 0.29, 0);
        instrument->setEulerAngles(0, pi / 2, 0);
        instrument->scale = QVector3D(0.6f, basses ? 0.92f : 0.75f, 0.7f);
        // The guitar boat alternates, with electric guitars in slots 0 and 2 and acoustic ones in
        // slots 1 and 3.
        const BuiltInSymbolShape shape = basses       ? BuiltInSymbolShape::bassGuitar
                                         : i % 2 == 0 ? BuiltInSymbolShape::electricGuitar
                                                      : BuiltInSymbolShape::acousticGuitar;
        k.addStringInstrument(instrument, shape, false);
        k.addBox(slot, k.black, 0.1, 0.045, 0.11, x, basses ? 0.88 : 0.72, -0.29);
    }
    return basses ? 1.59 : 1.35;
}

double addDrumRug(Stage3DModels& k, Scene3DNode* n)
{
    // The layers are stacked by tiny steps: the fabric's top is at 0.015, the border is centred at
    // 0.016 and the corner marks start at 0.019. Surfaces at exactly the same height would flicker
    // against each other.
    k.addBox(n, k.charcoal, 0.99, 0.012, 0.99, 0, 0.009, 0, 0.004)->name = QStringLiteral("drum-rug.fabric");
    k.addRailFrame(n, k.black, 0.016, 0.97, 0.97);
    for (const double x : {-0.42, 0.42})
        for (const double z : {-0.42, 0.42}) {
            // Two strips crossing at the same centre make a plus sign in each corner.
            k.addBox(n, k.ivory, 0.065, 0.002, 0.008, x, 0.02, z, 0);
            k.addBox(n, k.ivory, 0.008, 0.002, 0.065, x, 0.02, z, 0);
        }
    return 0.025;
}

double addDrumShield(Stage3DModels& k, Scene3DNode* n)
{
    // The shield's footprint seen from above, listed from one end to the other. The second
    // coordinate of each point is the scene's z, not its height.
    const QPointF points[] = {{-0.49, -0.37}, {-0.39, 0.15}, {-0.16, 0.42},
                              {0.16, 0.42},   {0.39, 0.15},  {0.49, -0.37}};
    const QColor panelColor = QColor::fromRgbF(0.57f, 0.76f, 0.81f, 1);
    // Six points give five panels. The bound has to stay one below the number of points because
    // the body reads points[i + 1].
    for (int i = 0; i < 5; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[i + 1];
        Scene3DNode* panel = n->addChild(indexed("drum-shield.panel.", i));
        // A panel is drawn as an outline only, with tubes at the bottom and top and one up each
        // side. Neighbours both draw the upright at their shared point, so each panel node holds a
        // complete outline.
        for (const double y : {0.06, 1.65})
            k.addTube(panel, panelColor, v(a.x(), y, a.y()), v(b.x(), y, b.y()), 0.007);
        for (const QPointF p : {a, b})
            k.addTube(panel, panelColor, v(p.x(), 0.06, p.y()), v(p.x(), 1.65, p.y()), 0.006);
    }
    // Feet and hinges belong to the points and not to the panels, so they are added once per point
    // directly under the model's node.
    for (const QPointF p : points) {
        k.addBox(n, k.black, 0.055, 0.035, 0.15, p.x(), 0.025, p.y());
        for (const double y : {0.25, 0.85, 1.45})
            k.addBox(n, k.charcoal, 0.025, 0.075, 0.025, p.x(), y, p.y());
    }
    return 1.67;
}

double addInstrumentWorkstation(Stage3DModels& k, Scene3DNode* n)
{
    k.addCasterWheels(n, 0.4, 0.37);
    for (const double x : {-0.43, 0.43})
        k.addBox(n, k.chrome, 0.045, 0.9, 0.045, x, 0.55, -0.34);
    k.addBox(n, k.charcoal, 0.96, 0.04, 0.88, 0, 0.18, 0)->name = QStringLiteral("workstation.pedal-shelf");
    k.addBox(n, k.wood, 0.96, 0.05, 0.85, 0, 0.9, 0);
    for (const double x : {-0.24, 0.24})
        k.addBox(n, k.chrome, 0.035, 0.55, 0.055, x, 0.6, -0.28);
    k.addBox(n, k.black, 0.55, 0.035, 0.05, 0, 0.35, 0.18);
    k.addBox(n, k.charcoal, 0.57, 0.035, 0.4, 0, 0.37, 0.17);
    // The side plates reach from y 0.18, inside the pedal shelf, up to 0.37, inside the shelf that
    // carries the rack bay.
    for (const double x : {-0.26, 0.26})
        k.addBox(n, k.chrome, 0.025, 0.19, 0.3, x, 0.275, 0.17);
    k.addBox(n, k.charcoal, 0.48, 0.19, 0.28, 0, 0.48, 0.17)->name = QStringLiteral("workstation.rack-bay");
    // The front of the bay is at z 0.17 + 0.14 = 0.31, and these strips start at 0.312, just in
    // front of it.
    for (const double y : {0.43, 0.51})
        k.addBox(n, k.chrome, 0.44, 0.008, 0.01, 0, y, 0.317);
    // Rests exactly on the desk: its underside is 0.96 - 0.035 = 0.925, the same as the desk's
    // top, 0.9 + 0.025.
    k.addBox(n, k.charcoal, 0.43, 0.07, 0.48, 0.19, 0.96, 0.12)->name = QStringLiteral("workstation.mixer");
    // One pass for each mixer channel, adding a fader slot, its cap and a knob. The four x values
    // lie inside the mixer's width, which runs from -0.025 to 0.405.
    for (const double x : {0.05, 0.14, 0.23, 0.32}) {
        k.addBox(n, k.black, 0.012, 0.005, 0.24, x, 1.0, 0.16);
        k.addBox(n, k.ivory, 0.045, 0.012, 0.03, x, 1.01, 0.12);
        k.addCylinder(n, k.chrome, 0.015, 0.018, v(x, 1.01, -0.04));
    }
    k.addTube(n, k.chrome, v(-0.24, 0.91, -0.23), v(-0.24, 1.22, -0.23), 0.023);
    k.addBox(n, k.charcoal, 0.52, 0.025, 0.42, -0.18, 1.23, -0.23)->name =
        QStringLiteral("workstation.laptop-tray");
    return 1.26;
}

using AssetBuilder = std::function<double(Stage3DModels&, Scene3DNode*, const QString& slug)>;

// One row of the table. The identifier is a plain pointer, so it must refer to storage that
// outlives the table, as string literals do.
struct AssetModel {
    const char* assetID;
    AssetBuilder build;
};

// Adapts a builder that has no variants to the common signature by dropping the slug. The function
// pointer is captured by value, so the returned callable does not depend on this call's parameter.
AssetBuilder plain(double (*builder)(Stage3DModels&, Scene3DNode*))
{
    return [builder](Stage3DModels& k, Scene3DNode* n, const QString&) { return builder(k, n); };
}

// In the order they are tested; identifiers that share a builder follow
// one another and the builder tells them apart by the slug.
const std::vector<AssetModel>& assetModels()
{
    // Built on the first call and shared from then on, so the returned reference stays valid. A
    // new row that reuses a builder needs a slug which that builder recognises; otherwise it
    // silently gets the default variant, such as the single guitar stand.
    static const std::vector<AssetModel> models = {
        {"tvl.audio.io.wireless-receiver.v1", plain(addWirelessReceiver)},
        {"tvl.audio.io.wireless-transmitter.v1", plain(addBodypackTransmitter)},
        {"tvl.backline.rig.keyboard-stand-single.v1", addKeyboardStand},
        {"tvl.backline.rig.keyboard-stand-double.v1", addKeyboardStand},
        {"tvl.backline.rig.keyboard-stand-triple.v1", addKeyboardStand},
        {"tvl.backline.rig.guitar-stand-single.v1", addSingleInstrumentStand},
        {"tvl.backline.rig.cello-stand.v1", addSingleInstrumentStand},
        {"tvl.backline.rig.saxophone-stand.v1", addSingleInstrumentStand},
        {"tvl.backline.rig.guitar-stand-triple.v1", addMultipleGuitarStand},
        {"tvl.backline.rig.guitar-stand-five.v1", addMultipleGuitarStand},
        {"tvl.backline.rig.laptop-stand.v1", addDeviceStand},
        {"tvl.backline.rig.tablet-stand.v1", addDeviceStand},
        {"tvl.backline.rig.amp-stand.v1", plain(addAmpStand)},
        {"tvl.backline.rig.drum-hardware-case.v1", plain(addHardwareTrunk)},
        {"tvl.backline.rig.guitar-boat.v1", addRoadCase},
        {"tvl.backline.rig.bass-boat.v1", addRoadCase},
        {"tvl.backline.rig.drum-rug.v1", plain(addDrumRug)},
        {"tvl.backline.rig.drum-shield.v1", plain(addDrumShield)},
        {"tvl.backline.rig.instrument-workstation.v1", plain(addInstrumentWorkstation)},
        {"tvl.staging.furniture.piano-bench.v1", plain(addPianoBench)},
        {"tvl.staging.furniture.armchair.v1", addUpholsteredSeat},
        {"tvl.staging.furniture.sofa.v1", addUpholsteredSeat},
        {"tvl.staging.furniture.lectern.v1", plain(addLectern)},
        {"tvl.staging.furniture.wardrobe-rack.v1", plain(addWardrobeRack)},
        {"tvl.utility.production.teleprompter.v1", plain(addTeleprompter)},
    };
    return models;
}

} // namespace

QStringList Stage3DModels::assetModelIdentifiers()
{
    // Returned in table order, straight from the table that addAssetModel searches, so every
    // identifier listed here is one it can build.
    QStringList ids;
    for (const AssetModel& m : assetModels())
        ids.append(QLatin1String(m.assetID));
    return ids;
}

std::optional<double> Stage3DModels::addAssetModel(Scene3DNode* parent, const QString& assetID)
{
    for (const AssetModel& m : assetModels()) {
        // The match is on the whole identifier, including its version suffix, so a ".v2" needs a
        // row of its own.
        if (assetID != QLatin1String(m.assetID)) continue;
        const QString slug = assetSlug(assetID);
        // The model is assembled while still detached and joins the parent only when its builder
        // has returned. If a builder throws, the unique_ptr frees the partial model and the parent
        // is unchanged.
        auto node = std::make_unique<Scene3DNode>(QStringLiteral("equipment.") + slug);
        const double height = m.build(*this, node.get(), slug);
        // Ownership passes to the parent here and the local pointer becomes empty, so anything
        // that needs the node must come before this.
        parent->addChild(std::move(node));
        return height;
    }
    // An unknown identifier is not an error: nothing has been added to the parent, and the caller
    // can tell this from a height by the empty optional.
    return std::nullopt;
}

} // namespace rivora
