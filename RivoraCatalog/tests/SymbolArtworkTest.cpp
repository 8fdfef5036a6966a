/*
 * Covers the way from a symbol identifier to a painted image. A manifest, or the built-in table
 * when there is none, maps identifiers to artwork; a locator finds files under a root folder; a
 * cache loads each image and its visible crop; and the drawing code fits the result into a
 * rectangle, or draws the riser plan without any artwork. The sections test these stages one by
 * one with temporary folders, then together through a drawing fixture, and last through the public
 * renderer with the shipped resources.
 */
#include <RivoraCatalog/SymbolArtwork.h>
#include <RivoraCatalog/SymbolCatalog.h>

#include "ArtworkImageCache.h"
#include "ArtworkResources.h"
#include "RecordingPaintDevice.h"
#include "SymbolArtworkDrawing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace rivora {
namespace {

using testing::PainterState;
using testing::PaintOp;
using testing::RecordingPaintDevice;

// The fatal checks leave only this helper, not the test that called it; the test goes on with the
// failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void writePng(const QString& path, const QImage& image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG"));
}

QImage transparentImage(int width, int height, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    // Needed because a new QImage holds uninitialised memory, and stray alpha values would upset
    // the crop tests.
    image.fill(Qt::transparent);
    return image;
}

// A 100 × 50 image whose visible pixels span columns 10 to 20 and rows 5 to 6.
QImage smallBlockImage(QImage::Format format = QImage::Format_ARGB32)
{
    QImage image = transparentImage(100, 50, format);
    for (int y = 5; y <= 6; ++y)
        for (int x = 10; x <= 20; ++x)
            image.setPixelColor(x, y, QColor(200, 30, 30));
    return image;
}

// An opaque image with a differently coloured quadrant in each corner.
QImage quadrantImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four distinct colours make a mirrored, flipped or turned image distinguishable from
            // an upright one, which a symmetrical picture would not.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixelColor(x, y,
                                bottom ? (right ? Qt::yellow : Qt::blue) : (right ? Qt::green : Qt::red));
        }
    return image;
}

QColor colourAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Joins raw JSON text, so callers separate several objects with commas themselves. The schema is
// inserted as written, which lets a case pass a fraction or a quoted text.
QByteArray manifest(const QByteArray& artworks, const QByteArray& mappings, const QByteArray& schema = "2")
{
    return "{\"schemaVersion\": " + schema + ", \"artworks\": [" + artworks + "], \"mappings\": [" +
           mappings + "]}";
}

const QByteArray wedgeArtwork =
    R"({"artworkID": "art.wedge", "resourceName": "wedge-art", "opticalScale": 1.1, "rotationDegrees": 15})";
// Leaves out the rotation, unlike the wedge, so the two together cover the optional field.
const QByteArray ampArtwork = R"({"artworkID": "art.amp", "resourceName": "amp-art", "opticalScale": 1})";
const QByteArray wedgeMapping = R"({"assetID": "tvl.audio.wedge.v1", "artworkID": "art.wedge"})";
// Shares its artwork with the wedge mapping: several symbols may point to one image.
const QByteArray monitorMapping =
    R"({"assetID": "tvl.audio.monitor.vocal-wedge.v1", "artworkID": "art.wedge"})";
const QByteArray ampMapping = R"({"assetID": "tvl.backline.guitar-amp.v1", "artworkID": "art.amp"})";

// ---- The table as shipped --------------------------------------------------------

TEST(SymbolArtworkCatalogTest, BuiltInMappingsApplyWhenNoManifestShips)
{
    // Version 1 marks the built-in table. The manifest tests below expect 2 for an accepted file
    // and 0 for a refused one.
    EXPECT_EQ(SymbolArtworkCatalog::manifestVersion(), 1);
    const QSet<QString> mapped = SymbolArtworkCatalog::mappedAssetIDs();
    EXPECT_EQ(mapped.size(), 66);
    // Far fewer artworks than the 66 mapped identifiers, since symbols share them.
    EXPECT_EQ(SymbolArtworkCatalog::artworkDescriptors().size(), 13);
    EXPECT_EQ(SymbolArtworkCatalog::artwork(QStringLiteral("tvl.audio.wedge.v1")),
              (SymbolArtworkDescriptor{"pilot.audio.floor-wedge", "audio-floor-wedge", 1.05, 0}));
    EXPECT_EQ(SymbolArtworkCatalog::artwork(QStringLiteral("tvl.staging.furniture.dj-table.v1")),
              (SymbolArtworkDescriptor{"pilot.staging.dj-table", "keys-dj-table", 1.06, 0}));
    EXPECT_EQ(SymbolArtworkCatalog::artwork(QStringLiteral("tvl.people.role.choir-member.v1"))->opticalScale,
              1.08);
    EXPECT_FALSE(SymbolArtworkCatalog::artwork(QStringLiteral("tvl.audio.microphone.v1")));
    // Identifiers are matched with their letter case.
    EXPECT_FALSE(SymbolArtworkCatalog::artwork(QStringLiteral("TVL.audio.wedge.v1")));
    // Every mapped identifier names a built-in symbol.
    for (const QString& assetID : mapped)
        EXPECT_TRUE(SymbolCatalog::knownAssetIDs().contains(assetID)) << qPrintable(assetID);
}

