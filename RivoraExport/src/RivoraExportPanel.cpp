/*
 * Takes finished or freshly rendered exports to a file or a printer, with the dialogs this needs.
 * PDF and image saves render on the thread pool first, then ask for a path, then write; CSV saves
 * build their data directly on the calling thread. Each file save ends in the same path chooser
 * and atomic write, and a dismissed dialog leaves as the cancelled error, so callers must tell
 * that one apart from real failures. The folder last chosen is shared by all save panels of the
 * process.
 */
#include <RivoraExport/RivoraExportPanel.h>

#include "ExportFileNames.h"
#include "ExportFileWriting.h"

#include <RivoraRendering/StageRenderer.h>

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <variant>

namespace rivora {

std::optional<QString> ExportFileWriting::writeAll(QFileDevice& file, const QByteArray& data)
{
    // A short write carries no reason: the system gives it when the rest is
    // tried, with nothing more written.
    qsizetype written = 0;
    while (written < data.size()) {
        const qint64 count = file.write(data.constData() + written, data.size() - written);
        // Zero counts as a failure too, since a device that takes nothing would keep this loop
        // running for ever.
        if (count <= 0) return file.errorString();
        written += count;
    }
    if (!file.flush()) return file.errorString();
    return std::nullopt;
}

// The message shows only the file name, while m_path keeps the full path.
ExportWriteError::ExportWriteError(const QString& path, const QString& reason)
    : RivoraError(QStringLiteral("The file \u201C%1\u201D could not be written: %2")
                      .arg(QFileInfo(path).fileName(), reason)),
      m_path(path)
{
}

namespace RivoraExportPanel {

namespace {

QString nameFilter(ExportContentType type)
{
    switch (type) {
    case ExportContentType::pdf:
        return QStringLiteral("PDF document (*.pdf)");
    case ExportContentType::png:
        return QStringLiteral("PNG image (*.png)");
    case ExportContentType::jpeg:
        return QStringLiteral("JPEG image (*.jpg *.jpeg)");
    case ExportContentType::csv:
        return QStringLiteral("Comma-separated values (*.csv)");
    }
    return {};
}

bool hasExtensionOf(const QString& path, ExportContentType type)
{
    // Only the part after the last dot counts, in any letter case: "plot.v2.PDF" gives "pdf".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (type == ExportContentType::jpeg) return suffix == u"jpg" || suffix == u"jpeg";
    return suffix == fileExtension(type);
}

QString pdfSuffix(RivoraExporter::PDFContent content)
{
    switch (content) {
    case RivoraExporter::PDFContent::rivoraOnly:
        return QStringLiteral("stage-plot");
    case RivoraExporter::PDFContent::rivoraWithInputList:
        return QStringLiteral("stage-plot-input-list");
    case RivoraExporter::PDFContent::rivoraWithProductionData:
        return QStringLiteral("stage-plot-production");
    }
    return {};
}

// Runs `work` on the thread pool and waits for it with the event loop
// running, so that the windows stay responsive while a large plot is drawn
// and its labels placed; the window it is for shows a note, and takes no
// input, until it ends. Rethrows what the work threw.
template <typename T> T offTheWindowThread(std::function<T()> work, QWidget* parent)
{
    using Outcome = std::variant<T, std::exception_ptr>;
    // The result is either the value or the exception that was caught, so a failure crosses
    // threads as ordinary data and keeps its type.
    QFutureWatcher<Outcome> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that the end of the work cannot be missed.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    }));
    if (!watcher.isFinished()) {
        // Equal minimum and maximum make the bar show activity without a percentage.
        QProgressDialog note(QObject::tr("Exporting\u2026"), QString(), 0, 0, parent);
        note.setObjectName(QStringLiteral("exportProgress"));
        // With no parent there is no single window to block, so the whole application is blocked.
        note.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        note.setCancelButton(nullptr);
        // Work that ends within 300 ms shows no note, which avoids a brief flash.
        note.setMinimumDuration(300);
        note.setValue(0);
        loop.exec();
    }
    // result() itself waits for the work, so this function does not return before the work has
    // ended, even if the loop stopped sooner.
    Outcome outcome = watcher.future().result();
    // Thrown again here, on the caller's thread, where the usual handlers can catch it.
    if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*failure);
    return std::get<T>(std::move(outcome));
}

void saveImage(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets, int dpi,
               RivoraExporter::ImageFileType fileType, ExportContentType contentType, QWidget* parent)
{
    // Captured by value, the worker has its own project and assets while the event loop keeps
    // running here. Rendering comes before the save panel, so a failed export never asks for a
    // path.
    const QByteArray data = offTheWindowThread<QByteArray>(
        [=] { return RivoraExporter::imageData(project, embeddedAssets, fileType, dpi); }, parent);
    save(data, imageFileStem(project.metadata.title, dpi), contentType, parent);
}

