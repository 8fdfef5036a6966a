#include "ExportTestSupport.h"

#include <RivoraExport/RivoraExporter.h>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <climits>
#include <iostream>

using namespace rivora;
using namespace rivora::RivoraExporter;
using namespace rivora::testing;

namespace {

// The pixels per metre a PNG's pHYs chunk records, or 0 without one.
quint32 pngPixelsPerMetre(const QByteArray& png)
{
    const qsizetype at = png.indexOf("pHYs");
    if (at < 0 || png.size() < at + 13) return 0;
    const quint32 x = qFromBigEndian<quint32>(png.constData() + at + 4);
    const quint32 y = qFromBigEndian<quint32>(png.constData() + at + 8);
    const int unit = png[at + 12];
    return x == y && unit == 1 ? x : 0;
}

// The dots per inch a JPEG's JFIF header records, or 0 when it records none.
int jpegDotsPerInch(const QByteArray& jpeg)
{
    const qsizetype at = jpeg.indexOf(QByteArray("JFIF\0", 5));
    if (at < 0 || jpeg.size() < at + 12) return 0;
    const int unit = jpeg[at + 7];
    const int x = qFromBigEndian<quint16>(jpeg.constData() + at + 8);
    const int y = qFromBigEndian<quint16>(jpeg.constData() + at + 10);
    return unit == 1 && x == y ? x : 0;
}

QImage decode(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

} // namespace

TEST(ImageExport, PixelSizesFollowTheResolution)
{
    struct Case {
        int dpi;
        QSize size;
    };
    const Case cases[] = {{72, {1200, 800}},   {150, {1755, 1245}}, {300, {3510, 2490}}, {0, {1200, 800}},
                          {-40, {1200, 800}},  {101, {1200, 838}},  {103, {1205, 854}},  {333, {3896, 2763}},
                          {600, {7020, 4980}}, {601, {}},           {INT_MAX, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(imagePixelSize(c.dpi), c.size) << c.dpi;
}

TEST(ImageExport, FilesHaveTheirSizeAndRecordTheirResolution)
{
    struct Case {
        int dpi;
        PaperSize paper;
        ImageFileType type;
    };
    const Case cases[] = {
        {72, PaperSize::a4, ImageFileType::png},      {150, PaperSize::letter, ImageFileType::png},
        {300, PaperSize::a4, ImageFileType::jpeg},    {300, PaperSize::letter, ImageFileType::png},
        {151, PaperSize::a4, ImageFileType::jpeg},    {72, PaperSize::letter, ImageFileType::jpeg},
        {0, PaperSize::a4, ImageFileType::png},       {-20, PaperSize::letter, ImageFileType::jpeg},
        {237, PaperSize::letter, ImageFileType::png},
    };
    RivoraProject p = RivoraProject::example();
    for (const Case& c : cases) {
        p.exportSettings.paperSize = c.paper;
        const QByteArray bytes = imageData(p, {}, c.type, c.dpi);
        const bool png = c.type == ImageFileType::png;
        EXPECT_TRUE(bytes.startsWith(png ? QByteArray("\x89PNG") : QByteArray("\xFF\xD8"))) << c.dpi;
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.size(), imagePixelSize(c.dpi)) << c.dpi;
        const int recorded = c.dpi < 1 ? 72 : c.dpi;
        if (png)
            EXPECT_EQ(pngPixelsPerMetre(bytes), quint32(std::lround(recorded / 0.0254))) << c.dpi;
        else
            EXPECT_EQ(jpegDotsPerInch(bytes), recorded) << c.dpi;
        const QImage image = decode(bytes);
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, recorded, 0.05) << c.dpi;
    }
}

TEST(ImageExport, ResolutionsAbove600AreRefused)
{
    for (int dpi : {601, 2400, 100000, INT_MAX}) {
        try {
            imageData(RivoraProject::example(), {}, ImageFileType::png, dpi);
            ADD_FAILURE() << dpi << " gave an image";
        } catch (const RivoraExportError& e) {
            EXPECT_EQ(e, RivoraExportError::cannotEncodeImage()) << dpi;
            EXPECT_EQ(e.userMessage(), "The image could not be encoded.");
        }
    }
}

TEST(ImageExport, OpaqueWhiteAroundThePlotWithItsHeader)
{
    RivoraProject p = RivoraProject::example();
    // A selection never shows: the exporter passes none.
    const QImage image = decode(imageData(p, {}, ImageFileType::png, 150));
    ASSERT_EQ(image.size(), QSize(1755, 1245));
    EXPECT_TRUE(image.hasAlphaChannel());
    for (int y = 0; y < image.height(); y += 7)
        for (int x : {0, 30, 50, image.width() - 51, image.width() - 1})
            ASSERT_EQ(image.pixel(x, y), qRgba(255, 255, 255, 255)) << x << "," << y;
    for (int x = 0; x < image.width(); x += 7)
        for (int y : {0, 50, image.height() - 51, image.height() - 1})
            ASSERT_EQ(image.pixel(x, y), qRgba(255, 255, 255, 255)) << x << "," << y;
    for (int y = 0; y < image.height(); y += 13)
        for (int x = 0; x < image.width(); x += 13)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 255);
    // Something is drawn inside, starting with the header's title near the
    // top: the page's 60-point inset is 125 pixels at 150 dpi.
    bool inked = false;
    for (int y = 125; y < 200 && !inked; ++y)
        for (int x = 125; x < 700 && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 80;
    EXPECT_TRUE(inked);
    for (int y = 0; y < 124; y += 3)
        for (int x = 0; x < image.width(); x += 3)
            ASSERT_EQ(image.pixel(x, y), qRgba(255, 255, 255, 255)) << x << "," << y;

    const QString dir = outputDir("images");
    image.save(dir + "/example-150dpi.png");
    QFile jpeg(dir + "/example-72dpi.jpg");
    ASSERT_TRUE(jpeg.open(QIODevice::WriteOnly));
    jpeg.write(imageData(p, {}, ImageFileType::jpeg, 72));
}

namespace {

// The bounding box of the pixels that differ between two images of one size.
QRect differingBox(const QImage& a, const QImage& b)
{
    int left = a.width(), top = a.height(), right = -1, bottom = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// Every resolution shows the same picture: the 300 dpi image scaled down to
// the 150 dpi size differs from the 150 dpi image only where edges are
// smoothed. Measure: the mean of the per-pixel largest channel difference
// (0 to 255) stays below 2, and fewer than 1 % of the pixels differ by more
// than 64; a layout that moved labels or symbols fails both.
TEST(ImageExport, EveryResolutionDrawsTheSamePicture)
{
    const RivoraProject p = RivoraProject::example();
    const QImage at150 =
        decode(imageData(p, {}, ImageFileType::png, 150)).convertToFormat(QImage::Format_RGB32);
    const QImage at300 = decode(imageData(p, {}, ImageFileType::png, 300));
    ASSERT_EQ(at300.size(), QSize(3510, 2490));
    const QImage reduced = at300.convertToFormat(QImage::Format_RGB32)
                               .scaled(at150.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double total = 0;
    qint64 far = 0;
    for (int y = 0; y < at150.height(); ++y)
        for (int x = 0; x < at150.width(); ++x) {
            const QRgb a = at150.pixel(x, y);
            const QRgb b = reduced.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            total += d;
            if (d > 64) ++far;
        }
    const double pixels = double(at150.width()) * at150.height();
    const double mean = total / pixels;
    const double farShare = far / pixels;
    std::cout << "mean difference " << mean << ", share above 64: " << farShare << '\n';
    EXPECT_LT(mean, 2.0);
    EXPECT_LT(farShare, 0.01);
    const QString dir = outputDir("images");
    at300.save(dir + "/example-300dpi.png");
    reduced.save(dir + "/example-300dpi-reduced-to-150.png");
}

// A label is as tall in print at every resolution: at 300 dpi its text has
// twice the height in pixels it has at 150 dpi. The text is found as what
// changes between two labels of the same letter height.
TEST(ImageExport, LabelsKeepTheirPrintedSize)
{
    RivoraProject p = RivoraProject::example();
    PlotItem item = p.items.constFirst();
    item.position = {0, 0};
    item.rotationDegrees = 0;
    p.items = {item};
    const auto labelHeight = [&p](const QString& first, const QString& second, int dpi) {
        RivoraProject a = p;
        a.items[0].label = first;
        RivoraProject b = p;
        b.items[0].label = second;
        const QRect box = differingBox(decode(imageData(a, {}, ImageFileType::png, dpi)),
                                       decode(imageData(b, {}, ImageFileType::png, dpi)));
        return box.height();
    };
    const int at150 = labelHeight("HHEH", "IIII", 150);
    const int at300 = labelHeight("HHEH", "IIII", 300);
    std::cout << "label text height " << at150 << " px at 150 dpi, " << at300 << " px at 300 dpi\n";
    // A label of about ten drawing points: some 20 pixels at 150 dpi.
    EXPECT_GT(at150, 12);
    EXPECT_NEAR(at300, 2 * at150, 3) << at150 << " at 150 dpi, " << at300 << " at 300 dpi";
}
