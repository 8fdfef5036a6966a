#include "EmbeddedAssets.h"
#include "RenderStyle.h"
#include "ReusedPictures.h"
#include "StageRendererPasses.h"
#include <TarveloTestSupport/HostilePdfs.h>

#include <RivoraRendering/StageRenderer.h>
#include <TarveloTestSupport/ImageFixtures.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPixmap>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include <cmath>

using namespace rivora;
using rivora::testing::encodedImage;

namespace {

const QSize canvasSize(800, 600);

StageRenderOptions plainOptions()
{
    return StageRenderOptions{.drawWorkspace = false,
                              .drawHeader = false,
                              .drawSelection = false,
                              .zoomFactor = 1,
                              .panOffset = {},
                              .handleStyle = SelectionHandleStyle::standard()};
}

StageRenderOptions canvasOptions()
{
    return StageRenderOptions{.drawWorkspace = true,
                              .drawHeader = true,
                              .drawSelection = true,
                              .zoomFactor = 1,
                              .panOffset = {},
                              .handleStyle = SelectionHandleStyle::standard()};
}

QImage render(const RivoraProject& project, const StageRenderOptions& options,
              const EmbeddedAssetFiles& assets = {}, const QSet<QUuid>& selected = {},
              QSize size = canvasSize, RenderCoordinateSystem system = RenderCoordinateSystem::topLeft)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (system == RenderCoordinateSystem::bottomLeft) {
        // A y-up context, as a bitmap or PDF context would be.
        painter.translate(0, size.height());
        painter.scale(1, -1);
    }
    StageRenderer::draw(project, painter, QRectF(QPointF(), size), assets, selected, system, options);
    return image;
}

// Mean absolute difference per channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col])) + std::abs(qAlpha(p[col]) - qAlpha(q[col]));
    }
    return sum / (4.0 * x.width() * x.height());
}

bool near(QRgb actual, const QColor& expected, int tolerance = 6)
{
    const QColor a = QColor::fromRgba(actual);
    return std::abs(a.red() - expected.red()) <= tolerance &&
           std::abs(a.green() - expected.green()) <= tolerance &&
           std::abs(a.blue() - expected.blue()) <= tolerance;
}

QByteArray png(const QImage& image)
{
    return encodedImage(image, "PNG");
}

QImage solid(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A one-page PDF of the given size in points, filled with one colour.
QByteArray pdfPage(QSizeF points, const QColor& color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.fillRect(QRectF(QPointF(), points), color);
    painter.end();
    return bytes;
}

// A hand-written one-page PDF whose media box has no area.
QByteArray emptyPagePdf()
{
    QByteArray body = "%PDF-1.4\n";
    QList<int> offsets;
    const auto object = [&](const QByteArray& text) {
        offsets.append(int(body.size()));
        body += QByteArray::number(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>");
    const int xref = int(body.size());
    body += "xref\n0 4\n0000000000 65535 f \n";
    for (const int offset : offsets)
        body += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    body += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return body;
}

// An empty 8 x 6 m stage with one square custom symbol in the middle.
struct CustomSymbol {
    RivoraProject project;
    QRectF itemRect; // on the 800 x 600 canvas with plain options
};

CustomSymbol customSymbol(const QString& digest, const QString& filename, const QString& mediaType)
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {8000, 6000};
    PlotItem item = fixtures::catalogItem(digest, project.layers.first().id, {0, 0}, QString());
    item.size = {2000, 2000};
    project.items.append(item);
    project.assetManifest.append({digest, filename, mediaType, 0});
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), plainOptions());
    return {project, viewport.screenRect(item)};
}

const QString digestA = QString(64, QLatin1Char('a'));
const QString digestB = QString(64, QLatin1Char('b'));

TEST(StageRenderer, YDownAndYUpContextsGiveTheSamePicture)
{
    const RivoraProject project = fixtures::bandProject();
    QSet<QUuid> selected{project.items[1].id, project.items[16].id};
    const QImage down = render(project, canvasOptions(), {}, selected);
    const QImage up =
        render(project, canvasOptions(), {}, selected, canvasSize, RenderCoordinateSystem::bottomLeft);
    EXPECT_EQ(down, up);
    // And the picture is upright: the title is at the top in both.
    EXPECT_EQ(down.pixel(400, 5), up.pixel(400, 5));
}

TEST(StageRenderer, ImageAndPdfPageGiveTheSameLayout)
{
    const RivoraProject project = fixtures::bandProject();
    const QImage image = render(project, plainOptions());
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), plainOptions());
    const auto labels = StageRenderer::placeLegendLabels(project.items, viewport);
    ASSERT_EQ(labels.size(), project.items.size());

    for (const int resolution : {72, 1200}) {
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setResolution(resolution);
            writer.setPageSize(QPageSize(QSizeF(canvasSize), QPageSize::Point));
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            // Exports draw in points whatever the writer's resolution.
            painter.scale(resolution / 72.0, resolution / 72.0);
            StageRenderer::draw(project, painter, QRectF(QPointF(), QSizeF(canvasSize)), {}, {},
                                RenderCoordinateSystem::topLeft, plainOptions());
        }
        QBuffer input(&bytes);
        input.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&input);
        ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
        // Both over white, as the page would be printed.
        QImage page = solid(canvasSize, Qt::white);
        QPainter(&page).drawImage(0, 0, document.render(0, canvasSize));
        QImage onWhite = solid(canvasSize, Qt::white);
        QPainter(&onWhite).drawImage(0, 0, image);
        EXPECT_LT(meanDifference(page, onWhite), 1.5) << "resolution " << resolution;
        // Every label plate, text included, is at the same place in both.
        for (const auto& label : labels) {
            const QRect plate = label.placement.rect.toAlignedRect();
            EXPECT_LT(meanDifference(page.copy(plate), onWhite.copy(plate)), 8)
                << label.text.toStdString() << " at resolution " << resolution;
        }
        // The stage sheet's left edge is at the same place.
        const int y = canvasSize.height() / 2;
        EXPECT_TRUE(near(page.pixel(30, y), render::palette().paper, 12));
        EXPECT_TRUE(near(onWhite.pixel(30, y), render::palette().paper, 12));
    }
}

