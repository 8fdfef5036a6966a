// libFuzzer target: bytes as a server's answer to the update check, read in
// one piece and split across reads, its body unpacked as it arrives.

#include "FuzzTarget.h"
#include "HttpAnswerCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return rivora::fuzzing::runCheck(data, size, rivora::fuzzing::checkHttpAnswer);
}
