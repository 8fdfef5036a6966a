#pragma once

// The user-facing end of export: save panels that propose a file name, write
// the file atomically and report a dismissed panel as its own outcome, and
// printing of the stage plot. Main thread only (they show dialogs).
//
// Every save function makes its data first and opens the panel afterwards,
// so a failure to make the data is thrown before anything is shown. Errors:
// RivoraExportError::cancelled() when the user dismisses the panel (nothing
// is written; callers end silently), cannotCreateDocument() or
// cannotEncodeImage() when the data cannot be made, ExportWriteError when the
// file cannot be written (an existing file at the place stays whole).

#include <RivoraExport/CsvExport.h>
#include <RivoraExport/RivoraExportError.h>
#include <RivoraExport/RivoraExporter.h>

#include <QString>

#include <stdexcept>

class QPrinter;
class QWidget;

namespace rivora {

// A file that could not be written; the message names the file and the
// system's reason.
class ExportWriteError : public RivoraError {
public:
    ExportWriteError(const QString& path, const QString& reason);

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The kinds of file a save panel offers; each brings its extension.
enum class ExportContentType { pdf, png, jpeg, csv };

namespace RivoraExportPanel {

// A file-name stem from a title: every "/" and ":" becomes "-", white space
// is trimmed from both ends, and an empty result is "Stage Plot".
QString sanitizedFileName(const QString& text);

// The extension the panel adds for a content type ("pdf", "png", "jpg", "csv").
QString fileExtension(ExportContentType type);

// Shows a save panel for one content type proposing `suggestedName` and
// returns the chosen path; a name typed without the type's extension, bare or
// as a whole path, gets it added. The panel starts in `folder` when one is
// given, else in the folder of `parent`'s document, the folder last saved to
// or the user's documents folder. `parent` makes the panel modal to that
// window. Throws RivoraExportError::cancelled() when the panel is dismissed.
QString chooseSavePath(const QString& suggestedName, ExportContentType type, QWidget* parent = nullptr,
                       const QString& folder = {});

// Shows a save panel for one content type with the stem of `suggestedName`
// (chooseSavePath) and writes `data` to the chosen file atomically.
void save(const QByteArray& data, const QString& suggestedName, ExportContentType type,
          QWidget* parent = nullptr);

// Writes `data` to `path` through a temporary file that replaces the target
// in one step. Throws ExportWriteError.
void writeAtomically(const QByteArray& data, const QString& path);

// The PDF made for the export preview, proposed under `suggestedName`
// (the preview passes title + "-r" + revision).
void savePDFData(const QByteArray& data, const QString& suggestedName, QWidget* parent = nullptr);

// Makes and saves the PDF ("<title>-stage-plot", "-stage-plot-input-list" or
// "-stage-plot-production").
void savePDF(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
             RivoraExporter::PDFContent content, QWidget* parent = nullptr);

// Makes and saves the plot image ("<title>-<dpi>dpi").
void savePNG(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets, int dpi,
             QWidget* parent = nullptr);
void saveJPEG(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets, int dpi,
              QWidget* parent = nullptr);

// Makes and saves the CSV file ("<title>-inputs", "<title>-monitor-mixes").
void saveInputCSV(const RivoraProject& project, QWidget* parent = nullptr);
void saveMonitorCSV(const RivoraProject& project, QWidget* parent = nullptr);

// Sets `printer` up for the project's paper (A4 or Letter) in landscape,
// without margins.
void preparePrinter(QPrinter& printer, const RivoraProject& project);

// Prints the stage plot on one page of a prepared printer: the plot page of
// the PDF (without its white fill, 22 points in from the edges) scaled to fit
// the printable area and centred. Throws cannotCreateDocument() when the
// printer cannot start.
void printStagePlot(QPrinter& printer, const RivoraProject& project,
                    const EmbeddedAssetFiles& embeddedAssets);

// Shows the print dialog for the project and prints the stage plot. Throws
// RivoraExportError::cancelled() when the dialog is dismissed and
// cannotCreateDocument() when the print cannot start, so a failure is never
// silent.
void printProject(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
                  QWidget* parent = nullptr);

} // namespace RivoraExportPanel

} // namespace rivora
