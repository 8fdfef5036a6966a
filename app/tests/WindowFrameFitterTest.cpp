#include "ProgramTestSupport.h"

#include "shell/WindowFrameFitter.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvelo;

namespace {

TEST(WindowFrameFitter, FitsTheFrameIntoTheVisibleArea)
{
    const QRect visible(0, 25, 1440, 875); // below a 25-point panel
    struct Case {
        const char* name;
        QRect frame;
        QRect expected;
    };
    const QList<Case> cases = {
        {"inside", {100, 100, 1180, 760}, {100, 100, 1180, 760}},
        {"filling it exactly", visible, visible},
        {"taller", {100, 0, 1180, 2000}, {100, 25, 1180, 875}},
        {"wider", {-300, 100, 3000, 760}, {0, 100, 1440, 760}},
        {"left of it", {-200, 100, 1180, 760}, {0, 100, 1180, 760}},
        {"beyond the right edge", {600, 100, 1180, 760}, {260, 100, 1180, 760}},
        {"above it", {100, 0, 1180, 760}, {100, 25, 1180, 760}},
        {"below it", {100, 500, 1180, 760}, {100, 140, 1180, 760}},
        {"larger both ways, off to the side", {5000, 5000, 4000, 3000}, visible},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedWindowFrame(c.frame, visible), c.expected) << c.name;
}

// A window with a fitter in its layout, shown at the given frame.
struct FittedWindow {
    QWidget window;
    WindowFrameFitter* fitter = nullptr;

    explicit FittedWindow(const QRect& frame)
    {
        auto* layout = new QVBoxLayout(&window);
        fitter = new WindowFrameFitter;
        layout->addWidget(fitter);
        window.setGeometry(frame);
    }
};

TEST(WindowFrameFitter, AWindowTooLargeForItsScreenIsFittedOnce)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect visible = screen->availableGeometry();

    FittedWindow big(
        QRect(visible.x() - 40, visible.y() + 10, visible.width() + 500, visible.height() + 300));
    EXPECT_TRUE(big.fitter->hasAdjustedWindow());
    big.window.show();
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_TRUE(visible.contains(big.window.frameGeometry()));
    EXPECT_EQ(big.window.frameGeometry().size(), visible.size());
    big.window.grab().save(programtest::outputPath(QStringLiteral("WindowFrameFitter-Fitted.png")));

    // Only once: a later change of window does not fit again.
    big.window.setGeometry(visible.adjusted(-100, 0, -100, 0));
    QWidget other;
    big.fitter->setParent(&other);
    big.fitter->setParent(&big.window);
    QApplication::processEvents();
    EXPECT_LT(big.window.frameGeometry().left(), visible.left());
}

TEST(WindowFrameFitter, WindowsInsideInFullScreenOrMissingAreLeftAlone)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect visible = screen->availableGeometry();

    const QRect inside(visible.x() + 10, visible.y() + 10, visible.width() / 2, visible.height() / 2);
    FittedWindow small(inside);
    small.window.show();
    QApplication::processEvents();
    EXPECT_EQ(small.window.geometry(), inside);

    FittedWindow full(QRect(visible.x() - 50, visible.y(), visible.width() + 100, visible.height()));
    full.window.showFullScreen();
    QApplication::processEvents();
    full.fitter->fitWindowToVisibleScreen();
    EXPECT_TRUE(full.window.isFullScreen());

    // Made without a window: it waits for its first window, and fits nothing
    // while it has none.
    QWidget later; // made first, so that it outlives its child
    WindowFrameFitter alone;
    EXPECT_FALSE(alone.hasAdjustedWindow());
    alone.fitWindowToVisibleScreen();
    later.setGeometry(visible.adjusted(-30, 0, 30, 0));
    alone.setParent(&later);
    EXPECT_TRUE(alone.hasAdjustedWindow());
    QApplication::processEvents();
    EXPECT_TRUE(visible.contains(later.frameGeometry()));

    // A fitter destroyed before its turn fits nothing and does not crash.
    QWidget gone;
    gone.setGeometry(visible.adjusted(-30, 0, 30, 0));
    delete new WindowFrameFitter(&gone);
    QApplication::processEvents();
    EXPECT_EQ(gone.geometry(), visible.adjusted(-30, 0, 30, 0));
}

} // namespace