// ---- Reading a manifest ------------------------------------------------------------

struct ManifestCase {
    // Also becomes the end of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    QByteArray text; // written as CatalogManifest.json unless `absent`
    int version;
    // Counts mapped identifiers and not artworks: one artwork with no mapping gives 0.
    qsizetype mappings;
    // Distinguishes no file from an empty one, which would otherwise both have an empty text. The
    // first falls back to the built-in table, the second is refused.
    bool absent = false;
};

void PrintTo(const ManifestCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManifestTable : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTable, VersionAndMappings)
{
    const ManifestCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Without this step the folder stays empty and the load finds no manifest.
    if (!c.absent) writeFile(root.filePath(QStringLiteral("CatalogManifest.json")), c.text);
    const ArtworkMappingTable table = ArtworkMappingTable::load(ArtworkResourceLocator(root.path()));
    EXPECT_EQ(table.version, c.version);
    EXPECT_EQ(table.mappings.size(), c.mappings);
}

// There are three outcomes: no file gives version 1 with the 66 built-in mappings, an accepted
// file gives 2 with its own, and a refused one gives 0 with none. A single bad entry refuses the
// whole manifest, and a refused file does not fall back to the built-in table. An accepted
// manifest may have no mappings, so only the version tells it from a refused one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestTable,
    ::testing::Values(
        ManifestCase{"missing", {}, 1, 66, true},
        ManifestCase{"valid", manifest(wedgeArtwork + "," + ampArtwork, wedgeMapping + "," + monitorMapping),
                     2, 2},
        ManifestCase{"validWithNoMappings", manifest(wedgeArtwork, ""), 2, 0},
        ManifestCase{
            "unknownKeysIgnored",
            R"({"schemaVersion": 2, "generator": "x", "artworks": [{"artworkID": "a", "resourceName": "r",
                       "opticalScale": 1, "tint": "red"}], "mappings": [{"assetID": "tvl.audio.wedge.v1",
                       "artworkID": "a", "note": 1}]})",
            2, 1},
        ManifestCase{"notJson", "{schemaVersion: 2", 0, 0}, ManifestCase{"empty", "", 0, 0},
        ManifestCase{"topLevelArray", "[]", 0, 0},
        ManifestCase{"mappingsMissing", R"({"schemaVersion": 2, "artworks": []})", 0, 0},
        ManifestCase{"schemaAsText", manifest(wedgeArtwork, wedgeMapping, "\"2\""), 0, 0},
        ManifestCase{"schemaFraction", manifest(wedgeArtwork, wedgeMapping, "2.5"), 0, 0},
        ManifestCase{"scaleAsText",
                     manifest(R"({"artworkID": "a", "resourceName": "r", "opticalScale": "1"})", ""), 0, 0},
        ManifestCase{"rotationAsText",
                     manifest(R"({"artworkID": "a", "resourceName": "r", "opticalScale": 1,
                                 "rotationDegrees": "90"})",
                              ""),
                     0, 0},
        ManifestCase{"resourceNameMissing", manifest(R"({"artworkID": "a", "opticalScale": 1})", ""), 0, 0},
        ManifestCase{"schemaOne", manifest(wedgeArtwork, wedgeMapping, "1"), 0, 0},
        ManifestCase{"schemaThree", manifest(wedgeArtwork, wedgeMapping, "3"), 0, 0},
        ManifestCase{"unknownArtwork", manifest(ampArtwork, wedgeMapping), 0, 0},
        ManifestCase{"assetMappedTwice",
                     manifest(wedgeArtwork + "," + ampArtwork, wedgeMapping + "," +
                                                                   R"({"assetID": "tvl.audio.wedge.v1",
                                                                                     "artworkID": "art.amp"})"),
                     0, 0},
        ManifestCase{"artworkIDTwice",
                     manifest(wedgeArtwork + "," +
                                  R"({"artworkID": "art.wedge", "resourceName": "other", "opticalScale": 1})",
                              wedgeMapping),
                     0, 0},
        ManifestCase{"emptyResourceName",
                     manifest(R"({"artworkID": "a", "resourceName": "", "opticalScale": 1})", ""), 0, 0},
        ManifestCase{"emptyArtworkID",
                     manifest(R"({"artworkID": "", "resourceName": "r", "opticalScale": 1})", ""), 0, 0}),
    [](const ::testing::TestParamInfo<ManifestCase>& info) { return std::string(info.param.name); });

