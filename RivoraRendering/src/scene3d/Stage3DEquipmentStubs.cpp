// Equipment families whose models are not built yet. Each answers the height
// its model will have for a profile of no particular variant, so that the
// item's label already sits where it will, and adds no parts.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

double Stage3DModels::addInstrumentStandModel(Scene3DNode*, const StageSymbolProfile&)
{
    return 0.52;
}

double Stage3DModels::addAccessoryModel(Scene3DNode*, const StageSymbolProfile&)
{
    return 0.13;
}

double Stage3DModels::addFurnitureModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height - 0.05, 0.38) + 0.05;
}

double Stage3DModels::addDisplayModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.3) + 0.03;
}

double Stage3DModels::addPersonModel(Scene3DNode*, const StageSymbolProfile&)
{
    return 1.75;
}

double Stage3DModels::addAmplifierModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.2) + 0.06;
}

double Stage3DModels::addStagingModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.02) + 0.04;
}

double Stage3DModels::addPlaybackModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.035) + 0.025;
}

} // namespace rivora
