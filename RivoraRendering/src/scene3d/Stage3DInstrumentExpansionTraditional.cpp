// Folk and traditional string instruments: the hurdy-gurdy, the mountain
// dulcimer, the box zithers, the steel guitars, the kora, the erhu and one
// lute model for every other variant.

#include "Stage3DInstrumentExpansionParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>
#include <cmath>

namespace rivora {

using namespace instrumentparts;

namespace {

// Strings from the profile: 1 … 96, or 6 when the profile gives none.
int stringCount(qint64 strings)
{
    // The cap is applied while the value is still 64-bit, so a huge count cannot wrap when it is
    // narrowed to int. Zero and negative counts take the fallback of 6.
    return strings >= 1 ? int(std::min<qint64>(strings, 96)) : 6;
}

// Spreads index i of n evenly over [from, from + span]; a single string sits at `from`.
double spread(double from, double span, int i, int n)
{
    // The divisor is kept at 1 or more, so n = 1 gives `from` instead of 0 / 0. The product is
    // formed in double first: from -0.1 with span 0.2 and n = 3 gives -0.1, 0 and 0.1.
    return from + span * i / std::max(n - 1, 1);
}

// A flat body lying on the floor: the outline's y runs towards -z.
Scene3DNode* layFlat(Scene3DNode* node, double y)
{
    // The turn of -90 degrees about x sends (x, y, z) to (x, z, -y), so the extrusion's depth
    // becomes height and `y` is the level of the outline's own plane. Returning the node lets the
    // call sit inside named().
    node->position = v(0, y, 0);
    node->setEulerAngles(float(-pi / 2), 0, 0);
    return node;
}

} // namespace

// Picks one builder by variant and hands it the node to fill. The kora and erhu builders take no
// string count, and the others treat the count differently: some cap it, some raise it to a
// minimum.
bool Stage3DModels::addTraditionalStringsModel(Scene3DNode* n, const StageSymbolProfile& profile)
{
    const QString& variant = profile.variant;
    const int strings = stringCount(profile.strings);
    auto contains = [&variant](const char* word) { return variant.contains(QLatin1String(word)); };
    auto is = [&variant](const char* word) { return variant == QLatin1String(word); };

    // The first match wins, so the order counts. "mountain-dulcimer" also contains "dulcimer" and
    // has to be tested before the box zithers, or it would be drawn as a trapezoid with at least
    // 18 strings.
    if (is("hurdy-gurdy"))
        addHurdyGurdy(n, strings);
    else if (is("mountain-dulcimer"))
        addMountainDulcimer(n, strings);
    else if (contains("dulcimer") || contains("autoharp") || is("qanun") || is("koto") || is("guzheng"))
        addBoxZither(n, variant, strings);
    else if (is("kora"))
        addKora(n);
    else if (is("erhu"))
        addErhu(n);
    else if (contains("steel"))
        addSteelGuitar(n, variant, strings);
    else
        addLute(n, variant, strings);
    // Unlike addWindModel, this has no failing path, because addLute accepts whatever variant the
    // tests above let through.
    return true;
}

// Lays the instrument along x, with the pegbox at the -x end and the crank at the +x end. Heights
// are fixed numbers that stack on each other: soundbox 0.1, strings 0.18, keybox 0.195, wheel
// cover 0.235. Moving one part therefore means checking its neighbours.
void Stage3DModels::addHurdyGurdy(Scene3DNode* n, int strings)
{
    QPainterPath outline;
    // The outline runs from the tail at x -0.46 over the +y side to x 0.43 and comes back along
    // -y. The return half repeats the same numbers with y negated and the control points in
    // reverse order, so a change on one side needs its twin on the other to stay symmetric.
    outline.moveTo(-0.46, 0);
    outline.cubicTo(-0.46, 0.19, -0.39, 0.28, -0.27, 0.27);
    outline.cubicTo(-0.13, 0.28, -0.09, 0.13, 0.04, 0.17);
    outline.cubicTo(0.28, 0.3, 0.43, 0.2, 0.43, 0);
    outline.cubicTo(0.43, -0.2, 0.28, -0.3, 0.04, -0.17);
    outline.cubicTo(-0.09, -0.13, -0.13, -0.28, -0.27, -0.27);
    outline.cubicTo(-0.39, -0.28, -0.46, -0.19, -0.46, 0);
    outline.closeSubpath();
    named(layFlat(addExtrusion(n, wood, outline, 0.12), 0.1), QStringLiteral("hurdy-gurdy.soundbox"));

    named(addBox(n, wood, 0.56, 0.09, 0.13, -0.05, 0.195, 0, 0.012), QStringLiteral("hurdy-gurdy.keybox"));
    // Twelve keys at a pitch of 0.042 run from x -0.29 to 0.172. Each is 0.025 wide, which leaves
    // gaps of 0.017, and the row stays within the 0.56 long keybox.
    for (int k = 0; k < 12; ++k)
        named(addBox(n, ivory, 0.025, 0.024, 0.08, -0.29 + 0.042 * k, 0.19, 0.095, 0.008),
              indexed(QStringLiteral("hurdy-gurdy.key."), k));
    named(addBox(n, wood, 0.18, 0.1, 0.19, -0.45, 0.14, 0, 0.012),
          QStringLiteral("hurdy-gurdy.short-pegbox"));
    // Neighbouring entries share an x, and the loop sends even pegs to -z and odd ones to +z. That
    // makes three rows of two, and six pegs are drawn whatever the string count.
    const double pegX[] = {-0.5, -0.5, -0.455, -0.455, -0.41, -0.41};
    for (int k = 0; k < 6; ++k)
        named(addCylinder(n, black, 0.014, 0.055, v(pegX[k], 0.205, k % 2 == 0 ? -0.065 : 0.065)),
              indexed(QStringLiteral("hurdy-gurdy.tuning-peg."), k));
    Scene3DNode* wheel = named(addCylinder(n, wood, 0.085, 0.018, v(0.2, 0.17, 0)),
                               QStringLiteral("hurdy-gurdy.rosined-wheel"));
    // A cylinder starts with its axis on y, so a quarter turn about z lays the axis along x,
    // parallel to the crank shaft.
    wheel->setEulerAngles(0, 0, float(pi / 2));
    named(addBox(n, wood, 0.13, 0.06, 0.16, 0.2, 0.235, 0, 0.02), QStringLiteral("hurdy-gurdy.wheel-cover"));
    named(addBox(n, black, 0.025, 0.035, 0.26, 0.31, 0.18, 0, 0.025 / 3),
          QStringLiteral("hurdy-gurdy.bridge"));

    // The cap keeps the strings at least 0.2 / 11, about 0.018, apart. A profile asking for 96
    // strings still gets 12 here, while the fallback of 6 gives a spacing of 0.04.
    const int count = std::min(strings, 12);
    for (int i = 0; i < count; ++i) {
        const double z = spread(-0.1, 0.2, i, count);
        addSegment(n, chrome, indexed(QStringLiteral("hurdy-gurdy.string."), i), v(-0.39, 0.18, z),
                   v(0.32, 0.18, z), 0.0015);
    }
    // Both holes carry the same name without an index, so a search by name cannot tell them apart.
    for (const double z : {-0.18, 0.18})
        named(addCylinder(n, black, 0.034, 0.005, v(-0.2, 0.164, z)),
              QStringLiteral("hurdy-gurdy.soundhole"));
    // The shaft, arm and handle form a chain in which each rod starts at the point where the one
    // before ends, (0.55, 0.14, 0) and then (0.55, 0.14, 0.13). Move a joint in both calls or the
    // crank comes apart.
    addSegment(n, chrome, QStringLiteral("hurdy-gurdy.crank-shaft"), v(0.38, 0.14, 0), v(0.55, 0.14, 0),
               0.009);
    addSegment(n, chrome, QStringLiteral("hurdy-gurdy.crank-arm"), v(0.55, 0.14, 0), v(0.55, 0.14, 0.13),
               0.012);
    addSegment(n, wood, QStringLiteral("hurdy-gurdy.crank-handle"), v(0.55, 0.14, 0.13), v(0.63, 0.14, 0.13),
               0.024);
}

// Builds the dulcimer flat along x in layers: soundbox at 0.08, fingerboard at 0.14, frets at
// 0.157 and strings at 0.16. The strings are not capped as on the hurdy-gurdy; however many there
// are, they share the same 0.06 wide band.
void Stage3DModels::addMountainDulcimer(Scene3DNode* n, int strings)
{
    QPainterPath outline;
    // As with the hurdy-gurdy, the second three curves are the first three mirrored in y and
    // walked backwards, and edits have to be made in pairs.
    outline.moveTo(-0.48, 0);
    outline.cubicTo(-0.47, 0.21, -0.22, 0.31, -0.19, 0.25);
    outline.cubicTo(-0.05, 0.23, 0.02, 0.1, 0.13, 0.16);
    outline.cubicTo(0.39, 0.35, 0.48, 0.16, 0.47, 0);
    outline.cubicTo(0.48, -0.16, 0.39, -0.35, 0.13, -0.16);
    outline.cubicTo(0.02, -0.1, -0.05, -0.23, -0.19, -0.25);
    outline.cubicTo(-0.22, -0.31, -0.47, -0.21, -0.48, 0);
    outline.closeSubpath();
    named(layFlat(addExtrusion(n, wood, outline, 0.09), 0.08), QStringLiteral("dulcimer.hourglass-soundbox"));
    named(addBox(n, black, 0.86, 0.025, 0.1, 0, 0.14, 0, 0.025 / 3), QStringLiteral("dulcimer.fingerboard"));
    for (int i = 0; i < strings; ++i) {
        const double z = spread(-0.03, 0.06, i, strings);
        addSegment(n, chrome, indexed(QStringLiteral("dulcimer.string."), i), v(-0.44, 0.16, z),
                   v(0.44, 0.16, z), 0.0016);
    }
    // The two loops give four holes. They reach in to 0.14 - 0.035 = 0.105 from the centre line,
    // clear of the fingerboard, which ends at 0.05.
    for (const double x : {-0.2, 0.23})
        for (const double z : {-0.14, 0.14})
            named(addCylinder(n, black, 0.035, 0.005, v(x, 0.13, z)), QStringLiteral("dulcimer.soundhole"));
    // Sixteen unnamed frets from x -0.4 to 0.35. They are evenly spaced, unlike the guitar frets,
    // which close up towards the bridge.
    for (int k = 0; k < 16; ++k)
        addBox(n, ivory, 0.003, 0.004, 0.09, -0.4 + 0.05 * k, 0.157, 0, 0);
}

// One builder covers several instruments through three flags. `longBody` selects the outline, the
// minimum string count and the movable bridges, while `hammered` and `autoharp` only add parts on
// top of the shared body and strings. Variants that set no flag get the plain trapezoid.
void Stage3DModels::addBoxZither(Scene3DNode* n, const QString& variant, int strings)
{
    const bool longBody = variant == QLatin1String("koto") || variant == QLatin1String("guzheng");
    const bool hammered = variant.contains(QLatin1String("hammered")) || variant == QLatin1String("qanun");
    const bool autoharp = variant.contains(QLatin1String("autoharp"));

    // layFlat maps the outline's y to -z, so the wide edge of the trapezoid at y -0.42 ends up at
    // z +0.42 and the narrow edge at z -0.42.
    const QList<QPointF> outline =
        longBody ? QList<QPointF>{{-0.49, -0.34}, {0.49, -0.4}, {0.49, 0.36}, {-0.49, 0.4}}
                 : QList<QPointF>{{-0.47, -0.42}, {0.47, -0.42}, {0.31, 0.42}, {-0.31, 0.42}};
    named(layFlat(addExtrusion(n, wood, polygonPath(outline), 0.09), 0.12),
          QStringLiteral("zither.soundbox"));

    // These are minimums, not defaults: a koto whose profile gives no strings arrives with 6 and
    // is drawn with 13. They also keep `count - 1` in the loop above zero, which is why spread()
    // is not needed here.
    const int count = std::max(strings, longBody ? 13 : 18);
    for (int i = 0; i < count; ++i) {
        const double z = -0.31 + 0.62 * i / (count - 1);
        const double half = longBody ? 0.44 : 0.44 - 0.28 * std::abs(z);
        addSegment(n, chrome, indexed(QStringLiteral("zither.string."), i), v(-half, 0.177, z),
                   v(half, 0.177, z), 0.0017);
        // The movable bridges keep stepping 0.015 per string however many
        // strings there are, so with many strings the diagonal runs past the
        // end of the body (x 1.285 at 96 strings). That is how the model is
        // meant to look; do not scale the step to the body.
        if (longBody)
            named(addCone(n, ivory, 0.005, 0.025, 0.04, v(-0.14 + 0.015 * i, 0.18, z)),
                  indexed(QStringLiteral("zither.bridge."), i));
    }
    if (hammered) {
        for (const double x : {-0.18, 0.18})
            addBox(n, black, 0.02, 0.035, 0.66, x, 0.18, 0, 0.02 / 3);
        // The sign pairs place a leg at each corner. Each foot stands at x 0.34 and leans inwards
        // to 0.272 at the top, and the top at y 0.095 ends inside the soundbox.
        for (const double sx : {-1.0, 1.0})
            for (const double sz : {-1.0, 1.0})
                addSegment(n, wood, {}, v(0.34 * sx, 0.01, 0.28 * sz), v(0.272 * sx, 0.095, 0.28 * sz),
                           0.024);
        // The two hammers are the same rod moved by 0.05 in z, so they lie parallel. At y 0.2 they
        // are above the strings, which are at 0.177.
        addSegment(n, wood, QStringLiteral("zither.hammer"), v(-0.3, 0.2, 0.36), v(0.27, 0.2, 0.3), 0.006);
        addSegment(n, wood, QStringLiteral("zither.hammer"), v(-0.3, 0.2, 0.41), v(0.27, 0.2, 0.35), 0.006);
    }
    // Twelve bars cross the strings from x -0.13 to 0.244. Their centre at 0.2 less half of the
    // 0.03 height leaves the underside at 0.185, just clear of the strings at 0.177.
    if (autoharp)
        for (int k = 0; k < 12; ++k)
            named(addBox(n, black, 0.028, 0.03, 0.56, -0.13 + 0.034 * k, 0.2, 0, 0.028 / 3),
                  indexed(QStringLiteral("autoharp.chord-bar."), k));
}

// Draws the lap form and the pedal form from the same numbers. The offset `e` raises the playing
// parts by 0.7 for a pedal steel, while the legs and pedals use absolute heights because they
// start near the floor.
void Stage3DModels::addSteelGuitar(Scene3DNode* n, const QString& variant, int strings)
{
    const bool pedal = variant.contains(QLatin1String("pedal"));
    const double e = pedal ? 0.7 : 0;
    named(addBox(n, wood, 0.98, 0.1, 0.7, 0, 0.08 + e, 0, 0.012), QStringLiteral("steel-guitar.body"));
    addBox(n, black, 0.85, 0.012, 0.3, 0, 0.137 + e, 0, 0.004);
    // At least six strings, so `count - 1` below is 5 or more and cannot divide by zero.
    const int count = std::max(strings, 6);
    for (int i = 0; i < count; ++i) {
        const double z = -0.12 + 0.24 * i / (count - 1);
        addSegment(n, chrome, indexed(QStringLiteral("steel-guitar.string."), i), v(-0.43, 0.15 + e, z),
                   v(0.43, 0.15 + e, z), 0.002);
    }
    for (int k = 0; k < 14; ++k)
        addBox(n, ivory, 0.004, 0.004, 0.28, -0.36 + 0.052 * k, 0.145 + e, 0, 0);
    // A lap steel ends here; the rest assumes the raised body.
    if (!pedal) return;
    // The legs stop at 0.78, the middle of the raised body (0.08 + 0.7), so their ends are hidden
    // inside it. Changing `e` means changing this height too.
    for (const double sx : {-1.0, 1.0})
        for (const double sz : {-1.0, 1.0})
            addSegment(n, chrome, {}, v(0.43 * sx, 0.02, 0.28 * sz), v(0.43 * sx, 0.78, 0.28 * sz), 0.019);
    for (int k = 0; k < 3; ++k) {
        const double x = -0.2 + 0.18 * k;
        named(addBox(n, chrome, 0.075, 0.03, 0.22, x, 0.025, 0.12, 0.01),
              indexed(QStringLiteral("steel-guitar.pedal."), k));
        // The pedal rod meets the underside of the body: centre 0.78 less half of the 0.1 height
        // is 0.73.
        addSegment(n, chrome, {}, v(x, 0.04, 0.05), v(x, 0.73, 0.05), 0.006);
    }
}

// Unlike the zithers, the kora stands upright along y and faces +z. Gourd, skin, bridge and
// strings step forward in z in that order.
void Stage3DModels::addKora(Scene3DNode* n)
{
    // The sphere's centre is as high as its radius, so it rests on y 0. The scale squashes only z,
    // from 0.32 to 0.192.
    named(addSphere(n, wood, 0.32, v(0, 0.32, 0)), QStringLiteral("kora.gourd"))->scale =
        QVector3D(1, 1, 0.6f);
    facingFront(addCylinder(n, ivory, 0.31, 0.025, v(0, 0.32, 0.15)));
    addSegment(n, wood, QStringLiteral("kora.neck"), v(0, 0.03, 0), v(0, 1.35, 0), 0.035);
    named(addBox(n, wood, 0.12, 0.18, 0.04, 0, 0.37, 0.22, 0.012), QStringLiteral("kora.bridge"));
    // Always 21 strings, whatever the profile says.
    for (int i = 0; i <= 20; ++i) {
        // `t` runs from 0 to 1 across the 21 strings. Their lower ends span 0.24 at the bridge,
        // while the upper ends fan out to 0.3 and climb the neck from 0.77 to 1.27. The middle
        // string, i = 10, goes from (0, 0.33) to (0, 1.02).
        const double t = i / 20.0;
        addSegment(n, ivory, indexed(QStringLiteral("kora.string."), i), v(-0.12 + 0.24 * t, 0.33, 0.26),
                   v(-0.15 + 0.3 * t, 0.77 + 0.5 * t, 0.025), 0.0017);
    }
    for (const double x : {-0.2, 0.2})
        addSegment(n, wood, QStringLiteral("kora.handle"), v(x, 0.25, 0.14), v(x, 0.72, 0.14), 0.022);
}

// The drum lies on its side with its axis on z. It is 0.25 long, which puts its front at 0.125,
// and the thin skin at 0.13 covers that face.
void Stage3DModels::addErhu(Scene3DNode* n)
{
    named(facingFront(addCylinder(n, wood, 0.19, 0.25, v(0, 0.19, 0))), QStringLiteral("erhu.resonator"));
    facingFront(addCylinder(n, ivory, 0.17, 0.009, v(0, 0.19, 0.13)));
    addSegment(n, wood, QStringLiteral("erhu.neck"), v(0, 0.18, 0), v(0, 1.22, 0), 0.023);
    // Always two strings, each followed by its tuning peg.
    for (int i = 0; i < 2; ++i) {
        const double x = i == 0 ? -0.008 : 0.008;
        // Each string starts in front of the skin at z 0.15 and slants back to 0.035, near the
        // neck. The bow at z 0.17 therefore passes in front of both strings.
        addSegment(n, chrome, indexed(QStringLiteral("erhu.string."), i), v(x, 0.12, 0.15), v(x, 1.1, 0.035),
                   0.0016);
        // The pegs cross the neck at different heights; at the same height the two rods would
        // coincide.
        const double pegY = i == 0 ? 1.0 : 1.09;
        addSegment(n, wood, {}, v(-0.1, pegY, 0), v(0.1, pegY, 0), 0.017);
    }
    addSegment(n, wood, QStringLiteral("erhu.bow"), v(-0.43, 0.28, 0.17), v(0.43, 0.28, 0.17), 0.007);
}

// Builds every variant the other tests left over, standing upright and facing +z. The flags set
// the proportions first, then the body, and the neck, bridge and strings are all placed from `f`
// and `top`. A few decorations use fixed z values that suit only the depth of their own variant.
void Stage3DModels::addLute(Scene3DNode* n, const QString& variant, int strings)
{
    auto is = [&variant](const char* word) { return variant == QLatin1String(word); };
    const bool banjo = variant.contains(QLatin1String("banjo"));
    const bool balalaika = is("balalaika");
    const bool shamisen = is("shamisen");
    const bool oud = is("oud");
    const bool sitar = is("sitar");
    const bool pipa = is("pipa");
    const bool guitarron = is("guitarron");
    const bool rounded = oud || sitar || pipa || is("bouzouki") || is("mandolin") || is("bandolim");
    const bool resonator =
        variant.contains(QLatin1String("resonator")) || variant.contains(QLatin1String("dobro"));

    const double depth = oud || guitarron ? 0.28 : 0.15;
    const double neck = sitar || shamisen ? 0.79 : oud || pipa ? 0.43 : guitarron ? 0.32 : 0.6;
    // `f` is the plane just in front of the body that the face parts are measured from: 0.15 for
    // the deep oud and guitarron, 0.085 for the others. `top` below is where the neck meets the
    // headstock, for example 0.56 + 0.43 = 0.99 on an oud.
    const double f = depth / 2 + 0.01;
    const double top = 0.56 + neck;

    if (banjo) {
        named(facingFront(addCylinder(n, ivory, 0.32, 0.14, v(0, 0.34, 0))),
              QStringLiteral("banjo.membrane"));
        facingFront(addRingPart(n, chrome, 0.32, 0.021, v(0, 0.34, 0.08)));
        // Sixteen rods around the rim, starting at the top because x uses the sine and y the
        // cosine: k = 0 gives (0, 0.66) and k = 4 gives (0.32, 0.34). Each spans the drum's full
        // depth of 0.14.
        for (int k = 0; k < 16; ++k) {
            const double theta = 2 * pi * k / 16;
            const double x = 0.32 * std::sin(theta);
            const double y = 0.34 + 0.32 * std::cos(theta);
            addSegment(n, chrome, {}, v(x, y, -0.07), v(x, y, 0.07), 0.008);
        }
    } else {
        QPainterPath outline;
        if (balalaika) {
            outline = polygonPath({{-0.46, 0.1}, {0.46, 0.1}, {0.06, 0.65}, {-0.06, 0.65}});
        } else if (shamisen) {
            outline = polygonPath({{-0.32, 0.1}, {0.32, 0.1}, {0.32, 0.57}, {-0.32, 0.57}});
        } else {
            // The rounded shoulder gives the pear shape of the oud family.
            const QPointF p1 = rounded ? QPointF(-0.39, 0.44) : QPointF(-0.12, 0.44);
            const QPointF p2 = rounded ? QPointF(-0.18, 0.64) : QPointF(-0.36, 0.64);
            // Starts at the bottom centre and goes up the left side to a flat edge where the neck
            // joins. With the second pair of control points the side bends inwards at y 0.44 and
            // out again at 0.64, giving a waist instead of a pear.
            outline.moveTo(0, 0.08);
            outline.cubicTo(-0.28, 0.07, -0.42, 0.12, -0.35, 0.27);
            outline.cubicTo(p1, p2, QPointF(-0.11, 0.66));
            outline.lineTo(0.11, 0.66);
            // The right side mirrors the left by negating x, and takes p2 before p1 because the
            // curve now runs downwards.
            outline.cubicTo(QPointF(-p2.x(), p2.y()), QPointF(-p1.x(), p1.y()), QPointF(0.35, 0.27));
            outline.cubicTo(0.42, 0.12, 0.28, 0.07, 0, 0.08);
            outline.closeSubpath();
        }
        named(addExtrusion(n, shamisen ? ivory : wood, outline, depth),
              QStringLiteral("traditional.resonant-body"));
    }
    if (!banjo && !shamisen && !pipa)
        named(facingFront(addCylinder(n, black, balalaika ? 0.055 : 0.068, 0.008, v(0, 0.44, f))),
              QStringLiteral("traditional.soundhole"));
    // The two small holes sit at a fixed z of 0.16, which is 0.01 in front of the oud's `f` of
    // 0.15. A new body depth for the oud would bury them or leave them floating.
    if (oud)
        for (const double x : {-0.15, 0.15})
            facingFront(addCylinder(n, black, 0.037, 0.008, v(x, 0.35, 0.16)));
    named(addBox(n, wood, 0.085, neck, 0.055, 0, 0.56 + neck / 2, f - 0.035, 0.012),
          QStringLiteral("traditional.neck"));
    addBox(n, black, 0.073, neck, 0.008, 0, 0.56 + neck / 2, f - 0.003, 0.008 / 3);
    // The headstock reaches from top - 0.01 to top + 0.15, so it overlaps the neck slightly and
    // contains the string ends at top + 0.14.
    named(addBox(n, wood, 0.14, 0.16, 0.065, 0, top + 0.07, f - 0.035, 0.012),
          QStringLiteral("traditional.headstock"));
    named(addBox(n, black, 0.18, 0.035, 0.035, 0, 0.27, f + 0.015, 0.035 / 3),
          QStringLiteral("traditional.bridge"));
    // All strings of the profile are drawn within a band 0.056 wide, while the pegs below stop at
    // twelve.
    for (int i = 0; i < strings; ++i) {
        const double x = spread(-0.028, 0.056, i, strings);
        addSegment(n, chrome, indexed(QStringLiteral("traditional.string."), i), v(x, 0.26, f + 0.025),
                   v(x, top + 0.14, f + 0.013), 0.0015);
    }
    // Pegs in pairs climbing the headstock, at most twelve.
    for (int k = 0; k < std::min(strings, 12); ++k)
        addBox(n, ivory, 0.04, 0.018, 0.025, k % 2 == 0 ? -0.09 : 0.09, top + 0.025 * (k / 2), f - 0.035,
               0.006);
    // The sitar adds ten side pegs from y 0.65 to 1.235 and a second, flattened gourd behind the
    // neck.
    if (sitar) {
        for (int k = 0; k < 10; ++k)
            addBox(n, ivory, 0.045, 0.015, 0.025, 0.09, 0.65 + 0.065 * k, 0, 0.005);
        addSphere(n, wood, 0.13, v(0, 1.07, -0.12))->scale = QVector3D(1, 1, 0.7f);
    }
    // Fourteen bars from y 0.36 to 0.88, continuing from the body, which ends at 0.66, onto the
    // neck. Their fixed z of 0.096 goes with the shallow body.
    if (pipa)
        for (int k = 0; k < 14; ++k)
            addBox(n, ivory, 0.18, 0.018, 0.018, 0, 0.36 + 0.04 * k, 0.096, 0.006);
    // Tested apart from the body shape, so a variant that names both a banjo and a resonator gets
    // both. The six bars are centred on the cover at y 0.35 and lie in front of it.
    if (resonator) {
        named(facingFront(addCylinder(n, chrome, 0.17, 0.014, v(0, 0.35, 0.12))),
              QStringLiteral("resonator.cone-cover"));
        for (int k = 0; k < 6; ++k)
            addBox(n, black, 0.21, 0.01, 0.008, 0, 0.25 + 0.04 * k, 0.135, 0.008 / 3);
    }
}

} // namespace rivora
