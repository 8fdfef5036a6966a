// Cables and power distribution.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

double Stage3DModels::addCableModel(Scene3DNode*, const StageSymbolProfile&)
{
    return 0.028;
}

double Stage3DModels::addPowerModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.045, 0.18, 0.18) + 0.01;
}

} // namespace rivora
