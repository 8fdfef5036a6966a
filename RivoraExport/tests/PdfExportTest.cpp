/*
 * Tests the exported PDF from the outside. The bytes are written to a directory and read back with
 * tools such as qpdf, pdffonts and pdfimages, or rendered with QPdfDocument, so boxes, text,
 * fonts, rasters and positions are checked as a reader would see them. Page 1 is the plot; a
 * presentation image or the tables follow it. Other tests watch the stop token and the page
 * callback that pdfData takes, and one calls the finishing step directly with broken input. The
 * tests that only need a page count share the pdf helper and a temporary directory of their own.
 */
#include "ExportTestSupport.h"
#include "PdfFinishing.h"

#include <RivoraExport/RivoraExporter.h>
#include <RivoraRendering/StageRenderer.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QPdfDocument>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <thread>

using namespace rivora;
using namespace rivora::testing;
using RivoraExporter::PDFContent;

namespace {

// The default null image means no presentation page, so a test passes an image only when it wants
// one more page.
QByteArray pdf(const RivoraProject& p, PDFContent content, const QImage& image = {})
{
    return RivoraExporter::pdfData(p, {}, content, image);
}

QImage filled(int width, int height, QColor color)
{
    // A new QImage has undefined content, so it must be filled before use.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The bounding box, in points, of the pixels close to `color` on a page
// rendered at `scale` pixels per point.
QRectF colorBox(const QImage& page, QColor color, qreal scale)
{
    // The limits start inverted: the first matching pixel replaces all four, and a right edge
    // still at -1 afterwards means that nothing matched.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The tolerance of 40 per channel takes in slightly smoothed edge pixels. For pure
            // red, a red value of 216 still counts and 215 does not.
            if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 &&
                std::abs(c.blue() - color.blue()) < 40) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0) return {};
    // The right and bottom pixels belong to the box, hence the + 1. At 2 pixels per point, columns
    // 56 to 1627 give a left edge of 28 and a width of 1572 / 2 = 786 points.
    return QRectF(left / scale, top / scale, (right - left + 1) / scale, (bottom - top + 1) / scale);
}

} // namespace

TEST(PdfExport, EveryPageHasTheExactMediaBoxAndNoInformationDictionary)
{
    QTemporaryDir dir;
    RivoraProject p = productionProject(120);
    // Title and artist are set so that they would show up below if the export copied them into the
    // information dictionary.
    p.metadata.title = "Media Box Check";
    p.metadata.artist = "Someone";
    // Both boxes are landscape. A4 is 297 by 210 mm, and 297 * 72 / 25.4 = 841.89 points; Letter
    // is 11 by 8.5 inches, which is 792 by 612 points without rounding.
    for (const auto& [paper, box] : {std::pair{PaperSize::a4, QString("0.00 0.00 841.89 595.28")},
                                     std::pair{PaperSize::letter, QString("0.00 0.00 792.00 612.00")}}) {
        p.exportSettings.paperSize = paper;
        const QString path =
            writePdf(dir, pdf(p, PDFContent::rivoraWithProductionData, filled(40, 30, Qt::blue)));
        const QStringList boxes = pdfMediaBoxes(path);
        // Without this lower bound an empty list of boxes would pass the loop below unchecked.
        ASSERT_GE(boxes.size(), 4) << "plot, image and at least two table pages";
        for (const QString& b : boxes)
            EXPECT_EQ(b, box);

        const QMap<QString, QString> info = pdfInfo(path);
        for (const char* key : {"Title", "Author", "Creator", "Producer", "CreationDate", "ModDate"})
            EXPECT_FALSE(info.contains(key)) << key << ": " << info.value(key).toStdString();
        // qpdf reports structural damage through its exit code and writes warnings to standard
        // error, so both are checked.
        const ToolResult check = runTool("qpdf", {"--check", path});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
        EXPECT_TRUE(check.err.isEmpty()) << check.err.toStdString();
    }
}

