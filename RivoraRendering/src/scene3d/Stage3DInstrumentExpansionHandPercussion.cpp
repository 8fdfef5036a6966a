// Small percussion: clay pot drums, berimbau, shakers, cabasa, scrapers,
// washboard, bells, blocks, triangle, castanets, bar chimes, vibraslap and
// flexatone.

#include "Stage3DInstrumentExpansionParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>

namespace rivora {

using namespace instrumentparts;

// Builds small hand percussion, each instrument as a fixed arrangement of spheres, cylinders,
// boxes, rings and segments under the node passed in. The percussion dispatcher picks one builder
// per variant, and a flag or the variant name then selects between close relatives such as a guiro
// and a metal scraper. The builders keep no state and can be called in any order. The bell group
// is the shared piece: it wraps one bell in its own positioned and scaled node, so a cowbell, a
// pair of agogo bells and the percussion station can all use it.
void Stage3DModels::addClayDrum(Scene3DNode* n, bool sidePort)
{
    named(addSphere(n, wood, 0.33, v(0, 0.31, 0)), QStringLiteral("clay-drum.pot"))->scale =
        QVector3D(1, 0.9f, 1);
    // The first radius is the top and the second the bottom, so the neck narrows upwards from 0.16
    // to 0.1. It starts at y 0.53, inside the pot, and ends at 0.71, where the rim ring and the
    // mouth disc sit.
    named(addCone(n, wood, 0.1, 0.16, 0.18, v(0, 0.62, 0)), QStringLiteral("clay-drum.neck"));
    named(addCylinder(n, black, 0.09, 0.007, v(0, 0.714, 0)), QStringLiteral("clay-drum.mouth"));
    addRingPart(n, wood, 0.105, 0.012, v(0, 0.71, 0));
    // The port's centre lies just outside the flattened pot's surface, which keeps the disc
    // visible. It faces straight along +z and doesn't follow the curve.
    if (sidePort)
        named(facingFront(addCylinder(n, black, 0.08, 0.01, v(0.19, 0.42, 0.25))),
              QStringLiteral("udu.side-port"));
}

void Stage3DModels::addBerimbau(Scene3DNode* n)
{
    // The string repeats the first and last of these points as literals. If an end of the bow
    // moves, the string has to move with it.
    const QList<QVector3D> bow = {v(-0.06, 0.03, 0), v(-0.26, 0.38, 0), v(-0.31, 0.85, 0), v(-0.18, 1.24, 0),
                                  v(0.01, 1.6, 0)};
    addPolyline(n, wood, QStringLiteral("berimbau.bow"), bow, 0.016);
    addSegment(n, chrome, QStringLiteral("berimbau.string"), v(-0.06, 0.03, 0), v(0.01, 1.6, 0), 0.002);
    named(addSphere(n, wood, 0.17, v(-0.11, 0.35, -0.1)), QStringLiteral("berimbau.gourd"));
    addSegment(n, wood, QStringLiteral("berimbau.baqueta"), v(0.16, 0.18, 0.1), v(0.16, 0.68, 0.1), 0.007);
}

void Stage3DModels::addTubeShaker(Scene3DNode* n, bool rainstick)
{
    // Both tubes start at y 0.02. The rainstick is 1.0 long with five bands along it, while the
    // shaker is 0.56 long with a ring 0.015 in from either end.
    if (rainstick) {
        named(addCylinder(n, wood, 0.055, 1.0, v(0, 0.52, 0)), QStringLiteral("rainstick.tube"));
        for (const double y : {0.08, 0.28, 0.49, 0.7, 0.94})
            addRingPart(n, black, 0.057, 0.012, v(0, y, 0));
    } else {
        named(addCylinder(n, chrome, 0.12, 0.56, v(0, 0.3, 0)), QStringLiteral("shaker.cylinder"));
        for (const double y : {0.035, 0.565})
            addRingPart(n, charcoal, 0.12, 0.012, v(0, y, 0));
    }
}

void Stage3DModels::addEggShaker(Scene3DNode* n)
{
    // The vertical stretch gives a half height of 0.24 * 1.12 = 0.269, so with its centre at 0.27
    // the egg just clears y 0.
    named(addSphere(n, shell, 0.24, v(0, 0.27, 0)), QStringLiteral("shaker.egg"))->scale =
        QVector3D(0.8f, 1.12f, 0.8f);
    addRingPart(n, black, 0.18, 0.003, v(0, 0.26, 0));
}

void Stage3DModels::addMaracas(Scene3DNode* n)
{
    for (const double x : {-0.23, 0.23}) {
        // The handle ends at y 0.42, well inside the gourd, whose stretched underside is at about
        // 0.318, so the joint is hidden.
        addSegment(n, wood, QStringLiteral("maraca.handle"), v(x, 0.02, 0), v(x, 0.42, 0), 0.035);
        named(addSphere(n, shell, 0.16, v(x, 0.51, 0)), QStringLiteral("maraca.gourd"))->scale =
            QVector3D(1, 1.2f, 1);
        addRingPart(n, ivory, 0.16, 0.01, v(x, 0.51, 0));
    }
}

void Stage3DModels::addCabasa(Scene3DNode* n)
{
    named(addCylinder(n, wood, 0.043, 0.32, v(0, 0.18, 0)), QStringLiteral("cabasa.handle"));
    named(addCylinder(n, wood, 0.17, 0.23, v(0, 0.45, 0)), QStringLiteral("cabasa.core"));
    // Six rings of 18 beads, 20 degrees apart, make 108 separate spheres. Their centres are 0.01
    // outside the core's radius of 0.17, less than the bead radius of 0.014, so the beads look
    // seated in the surface.
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 18; ++j) {
            const double a = j * pi / 9;
            named(addSphere(n, chrome, 0.014, v(0.18 * std::sin(a), 0.35 + 0.039 * k, 0.18 * std::cos(a))),
                  QStringLiteral("cabasa.bead"));
        }
}

