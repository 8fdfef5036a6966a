// Microphone models. Small parts keep their real size whatever footprint the
// catalogue gives the symbol: extents along x are divided by the footprint
// width and extents along z by its depth, both in metres.

#include "Stage3DEquipmentParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <numbers>

namespace rivora {

using equipment::at;

namespace {

constexpr double pi = std::numbers::pi;

bool has(const QString& variant, const char* keyword)
{
    return variant.contains(QLatin1String(keyword));
}

} // namespace

// The first matching keyword decides, so the order of the branches matters: a small-diaphragm pair
// becomes a stereo set, not a single pencil. Without a match a handheld or shotgun microphone is
// built.
double Stage3DModels::addMicrophoneModel(Scene3DNode* node, const QString& variant, double height,
                                         double width, double depth)
{
    const double h = boundedMetres(height, 0.02);
    const double W = boundedMetres(width, 0.01);
    const double D = boundedMetres(depth, 0.01);
    // The footprint depth itself, for the parts whose length follows it.
    const double realDepth = boundedMetres(depth, 0, std::numeric_limits<double>::infinity(), 0);

    if (has(variant, "stereo") || has(variant, "-pair")) {
        // The bar hangs 0.1 below the requested height but never under 0.5, so a height of 1.5
        // puts it at 1.4 and the result is 1.5 again.
        const double a = std::max(h - 0.1, 0.5);
        addTripodStand(node, 0, 0, float(a), 0.36f);
        addSegment(node, charcoal, {}, at(-0.32, a, 0), at(0.32, a, 0), 0.012);
        const bool xy = variant.startsWith(QLatin1String("xy-"));
        const bool ortf = variant.startsWith(QLatin1String("ortf-"));
        const bool ms = variant.startsWith(QLatin1String("ms-"));
        for (int i = 0; i < 2; ++i) {
            const double f = i == 0 ? -1 : 1;
            // The two capsules turn 45° outwards for xy and 55° for ortf. For ms one faces forward
            // and the other sideways; other pairs stay parallel.
            double theta = xy ? f * pi / 4 : ortf ? f * 55 * pi / 180 : ms ? (i == 0 ? 0 : pi / 2) : 0;
            // The scene stretches x and z by different amounts; turn the
            // capsules so that they point where they should after that.
            if (theta != pi / 2) theta = std::atan(std::tan(theta) * D / W);
            double offset = 0;
            double rise = 0;
            if (ortf)
                offset = f * 0.085 / W;
            else if (xy || ms)
                rise = i * 0.028;
            else
                offset = f * 0.28;
            Scene3DNode* pivot =
                node->addChild(ms ? QString::fromLatin1(i == 0 ? "microphone.ms-mid" : "microphone.ms-side")
                                  : QStringLiteral("microphone.stereo-body.%1").arg(i));
            // The pivot is set back by 0.3 along its own direction, matching the capsule's place
            // in front of it. The capsule therefore lands at z = 0.1 whatever the angle; change
            // both values together.
            pivot->position =
                at(offset - 0.3 * std::sin(theta), a + 0.035 + rise, 0.1 - 0.3 * std::cos(theta));
            pivot->setEulerAngles(0, float(theta), 0);
            addLyingCylinder(pivot, charcoal, QVector3D(0.08f, 0.36f, 0.024f), at(0, 0, 0.08));
            addLyingCylinder(pivot, chrome, QVector3D(0.09f, 0.08f, 0.026f), at(0, 0, 0.3))->name =
                QStringLiteral("microphone.stereo-capsule.%1").arg(i);
        }
        return a + 0.1;
    }

    if (has(variant, "gooseneck")) {
        addCylinder(node, black, 0.42, 0.02, at(0, 0.012, 0));
        addSegment(node, charcoal, {}, at(0, 0.02, -0.15), at(0, 0.18, -0.15), 0.006);
        addSegment(node, charcoal, {}, at(0, 0.18, -0.15), at(0, 0.28, 0.1), 0.006);
        addLyingCylinder(node, black, at(0.022 / W, 0.065 / D, 0.022), at(0, 0.28, 0.22))->name =
            QStringLiteral("microphone.gooseneck-capsule");
        return 0.31;
    }

    if (has(variant, "small-diaphragm")) {
        // The length follows the footprint but stops at 0.2 m: a depth of 0.2 gives 0.14.
        const double L = std::min(0.7 * realDepth, 0.2);
        addLyingCylinder(node, chrome, at(0.025 / W, L / D, 0.025), at(0, 0.02, 0))->name =
            QStringLiteral("microphone.pencil-condenser");
        // Its centre is half its own length behind the front, so it ends flush with the body;
        // being 1 mm wider, it covers the body there.
        addLyingCylinder(node, charcoal, at(0.026 / W, 0.024 / D, 0.026), at(0, 0.02, (L / 2 - 0.012) / D));
        return 0.04;
    }

    const bool ribbon = has(variant, "ribbon");
    const bool flat = has(variant, "flat-guitar");
    if (flat || ribbon) {
        // If a variant names both kinds, the flat measurements apply although the node is called a
        // ribbon body.
        const double bw = flat ? 0.09 : 0.055;
        const double bh = flat ? 0.115 : 0.24;
        const double bd = flat ? 0.025 : 0.045;
        addBox(node, charcoal, bw / W, bh, bd / D, 0, bh / 2 + 0.012, 0)->name =
            QString::fromLatin1(ribbon ? "microphone.ribbon-body" : "microphone.flat-cabinet-body");
        for (int k = 0; k < 9; ++k)
            addBox(node, chrome, 0.87 * bw / W, 0.002, 0.002 / D, 0, 0.035 + k * (bh - 0.045) / 8,
                   (bd / 2 + 0.001) / D, 0);
        return bh + 0.025;
    }

    if (has(variant, "large-diaphragm")) {
        // Upright parts of a true diameter s.
        const auto upright = [&](const QColor& color, double partHeight, double y, double s) {
            Scene3DNode* part = addCylinder(node, color, 0.5, partHeight, at(0, y, 0));
            // The unscaled cylinder has a diameter of 1, so these factors give s metres after the
            // scene's stretching in both directions.
            part->scale = at(s / W, 1, s / D);
            return part;
        };
        upright(charcoal, 0.14, 0.085, 0.05)->name = QStringLiteral("microphone.large-capsule-body");
        // Starts at 0.155, exactly where the body ends; moving one part means moving the other.
        upright(chrome, 0.11, 0.21, 0.06)->name = QStringLiteral("microphone.large-capsule-grille");
        for (const double y : {0.16, 0.185, 0.21, 0.235, 0.26})
            upright(charcoal, 0.002, y, 0.061);
        Scene3DNode* ring = addTorus(node, black, 0.5, 0.003, at(0, 0.065, 0), 24);
        ring->scale = at(0.1 / W, 1, 0.1 / D);
        ring->name = QStringLiteral("microphone.shock-ring");
        return 0.28;
    }

    if (has(variant, "boundary")) {
        // The shell stays at or below 45 mm, and the trim and the result are measured from its
        // actual thickness.
        const double t = std::min(h, 0.045);
        addCylinder(node, charcoal, 0.46, t, at(0, t / 2, 0))->name =
            QStringLiteral("microphone.boundary-shell");
        addCylinder(node, black, 0.4, 0.003, at(0, t + 0.002, 0));
        for (int k = 0; k < 11; ++k)
            addBox(node, chrome, 0.012, 0.002, 0.56, -0.25 + 0.05 * k, t + 0.004, 0, 0);
        addSegment(node, black, {}, at(0, t / 2, -0.4), at(0, 0.015, -0.49), 0.005);
        return t + 0.006;
    }

    if (has(variant, "headset")) {
        // Half an ellipse around the origin, open towards the back. It is drawn as twelve straight
        // pieces of 15° each, ending at x = -0.4, where the boom begins.
        const auto band = [](double u) { return at(0.4 * std::cos(u), 0.035, 0.38 * std::sin(u)); };
        for (int k = 0; k < 12; ++k)
            addSegment(node, black, {}, band(k * pi / 12), band((k + 1) * pi / 12), 0.004);
        addSegment(node, black, {}, at(-0.4, 0.035, 0), at(-0.3, 0.025, -0.3), 0.003);
        addSegment(node, black, {}, at(-0.3, 0.025, -0.3), at(0.08, 0.025, -0.43), 0.003);
        Scene3DNode* capsule = addSphere(node, black, 0.5, at(0.08, 0.025, -0.43));
        capsule->scale = at(0.012 / W, 0.012, 0.02 / D);
        capsule->name = QStringLiteral("microphone.headset-capsule");
        return 0.06;
    }

    if (has(variant, "lavalier") || has(variant, "lapel") || has(variant, "clip-on")) {
        addBox(node, chrome, 0.022 / W, 0.012, 0.04 / D, 0, 0.015, 0)->name =
            QStringLiteral("microphone.lavalier-clip");
        addLyingCylinder(node, black, at(0.018 / W, 0.036 / D, 0.018), at(0, 0.032, 0))->name =
            QStringLiteral("microphone.lavalier-capsule");
        addSegment(node, black, {}, at(0, 0.02, -0.18), at(0.27, 0.009, -0.44), 0.003);
        return 0.06;
    }

    // A handheld microphone lying on its side, grille towards the front.
    const bool shotgun = has(variant, "shotgun");
    const bool wireless = has(variant, "wireless");
    const bool compact = has(variant, "compact-instrument");
    const double g = compact ? 0.052 : 0.056;
    // Shotgun takes precedence over compact, and compact over wireless. Only the shotgun's length
    // depends on the footprint.
    const double L = shotgun ? std::min(0.72 * realDepth, 0.5) : compact ? 0.1 : wireless ? 0.18 : 0.16;
    const double d = shotgun ? 0.026 : compact ? 0.042 : wireless ? 0.033 : 0.03;
    // Leaves 6 mm under the widest part, which is the grille unless it is a shotgun: 0.056 / 2 +
    // 0.006 = 0.034.
    const double y0 = (shotgun ? 0.026 : g) / 2 + 0.006;
    const double z0 = -0.03 / D;
    // Front end of the body, where the grille or the tube's end piece is attached. An ordinary
    // 0.16 m body ends 0.05 m in front of the origin.
    const double zf = (-0.03 + L / 2) / D;
    addLyingCylinder(node, charcoal, at(d / W, L / D, d), at(0, y0, z0))->name =
        QString::fromLatin1(shotgun ? "microphone.interference-tube" : "microphone.handheld-body");
    if (!shotgun) {
        Scene3DNode* grille = addSphere(node, chrome, 0.5, at(0, y0, zf + g / (2 * D)));
        grille->scale = at(g / W, g, g / D);
        grille->name = QStringLiteral("microphone.capsule-grille");
        for (const double q : {0.18, 0.36, 0.54, 0.72, 0.88}) {
            const double across = g * std::sin(q * pi);
            addLyingCylinder(node, charcoal, at(across / W, 0.0015 / D, across), at(0, y0, zf + g * q / D));
        }
        if (wireless) addBox(node, shell, 0.015 / W, 0.003, 0.026 / D, 0, y0 + d / 2, z0);
    } else {
        for (int k = 0; k < 14; ++k)
            addBox(node, black, 0.7 * d / W, 0.002, 0.003 / D, 0, y0 + d / 2,
                   (-0.03 - 0.3 * L + 0.055 * L * k) / D, 0);
        addLyingCylinder(node, black, at(0.028 / W, 0.022 / D, 0.028), at(0, y0, zf));
    }
    // The tail piece reaches 2 mm into the body, which hides the joint.
    addLyingCylinder(node, black, at(0.022 / W, 0.024 / D, 0.022), at(0, y0, (-0.03 - L / 2 - 0.01) / D));
    return y0 + 0.035;
}

} // namespace rivora
