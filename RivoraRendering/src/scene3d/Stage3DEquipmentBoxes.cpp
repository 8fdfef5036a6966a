// DI boxes, splitters and stage boxes.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

double Stage3DModels::addDIBoxModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.055, 0.16) + 0.04;
}

double Stage3DModels::addPatchBoxModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.1) + 0.015;
}

} // namespace rivora
