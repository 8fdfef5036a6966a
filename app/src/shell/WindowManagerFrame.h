#pragma once

#include <QMargins>

#include <optional>

class QWindow;

namespace tarvelo {

// The title bar and borders that an X11 window manager says it has drawn
// around `window` (its _NET_FRAME_EXTENTS), asked of the display server.
// Null while it has not framed the window yet; none when the program does
// not run on X11 or the window manager does not say.
std::optional<QMargins> announcedFrameMargins(const QWindow& window);

} // namespace tarvelo
