// Keyboards, organs, pianos and the key rows they share.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

bool Stage3DModels::addKeysModel(Scene3DNode*, const StageSymbolProfile&)
{
    return false;
}

void Stage3DModels::addKeyboardXStand(Scene3DNode*, double) {}

void Stage3DModels::addKeyRow(Scene3DNode*, int, double, double, double, double, const QString&) {}

} // namespace rivora
