// Accessories: antennas and music stands on tripods, support surfaces, booth
// facades, stick cups, shock mounts, neck holders, music stand lights,
// contact pickups and the instrument clamp.

#include "Stage3DEquipmentParts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivora {

namespace {

using equipment::addEllipsoid;
using equipment::at;
using equipment::VariantWords;

// Builds small stage accessories from primitive shapes. addAccessoryModel tests the variant's
// words in a fixed order and hands the node to the first helper that fits; several words overlap,
// so that order is part of the behaviour. Antennas, music stands, support surfaces and booth
// facades take their height from the profile, while the other helpers use fixed sizes. Each helper
// adds its parts to the node it is given and returns the model's height. The constant below is the
// leg spread shared by the three models that stand on a tripod.
constexpr float tripodSpread = 0.4f;

double addAntenna(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w, double height)
{
    // The floor of 1.0 keeps the tripod at 0.65 or more, since the parts above it hang at fixed
    // distances below c.
    const double c = Stage3DModels::boundedMetres(height, 1.0);
    kit.addTripodStand(n, 0, 0, float(c - 0.35), tripodSpread);
    if (w.has("helical")) {
        // Three turns about an axis along z.
        auto coil = [c](int i) {
            // Twelve steps make one turn, and the coil moves 0.018 along z with each step. Step 12
            // is back at the angle of step 0 but 0.216 further along.
            const double a = i * M_PI / 6;
            return at(0.25 * std::cos(a), c - 0.29 + 0.12 * std::sin(a), -0.35 + 0.018 * i);
        };
        // Thirty-six segments need thirty-seven points. Each starts exactly where the one before
        // ended, so the coil has no gaps.
        for (int i = 0; i < 36; ++i)
            kit.addSegment(n, kit.bronze, {}, coil(i), coil(i + 1), 0.006);
        // Bridges the 0.06 between the top of the tripod and the axis of the coil.
        kit.addSegment(n, kit.charcoal, {}, at(0, c - 0.35, 0), at(0, c - 0.29, 0), 0.018);
    } else {
        const QPainterPath outline =
            Stage3DModels::polygonPath({{-0.42, 0}, {0.42, 0}, {0.22, 0.3}, {-0.22, 0.3}});
        Scene3DNode* paddle = kit.addExtrusion(n, kit.charcoal, outline, 0.025);
        // The outline starts at y = 0, so the position sets its lower edge: the paddle runs from c
        // - 0.33 to c - 0.03, just clear of the tripod top at c - 0.35.
        paddle->position = at(0, c - 0.33, 0);
        paddle->name = QStringLiteral("accessory.rf-paddle");
    }
    return c + 0.02;
}

double addMusicStand(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w, double height)
{
    const double c = Stage3DModels::boundedMetres(height, 0.9);
    kit.addTripodStand(n, 0, 0, float(c - 0.12), tripodSpread);
    struct Desk {
        double x, width;
    };
    // Both layouts cover the same width. Two desks of 0.44 at -0.24 and 0.24 reach from -0.46 to
    // 0.46 with a gap of 0.04 between them, and the single desk of 0.92 has the same outer edges.
    const QList<Desk> desks =
        w.has("double") ? QList<Desk>{{-0.24, 0.44}, {0.24, 0.44}} : QList<Desk>{{0, 0.92}};
    for (qsizetype i = 0; i < desks.size(); ++i) {
        const Desk d = desks[i];
        Scene3DNode* board = kit.addBox(n, kit.charcoal, d.width, 0.32, 0.025, d.x, c, 0);
        // Leans the upper edge back toward -z. That brings the lower edge forward to about z =
        // 0.047, where the ledge below is centred.
        board->setEulerAngles(-0.3f, 0, 0);
        board->name = QStringLiteral("accessory.music-desk.") + QString::number(i);
        kit.addBox(n, kit.black, d.width, 0.025, 0.17, d.x, c - 0.16, 0.05);
    }
    return c + 0.2;
}

// Builds a table or tray whose top is centred at c. The height comes from the stored support
// height if that is usable, otherwise from the profile's height, otherwise from 0.7.
double addSupportSurface(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w,
                         const StageSymbolProfile& profile)
{
    // A stored table height is used as it is, down to the floor; a missing
    // or unusable one follows the profile's height.
    const double standing = Stage3DModels::boundedMetres(profile.height - 0.04, 0.7);
    // A stored 0.5 is kept although it is below 0.7, and a stored -0.2 becomes 0. NaN or infinity
    // falls back to standing, even though the upper limit itself is infinite.
    const double c = profile.supportHeight
                         ? Stage3DModels::boundedMetres(*profile.supportHeight, 0,
                                                        std::numeric_limits<double>::infinity(), standing)
                         : standing;
    kit.addTripodStand(n, 0, 0, float(c - 0.03), tripodSpread);
    kit.addBox(n, w.has("percussion") ? kit.black : kit.charcoal, 0.96, 0.035, 0.92, 0, c, 0)->name =
        QStringLiteral("accessory.support-surface");
    // Raised edges along the left and right sides; front and back stay open.
    for (const double x : {-0.47, 0.47})
        kit.addBox(n, kit.black, 0.025, 0.035, 0.9, x, c + 0.025, 0);
    return c + 0.05;
}

double addBoothFacade(Stage3DModels& kit, Scene3DNode* n, double height)
{
    // The panels are as tall as the profile; a profile of no height gets the
    // lowest height the staging models build.
    const double c = height > 0 && std::isfinite(height) ? height : equipment::lowestStagingHeight;
    const double turns[] = {0.35, 0, -0.35};
    for (int i = 0; i < 3; ++i) {
        // The panel has a node of its own so that the turn set below carries the board and its
        // inlay together.
        Scene3DNode* panel = n->addChild(QStringLiteral("accessory.booth-panel.") + QString::number(i));
        panel->position = at(-0.31 + 0.31 * i, 0, i == 1 ? 0.15 : 0);
        panel->setEulerAngles(0, float(turns[i]), 0);
        kit.addBox(panel, kit.black, 0.3, c, 0.045, 0, c / 2, 0);
        // Centred at z = 0.03 so that the inlay stands out from the board, whose front face is at
        // 0.0225.
        kit.addBox(panel, kit.charcoal, 0.26, 0.87 * c, 0.008, 0, c / 2, 0.03);
    }
    return c + 0.02;
}

double addStickCup(Stage3DModels& kit, Scene3DNode* n, const VariantWords& w)
{
    kit.addCylinder(n, kit.charcoal, 0.28, 0.15, at(0, 0.09, 0))->name =
        QStringLiteral("accessory.stick-cup");
    const bool mallets = w.has("mallet");
    for (int i = 0; i < 4; ++i) {
        // Places the four sticks at -0.18, -0.06, 0.06 and 0.18, inside the cup's radius of 0.28.
        // Their lower ends start at y = 0.04, within the cup, so they don't seem to float.
        const double x = -0.18 + 0.12 * i;
        kit.addSegment(n, kit.wood, {}, at(x, 0.04, 0), at(x, 0.42, 0.05), 0.008);
        if (mallets) addEllipsoid(kit, n, kit.ivory, at(0.15, 0.045, 0.15), at(x, 0.43, 0.05));
    }
    return 0.47;
}

double addShockMount(Stage3DModels& kit, Scene3DNode* n)
{
    for (const double y : {0.02, 0.09})
        kit.addTorus(n, kit.black, 0.37, 0.008, at(0, y, 0));
    // Six struts, 60 degrees apart, tie the two rings together. The upper end is 0.5 radians
    // further round than the lower, which makes them slant.
    for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3;
        kit.addSegment(n, kit.chrome, {}, at(0.37 * std::cos(a), 0.02, 0.37 * std::sin(a)),
                       at(0.37 * std::cos(a + 0.5), 0.09, 0.37 * std::sin(a + 0.5)), 0.003);
    }
    return 0.11;
}

