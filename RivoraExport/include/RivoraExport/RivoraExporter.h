#pragma once

// Turning a project into the files that are sent to a venue: the PDF document
// (stage plot, optional presentation image, production-data tables).
//
// Every function here reads only its arguments, uses no widgets and keeps no
// state, so it may run on any thread; the editor runs long exports on a worker
// thread (QtConcurrent, QThreadPool) and passes an ExportControl to follow and
// stop them.

#include <RivoraCore/RivoraProject.h>
#include <RivoraExport/RivoraExportError.h>

#include <QByteArray>
#include <QImage>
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

} // namespace RivoraExporter

} // namespace rivora
