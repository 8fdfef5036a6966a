#include "CatalogText.h"

#include <QChar>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace rivora::catalogtext {

namespace {

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

bool isSeparatorSpace(char32_t scalar)
{
    // Unicode white space, line breaks included.
    return QChar::isSpace(scalar);
}

// Calls f for every Unicode scalar of the text; an unpaired surrogate comes
// through as itself.
template <class F> void forEachScalar(QStringView text, F&& f)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            f(char32_t(c.unicode()));
        }
    }
}

void appendScalar(QString& out, char32_t scalar)
{
    if (QChar::requiresSurrogates(scalar)) {
        out.append(QChar(QChar::highSurrogate(scalar)));
        out.append(QChar(QChar::lowSurrogate(scalar)));
    } else {
        out.append(QChar(char16_t(scalar)));
    }
}

// Calls onPiece for each text between runs of characters for which
// isSeparator holds; empty pieces are dropped.
template <class Pred, class F> void forEachPiece(QStringView text, Pred isSeparator, F&& onPiece)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size;) {
        const QChar c = text[i];
        char32_t scalar = c.unicode();
        qsizetype width = 1;
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(c, text[i + 1]);
            width = 2;
        }
        if (isSeparator(scalar)) {
            if (i > start) onPiece(text.sliced(start, i - start));
            start = i + width;
        }
        i += width;
    }
    if (size > start) onPiece(text.sliced(start, size - start));
}

template <class Pred> QStringList splitWhere(QStringView text, Pred isSeparator)
{
    QStringList pieces;
    forEachPiece(text, isSeparator, [&](QStringView piece) { pieces.append(piece.toString()); });
    return pieces;
}

bool isNotAlphanumeric(char32_t scalar)
{
    return !isAlphanumeric(scalar);
}

} // namespace

QString canonicalIdentifier(const QString& text)
{
    // ASCII text is already in every normal form; built-in identifiers are ASCII.
    if (isAscii(text)) return text;
    return text.normalized(QString::NormalizationForm_C);
}

bool isAlphanumeric(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString lowercased(const QString& text)
{
    // QString::toLower applies the full Unicode mapping and ignores the locale.
    return text.toLower();
}

QString slug(const QString& name)
{
    return splitWhere(lowercased(name), isNotAlphanumeric).join(QLatin1Char('-'));
}

QString searchFolded(const QString& text)
{
    {
        // ASCII only needs its capitals lowered; anything else takes the full path.
        QString ascii(text.size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(ascii.data());
        bool isPlainAscii = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                isPlainAscii = false;
                break;
            }
            *out++ = (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
        }
        if (isPlainAscii) return ascii;
    }
    QString folded;
    // Decompose, fold case, decompose again (folding can produce composed
    // characters), then drop the non-spacing marks that carry the diacritics.
    const QString decomposed =
        text.normalized(QString::NormalizationForm_D).toCaseFolded().normalized(QString::NormalizationForm_D);
    folded.reserve(decomposed.size());
    forEachScalar(decomposed, [&](char32_t scalar) {
        if (QChar::category(scalar) == QChar::Mark_NonSpacing) return;
        // QString folds one character to one; these Latin letters fold to
        // several, so that "STRASSE" finds "Straße".
        switch (scalar) {
        case 0x00DF: // sharp s (capital sharp s folds to it first)
            folded += QLatin1String("ss");
            return;
        case 0xFB00:
            folded += QLatin1String("ff");
            return;
        case 0xFB01:
            folded += QLatin1String("fi");
            return;
        case 0xFB02:
            folded += QLatin1String("fl");
            return;
        case 0xFB03:
            folded += QLatin1String("ffi");
            return;
        case 0xFB04:
            folded += QLatin1String("ffl");
            return;
        case 0xFB05:
        case 0xFB06:
            folded += QLatin1String("st");
            return;
        default:
            appendScalar(folded, scalar);
        }
    });
    return folded;
}

qsizetype graphemeCount(const QString& text)
{
    // Search tokens never hold line breaks, so ASCII text has one character per unit.
    if (isAscii(text)) return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

SearchQuery::SearchQuery(const QString& search)
{
    for (const QString& token : splitWhere(search, isSeparatorSpace))
        m_tokens.append(Token{searchFolded(token), graphemeCount(token) <= 2});
}

bool SearchQuery::matches(const QString& name, const QString& categoryTitle, const QStringList& aliases) const
{
    if (m_tokens.isEmpty()) return true;
    QString haystack = name + QLatin1Char(' ') + categoryTitle;
    for (const QString& alias : aliases)
        haystack += QLatin1Char(' ') + alias;

    // Folding keeps letters, marks and digits apart from everything else, so
    // the words of the folded haystack are the folded words.
    const QString folded = searchFolded(haystack);
    for (const Token& token : m_tokens) {
        if (!token.wholeWord) {
            if (!folded.contains(token.folded)) return false;
            continue;
        }
        bool found = false;
        forEachPiece(folded, isNotAlphanumeric,
                     [&](QStringView word) { found = found || word == token.folded; });
        if (!found) return false;
    }
    return true;
}

} // namespace rivora::catalogtext
