/*
 * Checks how StageAssetImporter turns PNG, JPEG and PDF files into PNG data with a manifest entry,
 * a label and a suggested size, and which error refuses other input. Helper functions build the
 * input in memory, so no sample files are needed; the fixture writes it to a temporary directory
 * and the path goes to importFile. Accepted files are judged by decoding the returned PNG again,
 * refused ones mostly by the case that failure() catches. The last test calls suggestedHeight
 * directly, without a file.
 */
#include <RivoraDocument/StageAssetImporter.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rivora;
using Case = AssetImportError::Case;

namespace {

// Left half red, right half blue: any turn or mirror shows.
QImage asymmetricImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is returned.
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
    return image;
}

// Encodes in memory; quality -1 leaves the choice to the format's writer. A failed write is
// reported with EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// A JPEG whose EXIF data says "rotate 90° clockwise to view" (orientation 6).
QByteArray jpegWithOrientation6(const QImage& image)
{
    const QByteArray jpeg = encoded(image, "jpeg", 95);
    // The lengths are passed explicitly here and below because the data holds zero bytes, at which
    // a plain C string would end.
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8); // big-endian TIFF header, first IFD at 8
    tiff += QByteArray("\x00\x01", 2);                // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12); // orientation = 6
    tiff += QByteArray(4, '\0');                                                // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker before it. The payload is 6 +
    // 8 + 2 + 12 + 4 = 32 bytes, so 34 is written, high byte first.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += payload;
    // The first two bytes are the JPEG start marker, which must stay in front; the EXIF segment
    // goes directly after it.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// One page of the given size in points, filled edge to edge in red with a
// blue block in its top-left quarter.
QByteArray pdfPage(QSizeF points)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dpi one painter unit is one point, so the viewport below has the page's size in
    // points. This has to be set before the painter starts.
    writer.setResolution(72);
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(page, Qt::red);
    painter.fillRect(QRect(page.topLeft(), page.size() / 2), Qt::blue);
    // Ending the painter completes the PDF in the buffer, so the bytes are whole when they are
    // returned.
    painter.end();
    return bytes;
}

