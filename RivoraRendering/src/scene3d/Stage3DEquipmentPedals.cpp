// Pedals, pedalboards and effects processors.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

double Stage3DModels::addPedalModel(Scene3DNode*, const StageSymbolProfile&)
{
    return 0.11;
}

double Stage3DModels::addProcessorModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.06) + 0.02;
}

} // namespace rivora
