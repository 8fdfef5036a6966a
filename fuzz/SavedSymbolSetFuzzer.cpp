// libFuzzer target: bytes as a saved symbol set file, read, checked and saved again.

#include "FuzzTarget.h"
#include "SavedSymbolSetCheck.h"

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
    return rivora::fuzzing::runCheck(data, size, rivora::fuzzing::checkSavedSymbolSet);
}
