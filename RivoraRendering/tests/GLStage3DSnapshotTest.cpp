// Drawing the 3D scene with OpenGL and composing the export image. The suite
// names start with "GL": the test command gives each an X display of its own.

#include "Scene3DFixtures.h"

#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DModels.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QFile>
#include <QSet>
#include <QThread>

#include <atomic>
#include <thread>
#include <utility>

namespace rivora {
namespace {

using namespace fixtures;
using Error = Stage3DSnapshot::SnapshotError;

// Where a scene point lands in an image of `size` from the scene's camera.
QPoint projected(const Stage3DScene& scene, const QVector3D& point, QSize size)
{
    const Scene3DLens& lens = *scene.camera()->lens;
    QMatrix4x4 projection;
    const float aspect = float(size.width()) / float(size.height());
    if (lens.usesOrthographicProjection) {
        // The scale is half the visible height, so the width follows from the aspect ratio.
        const float h = float(lens.orthographicScale);
        projection.ortho(-h * aspect, h * aspect, -h, h, float(lens.zNear), float(lens.zFar));
    } else {
        projection.perspective(float(lens.fieldOfView), aspect, float(lens.zNear), float(lens.zFar));
    }
    // The inverse of the camera's world transform is the view matrix. Mapping a QVector3D also
    // divides by w, so points in view come out between -1 and 1 on each axis.
    const QVector3D ndc = projection.map(scene.camera()->worldTransform().inverted().map(point));
    // Image rows count downwards while y here points up, hence the flip. In an 800 × 500 image,
    // (0, 0) lands on pixel (400, 250). A point out of view gives a pixel outside the image, so
    // callers must pass visible points.
    return QPoint(int((ndc.x() + 1) / 2 * float(size.width())),
                  int((1 - ndc.y()) / 2 * float(size.height())));
}

// Counts the scenes drawn for images while it lives.
struct CountedRenders {
    int count = 0;
    CountedRenders()
    {
        // The observer holds a pointer to this object, so the destructor has to clear it before
        // the counter goes away.
        Stage3DSnapshot::setRenderObserver([this] { ++count; });
    }
    ~CountedRenders() { Stage3DSnapshot::setRenderObserver({}); }
    // A copy would count nothing, as the observer points at the first object, and destroying the
    // copy would clear the observer while the first still needs it.
    CountedRenders(const CountedRenders&) = delete;
    CountedRenders& operator=(const CountedRenders&) = delete;
};

void writePng(const QImage& image, const QString& name)
{
    QFile file(testOutputPath(name));
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Stage3DSnapshot::pngData(image));
}

TEST(GLStage3DSnapshot, ExampleProjectIsWrittenForPeopleToLookAt)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    Stage3DScene scene(RivoraProject::example(), {});
    Stage3DCamera camera;
    camera.reset(scene.project().stage.audienceEdge);
    // The aspect ratio and pixel height match the image asked for next. The camera is separate
    // from the scene, so each change to it needs another apply() before drawing.
    camera.apply(scene, 2400.0 / 1500, 1500);
    const QImage image = Stage3DSnapshot::image(scene, QSizeF(2400, 1500), true);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 2400);
    EXPECT_GT(image.height(), 1500 + 142); // caption with share line, and the legend
    writePng(image, QStringLiteral("stage3d-example.png"));

    camera.setViewpoint(Stage3DCamera::Viewpoint::overhead, scene.project().stage.audienceEdge);
    camera.apply(scene, 1600.0 / 1000, 1000);
    scene.showLabels(false);
    writePng(Stage3DSnapshot::image(scene, QSizeF(1600, 1000), false),
             QStringLiteral("stage3d-example-top.png"));
}

