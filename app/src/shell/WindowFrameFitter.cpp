#include "shell/WindowFrameFitter.h"

#include "shell/WindowManagerFrame.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tarvelo {

QRect fittedWindowFrame(const QRect& frame, const QRect& visible)
{
    const int width = std::min(frame.width(), visible.width());
    const int height = std::min(frame.height(), visible.height());
    const int x = std::min(visible.x() + visible.width() - width, std::max(frame.x(), visible.x()));
    const int y = std::min(visible.y() + visible.height() - height, std::max(frame.y(), visible.y()));
    return {x, y, width, height};
}

QPoint cascadedWindowPlace(const QPoint& wanted, const QSize& size, const QRect& available,
                           const QList<QPoint>& taken)
{
    const auto fits = [&](const QPoint& place) { return available.contains(QRect(place, size)); };
    const auto isFree = [&](const QPoint& place) {
        return std::none_of(taken.cbegin(), taken.cend(), [&place](const QPoint& other) {
            return std::abs(other.x() - place.x()) < windowPlacesApart &&
                   std::abs(other.y() - place.y()) < windowPlacesApart;
        });
    };
    // The first free place down and right from `place` before the frame leaves the area.
    const auto freeFrom = [&](QPoint place) -> std::optional<QPoint> {
        for (; fits(place); place += QPoint(windowCascadeStep, windowCascadeStep))
            if (isFree(place)) return place;
        return std::nullopt;
    };
    if (const std::optional<QPoint> place = freeFrom(wanted)) return *place;
    // Cascades that start on the area's top edge never share a place: a
    // window on one lies a whole step from those on the others.
    for (QPoint start = available.topLeft(); fits(start); start.rx() += windowCascadeStep)
        if (const std::optional<QPoint> place = freeFrom(start)) return *place;
    return fittedWindowFrame(QRect(wanted, size), available).topLeft();
}

QRect availableScreenArea(const QWidget* near)
{
    QScreen* screen = near ? near->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

namespace {

// The frame the desktop drew last around a window of the program; a window
// not yet framed expects the same.
QMargins& lastFrameMargins()
{
    static QMargins margins;
    return margins;
}

// The title bar and borders that the desktop has put around the window: none
// before the window manager has framed it (or without one). Those a window
// manager announces, where it does; the platform window works them out from
// the frame as it stands, which while it is being made is half made (not as
// large as the window yet: margins below zero, or of the frame's size without
// the window's place in it).
QMargins frameMarginsNow(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    if (!handle) return {};
    const std::optional<QMargins> announced = announcedFrameMargins(*handle);
    const QMargins margins = announced ? *announced : handle->frameMargins();
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) return {};
    if (!margins.isNull()) lastFrameMargins() = margins;
    return margins;
}

// The title bar and borders a window of the program will have: those drawn
// around the window a new one opens beside, or else around another window of
// the program on screen, or else those drawn last around one.
QMargins expectedFrameMargins(const QWidget* near)
{
    if (near && near->isVisible())
        if (const QMargins margins = frameMarginsNow(*near); !margins.isNull()) return margins;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() &&
            (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog) &&
            !window->windowFlags().testFlag(Qt::FramelessWindowHint))
            if (const QMargins margins = frameMarginsNow(*window); !margins.isNull()) return margins;
    return lastFrameMargins();
}

// Moves and shrinks the window for its whole frame to lie inside the
// available area; false when it lay inside already (or is left alone).
bool fitWholeFrame(QWidget& window)
{
    QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The desktop places a maximised window inside the available area itself.
    if (!screen || window.isFullScreen() || window.isMaximized()) return false;
    // The frame includes the title bar and borders; geometry is the inside.
    const QMargins margins = frameMarginsNow(window);
    const QRect frame = window.geometry().marginsAdded(margins);
    const QRect fitted = fittedWindowFrame(frame, screen->availableGeometry());
    if (fitted == frame) return false;
    window.setGeometry(fitted.marginsRemoved(margins));
    return true;
}

const QString fitWhenFramedName = QStringLiteral("fitWhenFramed");