TEST(ArtworkManifestTest, DescriptorsCarryScaleAndRotationOrZero)
{
    // Goes straight from bytes to the table, with the three forms of rotation: 15 given, left out,
    // and null. The last two both come out as 0.
    const ArtworkMappingTable table = ArtworkMappingTable::fromManifestData(manifest(
        wedgeArtwork + "," + ampArtwork + "," +
            R"({"artworkID": "art.null", "resourceName": "null-art", "opticalScale": 0.9, "rotationDegrees": null})",
        wedgeMapping + "," + monitorMapping + "," + ampMapping + "," +
            R"({"assetID": "tvl.audio.iem.v1", "artworkID": "art.null"})"));
    ASSERT_EQ(table.version, 2);
    const SymbolArtworkDescriptor wedge{"art.wedge", "wedge-art", 1.1, 15};
    EXPECT_EQ(table.mappings.value("tvl.audio.wedge.v1"), wedge);
    EXPECT_EQ(table.mappings.value("tvl.audio.monitor.vocal-wedge.v1"), wedge);
    EXPECT_EQ(table.mappings.value("tvl.backline.guitar-amp.v1"),
              (SymbolArtworkDescriptor{"art.amp", "amp-art", 1, 0}));
    EXPECT_EQ(table.mappings.value("tvl.audio.iem.v1"),
              (SymbolArtworkDescriptor{"art.null", "null-art", 0.9, 0}));
}

TEST(ArtworkManifestTest, AnUnreadableManifestGivesNoArtwork)
{
    QTemporaryDir root;
    // A folder where the file should be: found, but it cannot be read.
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("CatalogManifest.json")));
    const ArtworkMappingTable table = ArtworkMappingTable::load(ArtworkResourceLocator(root.path()));
    // Version 0 and not 1: a manifest that is there but cannot be read counts as refused, so the
    // built-in mappings stay out of use.
    EXPECT_EQ(table.version, 0);
    EXPECT_TRUE(table.mappings.isEmpty());
}

TEST(ArtworkManifestTest, ResourcesAreFoundInSubfoldersButNotHiddenOnes)
{
    QTemporaryDir root;
    // Made before the files are written. The same object finds nothing at first and a file later
    // on, so the locator looks at the disk on each call and keeps no listing.
    const ArtworkResourceLocator resources(root.path());
    writeFile(root.filePath(QStringLiteral(".cache/CatalogManifest.json")), manifest(wedgeArtwork, ""));
    // Differs from the wanted name in letter case only, and must still not match.
    writeFile(root.filePath(QStringLiteral("Artwork/catalogmanifest.json")), manifest(wedgeArtwork, ""));
    EXPECT_FALSE(resources.locate(QStringLiteral("CatalogManifest"), QStringLiteral("json")));
    EXPECT_EQ(ArtworkMappingTable::load(resources).version, 1) << "hidden and wrongly cased files are not it";

    writeFile(root.filePath(QStringLiteral("Artwork/b/CatalogManifest.json")), manifest(wedgeArtwork, ""));
    // A broken rival in a later folder: reading it would give version 0, so the 2 below shows that
    // the first folder in order was chosen.
    writeFile(root.filePath(QStringLiteral("Artwork/c/CatalogManifest.json")), "broken");
    EXPECT_EQ(resources.locate(QStringLiteral("CatalogManifest"), QStringLiteral("json")),
              root.filePath(QStringLiteral("Artwork/b/CatalogManifest.json")));
    EXPECT_EQ(ArtworkMappingTable::load(resources).version, 2);

    // One directly in the root comes first.
    writeFile(root.filePath(QStringLiteral("CatalogManifest.json")), "broken");
    // The broken file in the root is taken and refused. Loading does not go on to the valid one in
    // the subfolder.
    EXPECT_EQ(ArtworkMappingTable::load(resources).version, 0);
}