TEST(StageRenderer, ExamplePlotIsWrittenForPeopleToLookAt)
{
    const RivoraProject project = fixtures::bandProject();
    const QImage image = render(project, canvasOptions(), {}, {project.items[7].id}, QSize(1440, 900));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR)));
    EXPECT_TRUE(image.save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/stage-plot-band.png")));
    const QImage plain = render(project, plainOptions(), {}, {}, QSize(1440, 900));
    const RivoraProject example = RivoraProject::example();
    EXPECT_TRUE(render(example, canvasOptions(), {}, {example.items.first().id}, QSize(1440, 900))
                    .save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/stage-plot-example.png")));
    EXPECT_TRUE(plain.save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/stage-plot-band-plain.png")));
    const RivoraProject crowded = fixtures::crowdedProject(500);
    EXPECT_TRUE(render(crowded, canvasOptions(), {}, {}, QSize(1440, 900))
                    .save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/stage-plot-500.png")));
    EXPECT_TRUE(render(fixtures::spreadProject(500), canvasOptions(), {}, {}, QSize(1440, 900))
                    .save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/stage-plot-spread-500.png")));
}

TEST(StageRenderer, ReusedPicturesLookLikeDirectDrawing)
{
    // Reused symbol pictures against the symbols' own drawing, on an image
    // and on a pixmap with twice as many pixels per point.
    RivoraProject project = fixtures::bandProject();
    project.items[3].rotationDegrees = 33;
    project.items[5].isFlippedVertically = true;
    render::clearReusedPictures();
    const QImage fresh = render(project, plainOptions());
    const QImage reused = render(project, plainOptions());
    EXPECT_EQ(fresh, reused);

    render::setPictureReuseEnabled(false);
    const QImage direct = render(project, plainOptions());
    render::setPictureReuseEnabled(true);

    EXPECT_LT(meanDifference(direct, reused), 0.5);
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), plainOptions());
    for (const PlotItem& item : project.items) {
        const QRect area = viewport.screenRect(item).toAlignedRect().adjusted(-2, -2, 2, 2);
        EXPECT_LT(meanDifference(direct.copy(area), reused.copy(area)), 2.5) << item.label.toStdString();
    }
    // Label plates and their texts are reused the same way.
    for (const auto& label : StageRenderer::placeLegendLabels(project.items, viewport)) {
        const QRect area = label.placement.rect.toAlignedRect().adjusted(-1, -1, 1, 1);
        EXPECT_LT(meanDifference(direct.copy(area), reused.copy(area)), 2.5) << label.text.toStdString();
    }

    // Selection handles too, on every item.
    QSet<QUuid> everyItem;
    for (const PlotItem& item : project.items)
        everyItem.insert(item.id);
    const QImage selectedReused = render(project, canvasOptions(), {}, everyItem);
    render::setPictureReuseEnabled(false);
    const QImage selectedDirect = render(project, canvasOptions(), {}, everyItem);
    render::setPictureReuseEnabled(true);
    EXPECT_LT(meanDifference(selectedDirect, selectedReused), 0.5);
    const StageViewport canvasViewport(QRectF(QPointF(), canvasSize), project.stage.size, 52, 34, 1, {});
    for (const PlotItem& item : project.items) {
        const auto handles =
            StageRenderer::selectionHandleLayout(item, canvasViewport, SelectionHandleStyle::standard());
        for (const QPointF& p : {handles.topLeft, handles.bottomRight, handles.rotation}) {
            const QRect area = QRectF(p - QPointF(7, 7), QSizeF(14, 14)).toAlignedRect();
            EXPECT_LT(meanDifference(selectedDirect.copy(area), selectedReused.copy(area)), 2.5)
                << item.label.toStdString();
        }
    }

    const auto drawHighDensity = [&] {
        QPixmap pixmap(canvasSize * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        StageRenderer::draw(project, painter, QRectF(QPointF(), canvasSize), {}, {},
                            RenderCoordinateSystem::topLeft, plainOptions());
        painter.end();
        return pixmap.toImage();
    };
    const QImage sharpReused = drawHighDensity();
    render::setPictureReuseEnabled(false);
    const QImage sharpDirect = drawHighDensity();
    render::setPictureReuseEnabled(true);
    EXPECT_LT(meanDifference(sharpDirect, sharpReused), 0.5);
    for (const PlotItem& item : project.items) {
        const QRectF r = viewport.screenRect(item);
        const QRect area = QRectF(r.topLeft() * 2, r.size() * 2).toAlignedRect().adjusted(-4, -4, 4, 4);
        EXPECT_LT(meanDifference(sharpDirect.copy(area), sharpReused.copy(area)), 2.5)
            << item.label.toStdString();
    }
}

// The labels drawn last are kept for the next drawing of the same plot; once
// a plot is drawn empty, nothing of the one before is kept: pasted symbols
// with long labels, then deleted, held their labels until the next plot did.
// A picture drawn by one symbol only is drawn afresh each frame and not
// kept, however often that symbol is drawn again: a plot of symbols each at
// a turn and size of its own would otherwise fill the cache with pictures
// never drawn from. Once another symbol draws it, it is kept and drawn from,
// with the same pixels as drawn afresh. A picture drawn ahead is kept at once.
TEST(StageRenderer, APictureIsKeptOnceAnotherDrawerDrawsIt)
{
    render::clearReusedPictures();
    int drawings = 0;
    const auto draw = [&](const QString& key, size_t drawer,
                          render::PictureKeeping keeping = render::PictureKeeping::onSecondSight) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(20.3, 19.6);
        const QRectF local(-12, -8, 24, 16);
        const int before = drawings;
        const bool afresh = render::drawReusedPicture(
            painter, key, local,
            [&](QPainter& target) {
                ++drawings;
                target.drawEllipse(local);
                target.drawLine(local.topLeft(), local.bottomRight());
            },
            keeping, drawer);
        EXPECT_EQ(afresh, drawings > before) << key.toStdString();
        return std::pair{afresh, image};
    };

    const QImage once = draw(QStringLiteral("one symbol"), 7).second;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(draw(QStringLiteral("one symbol"), 7).first) << "frame " << frame;

    EXPECT_TRUE(draw(QStringLiteral("shared"), 7).first);
    EXPECT_TRUE(draw(QStringLiteral("shared"), 8).first);
    const auto [afresh, kept] = draw(QStringLiteral("shared"), 9);
    EXPECT_FALSE(afresh);
    EXPECT_FALSE(draw(QStringLiteral("shared"), 7).first);
    EXPECT_EQ(kept, once) << "the same picture, kept or drawn afresh";

    // Where no drawer is named, the second drawing keeps it.
    EXPECT_TRUE(draw(QStringLiteral("unnamed"), 0).first);
    EXPECT_TRUE(draw(QStringLiteral("unnamed"), 0).first);
    EXPECT_FALSE(draw(QStringLiteral("unnamed"), 0).first);

    EXPECT_TRUE(draw(QStringLiteral("ahead"), 5, render::PictureKeeping::always).first);
    EXPECT_FALSE(draw(QStringLiteral("ahead"), 5).first);
    render::clearReusedPictures();
}

TEST(StageRenderer, APlotDrawnEmptyKeepsNothingOfTheLabelsDrawnBefore)
{
    RivoraProject project = fixtures::bandProject();
    const QString label = QString(3000, u'x');
    project.items[0].label = label;
    render(project, canvasOptions());
    EXPECT_FALSE(label.isDetached()) << "the drawing keeps nothing to reuse";
    project.items.clear();
    render(project, canvasOptions());
    EXPECT_TRUE(label.isDetached());
}

// Labels placed beforehand, as the canvas draws a large plot's frames: once
// the set and the plot are let go (the window closed, the symbols deleted),
// nothing the drawing kept holds the plot's labels any more, whether the set
// fitted the drawn plot, was placed before a symbol moved, or held no labels.
TEST(StageRenderer, APlotDrawnFromLabelsPlacedBeforeIsLetGoWithThem)
{
    const QRectF bounds(QPointF(), canvasSize);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<const PlacedLabelSet>(const RivoraProject&)> labels;
    };
    const std::vector<Case> cases{
        {"placed for the plot drawn",
         [&](const RivoraProject& p) { return StageRenderer::placeLabels(p, bounds, canvasOptions()); }},
        {"placed before a symbol moved",
         [&](const RivoraProject& p) {
             RivoraProject before = p;
             before.items[4].position.x += 300;
             return StageRenderer::placeLabels(before, bounds, canvasOptions());
         }},
        {"no labels", [](const RivoraProject&) { return StageRenderer::noLabels(); }},
    };
    for (const Case& c : cases) {
        const QString label = QString(3000, u'x') + QString::fromLatin1(c.name);
        {
            RivoraProject project = fixtures::bandProject();
            project.items[0].label = label;
            StageRenderOptions options = canvasOptions();
            options.labels = c.labels(project);
            ASSERT_TRUE(options.labels) << c.name;
            render(project, options);
            // Drawn again as the next band of the frame would be.
            render(project, options);
        }
        EXPECT_TRUE(label.isDetached()) << c.name;
    }
}

// A long text is measured once and its width kept, but the text itself is
// not kept for it: the width cache would otherwise hold a copy of every long
// label measured. Texts of the same length keep their own widths.
TEST(StageRenderer, LongTextsMeasuredAreNotKeptByTheWidthCache)
{
    const QString wide = QString(500, u'W');
    const QString narrow = QString(500, u'i');
    const qreal wideWidth = render::textWidth(wide, 11, QFont::Medium);
    EXPECT_TRUE(wide.isDetached());
    const qreal narrowWidth = render::textWidth(narrow, 11, QFont::Medium);
    EXPECT_LT(narrowWidth * 2, wideWidth);
    EXPECT_EQ(render::textWidth(QString(500, u'W'), 11, QFont::Medium), wideWidth);
    EXPECT_EQ(render::textWidth(QString(500, u'i'), 11, QFont::Medium), narrowWidth);
    EXPECT_GT(render::textWidth(wide, 22, QFont::Medium), wideWidth);
}

TEST(StageRenderer, RedrawReusesLabelsOnlyWhileNothingChanged)
{
    // Each change must give the labels a fresh drawing would give, whatever
    // was drawn just before; an unchanged plot drawn again looks the same.
    const RivoraProject base = fixtures::bandProject();
    struct Change {
        const char* name;
        std::function<void(RivoraProject&, StageRenderOptions&)> apply;
    };
    const std::vector<Change> changes{
        {"label text",
         [](RivoraProject& p, StageRenderOptions&) { p.items[8].label = QStringLiteral("Vox lead"); }},
        {"label hidden",
         [](RivoraProject& p, StageRenderOptions&) { p.items[2].style.labelVisible = false; }},
        {"item moved", [](RivoraProject& p, StageRenderOptions&) { p.items[9].position.x += 400; }},
        {"item turned", [](RivoraProject& p, StageRenderOptions&) { p.items[3].rotationDegrees = 90; }},
        {"stage panned", [](RivoraProject&, StageRenderOptions& o) { o.panOffset = QPointF(7, 3); }},
        {"stage zoomed", [](RivoraProject&, StageRenderOptions& o) { o.zoomFactor = 1.5; }},
        {"label scale", [](RivoraProject& p, StageRenderOptions&) { p.items[8].style.labelScale = 2; }},
        {"riser height",
         [](RivoraProject& p, StageRenderOptions&) { p.items[0].riserHeightMillimeters = 600; }},
    };
    const RivoraProject unrelated = fixtures::spreadProject(30);
    render(unrelated, canvasOptions());
    const QImage baseFresh = render(base, canvasOptions());
    for (const Change& change : changes) {
        RivoraProject changed = base;
        StageRenderOptions options = canvasOptions();
        change.apply(changed, options);
        render(unrelated, canvasOptions());
        const QImage fresh = render(changed, options);
        EXPECT_NE(fresh, baseFresh) << change.name;
        EXPECT_EQ(render(base, canvasOptions()), baseFresh) << change.name;
        EXPECT_EQ(render(changed, options), fresh) << change.name;
        EXPECT_EQ(render(changed, options), fresh) << change.name;
    }
}

TEST(StageRenderer, RedrawOfUnchangedLabelsFollowsTheDevice)
{
    // The labels drawn last are kept as a picture of device pixels: drawn
    // again at another pixel density, transform or clip, the plot must look
    // as a fresh drawing does.
    const RivoraProject project = fixtures::bandProject();
    const RivoraProject unrelated = fixtures::spreadProject(30);
    struct Device {
        const char* name;
        QSize pixels;
        std::function<void(QPainter&)> setUp;
        bool scaled = false;
    };
    const std::vector<Device> devices{
        {"plain", canvasSize, [](QPainter&) {}},
        {"twice the pixels", canvasSize * 2, [](QPainter& p) { p.scale(2, 2); }, true},
        {"twice the pixel density", canvasSize * 2, [](QPainter&) {}},
        {"moved by half a pixel", canvasSize, [](QPainter& p) { p.translate(0.5, 0.25); }},
        {"clipped", canvasSize, [](QPainter& p) { p.setClipRect(QRectF(100.5, 80, 600, 500)); }},
        {"clipped elsewhere", canvasSize, [](QPainter& p) { p.setClipRect(QRectF(300, 200, 700, 400)); }},
        {"clipped to an ellipse in the same bounds", canvasSize,
         [](QPainter& p) {
             QPainterPath ellipse;
             ellipse.addEllipse(QRectF(100.5, 80, 600, 500));
             p.setClipPath(ellipse);
         }},
    };
    const auto draw = [&](const RivoraProject& drawn, const Device& device) {
        QImage image(device.pixels, QImage::Format_ARGB32_Premultiplied);
        // A high-density device: twice the pixels at the same drawing size.
        if (device.pixels != canvasSize && !device.scaled) image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        device.setUp(painter);
        StageRenderer::draw(drawn, painter, QRectF(QPointF(), canvasSize), {}, {},
                            RenderCoordinateSystem::topLeft, canvasOptions());
        return image;
    };
    std::vector<QImage> fresh;
    for (const Device& device : devices) {
        draw(unrelated, devices.front());
        fresh.push_back(draw(project, device));
    }
    for (size_t before = 0; before < devices.size(); ++before) {
        for (size_t after = 0; after < devices.size(); ++after) {
            draw(project, devices[before]);
            EXPECT_EQ(draw(project, devices[after]), fresh[after])
                << devices[before].name << " then " << devices[after].name;
        }
    }
    // Labels are drawn where a drawing without reuse puts them, whole: no
    // part of the picture differs by more than rounding.
    for (size_t d = 0; d < devices.size(); ++d) {
        render::setPictureReuseEnabled(false);
        const QImage direct = draw(project, devices[d]);
        render::setPictureReuseEnabled(true);
        constexpr int tile = 96;
        double worst = 0;
        for (int y = 0; y < direct.height(); y += tile)
            for (int x = 0; x < direct.width(); x += tile)
                worst = std::max(
                    worst, meanDifference(direct.copy(x, y, tile, tile), fresh[d].copy(x, y, tile, tile)));
        EXPECT_LT(worst, 2.5) << devices[d].name;
    }
}

TEST(StageRenderer, LabelPicturesDrawnAheadOnHelperThreadsLookAsDrawnInTurn)
{
    // The pictures of a crowded plot's labels, drawn ahead by helper
    // threads, are those the layer's own painter makes, whatever the device
    // and its transform.
    const RivoraProject project = fixtures::crowdedProject(800);
    const RivoraProject unrelated = fixtures::spreadProject(30);
    struct Device {
        const char* name;
        qreal pixelRatio;
        std::function<void(QPainter&)> setUp;
    };
    const std::vector<Device> devices{
        {"plain", 1, [](QPainter&) {}},
        {"twice the pixel density", 2, [](QPainter&) {}},
        {"moved by a third of a pixel", 1, [](QPainter& p) { p.translate(0.33, 0.7); }},
    };
    const auto draw = [&](const RivoraProject& drawn, const Device& device) {
        QImage image(canvasSize * device.pixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(device.pixelRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        device.setUp(painter);
        StageRenderer::draw(drawn, painter, QRectF(QPointF(), canvasSize), {}, {},
                            RenderCoordinateSystem::topLeft, canvasOptions());
        return image;
    };
    // Each drawing places and draws every label afresh.
    const auto drawAfresh = [&](const Device& device) {
        draw(unrelated, device);
        render::clearReusedPictures();
        return draw(project, device);
    };
    const int helpers = StageRenderer::setLabelPassHelpers(0);
    for (const Device& device : devices) {
        const QImage inTurn = drawAfresh(device);
        for (const int count : {1, 3}) {
            StageRenderer::setLabelPassHelpers(count);
            EXPECT_EQ(drawAfresh(device), inTurn) << device.name << ", " << count << " helpers";
        }
        StageRenderer::setLabelPassHelpers(0);
    }
    StageRenderer::setLabelPassHelpers(helpers);
}

// Where the shadow's alpha falls to half of its middle's along a line of the
// image from its middle outwards: x when `horizontal`, else y; the distance
// from the middle in pixels.
int halfShadowReach(const QImage& image, bool horizontal, int direction)
{
    const QPoint middle(image.width() / 2, image.height() / 2);
    const int full = qAlpha(image.pixel(middle));
    for (int d = 0;; ++d) {
        const QPoint at = horizontal ? QPoint(middle.x() + direction * d, middle.y())
                                     : QPoint(middle.x(), middle.y() + direction * d);
        if (!image.rect().contains(at) || qAlpha(image.pixel(at)) * 2 <= full) return d;
    }
}

// The stage's shadow picture is shared by every thread drawing and kept for
// the next frames: each shadow still has its own shape, its soft edge
// half-way dark where the stage's edge is (moved down by 4), in whatever
// order shapes come and however many threads draw at once.
TEST(StageRenderer, StageShadowFitsEachStageWhateverWasDrawnBefore)
{
    const QSize size(700, 700);
    const QList<QSizeF> stages = {{500, 120}, {120, 500}, {300, 300}, {640, 100}};
    const auto shadowOf = [&](const QSizeF& stage) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QPointF corner((size.width() - stage.width()) / 2, (size.height() - stage.height()) / 2 - 4);
        render::drawStageShadow(painter, QRectF(corner, stage));
        return image;
    };
    const auto check = [&](const QImage& image, const QSizeF& stage, const QString& where) {
        const int halfWidth = int(stage.width() / 2);
        const int halfHeight = int(stage.height() / 2);
        EXPECT_NEAR(halfShadowReach(image, true, -1), halfWidth, 2) << where.toStdString();
        EXPECT_NEAR(halfShadowReach(image, true, 1), halfWidth, 2) << where.toStdString();
        EXPECT_NEAR(halfShadowReach(image, false, -1), halfHeight, 2) << where.toStdString();
        EXPECT_NEAR(halfShadowReach(image, false, 1), halfHeight, 2) << where.toStdString();
    };
    for (int round = 0; round < 2; ++round)
        for (qsizetype i = 0; i < stages.size(); ++i)
            check(shadowOf(stages[i]), stages[i], QStringLiteral("round %1, stage %2").arg(round).arg(i));

    // Several threads at once, each wanting one of the shadows.
    constexpr int threadCount = 8;
    std::vector<QImage> drawn(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] { drawn[size_t(t)] = shadowOf(stages[t % stages.size()]); });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        check(drawn[size_t(t)], stages[t % stages.size()], QStringLiteral("thread %1").arg(t));
}

// Items of a hidden or missing layer are left out wherever they stand in the
// project's list, also where the rest is already in paint order.
TEST(StageRenderer, ItemsOfHiddenOrMissingLayersAreLeftOutWhereverTheyStand)
{
    const RivoraProject base = fixtures::bandProject();
    const QImage expected = render(base, canvasOptions());
    const qint64 baseZ = base.layers.first().zIndex;
    struct Case {
        const char* name;
        bool hiddenLayer; // else the item's layer is missing
        qint64 z;
        bool atEnd;
    };
    const Case cases[] = {
        {"hidden layer above, item last", true, baseZ + 1, true},
        {"hidden layer below, item first", true, baseZ - 1, false},
        {"hidden layer level, item last", true, baseZ, true},
        {"missing layer, item last", false, 0, true},
        {"missing layer, item first", false, 0, false},
    };
    for (const Case& c : cases) {
        RivoraProject project = base;
        QUuid layerID = QUuid::createUuid();
        if (c.hiddenLayer) project.layers.append({layerID, QStringLiteral("Hidden"), false, false, c.z});
        const PlotItem ghost = fixtures::catalogItem(QStringLiteral("tvl.instrument.drums.v1"), layerID,
                                                     {0, 0}, QStringLiteral("Ghost"));
        if (c.atEnd)
            project.items.append(ghost);
        else
            project.items.prepend(ghost);
        EXPECT_EQ(render(project, canvasOptions()), expected) << c.name;
    }
}

TEST(StageRenderer, HiddenLayersAndMissingLayersAreNotDrawn)
{
    RivoraProject base = fixtures::bandProject();
    const QImage expected = render(base, canvasOptions());

    RivoraProject withHidden = base;
    PlotLayer hidden{QUuid::createUuid(), QStringLiteral("Hidden"), false, false, 5};
    withHidden.layers.append(hidden);
    PlotItem ghost = fixtures::catalogItem(QStringLiteral("tvl.instrument.drums.v1"), hidden.id, {0, 0},
                                           QStringLiteral("Ghost"));
    withHidden.items.append(ghost);
    PlotItem orphan = fixtures::catalogItem(QStringLiteral("tvl.instrument.drums.v1"), QUuid::createUuid(),
                                            {2000, 0}, QStringLiteral("Orphan"));
    withHidden.items.append(orphan);
    // Selected or not, they leave no trace.
    const QImage actual = render(withHidden, canvasOptions(), {}, {ghost.id, orphan.id});
    EXPECT_EQ(actual, expected);

    withHidden.layers.last().isVisible = true;
    EXPECT_NE(render(withHidden, canvasOptions()), expected);
}

TEST(StageRenderer, LayerOrderDecidesWhatIsOnTop)
{
    const QByteArray red = png(solid({8, 8}, Qt::red));
    const QByteArray blue = png(solid({8, 8}, Qt::blue));
    for (const bool redFirstInProject : {true, false}) {
        CustomSymbol fixture = customSymbol(digestA, QStringLiteral("a.png"), QStringLiteral("image/png"));
        RivoraProject& project = fixture.project;
        const PlotLayer top{QUuid::createUuid(), QStringLiteral("Top"), true, false, 2};
        const PlotLayer bottom{QUuid::createUuid(), QStringLiteral("Bottom"), true, false, 1};
        project.layers = {top, bottom};
        PlotItem redItem = project.items.first();
        redItem.layerID = top.id;
        PlotItem blueItem = redItem;
        blueItem.id = QUuid::createUuid();
        blueItem.assetID = digestB;
        blueItem.layerID = bottom.id;
        project.items =
            redFirstInProject ? QList<PlotItem>{redItem, blueItem} : QList<PlotItem>{blueItem, redItem};
        project.assetManifest.append({digestB, QStringLiteral("b.png"), QStringLiteral("image/png"), 0});
        const QImage image = render(project, plainOptions(),
                                    {{QStringLiteral("a.png"), red}, {QStringLiteral("b.png"), blue}});
        const QPoint centre = fixture.itemRect.center().toPoint();
        EXPECT_TRUE(near(image.pixel(centre), Qt::red)) << redFirstInProject;
    }
}

TEST(StageRenderer, CustomRasterImageIsFittedAndDecodedOnce)
{
    render::clearEmbeddedAssetCache();
    CustomSymbol fixture = customSymbol(digestA, QStringLiteral("a.png"), QStringLiteral("image/png"));
    // A wide image in a square item: full width, empty bands above and below.
    const EmbeddedAssetFiles assets{{QStringLiteral("a.png"), png(solid({400, 100}, Qt::green))}};
    const int decodesBefore = render::embeddedAssetDecodeCount();
    const QImage first = render(fixture.project, plainOptions(), assets);
    const QImage second = render(fixture.project, plainOptions(), assets);
    EXPECT_EQ(render::embeddedAssetDecodeCount() - decodesBefore, 1);
    EXPECT_EQ(first, second);

    const QRectF r = fixture.itemRect;
    EXPECT_TRUE(near(first.pixel(r.center().toPoint()), Qt::green));
    EXPECT_TRUE(near(first.pixel(QPoint(int(r.left()) + 2, int(r.center().y()))), Qt::green));
    EXPECT_FALSE(near(first.pixel(QPoint(int(r.center().x()), int(r.top()) + 5)), Qt::green, 60));

    // Another size is decoded again, once.
    render(fixture.project, plainOptions(), assets, {}, QSize(1000, 750));
    render(fixture.project, plainOptions(), assets, {}, QSize(1000, 750));
    EXPECT_EQ(render::embeddedAssetDecodeCount() - decodesBefore, 2);

    // Other bytes under the same digest are not drawn from the cache.
    const EmbeddedAssetFiles changed{{QStringLiteral("a.png"), png(solid({40, 10}, Qt::magenta))}};
    EXPECT_TRUE(
        near(render(fixture.project, plainOptions(), changed).pixel(r.center().toPoint()), Qt::magenta));
}

TEST(StageRenderer, FlippedSymbolIsMirroredBeforeItIsTurned)
{
    // Left half red, right half blue.
    QImage halves(20, 20, QImage::Format_ARGB32);
    halves.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            halves.setPixel(x, y, qRgb(255, 0, 0));
    const EmbeddedAssetFiles assets{{QStringLiteral("a.png"), png(halves)}};
    struct Case {
        double rotation;
        bool flipH;
        bool flipV;
        QColor upper; // a little right of the middle, towards the top
        QColor left;  // a little below the middle, towards the left
    };
    for (const Case& c :
         {Case{0, false, false, Qt::blue, Qt::red}, Case{0, true, false, Qt::red, Qt::blue},
          // A quarter turn clockwise takes the left half to the top.
          Case{90, false, false, Qt::red, Qt::blue},
          // Mirrored first, then turned: the right half ends on top.
          Case{90, true, false, Qt::blue, Qt::red}, Case{-90, false, true, Qt::blue, Qt::red}}) {
        CustomSymbol fixture = customSymbol(digestA, QStringLiteral("a.png"), QStringLiteral("image/png"));
        PlotItem& item = fixture.project.items.first();
        item.rotationDegrees = c.rotation;
        item.isFlippedHorizontally = c.flipH;
        item.isFlippedVertically = c.flipV;
        const QImage image = render(fixture.project, plainOptions(), assets);
        const QPointF centre = fixture.itemRect.center();
        const qreal half = fixture.itemRect.width() / 2;
        const QPoint upper = (centre + QPointF(0.2, -0.6) * half).toPoint();
        const QPoint left = (centre + QPointF(-0.6, 0.2) * half).toPoint();
        EXPECT_TRUE(near(image.pixel(upper), c.upper)) << c.rotation << c.flipH << c.flipV;
        EXPECT_TRUE(near(image.pixel(left), c.left)) << c.rotation << c.flipH << c.flipV;
    }
}

TEST(StageRenderer, CustomPdfPageIsCentredAtItsAspect)
{
    render::clearEmbeddedAssetCache();
    CustomSymbol fixture = customSymbol(digestA, QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
    const EmbeddedAssetFiles assets{{QStringLiteral("a.pdf"), pdfPage({200, 50}, Qt::blue)}};
    const QImage image = render(fixture.project, plainOptions(), assets);
    const QRectF r = fixture.itemRect;
    EXPECT_TRUE(near(image.pixel(r.center().toPoint()), Qt::blue, 20));
    EXPECT_TRUE(near(image.pixel(QPoint(int(r.left()) + 3, int(r.center().y()))), Qt::blue, 20));
    // The page is a quarter as high as wide: nothing blue near the top of the square.
    const QRgb top = image.pixel(QPoint(int(r.center().x()), int(r.top()) + int(r.height() * 0.2)));
    EXPECT_FALSE(near(top, Qt::blue, 60));
}

// Pixels of ink along both diagonals of the item: the fallback box.
bool drawsFallbackBox(const QImage& image, const QRectF& r)
{
    const QColor ink = render::palette().ink;
    int hits = 0;
    for (const double t : {0.2, 0.35, 0.65, 0.8}) {
        const QPointF a = r.topLeft() + QPointF(r.width() * t, r.height() * t);
        const QPointF b = r.topRight() + QPointF(-r.width() * t, r.height() * t);
        for (const QPointF p : {a, b}) {
            bool found = false;
            for (int dx = -1; dx <= 1 && !found; ++dx)
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    found = near(image.pixel(p.toPoint() + QPoint(dx, dy)), ink, 40);
            hits += found;
        }
    }
    return hits == 8;
}

TEST(StageRenderer, UndrawableSymbolsDrawTheFallbackBox)
{
    render::clearEmbeddedAssetCache();
    QImage tooWide(16001, 1, QImage::Format_RGB32);
    tooWide.fill(Qt::red);
    struct Case {
        const char* name;
        QString digest;
        QString mediaType;
        EmbeddedAssetFiles assets;
        bool fallback;
    };
    const QString unknownID = QStringLiteral("tvl.no.such-symbol.v1");
    for (const Case& c : {
             Case{"drawable png",
                  digestA,
                  QStringLiteral("image/png"),
                  {{QStringLiteral("a.bin"), png(solid({10, 10}, Qt::red))}},
                  false},
             Case{"file missing", digestA, QStringLiteral("image/png"), {}, true},
             Case{"not an image",
                  digestA,
                  QStringLiteral("image/png"),
                  {{QStringLiteral("a.bin"), QByteArray("not a picture")}},
                  true},
             Case{"too wide",
                  digestA,
                  QStringLiteral("image/png"),
                  {{QStringLiteral("a.bin"), png(tooWide)}},
                  true},
             Case{"pdf with png bytes",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"), png(solid({10, 10}, Qt::red))}},
                  false},
             Case{"broken pdf",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"), QByteArray("%PDF-1.4 broken")}},
                  true},
             Case{"pdf with empty page",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"), emptyPagePdf()}},
                  true},
             Case{"drawable pdf",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"), pdfPage({50, 50}, Qt::red)}},
                  false},
             // Only PNG and JPEG are decoded, whatever the media type says.
             Case{"svg as png",
                  digestA,
                  QStringLiteral("image/png"),
                  {{QStringLiteral("a.bin"),
                    QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                               "height='10'><rect width='10' height='10' fill='red'/></svg>")}},
                  true},
             Case{"bmp as png",
                  digestA,
                  QStringLiteral("image/png"),
                  {{QStringLiteral("a.bin"), encodedImage(solid({10, 10}, Qt::red), "BMP")}},
                  true},
             Case{"xpm as png",
                  digestA,
                  QStringLiteral("image/png"),
                  {{QStringLiteral("a.bin"), encodedImage(solid({10, 10}, Qt::red), "XPM")}},
                  true},
             Case{"svg as pdf",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"),
                    QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                               "height='10'><rect width='10' height='10' fill='red'/></svg>")}},
                  true},
             // Page trees on which the PDF engine would spin for ever.
             Case{"pdf listing itself",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"), rivora::testing::selfListingPageTree()}},
                  true},
             Case{"pdf of 2000 levels",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"), rivora::testing::pageTreeChain(2000)}},
                  true},
             Case{"pdf of shared nodes",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"), rivora::testing::sharedPageTree(40)}},
                  true},
             Case{"pdf with a huge media box",
                  digestA,
                  QStringLiteral("application/pdf"),
                  {{QStringLiteral("a.bin"), rivora::testing::hugeMediaBox(1024 * 1024)}},
                  true},
         }) {
        render::clearEmbeddedAssetCache();
        CustomSymbol fixture = customSymbol(c.digest, QStringLiteral("a.bin"), c.mediaType);
        const QImage image = render(fixture.project, plainOptions(), c.assets);
        EXPECT_EQ(drawsFallbackBox(image, fixture.itemRect), c.fallback) << c.name;
        if (!c.fallback) {
            EXPECT_TRUE(near(image.pixel(fixture.itemRect.center().toPoint()), Qt::red)) << c.name;
        }
    }

    // An identifier that is neither a catalogue symbol nor a manifest digest.
    CustomSymbol unknown = customSymbol(digestA, QStringLiteral("a.bin"), QStringLiteral("image/png"));
    unknown.project.items.first().assetID = unknownID;
    const QImage image =
        render(unknown.project, plainOptions(), {{QStringLiteral("a.bin"), png(solid({10, 10}, Qt::red))}});
    EXPECT_TRUE(drawsFallbackBox(image, unknown.itemRect));
}

