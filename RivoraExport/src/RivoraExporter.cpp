/*
 * Builds the complete PDF of a project in memory. The stage plot is the first page, an optional
 * presentation image follows, and production data pages come last if the chosen content has any.
 * All pages share one painter with a 72 dpi device, so coordinates are points throughout, and the
 * bytes pass through finishedPdf before they are returned. After each page progress is reported
 * and a stop request is honoured, leaving as the cancelled error.
 */
#include <RivoraExport/RivoraExporter.h>

#include "PdfFinishing.h"
#include "TechnicalPages.h"

#include <RivoraRendering/StageRenderer.h>

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace rivora::RivoraExporter {

namespace {

void throwIfStopped(const ExportControl& control)
{
    if (control.stopToken.stop_requested()) throw RivoraExportError::cancelled();
}

StageRenderOptions exportRenderOptions()
{
    // The values are matched to the option fields by position, so their order must follow the
    // struct.
    return StageRenderOptions{false, true, false, 1, QPointF(0, 0), SelectionHandleStyle::standard()};
}

} // namespace

QSizeF pageSize(PaperSize paperSize)
{
    // Both are landscape sizes in points: 11 × 8.5 inches, and 297 × 210 mm at 72 / 25.4 points
    // per mm.
    return paperSize == PaperSize::letter ? QSizeF(792, 612) : QSizeF(841.89, 595.28);
}

// The input list variant looks only at whether there are inputs and ignores the include flags. The
// production variant needs a flag and matching data together: includeNotes with empty notes adds
// nothing.
bool needsProductionDataPages(const RivoraProject& project, PDFContent content)
{
    const ExportSettings& s = project.exportSettings;
    switch (content) {
    case PDFContent::rivoraOnly:
        return false;
    case PDFContent::rivoraWithInputList:
        return !project.inputs.isEmpty();
    case PDFContent::rivoraWithProductionData:
        return (s.includeInputList && !project.inputs.isEmpty()) ||
               (s.includeMonitorMixes && !project.monitorMixes.isEmpty()) ||
               (s.includeEquipment && !project.equipmentRequirements.isEmpty()) ||
               (s.includeNotes && !project.notes.isEmpty());
    }
    return false;
}

QByteArray pdfData(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets, PDFContent content,
                   const QImage& presentationImage, const ExportControl& control)
{
    throwIfStopped(control);
    const QSizeF size = pageSize(project.exportSettings.paperSize);
    const QRectF mediaBox(QPointF(0, 0), size);
    // An image without pixels is no image: it adds no page.
    const bool hasPresentation =
        !presentationImage.isNull() && presentationImage.width() > 0 && presentationImage.height() > 0;

    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly)) throw RivoraExportError::cannotCreateDocument();
    QPdfWriter writer(&buffer);
    // One device unit is one point.
    writer.setResolution(72);
    // The size is already wider than tall, so portrait keeps it unturned. ExactMatch stops Qt from
    // swapping it for a similar standard size.
    if (!writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF())))
        throw RivoraExportError::cannotCreateDocument();
    // The writer rounds the page to whole points and flips its y axis about
    // that rounded height; moving the drawing by the difference puts the top
    // of our page at the top of the exact media box written afterwards.
    const qreal writtenHeight = writer.pageLayout().fullRectPoints().height();

    QPainter painter;
    if (!painter.begin(&writer)) throw RivoraExportError::cannotCreateDocument();
    // For A4 the written height is 595, so the drawing moves by 595 - 595.28 = -0.28 points.
    painter.translate(0, writtenHeight - size.height());
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.setRenderHint(QPainter::Antialiasing, true);

    int pagesDone = 0;
    // The technical pages are not counted yet, so the total can grow during a run. With three of
    // them and no image, the reports are 1 of 1, 2 of 4, 3 of 4 and 4 of 4.
    int pagesTotal = 1 + (hasPresentation ? 1 : 0);
    const auto pageDone = [&] {
        ++pagesDone;
        if (control.progress) control.progress(pagesDone, pagesTotal);
        // Checked after the last page as well, so a late stop request still gives no document.
        throwIfStopped(control);
    };

    painter.fillRect(mediaBox, Qt::white);
    StageRenderer::draw(project, painter, mediaBox.adjusted(28, 28, -28, -28), embeddedAssets, {},
                        RenderCoordinateSystem::topLeft, exportRenderOptions());
    pageDone();

    if (hasPresentation) {
        if (!writer.newPage()) throw RivoraExportError::cannotCreateDocument();
        painter.fillRect(mediaBox, Qt::white);
        const QRectF target = mediaBox.adjusted(28, 40, -28, -40);
        // One factor for both directions keeps the proportions, and it may exceed 1, so small
        // images are enlarged. A 1000 × 1000 image on A4 is limited by the height: 515.28 / 1000
        // gives a square of 515.28 points.
        const qreal scale = std::min(target.width() / presentationImage.width(),
                                     target.height() / presentationImage.height());
        QRectF drawn(0, 0, presentationImage.width() * scale, presentationImage.height() * scale);
        drawn.moveCenter(target.center());
        painter.drawImage(drawn, presentationImage);
        pageDone();
    }

    if (needsProductionDataPages(project, content)) {
        const QList<TechnicalPageLayout> layouts =
            layoutTechnicalPages(technicalSections(project, content), size, control.stopToken);
        // The layout has to be complete before the first of these pages is drawn, because each one
        // prints the page count.
        pagesTotal += int(layouts.size());
        for (qsizetype i = 0; i < layouts.size(); ++i) {
            if (!writer.newPage()) throw RivoraExportError::cannotCreateDocument();
            drawTechnicalPage(painter, layouts[i], project.metadata.title, int(i + 1), int(layouts.size()),
                              size);
            pageDone();
        }
    }

    // The writer puts out the cross-reference table and trailer when painting ends, and
    // finishedPdf needs both, so the buffer must not be read earlier.
    if (!painter.end()) throw RivoraExportError::cannotCreateDocument();
    buffer.close();
    const std::optional<QByteArray> finished = pdffinishing::finishedPdf(buffer.data(), size);
    if (!finished) throw RivoraExportError::cannotCreateDocument();
    return *finished;
}

} // namespace rivora::RivoraExporter
