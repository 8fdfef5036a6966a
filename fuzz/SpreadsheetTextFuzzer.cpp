// libFuzzer target: bytes as pasted spreadsheet text, read into rows, written as tab-separated text and
// pasted into each production list.

#include "SpreadsheetTextCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        rivora::fuzzing::checkSpreadsheetText(bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::abort();
    }
    return 0;
}
