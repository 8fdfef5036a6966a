// Guitars and basses standing on their display stand.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

void Stage3DModels::addGuitarModel(Scene3DNode*, const StageSymbolProfile&) {}

} // namespace rivora
