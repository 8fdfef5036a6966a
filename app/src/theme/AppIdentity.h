#pragma once

#include <QLatin1String>

namespace tarvelo {

// The names under which the program is known to the desktop.
namespace AppIdentity {

// Prefix of the program's own type names (document, clipboard, drag types).
inline constexpr QLatin1String reverseDomainPrefix{"app.tarvelo"};
// The desktop entry and icon name (without ".desktop").
inline constexpr QLatin1String desktopFileName{"app.tarvelo.Tarvelo"};
// The type of a project package: the prefix followed by ".document".
inline constexpr QLatin1String documentMimeType{"application/vnd.app.tarvelo.document"};
inline constexpr QLatin1String organizationName{"Tarvelo"};
inline constexpr QLatin1String applicationName{"Tarvelo"};

} // namespace AppIdentity

} // namespace tarvelo
