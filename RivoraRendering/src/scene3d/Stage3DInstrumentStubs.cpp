// Family builders of the instrument models that are not drawn yet: builders
// not drawn yet; answer false, so the profile goes on to the other models.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

bool Stage3DModels::addTraditionalStringsModel(Scene3DNode*, const StageSymbolProfile&)
{
    return false;
}

bool Stage3DModels::addBowedStringsModel(Scene3DNode*, const QString&, int)
{
    return false;
}

bool Stage3DModels::addHarpModel(Scene3DNode*, bool)
{
    return false;
}

bool Stage3DModels::addWindModel(Scene3DNode*, const QString&)
{
    return false;
}

bool Stage3DModels::addPercussionModel(Scene3DNode*, const StageSymbolProfile&)
{
    return false;
}

bool Stage3DModels::addDJModel(Scene3DNode*, const StageSymbolProfile&)
{
    return false;
}

bool Stage3DModels::addThereminModel(Scene3DNode*)
{
    return false;
}

bool Stage3DModels::addBellowsModel(Scene3DNode*, const QString&)
{
    return false;
}

bool Stage3DModels::addElectronicInstrumentModel(Scene3DNode*, const QString&)
{
    return false;
}

} // namespace rivora
