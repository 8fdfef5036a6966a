#pragma once

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace rivora::pdffinishing {

// Rewrites a PDF that QPdfWriter made so that every media box is exactly
// `mediaBox` points (the writer rounds page sizes to whole points) and the
// document has no information dictionary (the writer always adds one with a
// title, creator, producer and creation date). Objects keep their numbers;
// the cross-reference table is written afresh. Returns nothing when the input
// is not laid out the way the writer lays out its files.
std::optional<QByteArray> finishedPdf(const QByteArray& written, const QSizeF& mediaBox);

} // namespace rivora::pdffinishing