double addNeckHolder(Stage3DModels& kit, Scene3DNode* n)
{
    for (const double x : {-0.34, 0.34})
        kit.addSegment(n, kit.chrome, {}, at(x, 0.025, -0.3), at(x, 0.08, 0.28), 0.008);
    // Uses the same end points as the front ends of the two rails, so these three lines have to be
    // moved together.
    kit.addSegment(n, kit.chrome, {}, at(-0.34, 0.08, 0.28), at(0.34, 0.08, 0.28), 0.008);
    kit.addTorus(n, kit.chrome, 0.31, 0.008, at(0, 0.025, -0.2));
    return 0.1;
}

double addMusicStandLight(Stage3DModels& kit, Scene3DNode* n)
{
    kit.addBox(n, kit.black, 0.28, 0.035, 0.3, 0, 0.02, -0.25);
    kit.addSegment(n, kit.charcoal, {}, at(0, 0.03, -0.25), at(0, 0.16, -0.05), 0.005);
    kit.addBox(n, kit.black, 0.7, 0.025, 0.18, 0, 0.18, 0.18)->name = QStringLiteral("accessory.music-light");
    // Lies just under the lamp: the housing ends at 0.1675 and this strip reaches up to 0.1665.
    // Placed any higher, it would sink into the housing.
    kit.addBox(n, kit.ivory, 0.6, 0.003, 0.12, 0, 0.165, 0.18);
    return 0.21;
}