TEST(StageRenderer, WorkspaceHeaderStaysWhileStageZoomsAndPans)
{
    const RivoraProject project = fixtures::bandProject();
    StageRenderOptions zoomed = canvasOptions();
    zoomed.zoomFactor = 3;
    zoomed.panOffset = {40, 300};
    const QImage still = render(project, canvasOptions());
    const QImage moved = render(project, zoomed);
    // The header band is the same; the stage below differs.
    EXPECT_EQ(still.copy(0, 0, 800, 52), moved.copy(0, 0, 800, 52));
    EXPECT_NE(still.copy(0, 52, 800, 548), moved.copy(0, 52, 800, 548));
    // The workspace fills the bounds; the header texts are light on it.
    EXPECT_TRUE(near(still.pixel(2, 598), render::palette().workspace, 2));
    bool lightText = false;
    for (int x = 34; x < 400 && !lightText; ++x)
        for (int y = 13; y < 43 && !lightText; ++y)
            lightText = qGray(still.pixel(x, y)) > 200;
    EXPECT_TRUE(lightText);
}

TEST(StageRenderer, PlainDrawingLeavesTheBoundsUnfilled)
{
    RivoraProject project = fixtures::bandProject();
    const QImage image = render(project, plainOptions());
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(797, 2)), 0);
    // Without a header the stage fits the bounds less the 18-point margin:
    // a 12 x 8 m stage in 764 x 564 is 764 wide, from x 18.
    EXPECT_TRUE(near(image.pixel(22, 310), render::palette().paper, 2));
    // Left of the sheet only its soft shadow.
    EXPECT_GT(qAlpha(image.pixel(12, 310)), 0);
    EXPECT_LT(qAlpha(image.pixel(12, 310)), 60);
}

