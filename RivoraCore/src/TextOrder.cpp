#include "TextOrder.h"

#include <algorithm>

namespace rivora {

namespace {

// Moves surrogates above U+E000..U+FFFF so that code-unit order becomes
// code-point order at the first differing unit.
constexpr char16_t scalarOrderKey(char16_t unit) noexcept
{
    if (unit >= 0xE000) return char16_t(unit - 0x800);
    if (unit >= 0xD800) return char16_t(unit + 0x2000);
    return unit;
}

} // namespace

int compareScalarOrder(QStringView lhs, QStringView rhs) noexcept
{
    const qsizetype common = std::min(lhs.size(), rhs.size());
    const char16_t* a = lhs.utf16();
    const char16_t* b = rhs.utf16();
    // Copies of one text share their characters: the fixed titles and details.
    if (a == b && lhs.size() == rhs.size()) return 0;
    const auto mismatch = std::mismatch(a, a + common, b);
    if (mismatch.first != a + common) {
        const char16_t x = scalarOrderKey(*mismatch.first);
        const char16_t y = scalarOrderKey(*mismatch.second);
        return x < y ? -1 : 1;
    }
    if (lhs.size() == rhs.size()) return 0;
    return lhs.size() < rhs.size() ? -1 : 1;
}

QString canonicalForm(const QString& text)
{
    // Text below U+0300 has no combining marks and is already composed.
    const bool simple = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; });
    return simple ? text : text.normalized(QString::NormalizationForm_C);
}

int compareCanonically(const QString& lhs, const QString& rhs)
{
    return compareScalarOrder(canonicalForm(lhs), canonicalForm(rhs));
}

} // namespace rivora
