// libFuzzer target: bytes as an embedded file of a document, through the
// check that every package and edit applies (PDFs reach the PDF engine only
// in its own time-limited process).

#include "EmbeddedFileCheck.h"
#include "FuzzTarget.h"

#include <RivoraCore/IsolatedPdfEngine.h>

#include <QGuiApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    // Well inside the fuzzer's own time-out per input.
    rivora::detail::setPdfEngineTimeLimitForTesting(3000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return rivora::fuzzing::runCheck(data, size, rivora::fuzzing::checkEmbeddedAsset);
}