TEST(StageRenderer, GridIsDrawnOnlyWhenItsSpacingIsLargeEnough)
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {100000, 60000}; // 764 points wide: 0.00764 points per mm
    project.stage.showGrid = true;
    const auto differsFromNoGrid = [&](double spacing) {
        RivoraProject withGrid = project;
        withGrid.stage.gridSpacingMillimeters = spacing;
        RivoraProject without = withGrid;
        without.stage.showGrid = false;
        return render(withGrid, plainOptions()) != render(without, plainOptions());
    };
    EXPECT_FALSE(differsFromNoGrid(500)); // 3.8 points
    EXPECT_TRUE(differsFromNoGrid(600));  // 4.6 points
    EXPECT_FALSE(differsFromNoGrid(0));
}

TEST(StageRenderer, SelectionIsDrawnOnlyWhenAskedFor)
{
    const RivoraProject project = fixtures::bandProject();
    const PlotItem& vox = project.items[8];
    const QSet<QUuid> selected{vox.id};
    StageRenderOptions options = plainOptions();
    const QImage none = render(project, options, {}, selected);
    options.drawSelection = true;
    const QImage shown = render(project, options, {}, selected);
    EXPECT_NE(none, shown);
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), plainOptions());
    const SelectionHandleLayout layout =
        StageRenderer::selectionHandleLayout(vox, viewport, SelectionHandleStyle::standard());
    EXPECT_EQ(shown.pixel(layout.rotation.toPoint()), qRgb(255, 255, 255));
}

