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

// The texts between runs of characters for which isSeparator holds.
template <class Pred> QStringList splitWhere(const QString& text, Pred isSeparator)
{
    QStringList pieces;
    QString current;
    forEachScalar(text, [&](char32_t scalar) {
        if (isSeparator(scalar)) {
            if (!current.isEmpty()) pieces.append(std::exchange(current, QString()));
        } else {
            appendScalar(current, scalar);
        }
    });
    if (!current.isEmpty()) pieces.append(current);
    return pieces;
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
    return splitWhere(lowercased(name), [](char32_t scalar) { return !isAlphanumeric(scalar); })
        .join(QLatin1Char('-'));
}

QString searchFolded(const QString& text)
{
    if (isAscii(text)) return text.toCaseFolded();
    QString folded;
    // Decompose, fold case, decompose again (folding can produce composed
    // characters), then drop the non-spacing marks that carry the diacritics.
    const QString decomposed =
        text.normalized(QString::NormalizationForm_D).toCaseFolded().normalized(QString::NormalizationForm_D);
    folded.reserve(decomposed.size());
    forEachScalar(decomposed, [&](char32_t scalar) {
        if (QChar::category(scalar) != QChar::Mark_NonSpacing) appendScalar(folded, scalar);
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

    const QString foldedHaystack = searchFolded(haystack);
    QStringList foldedWords;
    bool wordsBuilt = false;
    for (const Token& token : m_tokens) {
        if (!token.wholeWord) {
            if (!foldedHaystack.contains(token.folded)) return false;
            continue;
        }
        if (!wordsBuilt) {
            for (const QString& word : splitWhere(haystack, [](char32_t s) { return !isAlphanumeric(s); }))
                foldedWords.append(searchFolded(word));
            wordsBuilt = true;
        }
        if (!foldedWords.contains(token.folded)) return false;
    }
    return true;
}

} // namespace rivora::catalogtext