// ---- Fitting ------------------------------------------------------------------------

struct FitCase {
    const char* name;
    SymbolRenderIntent intent;
    QRectF rect;
    QSize image;
    double opticalScale;
    // May reach outside rect, as the thumbnail with an optical scale above 1 does.
    QRectF expected;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArtworkFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ArtworkFit, DrawRectangle)
{
    const FitCase& c = GetParam();
    // Pure geometry: only the size of the image goes in, so no painter or file is needed.
    const QRectF actual = artworkDrawRect(c.rect, c.image, c.opticalScale, c.intent);
    EXPECT_NEAR(actual.x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), c.expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), c.expected.height(), 1e-9);
}

using I = SymbolRenderIntent;
// The canvas row in full: 4 % of 100 on each side leaves 92, 92 / 200 = 0.46, times 1.05 is 0.483,
// below the limit of 100 / 200 = 0.5. The image becomes 96.6 × 48.3 and is centred, so x = (100 -
// 96.6) / 2 = 1.7. A thumbnail has no margin and no limit: 105 / 200 = 0.525 makes it 105 wide,
// starting at -2.5.
INSTANTIATE_TEST_SUITE_P(
    Intents, ArtworkFit,
    ::testing::Values(
        // inner 92 × 92: fitInner 0.46, fitAll 0.5, scale min(0.5, 0.483)
        FitCase{"canvas", I::canvas, {0, 0, 100, 100}, {200, 100}, 1.05, {1.7, 25.85, 96.6, 48.3}},
        FitCase{"exportLikeCanvas", I::export_, {0, 0, 100, 100}, {200, 100}, 1.05, {1.7, 25.85, 96.6, 48.3}},
        // box 105 × 105: scale 0.525, wider than the rectangle
        FitCase{"thumbnail", I::thumbnail, {0, 0, 100, 100}, {200, 100}, 1.05, {-2.5, 23.75, 105, 52.5}},
        FitCase{"thumbnailPlain", I::thumbnail, {10, 20, 100, 100}, {200, 100}, 1, {10, 45, 100, 50}},
        // a large optical scale is held at the full rectangle
        FitCase{"canvasCappedByRectangle", I::canvas, {0, 0, 100, 100}, {200, 100}, 2, {0, 25, 100, 50}},
        // a tall image in a wide rectangle: the 4 % of the height rules
        FitCase{"canvasTall", I::canvas, {50, 0, 200, 100}, {50, 200}, 1, {138.5, 4, 23, 92}},
        FitCase{"thumbnailShrinks", I::thumbnail, {0, 0, 100, 100}, {200, 100}, 0.5, {25, 37.5, 50, 25}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// ---- Visible-content crop ----------------------------------------------------------------

TEST(VisibleContentCropTest, TwoPixelMarginAroundVisiblePixels)
{
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                  QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied}) {
        SCOPED_TRACE(int(format));
        // Columns 10 to 20 widen to 8 to 22, which is 15, and rows 5 to 6 widen to 3 to 8, which
        // is 6.
        EXPECT_EQ(visibleContentBounds(smallBlockImage(format)), QRect(8, 3, 15, 6));
    }
}

TEST(VisibleContentCropTest, VisiblePixelsOnTheBorderCropToTheBorder)
{
    QImage image = transparentImage(100, 50);
    image.setPixelColor(0, 20, Qt::black);
    image.setPixelColor(99, 49, Qt::black);
    // The margin is cut off at the image: columns -2 to 101 become 0 to 99, and rows 18 to 51
    // become 18 to 49, which is 32 rows.
    EXPECT_EQ(visibleContentBounds(image), QRect(0, 18, 100, 32));
    image.setPixelColor(40, 0, Qt::black);
    EXPECT_EQ(visibleContentBounds(image), QRect(0, 0, 100, 50));
}

TEST(VisibleContentCropTest, AlphaSixteenIsTheThreshold)
{
    QImage image = transparentImage(40, 40);
    image.setPixelColor(30, 30, QColor(0, 0, 0, 15));
    EXPECT_FALSE(visibleContentBounds(image)) << "alpha 15 is not visible";
    image.setPixelColor(10, 12, QColor(0, 0, 0, 16));
    // Only the pixel with alpha 16 counts: 10 - 2 = 8, 12 - 2 = 10, and 5 pixels each way. The
    // fainter one at 30, 30 does not widen the crop.
    EXPECT_EQ(visibleContentBounds(image), QRect(8, 10, 5, 5));
}

TEST(VisibleContentCropTest, NoCropWithoutAnEightBitAlphaOrVisiblePixels)
{
    // The right format but nothing to see, then an image with no pixels at all; both give no
    // bounds instead of an empty rectangle.
    EXPECT_FALSE(visibleContentBounds(transparentImage(30, 20)));
    EXPECT_FALSE(visibleContentBounds(QImage()));
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGBX8888, QImage::Format_RGBA64,
                                  QImage::Format_Grayscale8, QImage::Format_Alpha8, QImage::Format_RGB888}) {
        SCOPED_TRACE(int(format));
        // The source image does have a crop in its own format, so the missing result is due to the
        // format converted to.
        EXPECT_FALSE(visibleContentBounds(smallBlockImage().convertToFormat(format)));
    }
}

