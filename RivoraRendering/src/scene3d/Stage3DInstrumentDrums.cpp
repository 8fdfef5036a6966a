// Drum kits, kick pedals and separately placed drum parts. Drums are built
// around their local y axis; the drummer sits at -z.

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>
#include <cmath>

namespace rivora {

namespace {

QColor greyOf(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white), 1);
}

QColor headGrey()
{
    return greyOf(0.82);
}

QColor padGrey()
{
    return greyOf(0.6);
}

QString indexed(const char* prefix, int i)
{
    return QLatin1String(prefix) + QString::number(i);
}

// Rings of the drums and cymbals: 32 segments round, 6 across the pipe.
constexpr int ringSegments = 32;
// Every torus call here passes this before the ring segments. Both are plain ints, so swapped
// arguments would still compile.
constexpr int pipeSegments = 6;

} // namespace

// Builds the drum about its own centre with its axis along local y and returns the node, so that a
// caller can turn the whole drum afterwards, as the kick drums do. Every child's name starts with
// the drum's name.
Scene3DNode* Stage3DModels::addDrumShell(Scene3DNode* parent, const QString& name, const QVector3D& at,
                                         const DrumShell& drum)
{
    Scene3DNode* node = parent->addChild(name);
    node->position = at;
    const double r = drum.radius;
    const double d = drum.depth;
    addCylinder(node, drum.shellColor, r, d, {})->name = name + QStringLiteral(".shell");
    // The +y end gets a head in any case, the -y end if `bottomHead` is set; a hoop goes on both
    // ends regardless.
    for (const int s : {-1, 1}) {
        if (s > 0 || drum.bottomHead)
            addCylinder(node, drum.headColor, 0.95 * r, 0.008, QVector3D(0, float(s * (d / 2 + 0.004)), 0))
                ->name = name + QStringLiteral(".head");
        addTorus(node, chrome, r, 0.008, QVector3D(0, float(s * d / 2), 0), pipeSegments, ringSegments);
    }
    // A radius of zero means no port. `portAt` is in the drum's own space and has to match the
    // depth: at depth 0.27 the head's outer face lies at 0.143, and a port at 0.145 shows through
    // it.
    if (drum.portRadius > 0)
        addCylinder(node, black, drum.portRadius, 0.009, drum.portAt)->name = name + QStringLiteral(".port");
    // The lugs take 76 percent of the depth but at least 0.02, which matters for the flat
    // rototoms: 0.76 of 0.025 would be 0.019.
    const double lugHeight = std::max(0.76 * d, 0.02);
    for (int j = 0; j < 8; ++j) {
        // Eight lugs, 45 degrees apart, centred on the shell's surface.
        const double a = j * M_PI / 4;
        addCylinder(node, chrome, 0.006, lugHeight,
                    QVector3D(float(r * std::sin(a)), 0, float(r * std::cos(a))))
            ->name = name + QStringLiteral(".lug.") + QString::number(j);
    }
    return node;
}

// All three rings lie at the one height the caller gives, which it chooses close to the cymbal's
// own centre.
void Stage3DModels::addLatheRings(Scene3DNode* parent, double radius, const QVector3D& at)
{
    for (const double k : {0.6, 0.81, 0.94})
        addTorus(parent, bronze, radius * k, 0.0015, at, pipeSegments, ringSegments);
}

