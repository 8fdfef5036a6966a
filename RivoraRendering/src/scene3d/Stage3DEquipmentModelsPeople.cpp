// Figures of performers: standing, seated, in a wheelchair, posed as a
// dancer or conductor, with drumsticks or holding an instrument.

#include "Stage3DEquipmentParts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivora {

namespace {

using equipment::addEllipsoid;
using equipment::at;
using equipment::VariantWords;

// Builds simple human figures from ellipsoids, limbs and boxes. addPersonModel decides from the
// variant whether the figure sits and sets two heights: s for the seat and t for the centre of the
// torso. Head, arms and held instrument are placed from t, and the seated legs from s, so raising
// the seat lifts the upper body with it. The lower body has a seated and a standing form, and the
// arms adapt to posture and role.
constexpr float quarterTurn = float(M_PI / 2);

struct Side {
    const char* word;
    double x;
};
// The word becomes part of the joint and limb names, with left on the -x side.
constexpr Side sides[] = {{"left", -0.15}, {"right", 0.15}};

void addSeatedLowerBody(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w, double s)
{
    kit.addBox(n, kit.black, 0.64, 0.055, 0.57, 0, s, -0.08)->name = QStringLiteral("person.seat");
    if (w.has("wheelchair")) {
        for (const double x : {-0.43, 0.43}) {
            Scene3DNode* wheel = kit.addTorus(n, kit.black, 0.28, 0.015, at(x, 0.31, -0.1));
            // The ring is created lying flat. The quarter turn about z stands it up in the plane
            // of travel, and the stretch along z set next is not affected by the turn.
            wheel->setEulerAngles(0, 0, quarterTurn);
            wheel->scale = QVector3D(1, 1, 1.3f);
            wheel->name = QStringLiteral("person.wheelchair-wheel");
            // The upper end follows the seat height while the front end stays near the floor, so
            // the frame tilts to fit.
            kit.addSegment(n, kit.chrome, {}, at(x, 0.11, 0.29), at(x, s + 0.2, -0.22), 0.015);
        }
        kit.addBox(n, kit.charcoal, 0.62, 0.36, 0.04, 0, s + 0.21, -0.34);
        kit.addBox(n, kit.charcoal, 0.66, 0.025, 0.24, 0, 0.08, 0.37);
    } else {
        for (const double x : {-0.25, 0.25})
            for (const double z : {-0.27, 0.15})
                kit.addBox(n, kit.chrome, 0.04, s, 0.04, x, s / 2, z);
    }
    for (const Side& side : sides) {
        const QString word = QLatin1String(side.word);
        // Computed once and used as the end of the thigh, the start of the shin and the position
        // of the knee node, so the leg stays joined at any seat height.
        const QVector3D knee = at(side.x, s + 0.045, 0.28);
        const QVector3D ankle = at(side.x, 0.1, 0.34);
        kit.addSegment(n->addChild(QStringLiteral("person.seated.thigh.") + word), kit.charcoal, {},
                       at(side.x, s + 0.1, -0.05), knee, 0.06);
        kit.addSegment(n->addChild(QStringLiteral("person.seated.shin.") + word), kit.charcoal, {}, knee,
                       ankle, 0.052);
        // Nodes without geometry that record where the joints are, so code can find them by name.
        n->addChild(QStringLiteral("person.seated.knee.") + word)->position = knee;
        n->addChild(QStringLiteral("person.seated.ankle.") + word)->position = ankle;
        kit.addBox(n, kit.black, 0.18, 0.08, 0.32, side.x, 0.055, 0.39);
    }
}

void addStandingLowerBody(Stage3DModels& kit, Scene3DNode* n, bool dancer)
{
    for (const double x : {-0.15, 0.15}) {
        // A dancer's feet go out to 0.315 on either side, the left one back and the right one
        // forward; others stand with feet straight below the hips.
        const QVector3D foot = dancer ? at(2.1 * x, 0.1, x < 0 ? -0.15 : 0.19) : at(x, 0.1, 0);
        kit.addSegment(n, kit.charcoal, {}, at(x, 0.86, 0), foot, 0.063);
        // Keeps a dancer's shoe 0.03 ahead of the foot, so this line has to change together with
        // the foot positions above.
        const double shoeZ = dancer ? (x < 0 ? -0.12 : 0.22) : 0.06;
        kit.addBox(n, kit.black, 0.18, 0.08, 0.31, foot.x(), 0.055, shoeZ);
    }
}

// Draws both arms from shoulder to elbow to hand, with heights relative to the torso centre t. At
// t = 1.13 a standing figure's hands are at 0.98, and a conductor's at 1.40.
void addArms(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w, double t, bool seated, bool dancer)
{
    const bool conducting = w.has("conductor") || w.has("director");
    const bool drummer = w.is("drummer");
    for (const double x : {-0.28, 0.28}) {
        const double spread = dancer ? 1.55 : 0.9;
        double raise = dancer ? (x < 0 ? 0.22 : -0.12) : -0.15;
        double reach = 0.08;
        // Replaces a dancer's raise as well, so conducting wins when both words occur. Sitting
        // then changes reach alone, and a seated conductor keeps raised hands.
        if (conducting) raise = reach = 0.27;
        if (seated) reach = 0.27;
        const QVector3D elbow = at(1.12 * x, t - 0.02, 0.1);
        const QVector3D hand = at(spread * x, t + raise, reach);
        kit.addSegment(n, kit.shell, {}, at(x, t + 0.19, 0), elbow, 0.047);
        kit.addSegment(n, kit.shell, {}, elbow, hand, 0.043);
        addEllipsoid(kit, n, kit.ivory, at(0.12, 0.09, 0.12), hand);
        // One baton, on the +x side.
        if (conducting && x > 0) kit.addSegment(n, kit.ivory, {}, hand, hand + at(0.1, 0.2, 0.2), 0.004);
        if (drummer)
            kit.addSegment(n, kit.wood, {}, hand, at(0.8 * hand.x(), hand.y() + 0.05, hand.z() + 0.22),
                           0.006);
    }
}

QPainterPath guitarBodyOutline()
{
    QPainterPath path;
    path.moveTo(0, -0.19);
    path.cubicTo(-0.21, -0.2, -0.28, -0.14, -0.23, -0.06);
    // The points go round the body in one direction, up the -x side and down the other. Reordering
    // them would make the outline cross itself.
    for (const QPointF p :
         {QPointF(-0.12, 0.03), QPointF(-0.19, 0.12), QPointF(-0.07, 0.2), QPointF(0.07, 0.2),
          QPointF(0.19, 0.12), QPointF(0.12, 0.03), QPointF(0.23, -0.06)})
        path.lineTo(p);
    path.closeSubpath();
    return path;
}

} // namespace

