// libFuzzer target: bytes as an embedded file of a document, through the
// check that every package and edit applies (PDFs reach the PDF engine only
// in its own time-limited process).

#include "EmbeddedFileCheck.h"

#include <RivoraCore/IsolatedPdfEngine.h>

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        rivora::fuzzing::checkEmbeddedAsset(bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::abort();
    }
    return 0;
}
