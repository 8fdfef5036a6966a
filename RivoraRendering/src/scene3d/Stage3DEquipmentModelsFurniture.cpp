// Furniture (drum throne, stool) and displays (floor confidence monitor,
// video screen on a tripod). Their variants are tested as stored.

#include "Stage3DEquipmentParts.h"

namespace rivora {

using equipment::at;

// Builds stools and drum thrones, and below them floor monitors and tripod screens. Each function
// derives one working height from the profile, places its parts relative to it and returns a total
// slightly above it. One keyword in the variant chooses between two forms, and the second form
// also serves as the fallback for unknown variants.
double Stage3DModels::addFurnitureModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    Scene3DNode* n = modelNode;
    // Height of the seat's centre. The 0.05 taken off here is added back in the result, so a stool
    // of 0.7 has its seat at 0.65 and returns 0.7; anything below 0.43 is built as 0.43.
    const double a = Stage3DModels::boundedMetres(profile.height - 0.05, 0.38);
    addCylinder(n, black, 0.43, 0.075, at(0, a, 0))->name = QStringLiteral("furniture.stool-seat");
    if (profile.variant.contains(QLatin1String("throne"))) {
        addTripodStand(n, 0, 0, float(a - 0.04), 0.42f);
        addCylinder(n, chrome, 0.04, 0.55 * a, at(0, 0.5 * a, 0));
    } else {
        for (const double x : {-0.3, 0.3})
            for (const double z : {-0.3, 0.3})
                addSegment(n, chrome, {}, at(1.3 * x, 0.02, 1.3 * z), at(x, a - 0.04, z), 0.025);
        // The footrest stays at 0.27, so low stools go without it.
        if (a > 0.6)
            addTorus(n, chrome, 0.37, 0.014, at(0, 0.27, 0))->name =
                QStringLiteral("furniture.stool-footrest");
    }
    return a + 0.05;
}

double Stage3DModels::addDisplayModel(Scene3DNode* modelNode, const StageSymbolProfile& profile)
{
    Scene3DNode* n = modelNode;
    const double a = Stage3DModels::boundedMetres(profile.height, 0.3);
    if (profile.variant.contains(QLatin1String("confidence"))) {
        for (const double x : {-0.35, 0.35})
            addBox(n, black, 0.1, 0.04, 0.8, x, 0.025, 0);
        // Case and screen hang under one tilted node, so they lean together with the screen facing
        // up and forward.
        Scene3DNode* monitor = n->addChild(QStringLiteral("display.floor-confidence-monitor"));
        monitor->position = at(0, 0.55 * a, 0);
        monitor->setEulerAngles(-0.58f, 0, 0);
        addBox(monitor, charcoal, 0.96, 0.75 * a, 0.1, 0, 0, 0);
        addBox(monitor, black, 0.85, 0.64 * a, 0.014, 0, 0, 0.06);
    } else {
        addTripodStand(n, 0, 0, float(a - 0.36), 0.39f);
        addBox(n, charcoal, 0.96, 0.63, 0.08, 0, a - 0.32, 0)->name = QStringLiteral("display.video-screen");
        addBox(n, black, 0.86, 0.53, 0.012, 0, a - 0.32, 0.05);
    }
    return a + 0.03;
}

} // namespace rivora
