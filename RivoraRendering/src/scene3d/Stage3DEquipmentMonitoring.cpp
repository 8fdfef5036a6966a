// In-ear monitors, headphones and personal monitor mixers.

#include "Stage3DEquipmentParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rivora {

using equipment::at;

// Builds one of three things: a rack of transmitters, a beltpack with two earpieces, or the
// earpieces alone. Rack words are tested first and win. The variant is lower-cased here, so any
// spelling matches.
double Stage3DModels::addInEarMonitorModel(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString v = profile.variant.toLower();
    const auto has = [&v](const char* keyword) { return v.contains(QLatin1String(keyword)); };
    const auto ellipsoid = [&](Scene3DNode* parent, const QColor& color, const QVector3D& size,
                               const QVector3D& centre) {
        Scene3DNode* part = addSphere(parent, color, 0.5, centre);
        part->scale = size;
        return part;
    };

    if (has("rack") || has("transmitter")) {
        const double E = boundedMetres(profile.height, 0.12);
        // The count is limited to 8 while still 64 bits wide, so a huge value cannot overflow the
        // int. Zero and negative counts give one transmitter.
        const int n = profile.count < 2 ? 1 : int(std::min<qint64>(profile.count, 8));
        addBox(node, charcoal, 0.96, E, 0.91, 0, E / 2 + 0.02, 0)->name =
            QStringLiteral("iem.transmitter-rack");
        // One horizontal slice of the rack per transmitter, the first at the bottom.
        for (int i = 0; i < n; ++i) {
            // Centres each unit in its slice, with the same 0.02 lift as the housing. A rack of
            // 0.4 with two units puts them at 0.12 and 0.32, each plate 0.11 high.
            const double y = E * (i + 0.5) / n + 0.02;
            addBox(node, shell, 0.45, 0.55 * E / n, 0.012, -0.15, y, 0.465)->name =
                QStringLiteral("iem.transmitter.%1").arg(i);
            // A lying cylinder's size is width, length along z, then height. The height shrinks
            // with the slice so that the knob stays inside it: eight units in a rack of 0.12 give
            // 0.0075.
            addLyingCylinder(node, chrome, at(0.07, 0.03, std::min(0.5 * E / n, 0.03)), at(0.31, y, 0.48));
        }
        for (const double x : {-0.43, 0.43})
            addSegment(node, black, {}, at(x, E, -0.3), at(x, E + 0.23, -0.35), 0.009);
        return E + 0.25;
    }

    // The whole name must match for "in-ear-earphones", while "earpiece" may stand anywhere in the
    // variant.
    const bool earpiecesOnly = has("earpiece") || v == QLatin1String("in-ear-earphones");
    const bool wired = has("wired");
    if (!earpiecesOnly) {
        addBox(node, charcoal, 0.58, 0.085, 0.66, 0.1, 0.055, 0.04)->name = QStringLiteral("iem.beltpack");
        addCylinder(node, black, 0.035, 0.02, at(0.25, 0.108, -0.2));
        addBox(node, shell, 0.28, 0.003, 0.17, 0.09, 0.101, 0.1);
        addBox(node, chrome, 0.27, 0.008, 0.36, 0.1, 0.011, 0.04)->name = QStringLiteral("iem.belt-clip");
        // The aerial rises to 0.25, which is why a wireless pack answers 0.27 below and a wired
        // one 0.13.
        if (!wired) addSegment(node, black, {}, at(-0.05, 0.1, -0.23), at(-0.1, 0.25, -0.28), 0.006);
    }
    for (int k = 0; k < 2; ++k) {
        const double x = k == 0 ? -0.28 : -0.08;
        ellipsoid(node, shell, at(0.16, 0.02, 0.22), at(x, 0.02, 0.34))->name =
            QStringLiteral("iem.earpiece.%1").arg(k);
        addCylinder(node, black, 0.035, 0.006, at(x, 0.03, 0.41));
        // Both leads end at the same point, where they appear to join into one cable.
        addSegment(node, black, {}, at(x, 0.02, 0.25), at(-0.3, 0.015, -0.1), 0.003);
    }
    return earpiecesOnly ? 0.04 : wired ? 0.13 : 0.27;
}