void Stage3DModels::addScraper(Scene3DNode* n, bool guiro)
{
    named(addCylinder(n, guiro ? wood : chrome, 0.15, 0.65, v(0, 0.35, 0)), QStringLiteral("scraper.body"));
    // The ridges are separate rings slightly wider than the body. They run from y 0.07 to 0.616,
    // inside the body's span of 0.025 to 0.675.
    for (int i = 0; i < 22; ++i)
        named(addRingPart(n, guiro ? black : charcoal, 0.152, 0.0045, v(0, 0.07 + 0.026 * i, 0)),
              indexed(QStringLiteral("scraper.ridge."), i));
    addSegment(n, wood, QStringLiteral("scraper.stick"), v(0.29, 0.03, 0.1), v(0.29, 0.64, 0.1), 0.008);
    if (guiro)
        for (const double y : {0.31, 0.44})
            facingFront(addCylinder(n, black, 0.022, 0.005, v(0, y, 0.151)));
}

void Stage3DModels::addWashboard(Scene3DNode* n)
{
    named(addBox(n, chrome, 0.64, 0.7, 0.045, 0, 0.38, 0, 0.012), QStringLiteral("washboard.metal-panel"));
    for (const double x : {-0.35, 0.35})
        addBox(n, wood, 0.065, 0.94, 0.08, x, 0.48, 0, 0.012);
    for (const double y : {0.05, 0.75, 0.92})
        addBox(n, wood, 0.76, 0.055, 0.08, 0, y, 0, 0.012);
    // Twenty-five bars from y 0.08 to 0.704 stay within the metal panel. Their centre at z 0.03
    // makes them stand 0.02 proud of its front face at 0.0225.
    for (int i = 0; i < 25; ++i)
        named(addBox(n, charcoal, 0.63, 0.012, 0.025, 0, 0.08 + 0.026 * i, 0.03, 0.012),
              indexed(QStringLiteral("washboard.ridge."), i));
}