// ---- Image cache --------------------------------------------------------------------------

class ArtworkImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString png(const QString& name) const { return root.filePath(name + QStringLiteral(".png")); }

    QTemporaryDir root;
};

TEST_F(ArtworkImageCacheTest, KeepsTheFullImageAndItsVisibleContent)
{
    writePng(png(QStringLiteral("block")), smallBlockImage());
    writePng(root.filePath(QStringLiteral("nested/deeper/other.png")), smallBlockImage());
    // The second argument of image() chooses between the full picture, when false, and the visible
    // crop, when true.
    ArtworkImageCache cache{ArtworkResourceLocator(root.path())};
    const std::optional<QImage> full = cache.image(QStringLiteral("block"), false);
    const std::optional<QImage> visible = cache.image(QStringLiteral("block"), true);
    ASSERT_TRUE(full && visible);
    EXPECT_EQ(full->size(), QSize(100, 50));
    // The same rectangle as worked out for this image in the crop test.
    EXPECT_EQ(*visible, full->copy(8, 3, 15, 6));
    EXPECT_EQ(cache.image(QStringLiteral("other"), true)->size(), QSize(15, 6)) << "found in a subfolder";
}

TEST_F(ArtworkImageCacheTest, ImagesThatCannotBeCroppedAreUsedWhole)
{
    writePng(png(QStringLiteral("clear")), transparentImage(30, 20));
    // Saved with 16 bits per channel and loaded back that way, which the crop does not handle. The
    // visible pixel matters: a crop around 5, 5 would be 5 × 5 and not 60 × 40.
    QImage deep(60, 40, QImage::Format_RGBA64);
    deep.fill(Qt::transparent);
    deep.setPixelColor(5, 5, Qt::black);
    writePng(png(QStringLiteral("deep")), deep);
    ArtworkImageCache cache{ArtworkResourceLocator(root.path())};
    for (const QString& name : {QStringLiteral("clear"), QStringLiteral("deep")}) {
        SCOPED_TRACE(qPrintable(name));
        const std::optional<QImage> visible = cache.image(name, true);
        ASSERT_TRUE(visible);
        // Without a crop the visible form is the full image, so a caller asking for it still has
        // something to draw.
        EXPECT_EQ(*visible, *cache.image(name, false));
    }
    EXPECT_EQ(cache.image(QStringLiteral("deep"), true)->size(), QSize(60, 40));
}

TEST_F(ArtworkImageCacheTest, RemembersMissesAndHits)
{
    writePng(png(QStringLiteral("present")), smallBlockImage());
    writeFile(png(QStringLiteral("broken")), "not a png");
    ArtworkImageCache cache{ArtworkResourceLocator(root.path())};
    // Two kinds of miss, a file that is not there and one that is no image, followed by a hit.
    EXPECT_FALSE(cache.image(QStringLiteral("late"), true));
    EXPECT_FALSE(cache.image(QStringLiteral("broken"), false));
    ASSERT_TRUE(cache.image(QStringLiteral("present"), false));

    // A file that appears after a miss is not searched for again; one that
    // goes away after a hit is still drawn from memory.
    writePng(png(QStringLiteral("late")), smallBlockImage());
    writePng(png(QStringLiteral("broken")), smallBlockImage());
    ASSERT_TRUE(QFile::remove(png(QStringLiteral("present"))));
    EXPECT_FALSE(cache.image(QStringLiteral("late"), true));
    // The miss was recorded with the other flag, so it holds for the name and not just for one
    // form of the image.
    EXPECT_FALSE(cache.image(QStringLiteral("broken"), true));
    // Only the full image had been asked for before the file was removed, so the visible form must
    // come from what was already loaded.
    EXPECT_TRUE(cache.image(QStringLiteral("present"), true));

    // Misses belong to one cache object; a new one looks at the disk again and finds the file.
    ArtworkImageCache fresh{ArtworkResourceLocator(root.path())};
    EXPECT_TRUE(fresh.image(QStringLiteral("late"), true));
}

