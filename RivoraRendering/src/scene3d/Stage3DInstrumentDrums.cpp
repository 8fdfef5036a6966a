// Drum kits, kick pedals and separately placed drum parts.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

void Stage3DModels::addDrumKitModel(Scene3DNode*, const StageSymbolProfile&) {}

bool Stage3DModels::addDrumComponentModel(Scene3DNode*, const StageSymbolProfile&)
{
    return false;
}

Scene3DNode* Stage3DModels::addKickPedal(Scene3DNode* parent, bool, double x, double z)
{
    Scene3DNode* pedal = parent->addChild();
    pedal->position = QVector3D(float(x), 0, float(z));
    return pedal;
}

} // namespace rivora
