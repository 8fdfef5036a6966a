#include "EmbeddedAssets.h"

#include <RivoraRendering/StageRenderer.h>
#include <TarveloTestSupport/ImageFixtures.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QPainter>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace rivora;

namespace {

struct Asset {
    QString key;
    QByteArray data;
    QColor color;
};

Asset asset(char digit, const QColor& color)
{
    return {QString(64, QLatin1Char(digit)), rivora::testing::pngImage(64, 64, color), color};
}

// Draws one picture into a fresh image of `side` pixels; its middle pixel, or
// a null colour when nothing was drawn.
QColor drawnColor(const Asset& asset, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool drawn = render::drawEmbeddedAsset(painter, asset.key, asset.data, QStringLiteral("image/png"),
                                                 QRectF(0, 0, side, side));
    painter.end();
    return drawn ? image.pixelColor(side / 2, side / 2) : QColor();
}

class EmbeddedAssetCache : public ::testing::Test {
protected:
    void SetUp() override { render::clearEmbeddedAssetCache(); }
    void TearDown() override
    {
        render::setEmbeddedAssetDecodeObserver({});
        render::clearEmbeddedAssetCache();
    }
};

TEST_F(EmbeddedAssetCache, ADecodeInProgressDoesNotHoldUpOtherPictures)
{
    const Asset slow = asset('a', Qt::red);
    const Asset cached = asset('b', Qt::blue);
    const Asset fresh = asset('c', Qt::green);
    EXPECT_EQ(drawnColor(cached, 40), cached.color);

    // The slow picture's decode waits, inside the renderer, until released.
    QSemaphore decoding;
    QSemaphore release;
    render::setEmbeddedAssetDecodeObserver([&](const QString& key) {
        if (key != slow.key) return;
        decoding.release();
        release.acquire();
    });
    QColor slowColor;
    std::thread slowThread([&] { slowColor = drawnColor(slow, 40); });
    decoding.acquire();

    // Meanwhile another thread finds a cached picture and decodes a new one.
    // Were the cache locked through the slow decode, it would wait for ever:
    // the wait below only keeps such a fault from hanging the test run.
    QSemaphore othersDone;
    QColor cachedColor;
    QColor freshColor;
    std::thread otherThread([&] {
        cachedColor = drawnColor(cached, 40);
        freshColor = drawnColor(fresh, 40);
        othersDone.release();
    });
    EXPECT_TRUE(othersDone.tryAcquire(1, 60'000)) << "drawing other pictures waited for a decode";
    release.release();
    slowThread.join();
    otherThread.join();

    EXPECT_EQ(slowColor, slow.color);
    EXPECT_EQ(cachedColor, cached.color);
    EXPECT_EQ(freshColor, fresh.color);
}

TEST_F(EmbeddedAssetCache, TwoThreadsDecodeWhileAThirdDrawsAPlot)
{
    const std::vector<Asset> assets{asset('1', Qt::red), asset('2', Qt::green), asset('3', Qt::blue),
                                    asset('4', Qt::magenta)};
    const RivoraProject band = fixtures::bandProject();
    const auto drawPlot = [&] {
        QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        StageRenderer::draw(band, painter, QRectF(0, 0, 640, 480), {}, {}, RenderCoordinateSystem::topLeft,
                            StageRenderOptions{});
        return image;
    };
    const QImage expectedPlot = drawPlot();

    // Both threads ask for the same pictures at the same sizes, so that they
    // race to decode and store them.
    const auto decodeAll = [&](int& wrong) {
        for (int round = 0; round < 12; ++round)
            for (const Asset& a : assets)
                if (drawnColor(a, 20 + 4 * round) != a.color) ++wrong;
    };
    int wrongA = 0;
    int wrongB = 0;
    std::thread a([&] { decodeAll(wrongA); });
    std::thread b([&] { decodeAll(wrongB); });
    int plotsDiffering = 0;
    for (int i = 0; i < 4; ++i)
        if (drawPlot() != expectedPlot) ++plotsDiffering;
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
    EXPECT_EQ(plotsDiffering, 0);

    // Whichever thread stored a picture first, one stays and is used again.
    const int decodes = render::embeddedAssetDecodeCount();
    for (const Asset& a : assets)
        EXPECT_EQ(drawnColor(a, 64), a.color);
    EXPECT_EQ(render::embeddedAssetDecodeCount(), decodes);
}

} // namespace
