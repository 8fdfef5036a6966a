// libFuzzer target: bytes as the text of project.json, through decoding,
// validation and a save-and-reopen of whatever opens.

#include "FuzzTarget.h"
#include "ProjectJsonCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return rivora::fuzzing::runCheck(data, size, rivora::fuzzing::checkProjectJson);
}
