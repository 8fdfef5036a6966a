/*
 * Measures and draws the first page of a PDF through an engine that works in a child, and checks
 * that a file or child that hangs or crashes costs the caller no more than an empty result. The
 * tests share two settings, a time limit and a hook that the child runs. TearDown resets both, so
 * a short limit or a hanging hook set by one test cannot reach the next.
 */
#include <TarveloTestSupport/HostilePdfs.h>

#include <RivoraCore/IsolatedPdfEngine.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace rivora;
using namespace rivora::testing;

namespace {

// Puts the normal limits and the child back after each test.
class IsolatedPdfEngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Zero selects the normal limit, not a limit of no time: the hang test sets it and then
        // opens a good file.
        detail::setPdfEngineTimeLimitForTesting(0);
        detail::setPdfEngineChildHookForTesting(nullptr);
    }
};

[[noreturn]] void spinForever()
{
    // The volatile flag is read on every pass, which keeps the compiler from dropping the endless
    // loop.
    for (volatile bool forever = true; forever;) {
    }
    // Not reached while the flag stays true; it keeps the [[noreturn]] promise on the path after
    // the loop.
    std::abort();
}

[[noreturn]] void crash()
{
    std::abort();
}

} // namespace

TEST_F(IsolatedPdfEngineTest, MeasuresAndDrawsTheFirstPage)
{
    const QByteArray pdf = qtPdf(200, 100);
    const std::optional<IsolatedPdfEngine::FirstPage> opened = IsolatedPdfEngine::openFirstPage(pdf);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->pageCount, 1);
    EXPECT_NEAR(opened->pointSize.width(), 200, 0.5);
    EXPECT_NEAR(opened->pointSize.height(), 100, 0.5);
    // Opening only measures, so the image stays null until a size is asked for.
    EXPECT_TRUE(opened->image.isNull());

    QSizeF seen;
    const std::optional<IsolatedPdfEngine::FirstPage> drawn =
        IsolatedPdfEngine::renderFirstPage(pdf, [&seen](const QSizeF& page) {
            seen = page; // set in the child: never seen here
            return QSize(int(page.width() * 2), int(page.height() * 2));
        });
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(seen.isEmpty());
    // 200 by 100 points, doubled by the callback. An ASSERT, because the loops below read pixels
    // up to (399, 199).
    ASSERT_EQ(drawn->image.size(), QSize(400, 200));
    EXPECT_EQ(drawn->image.format(), QImage::Format_ARGB32_Premultiplied);
    // The rectangle's outline is drawn near the top left corner; the rest of
    // the page is transparent.
    int drawnPixels = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            drawnPixels += qAlpha(drawn->image.pixel(x, y)) > 0;
    EXPECT_GT(drawnPixels, 0);
    EXPECT_EQ(qAlpha(drawn->image.pixel(300, 150)), 0);
}

TEST_F(IsolatedPdfEngineTest, SizesItWillNotDraw)
{
    const QByteArray pdf = qtPdf(200, 100);
    // One empty side, then one side of 4097 pixels in each direction. The page itself is still
    // returned; just its image is null.
    for (const QSize size : {QSize(0, 10), QSize(4097, 10), QSize(10, 4097)}) {
        const auto page = IsolatedPdfEngine::renderFirstPage(pdf, [size](const QSizeF&) { return size; });
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->image.isNull());
    }
}

TEST_F(IsolatedPdfEngineTest, FilesTheEngineCannotOpen)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("%PDF-1.4 garbage"), pngImage(4, 4)})
        EXPECT_FALSE(IsolatedPdfEngine::openFirstPage(bytes));
}

// The engine itself never returns from this file; the call does, at its
// time limit, with no result.
TEST_F(IsolatedPdfEngineTest, AnEngineThatHangsOnTheFileIsStopped)
{
    detail::setPdfEngineTimeLimitForTesting(500);
    EXPECT_FALSE(IsolatedPdfEngine::openFirstPage(selfListingPageTree()));
    EXPECT_FALSE(
        IsolatedPdfEngine::renderFirstPage(pageTreeChain(2000), [](const QSizeF&) { return QSize(10, 10); }));
    // The next call works as before.
    detail::setPdfEngineTimeLimitForTesting(0);
    EXPECT_TRUE(IsolatedPdfEngine::openFirstPage(qtPdf(100, 100)));
}

TEST_F(IsolatedPdfEngineTest, AChildThatHangsOrCrashesGivesNoResult)
{
    detail::setPdfEngineTimeLimitForTesting(300);
    // This hook never returns, so the short limit above is what ends the call.
    detail::setPdfEngineChildHookForTesting(spinForever);
    EXPECT_FALSE(IsolatedPdfEngine::openFirstPage(qtPdf(100, 100)));
    detail::setPdfEngineChildHookForTesting(crash);
    EXPECT_FALSE(
        IsolatedPdfEngine::renderFirstPage(qtPdf(100, 100), [](const QSizeF&) { return QSize(10, 10); }));
}
