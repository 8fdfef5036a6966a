/*
 * Reads the media box of a PDF's first page from raw bytes, from well-formed files, hand-made
 * broken ones and a stored corpus. A readable box comes back as a rectangle; cyclic, malformed or
 * very large structures must end with no box, without an exception or endless work.
 */
#include "PdfPageBox.h"

#include <RivoraCore/DocumentValidation.h>
#include <TarveloTestSupport/ImageFixtures.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using rivora::detail::pdfFirstPageMediaBox;
using namespace rivora::testing;

TEST(PdfPageBox, ReadsTheFirstPageMediaBox)
{
    const std::optional<QRectF> written = pdfFirstPageMediaBox(qtPdf(595, 842));
    ASSERT_TRUE(written);
    EXPECT_NEAR(written->width(), 595, 0.5);
    EXPECT_NEAR(written->height(), 842, 0.5);

    // PDF gives two corners and QRectF a position and a size, so [10 20 110 70] is 100 wide and 50
    // high. Neither the crop box nor the rotation changes the result.
    EXPECT_EQ(pdfFirstPageMediaBox(onePagePdf("/MediaBox [10 20 110 70] /CropBox [0 0 5 5] /Rotate 90")),
              QRectF(10, 20, 100, 50));
    // The same corners in reverse order give the same rectangle.
    EXPECT_EQ(pdfFirstPageMediaBox(onePagePdf("/MediaBox [110 70 10 20]")), QRectF(10, 20, 100, 50));
    EXPECT_EQ(pdfFirstPageMediaBox(compressedPagePdf("[0 0 300 200]")), QRectF(0, 0, 300, 200));
}

TEST(PdfPageBox, FollowsThePageTree)
{
    // The first page sits below an empty branch; its box is inherited from
    // the tree and given through references.
    const QByteArray pdf = handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 /MediaBox 6 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 4 0 R % a comment\n >>",
        "[0 0 7 0 R 400]",
        "612",
    });
    // Objects are numbered from 1 in list order. The box is object 6, where "7 0 R" stands for the
    // single number 612, which leaves four numbers: 0, 0, 612 and 400.
    EXPECT_EQ(pdfFirstPageMediaBox(pdf), QRectF(0, 0, 612, 400));

    // A later definition of an object (an incremental update) wins.
    const QByteArray updated = onePagePdf("/MediaBox [0 0 100 100]") +
                               "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 250 125] >>\nendobj\n";
    // The appended object 3 replaces the page and its 100 by 100 box, although no cross-reference
    // table follows it.
    EXPECT_EQ(pdfFirstPageMediaBox(updated), QRectF(0, 0, 250, 125));
}

TEST(PdfPageBox, HostileStructuresEndWithoutABox)
{
    // After the two files without objects come nodes that are their own descendants, and
    // references that lead only to each other. Then come boxes with too few numbers, a string, or
    // 1e999, which is beyond a double. The 100000 open brackets would exhaust the stack if each
    // level were a recursive call.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("%PDF-1.7\n"),
        QByteArray("%PDF-1.7\n/Root 1 0 R\n1 0 obj << /Pages 1 0 R /Kids [1 0 R] >> endobj"),
        handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] >>",
                     "<< /Type /Pages /Kids [2 0 R] >>"}),
        handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "3 0 R", "2 0 R"}),
        onePagePdf("/MediaBox [0 0 100]"),
        onePagePdf("/MediaBox [0 0 (a) 100]"),
        onePagePdf("/MediaBox [0 0 1e999 100]"),
        onePagePdf("/MediaBox " + QByteArray(100000, '[')),
        onePagePdf("/MediaBox " + QByteArray(100000, '(')),
        handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /ObjStm /N 99999 /First 0 "
                                                          "/Filter /FlateDecode >>\nstream\nxx\nendstream"}),
    };
    for (const QByteArray& pdf : cases)
        EXPECT_FALSE(pdfFirstPageMediaBox(pdf)) << pdf.left(120).toStdString();
}

// Many page-tree nodes sharing one large list of kids: the search gives up
// after a bounded amount of work instead of parsing the list once per node.
TEST(PdfPageBox, SharedKidsListEndsTheSearch)
{
    constexpr int nodes = 20000;
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R >>"};
    // The catalog, the root node and this list are objects 1 to 3, so the kids are objects 4 to
    // 20003.
    QByteArray kids = "[";
    for (int i = 0; i < nodes; ++i)
        kids += QByteArray::number(i + 4) + " 0 R ";
    objects.append(kids + "]");
    // Each node leads back to the same list and none is a page. Parsing the list once per node
    // would mean 400 million references.
    for (int i = 0; i < nodes; ++i)
        objects.append("<< /Type /Pages /Kids 3 0 R >>");
    EXPECT_FALSE(pdfFirstPageMediaBox(handMadePdf(objects)));
}

// Replays the fuzz corpus of the media box reader, and passes each input on
// to the whole PDF check.
TEST(PdfPageBox, FuzzCorpusReplays)
{
    const QDir corpus(QStringLiteral(TARVELO_TEST_SOURCE_DIR "/../../fuzz/corpus/pdf-page-box"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // A wrong path would otherwise let the test pass without reading a file.
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    int boxes = 0;
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        if (const std::optional<QRectF> box = pdfFirstPageMediaBox(bytes)) {
            ++boxes;
            EXPECT_TRUE(box->width() >= 0 && box->height() >= 0) << name.toStdString();
        }
        // The check may refuse an input, but with this exception alone; another type would fail
        // the test.
        try {
            rivora::EmbeddedAssetSafety::validate(bytes, QStringLiteral("application/pdf"));
        } catch (const rivora::DocumentValidationError&) {
        }
    }
    // Makes sure that the size check above ran at least once.
    EXPECT_GT(boxes, 0);
}