// Samples single pixels at projected scene points from every viewpoint. The colour checks on plate
// and deck compare channels instead of exact values, which leaves room for shading that changes
// with the view.
TEST(GLStage3DSnapshot, BackgroundDeckAndItemsShowTheirColoursWhereTheyAre)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    RivoraProject project = emptyStage(8000, 6000);
    PlotItem& plate = project.items.emplace_back(
        catalogItem(QStringLiteral("feedface"), project.layers.first().id, {-2000, 1000}));
    // Item positions and sizes are in millimetres and scene points in metres: the plate at (-2000,
    // 1000) is sampled at x -2, z 1.
    plate.size = {1500, 1500};
    Stage3DScene scene(project, {});
    scene.showLabels(false);
    Stage3DCamera camera;
    for (const auto viewpoint : Stage3DCamera::allViewpoints) {
        camera.setViewpoint(viewpoint, AudienceEdge::bottom);
        const QSize size(800, 500);
        camera.apply(scene, 1.6, 500);
        const QImage image = Stage3DSnapshot::image(scene, QSizeF(size), false);
        const QColor background = image.pixelColor(3, 3);
        EXPECT_NEAR(background.red(), 232, 3);
        EXPECT_NEAR(background.green(), 236, 3);
        EXPECT_NEAR(background.blue(), 240, 3);

        const QColor plateColor = image.pixelColor(projected(scene, {-2, 0.06f, 1}, size));
        EXPECT_GT(plateColor.red(), plateColor.green()) << int(viewpoint);
        EXPECT_GT(plateColor.green(), plateColor.blue()) << int(viewpoint);
        EXPECT_GT(plateColor.red() - plateColor.blue(), 60) << int(viewpoint);

        // This point lies on the other side of the stage from the plate, so the sample shows bare
        // deck.
        const QColor deck = image.pixelColor(projected(scene, {2, 0.004f, -1.5f}, size));
        EXPECT_LT(deck.red(), 180) << int(viewpoint);
        EXPECT_GE(deck.blue(), deck.red()) << int(viewpoint);
        // Red and green close together mean a nearly grey deck, unlike the plate.
        EXPECT_LT(std::abs(deck.red() - deck.green()), 25) << int(viewpoint);
    }
}