// Adds a node at (`x`, 0, `z`) and builds everything relative to it, so a caller that wants
// another size puts the pedal below a scaled parent.
Scene3DNode* Stage3DModels::addKickPedal(Scene3DNode* parent, bool doublePedal, double x, double z)
{
    Scene3DNode* pedal = parent->addChild(doublePedal ? QStringLiteral("kick.double-pedal")
                                                      : QStringLiteral("kick.single-pedal"));
    pedal->position = QVector3D(float(x), 0, float(z));
    // The order matters: the last offset is taken as the main pedal below. The link shaft repeats
    // -0.23 and 0.2 as its ends, so change both places together.
    const std::vector<float> offsets = doublePedal ? std::vector<float>{-0.23f, 0.2f} : std::vector<float>{0};
    for (size_t i = 0; i < offsets.size(); ++i) {
        const float p = offsets[i];
        addBox(pedal, chrome, 0.15, 0.02, 0.48, p, 0.014, 0, 0.02 / 3);
        Scene3DNode* board = addBox(pedal, charcoal, 0.1, 0.028, 0.31, p, 0.055, -0.03, 0.028 / 3);
        board->setEulerAngles(-0.15f, 0, 0);
        board->name = indexed("kick.footboard.", int(i));
        // Two posts and a crossbar at 0.19 form the frame that the beater rods start from.
        for (const float s : {-0.055f, 0.055f})
            addSegment(pedal, chrome, {}, QVector3D(p + s, 0.02f, 0.18f), QVector3D(p + s, 0.19f, 0.18f),
                       0.008);
        addSegment(pedal, chrome, {}, QVector3D(p - 0.06f, 0.19f, 0.18f), QVector3D(p + 0.06f, 0.19f, 0.18f),
                   0.012);
    }
    // The main pedal, the last one, carries every beater.
    const float main = offsets.back();
    const int beaters = doublePedal ? 2 : 1;
    for (int k = 0; k < beaters; ++k) {
        // Two beaters sit 0.035 to either side of the main pedal's centre, at 0.165 and 0.235; a
        // single one sits on the centre.
        const float b = doublePedal ? main + 0.07f * float(k) - 0.035f : main;
        addSegment(pedal, chrome, {}, QVector3D(b, 0.18f, 0.18f), QVector3D(b, 0.37f, 0.27f), 0.006);
        addSphere(pedal, ivory, 0.033, QVector3D(b, 0.38f, 0.27f))->name = indexed("kick.beater.", k);
    }
    if (doublePedal)
        addSegment(pedal, chrome, QStringLiteral("kick.link-shaft"), QVector3D(-0.23f, 0.18f, 0.18f),
                   QVector3D(0.2f, 0.18f, 0.18f), 0.013);
    return pedal;
}

