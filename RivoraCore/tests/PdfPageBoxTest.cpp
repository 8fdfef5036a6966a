#include "PdfPageBox.h"
#include <TarveloTestSupport/HostilePdfs.h>

#include <RivoraCore/DocumentValidation.h>
#include <TarveloTestSupport/ImageFixtures.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using rivora::detail::pdfFirstPageMediaBox;
using rivora::detail::PdfPageTreeCheck;
using rivora::detail::readPdfFirstPage;
using namespace rivora::testing;

TEST(PdfPageBox, ReadsTheFirstPageMediaBox)
{
    const std::optional<QRectF> written = pdfFirstPageMediaBox(qtPdf(595, 842));
    ASSERT_TRUE(written);
    EXPECT_NEAR(written->width(), 595, 0.5);
    EXPECT_NEAR(written->height(), 842, 0.5);

    EXPECT_EQ(pdfFirstPageMediaBox(onePagePdf("/MediaBox [10 20 110 70] /CropBox [0 0 5 5] /Rotate 90")),
              QRectF(10, 20, 100, 50));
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
    EXPECT_EQ(pdfFirstPageMediaBox(pdf), QRectF(0, 0, 612, 400));

    // A later definition of an object (an incremental update) wins.
    const QByteArray updated = onePagePdf("/MediaBox [0 0 100 100]") +
                               "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 250 125] >>\nendobj\n";
    EXPECT_EQ(pdfFirstPageMediaBox(updated), QRectF(0, 0, 250, 125));
}

TEST(PdfPageBox, HostileStructuresEndWithoutABox)
{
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

// Trees on which the PDF engine spins without end are refused here, before
// the engine could see them; trees up to the bounds are read.
TEST(PdfPageBox, PageTreeBounds)
{
    using rivora::detail::maximumPageTreeDepth;
    using rivora::detail::maximumPageTreeNodes;
    struct TreeCase {
        const char* name;
        QByteArray pdf;
        PdfPageTreeCheck expected;
    };
    const TreeCase cases[] = {
        {"node listing itself", selfListingPageTree(), PdfPageTreeCheck::refused},
        {"node listing its parent", parentListingPageTree(), PdfPageTreeCheck::refused},
        {"chain of 2000 nodes", pageTreeChain(2000), PdfPageTreeCheck::refused},
        {"chain one level too deep", pageTreeChain(maximumPageTreeDepth + 1), PdfPageTreeCheck::refused},
        {"chain as deep as allowed", pageTreeChain(maximumPageTreeDepth), PdfPageTreeCheck::pageFound},
        {"node listed twice, 40 levels", sharedPageTree(40), PdfPageTreeCheck::refused},
        {"node listed twice, 1 level", sharedPageTree(1), PdfPageTreeCheck::refused},
        {"one kid too many", widePageTree(maximumPageTreeNodes + 1), PdfPageTreeCheck::refused},
        {"as many kids as allowed", widePageTree(maximumPageTreeNodes), PdfPageTreeCheck::pageFound},
        {"no catalogue", QByteArray("%PDF-1.7\n1 0 obj << >> endobj"), PdfPageTreeCheck::unreadable},
        {"a tree without pages",
         handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
         PdfPageTreeCheck::unreadable},
    };
    for (const TreeCase& c : cases) {
        const rivora::detail::PdfFirstPage page = readPdfFirstPage(c.pdf);
        EXPECT_EQ(page.check, c.expected) << c.name;
        if (c.expected == PdfPageTreeCheck::pageFound) {
            EXPECT_EQ(page.mediaBox, QRectF(0, 0, 100, 100)) << c.name;
        }
    }
}

// Files that cost a careless reader time or memory in proportion to the
// square of their size, or many times their size: each is read to its
// answer (the ctest time limit stands for the bound; the benchmark measures
// the largest file).
TEST(PdfPageBox, CostlyFilesAreReadToTheirAnswer)
{
    constexpr qsizetype size = 2 * 1024 * 1024;
    const rivora::detail::PdfFirstPage roots = readPdfFirstPage(unclosedRootsAfterEnd(size));
    EXPECT_EQ(roots.check, PdfPageTreeCheck::pageFound);
    EXPECT_EQ(roots.mediaBox, QRectF(0, 0, 300, 200));

    const rivora::detail::PdfFirstPage streams = readPdfFirstPage(objectStreamsWithoutEnd(size));
    EXPECT_EQ(streams.check, PdfPageTreeCheck::pageFound);
    EXPECT_EQ(streams.mediaBox, QRectF(0, 0, 300, 200));

    const rivora::detail::PdfFirstPage numbers = readPdfFirstPage(hugeMediaBox(size));
    EXPECT_EQ(numbers.check, PdfPageTreeCheck::pageFound);
    EXPECT_FALSE(numbers.mediaBox);
    EXPECT_TRUE(numbers.mediaBoxMalformed);
}

// Many page-tree nodes sharing one large list of kids: the search gives up
// after a bounded amount of work instead of parsing the list once per node.
TEST(PdfPageBox, SharedKidsListEndsTheSearch)
{
    constexpr int nodes = 20000;
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R >>"};
    QByteArray kids = "[";
    for (int i = 0; i < nodes; ++i)
        kids += QByteArray::number(i + 4) + " 0 R ";
    objects.append(kids + "]");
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
        try {
            rivora::EmbeddedAssetSafety::validate(bytes, QStringLiteral("application/pdf"));
        } catch (const rivora::DocumentValidationError&) {
        }
    }
    EXPECT_GT(boxes, 0);
}
