/*
 * Parses version texts into a list of core numbers and a list of pre-release identifiers, and
 * orders the results. Parsing strips the text from the outside in: white space, one leading "v",
 * build metadata, then the pre-release part, which leaves the core. Any malformed part makes the
 * whole parse return nothing. Build metadata is checked but not stored, so it has no say in the
 * ordering.
 */
#include <RivoraUpdate/SemanticVersion.h>

#include <algorithm>
#include <limits>

namespace rivora {

namespace {

// The range test keeps to ASCII on purpose: the digit arithmetic in wholeNumber relies on it.
// Empty text fails, which is how "1..2" and a bare "v" are refused.
bool isAsciiDigits(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Decimal digits with an optional leading "-", in the signed 64-bit range.
std::optional<qint64> wholeNumber(QStringView text, bool allowsSign)
{
    const bool negative = allowsSign && text.startsWith(u'-');
    const QStringView digits = negative ? text.mid(1) : text;
    if (!isAsciiDigits(digits)) return std::nullopt;
    // Accumulate towards the negative end so that the minimum fits too.
    qint64 value = 0;
    for (QChar c : digits) {
        const int digit = c.unicode() - u'0';
        // The division truncates towards zero, so this stops exactly the step that would pass the
        // minimum: at -922337203685477580 a further 8 still fits, while a 9 gives a bound of
        // -922337203685477579 and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so negating it would overflow.
        if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

bool isIdentifierCharacter(char32_t c)
{
    if (c == U'-') return true;
    switch (QChar::category(c)) {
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

bool isBuildMetadataCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' ||
           c == u'-';
}

// Compares texts by Unicode scalar values after canonical normalisation.
int compareTexts(const QString& a, const QString& b)
{
    // Comparing UTF-16 units instead would put U+20000, stored as surrogates from 0xD840, before
    // U+FF21.
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())) return -1;
    if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end())) return 1;
    return 0;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& input)
{
    QString text = input.trimmed();
    if (text.startsWith(u'v') || text.startsWith(u'V')) text.remove(0, 1);

    // Metadata goes before the search for "-", as it may hold hyphens itself: "1.0+a-b" has no
    // pre-release part. Nothing after the "+" is accepted too.
    const qsizetype plus = text.indexOf(u'+');
    if (plus >= 0) {
        const QStringView metadata = QStringView(text).mid(plus + 1);
        if (!std::all_of(metadata.begin(), metadata.end(), isBuildMetadataCharacter)) return std::nullopt;
        text.truncate(plus);
    }

    // Only the first hyphen separates; later ones belong to identifiers, so "1.0-rc-1" yields
    // "rc-1" and "1.0--1" the number -1.
    const qsizetype dash = text.indexOf(u'-');
    const QString coreText = dash >= 0 ? text.left(dash) : text;

    SemanticVersion version;
    for (const QString& part : coreText.split(u'.')) {
        const std::optional<qint64> value = wholeNumber(part, false);
        if (!value) return std::nullopt;
        version.core.append(*value);
    }

    if (dash >= 0) {
        for (const QString& identifier : text.mid(dash + 1).split(u'.')) {
            if (identifier.isEmpty()) return std::nullopt;
            const QList<uint> scalars = identifier.toUcs4();
            if (!std::all_of(scalars.begin(), scalars.end(), [](uint c) { return isIdentifierCharacter(c); }))
                return std::nullopt;
            // Digits beyond the 64-bit range are kept as text here, whereas in the core they fail
            // the parse.
            if (const std::optional<qint64> number = wholeNumber(identifier, true))
                version.prerelease.append(*number);
            else
                version.prerelease.append(identifier);
        }
    }

    // "1.2.0" and "1.2" end up with the same core; one number always stays, so "0.0" becomes 0.
    while (version.core.size() > 1 && version.core.last() == 0)
        version.core.removeLast();
    return version;
}

bool SemanticVersion::operator<(const SemanticVersion& other) const
{
    const qsizetype length = std::max(core.size(), other.core.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 a = i < core.size() ? core[i] : 0;
        const qint64 b = i < other.core.size() ? other.core[i] : 0;
        if (a != b) return a < b;
    }
    // With equal cores a release comes after its pre-releases: "1.0-rc" < "1.0".
    if (prerelease.isEmpty()) return false;
    if (other.prerelease.isEmpty()) return true;

    const qsizetype shared = std::min(prerelease.size(), other.prerelease.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const Identifier& a = prerelease[i];
        const Identifier& b = other.prerelease[i];
        if (a == b) continue;
        const qint64* x = std::get_if<qint64>(&a);
        const qint64* y = std::get_if<qint64>(&b);
        if (x && y) return *x < *y;
        if (x || y) return x != nullptr; // a number precedes a text
        const int order = compareTexts(std::get<QString>(a), std::get<QString>(b));
        // Texts that differ only in normalisation count as equal, and the next identifier decides.
        if (order != 0) return order < 0;
    }
    // When all shared identifiers tie, the shorter list comes first: "1.0-beta" < "1.0-beta.1".
    return prerelease.size() < other.prerelease.size();
}

} // namespace rivora
