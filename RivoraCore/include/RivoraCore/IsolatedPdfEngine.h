#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <optional>

namespace rivora {

// The only way PDF bytes from a document or a picked file reach the PDF
// engine (Qt PDF). The engine runs in a child process with its own copy of
// the bytes; a call that does not finish within its time limit is stopped,
// and the child can neither hang, crash nor exhaust the caller. Any failure,
// a time-out included, comes back as no result.
namespace IsolatedPdfEngine {

// Longest time for opening a file and measuring its first page, and for
// opening and drawing it, in milliseconds.
inline constexpr int openingTimeLimitMs = 10'000;
inline constexpr int renderingTimeLimitMs = 20'000;
// Largest side of a drawn page, in pixels.
inline constexpr int maximumRenderedSide = 4096;

struct FirstPage {
    int pageCount = 0;
    // The first page as the engine shows it: its crop box, turned by the
    // page's rotation, in points. Empty when the file has no page.
    QSizeF pointSize;
    // The drawn first page (premultiplied ARGB), when a size was asked for.
    QImage image;
};

// Opens the file and measures its first page. No result when the engine
// cannot open it, or takes too long.
std::optional<FirstPage> openFirstPage(const QByteArray& pdf);

// The same, and draws the first page at the size that `pixelsForPage`
// chooses for the page's point size; a size that is empty or past the
// largest side draws nothing. The chooser runs in the child process.
std::optional<FirstPage> renderFirstPage(const QByteArray& pdf,
                                         const std::function<QSize(const QSizeF&)>& pixelsForPage);

} // namespace IsolatedPdfEngine

namespace detail {

// For tests: a shorter time limit for every call (0 restores the normal
// limits), and a function the child runs before it opens the file, to stand
// for an engine that hangs or crashes.
void setPdfEngineTimeLimitForTesting(int milliseconds);
void setPdfEngineChildHookForTesting(void (*hook)());

} // namespace detail

} // namespace rivora
