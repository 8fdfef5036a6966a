#pragma once

#include <QByteArray>
#include <QRectF>

#include <optional>

namespace rivora::detail {

// Bounds of the page-tree walk. A file past any of them is refused rather
// than handed to the PDF engine, which loops or recurses without end on such
// trees.
inline constexpr int maximumPdfNesting = 64;    // nested arrays and dictionaries of one object
inline constexpr int maximumPageTreeDepth = 64; // levels below the root of the page tree
inline constexpr int maximumPageTreeNodes = 100'000;

enum class PdfPageTreeCheck {
    // The whole page tree is a tree within the bounds, and it holds a page.
    pageFound,
    // No page tree could be followed (no catalogue, no pages, a structure
    // this reader does not know); the file may still be a PDF.
    unreadable,
    // A loop, a node listed twice, a tree too deep or too large, or a file
    // whose reading would cost more than the work and memory bounds allow.
    refused,
};

struct PdfFirstPage {
    PdfPageTreeCheck check = PdfPageTreeCheck::unreadable;
    // The first page's media box (inherited from the page tree where the page
    // has none), standardised and unrotated; absent when no box is given.
    std::optional<QRectF> mediaBox;
    // The page (or the node it inherits from) gives a media box that is not
    // four numbers.
    bool mediaBoxMalformed = false;
};

// Reads the page tree from the file's own objects without rendering
// anything. Time is linear in the file's size and memory stays within the
// file's size plus a fixed amount, whatever the bytes are.
PdfFirstPage readPdfFirstPage(const QByteArray& bytes);

// The first page's media box when the page tree checks out.
std::optional<QRectF> pdfFirstPageMediaBox(const QByteArray& bytes);

} // namespace rivora::detail