TEST(StageRenderer, AudienceMarkerFollowsTheAudienceEdge)
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {8000, 4000};
    const StageViewport viewport =
        StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), plainOptions());
    const QRectF r = viewport.stageRect();
    struct Case {
        AudienceEdge edge;
        QRectF area;
    };
    for (const Case& c : {Case{AudienceEdge::top, {r.left(), r.top() - 26, r.width(), 22}},
                          Case{AudienceEdge::bottom, {r.left(), r.bottom() + 8, r.width(), 22}},
                          Case{AudienceEdge::right, {r.right() + 4, r.center().y() - 11, 50, 22}},
                          Case{AudienceEdge::left, {r.left() - 54, r.center().y() - 11, 50, 22}}}) {
        project.stage.audienceEdge = c.edge;
        const QImage image = render(project, plainOptions());
        int accent = 0;
        int elsewhere = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) < 128 || !near(p, render::palette().accent, 30)) continue;
                (c.area.contains(QPointF(x + 0.5, y + 0.5)) ? accent : elsewhere) += 1;
            }
        EXPECT_GT(accent, 10) << int(c.edge);
        EXPECT_EQ(elsewhere, 0) << int(c.edge);
    }
}

TEST(StageRenderer, PublicViewportFindsEverySymbolWhereItIsDrawn)
{
    // Five square custom symbols, each a different solid colour, one of them turned.
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::magenta, Qt::cyan};
    const QList<StagePoint> positions{{0, 0}, {-3500, -2000}, {3000, -1500}, {-2500, 2200}, {3600, 2400}};
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {10000, 7000};
    EmbeddedAssetFiles assets;
    for (int i = 0; i < colors.size(); ++i) {
        const QString digest = QString(64, QLatin1Char('0' + i));
        const QString filename = QStringLiteral("%1.png").arg(i);
        PlotItem item = fixtures::catalogItem(digest, project.layers.first().id, positions[i], QString());
        item.size = {1200, 1200};
        item.rotationDegrees = i == 3 ? 45 : 0;
        project.items.append(item);
        project.assetManifest.append({digest, filename, QStringLiteral("image/png"), 0});
        assets.insert(filename, png(solid({16, 16}, colors[i])));
    }
    // The topmost item whose unrotated rectangle holds the point, found in
    // stage millimetres as an editing view would.
    const auto hit = [&](const StageViewport& viewport, QPointF point) -> const PlotItem* {
        const StagePoint p = viewport.stagePoint(point);
        for (auto it = project.items.crbegin(); it != project.items.crend(); ++it)
            if (std::abs(p.x - it->position.x) <= it->size.width / 2 &&
                std::abs(p.y - it->position.y) <= it->size.height / 2)
                return &*it;
        return nullptr;
    };

    const QSize size(900, 700);
    for (const StageRenderOptions& base : {plainOptions(), canvasOptions()})
        for (const qreal zoom : {0.5, 1.0, 2.5})
            for (const QPointF pan : {QPointF(), QPointF(40, -25), QPointF(-180, 90)}) {
                StageRenderOptions options = base;
                options.zoomFactor = zoom;
                options.panOffset = pan;
                const StageViewport viewport =
                    StageRenderer::viewport(project, QRectF(QPointF(), size), options);
                const QImage image = render(project, options, assets, {}, size);
                // Below the header band, which covers a panned stage.
                const QRectF visible(0, viewport.headerHeight(), size.width(),
                                     size.height() - viewport.headerHeight());
                int checked = 0;
                for (int i = 0; i < project.items.size(); ++i) {
                    const PlotItem& item = project.items[i];
                    const QPointF centre = viewport.screenPoint(item.position);
                    const QRectF rect = viewport.screenRect(item);
                    const std::string where = "zoom " + std::to_string(zoom) + " pan " +
                                              std::to_string(pan.x()) + "," + std::to_string(pan.y()) +
                                              " item " + std::to_string(i);
                    EXPECT_EQ(rect.center(), centre) << where;
                    EXPECT_EQ(hit(viewport, centre), &item) << where;
                    if (!visible.adjusted(2, 2, -2, -2).contains(centre)) continue;
                    ++checked;
                    EXPECT_TRUE(near(image.pixel(centre.toPoint()), colors[i])) << where;
                    if (item.rotationDegrees != 0) continue;
                    // The drawn symbol fills the rectangle the viewport gives it, and no more.
                    const QPointF inside(rect.right() - 2, centre.y());
                    const QPointF outside(rect.right() + 2, centre.y());
                    if (visible.contains(outside)) {
                        EXPECT_TRUE(near(image.pixel(inside.toPoint()), colors[i])) << where;
                        EXPECT_FALSE(near(image.pixel(outside.toPoint()), colors[i])) << where;
                        EXPECT_EQ(hit(viewport, outside), nullptr) << where;
                    }
                }
                EXPECT_GT(checked, 0) << zoom;
            }
}