// Places every part below one layout node. The drums come from either the electronic or the
// acoustic builder, then hi-hat, crash, ride and throne are added for both. The variant's words
// are matched case-sensitively.
void Stage3DModels::addDrumKitModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    const QString& v = profile.variant;
    const bool electronic = v.contains(QLatin1String("electronic"));
    const bool hybrid = v.contains(QLatin1String("hybrid"));
    const bool doubleKick = v.contains(QLatin1String("double-kick"));
    const bool leftHanded = v.contains(QLatin1String("left-handed"));
    const bool compact = v.contains(QLatin1String("compact"));
    const bool jazz = !compact && v.contains(QLatin1String("jazz"));
    const bool small = compact || jazz;
    // Counts the drums and not the cymbals; the acoustic builder subtracts kicks, snare and floor
    // tom from it to get the rack toms.
    const int pieces = int(std::clamp<qint64>(profile.count, 4, 9));

    Scene3DNode* layout = modelNode->addChild(QStringLiteral("drum-kit.layout"));
    // One mirrored scale swaps the sides of the whole kit, so the positions below are written
    // once, for a right-handed player. A part added to `modelNode` instead would stay on its old
    // side.
    if (leftHanded) layout->scale = QVector3D(-1, 1, 1);

    // "electronic" wins: the piece count, "double-kick" and "hybrid" then have no effect. A small
    // kit still gets the smaller crash further down.
    if (electronic)
        addElectronicDrumKit(layout);
    else
        addAcousticDrums(layout, pieces, doubleKick, hybrid, small);

    // Cymbals: black pads of 0.012 on an electronic kit, bronze on an
    // acoustic one.
    const QColor cymbal = electronic ? black : bronze;
    const double thickness = electronic ? 0.012 : 0.025;

    Scene3DNode* hiHat = layout->addChild(QStringLiteral("drum-kit.hi-hat"));
    addPostStand(hiHat, QStringLiteral("drum-kit.hi-hat.stand"), -0.36, -0.21, 0.88, 0.09);
    addCone(hiHat, cymbal, 0.015, 0.1, thickness, QVector3D(-0.36f, 0.9f, -0.21f))->name =
        QStringLiteral("drum-kit.hi-hat.playing-surface");
    // The electronic hi-hat is a single pad with a cap. The acoustic one adds the lower cymbal,
    // the pull rod, a pedal and the lathe rings.
    if (electronic) {
        addCylinder(hiHat, black, 0.012, 0.04, QVector3D(-0.36f, 0.925f, -0.21f));
    } else {
        addCone(hiHat, bronze, 0.015, 0.1, 0.022, QVector3D(-0.36f, 0.86f, -0.21f))->name =
            QStringLiteral("drum-kit.hi-hat.lower-cymbal");
        addCylinder(hiHat, chrome, 0.009, 0.14, QVector3D(-0.36f, 0.95f, -0.21f));
        addBox(hiHat, black, 0.07, 0.025, 0.17, -0.36, 0.025, -0.33, 0.025 / 3)->name =
            QStringLiteral("hi-hat.pedal");
        addLatheRings(hiHat, 0.1, QVector3D(-0.36f, 0.896f, -0.21f));
    }

    // The crash radius, from which the size of its bell, stand and rings follows.
    const double w = small ? 0.13 : 0.15;
    Scene3DNode* crash = layout->addChild(QStringLiteral("drum-kit.crash"));
    addPostStand(crash, QStringLiteral("drum-kit.crash.stand"), -0.42, 0.21, 1.16, std::min(0.9 * w, 0.2));
    // The post stands aside at x -0.42, z 0.21, while the cymbal hangs at -0.33, 0.3. The arm
    // passes over the one and under or through the other, so moving either means moving its ends.
    addSegment(crash, chrome, QStringLiteral("cymbal.boom-arm"), QVector3D(-0.47f, 1.1f, 0.14f),
               QVector3D(-0.31f, 1.2f, 0.325f), 0.012);
    addCone(crash, cymbal, 0.15 * w, w, thickness, QVector3D(-0.33f, 1.18f, 0.3f))->name =
        QStringLiteral("drum-kit.crash.playing-surface");
    addCylinder(crash, black, 0.012, 0.04, QVector3D(-0.33f, 1.205f, 0.3f));
    if (!electronic) addLatheRings(crash, w, QVector3D(-0.33f, 1.176f, 0.3f));

    Scene3DNode* ride = layout->addChild(QStringLiteral("drum-kit.ride"));
    addPostStand(ride, QStringLiteral("drum-kit.ride.stand"), 0.24, 0.19, 1.09, 0.144);
    // Same arrangement as the crash: the arm links the post at x 0.24, z 0.19 with the cymbal at
    // 0.33, 0.28.
    addSegment(ride, chrome, QStringLiteral("cymbal.boom-arm"), QVector3D(0.19f, 1.03f, 0.12f),
               QVector3D(0.35f, 1.13f, 0.305f), 0.012);
    addCone(ride, cymbal, 0.024, 0.16, thickness, QVector3D(0.33f, 1.11f, 0.28f))->name =
        QStringLiteral("drum-kit.ride.playing-surface");
    addCylinder(ride, black, 0.012, 0.04, QVector3D(0.33f, 1.135f, 0.28f));
    if (!electronic) addLatheRings(ride, 0.16, QVector3D(0.33f, 1.106f, 0.28f));

    // The throne hangs below the layout and belongs to both kinds of kit. Its seat and its stand
    // share the position x 0, z -0.36.
    addCylinder(layout, black, 0.09, 0.065, QVector3D(0, 0.48f, -0.36f))->name =
        QStringLiteral("drum-kit.throne");
    addPostStand(layout, QStringLiteral("drum-kit.throne-stand"), 0, -0.36, 0.45, 0.1);
}

