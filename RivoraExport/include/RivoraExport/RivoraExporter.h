#pragma once

// Turning a project into the files that are sent to a venue: the PDF document
// (stage plot, optional presentation image, production-data tables) and PNG
// or JPEG images of the plot. The CSV files are in CsvExport.h, save panels
// and printing in RivoraExportPanel.h.
//
// Every function here reads only its arguments, uses no widgets and keeps no
// state, so it may run on any thread; the editor runs long exports on a worker
// thread (QtConcurrent, QThreadPool) and passes an ExportControl to follow and
// stop them.

#include <RivoraCore/RivoraProject.h>
#include <RivoraExport/RivoraExportError.h>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <stop_token>

namespace rivora {

// Lets the caller of a long export follow it and stop it from another thread.
struct ExportControl {
    // When a stop is requested, the export ends at its next check by throwing
    // RivoraExportError::cancelled() ("The export was cancelled.").
    std::stop_token stopToken;
    // Called on the exporting thread after each finished page with the pages
    // done and the pages of the whole document (the total is known once the
    // tables are laid out; before that it counts the pages known so far).
    std::function<void(int pagesDone, int pagesTotal)> progress;
};

namespace RivoraExporter {

// Which pages follow the stage-plot page of a PDF.
enum class PDFContent {
    rivoraOnly,               // none
    rivoraWithInputList,      // project details and the input list, when it is not empty
    rivoraWithProductionData, // project details and every non-empty list the export settings include
};

// The media box of every page, in points, landscape: A4 841.89 × 595.28,
// US Letter 792 × 612.
QSizeF pageSize(PaperSize paperSize);

// Whether production-data pages follow the stage-plot page.
bool needsProductionDataPages(const RivoraProject& project, PDFContent content);

// The PDF document for `project`: the stage-plot page, then a page with
// `presentationImage` when one with pixels is given, then the production-data
// pages. Text is real text in the one font shipped with the library, drawings
// stay vectors and images are embedded without lossy recompression. Every
// page has the project's paper size as its media box and the document has no
// information dictionary.
// Throws RivoraExportError::cannotCreateDocument() when the document cannot
// be written, RivoraExportError::cancelled() when `control` asks it to stop.
QByteArray pdfData(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets, PDFContent content,
                   const QImage& presentationImage = {}, const ExportControl& control = {});

enum class ImageFileType { png, jpeg };

// Highest resolution an image is made at: 7020 × 4980 pixels, 140 MB while
// drawing. Anything above is refused instead of allocating gigabytes.
inline constexpr int maximumImageDpi = 600;

// The pixel size of an image of the plot at `dpi`: an A4 landscape sheet
// (11.7 × 8.3 inches) at that resolution, at least 1200 × 800 pixels. Empty
// when `dpi` is above maximumImageDpi.
QSize imagePixelSize(int dpi);

// The density an image made at `dpi` records in its file (PNG pHYs, JPEG
// JFIF density), so that layout programs place it at its size: `dpi` itself,
// or 72 for a value below 1.
int recordedImageDpi(int dpi);

// The stage plot as a PNG or JPEG file (JPEG at quality 90): white, with
// the plot drawn with its header and no selection on an A4 landscape page
// measured in points (11.7 × 8.3 inches) 60 points in from every edge, the
// page scaled uniformly to the pixel size and centred. Every resolution
// shows the same picture, so that a 10-point label prints 10/72 inch tall
// at the density the file records; only the sharpness changes. Throws
// RivoraExportError::cannotEncodeImage() when the image cannot be made or
// encoded, also for a dpi above maximumImageDpi.
QByteArray imageData(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
                     ImageFileType type, int dpi);

} // namespace RivoraExporter

} // namespace rivora
