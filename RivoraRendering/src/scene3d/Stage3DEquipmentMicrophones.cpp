// Microphone models.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

double Stage3DModels::addMicrophoneModel(Scene3DNode*, const QString&, double, double, double)
{
    return 0.069;
}

} // namespace rivora