double Stage3DModels::addHeadphonesModel(Scene3DNode* node, double height)
{
    // Keeps the height between 0.2 and 0.4, so the band's rise `r` is at least 0.07. The arch
    // starts at 0.1, the centre of the earcups, and its crown lies 0.03 below `H`: for 0.3 it
    // peaks at 0.27.
    const double H = boundedMetres(height, 0.2, 0.4);
    const double r = H - 0.13;
    // Points on a half ellipse, from +x at `k` 0 over the top to -x at 16. The loop below joins
    // neighbours, so 16 rods need 17 points.
    const auto band = [r](int k) {
        const double theta = k * std::numbers::pi / 16;
        return at(0.39 * std::cos(theta), 0.1 + r * std::sin(theta), 0);
    };
    for (int k = 0; k < 16; ++k)
        addSegment(node, charcoal, {}, band(k), band(k + 1), 0.012);
    for (int k = 0; k < 2; ++k) {
        const double x = k == 0 ? -0.37 : 0.37;
        Scene3DNode* cup = addSphere(node, charcoal, 0.5, at(x, 0.1, 0));
        cup->scale = at(0.23, 0.14, 0.68);
        cup->name = QStringLiteral("headphones.earcup.%1").arg(k);
        // The black cushion sits at 0.86 of the cup's x, which shifts it towards the head on
        // either side.
        addSphere(node, black, 0.5, at(0.86 * x, 0.1, 0))->scale = at(0.12, 0.12, 0.55);
    }
    addSegment(node, black, {}, at(-0.39, 0.06, 0.2), at(-0.26, 0.012, 0.46), 0.004);
    return H;
}

// Builds a footswitch, a transducer or a mixer, on a tripod if a support height is given. The
// parts use heights relative to the holder, so each answer adds `s`. The variant's words are
// matched in the case they are stored in.
double Stage3DModels::addPersonalMonitorModel(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString& v = profile.variant;
    // A support height below the floor stands the device on the floor.
    const double s = profile.supportHeight ? boundedMetres(*profile.supportHeight, 0,
                                                           std::numeric_limits<double>::infinity(), 0)
                                           : 0;

    // The device's parts all hang below the holder, which the scene lowers
    // onto the item below when it removes the floor support.
    Scene3DNode* holder = node->addChild();
    // Without support the holder stays unnamed at the origin, and the device rests on the floor.
    if (s > 0) {
        Scene3DNode* support = node->addChild(QStringLiteral("mount.floor-support"));
        addTripodStand(support, 0, 0, float(s), 0.38f);
        holder->name = QStringLiteral("mount.device");
        holder->position = at(0, s, 0);
    }

    if (v.contains(QLatin1String("footswitch")) || v.contains(QLatin1String("mute-switch"))) {
        addBox(holder, charcoal, 0.9, 0.035, 0.89, 0, 0.023, 0)->name =
            QStringLiteral("personal-monitor.mute-switch");
        addCylinder(holder, chrome, 0.12, 0.028, at(0, 0.055, 0.18));
        return s + 0.08;
    }
    if (v.contains(QLatin1String("transducer"))) {
        addCylinder(holder, charcoal, 0.43, 0.065, at(0, 0.045, 0))->name =
            QStringLiteral("personal-monitor.tactile-transducer");
        for (const double x : {-0.34, 0.34})
            addBox(holder, chrome, 0.16, 0.018, 0.2, x, 0.02, 0);
        return s + 0.09;
    }

    const double H = boundedMetres(profile.height, 0.07, 0.16, 0.16);
    // A channel number named in the variant overrides the profile's count; otherwise the count is
    // held between 4 and 16.
    int channels = 0;
    if (v.contains(QLatin1String("eight-channel")))
        channels = 8;
    else if (v.contains(QLatin1String("four-channel")))
        channels = 4;
    else if (v.contains(QLatin1String("single-headphone")))
        channels = 1;
    else
        channels = int(std::clamp<qint64>(profile.count, 4, 16));
    // A headphone amplifier has one output per channel, any other mixer a single one.
    const int outputs = v.contains(QLatin1String("headphone-amplifier")) ? channels : 1;

    addBox(holder, charcoal, 0.96, 0.75 * H, 0.91, 0, 0.4 * H, 0)->name =
        QStringLiteral("personal-monitor.control-surface");
    addBox(holder, shell, 0.35, 0.004, 0.23, 0, 0.8 * H, -0.23);
    // One row of knobs, or rows of eight filled from the left.
    const int columns = std::min(channels, 8);
    for (int j = 0; j < channels; ++j) {
        // With 12 channels there are 8 columns, so knob 8 starts the second row at x -0.3675 and z
        // 0.25. Up to 8 channels spread over the full width in one row.
        const double x = -0.42 + 0.84 * ((j % columns) + 0.5) / columns;
        const double z = 0.04 + 0.21 * (j / columns);
        addCylinder(holder, black, 0.025, 0.016, at(x, 0.85 * H, z))->name =
            QStringLiteral("personal-monitor.channel.%1").arg(j);
    }
    addCylinder(holder, chrome, 0.055, 0.025, at(0.31, 0.86 * H, -0.25));
    // Narrows the jack plates as outputs increase so that neighbours do not touch: 16 outputs are
    // about 0.051 apart and their plates 0.0375 wide.
    const double plateWidth = std::min(0.6 / outputs, 0.1);
    for (int i = 0; i < outputs; ++i)
        addJack(holder, QStringLiteral("personal-monitor.headphone-output.%1").arg(i),
                outputs == 1 ? 0.28 : -0.41 + 0.82 * (i + 0.5) / outputs, 0.4 * H, 0.46, plateWidth, 1);
    return s + H + 0.025;
}

} // namespace rivora