// Fits a window again when the desktop has framed it. The window manager
// frames a window after it is shown; its platform window then hears of its
// place and size, and is exposed, with the frame known. While the frame is
// put around it, the frame the platform window reports may be half made
// (the frame's size without the window's place in it), and a fit to that
// misplaces the window by its title bar: so the window is fitted again at
// each news of its place or size until it is exposed and lies inside its
// frame as drawn, a few times at most.
class FitWhenFramed final : public QObject {
public:
    FitWhenFramed(QWidget& window, QWindow& handle) : QObject(&handle), m_window(&window), m_handle(&handle)
    {
        setObjectName(fitWhenFramedName);
        handle.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            if (!m_window || m_fitWaits || frameMarginsNow(*m_window).isNull()) return false;
            m_fitWaits = true;
            // After the window has taken in the change it is told of.
            QTimer::singleShot(0, this, [this] { fitAgain(); });
            return false;
        case QEvent::Hide:
            finish();
            return false;
        default:
            return false;
        }
    }

private:
    static constexpr int maximumFits = 8;

    void fitAgain()
    {
        m_fitWaits = false;
        if (!m_window) {
            finish();
            return;
        }
        if (frameMarginsNow(*m_window).isNull()) return; // framed anew: the next news tells
        const bool moved = fitWholeFrame(*m_window);
        if ((!moved && m_handle->isExposed()) || ++m_fits >= maximumFits) finish();
    }

    void finish()
    {
        m_handle->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QWindow* m_handle;
    bool m_fitWaits = false;
    int m_fits = 0;
};

void fitOnceFramed(QWidget& window)
{
    QWindow* handle = window.windowHandle();
    if (!handle || !frameMarginsNow(window).isNull() ||
        handle->findChild<QObject*>(fitWhenFramedName, Qt::FindDirectChildrenOnly))
        return;
    new FitWhenFramed(window, *handle);
}

// Where the frame around a window lies: as the desktop announces it, or, for
// a window it has not framed yet, as it is expected to go around the inside.
QPoint frameTopLeft(const QWidget& window)
{
    const QMargins framed = frameMarginsNow(window);
    const QMargins margins = framed.isNull() ? expectedFrameMargins(&window) : framed;
    return window.geometry().topLeft() - QPoint(margins.left(), margins.top());
}

} // namespace

QRect availableScreenAreaInsideFrame(const QWidget* near)
{
    return {QPoint(), availableScreenArea(near).size().shrunkBy(expectedFrameMargins(near))};
}

void placeWindowOnScreen(QWidget& window, const QWidget* near, const QList<const QWidget*>& others)
{
    const QRect available = availableScreenArea(near);
    if (available.isEmpty() || window.isFullScreen()) return;
    if (window.layout()) window.layout()->activate();
    // Made now, so that every place given to it from here on is the place of
    // its inside: a window manager takes the place given before the window
    // exists as the place of its frame, and keeps doing so for later moves.
    (void)window.winId();
    // Worked out for the frame, which goes around the inside.
    const QMargins framed = frameMarginsNow(window);
    const QMargins margins = framed.isNull() ? expectedFrameMargins(near) : framed;
    const QSize inside =
        window.size().boundedTo(available.size().shrunkBy(margins)).expandedTo(window.minimumSize());
    const QSize frame = inside.grownBy(margins);
    const auto insideArea = [&](const QPoint& place) {
        return fittedWindowFrame(QRect(place, frame), available).topLeft();
    };
    const bool beside = near && near != &window && near->isVisible();
    QPoint wanted;
    if (window.testAttribute(Qt::WA_Moved))
        wanted = insideArea(window.geometry().topLeft() - QPoint(margins.left(), margins.top()));
    else if (beside)
        // Offset from the frame around it as the desktop announces it: the
        // platform window's own idea of that frame (pos()) may lag behind it.
        // A step that leaves the area starts the cascade again.
        wanted = frameTopLeft(*near) + QPoint(windowCascadeStep, windowCascadeStep);
    else
        wanted = insideArea(available.center() - QPoint(frame.width() / 2, frame.height() / 2));
    // Never on the place of another window, where it would hide that one.
    QList<QPoint> taken;
    if (beside) taken.append(frameTopLeft(*near));
    for (const QWidget* other : others)
        if (other && other != &window && other != near && other->isVisible())
            taken.append(frameTopLeft(*other));
    const QRect placed =
        fittedWindowFrame(QRect(cascadedWindowPlace(wanted, frame, available, taken), frame), available);
    window.setGeometry(placed.marginsRemoved(margins));
    // The frame it gets may differ from the one expected.
    fitOnceFramed(window);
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
    fitWholeFrame(window);
    if (window.isVisible()) fitOnceFramed(window);
}

} // namespace tarvelo