// Checks that sizes are refused just outside the limits, that hidden markers remove the legend,
// and that a legend which is too large throws before anything is drawn.
TEST(GLStage3DSnapshot, SizeRulesAndLegendLimits)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    RivoraProject project = emptyStage(8000, 6000);
    for (int i = 0; i < 3; ++i)
        addItem(project, QStringLiteral("feedface"), {-2000.0 + i * 1000, 0});
    Stage3DScene scene(project, {});
    Stage3DCamera camera;
    camera.reset(AudienceEdge::bottom);
    camera.apply(scene, 1.3, 240);

    struct Case {
        QSizeF size;
        bool accepted;
    };
    // Both limits are inclusive: 320 × 240 and 4096 × 4096 pass, and one pixel less or more on
    // either side is refused.
    const Case cases[] = {
        {{320, 240}, true},  {{4096, 4096}, true},  {{319, 240}, false},
        {{320, 239}, false}, {{4096, 4097}, false}, {{4097, 300}, false},
    };
    // A refused image draws nothing: the size and the legend are checked first.
    CountedRenders renders;
    for (const Case& c : cases) {
        // The counter runs on through the whole test, so each case looks at the difference.
        const int before = renders.count;
        if (c.accepted) {
            const QImage image = Stage3DSnapshot::image(scene, c.size, false);
            EXPECT_EQ(image.width(), int(c.size.width()));
            const Stage3DSnapshot::Layout l = Stage3DSnapshot::layout(c.size, false);
            EXPECT_GT(image.height(), int(c.size.height() + l.captionHeight + 52)); // legend rows shown
        } else {
            EXPECT_THROW(Stage3DSnapshot::image(scene, c.size, false), Error) << c.size.width();
        }
        EXPECT_EQ(renders.count - before, c.accepted ? 1 : 0) << c.size.width();
    }

    // Markers hidden: no legend, the image is the render and the caption.
    scene.showLabels(false);
    const QImage plain = Stage3DSnapshot::image(scene, QSizeF(800, 500), false);
    EXPECT_EQ(plain.height(), 500 + 68); // caption: ceil(12 × 5.6)
    scene.showLabels(true);

    // A legend too tall for one image, with a highlighted item: the error is
    // thrown and the highlight is back afterwards.
    RivoraProject crowded = emptyStage(40000, 40000);
    // Sixty items to a row, 600 mm apart: item 61 is column 1 of row 1, at (-18400, -18400).
    for (int i = 0; i < 1000; ++i)
        addItem(
            crowded, QStringLiteral("feedface"), {-19000.0 + (i % 60) * 600, -19000.0 + (i / 60) * 600},
            QStringLiteral("A rather long label that wraps over several lines in a narrow column %1").arg(i));
    Stage3DScene big(crowded, {});
    camera.apply(big, 1, 600);
    const QUuid chosen = crowded.items[7].id;
    big.highlight(chosen);
    const int beforeLegends = renders.count;
    // EXPECT_THROW checks only the type; catching the error here lets its code and message be
    // compared too. The ADD_FAILURE line is reached only if nothing was thrown.
    try {
        Stage3DSnapshot::image(big, QSizeF(800, 600), false);
        ADD_FAILURE() << "expected legendTooLarge";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::Code::legendTooLarge);
        EXPECT_EQ(e.message(),
                  QStringLiteral("The equipment legend is too large for one image. Hide some layers or "
                                 "turn off Markers before exporting."));
    }
    EXPECT_EQ(big.highlightedItem(), chosen);

    // A 4096-wide image hits the pixel limit while still below 16384 high.
    RivoraProject wide = emptyStage(20000, 20000);
    for (int i = 0; i < 1200; ++i)
        addItem(wide, QStringLiteral("feedface"), {-9000.0 + (i % 30) * 600, -9000.0 + (i / 30) * 600},
                QStringLiteral("Label %1 with words enough to wrap in a column").arg(i));
    Stage3DScene wideScene(wide, {});
    camera.apply(wideScene, 1, 4096);
    EXPECT_THROW(Stage3DSnapshot::image(wideScene, QSizeF(4096, 4096), false), Error);
    // The count was taken before the first oversized legend, so this one check covers both
    // refusals.
    EXPECT_EQ(renders.count, beforeLegends);
}

// The window draws its export images on the thread pool: one drawn on
// another thread has the pixels of one drawn here, and the context the
// images are drawn with comes back for the next one here.
TEST(GLStage3DSnapshot, AnImageDrawnOnAnotherThreadHasThePixelsOfOneDrawnHere)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    Stage3DScene scene(RivoraProject::example(), {});
    Stage3DCamera camera;
    camera.reset(scene.project().stage.audienceEdge);
    camera.apply(scene, 1.6, 750);
    const QImage here = Stage3DSnapshot::image(scene, QSizeF(1200, 750), true);
    ASSERT_FALSE(here.isNull());

    // The caption is made on this thread before the worker starts, and the worker passes the scene
    // as const.
    const Stage3DSnapshot::Caption caption = Stage3DSnapshot::caption(scene);
    QThread* drawnOn = nullptr;
    // Runs on whichever thread draws. The join below makes the worker's write to drawnOn visible
    // before it is read here.
    Stage3DSnapshot::setRenderObserver([&] { drawnOn = QThread::currentThread(); });
    QImage there;
    QString failure;
    std::thread worker([&] {
        // An exception leaving a std::thread function ends the program, so the message is carried
        // out as text and checked after the join.
        try {
            there = Stage3DSnapshot::image(std::as_const(scene), caption, QSizeF(1200, 750), true);
        } catch (const Error& error) {
            failure = error.message();
        }
    });
    worker.join();
    // Cleared before the last image is drawn, which would otherwise overwrite drawnOn with this
    // thread.
    Stage3DSnapshot::setRenderObserver({});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // If the observer never ran, drawnOn would still be null and the next check would pass for
    // nothing.
    EXPECT_NE(drawnOn, nullptr);
    EXPECT_NE(drawnOn, QThread::currentThread());
    EXPECT_EQ(there, here);
    EXPECT_EQ(Stage3DSnapshot::image(scene, QSizeF(1200, 750), true), here);
}

