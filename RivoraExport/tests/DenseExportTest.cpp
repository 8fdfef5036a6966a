// Exports of a dense plot hold the label of every symbol, as drawing the
// plot with all its labels placed gives them.
#include "ExportTestSupport.h"

#include <RivoraExport/RivoraExporter.h>
#include <RivoraRendering/StageRenderer.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>

#include <random>

using namespace rivora;
using namespace rivora::RivoraExporter;

namespace {

// Symbols of random size and turn strewn over a 6 x 4 m stage, most of them
// covered by others, labelled "Ch 0" onwards.
RivoraProject densePlot(int count)
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {6000, 4000};
    project.stage.showGrid = false;
    const QUuid layer = project.layers.first().id;
    std::mt19937 random(42);
    std::uniform_real_distribution<double> x(-3000, 3000), y(-2000, 2000), extent(300, 2000), turn(0, 360);
    for (int i = 0; i < count; ++i) {
        PlotItem item;
        item.id = QUuid::createUuid();
        item.kind = PlotItemKind::microphone;
        item.assetID = QStringLiteral("tvl.audio.microphone.v1");
        item.position = {x(random), y(random)};
        item.size = {extent(random), extent(random)};
        item.rotationDegrees = turn(random);
        item.layerID = layer;
        item.label = QStringLiteral("Ch %1").arg(i);
        project.items.append(item);
    }
    return project;
}

TEST(DenseExport, AnImageHoldsTheLabelOfEverySymbol)
{
    const RivoraProject project = densePlot(300);
    QImage exported;
    ASSERT_TRUE(exported.loadFromData(imageData(project, {}, ImageFileType::png, 72), "PNG"));

    // The same page drawn with every label placed beforehand.
    const QSize size = imagePixelSize(72);
    const StageRenderOptions options{false, true, false, 1, QPointF(0, 0), SelectionHandleStyle::standard()};
    const QSizeF page(11.7 * 72, 8.3 * 72);
    const QRectF bounds = QRectF(QPointF(0, 0), page).adjusted(60, 60, -60, -60);
    StageRenderOptions withAll = options;
    withAll.labels = StageRenderer::placeLabels(project, bounds, options);
    ASSERT_TRUE(withAll.labels);
    EXPECT_EQ(StageRenderer::labelCount(*withAll.labels), project.items.size());
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const qreal scale = std::min(size.width() / page.width(), size.height() / page.height());
        painter.translate((size.width() - page.width() * scale) / 2,
                          (size.height() - page.height() * scale) / 2);
        painter.scale(scale, scale);
        StageRenderer::draw(project, painter, bounds, {}, {}, RenderCoordinateSystem::topLeft, withAll);
    }
    exported.save(rivora::testing::outputDir("images") + "/dense-plot-export.png");
    EXPECT_EQ(exported.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

TEST(DenseExport, APdfHoldsTheLabelOfEverySymbolAsText)
{
    // Fewer symbols than the image's plot: the labels still cover symbols,
    // but hardly each other, whose letters a reader of the text runs together.
    const RivoraProject project = densePlot(120);
    QBuffer buffer;
    buffer.setData(pdfData(project, {}, PDFContent::rivoraOnly));
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    ASSERT_EQ(document.pageCount(), 1);
    const QString text = document.getAllText(0).text();
    QStringList missing;
    for (int i = 0; i < project.items.size(); ++i)
        if (!text.contains(QRegularExpression(QStringLiteral("Ch %1(?![0-9])").arg(i))))
            missing << QString::number(i);
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " missing: " << qPrintable(missing.join(u' '));
}

} // namespace