// A one-page PDF written by hand, with the given entries in its page
// dictionary (boxes the PDF writer cannot make).
QByteArray handWrittenPdf(const QByteArray& pageEntries)
{
    // The position in this list fixes the object number: the entry at index i is written as object
    // i + 1, and the references "2 0 R" and "3 0 R" rely on that order.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte; the first one is 9, the length of the header line. The cross-reference table needs
        // these exact positions, padded to ten digits.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the objects, 4 for these three, because entry 0 is the head of
    // the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The same page with a /Rotate entry; PDF readers repair the shifted offsets.
QByteArray rotatedPdfPage(QSizeF points, int degrees)
{
    QByteArray bytes = pdfPage(points);
    // The newline in the search text keeps it from matching "/Type /Pages". The match without that
    // newline is 11 characters long, so the new entry lands inside the page dictionary, right
    // after the type.
    const qsizetype at = bytes.indexOf("/Type /Page\n");
    EXPECT_GE(at, 0);
    bytes.insert(at + 11, QByteArray(" /Rotate ") + QByteArray::number(degrees));
    return bytes;
}

// googletest builds a new fixture for each test, so each one has its own directory, which is
// removed with the fixture.
class StageAssetImporterTest : public ::testing::Test {
protected:
    // Writing a name again replaces the earlier content. The file is closed when the function
    // returns, so the bytes are on disk before the importer opens the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Returns the case of the AssetImportError that the import throws. An import that succeeds is
    // recorded as a failure, and the value returned then only satisfies the signature; no caller
    // expects it.
    Case failure(const QString& path)
    {
        try {
            StageAssetImporter::importFile(path);
        } catch (const AssetImportError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "imported " << path.toStdString();
        return Case::cannotNormalize;
    }

    // The format is named, so data that is not PNG gives a null image and the size checks fail.
    static QImage decoded(const ImportedStageAsset& asset) { return QImage::fromData(asset.data, "png"); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(StageAssetImporterTest, PngBecomesANamedPngWithoutMetadata)
{
    QImage source = asymmetricImage(40, 20);
    source.setText(QStringLiteral("Comment"), QStringLiteral("secret camera notes"));
    const ImportedStageAsset asset =
        StageAssetImporter::importFile(write(QStringLiteral("Band Logo.v2.png"), encoded(source, "png")));

    // The digest is taken over the returned PNG, not over the source file; it serves as the
    // identifier and, with the extension, as the file name.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(asset.data, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(asset.manifestEntry, (AssetManifestEntry{digest, digest + QStringLiteral(".png"),
                                                       QStringLiteral("image/png"), asset.data.size()}));
    EXPECT_EQ(asset.suggestedLabel, QStringLiteral("Band Logo.v2"));
    EXPECT_EQ(asset.suggestedSize, (StageSize{1200, 600}));
    EXPECT_FALSE(asset.data.contains("secret"));
    const QImage image = decoded(asset);
    ASSERT_EQ(image.size(), QSize(40, 20));
    // PNG is lossless, so the colours must match exactly; the samples lie close to the left and
    // right edges.
    EXPECT_EQ(image.pixelColor(2, 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(37, 10), QColor(Qt::blue));
}

TEST_F(StageAssetImporterTest, JpegOrientationIsAppliedAndTheExtensionCaseIgnored)
{
    const ImportedStageAsset asset = StageAssetImporter::importFile(
        write(QStringLiteral("stage photo.JPG"), jpegWithOrientation6(asymmetricImage(40, 20))));
    const QImage image = decoded(asset);
    // Turned a quarter clockwise: the red left half is now on top.
    ASSERT_EQ(image.size(), QSize(20, 40));
    // JPEG changes colours slightly, so only a clearly dominant channel is required.
    EXPECT_GT(image.pixelColor(10, 3).red(), 200);
    EXPECT_GT(image.pixelColor(10, 36).blue(), 200);
    EXPECT_EQ(asset.suggestedSize, (StageSize{1200, 2400}));
    EXPECT_EQ(asset.suggestedLabel, QStringLiteral("stage photo"));
}

TEST_F(StageAssetImporterTest, ContentDecidesOnceTheExtensionNamesARasterType)
{
    const ImportedStageAsset asset = StageAssetImporter::importFile(
        write(QStringLiteral("actually-png.jpg"), encoded(asymmetricImage(30, 30), "png")));
    EXPECT_EQ(decoded(asset).size(), QSize(30, 30));
}

TEST_F(StageAssetImporterTest, PdfPagesAreRasterisedAtTheirScale)
{
    struct PdfCase {
        const char* name;
        QByteArray bytes;
        QSize pixels;
        StageSize suggested;
    };
    // The expected pixels follow four per point, as in 612 × 4 = 2448, until the longer side would
    // pass 4096: 20000 points become 4096 pixels and 10000 become 2048. A quarter turn swaps the
    // sides, so 200 × 100 points give 400 × 800 pixels; a half turn keeps them.
    const PdfCase cases[] = {
        {"small page", pdfPage(QSizeF(100, 50)), QSize(400, 200), StageSize{1200, 600}},
        {"US Letter", pdfPage(QSizeF(612, 792)), QSize(2448, 3168), StageSize{1200, 1200 * 792.0 / 612.0}},
        {"largest page", pdfPage(QSizeF(20000, 10000)), QSize(4096, 2048), StageSize{1200, 600}},
        {"rotated 90", rotatedPdfPage(QSizeF(200, 100), 90), QSize(400, 800), StageSize{1200, 2400}},
        {"rotated 270", rotatedPdfPage(QSizeF(200, 100), 270), QSize(400, 800), StageSize{1200, 2400}},
        {"rotated 180", rotatedPdfPage(QSizeF(200, 100), 180), QSize(800, 400), StageSize{1200, 600}},
    };
    for (const PdfCase& c : cases) {
        const ImportedStageAsset asset =
            StageAssetImporter::importFile(write(QStringLiteral("page.pdf"), c.bytes));
        const QImage image = decoded(asset);
        EXPECT_EQ(image.size(), c.pixels) << c.name;
        EXPECT_NEAR(asset.suggestedSize.width, c.suggested.width, 1e-9) << c.name;
        EXPECT_NEAR(asset.suggestedSize.height, c.suggested.height, 1e-6) << c.name;
        EXPECT_EQ(asset.suggestedLabel, QStringLiteral("page"));
    }
}

TEST_F(StageAssetImporterTest, ASmallPdfPageFillsItsBitmap)
{
    const QImage image =
        decoded(StageAssetImporter::importFile(write(QStringLiteral("p.pdf"), pdfPage(QSizeF(100, 50)))));
    ASSERT_EQ(image.size(), QSize(400, 200));
    // Painted edge to edge: no transparent margin at any corner, and the
    // blue quarter sits at the top left.
    for (const QPoint corner : {QPoint(1, 198), QPoint(398, 1), QPoint(398, 198)})
        EXPECT_EQ(image.pixelColor(corner), QColor(Qt::red)) << corner.x() << "," << corner.y();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::blue));
    // The blue block is 50 × 25 points, or 200 × 100 pixels, so this point lies just inside its
    // far corner.
    EXPECT_EQ(image.pixelColor(190, 90), QColor(Qt::blue));
}

