// Amplifiers and cabinets: combos, heads, cabinets, stacks and full stacks,
// rotary speaker cabinets and isolation cabinets, facing +z.

#include "Stage3DEquipmentParts.h"

#include <algorithm>
#include <cmath>

namespace rivora {

namespace {

using equipment::at;
using equipment::VariantWords;

// A box dressed in the speaker-grille material.
Scene3DNode* addGrilleBox(Stage3DModels& kit, Scene3DNode* parent, double width, double height, double length,
                          const QVector3D& centre)
{
    // A third of the shortest side, at most 0.012, so that the chamfers on opposite edges cannot
    // meet. A grille 0.015 thick gets 0.005.
    const double chamfer = std::min(std::min({width, height, length}) / 3, 0.012);
    Scene3DNode* node = parent->addChild();
    node->geometry =
        Scene3DGeometry::makeBox(float(width), float(height), float(length), float(chamfer), kit.grille());
    node->position = centre;
    return node;
}

double addRotaryCabinet(Stage3DModels& kit, Scene3DNode* n, double h)
{
    kit.addBox(n, kit.wood, 0.96, h, 0.92, 0, h / 2 + 0.02, 0)->name =
        QStringLiteral("cabinet.rotary-enclosure");
    // The slats are placed at fractions of h and so spread out with the cabinet. At z = 0.47 they
    // stand slightly in front of the enclosure, whose face is at 0.46.
    for (const double k : {0.23, 0.67, 0.76, 0.85})
        kit.addBox(n, kit.black, 0.84, 0.025, 0.016, 0, h * k, 0.47);
    return h + 0.03;
}

double addIsolationCabinet(Stage3DModels& kit, Scene3DNode* n, double h)
{
    kit.addBox(n, kit.charcoal, 0.96, h, 0.94, 0, h / 2 + 0.02, 0)->name =
        QStringLiteral("cabinet.isolation-enclosure");
    // The door begins in front of the enclosure's face at 0.47, and the chrome fittings below are
    // centred further out again so that they show on it.
    kit.addBox(n, kit.black, 0.88, 0.82 * h, 0.025, 0, h / 2 + 0.02, 0.48);
    for (const double x : {-0.4, 0.4})
        kit.addBox(n, kit.chrome, 0.055, 0.18 * h, 0.035, x, 0.55 * h, 0.5);
    return h + 0.03;
}

// `n` cabinets stacked over the section height `s`, then the drivers laid
// out once over the whole section.
void addCabinetSection(Stage3DModels& kit, Scene3DNode* node, double s, int n, qint64 count)
{
    for (int p = 0; p < n; ++p) {
        // Takes 0.025 off each cabinet's share as the gap between neighbours. A section of 1.2
        // with two cabinets gives boxes 0.575 high, centred at 0.33 and 0.93.
        const double o = s / n - 0.025;
        const double y = s * (p + 0.5) / n + 0.03;
        kit.addBox(node, kit.charcoal, 0.96, o, 0.91, 0, y, 0)->name =
            QStringLiteral("cabinet.enclosure.") + QString::number(p);
        addGrilleBox(kit, node, 0.88, o - 0.045, 0.015, at(0, y, 0.465))->name =
            QStringLiteral("cabinet.grille.") + QString::number(p);
        for (const double x : {-0.43, 0.43})
            for (const double cy : {y - o / 2 + 0.025, y + o / 2 - 0.025})
                kit.addBox(node, kit.black, 0.09, 0.035, 0.018, x, cy, 0.47);
    }
    // Limited while still 64 bits wide, so a huge count cannot wrap when narrowed to int. Zero or
    // a negative count still draws one driver.
    const int drivers = int(std::clamp<qint64>(count, 1, 8));
    const int columns = drivers == 1 ? 1 : 2;
    // Rounds up, so three drivers in two columns take two rows, with the last row filled on the
    // left only.
    const int rows = (drivers + columns - 1) / columns;
    // A section too low for a ring draws its drivers flat rather than inside out.
    const double ringHeight = std::clamp(0.86 * (s - 0.1) / rows, 0.0, 0.44);
    for (int j = 0; j < drivers; ++j) {
        const int row = j / columns;
        const double x = columns == 1 ? 0 : (j % 2 == 0 ? -0.235 : 0.235);
        Scene3DNode* driver =
            kit.addTorus(node, kit.charcoal, 0.5, 0.008, at(x, (s - 0.06) * (row + 0.5) / rows + 0.04, 0.48));
        driver->name = QStringLiteral("cabinet.driver.") + QString::number(j);
        // The ring is made flat with a radius of 0.5, so these factors are its final width and
        // height. The turn on the next line stands it up, which is why the height is the z factor.
        driver->scale = at(columns == 1 ? 0.71 : 0.39, 1, ringHeight);
        driver->setEulerAngles(float(M_PI / 2), 0, 0);
    }
}

} // namespace

// Cabinet section below, control head above, feet last. A variant with none of the words tested
// here is a combo: one section with a low head on top.
double Stage3DModels::addAmplifierModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    Scene3DNode* n = modelNode;
    const VariantWords w(profile.variant);
    double h = Stage3DModels::boundedMetres(profile.height, 0.2);
    // These two kinds are complete on their own and leave before the head, handle and feet are
    // added.
    if (w.has("rotary")) return addRotaryCabinet(*this, n, h);
    if (w.has("isolation-box")) return addIsolationCabinet(*this, n, h);

    // "stack" outranks "head", and both outrank "cabinet", so at most one of the three flags is
    // set.
    const bool headOnly = w.has("head") && !w.has("stack");
    const bool stacked = w.has("stack");
    const bool cabinet = !headOnly && !stacked && w.has("cabinet");
    const int cabinets = w.has("full-stack") ? 2 : 1;
    if (stacked) {
        // Below this a stack's cabinets would have grilles of no height: the
        // stack keeps the grille a combo has at its lowest.
        h = std::max(h, 0.2 + 0.08 * cabinets);
    }
    const double headHeight = headOnly ? h : stacked ? 0.2 : 0.12;
    const double headWidth = stacked ? 0.89 : 0.94;

    if (!headOnly) {
        // What is left for the cabinets once the head is taken off; a bare cabinet gives up just
        // 0.03.
        const double section = stacked ? h - 0.2 : cabinet ? h - 0.03 : h - 0.12;
        addCabinetSection(*this, n, section, cabinets, profile.count);
    }
    if (!cabinet) {
        // A lone head is centred on its own height, raised 0.025 to clear the feet. Otherwise the
        // head hangs from h: in a stack 1.2 high it fills 1.0 to 1.2.
        const double y = headOnly ? h / 2 + 0.025 : h - headHeight / 2;
        addBox(n, charcoal, headWidth, headHeight, 0.83, 0, y, 0)->name =
            QStringLiteral("amplifier.control-head");
        addBox(n, w.has("bass") ? black : wood, 0.85, 0.42 * headHeight, 0.018, 0, y, 0.43);
        for (const double x : {-0.3, -0.18, -0.06, 0.06, 0.18, 0.3})
            addLyingCylinder(n, chrome, at(0.045, 0.025, 0.015), at(x, y, 0.45));
        addBox(n, black, 0.28, 0.025, 0.055, 0, headOnly ? h + 0.045 : h + 0.025, 0)->name =
            QStringLiteral("amplifier.carry-handle");
    }
    for (const double x : {-0.39, 0.39})
        for (const double z : {-0.36, 0.36})
            addBox(n, black, 0.09, 0.016, 0.09, x, 0.008, z);
    return h + 0.06;
}

} // namespace rivora