TEST_F(ArtworkImageCacheTest, SafeUnderConcurrentUse)
{
    const QStringList present{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const QString& name : present)
        writePng(png(name), smallBlockImage());
    // Mixed in so that remembered misses are read and written by several threads as well.
    const QStringList missing{QStringLiteral("x"), QStringLiteral("y")};
    ArtworkImageCache cache{ArtworkResourceLocator(root.path())};

    // The threads only count, and the one assertion is made after they have joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The thread number is copied, because the loop goes on changing it while the threads run. The
    // rest is captured by reference and outlives them, as they are joined below.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // The flag repeats every 2 rounds and the name every 3, so a thread passes through
                // all six pairs, and each starts at a different one.
                const bool visible = (i + t) % 2 == 0;
                const QString& name = present[(i + t) % present.size()];
                const std::optional<QImage> image = cache.image(name, visible);
                // The crop starts at 8, 3, so pixel 2, 2 of it is pixel 10, 5 of the full image,
                // the first of the coloured block. A swapped or half-made image would fail on the
                // size or on this colour.
                if (!image || image->size() != (visible ? QSize(15, 6) : QSize(100, 50)) ||
                    image->pixelColor(visible ? 2 : 10, visible ? 2 : 5) != QColor(200, 30, 30))
                    ++wrong;
                if (cache.image(missing[(i + t) % missing.size()], visible)) ++wrong;
            }
        });
    // Must come before the count is read and before the cache is destroyed; destroying a thread
    // that has not been joined would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// ---- Drawing ------------------------------------------------------------------------------

class ArtworkDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The mappings are entered by hand, so the version is set by hand too, as if they came
        // from an accepted manifest.
        table.version = ArtworkMappingTable::validManifest;
    }

    // Adds a mapping and, unless the image is null, its file; a null image thus gives a symbol
    // whose artwork is missing. Call it before the first draw of that resource, since the cache
    // remembers a miss.
    void map(const QString& assetID, const QString& resourceName, const QImage& image,
             double opticalScale = 1, double rotation = 0)
    {
        if (!image.isNull()) writePng(root.filePath(resourceName + QStringLiteral(".png")), image);
        // The resource name doubles as the artwork identifier, which is enough while each test
        // resource is mapped once.
        table.mappings.insert(assetID,
                              SymbolArtworkDescriptor{resourceName, resourceName, opticalScale, rotation});
    }

    bool draw(QImage& target, const QString& assetID, const QRectF& rect, SymbolRenderIntent intent)
    {
        // The painter ends when the function returns, so the caller reads a finished image.
        QPainter painter(&target);
        return drawSymbolArtwork(assetID, rect, painter, intent, table, cache);
    }

    static QImage canvas(int width = 100, int height = 100) { return transparentImage(width, height); }

    QTemporaryDir root;
    ArtworkMappingTable table;
    // Must stay declared after root, because members are initialised in order and this one asks
    // root for its path.
    ArtworkImageCache cache{ArtworkResourceLocator(root.path())};
};

TEST_F(ArtworkDrawingTest, ImagesStandUprightAndUnmirrored)
{
    // On the canvas 40 × 20 grows to 92 × 46 and covers rows 27 to 73; as a thumbnail it grows to
    // 100 × 50 and rows 25 to 75. The points below fall in the same quadrants in both cases.
    map(QStringLiteral("test.quadrants"), QStringLiteral("quadrants"), quadrantImage(40, 20));
    for (SymbolRenderIntent intent : {I::canvas, I::export_, I::thumbnail}) {
        SCOPED_TRACE(int(intent));
        QImage target = canvas();
        ASSERT_TRUE(draw(target, QStringLiteral("test.quadrants"), QRectF(0, 0, 100, 100), intent));
        // The first stored row is at the top, the first column on the left.
        EXPECT_EQ(colourAt(target, 30, 40), QColor(Qt::red));
        EXPECT_EQ(colourAt(target, 70, 40), QColor(Qt::green));
        EXPECT_EQ(colourAt(target, 30, 60), QColor(Qt::blue));
        EXPECT_EQ(colourAt(target, 70, 60), QColor(Qt::yellow));
        // Row 10 lies above both fitted images, so paint here would mean that the shape had been
        // stretched to the square.
        EXPECT_EQ(qAlpha(target.pixel(50, 10)), 0) << "fitted, not stretched";
    }
}