double Stage3DModels::addPersonModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    Scene3DNode* n = modelNode;
    const VariantWords w(profile.variant);
    // Drummers and keyboardists sit although their variants don't say so; those two are compared
    // as whole variants rather than searched for as words.
    const bool seated = w.has("seated") || w.has("wheelchair") || w.is("drummer") || w.is("keyboardist");
    const bool dancer = w.has("dancer");
    // A missing or unusable seat height seats the figure on a chair; a seat
    // below the floor is lowered to it.
    const double s = profile.supportHeight ? boundedMetres(*profile.supportHeight, 0,
                                                           std::numeric_limits<double>::infinity(), 0.47)
                                           : 0.47;
    // On the default seat the torso is centred at 0.81, against 1.13 when standing.
    const double t = seated ? s + 0.34 : 1.13;
    const QString posture = seated ? QStringLiteral("person.seated.") : QStringLiteral("person.standing.");

    addEllipsoid(*this, n, shell, at(0.54, 0.58, 0.36), at(0, t, 0))->name = posture + QLatin1String("torso");
    addEllipsoid(*this, n, ivory, at(0.33, 0.28, 0.32), at(0, t + 0.43, 0))->name =
        posture + QLatin1String("head");
    if (seated)
        addSeatedLowerBody(*this, n, w, s);
    else
        addStandingLowerBody(*this, n, dancer);
    addArms(*this, n, w, t, seated, dancer);
    if (w.has("with-instrument") || w.is("seated-guitarist")) addHeldInstrument(n, w.text(), t - 0.1);
    // Slightly above the head: standing, the head is centred at 1.56 and ends at 1.70; on the
    // default seat it ends at 1.38 and 1.41 is returned.
    return seated ? s + 0.94 : 1.75;
}

// Adds an instrument in front of the torso, placed from y, which addPersonModel sets 0.1 below the
// torso's centre. A variant naming none of the string instruments gets a bronze horn.
void Stage3DModels::addHeldInstrument(Scene3DNode* modelNode, const QString& variant, double y)
{
    Scene3DNode* n = modelNode;
    const VariantWords w(variant);
    if (w.has("guitar") || w.has("bass")) {
        const bool bass = w.has("bass");
        Scene3DNode* body = addExtrusion(n, wood, guitarBodyOutline(), 0.08);
        body->position = at(0, y, 0.3);
        body->name = QStringLiteral("person.held-string-instrument");
        // The lower end of the neck stays inside the body, whose top is at y + 0.2. A bass neck
        // ends at y + 0.66 instead of y + 0.59, which is why the headstock below moves up too.
        addBox(n, charcoal, 0.08, bass ? 0.56 : 0.42, 0.035, 0, y + 0.38, 0.35);
        addBox(n, wood, 0.14, 0.12, 0.05, 0, y + (bass ? 0.68 : 0.6), 0.35);
    } else if (w.has("violin")) {
        addEllipsoid(*this, n, wood, at(0.38, 0.12, 0.18), at(-0.12, y + 0.35, 0.3));
        addSegment(n, wood, {}, at(-0.24, y + 0.35, 0.3), at(-0.47, y + 0.37, 0.3), 0.018);
        addSegment(n, wood, {}, at(-0.15, y + 0.22, 0.18), at(0.29, y + 0.48, 0.4), 0.005);
    } else {
        // Starts in front of the face, since y + 0.55 is 0.02 above the centre of the head, and
        // runs down and forward to the bell.
        addSegment(n, bronze, {}, at(0, y + 0.55, 0.16), at(0.08, y + 0.11, 0.36), 0.025);
        addCone(n, bronze, 0.035, 0.1, 0.12, at(0.08, y + 0.08, 0.36));
    }
}

} // namespace rivora
