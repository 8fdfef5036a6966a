// libFuzzer target: bytes as a PDF whose first page's media box is read
// without the PDF engine, the only PDF structure the system parses itself.

#include "PdfPageBox.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QRectF> box = rivora::detail::pdfFirstPageMediaBox(bytes);
    if (box && !(box->width() >= 0 && box->height() >= 0 && std::isfinite(box->width()) &&
                 std::isfinite(box->height()))) {
        std::fprintf(stderr, "media box with a negative or non-finite size\n");
        std::abort();
    }
    return 0;
}