// Builds a rack of two uprights and a crossbar, four pads on arms, a kick pad with its pedal, and
// the sound module. It takes no count, so the pads are always four.
void Stage3DModels::addElectronicDrumKit(Scene3DNode* layout)
{
    for (const float x : {-0.32f, 0.32f}) {
        addSegment(layout, chrome, {}, QVector3D(x, 0.03f, 0.14f), QVector3D(x, 0.88f, 0.14f), 0.017);
        addBox(layout, black, 0.055, 0.035, 0.5, x, 0.019, 0.1, 0.035 / 3);
    }
    addSegment(layout, chrome, QStringLiteral("drum-kit.electronic-rack"), QVector3D(-0.32f, 0.86f, 0.14f),
               QVector3D(0.32f, 0.86f, 0.14f), 0.018);
    const QVector3D pads[] = {
        {-0.25f, 0.73f, -0.14f}, {-0.13f, 0.94f, 0.13f}, {0.13f, 0.94f, 0.13f}, {0.31f, 0.71f, -0.1f}};
    for (int i = 0; i < 4; ++i) {
        const QVector3D c = pads[i];
        Scene3DNode* pad = layout->addChild(indexed("drum-kit.pad.", i));
        pad->position = c;
        addCylinder(pad, black, 0.11, 0.04, {});
        // The grey surface lies just above the pad's top at 0.02, so the two faces do not coincide
        // and flicker.
        addCylinder(pad, padGrey(), 0.095, 0.005, QVector3D(0, 0.023f, 0));
        // The arm belongs to the layout and not to the pad, so it uses the pad's position in full
        // and runs from its underside to the rack's plane at z 0.14.
        addSegment(layout, chrome, {}, QVector3D(c.x(), c.y() - 0.02f, c.z()), QVector3D(c.x(), 0.8f, 0.14f),
                   0.013);
    }
    addBox(layout, charcoal, 0.13, 0.28, 0.09, 0, 0.16, 0.21, 0.012)->name =
        QStringLiteral("drum-kit.kick-pad");
    addKickPedal(layout, false, 0, 0.12);
    addBox(layout, charcoal, 0.15, 0.05, 0.21, -0.38, 0.92, 0.03, 0.012)->name =
        QStringLiteral("drum-kit.sound-module");
    addBox(layout, shell, 0.09, 0.005, 0.07, -0.38, 0.95, 0.03, 0.005 / 3);
}

