/*
 * Rebuilds a finished PDF in one pass over its bytes. The cross-reference table at the end is read
 * first, its entries are turned into byte ranges sorted by position, and each object is then
 * copied, patched where needed, into a new buffer. Since patches change lengths, every object's
 * new offset is noted while copying and a new table is written from those notes. Any departure
 * from the expected layout returns nothing instead of a half-patched file.
 */
#include "PdfFinishing.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace rivora::pdffinishing {

namespace {

struct XrefEntry {
    qint64 offset = 0;
    QByteArray generation;
    bool inUse = false;
};

// A half-open byte range, from the object's header up to the next object or the table.
struct ObjectSpan {
    int number;
    qint64 begin;
    qint64 end;
};

QByteArray pointNumber(qreal value)
{
    // Four decimals are written, then the needless ones dropped: 841.89 goes from "841.8900" to
    // "841.89", and 600 from "600.0000" to "600". The point stops the loop, so zeros before it
    // survive.
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text;
}

// The part of an object before its stream data, if it has any.
qsizetype dictionaryEnd(const QByteArray& object)
{
    // Callers edit only the bytes before this position, so binary stream data is never searched or
    // changed.
    const qsizetype stream = object.indexOf("stream");
    return stream < 0 ? object.size() : stream;
}

} // namespace

std::optional<QByteArray> finishedPdf(const QByteArray& written, const QSizeF& mediaBox)
{
    const qsizetype startxref = written.lastIndexOf("startxref");
    if (startxref < 0) return std::nullopt;
    bool ok = false;
    const qint64 xrefOffset = written.mid(startxref + 9, written.indexOf("%%EOF", startxref) - startxref - 9)
                                  .trimmed()
                                  .toLongLong(&ok);
    // The offset must lie before the startxref keyword and really point at a table.
    if (!ok || xrefOffset <= 0 || xrefOffset >= startxref || !written.mid(xrefOffset).startsWith("xref"))
        return std::nullopt;

    // The writer's table is one subsection starting at object 0.
    const qsizetype trailerAt = written.indexOf("trailer", xrefOffset);
    if (trailerAt < 0) return std::nullopt;
    const QList<QByteArray> xrefLines = written.mid(xrefOffset, trailerAt - xrefOffset).split('\n');
    if (xrefLines.size() < 2) return std::nullopt;
    const QList<QByteArray> subsection = xrefLines[1].simplified().split(' ');
    // The entry index is used as the object number below, which holds only for a table that starts
    // at 0.
    if (subsection.size() != 2 || subsection[0] != "0") return std::nullopt;
    const int objectCount = subsection[1].toInt(&ok);
    if (!ok || objectCount < 1 || xrefLines.size() < objectCount + 2) return std::nullopt;
    QList<XrefEntry> entries;
    for (int i = 0; i < objectCount; ++i) {
        const QList<QByteArray> fields = xrefLines[i + 2].simplified().split(' ');
        if (fields.size() != 3) return std::nullopt;
        XrefEntry entry{fields[0].toLongLong(&ok), fields[1], fields[2] == "n"};
        // Free entries skip the range check, because their first field is not a byte position.
        if (!ok || (entry.inUse && (entry.offset <= 0 || entry.offset >= xrefOffset))) return std::nullopt;
        entries.append(entry);
    }

    QByteArray trailer = written.mid(trailerAt, startxref - trailerAt);
    int infoObject = -1;
    static const QRegularExpression infoReference(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R\\s*"));
    // Latin-1 maps each byte to one character, so match positions are also valid byte positions in
    // the trailer.
    if (const auto match = infoReference.match(QString::fromLatin1(trailer)); match.hasMatch()) {
        infoObject = match.captured(1).toInt();
        trailer.remove(match.capturedStart(), match.capturedLength());
    }

    QList<ObjectSpan> spans;
    for (int i = 0; i < objectCount; ++i)
        if (entries[i].inUse) spans.append({i, entries[i].offset, 0});
    if (spans.isEmpty()) return std::nullopt;
    // Object numbers need not follow file order, and an object's end is known only from its
    // neighbour in the file.
    std::sort(spans.begin(), spans.end(),
              [](const ObjectSpan& a, const ObjectSpan& b) { return a.begin < b.begin; });
    for (qsizetype i = 0; i < spans.size(); ++i)
        spans[i].end = i + 1 < spans.size() ? spans[i + 1].begin : xrefOffset;

    static const QRegularExpression mediaBoxPattern(QStringLiteral("/MediaBox\\s*\\[[^\\]]*\\]"));
    const QByteArray exactBox =
        "/MediaBox [0 0 " + pointNumber(mediaBox.width()) + ' ' + pointNumber(mediaBox.height()) + ']';

    QByteArray result = written.left(spans.first().begin);
    result.reserve(written.size());
    for (const ObjectSpan& span : spans) {
        // Must be taken before the object is appended: the current length is where it will start.
        entries[span.number].offset = result.size();
        QByteArray object = written.mid(span.begin, span.end - span.begin);
        const QByteArray header = QByteArray::number(span.number) + " 0 obj";
        if (!object.startsWith(header)) return std::nullopt;
        if (span.number == infoObject) {
            // The object is emptied, not removed, so that the numbers and the count in the table
            // stay valid.
            object = header + "\nnull\nendobj\n";
        } else {
            const qsizetype end = dictionaryEnd(object);
            QString dictionary = QString::fromLatin1(object.left(end));
            if (dictionary.contains(QLatin1String("/MediaBox"))) {
                dictionary.replace(mediaBoxPattern, QString::fromLatin1(exactBox));
                object = dictionary.toLatin1() + object.mid(end);
            }
        }
        result += object;
    }

    const qint64 newXrefOffset = result.size();
    result += "xref\n0 " + QByteArray::number(objectCount) + '\n';
    // Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter, a
    // space and the line feed.
    for (const XrefEntry& entry : entries)
        result += QByteArray::number(entry.offset).rightJustified(10, '0') + ' ' +
                  entry.generation.rightJustified(5, '0') + (entry.inUse ? " n \n" : " f \n");
    result += trailer;
    if (!result.endsWith('\n')) result += '\n';
    result += "startxref\n" + QByteArray::number(newXrefOffset) + "\n%%EOF\n";
    return result;
}

} // namespace rivora::pdffinishing
