// libFuzzer target: bytes as pasted spreadsheet text, read into rows, written as tab-separated text and
// pasted into each production list.

#include "FuzzTarget.h"
#include "SpreadsheetTextCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return rivora::fuzzing::runCheck(data, size, rivora::fuzzing::checkSpreadsheetText);
}