// Adds the kicks with their pedals, one snare, one floor tom, then as many rack toms as the piece
// count leaves. `small` shrinks the kick drums alone.
void Stage3DModels::addAcousticDrums(Scene3DNode* layout, int pieces, bool doubleKick, bool hybrid,
                                     bool small)
{
    const std::vector<double> kicks = doubleKick ? std::vector<double>{-0.14, 0.15} : std::vector<double>{0};
    const double kickRadius = small ? 0.145 : 0.17;
    for (size_t i = 0; i < kicks.size(); ++i) {
        const double x = kicks[i];
        DrumShell drum(kickRadius, 0.27, ivory, shell);
        // The port scales with the kick. Its centre lies about 0.54 of the radius from the axis
        // and its own radius is 0.2, so it stays within the head, which reaches 0.95.
        drum.portRadius = 0.2 * kickRadius;
        drum.portAt = QVector3D(float(0.43 * kickRadius), 0.145f, float(-0.32 * kickRadius));
        Scene3DNode* kick =
            addDrumShell(layout, indexed("drum-kit.kick.", int(i)), QVector3D(float(x), 0.29f, 0.18f), drum);
        // A quarter turn about x lays the drum on its side, with its axis along z. The shell,
        // heads, lugs and port all turn with the node.
        kick->setEulerAngles(float(M_PI / 2), 0, 0);
        // The spurs belong to the layout, so they are not turned with the drum. They spread
        // outwards, from 0.12 beside the centre to 0.168 at the floor.
        for (const double e : {-0.12, 0.12})
            addSegment(layout, chrome, {}, QVector3D(float(x + e), 0.28f, 0.25f),
                       QVector3D(float(x + 1.4 * e), 0.02f, 0.36f), 0.012);
        // An extra node carries the position and the uneven scale, because `addKickPedal` sets the
        // position of its own node. The height factor of 0.72 brings the beater from 0.38 to about
        // 0.27, near the drum's centre at 0.29.
        Scene3DNode* pedal = layout->addChild(indexed("drum-kit.pedal.", int(i)));
        pedal->position = QVector3D(float(x), 0, -0.03f);
        pedal->scale = QVector3D(0.5f, 0.72f, 0.35f);
        addKickPedal(pedal, false, 0, 0);
    }

    addDrumShell(layout, QStringLiteral("drum-kit.snare"), QVector3D(-0.26f, 0.62f, -0.13f),
                 DrumShell(0.12, 0.12, headGrey(), shell));
    addPostStand(layout, QStringLiteral("drum-kit.snare-stand"), -0.26, -0.13, 0.56, 0.12);

    addDrumShell(layout, QStringLiteral("drum-kit.floor-tom"), QVector3D(0.3f, 0.53f, -0.11f),
                 DrumShell(0.145, 0.28, headGrey(), shell));
    // Three legs, 120 degrees apart, start just inside the tom's radius of 0.145 and end slightly
    // outside it on the floor.
    for (int i = 0; i < 3; ++i) {
        const double a = 2 * M_PI * i / 3;
        addSegment(layout, chrome, {},
                   QVector3D(float(0.3 + 0.14 * std::sin(a)), 0.48f, float(-0.11 + 0.14 * std::cos(a))),
                   QVector3D(float(0.3 + 0.17 * std::sin(a)), 0.02f, float(-0.11 + 0.17 * std::cos(a))),
                   0.011);
    }

    // The 2 stands for the snare and the floor tom. Five pieces with one kick leave two rack toms.
    // Four pieces with two kicks leave none, yet the loop still builds one.
    const int racks = pieces - int(kicks.size()) - 2;
    for (int u = 0; u < std::max(racks, 1); ++u) {
        // Several toms spread evenly from -0.15 to 0.16. A single tom has a fixed place, which
        // also avoids dividing by `racks` - 1 when that is zero.
        const double x = racks > 1 ? -0.15 + 0.31 * u / (racks - 1) : -0.08;
        // Each further tom is wider and deeper and hangs a little lower: the first has radius
        // 0.095 at height 0.81, the third 0.115 at 0.774.
        addDrumShell(layout, indexed("drum-kit.rack-tom.", u),
                     QVector3D(float(x), float(0.81 - 0.018 * u), 0.1f),
                     DrumShell(0.095 + 0.01 * u, 0.18 + 0.018 * u, headGrey(), shell));
        // The arms lean towards the middle, halving x on the way down to 0.46, the top of a
        // full-size kick shell.
        addSegment(layout, chrome, {}, QVector3D(float(x), 0.72f, 0.1f),
                   QVector3D(float(x / 2), 0.46f, 0.16f), 0.012);
    }

    // One extra pad beside the acoustic drums. An electronic kit does not come through here.
    if (hybrid) {
        addCylinder(layout, black, 0.09, 0.035, QVector3D(-0.4f, 0.77f, -0.04f))->name =
            QStringLiteral("drum-kit.hybrid-pad");
        addPostStand(layout, QStringLiteral("stand"), -0.4, -0.04, 0.75, 0.075);
    }
}