// The group name is also the prefix of the part names, so two bells under one parent stay
// distinguishable. The body is narrow at y 0 and wide at 0.38, which means the bell is drawn with
// its mouth upwards and its loop below the origin. The scale is uniform and applies to all the
// parts.
void Stage3DModels::addBellGroup(Scene3DNode* n, const QString& group, const QVector3D& at, float scale)
{
    Scene3DNode* bell = n->addChild(group);
    bell->position = at;
    bell->scale = QVector3D(scale, scale, scale);
    named(
        addExtrusion(bell, charcoal, polygonPath({{-0.12, 0}, {0.12, 0}, {0.23, 0.38}, {-0.23, 0.38}}), 0.14),
        group + QStringLiteral(".tapered-body"));
    named(addBox(bell, black, 0.4, 0.009, 0.115, 0, 0.386, 0, 0.003), group + QStringLiteral(".open-mouth"));
    facingFront(addRingPart(bell, chrome, 0.04, 0.009, v(0, -0.02, 0)));
}

void Stage3DModels::addClaves(Scene3DNode* n)
{
    addSegment(n, wood, QStringLiteral("claves.stick.0"), v(-0.32, 0.04, -0.15), v(0.32, 0.04, 0.17), 0.035);
    // The second stick is 0.05 higher and slants the other way, so it lies across the first.
    addSegment(n, wood, QStringLiteral("claves.stick.1"), v(-0.26, 0.09, 0.23), v(0.28, 0.09, -0.24), 0.035);
}

void Stage3DModels::addAgogo(Scene3DNode* n)
{
    addBellGroup(n, QStringLiteral("agogo.low-bell"), v(-0.23, 0, 0), 0.85f);
    addBellGroup(n, QStringLiteral("agogo.high-bell"), v(0.23, 0.05, 0), 0.65f);
    // Three segments joined end to end form a U-shaped handle. It links the loops under the two
    // bells and dips to y -0.15, below the origin.
    addSegment(n, chrome, {}, v(-0.23, -0.02, 0), v(-0.23, -0.15, 0), 0.014);
    addSegment(n, chrome, {}, v(-0.23, -0.15, 0), v(0.23, -0.15, 0), 0.014);
    addSegment(n, chrome, {}, v(0.23, -0.15, 0), v(0.23, 0.03, 0), 0.014);
}

void Stage3DModels::addBlocks(Scene3DNode* n, const QString& variant)
{
    const bool temple = variant == QLatin1String("temple-blocks");
    const int count = temple ? 5 : 1;
    const QColor color = variant == QLatin1String("jam-block") ? shell : wood;
    const double w = count == 1 ? 0.63 : 0.13;
    const double h = count == 1 ? 0.2 : 0.14;
    const double l = count == 1 ? 0.38 : 0.22;
    // This is half the block's depth plus 0.005, which sets the back of the 0.01 thick slot flush
    // with the front face: 0.38 / 2 + 0.005 = 0.195. It has to change whenever the depth does.
    const double slotZ = count == 1 ? 0.195 : 0.115;
    // Five blocks are spread from x -0.35 to 0.35, while a single block is centred.
    for (int i = 0; i < count; ++i) {
        const double x = count == 1 ? 0 : -0.35 + 0.175 * i;
        named(addBox(n, color, w, h, l, x, 0.16, 0, 0.035), indexed(QStringLiteral("block.body."), i));
        named(addBox(n, black, 0.8 * w, 0.018, 0.01, x, 0.16, slotZ, 0.012),
              indexed(QStringLiteral("block.resonant-slot."), i));
    }
    if (temple)
        named(addBox(n, chrome, 0.92, 0.035, 0.06, 0, 0.06, 0, 0.012), QStringLiteral("temple-blocks.mount"));
}