TEST(PdfExport, PageCountsOfTheExampleProject)
{
    QTemporaryDir dir;
    const RivoraProject example = RivoraProject::example();
    // Page counts are without an image; each case is also exported with one, which must add
    // exactly one page whatever the content.
    struct Case {
        PDFContent content;
        int pages;
    };
    // Details and the first inputs fill the first table page; the other
    // inputs move on, and with them the remaining lists.
    for (const Case& c : {Case{PDFContent::rivoraOnly, 1}, Case{PDFContent::rivoraWithInputList, 3},
                          Case{PDFContent::rivoraWithProductionData, 4}}) {
        EXPECT_EQ(pdfPageCount(writePdf(dir, pdf(example, c.content))), c.pages) << int(c.content);
        EXPECT_EQ(pdfPageCount(writePdf(dir, pdf(example, c.content, filled(10, 10, Qt::red)))), c.pages + 1);
    }
    // Letter is narrower but taller than A4 in landscape, so rows wrap and break elsewhere, yet
    // the total stays at four pages.
    RivoraProject letter = example;
    letter.exportSettings.paperSize = PaperSize::letter;
    EXPECT_EQ(pdfPageCount(writePdf(dir, pdf(letter, PDFContent::rivoraWithProductionData))), 4);
}

TEST(PdfExport, ListsThatAreEmptyOrLeftOutGiveNoTablePages)
{
    QTemporaryDir dir;
    // With the inputs gone only the project details are left, and details alone do not make a
    // table page.
    RivoraProject p = productionProject(5);
    p.inputs.clear();
    EXPECT_EQ(pdfPageCount(writePdf(dir, pdf(p, PDFContent::rivoraWithInputList))), 1);
    p = productionProject(5);
    // The four false values switch off the optional lists. They bind the production content only:
    // the input list content still prints its list, hence 2 pages below instead of 1.
    p.exportSettings = {PaperSize::a4, false, false, false, false};
    EXPECT_EQ(pdfPageCount(writePdf(dir, pdf(p, PDFContent::rivoraWithProductionData))), 1);
    EXPECT_EQ(pdfPageCount(writePdf(dir, pdf(p, PDFContent::rivoraWithInputList))), 2);
    // A new document gives the plot page alone, even when production data is asked for.
    EXPECT_EQ(
        pdfPageCount(writePdf(dir, pdf(RivoraProject::newDocument(), PDFContent::rivoraWithProductionData))),
        1);
}