// Answers whether a part was built. When no branch matches it returns false before adding anything
// to the node. The words are matched case-sensitively, and the branches are tried from top to
// bottom.
bool Stage3DModels::addDrumComponentModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    const QString& v = profile.variant;
    const auto has = [&v](const char* word) { return v.contains(QLatin1String(word)); };
    const auto is = [&v](const char* word) { return v == QLatin1String(word); };

    // Tested first, so a variant that contains "pedal" ends here whatever else it names.
    if (has("pedal")) {
        addKickPedal(modelNode, has("double"), 0, 0);
        return true;
    }
    if (is("kick-drum")) {
        DrumShell drum(0.36, 0.55, ivory, shell);
        // The port keeps the proportions of the kit's kick at radius 0.36: 0.2 of it is 0.072,
        // 0.43 is 0.1548 and 0.32 is 0.1152. The y of 0.285 follows from the depth of 0.55, so all
        // four numbers belong together.
        drum.portRadius = 0.072;
        drum.portAt = QVector3D(0.1548f, 0.285f, -0.1152f);
        addDrumShell(modelNode, QStringLiteral("drum.kick"), QVector3D(0, 0.4f, 0), drum)
            ->setEulerAngles(float(M_PI / 2), 0, 0);
        for (const float e : {-0.28f, 0.28f})
            addSegment(modelNode, chrome, {}, QVector3D(e, 0.35f, 0.2f), QVector3D(1.3f * e, 0.02f, 0.34f),
                       0.014);
        return true;
    }
    if (is("single-rack-tom")) {
        addPostStand(modelNode, QStringLiteral("stand"), 0, 0, 0.65, 0.34);
        addDrumShell(modelNode, QStringLiteral("drum.rack-tom"), QVector3D(0, 0.74f, 0),
                     DrumShell(0.31, 0.31, headGrey(), shell));
        return true;
    }
    if (has("cymbal") || has("hi-hat")) {
        // The two empty stands match by their whole names; anything else with "cymbal" or "hi-hat"
        // carries a cymbal.
        if (is("straight-cymbal-stand") || is("boom-cymbal-stand"))
            addEmptyCymbalStand(modelNode, has("boom"));
        else
            addLoneCymbal(modelNode, v);
        return true;
    }
    if (is("empty-snare-stand")) {
        addPostStand(modelNode, QStringLiteral("snare.empty-stand"), 0, 0, 0.67, 0.37);
        // Three arms rise from the hub at 0.58 to tips 0.32 from the axis at 0.73. A dark upright
        // continues each from the same tip to 0.82, where the snare would rest.
        for (int i = 0; i < 3; ++i) {
            const double a = 2 * M_PI * i / 3;
            const QVector3D tip(float(0.32 * std::sin(a)), 0.73f, float(0.32 * std::cos(a)));
            addSegment(modelNode, chrome, {}, QVector3D(0, 0.58f, 0), tip, 0.013);
            addSegment(modelNode, black, indexed("snare.basket-arm.", i), tip, tip + QVector3D(0, 0.09f, 0),
                       0.019);
        }
        return true;
    }
    // Passes on two flags; when both are false the concert toms are built.
    if (is("rototom-set") || is("octoban-set") || is("concert-tom-set")) {
        addTomSet(modelNode, is("rototom-set"), is("octoban-set"));
        return true;
    }
    if (is("practice-pad") || is("electronic-drum-pad")) {
        addPostStand(modelNode, QStringLiteral("pad.stand"), 0, 0, 0.78, 0.38);
        addCylinder(modelNode, black, 0.34, 0.04, QVector3D(0, 0.8f, 0))->name = QStringLiteral("pad.rim");
        // The surface starts at 0.821, just above the rim disc's top at 0.82, so the two faces do
        // not coincide.
        addCylinder(modelNode, is("practice-pad") ? padGrey() : charcoal, 0.3, 0.008, QVector3D(0, 0.825f, 0))
            ->name = QStringLiteral("pad.playing-surface");
        if (has("electronic"))
            addBox(modelNode, black, 0.1, 0.04, 0.09, 0, 0.79, -0.34, 0.012)->name =
                QStringLiteral("pad.trigger-connector");
        return true;
    }
    if (is("drum-sound-module") || is("sampling-pad-with-stand")) {
        addDrumModule(modelNode, has("sampling"));
        return true;
    }
    return false;
}

// A boom stand has a shorter post, 0.95 against 1.2. Either way the empty mount sits at height
// 1.23, and with a boom it must share the arm's end point.
void Stage3DModels::addEmptyCymbalStand(Scene3DNode* modelNode, bool boom)
{
    addPostStand(modelNode, QStringLiteral("cymbal.empty-stand"), 0, 0, boom ? 0.95 : 1.2, 0.38);
    if (boom)
        addSegment(modelNode, chrome, QStringLiteral("cymbal.boom-arm"), QVector3D(-0.16f, 0.9f, -0.2f),
                   QVector3D(0.24f, 1.23f, 0.3f), 0.012);
    addCylinder(modelNode, black, 0.016, 0.06, boom ? QVector3D(0.24f, 1.23f, 0.3f) : QVector3D(0, 1.23f, 0))
        ->name = QStringLiteral("cymbal.empty-mount");
}

