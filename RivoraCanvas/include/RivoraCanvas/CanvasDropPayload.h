#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUuid>

#include <optional>

namespace rivora {

// The text a library drag carries onto the canvas: "tarvelo:" followed by a
// catalogue asset identifier, or by "set:" and the UUID of a saved symbol set.
// The canvas hands the owner the part after the prefix; these functions read it.
namespace CanvasDropPayload {

inline constexpr QLatin1StringView prefix{"tarvelo:"};
inline constexpr QLatin1StringView setPrefix{"set:"};
// The longest drag text the canvas accepts, prefix included.
inline constexpr qsizetype maximumLength = 511;

// The saved-set UUID a payload names: "set:" followed by exactly 36
// characters in the 8-4-4-4-12 hexadecimal form, nothing before or after
// (no braces, no URN form). None for anything else.
std::optional<QUuid> savedSetID(const QString& payload);

// The asset identifier a payload names: the payload itself, unless it names a
// set (begins with "set:") or is empty. Matched against the catalogue exactly,
// with no trimming or case folding, by the owner.
std::optional<QString> assetID(const QString& payload);

} // namespace CanvasDropPayload

} // namespace rivora
