// Entry points of the models chosen by the catalogue expansion profile.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

// The catalogue expansion brings no instrument or equipment models of its
// own yet; items with a profile go on through the factory's other steps.
std::optional<double> Stage3DModels::addEquipmentModel(Scene3DNode*, const StageSymbolProfile&)
{
    return std::nullopt;
}

} // namespace rivora
