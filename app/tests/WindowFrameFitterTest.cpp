#include "ProgramTestSupport.h"

#include "shell/WindowFrameFitter.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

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

// Where a new window's frame goes: a cascade step from the window it joins,
// never on or near the place of another window, starting again at the
// area's top-left corner once a step would leave the area.
TEST(WindowFrameFitter, ANewWindowCascadesAwayFromTheOthersAndStartsAgainAtTheTopLeft)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect belowPanel(0, 25, 1600, 975);
    const QSize window(1182, 786); // 1180 x 760 inside a frame
    // The places a cascade from the top-left corner of `screen` takes, up to
    // the bottom of the screen.
    QList<QPoint> firstCascade;
    for (int step = 0; step * 28 + 786 <= 1000; ++step)
        firstCascade.append({step * 28, step * 28});
    struct Case {
        const char* name;
        QPoint wanted;
        QRect available;
        QList<QPoint> taken;
        QPoint expected;
        QSize size = {1182, 786};
    };
    const QList<Case> cases = {
        {"one step beside the window it joins", {237, 135}, screen, {{209, 107}}, {237, 135}},
        {"nothing else open", {300, 200}, screen, {}, {300, 200}},
        {"the step would reach below the area: at the top-left corner",
         {446, 242},
         screen,
         {{418, 214}},
         {0, 0}},
        {"the step would reach past the right edge", {446, 20}, screen, {{418, 0}}, {0, 0}},
        {"the corner of an area below a panel", {446, 242}, belowPanel, {{418, 214}}, {0, 25}},
        {"the corner taken: one step on from it", {446, 242}, screen, {{418, 214}, {0, 0}}, {28, 28}},
        {"steps on past a window in the way", {100, 100}, screen, {{72, 72}, {110, 90}}, {128, 128}},
        {"19 px both ways is too near", {100, 100}, screen, {{72, 72}, {119, 81}}, {128, 128}},
        {"20 px one way is far enough", {100, 100}, screen, {{72, 72}, {120, 100}}, {100, 100}},
        {"a restored place free of the others is kept", {418, 214}, screen, {{0, 0}}, {418, 214}},
        {"the first cascade full: the next starts a step right of the corner",
         {446, 242},
         screen,
         firstCascade + QList<QPoint>{{418, 214}},
         {28, 0}},
        {"a window as large as the area, alone", {0, 0}, screen, {}, {0, 0}, screen.size()},
        // Room for (0, 0), (28, 28) and (28, 0) only.
        {"no room left: the wanted place as far as it fits",
         {60, 60},
         {0, 0, 300, 200},
         {{0, 0}, {28, 28}, {28, 0}},
         {50, 50},
         {250, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cascadedWindowPlace(c.wanted, c.size, c.available, c.taken), c.expected) << c.name;
    // Ten windows opened one beside the last from the middle of the screen:
    // each wholly on the screen, none within 20 px of another.
    QList<QPoint> opened = {{209, 107}};
    for (int count = 1; count < 10; ++count)
        opened.append(cascadedWindowPlace(opened.constLast() + QPoint(28, 28), window, screen, opened));
    for (qsizetype i = 0; i < opened.size(); ++i) {
        EXPECT_TRUE(screen.contains(QRect(opened[i], window))) << i;
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_TRUE(std::abs(opened[i].x() - opened[j].x()) >= 20 ||
                        std::abs(opened[i].y() - opened[j].y()) >= 20)
                << "window " << i << " on window " << j;
    }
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