// The folder the last save panel of this run was confirmed in.
QString& lastFolder()
{
    // Empty until the first confirmed panel, and not kept between runs.
    static QString folder;
    return folder;
}

// Where a save panel starts: the folder of the document whose window it
// belongs to, else the folder last saved to, else the user's documents
// folder, else the home folder (never the program's working folder).
QString startFolder(const QWidget* parent)
{
    // Walks from the given widget outwards. Plain widgets and windows without a file path are
    // passed over, and so is a document whose folder is gone; with a null parent the loop does
    // nothing.
    for (const QWidget* widget = parent; widget; widget = widget->parentWidget()) {
        if (!widget->isWindow() || widget->windowFilePath().isEmpty()) continue;
        const QFileInfo document(widget->windowFilePath());
        if (document.absoluteDir().exists()) return document.absolutePath();
    }
    // The folder may have been deleted or unmounted since it was remembered.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir()) return lastFolder();
    // A home without a documents folder: the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

// Makes a title usable as a file name: "A/B: Live" becomes "A-B- Live". A title that is empty or
// only white space becomes "Stage Plot", so the result is never empty. Applying it twice changes
// nothing more, which matters because chooseSavePath runs it again on stems that already went
// through it.
QString sanitizedFileName(const QString& text)
{
    QString stem = text;
    stem.replace(QLatin1Char('/'), QLatin1Char('-'));
    stem.replace(QLatin1Char(':'), QLatin1Char('-'));
    stem = stem.trimmed();
    return stem.isEmpty() ? QStringLiteral("Stage Plot") : stem;
}

QString pdfFileStem(const QString& title, RivoraExporter::PDFContent content)
{
    // The title "Tour" with an input list gives "Tour-stage-plot-input-list".
    return sanitizedFileName(title) + QLatin1Char('-') + pdfSuffix(content);
}

QString imageFileStem(const QString& title, int dpi)
{
    // The requested dpi goes into the name as given: "Tour" at 300 gives "Tour-300dpi".
    return sanitizedFileName(title) + QLatin1Char('-') + QString::number(dpi) + QStringLiteral("dpi");
}

QString inputCSVFileStem(const QString& title)
{
    return sanitizedFileName(title) + QStringLiteral("-inputs");
}

QString monitorCSVFileStem(const QString& title)
{
    return sanitizedFileName(title) + QStringLiteral("-monitor-mixes");
}

// Also the default suffix of the save panel and the value hasExtensionOf compares with a
// lower-cased suffix, so these must stay in lower case and without a dot.
QString fileExtension(ExportContentType type)
{
    switch (type) {
    case ExportContentType::pdf:
        return QStringLiteral("pdf");
    case ExportContentType::png:
        return QStringLiteral("png");
    case ExportContentType::jpeg:
        return QStringLiteral("jpg");
    case ExportContentType::csv:
        return QStringLiteral("csv");
    }
    return {};
}

// QSaveFile collects the data in a temporary file and replaces the target only on commit, so a
// failed export leaves an earlier file at that path as it was.
void writeAtomically(const QByteArray& data, const QString& path)
{
    QSaveFile file(path);
    // Unbuffered: each write reaches the system at once, so its failure comes
    // with the system's reason (a buffered one fails later, without it).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ExportWriteError(path, file.errorString());
    if (const std::optional<QString> reason = ExportFileWriting::writeAll(file, data)) {
        // Drops the temporary file, so that the part already written never replaces the target.
        file.cancelWriting();
        throw ExportWriteError(path, *reason);
    }
    // The commit can still fail, for example when the target cannot be replaced, so its result
    // decides whether the save succeeded.
    if (!file.commit()) throw ExportWriteError(path, file.errorString());
}

// Returns a path that is never empty and carries an extension of the type. Dismissing the panel
// throws, so callers need no check for an empty result.
QString chooseSavePath(const QString& suggestedName, ExportContentType type, QWidget* parent,
                       const QString& folder)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("exportSavePanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter(type));
    dialog.setDefaultSuffix(fileExtension(type));
    // A folder given by the caller wins over the search in startFolder.
    if (const QString start = folder.isEmpty() ? startFolder(parent) : folder; !start.isEmpty())
        dialog.setDirectory(start);
    dialog.selectFile(sanitizedFileName(suggestedName));
    if (parent) dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        throw RivoraExportError::cancelled();
    QString path = dialog.selectedFiles().first();
    if (path.isEmpty()) throw RivoraExportError::cancelled();
    // Remembered once a path is chosen, before anything is written, so a save that fails later
    // still sets where the next panel may start.
    lastFolder() = QFileInfo(path).absolutePath();
    // The extension is added, not exchanged: "plot.v2" saved as PDF becomes "plot.v2.pdf".
    if (!hasExtensionOf(path, type)) path += QLatin1Char('.') + fileExtension(type);
    return path;
}

void save(const QByteArray& data, const QString& suggestedName, ExportContentType type, QWidget* parent)
{
    // The path is chosen while the arguments are evaluated, so a cancelled panel throws before any
    // file is opened.
    writeAtomically(data, chooseSavePath(suggestedName, type, parent));
}

void savePDFData(const QByteArray& data, const QString& suggestedName, QWidget* parent)
{
    save(data, suggestedName, ExportContentType::pdf, parent);
}

void savePDF(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
             RivoraExporter::PDFContent content, QWidget* parent)
{
    // No presentation image and no export control are passed here, so this way of saving has no
    // page progress and no stop token of its own.
    const QByteArray data = offTheWindowThread<QByteArray>(
        [=] { return RivoraExporter::pdfData(project, embeddedAssets, content); }, parent);
    save(data, pdfFileStem(project.metadata.title, content), ExportContentType::pdf, parent);
}

void savePNG(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets, int dpi, QWidget* parent)
{
    saveImage(project, embeddedAssets, dpi, RivoraExporter::ImageFileType::png, ExportContentType::png,
              parent);
}

void saveJPEG(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets, int dpi,
              QWidget* parent)
{
    saveImage(project, embeddedAssets, dpi, RivoraExporter::ImageFileType::jpeg, ExportContentType::jpeg,
              parent);
}

void saveInputCSV(const RivoraProject& project, QWidget* parent)
{
    save(RivoraExporter::inputListCSV(project), inputCSVFileStem(project.metadata.title),
         ExportContentType::csv, parent);
}

void saveMonitorCSV(const RivoraProject& project, QWidget* parent)
{
    save(RivoraExporter::monitorMixesCSV(project), monitorCSVFileStem(project.metadata.title),
         ExportContentType::csv, parent);
}

// Called before the print dialog opens, which therefore starts with the project's paper in
// landscape and no margins.
void preparePrinter(QPrinter& printer, const RivoraProject& project)
{
    const QPageSize paper(project.exportSettings.paperSize == PaperSize::letter ? QPageSize::Letter
                                                                                : QPageSize::A4);
    printer.setPageLayout(QPageLayout(paper, QPageLayout::Landscape, QMarginsF()));
}

void printStagePlot(QPrinter& printer, const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets)
{
    // The page is measured by the project's paper but placed by the printer's own size, so a
    // different paper picked in the dialog still gets the whole plot.
    const QSizeF view = RivoraExporter::pageSize(project.exportSettings.paperSize);
    QPainter painter;
    if (!painter.begin(&printer)) throw RivoraExportError::cannotCreateDocument();
    // The page of W × H points, scaled to fit the printable area and centred.
    const QRectF area(0, 0, printer.width(), printer.height());
    // For a 792 × 612 page on 3300 × 2550 device pixels both ratios are 4.167 and the page fills
    // the area; otherwise the smaller one leaves equal blank strips on two sides.
    const qreal scale = std::min(area.width() / view.width(), area.height() / view.height());
    // These are device pixels, so the shift has to come before the scale.
    painter.translate(area.center().x() - view.width() * scale / 2,
                      area.center().y() - view.height() * scale / 2);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    StageRenderer::draw(
        project, painter, QRectF(QPointF(0, 0), view).adjusted(22, 22, -22, -22), embeddedAssets, {},
        RenderCoordinateSystem::topLeft,
        StageRenderOptions{false, true, false, 1, QPointF(0, 0), SelectionHandleStyle::standard()});
    // Ending the painter is where the job is closed, so a failure at this point still counts as a
    // failed print.
    if (!painter.end()) throw RivoraExportError::cannotCreateDocument();
}

void printProject(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, project);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("exportPrintDialog"));
    if (parent) dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) throw RivoraExportError::cancelled();
    // A printer is painted on the thread pool like an image.
    offTheWindowThread<bool>(
        [&] {
            // References are enough here: the printer and the project outlive the work because
            // offTheWindowThread waits for it. The returned bool only gives that template a value
            // type.
            printStagePlot(printer, project, embeddedAssets);
            return true;
        },
        parent);
}

} // namespace RivoraExportPanel

} // namespace rivora
