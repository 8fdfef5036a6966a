// Empty instrument stands: microphone stands, keyboard stands, the
// footstool, the clip-on holder, cradle stands and peg stands.

#include "Stage3DEquipmentParts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivora {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

using equipment::at;
using equipment::VariantWords;

// Answers a height just above the tallest part: the boom's tip reaches `v` + 0.15, so a boom stand
// answers `v` + 0.18 and a plain one `v` + 0.05.
double addMicrophoneStand(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w, double v)
{
    n->name = QStringLiteral("instrument-stand.empty-microphone-stand");
    // The cap comes before any part is built, so that tripod, mast, grip and boom all follow the
    // shortened height.
    if (w.has("short")) v = std::min(v, 0.65);
    if (w.has("round-base"))
        kit.addCylinder(n, kit.black, 0.43, 0.035, at(0, 0.02, 0));
    else
        kit.addTripodStand(n, 0, -0.05f, float(v), 0.4f);
    kit.addCylinder(n, kit.chrome, 0.018, v, at(0, 0.5 * v + 0.025, -0.05))->name =
        QStringLiteral("instrument-stand.mast");
    kit.addCylinder(n, kit.black, 0.035, 0.065, at(0, 0.62 * v, -0.05));
    if (!w.has("boom")) return v + 0.05;
    // A left boom is the right one mirrored in x; height and depth stay the same.
    const double s = w.has("left") ? -1 : 1;
    kit.addSegment(n, kit.charcoal, {}, at(-0.24 * s, v - 0.07, -0.05), at(0.43 * s, v + 0.15, 0.18), 0.014);
    kit.addBox(n, kit.black, 0.1, 0.055, 0.08, 0, v, -0.02);
    return v + 0.18;
}

// Every variant gets two floor feet and two arms at `k`. The prefix picks what joins them: crossed
// rods, bent side legs or a rear column. Any other prefix leaves feet and arms alone.
double addKeyboardStand(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w, double v,
                        std::optional<double> supportHeight)
{
    // The stored support height is the arms' height as it is; a missing or
    // unusable one falls back to the stand's own height, and one below the
    // floor puts the arms on it.
    const double k = supportHeight ? Stage3DModels::boundedMetres(*supportHeight, 0, infinity, v) : v;
    // Tested at the start of the variant, since a contained "x-" would also match a word such as
    // "box-".
    const bool x = w.startsWith("x-");
    const bool z = !x && w.startsWith("z-");
    for (const double side : {-0.38, 0.38}) {
        kit.addBox(n, kit.black, 0.09, 0.035, 0.94, side, 0.025, 0);
        if (x) {
            // Each pass runs its rods from this side's foot to the other side's arm, so the two
            // passes together form the crosses.
            kit.addSegment(n, kit.charcoal, {}, at(side, 0.04, -0.35), at(-side, k - 0.025, 0.25), 0.025);
            kit.addSegment(n, kit.charcoal, {}, at(side, 0.04, 0.35), at(-side, k - 0.025, -0.25), 0.025);
        } else if (z) {
            // Lower and upper rod share the knee at 0.55 of `k` and z -0.25; change that point in
            // both calls or the leg comes apart.
            kit.addSegment(n, kit.charcoal, {}, at(side, 0.04, 0.35), at(side, 0.55 * k, -0.25), 0.028);
            kit.addSegment(n, kit.charcoal, {}, at(side, 0.55 * k, -0.25), at(side, k - 0.025, 0.2), 0.028);
        }
        kit.addBox(n, kit.black, 0.075, 0.035, 0.76, side, k, 0)->name =
            QStringLiteral("instrument-stand.keyboard-arm");
    }
    if (w.startsWith("column-")) {
        // A support height below the column's foot leaves a column of no height.
        kit.addBox(n, kit.charcoal, 0.15, std::max(k - 0.04, 0.0), 0.15, 0, 0.5 * k, -0.24);
        for (const double side : {-0.38, 0.38})
            kit.addSegment(n, kit.charcoal, {}, at(0, k - 0.05, -0.24), at(side, k, 0.15), 0.028);
    }
    return k + 0.04;
}

