#include "shell/WindowFrameFitter.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace tarvelo {

QRect fittedWindowFrame(const QRect& frame, const QRect& visible)
{
    const int width = std::min(frame.width(), visible.width());
    const int height = std::min(frame.height(), visible.height());
    const int x = std::min(visible.x() + visible.width() - width, std::max(frame.x(), visible.x()));
    const int y = std::min(visible.y() + visible.height() - height, std::max(frame.y(), visible.y()));
    return {x, y, width, height};
}

QRect availableScreenArea(const QWidget* near)
{
    QScreen* screen = near ? near->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameMargins(const QWidget* near)
{
    // The title bar and borders, as the desktop draws them around the window
    // a new one opens beside, or else around another window of the program
    // on screen (a window not yet shown has no frame yet).
    const auto margins = [](const QWidget* window) {
        const QRect frame = window->frameGeometry();
        const QRect inside = window->geometry();
        return QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                        frame.right() - inside.right(), frame.bottom() - inside.bottom());
    };
    if (near && near->isVisible()) return margins(near);
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() &&
            (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog) &&
            !window->windowFlags().testFlag(Qt::FramelessWindowHint))
            return margins(window);
    return {};
}

QRect availableScreenAreaInsideFrame(const QWidget* near)
{
    const QMargins margins = frameMargins(near);
    return {QPoint(), availableScreenArea(near).size().shrunkBy(margins)};
}

void placeWindowOnScreen(QWidget& window, const QWidget* near)
{
    const QRect available = availableScreenArea(near);
    if (available.isEmpty() || window.isFullScreen()) return;
    if (window.layout()) window.layout()->activate();
    // Worked out for the frame; move() places the frame, resize() the inside.
    const QMargins margins = frameMargins(near);
    const QSize inside =
        window.size().boundedTo(available.size().shrunkBy(margins)).expandedTo(window.minimumSize());
    const QSize frame = inside.grownBy(margins);
    // Offset from the window it opens beside, so that it does not hide it exactly.
    constexpr int cascade = 28;
    QPoint origin;
    if (window.testAttribute(Qt::WA_Moved))
        origin = window.pos();
    else if (near && near != &window && near->isVisible())
        origin = near->pos() + QPoint(cascade, cascade);
    else
        origin = available.center() - QPoint(frame.width() / 2, frame.height() / 2);
    const QRect placed = fittedWindowFrame(QRect(origin, frame), available);
    window.resize(placed.size().shrunkBy(margins));
    window.move(placed.topLeft());
}

WindowFrameFitter::WindowFrameFitter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("windowFrameFitter"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Made inside its window: that is its first window.
    if (parent) windowDidChange();
}

bool WindowFrameFitter::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) windowDidChange();
    return handled;
}

void WindowFrameFitter::windowDidChange()
{
    if (m_hasAdjustedWindow) return;
    m_hasAdjustedWindow = true;
    // After the current layout pass; the timer dies with this widget.
    QTimer::singleShot(0, this, &WindowFrameFitter::fitWindowToVisibleScreen);
}

void WindowFrameFitter::fitWindowToVisibleScreen()
{
    if (!parentWidget()) return;
    QWidget* window = this->window();
    if (window->isFullScreen()) return;
    fitWindowFrameToScreen(*window);
}

void fitWindowFrameToScreen(QWidget& window)
{
    QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen || window.isFullScreen()) return;
    const QRect frame = window.frameGeometry();
    const QRect fitted = fittedWindowFrame(frame, screen->availableGeometry());
    if (fitted == frame) return;
    // The frame includes the title bar and borders; geometry is the inside.
    const QRect inside = window.geometry();
    const int left = inside.x() - frame.x();
    const int top = inside.y() - frame.y();
    const int right = frame.width() - inside.width() - left;
    const int bottom = frame.height() - inside.height() - top;
    window.setGeometry(fitted.adjusted(left, top, -right, -bottom));
}

} // namespace tarvelo