void Stage3DModels::addLoneCymbal(Scene3DNode* modelNode, const QString& variant)
{
    const auto has = [&variant](const char* word) { return variant.contains(QLatin1String(word)); };
    // The cymbal's radius, from which bell, rim ring, stand and lathe rings are derived. "splash"
    // is tested before "ride", and any other variant gets 0.37.
    const double b = has("splash") ? 0.24 : has("ride") ? 0.44 : 0.37;
    const bool hiHat = has("hi-hat");
    const bool china = has("china");
    const bool stack = has("stack");

    Scene3DNode* cymbal = modelNode->addChild(QStringLiteral("cymbal"));
    addPostStand(cymbal, QStringLiteral("cymbal.stand"), 0, 0, 1.11, std::min(0.9 * b, 0.2));
    Scene3DNode* surface = addCone(cymbal, bronze, 0.15 * b, b, 0.025, QVector3D(0, 1.13f, 0));
    surface->name = QStringLiteral("cymbal.playing-surface");
    if (china) {
        // Half a turn about z puts the cone upside down in place, as it turns about its own
        // centre. The torus then adds the rim.
        surface->setEulerAngles(0, 0, float(M_PI));
        addTorus(cymbal, bronze, 0.95 * b, 0.009, QVector3D(0, 1.15f, 0), pipeSegments, ringSegments);
    }
    // A hi-hat gets a second cymbal 0.04 below the first, with a rod and a pedal; any other cymbal
    // gets a small cap on top.
    if (hiHat) {
        addCone(cymbal, bronze, 0.15 * b, b, 0.022, QVector3D(0, 1.09f, 0))->name =
            QStringLiteral("cymbal.lower-cymbal");
        addCylinder(cymbal, chrome, 0.009, 0.14, QVector3D(0, 1.18f, 0));
        addBox(cymbal, black, 0.07, 0.025, 0.17, 0, 0.025, -0.12, 0.025 / 3)->name =
            QStringLiteral("hi-hat.pedal");
    } else {
        addCylinder(cymbal, black, 0.012, 0.04, QVector3D(0, 1.155f, 0));
    }
    addLatheRings(cymbal, b, QVector3D(0, 1.126f, 0));

    if (stack) {
        // The upper cymbal has 78 percent of the lower one's radius, about 0.289 above the default
        // 0.37. It goes below `modelNode` under a node of its own, beside the first cymbal.
        const double b2 = 0.78 * b;
        Scene3DNode* upper = modelNode->addChild(QStringLiteral("cymbal.stack-upper"));
        addCone(upper, bronze, 0.15 * b2, b2, 0.025, QVector3D(0, 1.15f, 0))->name =
            QStringLiteral("cymbal.stack-upper.playing-surface");
        // Relies on the cone being the child added last, so it must stay ahead of the ring, the
        // cap and the lathe rings added to the same node.
        upper->children().back()->setEulerAngles(0, 0, float(M_PI));
        addTorus(upper, bronze, 0.95 * b2, 0.009, QVector3D(0, 1.17f, 0), pipeSegments, ringSegments);
        addCylinder(upper, black, 0.012, 0.04, QVector3D(0, 1.175f, 0));
        addLatheRings(upper, b2, QVector3D(0, 1.146f, 0));
    }
}

