// In-ear monitors, headphones and personal monitor mixers.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

double Stage3DModels::addInEarMonitorModel(Scene3DNode*, const StageSymbolProfile&)
{
    return 0.27;
}

double Stage3DModels::addHeadphonesModel(Scene3DNode*, double height)
{
    return boundedMetres(height, 0.2, 0.4);
}

double Stage3DModels::addPersonalMonitorModel(Scene3DNode*, const StageSymbolProfile& profile)
{
    return boundedMetres(profile.height, 0.07, 0.16, 0.16) + 0.025;
}

} // namespace rivora