TEST(StageRenderer, BadZoomAndPanNeverBlankTheDrawing)
{
    const RivoraProject project = fixtures::bandProject();
    StageRenderOptions floor = plainOptions();
    floor.zoomFactor = 0.25;
    const QImage expected = render(project, floor);
    for (const double zoom : {std::nan(""), 0.0, -2.0, 0.1}) {
        StageRenderOptions options = plainOptions();
        options.zoomFactor = zoom;
        EXPECT_EQ(render(project, options), expected) << zoom;
    }
    StageRenderOptions badPan = plainOptions();
    badPan.panOffset = {std::nan(""), 10};
    EXPECT_EQ(render(project, badPan), render(project, plainOptions()));
}

TEST(StageRenderer, PainterStateIsRestored)
{
    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(3, 7);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::yellow);
    painter.setOpacity(0.7);
    const QTransform transform = painter.worldTransform();
    for (const RenderCoordinateSystem system :
         {RenderCoordinateSystem::topLeft, RenderCoordinateSystem::bottomLeft})
        StageRenderer::draw(fixtures::bandProject(), painter, QRectF(0, 0, 700, 500), {}, {}, system,
                            canvasOptions());
    EXPECT_EQ(painter.worldTransform(), transform);
    EXPECT_EQ(painter.pen(), QPen(Qt::red, 3));
    EXPECT_EQ(painter.brush(), QBrush(Qt::yellow));
    EXPECT_EQ(painter.opacity(), 0.7);
    EXPECT_FALSE(painter.hasClipping());
}

