#pragma once

#include <QByteArray>
#include <QRectF>

#include <optional>

namespace rivora::detail {

// The media box of a PDF's first page, read from the file's own objects
// (inherited from the page tree where the page has none) and standardised,
// unrotated. Nothing is rendered. Empty when the file's structure cannot be
// followed to a page with a media box.
std::optional<QRectF> pdfFirstPageMediaBox(const QByteArray& bytes);

} // namespace rivora::detail