TEST_F(ArtworkDrawingTest, RotationTurnsClockwiseAboutTheDrawRectangle)
{
    // A square image, so a quarter turn leaves the covered area the same and only the quadrants
    // change places.
    map(QStringLiteral("test.turned"), QStringLiteral("turned"), quadrantImage(20, 20), 1, 90);
    QImage target = canvas();
    ASSERT_TRUE(draw(target, QStringLiteral("test.turned"), QRectF(0, 0, 100, 100), I::canvas));
    // Turned a quarter clockwise on a y-down plan: top left goes to top right.
    EXPECT_EQ(colourAt(target, 70, 30), QColor(Qt::red));
    EXPECT_EQ(colourAt(target, 70, 70), QColor(Qt::green));
    EXPECT_EQ(colourAt(target, 30, 30), QColor(Qt::blue));
    EXPECT_EQ(colourAt(target, 30, 70), QColor(Qt::yellow));
}

TEST_F(ArtworkDrawingTest, CanvasDrawsTheVisibleContentAndThumbnailsTheWholeImage)
{
    // A 100 × 100 image with an opaque 20 × 20 block in its middle.
    QImage image = transparentImage(100, 100);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x)
            image.setPixelColor(x, y, Qt::black);
    // The transparent border is 40 pixels wide on each side, which makes the cropped and the whole
    // drawing clearly different in size.
    map(QStringLiteral("test.block"), QStringLiteral("block"), image);

    QImage onCanvas = canvas();
    ASSERT_TRUE(draw(onCanvas, QStringLiteral("test.block"), QRectF(0, 0, 100, 100), I::canvas));
    QImage asThumbnail = canvas();
    ASSERT_TRUE(draw(asThumbnail, QStringLiteral("test.block"), QRectF(0, 0, 100, 100), I::thumbnail));

    // The crop is 24 × 24 (a 2-pixel margin) fitted into 92 × 92: the block
    // covers 4 + 92·2/24 … 96 - 92·2/24.
    EXPECT_GT(qAlpha(onCanvas.pixel(15, 50)), 200);
    // Between the 4 % margin at 4 and the block's edge at about 11.7 lie the 2 transparent pixels
    // of the crop, enlarged.
    EXPECT_EQ(qAlpha(onCanvas.pixel(5, 50)), 0);
    // The whole image fills the square at its own size, so the block stays at 40 to 59: pixels 15
    // and 38 are clear and 45 is covered.
    EXPECT_EQ(qAlpha(asThumbnail.pixel(15, 50)), 0);
    EXPECT_GT(qAlpha(asThumbnail.pixel(45, 50)), 200);
    EXPECT_EQ(qAlpha(asThumbnail.pixel(38, 50)), 0);
}

TEST_F(ArtworkDrawingTest, RestoresThePainter)
{
    // A scale other than 1 and an odd angle, so that the rotation has to change the painter's
    // transform and then give it back.
    map(QStringLiteral("test.turned"), QStringLiteral("turned"), quadrantImage(20, 20), 1.2, 33);
    for (SymbolRenderIntent intent : {I::canvas, I::thumbnail}) {
        RecordingPaintDevice device;
        QPainter painter(&device);
        testing::setUnusualState(painter);
        const PainterState before = PainterState::of(painter);
        EXPECT_TRUE(drawSymbolArtwork(QStringLiteral("test.turned"), QRectF(0, 0, 64, 64), painter, intent,
                                      table, cache));
        EXPECT_EQ(PainterState::of(painter), before);
        painter.end();
        // One image and nothing else: drawing artwork adds no background or frame.
        ASSERT_EQ(device.ops().size(), 1);
        EXPECT_EQ(device.ops()[0].kind, PaintOp::Kind::image);
    }
}

