// Entry points of the models chosen by the catalogue expansion profile.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

// The catalogue expansion brings no instrument models of its own yet; items
// with a profile go on to the equipment models and the factory's other steps.
std::optional<double> Stage3DModels::addInstrumentModel(Scene3DNode*, const StageSymbolProfile&)
{
    return std::nullopt;
}

} // namespace rivora