double addContactPickup(Stage3DModels& kit, Scene3DNode* n)
{
    kit.addCylinder(n, kit.chrome, 0.34, 0.009, at(0, 0.008, 0))->name =
        QStringLiteral("accessory.contact-pickup");
    // Rests on the chrome disc, whose top is at 0.0125, exactly where this thinner disc begins.
    kit.addCylinder(n, kit.black, 0.29, 0.003, at(0, 0.014, 0));
    kit.addSegment(n, kit.black, {}, at(0.28, 0.009, 0), at(0.44, 0.009, -0.35), 0.003);
    return 0.022;
}

double addInstrumentClamp(Stage3DModels& kit, Scene3DNode* n)
{
    kit.addBox(n, kit.black, 0.65, 0.025, 0.7, 0, 0.025, 0)->name =
        QStringLiteral("accessory.instrument-clamp");
    kit.addBox(n, kit.charcoal, 0.16, 0.09, 0.18, -0.25, 0.07, -0.24);
    kit.addCylinder(n, kit.chrome, 0.07, 0.016, at(0.24, 0.055, 0.12));
    return 0.13;
}

} // namespace

// Picks the helper for the variant; the first match wins. Put a new test above any broader one
// that would also accept its variants.
double Stage3DModels::addAccessoryModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    const VariantWords w(profile.variant);
    if (w.has("rf-")) return addAntenna(*this, modelNode, w, profile.height);
    // A variant naming both a music stand and a light is a lamp for the stand, so it is let
    // through to the light test further down.
    if (w.has("music-stand") && !w.has("light")) return addMusicStand(*this, modelNode, w, profile.height);
    if (w.has("table") || w.has("tray") || w.has("player-stand"))
        return addSupportSurface(*this, modelNode, w, profile);
    if (w.has("facade")) return addBoothFacade(*this, modelNode, profile.height);
    // Neck holders also contain "holder" and would become stick cups without the second condition;
    // they are caught two tests later.
    if (w.has("holder") && !w.has("neck")) return addStickCup(*this, modelNode, w);
    if (w.has("shock")) return addShockMount(*this, modelNode);
    if (w.has("neck-holder")) return addNeckHolder(*this, modelNode);
    if (w.has("light")) return addMusicStandLight(*this, modelNode);
    if (w.has("contact-pickup")) return addContactPickup(*this, modelNode);
    // The fallback for a variant that no test above accepted, so an unknown accessory still gets a
    // visible model.
    return addInstrumentClamp(*this, modelNode);
}

} // namespace rivora