double addFootstool(Stage3DModels& kit, Scene3DNode* n)
{
    // Each rod ends at the opposite z from where it starts, so the two rods at one x cross below
    // the step.
    for (const double x : {-0.34, 0.34})
        for (const double z : {-0.32, 0.32})
            kit.addSegment(n, kit.charcoal, {}, at(x, 0.02, z), at(x, 0.18, -z), 0.015);
    kit.addBox(n, kit.black, 0.86, 0.025, 0.82, 0, 0.2, 0)->name =
        QStringLiteral("instrument-stand.footstool-step");
    return 0.22;
}

double addClipOnHolder(Stage3DModels& kit, Scene3DNode* n)
{
    kit.addBox(n, kit.charcoal, 0.22, 0.1, 0.35, 0, 0.08, 0)->name = QStringLiteral("instrument-stand.clamp");
    kit.addSegment(n, kit.chrome, {}, at(0, 0.08, 0), at(0.32, 0.08, 0), 0.014);
    kit.addSegment(n, kit.black, {}, at(0.32, 0.08, 0), at(0.32, 0.13, 0.23), 0.018);
    return 0.15;
}

// Relies on the caller's minimum of 0.18 for `v`: the tripod then still has a height of 0.13. The
// lower arms stay at fixed heights while the upper yoke moves with `v`.
double addCradleStand(Stage3DModels& kit, Scene3DNode* n, double v)
{
    kit.addTripodStand(n, 0, -0.12f, float(v - 0.05), 0.38f);
    for (const double x : {-0.2, 0.2})
        kit.addSegment(n, kit.black, {}, at(0, 0.13, -0.12), at(x, 0.18, 0.25), 0.025);
    kit.addBox(n, kit.black, 0.28, 0.08, 0.12, 0, v - 0.1, -0.06);
    for (const double x : {-0.12, 0.12})
        kit.addSegment(n, kit.black, {}, at(x, v - 0.1, -0.06), at(x, v, 0.08), 0.018);
    return v + 0.02;
}

// Uses fixed heights and takes no notice of the profile's height. `g` is the centre of the peg or
// bell cone: 0.7 for a trombone, 0.32 for a trumpet, 0.38 otherwise.
double addPegStand(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w)
{
    const int count = w.has("multiple") ? 3 : 1;
    kit.addTripodStand(n, 0, 0, 0.19f, 0.41f);
    const bool trombone = w.has("trombone");
    const bool trumpet = w.has("trumpet");
    const double g = trombone ? 0.7 : trumpet ? 0.32 : 0.38;
    for (int i = 0; i < count; ++i) {
        const double x = count == 3 ? 0.26 * i - 0.26 : 0;
        // The post fills the space from 0.12 up to `g`: for a trombone it is 0.58 long with its
        // centre at 0.41.
        kit.addCylinder(n, kit.chrome, 0.025, g - 0.12, at(x, (g + 0.12) / 2, 0));
        if (trumpet || trombone)
            kit.addCone(n, kit.black, 0.045, 0.16, 0.15, at(x, g, 0))->name =
                QStringLiteral("instrument-stand.bell-support.") + QString::number(i);
        else
            kit.addCylinder(n, kit.black, 0.055, 0.18, at(x, g, 0))->name =
                QStringLiteral("instrument-stand.woodwind-peg.") + QString::number(i);
    }
    return trombone ? 0.8 : 0.52;
}

} // namespace

double Stage3DModels::addInstrumentStandModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    const VariantWords w(profile.variant);
    const double v = Stage3DModels::boundedMetres(profile.height, 0.18);
    // The tests run in order on substrings, so an earlier word wins over a later one, and whatever
    // matches none gets a peg stand.
    if (w.has("mic-stand")) return addMicrophoneStand(*this, modelNode, w, v);
    if (w.has("keyboard-stand")) return addKeyboardStand(*this, modelNode, w, v, profile.supportHeight);
    if (w.has("footstool")) return addFootstool(*this, modelNode);
    if (w.has("clip-on")) return addClipOnHolder(*this, modelNode);
    if (w.has("violin") || w.has("bassoon")) return addCradleStand(*this, modelNode, v);
    return addPegStand(*this, modelNode, w);
}

} // namespace rivora
