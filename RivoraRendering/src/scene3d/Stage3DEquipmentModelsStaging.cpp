// Staging: the rug, choir risers, rails, the acoustic screen and drum
// shields of clear panels.

#include "Stage3DEquipmentParts.h"

#include <algorithm>
#include <cmath>

namespace rivora {

namespace {

using equipment::at;
using equipment::VariantWords;

// The lowest acoustic screen whose panel has height and whose slats do not
// run downwards.
constexpr double lowestAcousticScreen = 0.22;

const QColor shieldFrame = QColor::fromRgbF(0.57f, 0.76f, 0.81f, 1);

double addRug(Stage3DModels& kit, Scene3DNode* n)
{
    kit.addBox(n, kit.charcoal, 0.98, 0.012, 0.98, 0, 0.008, 0)->name = QStringLiteral("staging.rug");
    return 0.02;
}

// Builds three boxes that each stand on the floor, at a third, two thirds and the whole of `u`,
// the first at the front. With `u` 0.6 the tops lie at 0.2, 0.4 and 0.6.
double addChoirRiser(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w, double u)
{
    const bool curved = w.has("curved");
    for (int i = 0; i < 3; ++i) {
        Scene3DNode* tier = n->addChild(QStringLiteral("staging.choir-tier.") + QString::number(i));
        const double height = u * (i + 1) / 3;
        if (!curved) {
            kit.addBox(tier, kit.charcoal, 0.98, height, 0.31, 0, height / 2, 0.32 - 0.32 * i);
            continue;
        }
        // Five narrow boxes approximate the curve: the further `j` is from the middle, the further
        // the box moves towards +z, and it turns by 0.18 radians per step.
        for (int j = -2; j <= 2; ++j)
            kit.addBox(tier, kit.charcoal, 0.19, height, 0.3, 0.19 * j, height / 2,
                       0.32 - 0.31 * i + 0.025 * std::abs(j))
                ->setEulerAngles(0, float(0.18 * j), 0);
    }
    return u + 0.01;
}

double addRail(Stage3DModels& kit, Scene3DNode* n, double u)
{
    for (const double x : {-0.44, 0.44})
        kit.addSegment(n, kit.chrome, {}, at(x, 0.02, 0), at(x, u, 0), 0.018);
    for (const double y : {u / 2, u})
        kit.addSegment(n, kit.chrome, {}, at(-0.44, y, 0), at(0.44, y, 0), 0.018);
    return u + 0.03;
}

// The panel reaches from 0.1 above the floor up to `u`. The raised minimum of 0.22 still leaves it
// 0.12 high, and the answer follows the raised height.
double addAcousticScreen(Stage3DModels& kit, Scene3DNode* n, double u)
{
    u = std::max(u, lowestAcousticScreen);
    for (const double x : {-0.35, 0.35})
        kit.addBox(n, kit.black, 0.1, 0.035, 0.82, x, 0.025, 0);
    kit.addBox(n, kit.charcoal, 0.94, u - 0.1, 0.12, 0, u / 2 + 0.05, 0)->name =
        QStringLiteral("staging.acoustic-panel");
    // Spreads the slats by the height above the minimum: at 1.42 they start at 0.14 and rise by
    // 0.2 each, while at 0.22 all six coincide. Their z of 0.07 puts them just before the panel's
    // front face at 0.06.
    for (int k = 0; k < 6; ++k)
        kit.addBox(n, kit.black, 0.87, 0.018, 0.012, 0, (u - 0.22) * k / 6 + 0.14, 0.07);
    return u + 0.03;
}

double addShield(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w, double u)
{
    const bool enclosed = w.has("enclosed");
    const int panels = w.has("seven") ? 7 : w.has("three") ? 3 : 6;
    auto edge = [&](int m) {
        // The angle runs from +z. An enclosed shield goes round the full circle, so its last edge
        // meets the first; an open one covers -0.44 pi to +0.44 pi, and with six panels edge 3
        // lies straight ahead at (0, 0.45).
        const double a = enclosed ? 2 * M_PI * m / panels : 0.88 * M_PI * m / panels - 0.44 * M_PI;
        return QPointF(0.46 * std::sin(a), 0.45 * std::cos(a));
    };
    for (int k = 0; k < panels; ++k) {
        Scene3DNode* panel = n->addChild(QStringLiteral("staging.shield-panel.") + QString::number(k));
        const QPointF p = edge(k);
        const QPointF q = edge(k + 1);
        kit.addSegment(panel, shieldFrame, {}, at(p.x(), 0.04, p.y()), at(q.x(), 0.04, q.y()), 0.006);
        kit.addSegment(panel, shieldFrame, {}, at(p.x(), u, p.y()), at(q.x(), u, q.y()), 0.006);
        kit.addSegment(panel, shieldFrame, {}, at(p.x(), 0.04, p.y()), at(p.x(), u, p.y()), 0.006);
        kit.addSegment(panel, shieldFrame, {}, at(q.x(), 0.04, q.y()), at(q.x(), u, q.y()), 0.006);
        // Fittings and foot go on the panel's first edge alone, because the next panel starts at
        // this one's second edge and would otherwise double them.
        for (const double y : {0.25 * u, 0.75 * u})
            kit.addBox(panel, kit.charcoal, 0.024, 0.055, 0.024, p.x(), y, p.y());
        kit.addBox(panel, kit.black, 0.06, 0.025, 0.12, p.x(), 0.018, p.y());
    }
    if (enclosed)
        kit.addBox(n, kit.charcoal, 0.9, 0.025, 0.88, 0, u + 0.015, 0)->name =
            QStringLiteral("staging.shield-roof");
    return u + 0.04;
}

} // namespace

double Stage3DModels::addStagingModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    const VariantWords w(profile.variant);
    const double u = Stage3DModels::boundedMetres(profile.height, equipment::lowestStagingHeight);
    // The first matching word decides, and a variant that matches none of them becomes a shield.
    // The rug ignores the height.
    if (w.has("rug")) return addRug(*this, modelNode);
    if (w.has("choir-riser")) return addChoirRiser(*this, modelNode, w, u);
    if (w.has("guardrail") || w.has("handrail")) return addRail(*this, modelNode, u);
    if (w.has("acoustic-screen")) return addAcousticScreen(*this, modelNode, u);
    return addShield(*this, modelNode, w, u);
}

} // namespace rivora
