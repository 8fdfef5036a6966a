#include "ExportTestSupport.h"

#include <RivoraExport/RivoraExporter.h>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <climits>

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
            EXPECT_EQ(e.errorDescription(), "The image could not be encoded.");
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
    // Something is drawn inside, starting with the header's title near the top.
    bool inked = false;
    for (int y = 60; y < 140 && !inked; ++y)
        for (int x = 60; x < 600 && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 80;
    EXPECT_TRUE(inked);

    const QString dir = outputDir("images");
    image.save(dir + "/example-150dpi.png");
    QFile jpeg(dir + "/example-72dpi.jpg");
    ASSERT_TRUE(jpeg.open(QIODevice::WriteOnly));
    jpeg.write(imageData(p, {}, ImageFileType::jpeg, 72));
}
