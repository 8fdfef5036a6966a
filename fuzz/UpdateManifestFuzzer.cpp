// libFuzzer target: bytes as an update manifest, and as text through the
// manifest's date and version readers.

#include "FuzzTarget.h"
#include "UpdateManifestCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return rivora::fuzzing::runCheck(data, size, rivora::fuzzing::checkUpdateManifest);
}