TEST_F(ArtworkDrawingTest, ReportsFalseWhenThereIsNothingToDraw)
{
    // Mapped, but with no file behind it, in contrast to the identifier below that has no mapping
    // at all.
    map(QStringLiteral("test.missing"), QStringLiteral("never-written"), QImage());
    map(QStringLiteral("test.present"), QStringLiteral("present"), quadrantImage(10, 10));
    QImage target = canvas();
    EXPECT_FALSE(draw(target, QStringLiteral("test.unmapped"), QRectF(0, 0, 50, 50), I::canvas));
    EXPECT_FALSE(draw(target, QStringLiteral("test.missing"), QRectF(0, 0, 50, 50), I::thumbnail));
    // The artwork is there this time, so the refusal comes from the rectangle alone, first with no
    // width and then with a negative height.
    EXPECT_FALSE(draw(target, QStringLiteral("test.present"), QRectF(0, 0, 0, 50), I::canvas));
    EXPECT_FALSE(draw(target, QStringLiteral("test.present"), QRectF(0, 0, 50, -1), I::canvas));
    // The four calls share one target, so a mark left by any of them would be counted here.
    EXPECT_EQ(testing::paintedPixels(target), 0);
}

TEST_F(ArtworkDrawingTest, RisersDrawTheirPlanWithoutAnyArtwork)
{
    // No mappings at all, which shows that the plan is chosen before any artwork is looked for.
    const ArtworkMappingTable empty; // as from an invalid manifest
    for (const QString& assetID :
         {QStringLiteral("tvl.staging.riser.v1"), QStringLiteral("tvl.staging.riser.drum-riser-2x2m.v1")})
        for (SymbolRenderIntent intent : {I::canvas, I::export_, I::thumbnail}) {
            SCOPED_TRACE(qPrintable(assetID));
            RecordingPaintDevice device;
            QPainter painter(&device);
            EXPECT_TRUE(drawSymbolArtwork(assetID, QRectF(0, 0, 200, 100), painter, intent, empty, cache));
            painter.end();
            // The same seven operations that the plan renderer makes; index 1 is the outline,
            // which carries the colour unchanged.
            ASSERT_EQ(device.ops().size(), 7);
            EXPECT_EQ(device.ops()[1].pen.color(), QColor::fromRgbF(0.04f, 0.04f, 0.04f));
        }

    // Staging pieces that are not drawn as a plan need artwork like any other.
    for (const SymbolDescriptor& descriptor : SymbolCatalog::builtIn()) {
        // Leaves the risers by kind that do not use the plan. The fixture has no mappings here, so
        // drawing each of them must report false.
        if (descriptor.kind != PlotItemKind::riser || descriptor.usesTopDownRiserPlan()) continue;
        SCOPED_TRACE(qPrintable(descriptor.id));
        QImage target = canvas();
        EXPECT_FALSE(draw(target, descriptor.id, QRectF(0, 0, 100, 100), I::canvas));
    }
}

TEST(SymbolArtworkRendererTest, WithTheShippedResources)
{
    QImage target = transparentImage(120, 80);
    QPainter painter(&target);
    // No artwork images ship: mapped symbols fall back to their vector drawing.
    EXPECT_FALSE(SymbolArtworkRenderer::draw(QStringLiteral("tvl.audio.wedge.v1"), QRectF(0, 0, 120, 80),
                                             painter, SymbolRenderIntent::canvas));
    EXPECT_FALSE(SymbolArtworkRenderer::draw(QStringLiteral("tvl.audio.wedge.v1"), QRectF(0, 0, 120, 80),
                                             painter, SymbolRenderIntent::thumbnail));
    // An identifier with neither a mapping nor a riser plan.
    EXPECT_FALSE(SymbolArtworkRenderer::draw(QStringLiteral("0f3c"), QRectF(0, 0, 120, 80), painter,
                                             SymbolRenderIntent::canvas));
    // A riser needs no artwork, yet an empty rectangle still makes it report false.
    EXPECT_FALSE(SymbolArtworkRenderer::draw(QStringLiteral("tvl.staging.riser.v1"), QRectF(0, 0, 0, 80),
                                             painter, SymbolRenderIntent::canvas));
    // Counted before the riser is drawn, so that it covers the refused calls only. A caller can
    // fall back to its own drawing on a clean target.
    EXPECT_EQ(testing::paintedPixels(target), 0);
    EXPECT_TRUE(SymbolArtworkRenderer::draw(QStringLiteral("tvl.staging.riser.v1"), QRectF(0, 0, 120, 80),
                                            painter, SymbolRenderIntent::canvas));
    painter.end();
    EXPECT_GT(testing::paintedPixels(target), 0);
}

} // namespace
} // namespace rivora
