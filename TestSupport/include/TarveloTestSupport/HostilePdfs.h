#pragma once

// PDF files made to hurt their reader: page trees that loop, nest or branch
// without end, and files whose reading costs grow with the square of their
// size in a careless reader.

#include <TarveloTestSupport/ImageFixtures.h>

namespace rivora::testing {

// A page-tree node that lists itself among its kids.
inline QByteArray selfListingPageTree()
{
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
}

// A node that lists its own parent, after a real page.
inline QByteArray parentListingPageTree()
{
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    });
}

// The root node, then `levels` nested nodes below it, the last one a page of
// 100 × 100 points.
inline QByteArray pageTreeChain(int levels)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int level = 0; level < levels; ++level)
        objects.append("<< /Type /Pages /Kids [" + QByteArray::number(level + 3) + " 0 R] /Count 1 >>");
    objects.append("<< /Type /Page /MediaBox [0 0 100 100] >>");
    return handMadePdf(objects);
}

// `levels` nodes, each listing the next one twice: a small file whose tree,
// read as a tree, has 2^levels pages.
inline QByteArray sharedPageTree(int levels)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int level = 0; level < levels; ++level) {
        const QByteArray next = QByteArray::number(level + 3) + " 0 R";
        objects.append("<< /Type /Pages /Kids [" + next + " " + next + "] /Count 2 >>");
    }
    objects.append("<< /Type /Page /MediaBox [0 0 100 100] >>");
    return handMadePdf(objects);
}

// One node with `pages` pages given in place in its list of kids.
inline QByteArray widePageTree(int pages)
{
    QByteArray kids;
    kids.reserve(pages * 19);
    for (int page = 0; page < pages; ++page)
        kids += "<< /Type /Page >> ";
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /MediaBox [0 0 100 100] /Count " + QByteArray::number(pages) + " /Kids [" + kids +
            "] >>",
    });
}

// A valid one-page file followed, after its end, by "/Root (" until it has
// about `bytes` bytes.
inline QByteArray unclosedRootsAfterEnd(qsizetype bytes)
{
    QByteArray pdf = onePagePdf("/MediaBox [0 0 300 200]");
    const QByteArray junk = "/Root (";
    pdf.reserve(bytes + junk.size());
    while (pdf.size() < bytes)
        pdf += junk;
    return pdf;
}

// A file whose page lives in an object stream, followed by object-stream
// headers that no "endstream" ever closes, until it has about `bytes` bytes.
inline QByteArray objectStreamsWithoutEnd(qsizetype bytes)
{
    QByteArray pdf = compressedPagePdf("[0 0 300 200]");
    pdf.reserve(bytes + 100);
    for (int number = 10; pdf.size() < bytes; ++number)
        pdf += QByteArray::number(number) +
               " 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode >>\nstream\n";
    return pdf;
}

// One page whose media box holds about `bytes` bytes of numbers.
inline QByteArray hugeMediaBox(qsizetype bytes)
{
    QByteArray numbers;
    numbers.reserve(bytes + 2);
    while (numbers.size() < bytes)
        numbers += "0 ";
    return onePagePdf("/MediaBox [0 0 100 100 " + numbers + "]");
}

} // namespace rivora::testing
