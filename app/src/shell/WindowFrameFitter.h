#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace tarvelo {

// The frame moved and shrunk as little as needed to lie wholly inside the
// visible area: each side is cut to the visible size, then the frame is
// shifted inside. A frame already inside comes back unchanged.
QRect fittedWindowFrame(const QRect& frame, const QRect& visible);

// How far down and right a window opened beside another lies from it, and
// how far apart (both ways) the places of two windows must be for neither to
// hide the other's title bar.
inline constexpr int windowCascadeStep = 28;
inline constexpr int windowPlacesApart = 20;

// The top-left corner for a frame of `size` that opens at `wanted` in the
// `available` area, away from the frames whose top-left corners are `taken`:
// the first place, stepping down and right from `wanted`, where the frame
// lies whole in the area and no taken corner lies within `windowPlacesApart`
// both ways. Once the steps leave the area, the cascade starts again at the
// area's top-left corner, and then at each step right of that corner in
// turn. With no such place left, `wanted` as far as the area lets it go.
QPoint cascadedWindowPlace(const QPoint& wanted, const QSize& size, const QRect& available,
                           const QList<QPoint>& taken);

// Places a window that is about to be shown inside the available area of a
// screen (the screen of `near`, or else the primary one). A window never
// placed before opens centred, or a cascade step below and right of `near`;
// one placed before keeps its place as far as it fits. The place of `near`
// and of the `others` on screen is avoided as `cascadedWindowPlace` says. Its
// size is cut to the area as far as its minimum size allows. The frame is
// taken as the desktop drew it around `near` or another window of the
// program; once the desktop has framed the shown window, its whole frame is
// fitted into the area again.
void placeWindowOnScreen(QWidget& window, const QWidget* near = nullptr,
                         const QList<const QWidget*>& others = {});
// The available area of the screen `placeWindowOnScreen` uses, and the size
// (at the origin) that the inside of a window may take there once the
// desktop's frame, as drawn around `near`, goes around it.
QRect availableScreenArea(const QWidget* near);
QRect availableScreenAreaInsideFrame(const QWidget* near);

// Moves and shrinks a window on screen as little as needed for its whole
// frame, title bar included, to lie inside the available area of its screen.
// A window in full screen or maximised is left alone. A window manager frames
// a window only after it is shown: until then the fit covers the inside
// alone, and it is done again when the frame comes.
void fitWindowFrameToScreen(QWidget& window);

// An invisible widget that a window places in its layout. Once, right after it
// first joins a window, it fits that window into the available area of its
// screen (without the panels and docks of the desktop). A window in full
// screen, or no window or screen at all, is left alone.
class WindowFrameFitter final : public QWidget {
    Q_OBJECT
public:
    explicit WindowFrameFitter(QWidget* parent = nullptr);

    bool hasAdjustedWindow() const { return m_hasAdjustedWindow; }
    void fitWindowToVisibleScreen();

protected:
    bool event(QEvent* event) override;

private:
    void windowDidChange();
    bool m_hasAdjustedWindow = false;
};

} // namespace tarvelo
