// Playback and devices: the show-advance footswitch, a pair of playback
// computers, the laptop, tablets and phones, click generators and audio
// interfaces with their output jacks.

#include "Stage3DEquipmentParts.h"

#include <algorithm>
#include <cmath>

namespace rivora {

namespace {

using equipment::at;
using equipment::VariantWords;

// Builds playback gear and other small devices. addPlaybackModel bounds the height, then tests the
// variant's words from the most specific to the most general and calls one builder; whatever is
// left over becomes an audio interface. The footswitch, the computer pair and the touchscreen have
// fixed sizes, while the laptop, the click generator and the interface follow the bounded height.
// Each builder adds its parts to the given node and returns the model's height.
double addAdvanceFootswitch(Stage3DModels& kit, Scene3DNode* n)
{
    kit.addBox(n, kit.charcoal, 0.91, 0.045, 0.86, 0, 0.03, 0)->name =
        QStringLiteral("playback.advance-footswitch");
    kit.addCylinder(n, kit.chrome, 0.13, 0.03, at(0, 0.067, 0.15));
    kit.addCylinder(n, kit.shell, 0.025, 0.003, at(0, 0.055, -0.23));
    return 0.09;
}

double addComputerPair(Stage3DModels& kit, Scene3DNode* n)
{
    for (int m = 0; m < 2; ++m) {
        const double x = m == 0 ? -0.25 : 0.25;
        // This node groups and names one computer but stays at the origin; the sideways offset is
        // in the parts. Giving the node a position as well would shift the computer twice.
        Scene3DNode* computer = n->addChild(QStringLiteral("playback.computer.") + QString::number(m));
        kit.addBox(computer, kit.chrome, 0.46, 0.025, 0.88, x, 0.018, 0);
        kit.addBox(computer, kit.black, 0.4, 0.003, 0.43, x, 0.033, -0.05);
        kit.addBox(computer, kit.charcoal, 0.46, 0.25, 0.025, x, 0.16, -0.41);
        kit.addBox(computer, kit.shell, 0.4, 0.2, 0.008, x, 0.16, -0.392);
    }
    return 0.3;
}

double addLaptopModel(Stage3DModels& kit, Scene3DNode* n, double h)
{
    // The lid runs from 0.04 up to h. Below h = 0.28 lid and screen both stop shrinking, at 0.24
    // and 0.19, so the border stays 0.05 in total; the returned height stops at 0.29 to match.
    const double lid = std::max(h - 0.04, 0.24);
    const double screen = std::max(h - 0.09, 0.19);
    kit.addBox(n, kit.chrome, 0.96, 0.025, 0.9, 0, 0.018, 0)->name = QStringLiteral("device.laptop-base");
    kit.addBox(n, kit.black, 0.82, 0.004, 0.4, 0, 0.033, -0.05);
    // Forty keys in four rows of ten. The step of 0.075 against a key width of 0.06 leaves gaps of
    // 0.015.
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 10; ++i)
            kit.addBox(n, kit.charcoal, 0.06, 0.003, 0.055, 0.075 * i - 0.34, 0.036, -0.2 + 0.08 * r, 0);
    kit.addBox(n, kit.charcoal, 0.28, 0.003, 0.19, 0, 0.033, 0.28);
    kit.addBox(n, kit.charcoal, 0.96, lid, 0.025, 0, lid / 2 + 0.04, -0.43)->name =
        QStringLiteral("device.laptop-display");
    // Shares the lid's centre height but sits further forward, since the lid's face at z = -0.4175
    // would otherwise hide it.
    kit.addBox(n, kit.shell, 0.85, screen, 0.006, 0, lid / 2 + 0.04, -0.412);
    return std::max(h + 0.01, 0.29);
}

double addTouchscreen(Stage3DModels& kit, Scene3DNode* n)
{
    kit.addBox(n, kit.charcoal, 0.92, 0.016, 0.94, 0, 0.012, 0)->name =
        QStringLiteral("device.touchscreen-body");
    kit.addBox(n, kit.shell, 0.81, 0.003, 0.81, 0, 0.022, 0);
    kit.addCylinder(n, kit.black, 0.025, 0.002, at(0, 0.023, 0.43));
    return 0.027;
}

double addClickGenerator(Stage3DModels& kit, Scene3DNode* n, double h)
{
    // The housing fills 0.02 h to 0.70 h. The parts on top are placed at fractions of h just above
    // that, so they rise with it.
    kit.addBox(n, kit.charcoal, 0.85, 0.68 * h, 0.84, 0, 0.36 * h, 0)->name =
        QStringLiteral("playback.click-generator");
    kit.addBox(n, kit.shell, 0.52, 0.004, 0.26, 0, 0.72 * h, -0.2);
    kit.addCylinder(n, kit.chrome, 0.12, 0.02, at(0, 0.76 * h, 0.15));
    for (const double x : {-0.28, 0.28})
        kit.addBox(n, kit.black, 0.13, 0.009, 0.14, x, 0.74 * h, 0.28);
    return h + 0.025;
}

} // namespace

// The housing, a row of output jacks on its front (two to eight, always
// sharing one band), a display and a volume knob.
double Stage3DModels::addAudioInterface(Scene3DNode* n, double h, qint64 outputs)
{
    addBox(n, charcoal, 0.95, 0.78 * h, 0.9, 0, 0.43 * h, 0)->name = QStringLiteral("playback.interface");
    // Limited before narrowing to int, so neither a missing nor a huge output count can upset the
    // loop.
    const int jacks = int(std::clamp<qint64>(outputs, 2, 8));
    for (int k = 0; k < jacks; ++k)
        addJack(n, QStringLiteral("playback.output.") + QString::number(k), (k + 0.5) / jacks * 0.78 - 0.39,
                0.45 * h, 0.46, 0.12, 1);
    addBox(n, shell, 0.29, 0.004, 0.25, -0.19, 0.84 * h, -0.12);
    addCylinder(n, chrome, 0.1, 0.024, at(0.25, 0.87 * h, 0.05));
    return h + 0.025;
}

// The order of the tests matters: a dual computer also contains "computer" and must be caught
// before the laptop test.
double Stage3DModels::addPlaybackModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    Scene3DNode* n = modelNode;
    const VariantWords w(profile.variant);
    const double h = Stage3DModels::boundedMetres(profile.height, 0.035);
    if (w.has("advance-footswitch")) return addAdvanceFootswitch(*this, n);
    if (w.has("dual-computer")) return addComputerPair(*this, n);
    // A rack computer is held back here and, unless a later word matches, is drawn as an audio
    // interface.
    if (w.has("laptop") || (w.has("computer") && !w.has("rack"))) return addLaptopModel(*this, n, h);
    if (w.has("tablet") || w.has("phone")) return addTouchscreen(*this, n);
    if (w.has("click") || w.has("metronome")) return addClickGenerator(*this, n, h);
    return addAudioInterface(n, h, profile.outputs);
}

} // namespace rivora