TEST_F(StageAssetImporterTest, RefusedFilesGiveTheirMessage)
{
    // Only 17,000 pixels in all, so it is the width that gets this picture refused and not the
    // pixel count. One bit per pixel keeps it small.
    QImage wide(17000, 1, QImage::Format_Mono);
    wide.fill(0);
    // Some rows also fix the order of the checks: huge.txt has an unsupported extension but must
    // be reported as too large, and README holds a valid PNG but is refused for its missing
    // extension. A width of 20001 points is one past the largest page accepted above.
    const struct {
        const char* name;
        QByteArray bytes;
        Case expected;
    } cases[] = {
        {"notes.txt", QByteArray("just text"), Case::unsupportedType},
        {"README", encoded(asymmetricImage(4, 4), "png"), Case::unsupportedType},
        {"huge.txt", QByteArray(30 * 1000 * 1000, 'x'), Case::fileTooLarge},
        {"broken.png", QByteArray("\x89PNG\r\n\x1a\nnot really"), Case::invalidImage},
        {"broken.pdf", QByteArray("%PDF-1.4\nnothing here"), Case::invalidImage},
        {"wide.png", encoded(wide, "png"), Case::dimensionsTooLarge},
        {"too-wide.pdf", pdfPage(QSizeF(20001, 100)), Case::dimensionsTooLarge},
        // The limit is the media box's, whatever smaller crop box is shown.
        {"cropped.pdf", handWrittenPdf("/MediaBox [0 0 30000 300] /CropBox [0 0 100 100]"),
         Case::dimensionsTooLarge},
    };
    for (const auto& c : cases) {
        const Case result = failure(write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(result, c.expected) << c.name;
    }
    EXPECT_EQ(AssetImportError(Case::fileTooLarge).userMessage(),
              QStringLiteral("Custom assets must be 25 MB or smaller."));
    EXPECT_EQ(QString::fromUtf8(AssetImportError(Case::unsupportedType).what()),
              QStringLiteral("Choose a PDF, PNG, or JPEG file."));
}

TEST_F(StageAssetImporterTest, AnUnreadableFileIsAReadError)
{
    EXPECT_THROW(StageAssetImporter::importFile(dir.filePath(QStringLiteral("missing.png"))), AssetReadError);
}

TEST_F(StageAssetImporterTest, APngThatGrowsPastTheLimitIsRefused)
{
    // Noise compresses badly: as a JPEG it is well under 25 MB, as a PNG over it.
    QImage noise(3000, 3000, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run. Uncompressed, the picture holds 3000 × 3000
    // × 3 = 27,000,000 bytes of colour.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    const QByteArray jpeg = encoded(noise, "jpeg", 100);
    // Makes sure the input itself is within the limit, so that the refusal below can only come
    // from the size of the PNG made from it.
    ASSERT_LT(jpeg.size(), StageAssetImporter::maximumFileBytes);
    EXPECT_EQ(failure(write(QStringLiteral("noise.jpg"), jpeg)), Case::fileTooLarge);
}

TEST_F(StageAssetImporterTest, TheLargestAcceptedPictureDecodes)
{
    // 16000 × 3125 is exactly the 50,000,000-pixel limit, past Qt's default
    // allocation limit of 128 MB.
    QImage largest(16000, 3125, QImage::Format_RGB32);
    // One flat colour compresses to a small file, so the byte limit plays no part, although the
    // pixels take 200,000,000 bytes in memory.
    largest.fill(Qt::darkGreen);
    const ImportedStageAsset asset =
        StageAssetImporter::importFile(write(QStringLiteral("banner.png"), encoded(largest, "png")));
    EXPECT_EQ(QImage::fromData(asset.data).size(), QSize(16000, 3125));
    // The ratio is 5.12, which would give a height of about 234; the lower bound raises it to 300.
    EXPECT_EQ(asset.suggestedSize, (StageSize{1200, 300}));
}

TEST(SuggestedSizeTest, HeightFollowsTheAspectRatioWithinBounds)
{
    // The height is 1200 divided by the ratio, kept between 300 and 2400: ratio 10 would give 120
    // and becomes 300, ratio 0.1 would give 12000 and becomes 2400. Ratios 4 and 0.5 meet the
    // bounds exactly. NaN has to end at the upper bound, infinity at the lower.
    const std::pair<double, double> cases[] = {
        {10, 300},
        {4, 300},
        {2, 600},
        {1, 1200},
        {0.5, 2400},
        {0.1, 2400},
        {0.2, 2400},
        {std::numeric_limits<double>::quiet_NaN(), 2400},
        {std::numeric_limits<double>::infinity(), 300},
    };
    for (const auto& [ratio, height] : cases)
        EXPECT_DOUBLE_EQ(StageAssetImporter::suggestedHeight(ratio), height) << ratio;
}
