#pragma once

// Small image and PDF files made in memory for the image checks.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace rivora::testing {

// Pixels of the area both images cover that differ by more than a little in
// any channel.
inline int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8)
                ++count;
        }
    return count;
}

inline quint32 crc32Of(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32Of(type + data), crc.data());
    return chunk + crc;
}

// A PNG whose header declares width × height but which holds no picture
// data: enough for header checks, far too little to decode.
inline QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 0; // greyscale
    // One compressed empty row: the header is complete, the picture is not.
    const QByteArray data = qCompress(QByteArray(2, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", data) +
           pngChunk("IEND", {});
}

// `image` encoded as `format` ("PNG", "JPEG", "BMP", ...).
inline QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A real, decodable PNG.
inline QByteArray pngImage(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return encodedImage(image, "PNG");
}

// A PDF written by Qt with one page of the given size in points.
inline QByteArray qtPdf(double widthPoints, double heightPoints)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(widthPoints, heightPoints), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.drawRect(10, 10, 100, 100);
    }
    return bytes;
}

// A hand-made PDF whose object i + 1 has the body objects[i]; object 1 must
// be the catalogue.
inline QByteArray handMadePdf(const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.5\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// One page whose dictionary holds the given entries (a media box, a crop
// box, a rotation).
inline QByteArray onePagePdf(const QByteArray& pageEntries)
{
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>",
    });
}

// The same, with the page tree and page stored in a compressed object stream
// and the media box inherited from the page tree.
inline QByteArray compressedPagePdf(const QByteArray& mediaBox)
{
    const QByteArray pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox " + mediaBox + " >>";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R >>";
    const QByteArray header = "2 0 3 " + QByteArray::number(pages.size() + 1) + " ";
    const QByteArray plain = header + pages + " " + page;
    const QByteArray compressed = qCompress(plain).mid(4); // qCompress prefixes the length
    const QByteArray objectStream = "<< /Type /ObjStm /N 2 /First " + QByteArray::number(header.size()) +
                                    " /Filter /FlateDecode /Length " + QByteArray::number(compressed.size()) +
                                    " >>\nstream\n" + compressed + "\nendstream";
    // Objects 2 and 3 live in the stream (object 4); a cross-reference
    // stream (object 5) lists them as compressed entries.
    QByteArray out = "%PDF-1.5\n";
    const qsizetype catalogOffset = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype streamOffset = out.size();
    out += "4 0 obj\n" + objectStream + "\nendobj\n";
    const qsizetype xrefOffset = out.size();
    auto entry = [](int type, quint32 field2, quint16 field3) {
        QByteArray bytes(7, '\0');
        bytes[0] = static_cast<char>(type);
        qToBigEndian<quint32>(field2, bytes.data() + 1);
        qToBigEndian<quint16>(field3, bytes.data() + 5);
        return bytes;
    };
    const QByteArray table = entry(0, 0, 65535) + entry(1, static_cast<quint32>(catalogOffset), 0) +
                             entry(2, 4, 0) + entry(2, 4, 1) +
                             entry(1, static_cast<quint32>(streamOffset), 0) +
                             entry(1, static_cast<quint32>(xrefOffset), 0);
    out += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " +
           QByteArray::number(table.size()) + " >>\nstream\n" + table + "\nendstream\nendobj\n";
    out += "startxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return out;
}

} // namespace rivora::testing