// An image no longer wanted (its window closed, the program quits) stops at
// the renderer's next piece and comes out null, however it was asked for;
// the renderer draws the next image whole.
TEST(GLStage3DSnapshot, AnImageNoLongerWantedStopsAndTheNextIsWhole)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    // The draw observer must sit on the renderer the snapshots use, so the shared one is fetched
    // instead of a new one.
    Scene3DOffscreenRenderer* renderer = Stage3DSnapshot::sharedRenderer();
    ASSERT_NE(renderer, nullptr);
    Stage3DScene scene(RivoraProject::example(), {});
    Stage3DCamera camera;
    camera.reset(scene.project().stage.audienceEdge);
    camera.apply(scene, 1.6, 750);
    const Stage3DSnapshot::Caption caption = Stage3DSnapshot::caption(scene);
    const QImage whole = Stage3DSnapshot::image(std::as_const(scene), caption, QSizeF(1200, 750), false);
    ASSERT_FALSE(whole.isNull());

    struct Case {
        const char* when;
        bool before;
    };
    for (const Case c : {Case{"before it is asked for", true}, Case{"once its drawing has begun", false}}) {
        SCOPED_TRACE(c.when);
        // Set from the start, the flag lets no drawing begin. Otherwise the observer sets it
        // during the first drawing, so exactly one is counted.
        std::atomic<bool> stopped{c.before};
        int drawings = 0;
        renderer->setDrawObserver([&] {
            ++drawings;
            stopped = true;
        });
        QImage image;
        std::thread worker([&] {
            image = Stage3DSnapshot::image(std::as_const(scene), caption, QSizeF(1200, 750), false, &stopped);
        });
        worker.join();
        // The observer refers to variables of this pass of the loop, so it is removed before they
        // go and before the next image is drawn.
        renderer->setDrawObserver({});
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(drawings, c.before ? 0 : 1);
        // Equality with the first image shows that the stopped drawing left nothing behind in the
        // renderer.
        EXPECT_EQ(Stage3DSnapshot::image(std::as_const(scene), caption, QSizeF(1200, 750), false), whole);
    }
}

// Scene, camera and size stay the same for both images, so the highlight is the only thing that
// could make them differ. The item must also still be highlighted after the drawing.
TEST(GLStage3DSnapshot, TheHighlightRingIsLeftOutOfThePicture)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    RivoraProject project = emptyStage(8000, 6000);
    const QUuid id = addItem(project, QStringLiteral("feedface"), {0, 0}).id;
    Stage3DScene scene(project, {});
    Stage3DCamera camera;
    camera.reset(AudienceEdge::bottom);
    camera.apply(scene, 1.6, 500);
    const QImage before = Stage3DSnapshot::image(scene, QSizeF(800, 500), false);
    scene.highlight(id);
    const QImage during = Stage3DSnapshot::image(scene, QSizeF(800, 500), false);
    EXPECT_EQ(scene.highlightedItem(), id);
    EXPECT_EQ(before, during);
}

