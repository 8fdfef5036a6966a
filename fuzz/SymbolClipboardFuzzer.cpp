// libFuzzer target: bytes offered as the program's clipboard type, read and written back.

#include "FuzzTarget.h"
#include "SymbolClipboardCheck.h"

#include <QCoreApplication>

#include <cstdint>

// The picture readers are plug-ins, found through the application object.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return rivora::fuzzing::runCheck(data, size, rivora::fuzzing::checkSymbolClipboard);
}