TEST(PdfExport, TextIsSearchableInTheShippedFont)
{
    QTemporaryDir dir;
    RivoraProject p = productionProject(90);
    // One note mixes CR LF and a lone CR, so both kinds of line break are tested in a real cell.
    p.inputs[7].notes = "first line\r\nsecond line\rthird line";
    const QString path = writePdf(dir, pdf(p, PDFContent::rivoraWithProductionData));
    const int pages = pdfPageCount(path);
    ASSERT_GE(pages, 3);
    // No image was passed, so the tables begin on page 2.
    const QString text = pdfText(path, 2, pages);
    for (const char* header : {"PROJECT DETAILS", "INPUT LIST", "MONITOR MIXES", "EQUIPMENT", "NOTES", "CH",
                               "SOURCE", "MICROPHONE / DI", "STAND", "48V", "QTY", "SUPPLIED BY", "CONTINUED",
                               "Fixture Show", "Fixture Band"})
        EXPECT_TRUE(text.contains(header)) << header;
    // The subtitle counts table pages only, so its total is one less than that of the file: a PDF
    // of 4 pages reads PAGE 1 OF 3. The pattern allows any run of white space around the dot,
    // since text extraction need not keep the exact spacing.
    EXPECT_TRUE(text.contains(
        QRegularExpression(QString("PRODUCTION DATA\\s+\u00B7\\s+PAGE 1 OF %1").arg(pages - 1))));
    // Every input must be found, which also shows that no row is lost where the table goes on to
    // another page.
    for (const InputChannel& row : p.inputs)
        EXPECT_TRUE(text.contains(row.source)) << row.source.toStdString();
    // Carriage returns break lines like line feeds.
    EXPECT_FALSE(text.contains("first line second")) << "CR LF must start a new line";
    for (const char* line : {"first line", "second line", "third line"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    // The stage-plot page carries the header band's title as text.
    EXPECT_TRUE(pdfText(path, 1, 1).contains("Fixture Show"));

    // Every font is the one compiled into the library, embedded.
    const ToolResult fonts = runTool("pdffonts", {path});
    // The first two lines of pdffonts are the column titles and a rule, so mid(2) leaves one row
    // per font.
    const QStringList rows = fonts.out.split('\n', Qt::SkipEmptyParts).mid(2);
    // An empty list would let the loop below pass without having checked a font.
    ASSERT_FALSE(rows.isEmpty());
    for (const QString& row : rows) {
        EXPECT_TRUE(row.contains("DejaVuSans")) << row.toStdString();
        EXPECT_TRUE(row.contains(" yes ")) << row.toStdString();
    }
}

TEST(PdfExport, PlotStaysVectorAndImagesStayLossless)
{
    QTemporaryDir dir;
    // Neighbouring pixels differ in all three channels, so lossy compression would change some of
    // them. The factors keep red and green within a byte: 63 * 4 = 252 and 47 * 5 = 235.
    QImage noise(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    const QString path = writePdf(dir, pdf(RivoraProject::example(), PDFContent::rivoraOnly, noise));
    const ToolResult list = runTool("pdfimages", {"-list", path});
    QStringList fields;
    int shadows = 0;
    // After two heading lines each row describes one raster. The fields used here are 0 page, 1
    // number, 2 type, 3 width, 4 height and 8 encoding.
    for (const QString& row : list.out.split('\n', Qt::SkipEmptyParts).mid(2)) {
        const QStringList f = row.simplified().split(' ');
        if (f[0] == "1") {
            // The plot is drawn as paths and text; the only rasters there are
            // the renderer's small soft-edge masks and the sheet's shadow (one
            // black picture whose mask holds the blur), never a picture of the plot.
            if (f[3].toInt() <= 64 && f[4].toInt() <= 64) continue;
            // A soft mask is listed with the type smask, so the large mask that belongs to the
            // shadow is not counted as a second picture.
            if (f[2] == "image") {
                ++shadows;
                EXPECT_EQ(f[1], "0") << "the shadow is drawn before anything else" << row.toStdString();
            }
        } else {
            // fields stays empty until the first raster after page 1 is met, so a second one fails
            // here.
            EXPECT_TRUE(fields.isEmpty()) << "one image on the presentation page";
            fields = f;
        }
    }
    ASSERT_FALSE(fields.isEmpty()) << list.out.toStdString();
    EXPECT_LE(shadows, 1) << list.out.toStdString();
    // A plot page without any shadow picture is accepted too; its pixels are looked at only when
    // there is one.
    if (shadows == 1) {
        ASSERT_EQ(runTool("pdfimages", {"-png", "-f", "1", "-l", "1", path, dir.filePath("plot")}).exitCode,
                  0);
        // pdfimages numbers its output from 000, and the shadow was checked above to be picture 0.
        // The conversion gives pixels that compare directly with qRgb.
        const QImage shadow = QImage(dir.filePath("plot-000.png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shadow.isNull());
        // Every seventh pixel in both directions is enough to show a picture that is not plain
        // black, and ASSERT stops at the first wrong one instead of reporting thousands.
        for (int y = 0; y < shadow.height(); y += 7)
            for (int x = 0; x < shadow.width(); x += 7)
                ASSERT_EQ(shadow.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    }
    EXPECT_TRUE(pdfText(path, 1, 1).contains("Example")) << "the header title is text";
    EXPECT_EQ(fields[0], "2");    // page
    EXPECT_EQ(fields[3], "64");   // width
    EXPECT_EQ(fields[4], "48");   // height
    EXPECT_NE(fields[8], "jpeg"); // encoding

    // The embedded pixels are the pixels given.
    ASSERT_EQ(runTool("pdfimages", {"-png", "-f", "2", "-l", "2", path, dir.filePath("img")}).exitCode, 0);
    // Numbering starts at 000 again in each run, so the first picture taken from page 2 has this
    // name.
    const QImage extracted(dir.filePath("img-000.png"));
    ASSERT_FALSE(extracted.isNull());
    // The comparison covers the size and every pixel; the format is made equal first, since a PNG
    // may load in another one.
    EXPECT_EQ(extracted.convertToFormat(QImage::Format_RGB32), noise);
}

TEST(PdfExport, PresentationImageIsFittedAndCentred)
{
    struct Case {
        QSize pixels;
        QRectF expected; // points on an A4 page
    };
    // The picture may fill the page less 28 points at the sides and 40 at top and bottom, which is
    // 785.89 by 515.28. A picture of 4000 by 1000 is limited by the width: its height becomes 1000
    // * 785.89 / 4000 = 196.47, and centring puts its top at (595.28 - 196.47) / 2 = 199.4.
    const qreal wideHeight = 1000 * 785.89 / 4000;
    // The second case shows that small pictures are enlarged: 100 by 100 pixels grow to the full
    // height of 515.28 points, with the left edge at (841.89 - 515.28) / 2 = 163.3.
    const Case cases[] = {
        {{4000, 1000}, QRectF(28, (595.28 - wideHeight) / 2, 785.89, wideHeight)},
        {{100, 100}, QRectF((841.89 - 515.28) / 2, 40, 515.28, 515.28)},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = pdf(RivoraProject::newDocument(), PDFContent::rivoraOnly,
                                     filled(c.pixels.width(), c.pixels.height(), Qt::red));
        // The buffer is declared before the document that reads from it and so is destroyed after
        // it.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        ASSERT_EQ(document.pageCount(), 2);
        // Page indexes start at 0 here, so index 1 is the presentation page.
        EXPECT_NEAR(document.pagePointSize(1).width(), 841.89, 0.01);
        const qreal scale = 2;
        // Two pixels per point give a picture of 1684 by 1191 pixels.
        const QImage page = document.render(1, QSize(qRound(841.89 * scale), qRound(595.28 * scale)));
        const QRectF box = colorBox(page, Qt::red, scale);
        // One pixel is half a point, so the tolerances allow for about two pixels of rounding and
        // smoothing at an edge.
        EXPECT_NEAR(box.left(), c.expected.left(), 1.0);
        EXPECT_NEAR(box.top(), c.expected.top(), 1.0);
        EXPECT_NEAR(box.width(), c.expected.width(), 1.5);
        EXPECT_NEAR(box.height(), c.expected.height(), 1.5);
    }
}

// A null image and images with one side of zero all count as no image; none of them may lead to a
// blank second page.
TEST(PdfExport, ImageWithoutPixelsIsNoPresentationPage)
{
    QTemporaryDir dir;
    for (const QImage& empty :
         {QImage(), QImage(0, 10, QImage::Format_RGB32), QImage(10, 0, QImage::Format_ARGB32)})
        EXPECT_EQ(pdfPageCount(writePdf(dir, pdf(RivoraProject::example(), PDFContent::rivoraOnly, empty))),
                  1);
}

// Where the first text of a page sits below the page's top edge, in points,
// as poppler reads it.
qreal firstWordTop(const QString& path, int page)
{
    const QString html =
        runTool("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), path, "-"})
            .out;
    // Captures yMin of the first word element in the output. Being static, the pattern is compiled
    // only once.
    static const QRegularExpression word(R"re(<word xMin="[\d.]+" yMin="([\d.]+)")re");
    const auto match = word.match(html);
    // ASSERT cannot be used in a function that returns a value. Without a match the test is marked
    // as failed and 0 is returned.
    EXPECT_TRUE(match.hasMatch()) << html.toStdString();
    return match.captured(1).toDouble();
}

TEST(PdfExport, PagesAreDrawnFromTheTopOfTheExactMediaBox)
{
    // The writer rounds A4 to 595 points; the drawing must still start at the
    // top of the 595.28-point page, exactly as on Letter paper, whose height
    // needs no rounding.
    QTemporaryDir dir;
    RivoraProject p = productionProject(3);
    p.exportSettings.paperSize = PaperSize::letter;
    const QString letter = writePdf(dir, pdf(p, PDFContent::rivoraWithInputList), "letter.pdf");
    p.exportSettings.paperSize = PaperSize::a4;
    const QString a4 = writePdf(dir, pdf(p, PDFContent::rivoraWithInputList), "a4.pdf");
    // Page 1 is the plot and page 2 the first table page. Starting from the rounded height would
    // move the text by 595.28 - 595 = 0.28 points, well above the tolerance of 0.02.
    for (int page : {1, 2})
        EXPECT_NEAR(firstWordTop(a4, page), firstWordTop(letter, page), 0.02) << page;
    // The production page title is drawn in a box whose top is 28 points down.
    EXPECT_NEAR(firstWordTop(a4, 2), 28, 3);
}

TEST(PdfExport, LongUnbrokenNotesArePaginated)
{
    QTemporaryDir dir;
    RivoraProject p = productionProject(0);
    // 5000 characters without a space offer no place to wrap, so the word must be broken within
    // itself and its lines spread over several pages. The short second note shows that the table
    // goes on after it.
    p.notes = {note("Rider", QString(5000, 'Z')), note("Second", "short")};
    const QString path = writePdf(dir, pdf(p, PDFContent::rivoraWithProductionData));
    const int pages = pdfPageCount(path);
    EXPECT_GE(pages, 3);
    const QString text = pdfText(path, 2, pages);
    // The exact count shows that no character is lost or drawn twice at a line or page break.
    EXPECT_EQ(text.count('Z'), 5000);
    EXPECT_TRUE(text.contains("Second"));
}

TEST(PdfExport, CancelledBeforeOrDuringTheExport)
{
    const RivoraProject p = productionProject(400);
    std::stop_source before;
    // The stop is requested before the call, so the export must end by throwing and not by
    // returning a partial document.
    before.request_stop();
    try {
        RivoraExporter::pdfData(p, {}, PDFContent::rivoraWithProductionData, {}, {before.get_token(), {}});
        // Reached only when nothing was thrown; FAIL records the failure and returns from the
        // test.
        FAIL() << "no error";
    } catch (const RivoraExportError& e) {
        EXPECT_EQ(e, RivoraExportError::cancelled());
        EXPECT_EQ(e.userMessage(), "The export was cancelled.");
    }

    std::stop_source during;
    QList<std::pair<int, int>> progress;
    const auto onPage = [&](int done, int total) {
        progress.append({done, total});
        // Asks for the stop from inside the callback for page 2, which places the cancellation at
        // a known point without any timing.
        if (done == 2) during.request_stop();
    };
    EXPECT_THROW(RivoraExporter::pdfData(p, {}, PDFContent::rivoraWithProductionData, {},
                                         {during.get_token(), onPage}),
                 RivoraExportError);
    // Two entries mean that the export noticed the request before it reported a third page.
    ASSERT_EQ(progress.size(), 2);
    EXPECT_EQ(progress[0].first, 1);
    // The total was above 3, so there was still work left when the export stopped.
    EXPECT_GT(progress[1].second, 3);
}

TEST(PdfExport, RunsOffTheGuiThreadAndReportsEveryPage)
{
    const RivoraProject p = productionProject(200);
    QByteArray fromWorker;
    QList<std::pair<int, int>> progress;
    bool onGuiThread = true;
    std::thread worker([&] {
        // Recorded inside the thread and checked after the join, so the test proves that the
        // export really ran elsewhere.
        onGuiThread = QThread::currentThread() == qApp->thread();
        fromWorker = RivoraExporter::pdfData(p, {}, PDFContent::rivoraWithProductionData, {},
                                             {{}, [&](int done, int total) {
                                                  progress.append({done, total});
                                              }});
    });
    // The worker writes to locals of this test by reference. Joining makes those writes visible
    // here and ends the thread before the locals go away, so no lock is needed.
    worker.join();
    EXPECT_FALSE(onGuiThread);
    QTemporaryDir dir;
    const int pages = pdfPageCount(writePdf(dir, fromWorker));
    // The callback runs once per page, the plot page included, and ends with done equal to total.
    ASSERT_EQ(progress.size(), pages);
    EXPECT_EQ(progress.last(), std::make_pair(pages, pages));
    // The same project exported on the GUI thread must give as many pages, so the thread has no
    // effect on the page count.
    EXPECT_EQ(pdfPageCount(writePdf(dir, pdf(p, PDFContent::rivoraWithProductionData), "gui.pdf")), pages);
}

TEST(PdfExport, FinishingRefusesFilesItDoesNotKnow)
{
    // The inputs are nothing at all, a bare header, a startxref far beyond the end of the data,
    // and a file whose trailer is empty. Each must give an empty optional and not a damaged
    // document.
    for (const char* broken :
         {"", "%PDF-1.4\n", "%PDF-1.4\nstartxref\n99999\n%%EOF",
          "%PDF-1.4\n1 0 obj\nnull\nendobj\nxref\n0 2\ntrailer\n<<>>\nstartxref\n27\n%%EOF"})
        EXPECT_FALSE(pdffinishing::finishedPdf(QByteArray(broken), QSizeF(10, 10)).has_value()) << broken;
}

// The example project's whole document and its pages as pictures, for people
// to look at.
TEST(PdfExport, WritesTheExampleDocumentForReview)
{
    const QString dir = outputDir("pdf");
    RivoraProject example = RivoraProject::example();
    example.metadata.eventDate = QDateTime(QDate(2026, 8, 14), QTime(0, 0), QTimeZone::utc());
    const QString path = dir + "/example-production.pdf";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RivoraExporter::pdfData(example, {}, PDFContent::rivoraWithProductionData));
    // Closing writes out what QFile still buffers; pdftoppm opens the same file next and must find
    // it complete.
    file.close();
    const ToolResult r = runTool("pdftoppm", {"-png", "-r", "110", path, dir + "/example-production-page"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // pdftoppm pads page numbers to the width of the last one, so these names hold for documents
    // of fewer than ten pages.
    EXPECT_TRUE(QFile::exists(dir + "/example-production-page-1.png"));
    EXPECT_TRUE(QFile::exists(dir + "/example-production-page-2.png"));

    RivoraProject big = productionProject(70);
    big.metadata.title = "Long Tour Rider";
    // An unbroken note of 1800 characters puts a cell with many broken lines into the pictures.
    big.notes.append(note("Unbroken", QString(1800, 'Z')));
    const QString bigPath = dir + "/long-tables.pdf";
    QFile bigFile(bigPath);
    ASSERT_TRUE(bigFile.open(QIODevice::WriteOnly));
    bigFile.write(RivoraExporter::pdfData(big, {}, PDFContent::rivoraWithProductionData));
    bigFile.close();
    EXPECT_EQ(runTool("pdftoppm", {"-png", "-r", "80", bigPath, dir + "/long-tables-page"}).exitCode, 0);
}

// The stage's soft shadow outside the sheet, rendered at 4× (288 pixels per
// inch), has no seam: along every line across the shadow no pixel is lighter
// than both of its neighbours one to three pixels away (by 2 grey levels or
// more, above the renderer's rounding). Such a line is where two separately
// drawn parts of a shadow meet. And the shadow is one picture.
TEST(PdfExport, TheStageShadowIsOneSeamlessShape)
{
    // A new document without its grid leaves little on the page besides the sheet, its marker and
    // the shadow, so the grey levels outside the sheet come from the shadow.
    RivoraProject p = RivoraProject::newDocument();
    p.stage.showGrid = false;
    QBuffer buffer;
    buffer.setData(pdf(p, PDFContent::rivoraOnly));
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    ASSERT_EQ(document.pageCount(), 1);
    const qreal scale = 4;
    const QImage page = document.render(0, QSize(qRound(841.89 * scale), qRound(595.28 * scale)))
                            .convertToFormat(QImage::Format_RGB32);
    page.save(outputDir("pdf") + "/stage-shadow-4x.png");

    // The plot is laid out within the page less 28 points on each side, which is 785.89 by 539.28
    // points. The viewport is asked for the sheet's place in that area, so the test follows the
    // renderer's own fitting.
    const QRectF bounds = QRectF(0, 0, 841.89, 595.28).adjusted(28, 28, -28, -28);
    const QRectF sheet =
        StageRenderer::viewport(p, bounds, {false, true, false, 1, {}, SelectionHandleStyle::standard()})
            .stageRect();
    // The shadow lies 4 points lower than the sheet, blurred 21 points out.
    const QRect outer =
        QRectF(sheet.left() - 21, sheet.top() - 17, sheet.width() + 42, sheet.height() + 42).toAlignedRect();
    // The rectangle grows by 2 points on each side and is then aligned to whole points, so that
    // pixels of the outline are not taken for shadow.
    const QRect covered = sheet.adjusted(-2, -2, 2, 2).toAlignedRect(); // the sheet and its outline
    // The "AUDIENCE" marker stands over the middle of the top edge.
    const QRect marker = QRectF(sheet.center().x() - 60, sheet.top() - 26, 120, 24).toAlignedRect();
    const auto grey = [&page](int x, int y) { return qGray(page.pixel(x, y)); };
    // Takes a pixel of the enlarged page and converts it to whole points, since the three
    // rectangles are in points. A grey of 254 or more counts as bare paper, where the shadow has
    // faded out.
    const auto shaded = [&](QPoint point) {
        const QPoint at(int(point.x() / scale), int(point.y() / scale));
        return outer.contains(at) && !covered.contains(at) && !marker.contains(at) &&
               grey(point.x(), point.y()) < 254;
    };
    int seams = 0;
    int checked = 0;
    QPoint first;
    // Walks one row or column. The index keeps 3 steps away from both ends so that before and
    // after stay on the line.
    const auto scan = [&](QPoint start, QPoint step, int length) {
        for (int i = 3; i < length - 3; ++i) {
            const QPoint at = start + step * i;
            for (int d = 1; d <= 3; ++d) {
                const QPoint before = at - step * d;
                const QPoint after = at + step * d;
                // All three points must lie in the visible shadow. A neighbour on the sheet, the
                // marker or bare paper would make an ordinary edge look like a seam.
                if (!shaded(before) || !shaded(after) || !shaded(at)) continue;
                ++checked;
                const int g = grey(at.x(), at.y());
                // Greys of 200, 205, 200 count as a seam, since 205 is at least 202 on both sides.
                // An even slope of 200, 203, 206 does not, because 203 is below 208.
                if (g >= grey(before.x(), before.y()) + 2 && g >= grey(after.x(), after.y()) + 2) {
                    if (seams++ == 0) first = at;
                    // A pixel counts once in each scan, however many of the three distances show
                    // it as lighter.
                    break;
                }
            }
        }
    };
    // From points to pixels: position and size are both multiplied by 4.
    const QRect area(outer.topLeft() * int(scale), outer.size() * int(scale));
    // Rows across the bands above and below the sheet, columns across the
    // bands beside it.
    for (int y = area.top(); y <= area.bottom(); ++y)
        scan({area.left(), y}, {1, 0}, area.width());
    for (int x = area.left(); x <= area.right(); ++x)
        scan({x, area.top()}, {0, 1}, area.height());
    // Guards against an empty success: if the shadow were missing or the rectangles misplaced, few
    // points would be compared and the seam count would be 0 for the wrong reason.
    EXPECT_GT(checked, 100000);
    EXPECT_EQ(seams, 0) << "first at " << first.x() << "," << first.y() << " of the 4x page";

    // Whether parts laid side by side show a seam depends on how a viewer
    // smooths the edges of pictures (the renderers here do not), so the page
    // is also read: with nothing else on it, the shadow is its one picture.
    QTemporaryDir dir;
    const ToolResult list = runTool("pdfimages", {"-list", writePdf(dir, buffer.data())});
    ASSERT_EQ(list.exitCode, 0);
    int pictures = 0;
    // value(2) gives an empty string for a short row instead of reading past its end. Masks have
    // another type and are not counted.
    for (const QString& row : list.out.split('\n', Qt::SkipEmptyParts).mid(2))
        if (row.simplified().split(' ').value(2) == "image") ++pictures;
    EXPECT_EQ(pictures, 1) << list.out.toStdString();
}
