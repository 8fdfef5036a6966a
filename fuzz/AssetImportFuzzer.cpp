// libFuzzer target: bytes as a picture the user picked (PNG, JPEG or PDF by
// its name), through the importer and then the embedded-file check.

#include "EmbeddedFileCheck.h"
#include "FuzzTarget.h"

#include <RivoraCore/IsolatedPdfEngine.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    static QTemporaryDir temporary;
    folder = &temporary;
    // Checking and drawing a page take two engine calls: both well inside
    // the fuzzer's own time-out per input.
    rivora::detail::setPdfEngineTimeLimitForTesting(3000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return rivora::fuzzing::runCheck(data, size, [](const QByteArray& bytes) {
        rivora::fuzzing::checkAssetImport(bytes, QDir(folder->path()));
    });
}