TEST(StageRenderer, DimensionTextUsesPointAndMetres)
{
    // "12.0 × 8.0 m" fits right-aligned in the header; a long title is cut.
    RivoraProject project = fixtures::bandProject();
    project.metadata.title = QString(300, QLatin1Char('M'));
    const QImage longTitle = render(project, canvasOptions());
    project.metadata.title = QString(400, QLatin1Char('M'));
    EXPECT_EQ(render(project, canvasOptions()), longTitle);
    const QString dims = QStringLiteral("12.0 \u00D7 8.0 m");
    EXPECT_GT(render::textWidth(dims, 11, QFont::Medium), 40);
}

// The symbols alone, as a caller keeping the rest of the plot as a picture
// draws them: nothing but the given symbols, their labels and handles, placed
// exactly where draw() puts them.
TEST(StageRenderer, DrawsChosenSymbolsAloneWhereTheWholeDrawingPutsThem)
{
    RivoraProject project = fixtures::bandProject();
    const PlotItem& chosen = project.items[16]; // the power drop in a corner of its own, labelled
    const StageRenderOptions options = canvasOptions();
    const StageViewport viewport = StageRenderer::viewport(project, QRectF(QPointF(), canvasSize), options);

    QImage alone(canvasSize, QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    QPainter painter(&alone);
    StageRenderer::drawSymbols(project, {chosen}, painter, viewport, {}, {chosen.id},
                               SelectionHandleStyle::standard());
    painter.end();

    // Everything drawn lies near the symbol (its label and handles included);
    // the stage sheet, header and other symbols are not drawn.
    const QRect near = viewport.screenRect(chosen).adjusted(-80, -80, 80, 80).toAlignedRect();
    int inside = 0;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x) {
            if (qAlpha(alone.pixel(x, y)) == 0) continue;
            ASSERT_TRUE(near.contains(x, y)) << x << "," << y;
            ++inside;
        }
    EXPECT_GT(inside, 100);

    // Drawn over a picture of the plot without it, the symbol and its handles
    // look as in the whole drawing (labels may be placed differently, since
    // each side places its own).
    const QRect symbol = viewport.screenRect(chosen).adjusted(-12, -12, 12, 12).toAlignedRect();
    RivoraProject rest = project;
    rest.items.removeAt(16);
    QImage layered = render(rest, options, {}, {});
    QPainter over(&layered);
    over.drawImage(0, 0, alone);
    over.end();
    const QImage whole = render(project, options, {}, {chosen.id});
    int differing = 0;
    for (int y = symbol.top(); y <= symbol.bottom(); ++y)
        for (int x = symbol.left(); x <= symbol.right(); ++x)
            if (std::abs(qGray(layered.pixel(x, y)) - qGray(whole.pixel(x, y))) > 8) ++differing;
    EXPECT_LT(differing, 40);
}

} // namespace
