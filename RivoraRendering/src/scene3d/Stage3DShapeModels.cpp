// Models chosen by the drawing shape of an item's catalogue entry:
// microphone stands, floor boxes, wedges, people, risers, stairs, ramps,
// camera and display stands, furniture, loudspeaker and amplifier cabinets,
// racks, keyboard instruments and rigs, and upright string instruments.

#include <RivoraRendering/Stage3DModels.h>
#include <RivoraRendering/Stage3DScene.h>

#include <cmath>

namespace rivora {

namespace {

// Builds stage equipment and people from primitive solids and extruded outlines, chosen by an
// item's symbol shape. addShapeModel picks a builder or declines with nullopt before it has added
// a node; the chosen builder hangs its parts under the given node and returns the height figure
// stored in the result. Coordinates have y up with the floor near 0, and most footprints fill
// roughly a unit square centred on the origin. addKeyboardRig calls addKeyboardModel for each tier
// and then finds that model's mount groups by name, so those names and the 0.91 mount height must
// agree across the keyboard methods.
constexpr float pi = float(M_PI);

using Shape = BuiltInSymbolShape;

// Compares the numeric values of the enumerators, both ends included. The answer therefore depends
// on the declaration order of BuiltInSymbolShape: inserting or moving an enumerator between first
// and last changes which shapes match.
bool between(Shape shape, Shape first, Shape last)
{
    return int(shape) >= int(first) && int(shape) <= int(last);
}

QVector3D v(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

} // namespace

std::optional<Stage3DModelResult> Stage3DModels::addShapeModel(Scene3DNode* modelNode, const PlotItem& item,
                                                               Shape shape, const QString& slug)
{
    // The whole run of microphone stand shapes is handled here, before the switch, so a case label
    // for a shape inside this run would never be reached.
    if (between(shape, Shape::microphone, Shape::micStandShortBoomRight))
        return Stage3DModelResult{true, addMicrophoneOnStand(modelNode, shape)};
    switch (shape) {
    case Shape::handheldMic:
    case Shape::boundaryMic:
    case Shape::shotgunMic:
    case Shape::inEar:
    case Shape::diBox:
    case Shape::stageBox:
    case Shape::powerDrop:
    case Shape::cableRamp:
    case Shape::networkNode:
        return Stage3DModelResult{true, addFloorBox(modelNode, false)};
    case Shape::pedalboard:
        return Stage3DModelResult{true, addFloorBox(modelNode, true)};
    case Shape::wedge:
        return Stage3DModelResult{true, addWedge(modelNode)};
    case Shape::sidefill:
    case Shape::frontFill:
    case Shape::speaker:
    case Shape::guitarAmp:
    case Shape::bassAmp:
    case Shape::ampHead:
    case Shape::speakerCabinet:
        return Stage3DModelResult{true, addCabinetModel(modelNode, shape)};
    case Shape::equipmentRack:
        // The shape alone is not enough for a rack. A slug that does not end in "rack" yields
        // nullopt, and since nothing has been added yet, modelNode is left untouched. The other
        // slug and item tests in this switch work the same way.
        if (!slug.endsWith(QLatin1String("rack"))) return std::nullopt;
        return Stage3DModelResult{true, addCabinetModel(modelNode, shape)};
    case Shape::drumKit:
    case Shape::jazzDrumKit:
    case Shape::electronicDrums:
        return Stage3DModelResult{true, addDrumKit(modelNode, shape)};
    case Shape::keyboard:
    case Shape::grandPiano:
    case Shape::uprightPiano:
    case Shape::organ:
        return Stage3DModelResult{true, addKeyboardModel(modelNode, shape)};
    case Shape::acousticGuitar:
    case Shape::electricGuitar:
    case Shape::bassGuitar:
    case Shape::uprightBass:
    case Shape::violin:
    case Shape::cello:
        return Stage3DModelResult{true, addStringInstrument(modelNode, shape, true)};
    case Shape::performer:
    case Shape::drummer:
    case Shape::dj:
    case Shape::conductor:
        return Stage3DModelResult{true, addPerson(modelNode)};
    case Shape::riser:
        if (!Stage3DScene::isRiser(item)) return std::nullopt;
        return Stage3DModelResult{true, addRiserDeck(modelNode, Stage3DScene::riserHeight(item))};
    case Shape::stairs:
        return Stage3DModelResult{true, addStairs(modelNode)};
    case Shape::ramp:
        return Stage3DModelResult{true, addRamp(modelNode)};
    case Shape::camera:
        if (slug == QLatin1String("teleprompter")) return std::nullopt;
        return Stage3DModelResult{true, addStandDevice(modelNode, shape)};
    case Shape::display:
    case Shape::musicStand:
        // The two labels share this body, so the shape is tested again. Only a music stand with
        // the slug "lectern" is declined; a display goes on to its model whatever its slug is.
        if (shape == Shape::musicStand && slug == QLatin1String("lectern")) return std::nullopt;
        return Stage3DModelResult{true, addStandDevice(modelNode, shape)};
    case Shape::stool:
        return Stage3DModelResult{true, addStool(modelNode)};
    case Shape::chair:
        if (slug != QLatin1String("chair")) return std::nullopt;
        return Stage3DModelResult{true, addChairOrTable(modelNode, true)};
    case Shape::table:
        if (slug == QLatin1String("drum-rug")) return std::nullopt;
        return Stage3DModelResult{true, addChairOrTable(modelNode, false)};
    default:
        return std::nullopt;
    }
}

// Everything is placed relative to the stand height n, 0.58 for short booms and 1.42 otherwise.
// Straight stands carry the microphone on top of the post, while the others add a sloping boom and
// move the microphone to its front end.
double Stage3DModels::addMicrophoneOnStand(Scene3DNode* node, Shape shape)
{
    const bool shortBoom = shape == Shape::micStandShortBoomLeft || shape == Shape::micStandShortBoomRight;
    const double n = shortBoom ? 0.58 : 1.42;
    const bool straight = shape == Shape::microphone || shape == Shape::micStraight ||
                          shape == Shape::vocalMicStraight || shape == Shape::micStandRoundBase ||
                          shape == Shape::micStandTripod;
    const bool roundBase =
        shape == Shape::microphone || shape == Shape::micStraight || shape == Shape::micStandRoundBase;
    if (roundBase)
        addCylinder(node, black, 0.34, 0.045, v(0, 0.023, -0.1));
    else
        addTripodStand(node, 0, -0.1f, float(n), 0.37f);
    // The post is two overlapping cylinders, positioned by their centres. For n = 1.42 the thick
    // one spans 0 to 0.781 and the thin one 0.71 to 1.42, and the black collar at 0.55 n covers
    // the step between them.
    addCylinder(node, charcoal, 0.022, 0.55 * n, v(0, 0.275 * n, -0.1));
    addCylinder(node, chrome, 0.012, 0.5 * n, v(0, 0.75 * n, -0.1));
    addCylinder(node, black, 0.033, 0.065, v(0, 0.55 * n, -0.1));
    QVector3D mic = v(0, n + 0.04, -0.1);
    if (!straight) {
        addTube(node, chrome, v(0, n - 0.14, -0.35), v(0, n + 0.13, 0.36), 0.018);
        addBox(node, black, 0.075, 0.07, 0.08, 0, n, 0.02);
        mic = v(0, n + 0.14, 0.34);
    }
    // Cylinders stand along y, so a quarter turn about x lays the microphone along z. Its body
    // reaches 0.09 forward of the centre, and the head, of radius 0.054 and centred 0.105 forward,
    // overlaps it so that no gap shows.
    addCylinder(node, black, 0.045, 0.18, mic)->setEulerAngles(pi / 2, 0, 0);
    Scene3DNode* head = node->addChild();
    head->geometry = Scene3DGeometry::makeSphere(0.054f, grille());
    head->position = mic + QVector3D(0, 0, 0.105f);
    return n + 0.04;
}

double Stage3DModels::addFloorBox(Scene3DNode* node, bool pedalboard)
{
    // The body spans 0.015 to 0.135 in height. The pedals added below are 0.07 high and centred at
    // 0.17, so they rest exactly on its top; changing the body means moving them too.
    addBox(node, charcoal, 1, 0.12, 1, 0, 0.075, 0);
    const double xs[] = {-0.32, 0, 0.32};
    if (pedalboard) {
        for (const double x : xs) {
            addBox(node, x == 0 ? wood : shell, 0.23, 0.07, 0.67, x, 0.17, 0);
            addCylinder(node, chrome, 0.025, 0.028, v(x, 0.22, 0.2));
        }
        return 0.24;
    }
    for (const double x : xs)
        addCylinder(node, black, 0.065, 0.012, v(x, 0.142, 0));
    addBox(node, shell, 0.05, 0.012, 0.07, 0.32, 0.145, -0.3, 0.004);
    return 0.16;
}

double Stage3DModels::addWedge(Scene3DNode* node)
{
    const QPainterPath outline = polygonPath({{-0.5, 0.04}, {0.5, 0.04}, {0.5, 0.43}, {-0.5, 0.12}});
    Scene3DNode* cabinet = addExtrusion(node, charcoal, outline, 1.0, 0.012);
    cabinet->setEulerAngles(0, -pi / 2, 0);
    Scene3DNode* face = node->addChild();
    // The outline's top edge rises 0.31 over a depth of 1, so 0.9 of that depth rises 0.279. The
    // hypotenuse of the two, about 0.942, gives the panel's sloping length.
    face->geometry = Scene3DGeometry::makePlane(0.88f, float(std::hypot(0.9, 0.279)), grille());
    face->position = v(0, 0.284, 0);
    face->setEulerAngles(-1.27019f, 0, 0);
    for (const double x : {-0.38, 0.38})
        for (const double z : {-0.36, 0.36})
            addBox(node, black, 0.1, 0.035, 0.13, x, 0.02, z);
    for (const double x : {-0.501, 0.501})
        addBox(node, black, 0.006, 0.07, 0.23, x, 0.17, 0.1, 0.002);
    return 0.43;
}

// Draws a standing figure with its feet on the floor. The top of the head is at 1.59 + 0.14 =
// 1.73, just under the returned 1.75.
double Stage3DModels::addPerson(Scene3DNode* node)
{
    Scene3DNode* head = addSphere(node, ivory, 0.14, v(0, 1.59, 0));
    head->scale = QVector3D(1, 1, 0.85f);
    Scene3DNode* torso = node->addChild();
    torso->geometry = Scene3DGeometry::makeCapsule(0.19f, 0.62f, material(shell));
    torso->position = v(0, 1.14, 0);
    torso->scale = QVector3D(1, 1, 0.62f);
    // The sign s mirrors one leg, shoe and arm to the other side. With x = 0.14 the arm runs from
    // 0.217 at the shoulder to 0.28 at the hand, so it hangs slightly outward.
    for (const double s : {-1.0, 1.0}) {
        const double x = 0.14 * s;
        addTube(node, charcoal, v(x, 0.1, 0), v(x, 0.89, 0), 0.078);
        addBox(node, black, 0.2, 0.09, 0.39, x, 0.045, 0.07);
        addTube(node, shell, v(1.55 * x, 1.33, 0), v(2 * x, 0.9, 0.02), 0.054);
    }
    return 1.75;
}

double Stage3DModels::addRiserDeck(Scene3DNode* node, double q)
{
    // The deck is 0.075 thick but at most half the riser's height, which leaves room for legs on
    // low risers. For q = 0.4 the legs are 0.325 high; for q = 0.1 deck and legs are 0.05 each.
    // The deck's centre at q - p / 2 puts its top exactly at q.
    const double p = std::min(q / 2, 0.075);
    addBox(node, charcoal, 1, p, 1, 0, q - p / 2, 0);
    for (const double x : {-0.44, 0.44}) {
        for (const double z : {-0.44, 0.44}) {
            addBox(node, chrome, 0.045, q - p, 0.045, x, (q - p) / 2, z);
            addBox(node, black, 0.08, 0.015, 0.08, x, 0.008, z, 0.005);
        }
    }
    for (const double z : {-0.485, 0.485})
        addBox(node, chrome, 0.98, p / 2, 0.018, 0, q - 0.75 * p, z);
    return q;
}

double Stage3DModels::addStairs(Scene3DNode* node)
{
    // Each step is a solid block from the floor up, not a floating tread. Heights run 0.15, 0.3,
    // 0.45, 0.6 while the centres move from z = 0.375 back to -0.375, so four blocks of depth 0.25
    // fill the unit depth and the last height is the returned 0.6.
    for (int i = 0; i < 4; ++i) {
        const double h = 0.15 * (i + 1);
        addBox(node, charcoal, 1, h, 0.25, 0, h / 2, 0.375 - 0.25 * i);
        addBox(node, chrome, 1, 0.014, 0.035, 0, h, 0.48 - 0.25 * i, 0.014 / 3);
    }
    return 0.6;
}

double Stage3DModels::addRamp(Scene3DNode* node)
{
    Scene3DNode* ramp =
        addExtrusion(node, charcoal, polygonPath({{-0.5, 0.02}, {0.5, 0.02}, {-0.5, 0.5}}), 1.0);
    // The profile is drawn in x and y, so a quarter turn about y is needed to make the slope run
    // along z instead of across the width.
    ramp->setEulerAngles(0, -pi / 2, 0);
    return 0.5;
}

double Stage3DModels::addStandDevice(Scene3DNode* node, Shape shape)
{
    // The tripod top at 1.1 is shared by all three devices. The camera body, 0.28 high and centred
    // at 1.24, starts exactly there, while the display and the music desk reach below it and hide
    // the joint.
    addTripodStand(node, 0, 0, 1.1f, 0.4f);
    if (shape == Shape::camera) {
        addBox(node, charcoal, 0.55, 0.28, 0.55, 0, 1.24, 0);
        addCylinder(node, black, 0.15, 0.25, v(0, 1.24, 0.36))->setEulerAngles(pi / 2, 0, 0);
        return 1.24;
    }
    if (shape == Shape::display) {
        addBox(node, charcoal, 1, 0.65, 0.045, 0, 1.3, 0);
        // The screen's front face lies at z = 0.029 against 0.0225 for the panel behind it, so it
        // stands slightly proud and the two surfaces do not coincide.
        addBox(node, shell, 0.9, 0.53, 0.008, 0, 1.3, 0.025, 0.008 / 3);
        return 1.65;
    }
    addBox(node, charcoal, 1, 0.4, 0.045, 0, 1.3, 0)->setEulerAngles(-0.38f, 0, 0);
    return 1.52;
}

double Stage3DModels::addStool(Scene3DNode* node)
{
    // The seat is centred at 0.47 and 0.08 thick, so its top is the returned 0.51. The tripod ends
    // at 0.47, inside the seat.
    addCylinder(node, charcoal, 0.43, 0.08, v(0, 0.47, 0));
    addTripodStand(node, 0, 0, 0.47f, 0.4f);
    return 0.51;
}

double Stage3DModels::addChairOrTable(Scene3DNode* node, bool chair)
{
    // r is the height of the centre of the seat or table top. The legs are r long and centred at r
    // / 2, so they run from the floor into the middle of the slab and leave no gap under it.
    const double r = chair ? 0.47 : 0.75;
    addBox(node, chair ? charcoal : wood, 1, 0.055, 1, 0, r, 0);
    for (const double x : {-0.42, 0.42})
        for (const double z : {-0.42, 0.42})
            addBox(node, chrome, 0.04, r, 0.04, x, r / 2, z);
    if (!chair) return 0.79;
    addBox(node, chrome, 0.035, 0.5, 0.035, -0.4, 0.72, -0.44);
    addBox(node, chrome, 0.035, 0.5, 0.035, 0.4, 0.72, -0.44);
    addBox(node, charcoal, 0.94, 0.26, 0.055, 0, 0.83, -0.44);
    return 0.98;
}

// --- Drum kits ---

double Stage3DModels::addDrumKit(Scene3DNode* node, Shape shape)
{
    const bool electronic = shape == Shape::electronicDrums;
    const QColor headGrey = QColor::fromRgbF(0.81f, 0.81f, 0.81f, 1);
    if (!electronic) {
        Scene3DNode* bass = node->addChild();
        bass->position = v(0, 0.29, 0.19);
        bass->setEulerAngles(pi / 2, 0, 0);
        // After the quarter turn about x the drum's axis lies along z and its local z axis is
        // vertical, so this scale stretches the drum in height, not in depth. The vertical radius
        // becomes 0.17 * 1.7 = 0.289, which just reaches the floor from the centre at 0.29.
        bass->scale = QVector3D(1, 1, 1.7f);
        addDrum(bass, 0.17, 0.34, ivory);
        for (const double x0 : {-0.17, 0.17})
            addTube(node, chrome, v(x0, 0.24, 0.27), v(1.4 * x0, 0.015, 0.38), 0.014);
        struct Drum {
            double x, y, z, r, h;
        };
        // Rows give the centre, radius and height. The supports below repeat these positions: the
        // tripod at (-0.27, -0.17) rises to 0.53 to meet the underside of the third drum at 0.59 -
        // 0.065 = 0.525, and the two chrome legs belong to the fourth. Move a drum and its support
        // together.
        const Drum drums[] = {
            {-0.11, 0.73, 0.1, 0.105, 0.2},
            {0.13, 0.72, 0.06, 0.115, 0.21},
            {-0.27, 0.59, -0.17, 0.115, 0.13},
            {0.3, 0.51, -0.15, 0.14, 0.29},
        };
        for (const Drum& d : drums) {
            Scene3DNode* group = node->addChild();
            group->position = v(d.x, d.y, d.z);
            addDrum(group, d.r, d.h, headGrey);
        }
        addTripodStand(node, -0.27f, -0.17f, 0.53f, 0.12f);
        for (const double z : {-0.25, -0.07})
            addTube(node, chrome, v(0.3, 0.5, z), v(0.34, 0.025, z), 0.012);
        addTube(node, chrome, v(0, 0.45, 0.1), v(0, 0.72, 0.1), 0.014);
    } else {
        for (const double x : {-0.34, 0.34})
            addTube(node, chrome, v(x, 0, -0.22), v(x, 0.92, -0.22), 0.016);
        addTube(node, chrome, v(-0.34, 0.9, -0.22), v(0.34, 0.9, -0.22), 0.018);
        for (const double x : {-0.3, 0.0, 0.3})
            addCylinder(node, black, 0.12, 0.035, v(x, 0.95, -0.15));
        addCylinder(node, black, 0.14, 0.035, v(-0.28, 0.68, 0.2));
    }
    // The height comes last here, unlike in Drum, because x, z, y is the order in which
    // addTripodStand takes its values. c is the disc's outer radius, from which the cone's crown
    // and the ring radii are scaled.
    struct Cymbal {
        float x, z, y;
        double c;
    };
    const Cymbal cymbals[] = {
        {-0.33f, 0.26f, 1.18f, 0.16}, {0.32f, 0.28f, 1.12f, 0.175}, {-0.34f, -0.28f, 0.86f, 0.105}};
    for (const Cymbal& c : cymbals) {
        addTripodStand(node, c.x, c.z, c.y, 0.12f);
        addCone(node, electronic ? charcoal : bronze, 0.18 * c.c, c.c, 0.033, QVector3D(c.x, c.y, c.z));
        addCylinder(node, black, 0.017, 0.04, QVector3D(c.x, c.y + 0.04f, c.z));
        if (!electronic) {
            addTorus(node, bronze, 0.65 * c.c, 0.002, QVector3D(c.x, c.y - 0.008f, c.z), 4);
            addTorus(node, bronze, 0.87 * c.c, 0.002, QVector3D(c.x, c.y - 0.008f, c.z), 4);
        }
    }
    addCylinder(node, black, 0.1, 0.06, v(0, 0.48, -0.37));
    addTripodStand(node, 0, -0.37f, 0.45f, 0.1f);
    addBox(node, black, 0.07, 0.035, 0.15, 0, 0.018, -0.08, 0.035 / 3);
    // Matches the top of the tallest cymbal's cap: 1.18 + 0.04 for its centre plus 0.02 for half
    // its height. Raising a cymbal means raising this value.
    return 1.24;
}

// --- Loudspeakers, amplifiers and racks ---

double Stage3DModels::addCabinetModel(Scene3DNode* node, Shape shape)
{
    // 0.4 remains for front fills and amplifier heads. The front details are fractions of h, so
    // they follow the cabinet's height, but the rack panels below use fixed spacing.
    double h = 0.4;
    if (shape == Shape::sidefill || shape == Shape::speaker || shape == Shape::equipmentRack)
        h = 1.35;
    else if (shape == Shape::guitarAmp || shape == Shape::bassAmp || shape == Shape::speakerCabinet)
        h = 0.85;
    // The body spans 0.06 to h, since its centre is shifted up by 0.03 to leave room for the feet
    // of height 0.06. Its front lies at z = 0.44, and the parts on the front must stay beyond that
    // to be seen.
    addBox(node, charcoal, 1, h - 0.06, 0.88, 0, h / 2 + 0.03, 0, 0.035);
    for (const double x : {-0.36, 0.36})
        for (const double z : {-0.36, 0.36})
            addBox(node, black, 0.13, 0.06, 0.12, x, 0.03, z);
    if (shape == Shape::equipmentRack) {
        // Panels 0.13 high at a pitch of 0.16 leave gaps of 0.03. The seventh is centred at 1.12
        // and ends at 1.185, below the rack's top at 1.35.
        for (int n = 0; n < 7; ++n) {
            const double y = 0.16 * (n + 1);
            addBox(node, black, 0.88, 0.13, 0.018, 0, y, 0.452, 0.006);
            addBox(node, shell, 0.045, 0.015, 0.015, -0.3, y, 0.47, 0.005);
            addBox(node, shell, 0.045, 0.015, 0.015, 0.3, y, 0.47, 0.005);
        }
    } else {
        Scene3DNode* front = node->addChild();
        // The corner radius is a third of the thinnest side, capped at 0.012. The 0.015 depth is
        // the thinnest for every h used here, so the radius is 0.005.
        front->geometry = Scene3DGeometry::makeBox(
            0.88f, float(0.69 * h), 0.015f, float(std::min(std::min(0.015, 0.69 * h) / 3, 0.012)), grille());
        front->position = v(0, 0.47 * h, 0.45);
        addBox(node, black, 0.88, 0.07, 0.02, 0, 0.88 * h, 0.45, 0.02 / 3);
        for (int i = 0; i < 6; ++i)
            addCylinder(node, chrome, 0.015, 0.022, v(-0.29 + 0.09 * i, 0.88 * h, 0.477))
                ->setEulerAngles(pi / 2, 0, 0);
        // The ring grows with the cabinet up to a limit: 0.104 for h = 0.4, 0.221 for h = 0.85,
        // and 0.24 instead of 0.351 for h = 1.35.
        const double ring = std::min(0.26 * h, 0.24);
        const bool two = shape == Shape::sidefill || shape == Shape::speaker;
        for (const double y : two ? std::vector<double>{0.28 * h, 0.59 * h} : std::vector<double>{0.46 * h})
            addTorus(node, charcoal, ring, 0.008, v(0, y, 0.462))->setEulerAngles(pi / 2, 0, 0);
    }
    addBox(node, black, 0.25, 0.035, 0.06, 0, h + 0.015, 0, 0.035 / 3);
    for (const double x : {-0.4, 0.4}) {
        addBox(node, chrome, 0.13, 0.06, 0.02, x, 0.1, 0.465, 0.02 / 3);
        addBox(node, chrome, 0.13, 0.06, 0.02, x, h - 0.04, 0.465, 0.02 / 3);
    }
    return h + 0.04;
}

// --- Keyboard instruments and rigs ---

void Stage3DModels::addKeys(Scene3DNode* parent, double level, double below)
{
    for (int i = 0; i < 28; ++i) {
        const double x = -0.44 + 0.032 * i;
        addBox(parent, ivory, 0.03, 0.014, 0.33, x, level - below, 0.25, 0.001)->name =
            QStringLiteral("keyboard.white-key.%1").arg(i);
        // A black key sits on the boundary between white key i and the next one, half a pitch to
        // the right. Each octave has no black key after its third and seventh white keys, which
        // are remainders 2 and 6 when key 0 starts an octave. That leaves five per octave, 20 over
        // the 28 white keys.
        if (i == 27 || i % 7 == 2 || i % 7 == 6) continue;
        addBox(parent, black, 0.018, 0.026, 0.19, x + 0.016, level + 0.02 - below, 0.19, 0.001);
    }
}

double Stage3DModels::addKeyboardModel(Scene3DNode* parent, Shape shape)
{
    Scene3DNode* body = parent->addChild(QStringLiteral("keyboard-body"));
    // The parts are laid out with the keys at positive z, and this half turn brings them to the
    // parent's negative z side. It reverses x as well, so key 0 remains at the left of someone
    // playing from that side.
    body->setEulerAngles(0, pi, 0);
    // Only the plain keyboard moves these two groups into the body. For the piano and organ shapes
    // they stay owned here and are destroyed on return, so those models contain no mount groups.
    auto floor = std::make_unique<Scene3DNode>(QStringLiteral("mount.floor-support"));
    auto device = std::make_unique<Scene3DNode>(QStringLiteral("mount.device"));
    if (shape == Shape::keyboard) {
        Scene3DNode* stand = body->addChild(std::move(floor));
        Scene3DNode* dev = body->addChild(std::move(device));
        // The device group's origin is the underside of the keyboard case: 0.98 less half of 0.14
        // is 0.91. Heights inside the group are written from the floor with below taken off, so
        // the position and the constant must change together.
        dev->position = v(0, 0.91, 0);
        constexpr double below = 0.91;
        addBox(dev, charcoal, 1, 0.14, 0.83, 0, 0.98 - below, 0);
        addBox(dev, shell, 0.13, 0.012, 0.15, 0.08, 1.06 - below, -0.2, 0.004);
        for (const double x : {-0.32, -0.23, -0.14})
            addCylinder(dev, chrome, 0.022, 0.028, v(x, 1.07 - below, -0.2));
        addKeys(dev, 1.06, below);
        for (const double z : {-0.22, 0.22}) {
            addTube(stand, black, v(-0.34, 0.04, z), v(0.34, 0.9, z), 0.025);
            addTube(stand, black, v(0.34, 0.04, z), v(-0.34, 0.9, z), 0.025);
        }
        addBox(stand, black, 0.09, 0.04, 0.8, -0.34, 0.02, 0);
        addBox(stand, black, 0.09, 0.04, 0.8, 0.34, 0.02, 0);
        return 1.1;
    }
    if (shape == Shape::grandPiano) {
        QPainterPath outline;
        outline.moveTo(-0.48, -0.45);
        outline.lineTo(0.48, -0.45);
        outline.lineTo(0.48, -0.1);
        outline.cubicTo(0.45, 0.48, -0.3, 0.5, -0.3, 0.46);
        outline.lineTo(-0.48, -0.45);
        outline.closeSubpath();
        Scene3DNode* lid = addExtrusion(body, black, outline, 0.18);
        lid->position = v(0, 0.9, 0);
        // The outline is drawn flat in x and y, and this turn lays it horizontal with y mapped to
        // negative z. The straight edge at y = -0.45 thus lands at z = 0.45, on the side where
        // addKeys places the keys.
        lid->setEulerAngles(-pi / 2, 0, 0);
        addBox(body, black, 0.07, 0.8, 0.07, -0.4, 0.4, 0.32);
        addBox(body, black, 0.07, 0.8, 0.07, 0.4, 0.4, 0.32);
        addBox(body, black, 0.07, 0.8, 0.07, -0.24, 0.4, -0.35);
        addKeys(body, 1.0, 0);
        return 1.1;
    }
    addBox(body, shape == Shape::organ ? wood : black, 1, 1.1, 0.56, 0, 0.56, -0.21);
    addBox(body, black, 1, 0.16, 0.43, 0, 0.91, 0.25);
    addKeys(body, 1.0, 0);
    return 1.12;
}

// Stacks complete keyboards from addKeyboardModel, each 0.32 higher and 0.12 further back than the
// one below, then keeps a single floor stand for all. tiers must be at least 1, because the
// heights count the tiers above the first.
double Stage3DModels::addKeyboardRig(Scene3DNode* modelNode, int tiers, const QString& slug)
{
    Scene3DNode* floor = modelNode->addChild(QStringLiteral("mount.floor-support"));
    Scene3DNode* device = modelNode->addChild(QStringLiteral("mount.device"));
    device->position = v(0, 0.91, 0);
    for (int i = 0; i < tiers; ++i) {
        Scene3DNode* tier = device->addChild();
        addKeyboardModel(tier, Shape::keyboard);
        // Taking the stand out of the tier transfers its ownership to this variable. The first
        // tier's stand is kept; the stands of higher tiers are destroyed at the end of the
        // iteration. The result of the lookup is used unchecked, so the name must match the one
        // addKeyboardModel gives.
        std::unique_ptr<Scene3DNode> stand =
            tier->childNode(QStringLiteral("mount.floor-support"))->removeFromParent();
        if (i == 0) {
            stand->name = QStringLiteral("keyboard.rig-floor-stand");
            // Detached from its old parents, the stand loses the body's half turn and the tier's
            // depth scale, so both are applied to it again. It is also renamed, which leaves the
            // rig's own group as the only "mount.floor-support".
            stand->setEulerAngles(0, pi, 0);
            stand->scale = QVector3D(1, 1, 0.7f);
            floor->addChild(std::move(stand));
        }
        tier->childNode(QStringLiteral("mount.device"))->name =
            QStringLiteral("keyboard.rig-tier-device.%1").arg(i);
        // The device group already sits at 0.91 and so does the device inside the tier, so one
        // 0.91 is taken off. Tier 0 ends up with its underside at 0.91 and tier 1 at 1.23.
        tier->position = v(0, 0.32 * i - 0.91, 0.12 * i);
        tier->scale = QVector3D(1, 1, 0.7f);
    }
    addKeyboardRigFrame(floor, device, tiers);
    modelNode->name = QStringLiteral("instrument.") + slug;
    return 1.1 + 0.32 * (tiers - 1);
}

void Stage3DModels::addKeyboardRigFrame(Scene3DNode* floor, Scene3DNode* device, int tiers)
{
    const double top = 0.91 + 0.32 * (tiers - 1);
    Scene3DNode* frame = device->addChild(QStringLiteral("keyboard.rig.upper-frame"));
    // Cancels the device group's offset, so the frame's heights can be written from the floor
    // while the frame still moves with the device group. The braces go under floor and stay with
    // the stand.
    frame->position = v(0, -0.91, 0);
    struct Side {
        const char* name;
        double x;
    };
    const Side sides[] = {{"left", -0.44}, {"right", 0.44}};
    for (const Side& side : sides) {
        const double sign = side.x < 0 ? -1 : 1;
        Scene3DNode* brace =
            floor->addChild(QStringLiteral("keyboard.rig.rear-brace.") + QLatin1String(side.name));
        // The brace starts on a tube of the crossed stand: at height 0.84 that tube has reached x
        // = 0.293, and its z of 0.22 scaled by 0.7 is 0.154. Changing the stand's tubes or depth
        // scale in the other methods detaches the brace.
        addTube(brace, black, v(0.293 * sign, 0.84, 0.154), v(side.x, 0.91, 0.56), 0.025);
        Scene3DNode* upright =
            frame->addChild(QStringLiteral("keyboard.rig.upright.") + QLatin1String(side.name));
        addTube(upright, charcoal, v(side.x, 0.91, 0.56), v(side.x, top + 0.035, 0.56), 0.022);
        addBox(frame, black, 0.11, 0.03, 0.19, side.x, 0.925, 0.52, 0.01);
    }
    addTube(frame, charcoal, v(-0.44, top - 0.1, 0.56), v(0.44, top - 0.1, 0.56), 0.018);
    // Starts at 1 because the lowest keyboard rests on the floor stand.
    for (int i = 1; i < tiers; ++i) {
        const double ti = 0.91 + 0.32 * i;
        // Front end of the arm, just past the keyboard's edge, which lies 0.83 * 0.7 / 2 = 0.2905
        // from the tier's centre. For i = 1 this gives -0.185, so the arm is 0.745 long back to
        // the uprights at 0.56.
        const double zi = 0.12 * i - 0.305;
        const double length = 0.56 - zi;
        Scene3DNode* arms = frame->addChild(QStringLiteral("keyboard.rig.upper-arms.%1").arg(i));
        for (const Side& side : sides) {
            const QString name = QLatin1String(side.name);
            addBox(arms, charcoal, 0.065, 0.028, length, side.x, ti - 0.026, (zi + 0.56) / 2)->name =
                QStringLiteral("keyboard.rig.arm.") + name;
            addCylinder(arms, black, 0.032, 0.07, v(side.x, ti - 0.03, 0.56));
            // The pad's top is exactly the tier's underside ti, and its bottom at ti - 0.012 meets
            // the top of the arm. The two pads sit 0.22 either side of the arm pair's mid-point,
            // 0.12 * i + 0.01.
            addBox(arms, black, 0.085, 0.012, 0.09, side.x, ti - 0.006, 0.12 * i - 0.21, 0.004)->name =
                QStringLiteral("keyboard.rig.pad.%1.0").arg(name);
            addBox(arms, black, 0.085, 0.012, 0.09, side.x, ti - 0.006, 0.12 * i + 0.23, 0.004)->name =
                QStringLiteral("keyboard.rig.pad.%1.1").arg(name);
            // A lip at the front end of the arm that rises 0.035 above the keyboard's underside.
            addBox(arms, black, 0.065, 0.06, 0.025, side.x, ti + 0.005, zi + 0.0125);
        }
    }
}

// --- Upright string instruments ---

double Stage3DModels::addStringInstrument(Scene3DNode* parent, Shape shape, bool onStand)
{
    const bool hollow = shape == Shape::acousticGuitar || shape == Shape::uprightBass ||
                        shape == Shape::violin || shape == Shape::cello;
    QPainterPath body;
    body.moveTo(0, 0.13);
    body.cubicTo(-0.32, 0.1, -0.37, 0.19, -0.3, 0.25);
    body.cubicTo(-0.36, 0.4, -0.1, 0.4, -0.17, 0.48);
    body.cubicTo(-0.35, 0.62, -0.23, 0.72, -0.1, 0.69);
    body.lineTo(0.1, 0.69);
    body.cubicTo(0.23, 0.72, 0.35, 0.62, 0.17, 0.48);
    body.cubicTo(0.1, 0.4, 0.36, 0.4, 0.3, 0.25);
    body.cubicTo(0.37, 0.19, 0.32, 0.1, 0, 0.13);
    body.closeSubpath();
    Scene3DNode* shell3d = addExtrusion(parent, hollow ? wood : shell, body, hollow ? 0.18 : 0.1);
    // The node holds its geometry through a shared pointer, so it gets its own copy before the
    // chamfer is changed. Writing to the original would also alter any other node using the same
    // geometry.
    shell3d->geometry = std::make_shared<Scene3DGeometry>(*shell3d->geometry);
    shell3d->geometry->chamferRadius = 0.015f;

    addBox(parent, wood, 0.1, 0.6, 0.08, 0, 0.93, 0);
    addBox(parent, black, 0.083, 0.59, 0.015, 0, 0.93, 0.051, 0.005);
    addBox(parent, wood, 0.16, 0.16, 0.085, 0, 1.3, 0);
    if (hollow) {
        addCylinder(parent, black, 0.075, 0.012, v(0, 0.5, 0.1))->setEulerAngles(pi / 2, 0, 0);
        addTorus(parent, ivory, 0.082, 0.005, v(0, 0.5, 0.11))->setEulerAngles(pi / 2, 0, 0);
    } else {
        addBox(parent, ivory, 0.2, 0.05, 0.015, 0, 0.36, 0.063, 0.005);
        addBox(parent, ivory, 0.2, 0.05, 0.015, 0, 0.52, 0.063, 0.005);
    }
    addBox(parent, black, 0.2, 0.05, 0.025, 0, 0.28, 0.11);
    // The bars run from 0.68 to 1.175 in steps of 0.045, within the fingerboard's 0.635 to 1.225.
    // Their back face at z = 0.0585 coincides with the board's front, so they lie on it.
    for (int i = 0; i < 12; ++i)
        addBox(parent, chrome, 0.082, 0.004, 0.009, 0, 0.68 + 0.045 * i, 0.063, 0);
    for (const double x : {-0.028, -0.017, -0.006, 0.006, 0.017, 0.028})
        addTube(parent, chrome, v(x, 0.27, 0.123), v(x, 1.33, 0.065), 0.0015);
    for (const double y : {1.25, 1.3, 1.35})
        for (const double x : {-0.11, 0.11})
            addBox(parent, bronze, 0.04, 0.018, 0.035, x, y, 0, 0.006);
    if (onStand) addTripodStand(parent, 0, -0.06f, 0.65f, 0.44f);
    return 1.4;
}

} // namespace rivora
