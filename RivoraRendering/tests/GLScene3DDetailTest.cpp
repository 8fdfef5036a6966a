// Models drawn as merged triangles, coarser when small on screen and not at
// all when out of view, against every part drawn on its own. The suite names
// starting with "GL" run on an X display of their own.

#include "Scene3DFixtures.h"
#include "scene3d/Scene3DImages.h"
#include "scene3d/Scene3DMergedParts.h"

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <cmath>
#include <functional>
#include <memory>

namespace rivora {
namespace {

using namespace fixtures;

Scene3DNode* modelNode(const Stage3DScene& scene, const QUuid& id)
{
    Scene3DNode* item = scene.itemNodes().value(id);
    return item->children().front()->children().front().get();
}

// A plot using every model of the expansion profiles, several of each.
RivoraProject profilePlot(int count)
{
    RivoraProject project = emptyStage(24000, 16000);
    const QList<StageSymbolProfile>& profiles = StageCatalogExpansion::profiles();
    for (int i = 0; i < count && !profiles.isEmpty(); ++i) {
        PlotItem& item = project.items.emplace_back(
            catalogItem(profiles[i % profiles.size()].assetID, project.layers.first().id,
                        {-11400.0 + (i % 20) * 1200, -7400.0 + (i / 20) * 1200}));
        item.size = {std::min(item.size.width, 1100.0), std::min(item.size.height, 1100.0)};
        item.rotationDegrees = (i % 4) * 90;
    }
    return project;
}

// The camera where the preview opens, for a view of `size`, at a zoom.
void viewFromTheAudience(Stage3DScene& scene, QSize size, double zoom = 1)
{
    Stage3DCamera camera;
    camera.reset(scene.project().stage.audienceEdge);
    camera.zoom = zoom;
    camera.apply(scene, 1.6, size.height());
}

TEST(Scene3DMergedParts, EqualModelsShareOneMergedObjectWithCoarserLevels)
{
    RivoraProject project = emptyStage(8000, 6000);
    const QUuid a =
        addItem(project, QStringLiteral("tvl.instrument.drums.five-piece-drum-kit.v1"), {-2000, 0}).id;
    const QUuid b =
        addItem(project, QStringLiteral("tvl.instrument.drums.five-piece-drum-kit.v1"), {2000, 0}).id;
    const QUuid c = addItem(project, QStringLiteral("tvl.instrument.keys.grand-piano.v1"), {0, 2000}).id;
    Stage3DScene scene(project, {});
    const auto kit = modelNode(scene, a)->mergedParts;
    ASSERT_TRUE(kit);
    EXPECT_EQ(modelNode(scene, b)->mergedParts, kit);
    EXPECT_NE(modelNode(scene, c)->mergedParts, kit);
    EXPECT_GT(kit->parts, 50);
    ASSERT_GE(kit->levels.size(), 2u);
    for (size_t i = 1; i < kit->levels.size(); ++i) {
        EXPECT_GT(kit->levels[i].error, kit->levels[i - 1].error);
        EXPECT_LT(kit->levels[i].indices.size(), kit->levels[i - 1].indices.size());
    }
    // The full level holds every triangle of every part; the coarsest is
    // picked only when its deviation is under the threshold.
    EXPECT_EQ(kit->level(1e9f, 0.5f), 0);
    EXPECT_EQ(kit->level(0, 0.5f), int(kit->levels.size()) - 1);

    // Another scene of the same plot takes the same objects.
    Stage3DScene again(project, {});
    EXPECT_EQ(modelNode(again, a)->mergedParts, kit);
}

TEST(Scene3DMergedParts, ModelsThatDifferInOnePartByTheLeastStepKeepTheirOwnMergedObjects)
{
    const auto holder = [](float width) {
        auto node = std::make_unique<Scene3DNode>();
        for (const float x : {0.0f, 0.5f}) {
            Scene3DNode* part = node->addChild();
            part->geometry = Scene3DGeometry::makeBox(x == 0 ? width : 0.2f, 0.2f, 0.3f, 0,
                                                      std::make_shared<Scene3DMaterial>());
            part->position = QVector3D(x, 0, 0);
        }
        scene3d::mergeStaticParts(*node);
        return node;
    };
    const auto a = holder(0.1234561f), b = holder(0.1234561f);
    const auto c = holder(std::nextafter(0.1234561f, 1.0f));
    ASSERT_TRUE(a->mergedParts);
    EXPECT_EQ(b->mergedParts, a->mergedParts);
    ASSERT_TRUE(c->mergedParts);
    EXPECT_NE(c->mergedParts, a->mergedParts);
}

TEST(Scene3DMergedParts, TheRendererSkipsAMergedSubtreeOnlyWhenNothingElseBelowIsDrawn)
{
    // A holder with two plain boxes in a group, and one extra node of each
    // kind that is not merged.
    const auto plain = [] {
        auto m = std::make_shared<Scene3DMaterial>();
        m->diffuse = QColor(120, 40, 40);
        return m;
    };
    struct Case {
        const char* name;
        std::function<void(Scene3DNode&)> extra;
        bool holdsAll;
    };
    const Case cases[] = {
        {"only plain parts", [](Scene3DNode&) {}, true},
        {"a see-through part",
         [&](Scene3DNode& n) {
             auto m = plain();
             m->diffuse.setAlphaF(0.5f);
             n.geometry = Scene3DGeometry::makeBox(1, 1, 1, 0, m);
         },
         false},
        {"a hidden drawing order part",
         [&](Scene3DNode& n) {
             n.geometry = Scene3DGeometry::makeBox(1, 1, 1, 0, plain());
             n.renderingOrder = 5;
             n.hidden = true;
         },
         false},
        {"a light", [](Scene3DNode& n) { n.light = Scene3DLight{}; }, false},
        {"a billboard", [](Scene3DNode& n) { n.billboard = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene3DNode holder(QStringLiteral("model"));
        Scene3DNode* group = holder.addChild(QStringLiteral("group"));
        for (int i = 0; i < 2; ++i)
            group->addChild(QStringLiteral("part"))->geometry = Scene3DGeometry::makeBox(1, 2, 3, 0, plain());
        c.extra(*group->addChild(QStringLiteral("extra")));
        scene3d::mergeStaticParts(holder);
        ASSERT_TRUE(holder.mergedParts);
        EXPECT_EQ(holder.mergedPartsHoldAll, c.holdsAll);
    }
}

struct Difference {
    double pixelsWorth = 0; // sum of the largest channel difference per pixel, in whole pixels
    int visiblePixels = 0;  // pixels whose largest channel difference exceeds 48 of 255
    QImage image;           // the differences, amplified eight times, on black
};

Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    d.image = QImage(a.size(), QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(d.image.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int delta =
                std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                          std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            d.pixelsWorth += delta / 255.0;
            d.visiblePixels += delta > 48;
            const int shown = std::min(255, delta * 8);
            out[x] = qRgb(shown, shown, shown);
        }
    }
    return d;
}

void writePng(const QImage& image, const QString& name)
{
    QFile file(testOutputPath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Stage3DSnapshot::pngData(image));
}

TEST(GLScene3DDetail, MergedReducedFrameMatchesFullDetailFromThreeViewpoints)
{
    Scene3DOffscreenRenderer renderer;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(renderer.isValid());
    Stage3DScene scene(profilePlot(260), {});
    scene.showLabels(false);
    const QSize size(1280, 800);
    struct View {
        const char* name;
        Stage3DCamera::Viewpoint viewpoint;
        double orbit;
        double zoom;
    };
    const View views[] = {{"festival", Stage3DCamera::Viewpoint::perspective, 0, 1},
                          {"close", Stage3DCamera::Viewpoint::perspective, 140, 0.45},
                          {"overhead", Stage3DCamera::Viewpoint::overhead, 0, 1}};
    qint64 fewerTriangles = 0;
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        Stage3DCamera camera;
        camera.setViewpoint(view.viewpoint, scene.project().stage.audienceEdge);
        camera.orbit(view.orbit, 0);
        camera.zoom = view.zoom;
        camera.apply(scene, 1.6, size.height());
        renderer.setFullDetail(true);
        const QImage full = renderer.image(scene, size);
        const Scene3DRenderer::FrameStatistics fullFrame = renderer.lastFrame();
        renderer.setFullDetail(false);
        renderer.setDetailThreshold(Scene3DRenderer::defaultDetailThreshold);
        const QImage reduced = renderer.image(scene, size);
        const Scene3DRenderer::FrameStatistics reducedFrame = renderer.lastFrame();
        ASSERT_FALSE(full.isNull());
        ASSERT_EQ(full.size(), reduced.size());
        const Difference d = difference(full, reduced);
        const QString stem = QStringLiteral("scene3d-detail-%1").arg(QLatin1String(view.name));
        writePng(full, stem + QStringLiteral("-full.png"));
        writePng(reduced, stem + QStringLiteral("-reduced.png"));
        writePng(d.image, stem + QStringLiteral("-difference.png"));
        RecordProperty(QStringLiteral("%1 pixels' worth").arg(QLatin1String(view.name)).toStdString(),
                       QString::number(d.pixelsWorth, 'f', 1).toStdString());
        // Of a million pixels, changes adding up to a small fraction of one
        // percent of a pixel each on edges; parts that touch resolve in
        // another order where their faces coincide, which accounts for about
        // half of it.
        EXPECT_LE(d.pixelsWorth, 160.0) << d.visiblePixels << " visible";
        EXPECT_LE(d.visiblePixels, 32);
        EXPECT_LT(reducedFrame.drawCalls, fullFrame.drawCalls);
        fewerTriangles += fullFrame.triangles - reducedFrame.triangles;
    }
    EXPECT_GT(fewerTriangles, 0);
}

// The node and every node below it.
void forEachNode(Scene3DNode& node, const std::function<void(Scene3DNode&)>& visit)
{
    visit(node);
    for (const auto& child : node.children())
        forEachNode(*child, visit);
}

// Close views of a guitar, a microphone stand and a wedge monitor: the frame
// drawn when the camera rests, at full detail there, equals every part drawn
// on its own with the mesh its model gives it (the chamfers of the guitar body
// and of the wedge's cabinet, rods of 24 sides). Drawn without those chamfers,
// or with the rods at eight sides, the picture changes visibly: all are there
// to be seen.
TEST(GLScene3DDetail, CloseViewsShowTheChamfersAndRoundRodsAsBuilt)
{
    Scene3DOffscreenRenderer renderer;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(renderer.isValid());
    RivoraProject project = emptyStage(4000, 3000);
    const QUuid guitar = addItem(project, QStringLiteral("tvl.instrument.electric-guitar.v1"), {-500, 0}).id;
    const QUuid stand =
        addItem(project, QStringLiteral("tvl.audio.mic-stand.tripod-mic-stand.v1"), {500, 0}).id;
    const QUuid wedge = addItem(project, QStringLiteral("tvl.audio.wedge.v1"), {0, 1000}).id;
    const QSize size(960, 720);
    const auto named = [](const char* name) {
        return [name = QLatin1String(name)](const Scene3DNode& n) { return n.name == name; };
    };
    // The wedge's parts are not named: its cabinet is its one extrusion.
    const auto isExtrusion = [](const Scene3DNode& n) {
        return n.geometry && n.geometry->shape == Scene3DShape::extrusion;
    };
    struct View {
        const char* name;
        QUuid item;
        std::function<bool(const Scene3DNode&)> isPart; // the node looked at
        QVector3D at;   // where in its box, each axis from 0 (low) to 1 (high)
        QVector3D from; // direction from there to the camera, in the scene or in the part's own axes
        bool fromInPart;
        float distance;
        // Changes the item's parts as a coarser drawing would draw them.
        std::function<void(Scene3DNode& part)> coarsen;
    };
    const View views[] = {
        // The body's front, from the front right and above.
        {"guitar",
         guitar,
         named("guitar.solid-body"),
         {0.5f, 0.4f, 1},
         {0.45f, 0.35f, 1},
         false,
         1.1f,
         [](Scene3DNode& n) {
             if (n.name != QLatin1String("guitar.solid-body")) return;
             n.geometry = std::make_shared<Scene3DGeometry>(*n.geometry);
             n.geometry->chamferRadius = 0;
         }},
        // The top of the mast from above, its legs below.
        {"microphone-stand",
         stand,
         named("instrument-stand.mast"),
         {0.5f, 1, 0.5f},
         {0.25f, 1, 0.35f},
         false,
         0.15f,
         [](Scene3DNode& n) {
             if (!n.geometry || n.geometry->shape != Scene3DShape::cylinder || n.geometry->radius >= 0.03f)
                 return;
             n.geometry = std::make_shared<Scene3DGeometry>(*n.geometry);
             n.geometry->radialSegments = 8;
         }},
        // The rounded edge between the cabinet's sloped face and one side,
        // from above the slope across to the edge, where it stands against
        // the deck beyond (the outline's own axes: the slope rises along x,
        // the sides face along z).
        {"wedge",
         wedge,
         isExtrusion,
         {0.5f, 0.6f, 1},
         {-0.3f, 0.96f, -1},
         true,
         0.3f,
         [isExtrusion](Scene3DNode& n) {
             if (!isExtrusion(n)) return;
             n.geometry = std::make_shared<Scene3DGeometry>(*n.geometry);
             n.geometry->chamferRadius = 0;
         }},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        Stage3DScene scene(project, {});
        scene.showLabels(false);
        Stage3DCamera camera;
        camera.reset(scene.project().stage.audienceEdge);
        camera.apply(scene, double(size.width()) / size.height(), size.height());
        Scene3DNode* item = scene.itemNodes().value(view.item);
        ASSERT_NE(item, nullptr);
        const Scene3DNode* part = nullptr;
        forEachNode(*item, [&](Scene3DNode& n) {
            if (!part && view.isPart(n)) part = &n;
        });
        ASSERT_NE(part, nullptr);
        ASSERT_TRUE(part->geometry);
        const auto [low, high] = part->geometry->bounds();
        const QVector3D at = low + (high - low) * view.at;
        const QVector3D target = part->convertPosition(at, nullptr);
        const QVector3D from =
            view.fromInPart ? part->convertPosition(at + view.from, nullptr) - target : view.from;
        Scene3DNode* eye = scene.camera();
        eye->lens->fieldOfView = 30;
        eye->position = target + from.normalized() * view.distance;
        eye->look(target);

        renderer.setFullDetail(false);
        renderer.setDetailThreshold(Scene3DRenderer::defaultDetailThreshold);
        const QImage still = renderer.image(scene, size);
        renderer.setFullDetail(true);
        const QImage full = renderer.image(scene, size);
        forEachNode(*item, view.coarsen);
        const QImage coarse = renderer.image(scene, size);
        ASSERT_FALSE(still.isNull());

        const Difference asBuilt = difference(full, still);
        const Difference coarser = difference(full, coarse);
        const QString stem = QStringLiteral("scene3d-close-%1").arg(QLatin1String(view.name));
        writePng(still, stem + QStringLiteral("-still.png"));
        writePng(full, stem + QStringLiteral("-full.png"));
        writePng(coarse, stem + QStringLiteral("-coarse.png"));
        writePng(asBuilt.image, stem + QStringLiteral("-still-difference.png"));
        writePng(coarser.image, stem + QStringLiteral("-coarse-difference.png"));
        RecordProperty(QStringLiteral("%1 coarse visible pixels").arg(QLatin1String(view.name)).toStdString(),
                       coarser.visiblePixels);
        RecordProperty(QStringLiteral("%1 coarse pixels' worth").arg(QLatin1String(view.name)).toStdString(),
                       QString::number(coarser.pixelsWorth, 'f', 1).toStdString());
        // Within the tolerance of the detail levels (see the three
        // viewpoints above) ...
        EXPECT_LE(asBuilt.pixelsWorth, 160.0) << asBuilt.visiblePixels << " visible";
        EXPECT_LE(asBuilt.visiblePixels, 32);
        // ... and far outside it without the chamfer or the round rods.
        EXPECT_GT(coarser.visiblePixels, 10 * 32) << coarser.pixelsWorth << " pixels' worth";
    }
}

TEST(GLScene3DDetail, MotionFramesAreCoarseAndSingleSampledAndLeaveTheStillFrameAsItWas)
{
    Scene3DOffscreenRenderer renderer;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(renderer.isValid());
    Stage3DScene scene(profilePlot(260), {});
    scene.showLabels(false);
    const QSize size(1280, 800);
    viewFromTheAudience(scene, size);

    const QImage still = renderer.image(scene, size);
    const Scene3DRenderer::FrameStatistics stillFrame = renderer.lastFrame();
    EXPECT_TRUE(stillFrame.multisampled);
    EXPECT_EQ(stillFrame.detailThreshold, Scene3DRenderer::defaultDetailThreshold);

    renderer.setDetailThreshold(Scene3DRenderer::motionDetailThreshold);
    renderer.setMultisampling(false);
    const QImage moving = renderer.image(scene, size);
    const Scene3DRenderer::FrameStatistics movingFrame = renderer.lastFrame();
    writePng(moving, QStringLiteral("scene3d-detail-moving.png"));
    EXPECT_FALSE(movingFrame.multisampled);
    EXPECT_EQ(movingFrame.detailThreshold, Scene3DRenderer::motionDetailThreshold);
    // Every model is still there, with well under half the triangles.
    EXPECT_EQ(movingFrame.drawnNodes, stillFrame.drawnNodes);
    EXPECT_LT(movingFrame.triangles * 2, stillFrame.triangles);
    // Coarse, but the same picture: a few percent of the pixels change.
    const Difference d = difference(still, moving);
    writePng(d.image, QStringLiteral("scene3d-detail-moving-difference.png"));
    RecordProperty("still triangles", std::to_string(stillFrame.triangles));
    RecordProperty("moving triangles", std::to_string(movingFrame.triangles));
    RecordProperty("moving pixels' worth", QString::number(d.pixelsWorth, 'f', 0).toStdString());
    EXPECT_GT(d.visiblePixels, 0);
    EXPECT_LT(d.pixelsWorth, still.width() * still.height() * 0.03);

    // The next still frame is drawn exactly as before.
    renderer.setDetailThreshold(Scene3DRenderer::defaultDetailThreshold);
    renderer.setMultisampling(true);
    EXPECT_EQ(renderer.image(scene, size), still);
    EXPECT_TRUE(renderer.lastFrame().multisampled);
}

// A context of its own with a multisampled framebuffer, so that a test can
// draw a frame in pieces with the renderer itself.
struct PieceContext {
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;