void Stage3DModels::addTriangle(Scene3DNode* n)
{
    addSegment(n, chrome, {}, v(-0.34, 0.05, 0), v(0, 0.64, 0), 0.017);
    addSegment(n, chrome, {}, v(0, 0.64, 0), v(0.34, 0.05, 0), 0.017);
    // The bottom bar stops short of the left corner: the triangle's open end.
    addSegment(n, chrome, QStringLiteral("triangle.open-end"), v(0.34, 0.05, 0), v(-0.27, 0.05, 0), 0.017);
    // The beater lies in its own plane at z 0.12, in front of the triangle, so it crosses the
    // shape without touching it.
    addSegment(n, chrome, QStringLiteral("triangle.beater"), v(0.28, 0.02, 0.12), v(-0.21, 0.43, 0.12),
               0.009);
}

void Stage3DModels::addCastanets(Scene3DNode* n)
{
    for (const double x : {-0.23, 0.23}) {
        for (const double z : {-0.05, 0.05})
            named(addSphere(n, wood, 0.16, v(x, 0.1, z)), QStringLiteral("castanet.shell"))->scale =
                QVector3D(0.9f, 0.35f, 1.2f);
        addRingPart(n, black, 0.045, 0.009, v(x, 0.08, -0.2));
    }
}

void Stage3DModels::addBarChimes(Scene3DNode* n)
{
    named(addBox(n, wood, 0.94, 0.065, 0.065, 0, 0.72, 0, 0.012), QStringLiteral("chimes.header"));
    // The tubes grow from 0.22 to 0.544 in length. Placing each centre at 0.67 - length / 2 keeps
    // all the upper ends level, so only the lower ends slope.
    for (int i = 0; i < 28; ++i) {
        const double x = -0.43 + 0.032 * i;
        const double length = 0.22 + 0.012 * i;
        named(addCylinder(n, chrome, 0.01, length, v(x, 0.67 - length / 2, 0)),
              indexed(QStringLiteral("chimes.tube."), i));
        // The cord ends at the middle of the header's height, so its upper end is hidden in the
        // wood.
        addSegment(n, black, {}, v(x, 0.67, 0), v(x, 0.72, 0), 0.002);
    }
}

void Stage3DModels::addVibraslap(Scene3DNode* n)
{
    named(addBox(n, wood, 0.33, 0.12, 0.19, -0.19, 0.1, 0, 0.022), QStringLiteral("vibraslap.resonator"));
    addSegment(n, chrome, {}, v(-0.16, 0.17, 0), v(-0.16, 0.48, 0), 0.012);
    addSegment(n, chrome, {}, v(-0.16, 0.48, 0), v(0.24, 0.48, 0), 0.012);
    // The rod stops at y 0.28, inside the ball, whose top is at 0.315.
    addSegment(n, chrome, {}, v(0.24, 0.48, 0), v(0.24, 0.28, 0), 0.012);
    named(addSphere(n, wood, 0.075, v(0.24, 0.24, 0)), QStringLiteral("vibraslap.ball"));
}

void Stage3DModels::addFlexatone(Scene3DNode* n)
{
    addSegment(n, chrome, {}, v(-0.21, 0.02, 0), v(-0.21, 0.49, 0), 0.013);
    addSegment(n, chrome, {}, v(0.21, 0.02, 0), v(0.21, 0.49, 0), 0.013);
    addSegment(n, chrome, {}, v(-0.21, 0.49, 0), v(0.21, 0.49, 0), 0.013);
    named(addBox(n, chrome, 0.29, 0.27, 0.009, 0, 0.31, 0.02, 0.04), QStringLiteral("flexatone.blade"));
    // The wires lean forward from z 0 to 0.08, which holds the beaters in front of the blade at z
    // 0.02.
    for (const double x : {-0.15, 0.15}) {
        addSegment(n, chrome, {}, v(x, 0.09, 0), v(x, 0.39, 0.08), 0.004);
        named(addSphere(n, wood, 0.033, v(x, 0.4, 0.08)), QStringLiteral("flexatone.beater"));
    }
}

} // namespace rivora