// One of every model: the first catalogue symbol of each shape and the
// symbols picked by identifier, in rows, seen from one camera.
TEST(GLStage3DSnapshot, ContactSheetOfEveryModel)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    QStringList ids;
    QSet<int> shapes;
    const QStringList byIdentifier = Stage3DModels::assetModelIdentifiers();
    const QStringList keyboardFamily = {QStringLiteral("accordion"), QStringLiteral("harmonium"),
                                        QStringLiteral("celesta"), QStringLiteral("keytar")};
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn()) {
        // Symbols matching one of these tests are all shown; the rest are represented by one per
        // shape.
        const bool ownModel = byIdentifier.contains(d.id) || d.shape == BuiltInSymbolShape::percussion ||
                              d.id.startsWith(QLatin1String("tvl.instrument.strings.")) ||
                              d.id.startsWith(QLatin1String("tvl.instrument.wind.")) ||
                              keyboardFamily.contains(Stage3DModels::assetSlug(d.id));
        if (ownModel || !shapes.contains(int(d.shape))) {
            // Symbols with a model of their own also mark their shape as seen, so a later plain
            // symbol of that shape is skipped.
            shapes.insert(int(d.shape));
            ids.append(d.id);
        }
    }
    for (const char* id :
         {"tvl.instrument.drums.cocktail-drum-kit.v1", "tvl.instrument.keys.sampler.v1",
          "tvl.backline.rig.laptop-computer.v1", "tvl.instrument.dj.dj-turntable.v1",
          "tvl.instrument.dj.dj-controller.v1", "tvl.instrument.keys.two-tier-keyboard-rig.v1",
          "tvl.instrument.keys.three-tier-keyboard-rig.v1", "tvl.staging.furniture.chair.v1",
          "tvl.instrument.electronic-drums.v1"})
        if (SymbolCatalog::descriptor(QLatin1String(id)) && !ids.contains(QLatin1String(id)))
            ids.append(QLatin1String(id));
    const int columns = 14;
    // Rounds up so a part-filled row counts: 30 symbols give (30 + 13) / 14 = 3 rows.
    const int rows = int((ids.size() + columns - 1) / columns);
    RivoraProject project = emptyStage(columns * 2000.0, rows * 2000.0, 1000);
    project.metadata.title = QStringLiteral("Every 3D model");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Centres of 2 m cells around the origin: 14 columns run from -13000 to 13000.
        const double x = -columns * 1000.0 + 1000 + double(i % columns) * 2000;
        const double y = -rows * 1000.0 + 1000 + double(i / columns) * 2000;
        PlotItem& item = project.items.emplace_back(catalogItem(ids[i], project.layers.first().id, {x, y}));
        // The cap at 1600 mm keeps at least 400 mm between the footprints of neighbours; smaller
        // items keep their size.
        item.size = {std::min(item.size.width, 1600.0), std::min(item.size.height, 1600.0)};
        item.label = SymbolCatalog::descriptor(ids[i])->name;
    }
    Stage3DScene scene(project, {});
    Stage3DCamera camera;
    camera.setViewpoint(Stage3DCamera::Viewpoint::perspective, AudienceEdge::bottom);
    camera.pitch = 0.5;
    camera.apply(scene, 2400.0 / 1600, 1600);
    const QImage image = Stage3DSnapshot::image(scene, QSizeF(2400, 1600), false);
    // Written before the check below, so the sheet can be looked at when that check fails.
    writePng(image, QStringLiteral("stage3d-models.png"));
    // Only symbols without a model of their own (a rack whose slug is no
    // rack, strings drawn by no builder...) show the plate.
    EXPECT_LT(scene.fallbackCount(), int(ids.size()) / 8);
}

// Draws 100 equal kits twice with the same renderer, first in full detail and then merged, and
// compares the statistics of the two frames.
TEST(GLScene3DRenderer, EqualPartsAreDrawnTogether)
{
    Scene3DOffscreenRenderer renderer;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(renderer.isValid());
    RivoraProject project = emptyStage(20000, 20000);
    for (int i = 0; i < 100; ++i)
        addItem(project, QStringLiteral("tvl.instrument.cocktail-drum-kit.v1"),
                {-9000.0 + (i % 10) * 2000, -9000.0 + (i / 10) * 2000});
    Stage3DScene scene(project, {});
    Stage3DCamera camera;
    camera.reset(AudienceEdge::bottom);
    camera.apply(scene, 1.6, 500);
    renderer.setFullDetail(true);
    ASSERT_TRUE(renderer.drawFrame(scene, QSize(800, 500)));
    // Copied before the next frame, as lastFrame() then describes that one.
    const Scene3DRenderer::FrameStatistics stats = renderer.lastFrame();
    // More than 3000 nodes in fewer than 154 calls is possible only if equal parts of different
    // kits share a call.
    EXPECT_GT(stats.drawnNodes, 100 * 30);
    // One call per distinct part and colour; the marker labels take a few.
    EXPECT_LT(stats.drawCalls, 150 + 4);

    // Merged, the kits are one call per level of detail in use.
    renderer.setFullDetail(false);
    ASSERT_TRUE(renderer.drawFrame(scene, QSize(800, 500)));
    const Scene3DRenderer::FrameStatistics merged = renderer.lastFrame();
    EXPECT_LE(merged.drawCalls, 5 + 4);
    EXPECT_LT(merged.triangles, stats.triangles);
}