// Three rototoms or four other drums share one stand and a crossbar. None of them has a bottom
// head.
void Stage3DModels::addTomSet(Scene3DNode* modelNode, bool rototoms, bool octobans)
{
    const int count = rototoms ? 3 : 4;
    addPostStand(modelNode, QStringLiteral("tom-set.stand"), 0, 0, 0.7, 0.38);
    addSegment(modelNode, chrome, {}, QVector3D(-0.44f, 0.69f, 0), QVector3D(0.44f, 0.69f, 0), 0.018);
    for (int i = 0; i < count; ++i) {
        // Spreads the drums from -0.32 to 0.32, and z alternates between 0.07 and -0.08 so that
        // wide neighbours are staggered. The divisor is 2 or 3, as the count is 3 or 4.
        const double x = -0.32 + 0.64 * i / (count - 1);
        const double z = i % 2 == 0 ? 0.07 : -0.08;
        // Octobans share one radius and differ in depth alone, from 0.34 to 0.52. Concert toms
        // grow in both, and rototoms grow in radius at a constant depth of 0.025.
        const double r = octobans ? 0.085 : 0.1 + 0.015 * i;
        const double d = rototoms ? 0.025 : octobans ? 0.34 + 0.06 * i : 0.18 + 0.04 * i;
        DrumShell drum(r, d, headGrey(), rototoms ? chrome : shell);
        drum.bottomHead = false;
        addDrumShell(modelNode, indexed("tom-set.drum.", i), QVector3D(float(x), 0.78f, float(z)), drum);
        if (!rototoms) continue;
        // Three struts, 120 degrees apart, carry each rototom from a hub at 0.74 up to its edge at
        // 0.77.
        for (int k = 0; k < 3; ++k) {
            const double a = 2 * M_PI * k / 3;
            addSegment(modelNode, chrome, {}, QVector3D(float(x), 0.74f, float(z)),
                       QVector3D(float(x + r * std::sin(a)), 0.77f, float(z + r * std::cos(a))), 0.008);
        }
    }
}

// Builds a sampling pad on a stand or a sound module that lies flat. With a stand, the device's
// parts hang below their own node, raised to 0.94; otherwise they go straight onto the model node.
void Stage3DModels::addDrumModule(Scene3DNode* modelNode, bool sampling)
{
    Scene3DNode* device = modelNode;
    if (sampling) {
        Scene3DNode* support = modelNode->addChild(QStringLiteral("mount.floor-support"));
        addPostStand(support, QStringLiteral("sampling-pad.stand"), 0, 0, 0.95, 0.4);
        device = modelNode->addChild(QStringLiteral("mount.device"));
        device->position = QVector3D(0, 0.94f, 0);
    }
    // Height of the housing's centre. As the housing is 0.1 tall, 0.05 sets the sampling pad's
    // underside exactly on the device node's origin, while the module's underside lies at 0.025.
    const double f = sampling ? 0.05 : 0.075;
    addBox(device, charcoal, 0.88, 0.1, 0.75, 0, f, 0, 0.012)->name =
        sampling ? QStringLiteral("sampling-pad.housing") : QStringLiteral("drum-module.housing");
    if (sampling) {
        // Numbers the pads row by row from the smallest z: pad 4, in the middle, lies at x 0 and z
        // 0.02.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                addBox(device, black, 0.235, 0.012, 0.17, -0.26 + 0.26 * c, f + 0.059, -0.18 + 0.2 * r, 0.004)
                    ->name = indexed("sampling-pad.pad.", 3 * r + c);
        addBox(device, shell, 0.18, 0.007, 0.065, -0.25, f + 0.06, -0.32, 0.007 / 3)->name =
            QStringLiteral("sampling-pad.display");
        // The sampling pad is complete here; the knobs and buttons below belong to the sound
        // module.
        return;
    }
    addBox(device, shell, 0.38, 0.01, 0.2, -0.14, f + 0.06, -0.08, 0.01 / 3)->name =
        QStringLiteral("drum-module.display");
    // Six knobs, 0.12 apart, run from -0.31 to 0.29 along the +z edge of the housing.
    for (int i = 0; i < 6; ++i)
        addCylinder(device, chrome, 0.035, 0.03, QVector3D(float(-0.31 + 0.12 * i), float(f + 0.07), 0.23f))
            ->name = indexed("drum-module.knob.", i);
    for (const double z : {-0.14, 0.02, 0.18})
        addBox(device, black, 0.11, 0.014, 0.07, 0.3, f + 0.06, z, 0.014 / 3);
}

} // namespace rivora