    bool make(QSize size)
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setDepthBufferSize(24);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return false;
        QOpenGLFramebufferObjectFormat fboFormat;
        fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
        fboFormat.setSamples(4);
        framebuffer = std::make_unique<QOpenGLFramebufferObject>(size, fboFormat);
        return framebuffer->isValid() && framebuffer->bind();
    }
    // The pixels drawn so far; the buffer stays the one drawn into.
    QImage read()
    {
        const QImage image = framebuffer->toImage();
        framebuffer->bind();
        return image;
    }
    ~PieceContext()
    {
        if (context.isValid() && context.makeCurrent(&surface)) framebuffer.reset();
    }
};

// A large tree drawn in pieces is made ready over several calls that draw
// nothing, so that no one call holds the thread long; the frame is still the
// whole one, and can be dropped while it is made ready.
TEST(GLScene3DDetail, ALargeFrameIsMadeReadyInStepsThatDrawNothing)
{
    const QSize size(640, 400);
    PieceContext gl;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(gl.make(size));
    Stage3DScene scene(profilePlot(1100), {});
    ASSERT_GT(scene.root().children().size(), size_t(2200));
    viewFromTheAudience(scene, size);
    Scene3DRenderer renderer;
    ASSERT_TRUE(renderer.isValid());
    renderer.render(scene, size);
    const QImage expected = gl.read();
    const Scene3DRenderer::FrameStatistics whole = renderer.lastFrame();

    renderer.beginFrame(scene, size);
    int readying = 0;
    qint64 drawn = 0;
    while (renderer.hasUnfinishedFrame() && (drawn = renderer.drawPiece(1'000'000)) == 0)
        ++readying;
    EXPECT_GE(readying, 3); // the root's children in two steps, the draws sorted, ...
    EXPECT_GT(drawn, 0);
    int pieces = 1;
    for (; renderer.hasUnfinishedFrame(); ++pieces)
        EXPECT_GT(renderer.drawPiece(1'000'000), 0);
    EXPECT_EQ(renderer.lastFrame().pieces, pieces); // the steps are no pieces
    EXPECT_EQ(renderer.lastFrame().triangles, whole.triangles);
    EXPECT_EQ(gl.read(), expected); // pixel for pixel

    // Such a frame makes the smaller levels of its new label pages on the
    // CPU; pictures that go into pages a small frame left to the card get
    // theirs there. From afar the labels differ by rounding alone.
    {
        Scene3DRenderer fresh;
        Stage3DScene few(profilePlot(40), {});
        viewFromTheAudience(few, size);
        fresh.render(few, size);
        fresh.beginFrame(scene, size);
        while (fresh.hasUnfinishedFrame())
            fresh.drawPiece(1'000'000);
        const Difference d = difference(gl.read(), expected);
        EXPECT_EQ(d.visiblePixels, 0);
        EXPECT_LT(d.pixelsWorth, 200);
        writePng(d.image, "scene3d-levels-in-steps.png");
    }

    renderer.beginFrame(scene, size);
    EXPECT_EQ(renderer.drawPiece(1), 0);
    EXPECT_TRUE(renderer.hasUnfinishedFrame());
    renderer.abandonFrame();
    EXPECT_FALSE(renderer.hasUnfinishedFrame());
    EXPECT_EQ(renderer.drawPiece(1), 0);
}

// A large plot's models keep their merged parts in place of the parts'
// nodes: a full-detail frame draws those at their finest, as a frame at the
// finest level of detail does.
TEST(GLScene3DDetail, ALargePlotAtFullDetailShowsTheModelsWhoseNodesItLetGo)
{
    Scene3DOffscreenRenderer renderer;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(renderer.isValid());
    Stage3DScene scene(profilePlot(int(Stage3DScene::mergedPartsOnlyFrom)), {});
    scene.showLabels(false);
    const QSize size(640, 400);
    viewFromTheAudience(scene, size, 0.5);
    renderer.setFullDetail(true);
    const QImage full = renderer.image(scene, size);
    renderer.setFullDetail(false);
    renderer.setDetailThreshold(0);
    const QImage finest = renderer.image(scene, size);
    ASSERT_FALSE(full.isNull());
    const Difference d = difference(full, finest);
    writePng(full, "scene3d-large-plot-full-detail.png");
    writePng(d.image, "scene3d-large-plot-full-detail-difference.png");
    // Thin parts of the models that keep their nodes are drawn apart in one
    // frame and merged in the other, which moves edge pixels: about 430 of
    // them. Models left out would take some 30,000.
    EXPECT_LE(d.visiblePixels, 2000) << d.pixelsWorth << " pixels' worth";
}

TEST(GLScene3DDetail, FrameDrawnInPiecesEqualsTheWholeFrameAndCanBeDropped)
{
    const QSize size(640, 400);
    PieceContext gl;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(gl.make(size));
    // Labels (sprites), see-through and plain parts, and merged models.
    Stage3DScene scene(profilePlot(40), {});
    viewFromTheAudience(scene, size);
    {
        Scene3DRenderer renderer;
        ASSERT_TRUE(renderer.isValid());
        renderer.render(scene, size);
        const Scene3DRenderer::FrameStatistics whole = renderer.lastFrame();
        const QImage expected = gl.read();
        EXPECT_EQ(whole.pieces, 1);

        struct Case {
            const char* name;
            qint64 budget;
        };
        // One instance or quad per piece; pieces of a few thousand triangles.
        for (const Case c : {Case{"smallest", 1}, Case{"some thousand", 4000}}) {
            SCOPED_TRACE(c.name);
            const Scene3DRenderer::FrameStatistics before = renderer.lastFrame();
            renderer.beginFrame(scene, size);
            int pieces = 0;
            while (renderer.hasUnfinishedFrame()) {
                renderer.drawPiece(c.budget);
                ++pieces;
                // Until the frame is finished its figures are the last frame's.
                if (renderer.hasUnfinishedFrame()) {
                    EXPECT_EQ(renderer.lastFrame().pieces, before.pieces);
                }
            }
            EXPECT_EQ(renderer.drawPiece(c.budget), 0); // nothing left
            const Scene3DRenderer::FrameStatistics pieced = renderer.lastFrame();
            EXPECT_EQ(pieced.pieces, pieces);
            EXPECT_GT(pieces, 10);
            EXPECT_GE(pieced.drawCalls, whole.drawCalls); // split draws are more calls
            EXPECT_EQ(pieced.triangles, whole.triangles);
            EXPECT_EQ(pieced.drawnNodes, whole.drawnNodes);
            EXPECT_EQ(pieced.multisampled, whole.multisampled);
            EXPECT_EQ(gl.read(), expected); // pixel for pixel
        }
        writePng(expected, QStringLiteral("scene3d-detail-pieces.png"));

        // A frame begun and dropped draws nothing more; a whole frame drawn
        // meanwhile drops it too.
        renderer.beginFrame(scene, size);
        EXPECT_GT(renderer.drawPiece(1), 0);
        renderer.abandonFrame();
        EXPECT_FALSE(renderer.hasUnfinishedFrame());
        EXPECT_EQ(renderer.drawPiece(1), 0);
        renderer.beginFrame(scene, size);
        EXPECT_GT(renderer.drawPiece(1), 0);
        renderer.render(scene, size);
        EXPECT_FALSE(renderer.hasUnfinishedFrame());
        EXPECT_EQ(renderer.lastFrame().pieces, 1);
        EXPECT_EQ(gl.read(), expected);
    }
}

// The off-screen renderer draws its images in pieces, so that a software
// renderer never holds a large frame's triangles at once, and beside them the
// frames of a window in pieces of their own: an image drawn between two of a
// frame's pieces drops the frame, and its next piece says so. A frame's
// detail and multisampling leave the images' settings as they were.
TEST(GLScene3DDetail, OffscreenImagesAndWindowFramesAreDrawnInPiecesBesideEachOther)
{
    using Quality = Scene3DOffscreenRenderer::FrameQuality;
    using Piece = Scene3DOffscreenRenderer::Piece;
    Scene3DOffscreenRenderer renderer;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(renderer.isValid());
    const QSize size(640, 400);
    Stage3DScene scene(profilePlot(120), {});
    viewFromTheAudience(scene, size);
    const QImage image = renderer.image(scene, size, 4);
    const Scene3DRenderer::FrameStatistics imaged = renderer.lastFrame();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(imaged.triangles, 2 * Scene3DOffscreenRenderer::imagePieceTriangles);
    EXPECT_GT(imaged.pieces, 2);
    EXPECT_TRUE(imaged.multisampled);

    const quint64 dropped = renderer.beginFrame(scene, size, 4, Quality{});
    ASSERT_NE(dropped, 0u);
    const Piece first = renderer.drawPiece(dropped, 1, true);
    EXPECT_FALSE(first.lost);
    EXPECT_FALSE(first.finished);
    EXPECT_EQ(first.image.size(), size); // the pieces so far
    EXPECT_EQ(renderer.image(scene, size, 4), image);
    EXPECT_TRUE(renderer.drawPiece(dropped, 20'000, false).lost);

    const quint64 frame = renderer.beginFrame(scene, size, 4, Quality{});
    Piece piece;
    int pieces = 0;
    do {
        piece = renderer.drawPiece(frame, 20'000, false);
        ++pieces;
    } while (!piece.finished && !piece.lost && pieces < 100'000);
    ASSERT_TRUE(piece.finished);
    EXPECT_EQ(piece.progress, 1);
    EXPECT_EQ(piece.image, image); // pixel for pixel
    EXPECT_EQ(piece.statistics.triangles, imaged.triangles);
    EXPECT_GT(piece.statistics.pieces, imaged.pieces);
    EXPECT_TRUE(renderer.drawPiece(frame, 20'000, false).lost); // nothing left

    const Piece coarse =
        renderer.drawWholeFrame(scene, size, 4, Quality{Scene3DRenderer::motionDetailThreshold, false});
    ASSERT_TRUE(coarse.finished);
    EXPECT_FALSE(coarse.statistics.multisampled);
    EXPECT_EQ(coarse.statistics.detailThreshold, Scene3DRenderer::motionDetailThreshold);
    EXPECT_LT(coarse.statistics.triangles, imaged.triangles);
    EXPECT_NE(coarse.image, image);
    EXPECT_EQ(renderer.image(scene, size, 4), image);
    EXPECT_TRUE(renderer.lastFrame().multisampled);
    EXPECT_EQ(renderer.lastFrame().detailThreshold, Scene3DRenderer::defaultDetailThreshold);
}

// Many new label pictures of one size get their smaller levels from the
// CPU; the card makes them for a few. Seen from afar, where the labels are
// drawn from the smaller levels, the two frames are one picture.
TEST(GLScene3DDetail, LabelLevelsMadeOnTheCpuDrawAsThoseOfTheCard)
{
    const QSize size(640, 400);
    PieceContext gl;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(gl.make(size));
    Stage3DScene scene(profilePlot(120), {});
    viewFromTheAudience(scene, size);
    const auto frame = [&](int manyNewPictures) {
        Scene3DRenderer renderer;
        renderer.setManyNewPictures(manyNewPictures);
        renderer.render(scene, size);
        return gl.read();
    };
    const QImage byTheCard = frame(Scene3DRenderer::defaultManyNewPictures);
    const QImage onTheCpu = frame(1);
    const Difference d = difference(byTheCard, onTheCpu);
    writePng(onTheCpu, QStringLiteral("scene3d-label-levels-on-the-cpu.png"));
    writePng(d.image, QStringLiteral("scene3d-label-levels-difference.png"));
    RecordProperty("visible pixels", std::to_string(d.visiblePixels));
    // The two filters round the labels' edges apart (about a hundred pixels
    // differ visibly); labels missing from afar differ in over ten thousand.
    EXPECT_LT(d.visiblePixels, 1000);
    EXPECT_LT(d.pixelsWorth, 1500);
}

// A picture drawn small is drawn from its smaller levels: made on the CPU
// for a small picture and by the card for a large one. Either way they are
// there and right, so fine stripes, one red to two blue, seen from afar are
// their mean; drawn from the picture itself they would be half red.
TEST(GLScene3DDetail, PicturesDrawnSmallShowTheMeanOfTheirPixels)
{
    const QSize size(64, 64);
    PieceContext gl;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(gl.make(size));
    for (const int side : {96, 1024}) {
        QImage stripes(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                stripes.setPixel(x, y, x % 3 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        auto material = std::make_shared<Scene3DMaterial>();
        material->diffuseImage = stripes;
        material->lighting = Scene3DLighting::constant;
        material->doubleSided = true;
        Scene3DNode root;
        // A thin box: a textured plane of unlit colour is drawn as a label.
        root.addChild()->geometry = Scene3DGeometry::makeBox(1, 1, 0.01f, 0, material);
        // Its face is two pixels wide.
        Scene3DNode* camera = root.addChild();
        camera->lens =
            Scene3DLens{.zNear = 1, .zFar = 10, .usesOrthographicProjection = true, .orthographicScale = 16};
        camera->position = {0, 0, 5};
        Scene3DRenderer renderer;
        renderer.render(root, *camera, size, Qt::white);
        const QColor middle = gl.read().pixelColor(32, 32);
        EXPECT_NEAR(middle.red(), 85, 16) << side;
        EXPECT_LT(middle.green(), 16) << side;
        EXPECT_NEAR(middle.blue(), 170, 16) << side;
    }
}

// Number labels laid out of a shared plate and digit pictures, drawn from
// afar and close up, are the labels drawn from one picture each.
TEST(GLScene3DDetail, NumberLabelsOfSharedPicturesDrawAsOnePictureEach)
{
    const QSize size(640, 400);
    PieceContext gl;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(gl.make(size));
    Stage3DScene scene(profilePlot(120), {});
    const auto frame = [&](double zoom) {
        viewFromTheAudience(scene, size, zoom);
        Scene3DRenderer renderer;
        renderer.render(scene, size);
        return gl.read();
    };
    const double zooms[] = {1, Stage3DCamera::minimumZoom};
    QList<QImage> whole;
    for (const double zoom : zooms)
        whole.append(frame(zoom));
    QHash<QString, int> numbers;
    for (const Stage3DScene::LegendEntry& entry : scene.legend())
        numbers.insert(entry.id.toString(QUuid::WithoutBraces).toUpper(), entry.number);
    const QColor markerColour = QColor::fromRgbF(0.1f, 0.15f, 0.19f, 1);
    for (Scene3DNode* label : scene.labels()) {
        Scene3DMaterial& m = *label->geometry->materials.first();
        ASSERT_TRUE(m.overlays.isEmpty()) << label->name.toStdString();
        const int number = numbers.value(label->name.mid(QStringLiteral("marker-").size()));
        ASSERT_GT(number, 0);
        const auto shared = Stage3DScene::makeNumberLabelNode(number, markerColour, 0.19);
        ASSERT_FLOAT_EQ(shared->geometry->width, label->geometry->width) << number;
        m.diffuseImage = shared->geometry->materials.first()->diffuseImage;
        m.overlays = shared->geometry->materials.first()->overlays;
    }
    for (size_t i = 0; i < std::size(zooms); ++i) {
        const QImage pieces = frame(zooms[i]);
        const Difference d = difference(whole[qsizetype(i)], pieces);
        const QString name = QStringLiteral("scene3d-number-labels-%1").arg(i);
        writePng(pieces, name + QStringLiteral(".png"));
        writePng(d.image, name + QStringLiteral("-difference.png"));
        RecordProperty("visible pixels " + std::to_string(i), std::to_string(d.visiblePixels));
        // Each picture is rounded to whole steps before it is laid over the
        // other: over the labels' edges that comes to a few hundred pixels'
        // worth, no pixel visibly apart. A digit one pixel off is hundreds.
        EXPECT_LT(d.visiblePixels, 10) << zooms[i];
        EXPECT_LT(d.pixelsWorth, 400) << zooms[i];
    }
}

TEST(GLScene3DDetail, ModelsOutOfViewAreNotDrawn)
{
    Scene3DOffscreenRenderer renderer;
    TARVELO_REQUIRE_OPENGL_OR_SKIP(renderer.isValid());
    RivoraProject project = emptyStage(30000, 6000);
    for (int i = 0; i < 20; ++i)
        addItem(project, QStringLiteral("tvl.instrument.keys.grand-piano.v1"), {-14000.0 + i * 1500, 0});
    Stage3DScene scene(project, {});
    scene.showLabels(false);
    Stage3DCamera camera;
    camera.reset(AudienceEdge::bottom);
    camera.apply(scene, 1.6, 500);
    ASSERT_TRUE(renderer.drawFrame(scene, QSize(800, 500)));
    const int wholeStage = renderer.lastFrame().drawnNodes;
    // Close up on the middle: the pianos at the ends leave the picture.
    camera.zoom = Stage3DCamera::minimumZoom;
    camera.apply(scene, 1.6, 500);
    ASSERT_TRUE(renderer.drawFrame(scene, QSize(800, 500)));
    EXPECT_LT(renderer.lastFrame().drawnNodes, wholeStage);
    EXPECT_GT(renderer.lastFrame().drawnNodes, 0);
}

} // namespace
} // namespace rivora