// Whether the few pixels around `at` hold the label's white plate and its
// dark number.
bool showsLabel(const QImage& image, QPoint at)
{
    bool plate = false, text = false;
    for (int y = at.y() - 4; y <= at.y() + 4; ++y) {
        for (int x = at.x() - 6; x <= at.x() + 6; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The two flags may be set by different pixels of the 13 × 9 window; both are needed,
            // so a plain white or plain dark area does not count as a label.
            plate |= c.red() > 245 && c.green() > 245 && c.blue() > 245;
            text |= c.red() < 90 && c.green() < 90 && c.blue() < 90;
        }
    }
    return plate && text;
}

// Draws each scene with and without labels, so that node counts, draw calls and pixels can be
// compared with the labels as the only difference.
TEST(GLScene3DRenderer, MarkerLabelsAreDrawnTogetherAtTheirItems)
{
    Scene3DOffscreenRenderer renderer;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(renderer.isValid());
    const QSize size(1200, 800);
    // The second scene has more labels of the two-digit size than the first
    // left room for, after the first one's are let go.
    for (const int count : {12, 40}) {
        RivoraProject project = emptyStage(16000, 12000);
        // Eight items to a row: 40 items fill five rows, with y from -4500 to 3100.
        for (int i = 0; i < count; ++i)
            addItem(project, QStringLiteral("feedface"),
                    {-6000.0 + (i % 8) * 1700, -4500.0 + (i / 8) * 1900});
        Stage3DScene scene(project, {});
        Stage3DCamera camera;
        camera.setViewpoint(Stage3DCamera::Viewpoint::overhead, AudienceEdge::bottom);
        camera.apply(scene, 1.5, 800);

        scene.showLabels(false);
        const QImage without = renderer.image(scene, size, 0);
        const Scene3DRenderer::FrameStatistics plain = renderer.lastFrame();
        scene.showLabels(true);
        const QImage with = renderer.image(scene, size, 0);
        const Scene3DRenderer::FrameStatistics labelled = renderer.lastFrame();
        ASSERT_FALSE(with.isNull());
        if (count == 40) writePng(with, QStringLiteral("stage3d-marker-labels.png"));

        // Nothing of the scene before is held once it is gone.
        Scene3DOffscreenRenderer fresh;
        ASSERT_FALSE(fresh.image(scene, size, 0).isNull());
        // A new renderer has seen only this scene. If the first renderer still held the 12 labels
        // of the earlier scene, its count would be higher on the second pass.
        EXPECT_EQ(labelled.images, fresh.lastFrame().images) << count;
        EXPECT_GE(labelled.images, count);

        EXPECT_EQ(labelled.drawnNodes, plain.drawnNodes + count);
        // Each label adds a node, but all of them together may add at most two calls, even for 40
        // labels.
        EXPECT_LE(labelled.drawCalls, plain.drawCalls + 2) << count;
        // Fatal, because the loop below would pass without checking anything if the list were
        // empty.
        ASSERT_EQ(scene.labels().size(), count);
        for (const Scene3DNode* label : scene.labels()) {
            // Column 3 of the world transform is its translation, which is the label's origin in
            // the scene.
            const QPoint at = projected(scene, label->worldTransform().column(3).toVector3D(), size);
            EXPECT_TRUE(showsLabel(with, at)) << count << " " << label->name.toStdString();
            // The picture without labels must fail the same test, which rules out that the item's
            // own pixels pass for a label.
            EXPECT_FALSE(showsLabel(without, at)) << count << " " << label->name.toStdString();
        }
    }
}

} // namespace
} // namespace rivora
