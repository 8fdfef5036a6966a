// Pedals, pedalboards and effects processors.

#include "Stage3DEquipmentParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>

namespace rivora {

using equipment::at;

// Tries the families in a fixed order: processors and power supplies, pedalboards, treadle and
// sustain pedals, then a stompbox for all the rest.
double Stage3DModels::addPedalModel(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString v = profile.variant.toLower();
    const auto has = [&v](const char* keyword) { return v.contains(QLatin1String(keyword)); };

    // Floor units and power supplies filed as pedals are built by their own
    // builders, which test the variant case-sensitively: hand them the
    // lower-cased one so that any spelling finds its model.
    StageSymbolProfile lowered = profile;
    lowered.variant = v;
    // Tested before the pedalboard, because a processor whose count is 2 or more would otherwise
    // turn into a board of pedals.
    if (has("multi-effects") || has("modeler") || has("floor-processor") || has("midi-foot"))
        return addProcessorModel(node, lowered);
    if (has("power-supply")) return addPowerModel(node, lowered);

    if (has("pedalboard") || profile.count >= 2) {
        // The board shows 3 to 8 pedals, so a count of 2 still gives three, as does a named
        // pedalboard without a count.
        const int n = int(std::clamp<qint64>(profile.count, 3, 8));
        addBox(node, charcoal, 0.98, 0.035, 0.94, 0, 0.025, 0)->name = QStringLiteral("pedalboard.frame");
        for (int i = 0; i < n; ++i) {
            Scene3DNode* holder = node->addChild(QStringLiteral("pedalboard.pedal.%1").arg(i));
            // Pedals are centred in equal slots across 0.9 and fill 0.76 of that sum, which leaves
            // gaps. Three pedals stand at -0.3, 0 and 0.3, each about 0.253 wide.
            const double x = -0.45 + 0.9 * (i + 0.5) / n;
            addBox(holder, i % 2 == 0 ? shell : wood, 0.76 / n, 0.055, 0.67, x, 0.068, 0);
            addCylinder(holder, chrome, 0.025, 0.015, at(x, 0.108, 0.2));
            for (const double dx : {-0.022, 0.022})
                addCylinder(holder, black, 0.013, 0.012, at(x + dx, 0.105, -0.18));
        }
        return 0.13;
    }

    const bool expression = has("expression") || has("volume") || has("wah");
    if (expression || has("sustain")) {
        // Built in true metres inside the footprint.
        const double W = boundedMetres(profile.width / 1000, 0.01);
        const double D = boundedMetres(profile.depth / 1000, 0.01);
        // x and z are fractions of the footprint, so real sizes are capped in metres and then
        // divided by it. A footprint 0.3 wide and 0.5 deep gives an expression pedal of 0.105 by
        // 0.26, thus `f` 0.35 and `L` 0.52.
        const double b = std::min(0.8 * W, expression ? 0.105 : 0.095);
        const double l = std::min(0.64 * D, 0.26);
        const double f = b / W;
        const double L = l / D;
        const QString form = QString::fromLatin1(expression ? "expression" : "sustain");

        addBox(node, charcoal, f, 0.025, L, 0, 0.018, 0.12)->name = QStringLiteral("pedal.single-base");
        // x and z sizes are divided by the footprint and y is not, because heights are already
        // metres. This keeps the feet the same real size on any footprint.
        for (const double sx : {-1, 1})
            for (const double sz : {-1, 1})
                addBox(node, black, 0.015 / W, 0.008, 0.025 / D, sx * 0.32 * f, 0.005, 0.12 + sz * 0.32 * L);
        // Tread and ribs are children of this node, so its one rotation tilts them together about
        // the lever's centre.
        Scene3DNode* lever = node->addChild(QStringLiteral("pedal.%1-lever").arg(form));
        lever->position = at(0, expression ? 0.066 : 0.047, 0.12);
        lever->setEulerAngles(expression ? -0.07f : -0.025f, 0, 0);
        addBox(lever, expression ? black : chrome, 0.78 * f, 0.018, 0.87 * L, 0, 0, 0, 0.008)->name =
            QStringLiteral("pedal.%1-tread").arg(form);
        if (expression) {
            for (int k = 0; k < 7; ++k)
                addBox(lever, charcoal, 0.65 * f, 0.003, 0.012 / D, 0, 0.011, (-0.34 + 0.11 * k) * L, 0);
        }
        addSegment(node, black, {}, at(0, 0.025, 0.12 - L / 2), at(0.22, 0.008, -0.17), 0.002);
        for (const double ring : {0.13, 0.15})
            addTorus(node, black, ring, 0.0015, at(0.22, 0.006, -0.31), 24)->name =
                QStringLiteral("pedal.cable-coil");
        // The lying cylinder takes width, length along z and height, hence the division by `W`,
        // then by `D`, then none.
        addLyingCylinder(node, black, at(0.009 / W, 0.028 / D, 0.009), at(0.22, 0.009, -0.14));
        addLyingCylinder(node, chrome, at(0.006 / W, 0.024 / D, 0.006), at(0.22, 0.009, -0.095))->name =
            QStringLiteral("pedal.jack-plug");
        return expression ? 0.12 : 0.08;
    }

    addBox(node, has("tuner") ? ivory : shell, 0.89, 0.06, 0.91, 0, 0.038, 0)->name =
        QStringLiteral("pedal.stompbox");
    addBox(node, black, 0.56, 0.003, 0.26, 0, 0.07, -0.22);
    const QList<double> switches =
        has("loop-station") ? QList<double>{-0.3, -0.1, 0.1, 0.3} : QList<double>{0};
    for (qsizetype i = 0; i < switches.size(); ++i)
        addCylinder(node, chrome, 0.045, 0.022, at(switches[i], 0.082, 0.28))->name =
            QStringLiteral("pedal.footswitch.%1").arg(i);
    for (const double x : {-0.25, 0.0, 0.25})
        addCylinder(node, black, 0.035, 0.015, at(x, 0.08, -0.25));
    if (!has("talkbox")) return 0.11;
    // Eight short rods make up the tube from 0.1 to 0.38, which the answer of 0.4 clears.
    for (int k = 0; k < 8; ++k)
        addSegment(node, ivory, {}, at(0.28, 0.1 + 0.035 * k, -0.24), at(0.28, 0.1 + 0.035 * (k + 1), -0.24),
                   0.007);
    return 0.4;
}

// Matches the variant case-sensitively, so a caller must pass the spelling used here. A floor unit
// carries its controls on top, a rack unit on the front face.
double Stage3DModels::addProcessorModel(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString& v = profile.variant;
    const double H = boundedMetres(profile.height, 0.06);
    // "foot" also catches "midi-foot", which the pedal builder sends here. A "modeler" without any
    // of these words becomes a rack unit.
    const bool floor = v.contains(QLatin1String("floor")) || v.contains(QLatin1String("multi-effects")) ||
                       v.contains(QLatin1String("foot"));
    addBox(node, charcoal, 0.96, 0.72 * H, 0.9, 0, 0.4 * H, 0)->name =
        QString::fromLatin1(floor ? "processor.floor-unit" : "processor.rack-unit");
    if (floor) {
        // The minimum of 3 also keeps `n` - 1 from being zero in the spacing below; three switches
        // stand at -0.39, 0 and 0.39.
        const int n = int(std::clamp<qint64>(profile.count, 3, 8));
        addBox(node, shell, 0.3, 0.006, 0.24, -0.08, 0.78 * H, -0.12);
        for (int i = 0; i < n; ++i)
            addCylinder(node, chrome, 0.033, 0.025, at(-0.39 + 0.78 * i / (n - 1), 0.85 * H, 0.29))->name =
                QStringLiteral("processor.footswitch.%1").arg(i);
        for (const double x : {-0.3, -0.1, 0.1, 0.3})
            addCylinder(node, black, 0.025, 0.02, at(x, 0.84 * H, -0.28));
    } else {
        // At least two knobs, since the spacing divides by `m` - 1. Two of them stand at 0.04 and
        // 0.38.
        const int m = int(std::clamp<qint64>(profile.count, 2, 8));
        addBox(node, shell, 0.32, 0.28 * H, 0.012, -0.2, 0.4 * H, 0.46);
        for (int i = 0; i < m; ++i)
            addLyingCylinder(node, chrome, at(0.055, 0.025, std::min(0.3 * H, 0.035)),
                             at(0.04 + 0.34 * i / (m - 1), 0.4 * H, 0.48));
        for (const double x : {-0.48, 0.48})
            addBox(node, chrome, 0.045, 0.7 * H, 0.025, x, 0.4 * H, 0.45);
    }
    return H + 0.02;
}

} // namespace rivora
