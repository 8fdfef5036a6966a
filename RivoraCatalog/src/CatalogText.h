#pragma once

#include <QString>
#include <QStringList>

namespace rivora::catalogtext {

// Identifiers compare as texts with canonically equivalent sequences counting
// as equal: keys and arguments are brought to NFC before they are compared.
QString canonicalIdentifier(const QString& text);

// Letters, marks and numbers in the Unicode sense.
bool isAlphanumeric(char32_t scalar);

// Lower case by the Unicode default mapping, independent of the locale.
QString lowercased(const QString& text);

// The identifier slug of a display name: lower case, every run of other
// characters than letters, marks and digits turned into one hyphen, no hyphen
// at either end.
QString slug(const QString& name);

// The form in which search texts are compared: canonically decomposed, case
// folded and without non-spacing marks, so that comparison ignores case and
// diacritics.
QString searchFolded(const QString& text);

// Number of user-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);

// A library search text split into its tokens, each kept in folded form
// together with whether it must match a whole word.
class SearchQuery {
public:
    explicit SearchQuery(const QString& search);

    bool isEmpty() const { return m_tokens.isEmpty(); }
    // Whether every token is found in the haystack built from these texts.
    bool matches(const QString& name, const QString& categoryTitle, const QStringList& aliases) const;

private:
    struct Token {
        QString folded;
        bool wholeWord;
    };
    QList<Token> m_tokens;
};

} // namespace rivora::catalogtext
