// The 3D preview window: its pure rules, the controller's state, hit testing
// against what is drawn, and (suites starting with "GL", each on an X display of its own)
// the window drawing the example project.

#include "AssembledEditor.h"
#include "ProgramTestSupport.h"

#include "preview3d/Stage3DHitTest.h"
#include "preview3d/Stage3DLegendView.h"
#include "preview3d/Stage3DOrbitView.h"
#include "preview3d/Stage3DPreviewController.h"
#include "preview3d/Stage3DPreviewRules.h"
#include "preview3d/Stage3DPreviewView.h"

#include "editor/EditorExports.h"
#include "editor/EditorRootView.h"
#include "editor/ExportPreviewView.h"
#include "session/EditorSession.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"

#include <RivoraDocument/RivoraDocument.h>
#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DSnapshot.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPdfPageNavigator>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>

#include <atomic>

using namespace tarvelo;
using namespace tarvelo::preview3d;
using rivora::RivoraProject;
using rivora::Stage3DCamera;

namespace {

QString outputPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    return QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + name;
}

// The screen point of a scene point in a view of `size` from the scene's camera.
QPointF projected(const rivora::Stage3DScene& scene, const QVector3D& point, QSizeF size)
{
    const rivora::Scene3DLens& lens = *scene.camera()->lens;
    QMatrix4x4 projection;
    const float aspect = float(size.width() / size.height());
    if (lens.usesOrthographicProjection) {
        const float h = float(lens.orthographicScale);
        projection.ortho(-h * aspect, h * aspect, -h, h, float(lens.zNear), float(lens.zFar));
    } else {
        projection.perspective(float(lens.fieldOfView), aspect, float(lens.zNear), float(lens.zFar));
    }
    const QVector3D ndc = projection.map(scene.camera()->worldTransform().inverted().map(point));
    return {(ndc.x() + 1) / 2 * size.width(), (1 - ndc.y()) / 2 * size.height()};
}

// The screen centre of an item's bounding box.
QPointF itemCentre(const rivora::Stage3DScene& scene, const QUuid& id, QSizeF size)
{
    const rivora::Scene3DNode* node = scene.itemNodes().value(id);
    const auto box = node->boundingBox();
    return projected(scene, node->worldTransform().map((box->first + box->second) / 2), size);
}

// A camera move as a user makes it: `begin` moves the camera, `end` lets go.
struct CameraInput {
    const char* name;
    std::function<void()> begin;
    std::function<void()> end;
};

// One notch of the mouse wheel over the view, away from the user for a positive `delta`.
void turnWheel(QWidget* view, int delta)
{
    QWheelEvent event(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

// A drag across the view from `from` through `via` to `to`.
CameraInput drag(QWidget* view, QPoint from, QPoint via, QPoint to)
{
    return {"drag",
            [=] {
                QTest::mousePress(view, Qt::LeftButton, {}, from);
                QTest::mouseMove(view, via);
                QTest::mouseMove(view, to);
            },
            [=] { QTest::mouseRelease(view, Qt::LeftButton, {}, to); }};
}

// Waits until the full frame of the rested camera is in the view's window.
bool waitForFullFrame(Stage3DOrbitView& orbit)
{
    QSignalSpy shown(&orbit, &Stage3DOrbitView::stillFrameShown);
    return orbit.isStillFrameShown() || shown.wait(60'000);
}

// Waits until the view has drawn what the input so far asked for, and
// shows it, after at least one new picture in `shown`.
bool waitForShownFrame(Stage3DOrbitView& orbit, const QSignalSpy& shown)
{
    return QTest::qWaitFor([&] { return !shown.isEmpty() && !orbit.isDrawing(); }, 60'000);
}

// Pixels whose channels differ by more than 2 between the view's frame and
// the still frame drawn off screen of the same scene and camera.
int differingFromStillRender(const QImage& frame, const rivora::Stage3DScene& scene)
{
    rivora::Scene3DOffscreenRenderer still;
    if (!still.isValid()) return -1;
    const QImage expected = still.image(scene, frame.size(), 4);
    if (expected.size() != frame.size()) return -1;
    int differing = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb a = frame.pixel(x, y), b = expected.pixel(x, y);
            differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                   std::abs(qBlue(a) - qBlue(b))}) > 2;
        }
    return differing;
}

// Watches the scenes drawn for export images: how many, on which thread,
// and, when holding, keeps each drawing waiting until `release()` (so that a
// test sees the window while an export is under way, whatever the speed of
// the machine). Lets everything go and stops watching when it ends.
class ExportRenders {
public:
    explicit ExportRenders(bool hold = false) : m_hold(hold)
    {
        rivora::Stage3DSnapshot::setRenderObserver([this] {
            m_thread = QThread::currentThread();
            ++m_count;
            if (m_hold) m_gate.acquire();
        });
    }
    ~ExportRenders()
    {
        m_gate.release(1000);
        QThreadPool::globalInstance()->waitForDone();
        rivora::Stage3DSnapshot::setRenderObserver({});
    }
    ExportRenders(const ExportRenders&) = delete;
    ExportRenders& operator=(const ExportRenders&) = delete;

    int count() const { return m_count; }
    QThread* thread() const { return m_thread; }
    void release() { m_gate.release(); }

private:
    bool m_hold;
    std::atomic<int> m_count{0};
    std::atomic<QThread*> m_thread{nullptr};
    QSemaphore m_gate;
};

// Waits until the window's export has made its image and acted on it.
bool waitForExport(const Stage3DPreviewView& view)
{
    return QTest::qWaitFor([&] { return !view.isExporting(); }, 120'000);
}

// The screen where a window is, with what lies over it (its sheets and notes).
void saveScreenArea(const QWidget& window, const QString& name)
{
    QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QRect area = window.frameGeometry();
    EXPECT_TRUE(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(outputPath(name + QStringLiteral(".png"))));
}

} // namespace

TEST(Stage3DPreviewRules, CaptureSizeFollowsTheViewShape)
{
    struct Case {
        std::optional<QSizeF> view;
        QSizeF expected;
    };
    const Case cases[] = {
        {QSizeF(1000, 250), QSizeF(2400, 800)},  // wide
        {QSizeF(1000, 800), QSizeF(2400, 1920)}, // ordinary
        {QSizeF(500, 1000), QSizeF(2400, 4096)}, // tall
        {QSizeF(100, 1000), QSizeF(2400, 4096)}, // very tall
        {std::nullopt, QSizeF(2400, 1500)},      // no view
        {QSizeF(1000, 0), QSizeF(2400, 800)},    // no height
    };
    for (const Case& c : cases) {
        EXPECT_EQ(captureSize(c.view), c.expected) << (c.view ? c.view->width() : -1);
    }
    EXPECT_DOUBLE_EQ(aspectRatio(QSizeF(640, 0)), 640);
}

TEST(Stage3DPreviewRules, ZoomStaysWithinItsLimitsForEveryInput)
{
    const double factors[] = {zoomInButtonFactor, zoomInKeyFactor, wheelZoomFactor(120),
                              pinchZoomFactor(0.5)};
    for (const double f : factors) {
        EXPECT_LT(f, 1);
        EXPECT_DOUBLE_EQ(clampedZoom(0.4, f), 0.4);
        EXPECT_DOUBLE_EQ(clampedZoom(1, f), std::max(f, 0.4));
        EXPECT_DOUBLE_EQ(clampedZoom(4, 1 / f), 4);
    }
    EXPECT_NEAR(zoomInButtonFactor, 0.8187307530779818, 1e-15);
    EXPECT_NEAR(zoomOutKeyFactor, 1.161834242728283, 1e-15);
    EXPECT_GT(wheelZoomFactor(-50), 1);
    EXPECT_GT(pinchZoomFactor(-0.2), 1);
}

TEST(Stage3DPreviewRules, AMoveOfAtMostThreePointsIsAClick)
{
    EXPECT_TRUE(isClick({10, 10}, {10, 10}));
    EXPECT_TRUE(isClick({10, 10}, {13, 10}));
    EXPECT_TRUE(isClick({10, 10}, {10, 7}));
    EXPECT_FALSE(isClick({10, 10}, {13.01, 10}));
    EXPECT_FALSE(isClick({10, 10}, {12.5, 12.5}));
}

TEST(Stage3DPreviewRules, WindowFitsTheAvailableArea)
{
    EXPECT_EQ(windowSize(QRect(0, 0, 1280, 720)), QSize(1060, 640));
    EXPECT_EQ(windowSize(QRect(0, 0, 2560, 1440)), QSize(1060, 740));
    EXPECT_EQ(windowSize(std::nullopt), QSize(1060, 740));
}

TEST(Stage3DPreviewRules, SuggestedFileNameIsSafeAndShort)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("A/B: Live"), QStringLiteral("A-B- Live-3D.png")},
        {QString(), QStringLiteral("-3D.png")},
        {QStringLiteral("Tour\n2026\t\x01"), QStringLiteral("Tour2026-3D.png")},
        {QStringLiteral("../x"), QStringLiteral("..-x-3D.png")},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(suggestedImageFileName(title), expected);

    // Long titles, also of characters of several bytes, are cut at a whole character.
    const QString titles[] = {QString(400, u'a'), QString(300, QChar(0x00e9)),
                              QString::fromUtf8("😀").repeated(100)};
    for (const QString& title : titles) {
        const QString name = suggestedImageFileName(title);
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_GE(name.toUtf8().size(), 250);
        EXPECT_TRUE(name.endsWith(QStringLiteral("-3D.png")));
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name); // no broken surrogate pair
    }
}

TEST(Stage3DHitTest, RayBoxEntryFindsTheNearSideOrMisses)
{
    const Ray ray{{0, 0, 10}, {0, 0, -1}};
    EXPECT_FLOAT_EQ(*rayBoxEntry(ray, {-1, -1, -1}, {1, 1, 1}), 9);
    EXPECT_FALSE(rayBoxEntry(ray, {2, -1, -1}, {3, 1, 1}));
    EXPECT_FALSE(rayBoxEntry(Ray{{0, 0, 10}, {0, 0, 1}}, {-1, -1, -1}, {1, 1, 1})); // behind
}

namespace {

// A plot of catalogue symbols at plan positions (millimetres), the audience
// at the bottom edge, seen from a viewpoint in a view of 1024 x 640.
class HitScene {
public:
    static constexpr QSizeF size{1024, 640};

    HitScene(std::initializer_list<std::pair<const char*, rivora::StagePoint>> symbols,
             Stage3DCamera::Viewpoint viewpoint)
        : m_project(plot(symbols)), m_scene(m_project, {})
    {
        Stage3DCamera camera;
        camera.setViewpoint(viewpoint, m_project.stage.audienceEdge);
        camera.apply(m_scene, size.width() / size.height(), size.height());
        m_bounds = nodeBounds(m_scene);
    }

    rivora::Stage3DScene& scene() { return m_scene; }
    QUuid id(int index) const { return m_project.items.at(index).id; }
    rivora::Scene3DNode& node(int index) { return *m_scene.itemNodes().value(id(index)); }
    Ray ray(QPointF point) const { return *cameraRay(m_scene, point, size); }
    std::optional<QUuid> itemAt(QPointF point) const { return hitItem(m_scene, m_bounds, ray(point)); }
    QPointF onScreen(const QVector3D& point) const { return projected(m_scene, point, size); }
    // The centre of an item's marker on the screen.
    QPointF markerCentre(int index) const
    {
        return onScreen(m_scene.labels().at(index)->worldTransform().map(QVector3D()));
    }

private:
    static RivoraProject plot(std::initializer_list<std::pair<const char*, rivora::StagePoint>> symbols)
    {
        RivoraProject project = RivoraProject::newDocument();
        project.stage.audienceEdge = rivora::AudienceEdge::bottom;
        const QUuid layer = project.layers.first().id;
        for (const auto& [asset, at] : symbols)
            project.items.append(rivora::fixtures::catalogItem(QLatin1String(asset), layer, at));
        return project;
    }

    RivoraProject m_project;
    rivora::Stage3DScene m_scene;
    std::vector<NodeBounds> m_bounds;
};

// The ray's entry into the box of each part (a node with geometry) of a subtree.
void partEntries(const rivora::Scene3DNode& node, const Ray& ray,
                 QList<std::pair<float, const rivora::Scene3DNode*>>& entries)
{
    if (node.geometry) {
        const QMatrix4x4 toLocal = node.worldTransform().inverted();
        const auto [low, high] = node.geometry->bounds();
        if (const auto entry =
                rayBoxEntry({toLocal.map(ray.origin), toLocal.mapVector(ray.direction)}, low, high))
            entries.append({*entry, &node});
    }
    for (const auto& child : node.children())
        partEntries(*child, ray, entries);
}

// The ray parameter where the ray passes closest to a point.
float alongRay(const Ray& ray, const QVector3D& point)
{
    return QVector3D::dotProduct(point - ray.origin, ray.direction) / ray.direction.lengthSquared();
}

constexpr const char* guitarAmp = "tvl.backline.guitar-amp.v1";
constexpr const char* diBox = "tvl.utility.di.v1";

} // namespace

TEST(Stage3DHitTest, AMarkerGivesItsItemOverThePlateAsDrawnUnlessAModelHidesIt)
{
    using V = Stage3DCamera::Viewpoint;
    // The camera keeps a marker 32 / h of the view's half-height tall: 16 points.
    constexpr double plateHeight = 16;
    const struct {
        V viewpoint;
        bool clearAbove; // nothing is drawn just above the marker
    } cases[] = {{V::perspective, true}, {V::audience, true}, {V::overhead, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.viewpoint));
        HitScene plot({{guitarAmp, {0, 0}}}, c.viewpoint);
        const QPointF centre = plot.markerCentre(0);
        const rivora::Scene3DGeometry& plate = *plot.scene().labels().at(0)->geometry;
        const double half = plateHeight / 2, halfWidth = half * plate.width / plate.height;
        ASSERT_TRUE(QRectF(QPointF(), HitScene::size).contains(centre));
        EXPECT_EQ(plot.itemAt(centre), plot.id(0));
        for (const QPointF& corner : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)})
            EXPECT_EQ(plot.itemAt(centre + 0.75 * QPointF(corner.x() * halfWidth, corner.y() * half)),
                      plot.id(0))
                << corner.x() << ", " << corner.y();
        if (c.clearAbove) {
            EXPECT_EQ(plot.itemAt(centre - QPointF(0, 1.6 * half)), std::nullopt);
        }
        // Hidden markers are not met.
        plot.scene().showLabels(false);
        if (c.clearAbove) {
            EXPECT_EQ(plot.itemAt(centre), std::nullopt);
        }
    }

    // A marker hidden behind a model is not met: the model is.
    {
        // From the audience, the amp's cabinet stands in front of the DI box's marker.
        HitScene plot({{guitarAmp, {0, 1000}}, {diBox, {0, 350}}}, Stage3DCamera::Viewpoint::audience);
        const QPointF centre = plot.markerCentre(1);
        const Ray ray = plot.ray(centre);
        QList<std::pair<float, const rivora::Scene3DNode*>> entries;
        partEntries(plot.node(0), ray, entries);
        const bool cabinetInFront = std::any_of(entries.cbegin(), entries.cend(), [&](const auto& entry) {
            return entry.second->geometry->shape == rivora::Scene3DShape::box &&
                   entry.first <
                       alongRay(ray, plot.scene().labels().at(1)->worldTransform().map(QVector3D()));
        });
        ASSERT_TRUE(cabinetInFront);
        EXPECT_EQ(plot.itemAt(centre), plot.id(0));
    }
}

TEST(Stage3DHitTest, TheEmptySpaceInAStandsBoxGivesWhatLiesBehind)
{
    // Each stand before an amp, seen from the audience; the points of the
    // stand's box whose ray meets none of its parts' own boxes.
    for (const char* stand : {"tvl.audio.mic-stand.boom-mic-stand-left.v1", "tvl.audio.microphone.v1"}) {
        SCOPED_TRACE(stand);
        HitScene plot({{stand, {0, 1500}}, {guitarAmp, {0, 0}}}, Stage3DCamera::Viewpoint::audience);
        rivora::Scene3DNode& standNode = plot.node(0);
        const auto box = *standNode.boundingBox();
        const QMatrix4x4 toStand = standNode.worldTransform().inverted();
        QPolygonF corners;
        for (int i = 0; i < 8; ++i)
            corners << plot.onScreen(standNode.worldTransform().map(
                QVector3D(i & 1 ? box.second.x() : box.first.x(), i & 2 ? box.second.y() : box.first.y(),
                          i & 4 ? box.second.z() : box.first.z())));
        const QRectF area = corners.boundingRect();
        QList<QPointF> empty;
        for (double y = area.top(); y <= area.bottom(); y += 1)
            for (double x = area.left(); x <= area.right(); x += 1) {
                const Ray ray = plot.ray({x, y});
                QList<std::pair<float, const rivora::Scene3DNode*>> parts;
                partEntries(standNode, ray, parts);
                if (parts.isEmpty() &&
                    rayBoxEntry({toStand.map(ray.origin), toStand.mapVector(ray.direction)}, box.first,
                                box.second))
                    empty.append({x, y});
            }
        // Of those, the ones where the amp shows once the stand is gone.
        standNode.hidden = true;
        QList<QPointF> beforeTheAmp;
        for (const QPointF& point : empty)
            if (plot.itemAt(point) == plot.id(1)) beforeTheAmp.append(point);
        standNode.hidden = false;
        ASSERT_GE(beforeTheAmp.size(), 20) << empty.size();
        qsizetype wrong = 0;
        for (const QPointF& point : beforeTheAmp)
            wrong += plot.itemAt(point) != plot.id(1);
        EXPECT_EQ(wrong, 0) << "of " << beforeTheAmp.size();

        // The stand's own tallest part, pointed at its middle, gives the stand.
        QList<std::pair<float, const rivora::Scene3DNode*>> parts;
        const rivora::Scene3DNode* tallest = nullptr;
        float tallestHeight = 0;
        std::function<void(const rivora::Scene3DNode&)> visit = [&](const rivora::Scene3DNode& node) {
            if (node.geometry && node.geometry->shape == rivora::Scene3DShape::cylinder) {
                const auto [low, high] = *node.boundingBox();
                const float height =
                    (node.worldTransform().mapVector(QVector3D(0, high.y() - low.y(), 0))).length();
                if (height > tallestHeight) {
                    tallestHeight = height;
                    tallest = &node;
                }
            }
            for (const auto& child : node.children())
                visit(*child);
        };
        visit(standNode);
        ASSERT_NE(tallest, nullptr);
        EXPECT_EQ(plot.itemAt(plot.onScreen(tallest->worldTransform().map(QVector3D()))), plot.id(0));
    }
}

class Stage3DPreviewControllerTest : public ::testing::Test {
protected:
    RivoraProject project = RivoraProject::example();
    Stage3DPreviewController controller;
};

TEST_F(Stage3DPreviewControllerTest, FirstBuildPublishesLegendAndAnEqualProjectChangesNothing)
{
    ASSERT_EQ(controller.model(), nullptr);
    controller.update(project, {});
    ASSERT_NE(controller.model(), nullptr);
    EXPECT_FALSE(controller.legend().isEmpty());
    const rivora::Stage3DScene* first = controller.model();
    const QUuid id = controller.legend().first().id;
    controller.selectItem(id);
    controller.setHoveredItem(id);
    controller.update(project, {});
    EXPECT_EQ(controller.model(), first);
    EXPECT_EQ(controller.selectedItem(), id);
    EXPECT_EQ(controller.hoveredItem(), id);
}

TEST_F(Stage3DPreviewControllerTest, RebuildDropsAMissingSelectionAndAlwaysTheHoverButKeepsTheCamera)
{
    controller.update(project, {});
    const QUuid kept = controller.legend().at(0).id;
    const QUuid removed = controller.legend().at(1).id;
    controller.orbitBy(40, 10);
    controller.zoom(zoomInButtonFactor);
    const double yaw = controller.orbit().yaw;
    const double zoom = controller.orbit().zoom;

    controller.selectItem(kept);
    controller.setHoveredItem(kept);
    project.metadata.title = QStringLiteral("Changed");
    controller.update(project, {});
    EXPECT_EQ(controller.selectedItem(), kept);
    EXPECT_EQ(controller.hoveredItem(), std::nullopt);
    EXPECT_DOUBLE_EQ(controller.orbit().yaw, yaw);
    EXPECT_DOUBLE_EQ(controller.orbit().zoom, zoom);
    EXPECT_EQ(controller.viewpoint(), std::nullopt);

    controller.selectItem(removed);
    project.items.removeIf([&](const rivora::PlotItem& item) { return item.id == removed; });
    controller.update(project, {});
    EXPECT_EQ(controller.selectedItem(), std::nullopt);
}

TEST_F(Stage3DPreviewControllerTest, HighlightPrefersHoverAndMarkersOffClearBoth)
{
    controller.update(project, {});
    const QUuid a = controller.legend().at(0).id;
    const QUuid b = controller.legend().at(1).id;
    controller.selectItem(a);
    EXPECT_EQ(controller.model()->highlightedItem(), a);
    controller.setHoveredItem(b);
    EXPECT_EQ(controller.highlightTarget(), b);
    EXPECT_EQ(controller.model()->highlightedItem(), b);
    controller.setHoveredItem(std::nullopt);
    EXPECT_EQ(controller.model()->highlightedItem(), a);

    controller.setLabelsVisible(false);
    EXPECT_EQ(controller.selectedItem(), std::nullopt);
    EXPECT_EQ(controller.hoveredItem(), std::nullopt);
    EXPECT_FALSE(controller.model()->labelsVisible());
    EXPECT_EQ(controller.itemAt(QPointF(512, 320)), std::nullopt);
}

TEST_F(Stage3DPreviewControllerTest, ViewpointsNeedAScene)
{
    controller.chooseViewpoint(Stage3DCamera::Viewpoint::overhead);
    EXPECT_EQ(controller.viewpoint(), Stage3DCamera::Viewpoint::perspective);
    controller.update(project, {});
    controller.chooseViewpoint(Stage3DCamera::Viewpoint::overhead);
    EXPECT_EQ(controller.viewpoint(), Stage3DCamera::Viewpoint::overhead);
    controller.zoom(zoomOutButtonFactor);
    EXPECT_EQ(controller.viewpoint(), Stage3DCamera::Viewpoint::overhead);
    controller.orbitBy(0, 18);
    EXPECT_EQ(controller.viewpoint(), std::nullopt);
    controller.resetCamera();
    EXPECT_EQ(controller.viewpoint(), Stage3DCamera::Viewpoint::perspective);
}

TEST_F(Stage3DPreviewControllerTest, CaptureWithoutASceneFails)
{
    EXPECT_THROW(controller.captureImage(false), rivora::Stage3DSnapshot::SnapshotError);
    EXPECT_EQ(controller.captureSize(), QSizeF(2400, 1500));
}

TEST_F(Stage3DPreviewControllerTest, CaptureSizeFollowsTheViewItFrames)
{
    struct Case {
        std::optional<QSize> view;
        QSizeF capture;
    };
    const Case cases[] = {
        {QSize(1000, 250), {2400, 800}},  // wide
        {QSize(1000, 800), {2400, 1920}}, // ordinary
        {QSize(500, 1000), {2400, 4096}}, // tall
        {QSize(1000, 0), {2400, 800}},    // no height: taken as 1
        {std::nullopt, {2400, 1500}},     // no view
    };
    for (const Case& c : cases) {
        QWidget view;
        if (c.view) {
            view.resize(*c.view);
            controller.setView(&view);
        } else {
            controller.setView(nullptr);
        }
        EXPECT_EQ(controller.captureSize(), c.capture) << (c.view ? c.view->width() : -1);
    }
    controller.setView(nullptr);
}

TEST_F(Stage3DPreviewControllerTest, HitTestFindsEachItemFromTheTopView)
{
    controller.update(project, {});
    controller.chooseViewpoint(Stage3DCamera::Viewpoint::overhead);
    const QSizeF size(1024, 640);
    int found = 0;
    for (const auto& entry : controller.legend()) {
        const QPointF point = itemCentre(*controller.model(), entry.id, size);
        if (!QRectF(QPointF(), size).contains(point)) continue;
        // From above, small items on top of others may be covered: the hit is
        // the item itself or one drawn over it.
        const std::optional<QUuid> hit = controller.itemAt(point);
        ASSERT_TRUE(hit.has_value()) << entry.title.toStdString();
        found += *hit == entry.id;
    }
    EXPECT_GE(found, controller.legend().size() / 2);
    EXPECT_EQ(controller.itemAt(QPointF(2, 2)), std::nullopt); // the corner shows no item
}

TEST(Stage3DPreviewLargePlot, IsBuiltInTheBackgroundAndTheNewestProjectWins)
{
    const qsizetype count = Stage3DPreviewController::backgroundBuildItems + 100;
    const RivoraProject first = rivora::fixtures::crowdedProject(int(count));
    RivoraProject second = first;
    second.items.removeLast();

    Stage3DPreviewController controller;
    QSignalSpy models(&controller, &Stage3DPreviewController::modelChanged);
    controller.update(first, {});
    // The call returns at once; the scene comes later, complete.
    EXPECT_TRUE(controller.isBuilding());
    EXPECT_EQ(controller.buildItems(), count);
    EXPECT_EQ(controller.model(), nullptr);
    EXPECT_TRUE(controller.legend().isEmpty());
    controller.update(first, {}); // the same project again starts nothing new
    controller.update(second, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isBuilding(); }, 300'000));
    ASSERT_NE(controller.model(), nullptr);
    EXPECT_EQ(models.count(), 1);
    EXPECT_TRUE(controller.model()->isComplete());
    EXPECT_EQ(controller.model()->project(), second);
    EXPECT_EQ(controller.legend().size(), count - 1);

    // Hit testing works on the scene built on the pool.
    controller.chooseViewpoint(rivora::Stage3DCamera::Viewpoint::overhead);
    const QSizeF size(1024, 640); // as framed without a view
    int found = 0;
    for (const auto& entry : controller.legend())
        found += controller.itemAt(itemCentre(*controller.model(), entry.id, size)) == entry.id;
    EXPECT_GE(found, controller.legend().size() / 2);

    // A build ends a turn after its scene arrives. A project that comes
    // as the scene arrives, or in the turns before the build has ended, is
    // built in its turn, and that build ends with its own scene.
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "at once");
        const RivoraProject before = controller.model()->project();
        const RivoraProject& next = before == first ? second : first;
        controller.update(next, {});
        bool arrived = false, asked = false;
        const auto ask = [&] {
            controller.update(before, {});
            asked = true;
        };
        const QMetaObject::Connection arrival =
            QObject::connect(&controller, &Stage3DPreviewController::modelChanged, &controller, [&] {
                if (std::exchange(arrived, true)) return;
                if (queued)
                    QMetaObject::invokeMethod(&controller, ask, Qt::QueuedConnection);
                else
                    ask();
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked && !controller.isBuilding(); }, 300'000));
        QObject::disconnect(arrival);
        EXPECT_TRUE(controller.model()->project() == before);
        EXPECT_EQ(controller.legend().size(), before.items.size());
    }

    // Back to a small plot: built at once, the large build dropped.
    controller.update(first, {});
    EXPECT_TRUE(controller.isBuilding());
    const RivoraProject small = RivoraProject::example();
    controller.update(small, {});
    EXPECT_FALSE(controller.isBuilding());
    EXPECT_EQ(controller.model()->project(), small);
    QTest::qWait(50);
    EXPECT_EQ(controller.model()->project(), small);
}

// A large plot's scene comes however few threads the pool has: with one,
// as on a one-core machine, the thread that builds it must not wait for
// work of its own pool (its item boxes are measured on threads of their own).
TEST(Stage3DPreviewLargePlot, IsBuiltWhenThePoolHasOneThread)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    struct Restore {
        QThreadPool& pool;
        int threads;
        ~Restore() { pool.setMaxThreadCount(threads); }
    } restore{pool, threads};
    pool.waitForDone();
    pool.setMaxThreadCount(1);
    const RivoraProject project = rivora::fixtures::crowdedProject(300);
    Stage3DPreviewController controller;
    controller.update(project, {});
    ASSERT_TRUE(controller.isBuilding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isBuilding(); }, 300'000));
    ASSERT_NE(controller.model(), nullptr);
    EXPECT_TRUE(controller.model()->isComplete());
    EXPECT_EQ(controller.legend().size(), project.items.size());
    // Its items are found under the pointer.
    controller.chooseViewpoint(Stage3DCamera::Viewpoint::overhead);
    const auto& entry = controller.legend().at(3);
    EXPECT_EQ(controller.itemAt(itemCentre(*controller.model(), entry.id, QSizeF(1024, 640))), entry.id);
}

TEST(Stage3DPreviewLargePlot, TheWindowShowsProgressAndClosesWhileBuilding)
{
    RivoraProject project =
        rivora::fixtures::crowdedProject(int(Stage3DPreviewController::backgroundBuildItems) * 4);
    QUndoStack undo;
    EditorSession session(
        std::make_unique<rivora::RivoraDocument>(project, rivora::EmbeddedAssetFiles{}, false), &undo);
    QWidget owner;
    owner.show();
    QPointer<Stage3DPreviewView> view = Stage3DPreviewView::present(session, {}, &owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data()));
    EXPECT_TRUE(view->controller().isBuilding());
    EXPECT_TRUE(view->buildProgressPage().isVisible());
    EXPECT_EQ(view->buildProgressBar().maximum(), project.items.size());
    // An export asked for meanwhile waits for the scene, and says so at once.
    view->askSavePath = [](const QString&) { return QString(); };
    view->showError = [](const QString&) {};
    ASSERT_TRUE(view->saveButton().isEnabled());
    ASSERT_TRUE(view->copyButton().isEnabled());
    QTest::mouseClick(&view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(view->pendingExport(), Stage3DPreviewView::Export::png);
    EXPECT_EQ(view->saveButton().text(), Stage3DPreviewView::waitingButtonText);
    EXPECT_EQ(view->drawingStatusLabel().text(),
              Stage3DPreviewView::waitingNote.arg(QStringLiteral("Save PNG…")));
    tarvelo::testing::saveScreenshot(*view, QStringLiteral("preview3d-building"));
    // The window keeps answering: the bar moves while the scene is built. An
    // optimised build can finish these items before the bar's first step;
    // then the scene is shown and the export that waited for it has run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->buildProgressBar().value() > 0 || !view->controller().isBuilding(); }, 60'000));
    if (!view->controller().isBuilding()) {
        EXPECT_NE(view->controller().model(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->pendingExport().has_value(); }, 60'000));
    }

    // "Back to 2D" closes it at once, the build under way or not.
    tarvelo::testing::buttonWithText(view.data(), QStringLiteral("Back to 2D"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 5'000));
    QThreadPool::globalInstance()->waitForDone();

    // Opened again and left to finish, it shows the scene and its legend.
    view = Stage3DPreviewView::present(session, {}, &owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->controller().isBuilding(); }, 300'000));
    EXPECT_FALSE(view->buildProgressPage().isVisible());
    EXPECT_EQ(view->legendView().list().count(), project.items.size());
    EXPECT_TRUE(view->saveButton().isEnabled());
    view->close();
    QThreadPool::globalInstance()->waitForDone();
}

namespace {

// Whether a row shows the tint, as a person sees it: the empty end of the
// row, against the list's own background.
bool showsTint(QListWidget& list, int row)
{
    const QImage image = list.viewport()->grab().toImage();
    const QRect rect = list.visualItemRect(list.item(row));
    const QPoint probe(rect.right() - 8, rect.center().y());
    if (!image.rect().contains(probe)) return false;
    return image.pixelColor(probe) != list.palette().color(QPalette::Base);
}

} // namespace

TEST(Stage3DLegendView, FollowsSelectionAndHoverAndShowsTheEmptyNote)
{
    Stage3DPreviewController controller;
    Stage3DLegendView legend(controller);
    legend.show();
    EXPECT_FALSE(legend.emptyNote().isHidden());
    controller.update(RivoraProject::example(), {});
    EXPECT_TRUE(legend.emptyNote().isHidden());
    ASSERT_EQ(legend.list().count(), controller.legend().size());
    EXPECT_EQ(legend.focusLine().text(), QStringLiteral("Select an instrument or a number to identify it."));

    const auto& entry = controller.legend().at(1);
    QListWidgetItem* row = legend.list().item(1);
    QTest::mouseClick(legend.list().viewport(), Qt::LeftButton, {},
                      legend.list().visualItemRect(row).center());
    EXPECT_EQ(controller.selectedItem(), entry.id);
    EXPECT_TRUE(legend.focusLine().text().startsWith(QString::number(entry.number) + QStringLiteral(" · ")));

    const auto& other = controller.legend().at(0);
    controller.setHoveredItem(other.id);
    EXPECT_TRUE(legend.focusLine().text().startsWith(QString::number(other.number) + QStringLiteral(" · ")));
    EXPECT_TRUE(showsTint(legend.list(), 0));
    EXPECT_FALSE(showsTint(legend.list(), 1));
    // Hover gone: the tint goes back to the selected row alone.
    controller.setHoveredItem(std::nullopt);
    EXPECT_FALSE(showsTint(legend.list(), 0));
    EXPECT_TRUE(showsTint(legend.list(), 1));
    legend.grab().save(outputPath(QStringLiteral("stage3d-legend.png")));
}

namespace {

// Lets the window take in what the last input changed (its layout, its
// posted events) as it would while the pointer rests.
void settle()
{
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The row is centred in the list, or as near as the list scrolls at either
// end.
void expectCentred(QListWidget& list, int index)
{
    const QScrollBar& bar = *list.verticalScrollBar();
    const QRect rect = list.visualItemRect(list.item(index));
    EXPECT_TRUE(list.viewport()->rect().contains(rect)) << index;
    const int offset = rect.center().y() - list.viewport()->height() / 2;
    if (std::abs(offset) <= rect.height()) return;
    // Off the centre only where the list scrolls no further that way.
    EXPECT_EQ(bar.value(), offset < 0 ? bar.minimum() : bar.maximum()) << index << " lies " << offset;
}

// A wheel turned over the window at a point, as the display delivers it:
// the widget under the point takes it.
void turnWheelAt(QWindow* window, QPoint point, int delta)
{
    QWheelEvent event(point, window->mapToGlobal(QPointF(point)), {}, QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &event);
}

} // namespace

// A click on a row selects that row's entry. Pointing at it first changes
// the focus line above the list, which does not move the list under the
// pointer; the selection then centres the row. The pointer moves and the
// button goes down and up on the window, as the display delivers them, so
// the widget under the pointer at that moment takes each.
TEST(Stage3DLegendView, AClickSelectsTheRowUnderThePointer)
{
    Stage3DPreviewController controller;
    controller.update(rivora::fixtures::crowdedProject(40), {});
    Stage3DLegendView legend(controller);
    legend.resize(Stage3DLegendView::panelWidth, 420);
    legend.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&legend));
    QWindow* window = legend.windowHandle();
    QListWidget& list = legend.list();
    ASSERT_EQ(list.count(), controller.legend().size());
    settle();
    ASSERT_GT(list.verticalScrollBar()->maximum(), 0); // the list scrolls
    const QPoint away = legend.focusLine().mapTo(&legend, QPoint(4, 4));

    const auto rowAt = [&](QPoint inViewport) { return list.row(list.itemAt(inViewport)); };
    struct Case {
        const char* name;
        bool scrolledToEnd;
        std::function<int()> row;
    };
    const Case cases[] = {
        {"the first row", false, [] { return 0; }},
        // Low in the list's sight: the list would centre it when selected
        // from the 3D view.
        {"a middle row", false,
         [&] { return rowAt(QPoint(list.viewport()->width() / 2, list.viewport()->height() * 3 / 4)); }},
        {"the last row", true, [&] { return int(list.count()) - 1; }},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing selected and the pointer away from the list: the focus
        // line shows the instruction.
        controller.selectItem(std::nullopt);
        QTest::mouseMove(window, away);
        settle();
        ASSERT_EQ(controller.hoveredItem(), std::nullopt);
        ASSERT_EQ(legend.focusLine().text(),
                  QStringLiteral("Select an instrument or a number to identify it."));
        for (int notch = 0; c.scrolledToEnd && notch < 100 &&
                            list.verticalScrollBar()->value() < list.verticalScrollBar()->maximum();
             ++notch)
            turnWheel(list.viewport(), -120);
        settle();

        const int index = c.row();
        ASSERT_GE(index, 0);
        QListWidgetItem* row = list.item(index);
        const QUuid id = controller.legend().at(index).id;
        const QRect rect = list.visualItemRect(row);
        ASSERT_TRUE(list.viewport()->rect().contains(rect)) << index;
        const QPoint point = list.viewport()->mapTo(&legend, rect.center());

        QTest::mouseMove(window, point);
        settle();
        EXPECT_EQ(controller.hoveredItem(), id);
        EXPECT_TRUE(legend.focusLine().text().startsWith(
            QString::number(controller.legend().at(index).number) + QStringLiteral(" · ")));
        QTest::mousePress(window, Qt::LeftButton, {}, point);
        QTest::mouseRelease(window, Qt::LeftButton, {}, point);
        settle();
        EXPECT_EQ(controller.selectedItem(), id);
        // The list centres the row clicked, as far as it scrolls.
        expectCentred(list, index);
        if (first) tarvelo::testing::saveScreenshot(legend, QStringLiteral("preview3d-legend-clicked"));
        first = false;
    }
}

namespace {

// What is drawn in `area` of `image` other than the `background` colour.
QRect inkBounds(const QImage& image, const QRect& area, const QColor& background)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background) ink |= QRect(x, y, 1, 1);
    return ink;
}

// The runs of columns of `area` in which something is drawn, left to right,
// split where at least `gap` columns are empty.
QList<QRect> inkRuns(const QImage& image, const QRect& area, const QColor& background, int gap)
{
    QList<QRect> runs;
    int empty = gap;
    for (int x = area.left(); x <= area.right(); ++x) {
        const QRect column = inkBounds(image, QRect(x, area.top(), 1, area.height()), background);
        if (column.isNull()) {
            ++empty;
            continue;
        }
        if (empty >= gap)
            runs.append(column);
        else
            runs.last() |= column;
        empty = 0;
    }
    return runs;
}

// The colours of `area` of `image` outside `inner`, leaving out the corners
// of `area` `corner` wide.
QSet<QRgb> coloursAround(const QImage& image, const QRect& area, const QRect& inner, int corner)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool inCorner = (x < area.left() + corner || x > area.right() - corner) &&
                                  (y < area.top() + corner || y > area.bottom() - corner);
            if (!inner.contains(x, y) && !inCorner) colours.insert(image.pixel(x, y));
        }
    return colours;
}

} // namespace

// The legend of twelve rows, one of them with a title of many lines, on a
// window that has the keyboard. Rows are measured as a person sees them: a
// row pointed at shows its tint from edge to edge.
class Stage3DLegendRows : public ::testing::Test {
protected:
    static constexpr int padding = 8;
    static constexpr int corner = 6;

    void SetUp() override
    {
        RivoraProject project = rivora::fixtures::crowdedProject(12);
        project.items[3].label =
            QStringLiteral("In-ear monitor rack with a long title that goes on well past the width of the "
                           "legend and wraps over line after line of its row, more lines than the focus "
                           "line above would show");
        controller.update(project, {});
        legend = std::make_unique<Stage3DLegendView>(controller);
        legend->resize(Stage3DLegendView::panelWidth, 700);
        legend->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(legend.get()));
        settle();
        ASSERT_EQ(list().count(), 12);
    }

    QListWidget& list() { return legend->list(); }
    QColor base() { return list().palette().color(QPalette::Base); }
    QRect itemRect(int row) { return list().visualItemRect(list().item(row)); }
    QPoint pointOf(int row) { return list().viewport()->mapTo(legend.get(), itemRect(row).center()); }

    // Moves the pointer onto the row, as the display delivers it.
    void pointAt(int row)
    {
        QTest::mouseMove(legend->windowHandle(), pointOf(row));
        settle();
    }

    // Points at the row and finds it as drawn in `image`, the list's
    // picture: the tinted rectangle.
    QRect drawnRow(int row, QImage& image)
    {
        pointAt(row);
        EXPECT_EQ(controller.hoveredItem(), controller.legend().at(row).id);
        image = list().viewport()->grab().toImage();
        const QRect item = itemRect(row);
        const QColor tint = image.pixelColor(item.left() + 2, item.center().y());
        EXPECT_NE(tint, base()) << "row " << row << " is not tinted";
        QRect drawn;
        const QRect around = item.adjusted(0, -padding, 0, padding) & image.rect();
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (image.pixelColor(x, y) == tint) drawn |= QRect(x, y, 1, 1);
        return drawn;
    }

    Stage3DPreviewController controller;
    std::unique_ptr<Stage3DLegendView> legend;
};

// A row: the number and the title inside a padding of 8, the number
// centred in a column of its own at least 24 wide, the title 8 after that
// column, wrapping at its leading edge without a limit; rows 4 apart.
// Assistive technology reads the number and the title.
TEST_F(Stage3DLegendRows, SetTheNumberInAColumnOfItsOwnAndWrapTheTitle)
{
    constexpr int minimumColumn = 24, spacing = 8, gap = 4;
    const QFontMetrics metrics(list().font());
    const auto& entries = controller.legend();
    QImage image;

    // Rows 4 apart, whatever their heights (the fourth has many lines).
    QRect previous = drawnRow(0, image);
    for (int row = 1; row < 6; ++row) {
        const QRect drawn = drawnRow(row, image);
        EXPECT_EQ(drawn.top() - previous.bottom() - 1, gap) << row;
        previous = drawn;
    }

    struct Case {
        const char* name;
        int row;
        int lines; // at least
    };
    // Rows whose titles begin with the same letter, whose bearing is known.
    const Case cases[] = {
        {"one line", 1, 1}, {"one line, number of two digits", 11, 1}, {"many lines", 3, 5}};
    int titleStart = -1; // the same in every row
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& entry = entries.at(c.row);
        ASSERT_TRUE(entry.text().startsWith(u'I'));
        const QRect rect = drawnRow(c.row, image);
        ASSERT_TRUE(list().viewport()->rect().contains(rect));
        // The row in its own coordinates, its rounded corners filled with
        // its tint.
        QImage shown = image.copy(rect);
        const QColor tint = shown.pixelColor(2, shown.height() / 2);
        {
            QPainter painter(&shown);
            for (const QPoint at :
                 {QPoint(0, 0), QPoint(shown.width() - corner, 0), QPoint(0, shown.height() - corner),
                  QPoint(shown.width() - corner, shown.height() - corner)})
                painter.fillRect(QRect(at, QSize(corner, corner)), tint);
        }
        const QRect content = shown.rect().adjusted(padding, padding, -padding, -padding);
        // All of it inside the padding, and nothing more.
        const QRect ink = inkBounds(shown, shown.rect(), tint);
        EXPECT_TRUE(content.contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        EXPECT_GE(content.height(), c.lines * metrics.height() - 1);
        if (c.lines == 1) {
            EXPECT_LE(content.height(), metrics.height() + 1);
        }
        // The tops of the capitals lie where the first line begins.
        EXPECT_NEAR(ink.top(), content.top() + metrics.ascent() - metrics.capHeight(), 1);

        // In the first line, the number, then the title far apart.
        const QList<QRect> runs =
            inkRuns(shown, QRect(0, content.top(), shown.width(), metrics.height()), tint, 6);
        ASSERT_GE(runs.size(), 2);
        const QRect number = runs.first();
        const int left = runs.at(1).left() -
                         int(std::floor(QFontMetricsF(list().font()).leftBearing(entry.text().front())));
        const int column = left - spacing - content.left();
        EXPECT_GE(column, minimumColumn);
        if (titleStart >= 0) {
            EXPECT_EQ(left, titleStart) << "titles line up";
        }
        titleStart = left;
        EXPECT_NEAR((number.left() + number.right() + 1) / 2.0, content.left() + column / 2.0, 1.5)
            << "the number is centred in its column";
        // The row is aligned to its top: the number stands in the first line.
        EXPECT_LT(number.bottom(), content.top() + metrics.height());
        // Every line of the title begins at its leading edge.
        const int lines = (content.height() + 1) / metrics.height();
        EXPECT_GE(lines, c.lines);
        for (int line = 0; line < lines; ++line) {
            const QRect band(left, content.top() + line * metrics.height(), content.right() - left + 1,
                             metrics.height());
            const QRect inLine = inkBounds(shown, band, tint);
            ASSERT_FALSE(inLine.isNull()) << "line " << line;
            EXPECT_LE(inLine.left() - left, 3) << "line " << line;
        }

        QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(&list());
        ASSERT_NE(rows, nullptr);
        ASSERT_NE(rows->child(c.row), nullptr);
        EXPECT_EQ(rows->child(c.row)->text(QAccessible::Name),
                  QString::number(entry.number) + QStringLiteral(", ") + entry.text());
    }
    tarvelo::testing::saveScreenshot(*legend, QStringLiteral("preview3d-legend-rows"));
}

// With one row selected and the pointer on another, only the row pointed
// at is tinted: the selected row, current in the list that has the
// keyboard, shows no frame, focus rectangle or selection, and looks like
// every other row but for its own text.
TEST_F(Stage3DLegendRows, OnlyTheRowPointedAtIsMarkedWhileAnotherIsSelected)
{
    constexpr int selected = 1, pointed = 5, unmarked = 2;
    QWindow* window = legend->windowHandle();
    pointAt(selected);
    QTest::mousePress(window, Qt::LeftButton, {}, pointOf(selected));
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointOf(selected));
    settle();
    ASSERT_EQ(controller.selectedItem(), controller.legend().at(selected).id);
    // The list has the keyboard and the row clicked is its current one.
    ASSERT_TRUE(list().hasFocus());
    ASSERT_EQ(list().currentRow(), selected);
    QImage image;
    const QRect drawn = drawnRow(pointed, image);
    ASSERT_EQ(controller.selectedItem(), controller.legend().at(selected).id);
    tarvelo::testing::saveScreenshot(*legend, QStringLiteral("preview3d-legend-selected-and-pointed"));

    // Tinted in one colour, edge to edge.
    const QSet<QRgb> tint =
        coloursAround(image, drawn, drawn.adjusted(padding, padding, -padding, -padding), corner);
    EXPECT_EQ(tint.size(), 1);
    EXPECT_FALSE(tint.contains(base().rgb()));
    // Where a row's text lies in the list's row.
    const QRect pointedItem = itemRect(pointed);
    const QMargins text(padding, drawn.top() - pointedItem.top() + padding, padding,
                        pointedItem.bottom() - drawn.bottom() + padding);
    // Every other row is bare around its text.
    for (int row = 0; row < list().count(); ++row) {
        const QRect item = itemRect(row);
        if (row == pointed || !list().viewport()->rect().contains(item)) continue;
        EXPECT_EQ(coloursAround(image, item, item.marginsRemoved(text), 0), QSet<QRgb>{base().rgb()})
            << "row " << row << " is marked";
    }
    // The selected row is an unmarked row's picture but for its text: the
    // same around it, pixel for pixel, and the same bare background.
    const QRect selectedItem = itemRect(selected), unmarkedItem = itemRect(unmarked);
    ASSERT_EQ(selectedItem.size(), unmarkedItem.size());
    const QImage selectedRow = image.copy(selectedItem), unmarkedRow = image.copy(unmarkedItem);
    const QRect content = selectedRow.rect().marginsRemoved(text);
    int differing = 0;
    QHash<QRgb, int> selectedInside, unmarkedInside;
    for (int y = 0; y < selectedRow.height(); ++y)
        for (int x = 0; x < selectedRow.width(); ++x) {
            if (content.contains(x, y)) {
                ++selectedInside[selectedRow.pixel(x, y)];
                ++unmarkedInside[unmarkedRow.pixel(x, y)];
            } else if (selectedRow.pixel(x, y) != unmarkedRow.pixel(x, y)) {
                ++differing;
            }
        }
    EXPECT_EQ(differing, 0);
    const auto mostOften = [](const QHash<QRgb, int>& counts) {
        return std::max_element(counts.cbegin(), counts.cend()).key();
    };
    EXPECT_EQ(mostOften(selectedInside), base().rgb());
    EXPECT_EQ(mostOften(unmarkedInside), base().rgb());
}

// A large legend: its rows are laid out a batch at a time. Scrolled with the
// wheel, far past the first batch, the list stays where it was put while
// the pointer rests on a row, while rows pass under the resting pointer and
// when the tint moves; a click selects the row under the pointer and
// centres it.
class LargeLegend : public ::testing::TestWithParam<int> {};

TEST_P(LargeLegend, StaysWhereItIsScrolledAndCentresTheRowClicked)
{
    const int count = GetParam();
    Stage3DPreviewController controller;
    controller.update(rivora::fixtures::crowdedProject(count), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isBuilding(); }, 600'000));
    ASSERT_EQ(controller.legend().size(), count);
    Stage3DLegendView legend(controller);
    legend.resize(Stage3DLegendView::panelWidth, 600);
    legend.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&legend));
    QWindow* window = legend.windowHandle();
    QListWidget& list = legend.list();
    QScrollBar& bar = *list.verticalScrollBar();
    ASSERT_EQ(list.count(), count);
    // Every batch laid out: the last row has its place.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list.visualItemRect(list.item(count - 1)).isValid(); }, 600'000));
    const auto rest = [] {
        settle();
        QTest::qWait(30); // the list's layout and batch timers, had they been started
        settle();
    };
    const QPoint onBar = bar.mapTo(&legend, QPoint(bar.width() / 2, bar.height() / 2));
    const auto inSight = [&](int index) {
        return list.viewport()->rect().contains(list.visualItemRect(list.item(index)));
    };
    const auto numberShown = [&](int index) {
        return legend.focusLine().text().startsWith(QString::number(controller.legend().at(index).number) +
                                                    QStringLiteral(" · "));
    };
    const auto pointOf = [&](int index) {
        return list.viewport()->mapTo(&legend, list.visualItemRect(list.item(index)).center());
    };
    const auto rowUnder = [&](QPoint inLegend) {
        return list.row(list.itemAt(list.viewport()->mapFrom(&legend, inLegend)));
    };
    // Rests the pointer on a row: the list stays, and the row is pointed at.
    const auto pointAt = [&](int index) {
        const int value = bar.value();
        const QPoint point = pointOf(index);
        QTest::mouseMove(window, point);
        rest();
        EXPECT_EQ(bar.value(), value) << index;
        EXPECT_EQ(rowUnder(point), index);
        EXPECT_EQ(controller.hoveredItem(), controller.legend().at(index).id) << index;
        EXPECT_TRUE(numberShown(index)) << legend.focusLine().text().toStdString();
        EXPECT_TRUE(showsTint(list, index)) << index;
        return point;
    };

    // To row 500 with the wheel over the scroll bar, then point at it.
    QTest::mouseMove(window, onBar);
    const auto inUpperHalf = [&](int index) {
        return inSight(index) && list.visualItemRect(list.item(index)).top() < list.viewport()->height() / 2;
    };
    for (int notch = 0; notch < count && !inUpperHalf(499); ++notch)
        turnWheelAt(window, onBar, -120);
    rest();
    ASSERT_TRUE(inUpperHalf(499));
    pointAt(499);

    // A click on a row near the bottom of the list's sight selects that row
    // and centres it.
    int low = -1; // the lowest row wholly in sight
    for (int row = 499; row < count && inSight(row); ++row)
        low = row;
    ASSERT_GT(low, 499 + 5);
    const QPoint lowPoint = pointAt(low);
    QTest::mousePress(window, Qt::LeftButton, {}, lowPoint);
    QTest::mouseRelease(window, Qt::LeftButton, {}, lowPoint);
    rest();
    EXPECT_EQ(controller.selectedItem(), controller.legend().at(low).id);
    expectCentred(list, low);

    // To the end with the wheel over the scroll bar; the row numbered 997
    // (of the 999 a dense plot has) or the last but two.
    QTest::mouseMove(window, onBar);
    for (int notch = 0; notch < count && bar.value() < bar.maximum(); ++notch)
        turnWheelAt(window, onBar, -120);
    rest();
    ASSERT_EQ(bar.value(), bar.maximum());
    const int end = bar.value();
    const int nearEnd = count - 3;
    ASSERT_TRUE(inSight(nearEnd));
    QPoint point = pointAt(nearEnd);
    EXPECT_EQ(bar.value(), end);

    // The wheel over the list, the pointer resting: rows pass under it and
    // are pointed at in turn, the list going back only as far as the wheel
    // takes it.
    for (int notch = 0; notch < 4; ++notch) {
        const int before = bar.value();
        turnWheelAt(window, point, 120);
        rest();
        EXPECT_LT(bar.value(), before);
        EXPECT_GE(bar.value(), before - bar.pageStep());
        const int under = rowUnder(point);
        ASSERT_GE(under, 0);
        EXPECT_EQ(controller.hoveredItem(), controller.legend().at(under).id);
        EXPECT_TRUE(numberShown(under)) << legend.focusLine().text().toStdString();
    }

    // Back at the end, a click on the row under the pointer selects it.
    for (int notch = 0; notch < 100 && bar.value() < bar.maximum(); ++notch)
        turnWheelAt(window, point, -120);
    rest();
    ASSERT_EQ(bar.value(), bar.maximum());
    const int clicked = rowUnder(point);
    ASSERT_GE(clicked, count - 30);
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    QTest::mouseRelease(window, Qt::LeftButton, {}, point);
    rest();
    EXPECT_EQ(controller.selectedItem(), controller.legend().at(clicked).id);
    expectCentred(list, clicked);
    EXPECT_TRUE(numberShown(clicked));
    EXPECT_TRUE(showsTint(list, clicked));
    tarvelo::testing::saveScreenshot(legend, QStringLiteral("preview3d-legend-%1-end-clicked").arg(count));
}

INSTANTIATE_TEST_SUITE_P(Stage3DLegendView, LargeLegend, ::testing::Values(999, 20'000),
                         [](const auto& info) {
                             return QStringLiteral("Rows%1").arg(info.param).toStdString();
                         });

// ---- With OpenGL ----

class GLStage3DPreviewView : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rivora::Stage3DSnapshot::isRenderingAvailable()) {
            if (qEnvironmentVariableIsSet("TARVELO_REQUIRE_OPENGL")) FAIL() << "No OpenGL 3.3 context";
            GTEST_SKIP() << "No OpenGL 3.3 context here: run under xvfb-run -a with QT_QPA_PLATFORM=xcb";
        }
        auto owned = std::make_unique<rivora::RivoraDocument>(project(), rivora::EmbeddedAssetFiles{}, false);
        document = owned.get();
        // The editor supplies the PDF export sheet; here a plain stand-in.
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
        view = std::make_unique<Stage3DPreviewView>(
            *session, [](const PresentationCapture&, QWidget* parent) { return new QDialog(parent); });
        view->showError = [this](const QString& message) { errors << message; };
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 60000));
    }

    virtual RivoraProject project() const { return RivoraProject::example(); }

    rivora::RivoraDocument* document = nullptr;
    QUndoStack undo;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<Stage3DPreviewView> view;
    QStringList errors;
};

TEST_F(GLStage3DPreviewView, ShowsTheExampleProjectAndWritesItsScreenshot)
{
    ASSERT_NE(view->orbitView(), nullptr);
    ASSERT_TRUE(waitForFullFrame(*view->orbitView()));
    const QImage frame = view->orbitView()->shownFrame();
    EXPECT_TRUE(view->orbitView()->isRenderingAvailable());
    // The drawn stage is not one flat colour.
    QSet<QRgb> colours;
    for (int y = 0; y < frame.height(); y += 16)
        for (int x = 0; x < frame.width(); x += 16)
            colours.insert(frame.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    view->grab().save(outputPath(QStringLiteral("stage3d-preview-window.png")));
    EXPECT_EQ(view->viewpointButton().text(), QStringLiteral("Perspective"));
    EXPECT_TRUE(view->saveButton().isEnabled());
    EXPECT_TRUE(view->pdfButton().isEnabled());
}

TEST_F(GLStage3DPreviewView, HoverAndClickSelectTheItemUnderThePointerAndTheLegendFollows)
{
    Stage3DOrbitView* orbit = view->orbitView();
    Stage3DPreviewController& controller = view->controller();
    controller.chooseViewpoint(Stage3DCamera::Viewpoint::overhead);
    // The scene takes the camera once the view's drawing under way is done.
    ASSERT_TRUE(waitForFullFrame(*orbit));
    std::optional<QPoint> target;
    QUuid targetID;
    for (const auto& entry : controller.legend()) {
        const QPoint p = itemCentre(*controller.model(), entry.id, QSizeF(orbit->size())).toPoint();
        if (orbit->rect().contains(p) && controller.itemAt(p) == entry.id) {
            target = p;
            targetID = entry.id;
            break;
        }
    }
    ASSERT_TRUE(target.has_value());
    const auto& legend = controller.legend();
    const auto row = int(std::find_if(legend.cbegin(), legend.cend(),
                                      [&](const auto& entry) { return entry.id == targetID; }) -
                         legend.cbegin());
    QListWidget& rows = view->legendView().list();
    const auto tintedRows = [&] {
        QList<int> tinted;
        for (int i = 0; i < rows.count(); ++i)
            if (showsTint(rows, i)) tinted.append(i);
        return tinted;
    };
    const QString focus =
        QString::number(legend.at(row).number) + QStringLiteral(" · ") + legend.at(row).text();

    // Pointing at the item makes it the hover target: its row alone is tinted and in focus.
    // The pointer is moved on the display, whose move comes back as an event.
    QTest::mouseMove(orbit, *target);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.hoveredItem() == targetID; }, 60'000));
    EXPECT_EQ(tintedRows(), QList<int>{row});
    EXPECT_EQ(view->legendView().focusLine().text(), focus);
    // The scene takes the highlight once the view's drawing under way is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.model()->highlightedItem() == targetID; }, 60'000));
    QTest::mouseClick(orbit, Qt::LeftButton, {}, *target);
    EXPECT_EQ(controller.selectedItem(), targetID);
    EXPECT_EQ(tintedRows(), QList<int>{row});
    EXPECT_EQ(view->legendView().focusLine().text(), focus);

    // A drag longer than three points orbits and selects nothing.
    QTest::mousePress(orbit, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(orbit, QPoint(60, 40));
    QTest::mouseMove(orbit, QPoint(120, 60));
    QTest::mouseRelease(orbit, Qt::LeftButton, {}, QPoint(120, 60));
    EXPECT_EQ(controller.selectedItem(), targetID);
    EXPECT_EQ(view->viewpointButton().text(), QStringLiteral("Custom view"));

    // A click on empty space clears the selection.
    QTest::mouseClick(orbit, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(controller.selectedItem(), std::nullopt);
}

TEST_F(GLStage3DPreviewView, KeysAndWheelOrbitAndZoomWithinLimits)
{
    Stage3DOrbitView* orbit = view->orbitView();
    Stage3DPreviewController& controller = view->controller();
    orbit->setFocus();
    const double yaw = controller.orbit().yaw;
    QTest::keyClick(orbit, Qt::Key_Left);
    EXPECT_NE(controller.orbit().yaw, yaw);
    EXPECT_EQ(controller.viewpoint(), std::nullopt);
    QTest::keyClick(orbit, Qt::Key_R);
    EXPECT_EQ(controller.viewpoint(), Stage3DCamera::Viewpoint::perspective);
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(orbit, '=');
    EXPECT_DOUBLE_EQ(controller.orbit().zoom, Stage3DCamera::minimumZoom);
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(orbit, '-');
    EXPECT_DOUBLE_EQ(controller.orbit().zoom, Stage3DCamera::maximumZoom);
    turnWheel(orbit, 120);
    EXPECT_NEAR(controller.orbit().zoom, 4 * wheelZoomFactor(10), 1e-12);
}

// A plot of 60 items of every kind: its full frame takes several pieces.
class GLStage3DPreviewFullFrame : public GLStage3DPreviewView {
protected:
    RivoraProject project() const override { return rivora::fixtures::profileFestivalProject(60); }
};

TEST_F(GLStage3DPreviewFullFrame, MovingCameraDrawsCoarseFramesAndTheRestedCameraAFullOne)
{
    using rivora::Scene3DRenderer;
    Stage3DOrbitView* orbit = view->orbitView();
    orbit->setFocus();
    QSignalSpy settled(orbit, &Stage3DOrbitView::cameraSettled);
    ASSERT_TRUE(waitForFullFrame(*orbit));
    const QImage untouched = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(orbit->isMoving());
    EXPECT_EQ(orbit->lastFrame().detailThreshold, Scene3DRenderer::defaultDetailThreshold);
    // The full frame has four samples, which software OpenGL gives.
    EXPECT_TRUE(orbit->lastFrame().multisampled);

    const CameraInput inputs[] = {
        {"arrow key", [&] { QTest::keyClick(orbit, Qt::Key_Right); }, [] {}},
        {"wheel", [&] { turnWheel(orbit, 120); }, [] {}},
        drag(orbit, QPoint(100, 100), QPoint(140, 110), QPoint(190, 125)),
    };
    QImage moving, rested;
    QSignalSpy shown(orbit, &Stage3DOrbitView::frameShown);
    for (const CameraInput& input : inputs) {
        SCOPED_TRACE(input.name);
        shown.clear();
        input.begin();
        EXPECT_TRUE(orbit->isMoving());
        // The coarse frame is drawn off the window's thread.
        ASSERT_TRUE(waitForShownFrame(*orbit, shown));
        EXPECT_TRUE(orbit->isMoving());
        moving = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(orbit->lastFrame().detailThreshold, Scene3DRenderer::motionDetailThreshold);
        EXPECT_FALSE(orbit->lastFrame().multisampled);
        // Only the settle timer, started by the frame just drawn, is left to fire.
        settled.clear();
        input.end();
        ASSERT_TRUE(!settled.isEmpty() || settled.wait(60'000));
        EXPECT_FALSE(orbit->isMoving());
        // Until the full frame is complete the window keeps the coarse one.
        EXPECT_TRUE(orbit->isDrawingStillFrame());
        EXPECT_EQ(orbit->shownFrame().convertToFormat(QImage::Format_RGB32), moving);
        ASSERT_TRUE(waitForFullFrame(*orbit));
        rested = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(orbit->lastFrame().detailThreshold, Scene3DRenderer::defaultDetailThreshold);
        EXPECT_TRUE(orbit->lastFrame().multisampled);
        EXPECT_GT(orbit->lastFrame().pieces, 1);
        std::cout << input.name << ": full frame of " << orbit->lastFrame().triangles << " triangles in "
                  << orbit->lastFrame().pieces << " pieces\n";
    }
    EXPECT_NE(rested, untouched); // the camera did move
    EXPECT_NE(moving, rested);    // and the frames while moving were coarser

    // The rested frame is the still frame of that camera, pixel for pixel.
    EXPECT_EQ(differingFromStillRender(rested, *view->controller().model()), 0);
    moving.save(outputPath(QStringLiteral("stage3d-preview-moving.png")));
    rested.save(outputPath(QStringLiteral("stage3d-preview-rested.png")));
    view->grab().save(outputPath(QStringLiteral("stage3d-preview-window-rested.png")));
}

TEST_F(GLStage3DPreviewFullFrame, InputWhileTheFullFrameIsDrawnDropsItsPiecesAndMovesTheCamera)
{
    using rivora::Scene3DRenderer;
    Stage3DOrbitView* orbit = view->orbitView();
    Stage3DPreviewController& controller = view->controller();
    orbit->setFocus();
    ASSERT_TRUE(waitForFullFrame(*orbit));
    const auto camera = [&] {
        return std::tuple(controller.orbit().yaw, controller.orbit().pitch, controller.orbit().zoom);
    };
    const CameraInput inputs[] = {
        {"arrow key", [&] { QTest::keyClick(orbit, Qt::Key_Left); }, [] {}},
        {"zoom key", [&] { QTest::keyClick(orbit, '-'); }, [] {}},
        {"wheel", [&] { turnWheel(orbit, -120); }, [] {}},
        drag(orbit, QPoint(200, 120), QPoint(170, 110), QPoint(150, 100)),
    };
    QSignalSpy settled(orbit, &Stage3DOrbitView::cameraSettled);
    QSignalSpy shown(orbit, &Stage3DOrbitView::stillFrameShown);
    for (const CameraInput& input : inputs) {
        SCOPED_TRACE(input.name);
        // A rest after a turn starts a full frame.
        settled.clear();
        QTest::keyClick(orbit, Qt::Key_Up);
        ASSERT_TRUE(settled.wait(60'000));
        ASSERT_TRUE(orbit->isDrawingStillFrame());
        // The input comes as soon as its first piece is drawn.
        bool interrupted = false, pendingBefore = false, pendingAfter = true;
        std::tuple<double, double, double> before, after;
        int piecesAfter = 0;
        QMetaObject::Connection piece =
            QObject::connect(orbit, &Stage3DOrbitView::stillPieceDrawn, orbit, [&] {
                if (interrupted) {
                    ++piecesAfter;
                    return;
                }
                interrupted = true;
                pendingBefore = orbit->isDrawingStillFrame();
                before = camera();
                input.begin();
                after = camera();
                pendingAfter = orbit->isDrawingStillFrame();
            });
        shown.clear();
        settled.clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return interrupted; }, 60'000));
        ASSERT_TRUE(interrupted);
        EXPECT_TRUE(pendingBefore); // the first piece left more to draw
        EXPECT_FALSE(pendingAfter); // and the input dropped the rest
        EXPECT_TRUE(orbit->isMoving());
        EXPECT_NE(after, before); // the camera moved at once
        input.end();
        ASSERT_TRUE(settled.wait(60'000));
        // Nothing of the dropped frame was drawn or shown after the input.
        EXPECT_EQ(piecesAfter, 0);
        EXPECT_TRUE(shown.isEmpty());
        QObject::disconnect(piece);
        ASSERT_TRUE(waitForFullFrame(*orbit));
        EXPECT_EQ(orbit->lastFrame().detailThreshold, Scene3DRenderer::defaultDetailThreshold);
        const QImage rested = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(differingFromStillRender(rested, *controller.model()), 0);
        if (std::string_view(input.name) == "drag")
            rested.save(outputPath(QStringLiteral("stage3d-preview-rested-after-interruption.png")));
    }

    // A jump to a viewpoint draws the full frame in pieces too, keeping the
    // frame before in the window meanwhile.
    const QImage before = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
    QImage meanwhile;
    const QMetaObject::Connection piece =
        QObject::connect(orbit, &Stage3DOrbitView::stillPieceDrawn, orbit, [&] {
            if (meanwhile.isNull() && orbit->isDrawingStillFrame())
                meanwhile = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
        });
    QTest::keyClick(orbit, Qt::Key_R);
    EXPECT_FALSE(orbit->isMoving());
    ASSERT_TRUE(waitForFullFrame(*orbit));
    QObject::disconnect(piece);
    EXPECT_EQ(meanwhile, before);
    EXPECT_GT(orbit->lastFrame().pieces, 1);
    const QImage reset = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(reset, before);
    EXPECT_EQ(differingFromStillRender(reset, *controller.model()), 0);
}

// Every frame of the view, coarse or full, and every piece of one is drawn
// off the window's thread. While a drawing is held there, the window takes
// input: the camera moves at once, and the scene takes it once the drawing
// lets go, so that the frame after shows it.
TEST_F(GLStage3DPreviewFullFrame, FramesAreDrawnOffTheWindowThreadWhichTakesInputMeanwhile)
{
    Stage3DOrbitView* orbit = view->orbitView();
    Stage3DPreviewController& controller = view->controller();
    orbit->setFocus();
    ASSERT_TRUE(waitForFullFrame(*orbit));
    rivora::Scene3DOffscreenRenderer* renderer = rivora::Stage3DSnapshot::sharedRenderer();
    ASSERT_NE(renderer, nullptr);
    QThread* const windowThread = QThread::currentThread();
    std::atomic<int> onWindowThread{0}, elsewhere{0};
    std::atomic<bool> hold{true};
    QSemaphore gate;
    renderer->setDrawObserver([&] {
        ++(QThread::currentThread() == windowThread ? onWindowThread : elsewhere);
        if (hold) gate.acquire();
    });
    const auto stopHolding = qScopeGuard([&] {
        hold = false;
        gate.release(1000);
        QThreadPool::globalInstance()->waitForDone();
        renderer->setDrawObserver({});
    });

    QTest::keyClick(orbit, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere > 0; }, 60'000));
    EXPECT_TRUE(controller.isHeldByView());
    const double yaw = controller.orbit().yaw;
    const QMatrix4x4 drawnCamera = controller.model()->camera()->worldTransform();
    QTest::keyClick(orbit, Qt::Key_Right);
    QTest::keyClick(orbit, Qt::Key_Right);
    EXPECT_NE(controller.orbit().yaw, yaw);
    // The scene being drawn is left as it is meanwhile.
    EXPECT_EQ(controller.model()->camera()->worldTransform(), drawnCamera);

    hold = false;
    gate.release(1000);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !controller.isHeldByView() && orbit->isStillFrameShown(); }, 60'000));
    EXPECT_NE(controller.model()->camera()->worldTransform(), drawnCamera);
    EXPECT_EQ(differingFromStillRender(orbit->shownFrame(), *controller.model()), 0);
    EXPECT_GT(elsewhere, 2);
    EXPECT_EQ(onWindowThread, 0);
}

// A plot large enough that its first frame is the full one, drawn in pieces.
class GLStage3DPreviewLargePlot : public GLStage3DPreviewView {
protected:
    RivoraProject project() const override
    {
        return rivora::fixtures::crowdedProject(int(Stage3DOrbitView::firstFrameInPiecesItems));
    }
};

TEST_F(GLStage3DPreviewLargePlot, TheFirstFrameIsTheFullOneAndTheWindowShowsItsPiecesMeanwhile)
{
    using rivora::Scene3DRenderer;
    Stage3DOrbitView* orbit = view->orbitView();
    ASSERT_NE(orbit, nullptr);
    // What the window held at each of its frames: the detail of the last
    // finished frame, and the first picture of a frame still in pieces that
    // shows more than the bare background (the first calls make the frame
    // ready and draw nothing).
    QList<float> finished;
    QImage meanwhile;
    const auto colours = [](const QImage& image) {
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                seen.insert(image.pixel(x, y));
        return seen.size();
    };
    QObject::connect(orbit, &Stage3DOrbitView::frameShown, orbit,
                     [&] { finished.append(orbit->lastFrame().detailThreshold); });
    QObject::connect(orbit, &Stage3DOrbitView::stillPieceDrawn, orbit, [&] {
        if (!orbit->isDrawingStillFrame() || !meanwhile.isNull()) return;
        const QImage shown = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
        if (colours(shown) > 4) meanwhile = shown;
    });
    ASSERT_TRUE(waitForFullFrame(*orbit));
    const QImage full = orbit->shownFrame().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(orbit->lastFrame().detailThreshold, Scene3DRenderer::defaultDetailThreshold);
    ASSERT_GT(orbit->lastFrame().pieces, 3);
    // No coarse frame was drawn whole first.
    EXPECT_FALSE(finished.contains(Scene3DRenderer::motionDetailThreshold));
    // Meanwhile the window showed the pieces drawn so far: some of the
    // stage, not yet all of it.
    ASSERT_FALSE(meanwhile.isNull());
    EXPECT_NE(meanwhile, full);
    EXPECT_EQ(differingFromStillRender(full, *view->controller().model()), 0);
    meanwhile.save(outputPath(QStringLiteral("stage3d-preview-large-plot-pieces.png")));
    full.save(outputPath(QStringLiteral("stage3d-preview-large-plot.png")));
}

// Until its full frame is in the window the view says that it draws and how
// far it got; an export clicked meanwhile shows at once that it waits, and
// captures once the full frame is there. Clicked then, it acts at once.
TEST_F(GLStage3DPreviewLargePlot, SaysItDrawsUntilTheFullFrameAndAnExportClickedMeanwhileWaitsForIt)
{
    Stage3DOrbitView* orbit = view->orbitView();
    ASSERT_NE(orbit, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("waited.png"));
    int asked = 0;
    bool shownWhenAsked = false;
    view->askSavePath = [&](const QString&) {
        ++asked;
        shownWhenAsked = orbit->isStillFrameShown();
        return path;
    };
    QSignalSpy exported(view.get(), &Stage3DPreviewView::exportCompleted);
    // Clicked while a piece of the full frame is in, more to come.
    QStringList drawingNotes;
    QString waitingStatus, waitingButton;
    QImage waitingWindow;
    QObject::connect(orbit, &Stage3DOrbitView::stillPieceDrawn, view.get(), [&] {
        if (!orbit->isDrawingStillFrame() || !waitingStatus.isEmpty()) return;
        drawingNotes << view->drawingStatusLabel().text();
        if (orbit->stillFrameProgress() < 0.3) return;
        QTest::mouseClick(&view->saveButton(), Qt::LeftButton);
        waitingStatus = view->drawingStatusLabel().text();
        waitingButton = view->saveButton().text();
        // The window as the user sees it now, in a turn of its own.
        QTimer::singleShot(0, view.get(), [&] { waitingWindow = view->grab().toImage(); });
    });
    ASSERT_TRUE(exported.wait(120'000));
    ASSERT_FALSE(drawingNotes.isEmpty());
    for (const QString& note : drawingNotes)
        EXPECT_TRUE(note.startsWith(QStringLiteral("Drawing the 3D view… "))) << note.toStdString();
    // The progress of the pieces goes up.
    EXPECT_NE(drawingNotes.first(), drawingNotes.last());
    EXPECT_EQ(waitingStatus, Stage3DPreviewView::waitingNote.arg(QStringLiteral("Save PNG…")));
    EXPECT_EQ(waitingButton, Stage3DPreviewView::waitingButtonText);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shownWhenAsked);
    EXPECT_EQ(QImage(path).width(), 2400);
    EXPECT_TRUE(errors.isEmpty());
    // Done: the status is gone and the button reads as before.
    EXPECT_EQ(view->drawingStatusLabel().text(), QString());
    EXPECT_EQ(view->saveButton().text(), QStringLiteral("Save PNG…"));
    EXPECT_FALSE(view->pendingExport());
    waitingWindow.save(outputPath(QStringLiteral("stage3d-preview-export-waiting.png")));
    view->grab().save(outputPath(QStringLiteral("stage3d-preview-export-done.png")));

    // With the full frame there, a click starts the export at once.
    QTest::mouseClick(&view->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(view->isExporting());
    ASSERT_TRUE(waitForExport(*view));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(exported.size(), 2);
}

// "Save PNG…" opens the export panel of the plot images: it proposes the
// title followed by "-3D.png", offers PNG only, and saves a name typed
// without the extension, bare or as a whole path, with ".png" added.
TEST_F(GLStage3DPreviewView, ThePngSavePanelAddsTheExtensionToANameTypedWithoutIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    // A bare name is typed; a whole path, as people mostly enter one, is
    // pasted (typed a letter at a time, each folder on the way is selected
    // in the panel's list).
    struct Case {
        QString entered;
        bool pasted;
        QString saved;
    };
    const Case cases[] = {
        {QStringLiteral("stage view"), false, dir.filePath(QStringLiteral("stage view.png"))},
        {dir.filePath(QStringLiteral("elsewhere/stage view")), true,
         dir.filePath(QStringLiteral("elsewhere/stage view.png"))},
    };
    QSignalSpy exported(view.get(), &Stage3DPreviewView::exportCompleted);
    // The panel comes at once once the full frame is in the window; before
    // it, the export waits for it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->orbitView() && view->orbitView()->isStillFrameShown(); }, 600000));
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered.toStdString());
        QString proposed;
        QStringList filters;
        // The panel is modal to the 3D window: it is answered from inside
        // its own event loop once it shows.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = view->findChild<QFileDialog*>();
            if (!dialog || !dialog->isVisible()) return;
            answer.stop();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                ADD_FAILURE() << "no name field";
                dialog->reject();
                return;
            }
            proposed = name->text();
            filters = dialog->nameFilters();
            dialog->setDirectory(dir.path());
            if (first) tarvelo::testing::saveScreenshot(*dialog, QStringLiteral("preview3d-save-panel"));
            // Over the proposed name, then Return.
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            if (c.pasted) {
                QGuiApplication::clipboard()->setText(c.entered);
                QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(name, c.entered);
            }
            EXPECT_EQ(name->text(), c.entered);
            QTest::keyClick(name, Qt::Key_Return);
        });
        answer.start();
        QTest::mouseClick(&view->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForExport(*view));
        first = false;
        EXPECT_EQ(proposed, suggestedImageFileName(session->project().metadata.title));
        EXPECT_EQ(filters, QStringList{QStringLiteral("PNG image (*.png)")});
        QFile saved(c.saved);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << QDir(dir.path()).entryList().join(u' ').toStdString();
        EXPECT_TRUE(saved.read(8).startsWith("\x89PNG"));
        EXPECT_FALSE(QFileInfo::exists(c.saved.chopped(4)));
    }
    EXPECT_EQ(exported.size(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(GLStage3DPreviewView, SavesAndCopiesPngAndACancelledSaveWritesNothing)
{
    QTemporaryDir dir;
    int asked = 0;
    QString suggested;
    view->askSavePath = [&](const QString& name) {
        ++asked;
        suggested = name;
        return QString();
    };
    QSignalSpy exported(view.get(), &Stage3DPreviewView::exportCompleted);
    QSignalSpy shared(view.get(), &Stage3DPreviewView::shareImageCopied);
    view->saveImage();
    ASSERT_TRUE(waitForExport(*view));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(exported.isEmpty()); // a cancelled save records nothing
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("-3D.png")));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    const QString path = dir.filePath(QStringLiteral("out.png"));
    view->askSavePath = [&](const QString&) { return path; };
    view->saveImage();
    ASSERT_TRUE(waitForExport(*view));
    QImage saved(path);
    EXPECT_EQ(saved.width(), 2400);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported.at(0).at(0).toString(), QStringLiteral("png"));

    view->copyShareImage();
    ASSERT_TRUE(waitForExport(*view));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->data(QStringLiteral("image/png")).startsWith("\x89PNG"));
    EXPECT_EQ(view->shareStatusLabel().text(), Stage3DPreviewView::copiedNote);
    // Copying again shows the same note and names the same milestone.
    view->copyShareImage();
    ASSERT_TRUE(waitForExport(*view));
    EXPECT_EQ(view->shareStatusLabel().text(), Stage3DPreviewView::copiedNote);
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared.at(0).at(0).toString(), QStringLiteral("share_image_copied"));
    EXPECT_EQ(shared.at(1).at(0), shared.at(0).at(0));
}

// "Save PNG…" draws its image on the thread pool. Meanwhile the window
// answers, says over itself that it exports and offers no second export;
// a change asked for then waits for the image, which shows the view as it
// was when the button was clicked. The save panel comes once the image is
// made.
TEST_F(GLStage3DPreviewView, SavePngDrawsOffTheWindowThreadWhileTheWindowSaysItExports)
{
    Stage3DOrbitView* orbit = view->orbitView();
    ASSERT_NE(orbit, nullptr);
    ASSERT_TRUE(waitForFullFrame(*orbit));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exported.png"));
    int asked = 0;
    view->askSavePath = [&](const QString&) {
        ++asked;
        return path;
    };
    QSignalSpy exported(view.get(), &Stage3DPreviewView::exportCompleted);
    rivora::Stage3DScene* scene = view->controller().model();
    ExportRenders renders(true);

    QTest::mouseClick(&view->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(view->isExporting());
    EXPECT_EQ(asked, 0);
    for (QPushButton* button : {&view->saveButton(), &view->copyButton(), &view->pdfButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // The image is being drawn elsewhere while the window shows its note.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return renders.count() == 1 && view->exportNote() && view->exportNote()->isVisible(); },
        60'000));
    EXPECT_NE(renders.thread(), QThread::currentThread());
    EXPECT_EQ(view->exportNote()->labelText(), QStringLiteral("Exporting…"));
    // The window still takes input, so that it can be closed meanwhile.
    EXPECT_FALSE(view->exportNote()->isModal());
    EXPECT_FALSE(view->markersToggle().isEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->exportNote(), 60'000));
    saveScreenArea(*view, QStringLiteral("preview3d-exporting"));
    // Markers turned off meanwhile (as a change from elsewhere) leave the
    // drawn scene as it is until the image is made.
    view->markersToggle().setChecked(false);
    EXPECT_TRUE(scene->labelsVisible());

    renders.release();
    ASSERT_TRUE(exported.wait(120'000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(renders.count(), 1);
    EXPECT_FALSE(view->exportNote());
    EXPECT_FALSE(view->isExporting());
    EXPECT_TRUE(view->saveButton().isEnabled());
    // The image has the legend of the markers shown when it was asked for;
    // the scene hides them now, and the view draws it so.
    const QImage saved(path);
    const QSizeF size = view->controller().captureSize();
    EXPECT_EQ(saved.width(), 2400);
    EXPECT_GT(saved.height(),
              int(size.height() + rivora::Stage3DSnapshot::layout(size, false).captionHeight + 52));
    EXPECT_FALSE(scene->labelsVisible());
    EXPECT_FALSE(orbit->isStillFrameShown());
    EXPECT_TRUE(waitForFullFrame(*orbit));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// The window as the editor presents it: a sheet over the document's
// window, deleted once closed. Its save panel is a stand-in that counts.
class GLStage3DPreviewSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rivora::Stage3DSnapshot::isRenderingAvailable()) {
            if (qEnvironmentVariableIsSet("TARVELO_REQUIRE_OPENGL")) FAIL() << "No OpenGL 3.3 context";
            GTEST_SKIP() << "No OpenGL 3.3 context here: run under xvfb-run -a with QT_QPA_PLATFORM=xcb";
        }
        session = std::make_unique<EditorSession>(
            std::make_unique<rivora::RivoraDocument>(RivoraProject::example(), rivora::EmbeddedAssetFiles{},
                                                     false),
            &undo);
        owner.resize(1200, 900);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 60'000));
    }

    void TearDown() override
    {
        delete view.data();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Opens the window, active, with its full frame drawn.
    void open()
    {
        view = Stage3DPreviewView::present(*session, {}, &owner);
        view->showError = [this](const QString& message) { errors << message; };
        view->askSavePath = [this](const QString&) {
            ++asked;
            return directory.filePath(QStringLiteral("view.png"));
        };
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data(), 60'000));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.data(), 60'000));
        ASSERT_NE(view->orbitView(), nullptr);
        ASSERT_TRUE(waitForFullFrame(*view->orbitView()));
    }

    // Clicks a control of the window where the display would deliver the
    // click: a window that takes no input then ignores it.
    void clickThroughTheWindow(QWidget& control)
    {
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {},
                          control.mapTo(view.data(), control.rect().center()));
    }

    // After the window went: no save panel was asked for, or is open, and
    // nothing was written.
    void expectNothingExported()
    {
        settle();
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(QDir(directory.path()).isEmpty());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QFileDialog*>(window) && window->isVisible());
    }

    QUndoStack undo;
    std::unique_ptr<EditorSession> session;
    QWidget owner;
    QPointer<Stage3DPreviewView> view;
    QTemporaryDir directory;
    int asked = 0;
    QStringList errors;
};

// Back to 2D and Escape close the window at once, also while an export
// draws its image (held at a gate here): the export is dropped, nothing is
// written and no save panel comes afterwards.
TEST_F(GLStage3DPreviewSheet, BackTo2DAndEscapeCloseTheWindowAtOnceDuringAnExport)
{
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"Back to 2D",
         [this] {
             QAbstractButton* back =
                 tarvelo::testing::buttonWithText(view.data(), QStringLiteral("Back to 2D"));
             ASSERT_NE(back, nullptr);
             clickThroughTheWindow(*back);
         }},
        {"Escape",
         [] {
             ASSERT_NE(QGuiApplication::focusWindow(), nullptr);
             QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
         }},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (HasFatalFailure()) return;
        ExportRenders renders(true);
        clickThroughTheWindow(view->saveButton());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return renders.count() == 1 && view->exportNote() && view->exportNote()->isVisible(); },
            60'000));
        if (first) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view->exportNote(), 60'000));
            saveScreenArea(*view, QStringLiteral("preview3d-exporting-closable"));
        }
        first = false;

        c.close();
        EXPECT_TRUE(view.isNull() || !view->isVisible());
        renders.release();
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 60'000));
        expectNothingExported();
        delete view.data();
    }
}

// The window goes while its view's drawing is under way (held at a gate
// here), the pointer on a legend row and an export waiting for that
// drawing: the views go before the controller they use, nothing waits for
// the drawing, which ends on its own, and the export is dropped.
TEST_F(GLStage3DPreviewSheet, ClosesWhileItsDrawingIsUnderWayWithoutWaitingForIt)
{
    open();
    rivora::Scene3DOffscreenRenderer* renderer = rivora::Stage3DSnapshot::sharedRenderer();
    ASSERT_NE(renderer, nullptr);
    std::atomic<bool> holding{true};
    std::atomic<int> held{0};
    QSemaphore gate;
    renderer->setDrawObserver([&] {
        if (!holding) return;
        ++held;
        // Only a window that waited for its drawing is let go by the limit.
        gate.tryAcquire(1, 120'000);
        --held;
    });
    const auto stopHolding = qScopeGuard([&] {
        holding = false;
        gate.release(1000);
        QThreadPool::globalInstance()->waitForDone();
        renderer->setDrawObserver({});
    });

    // Pointing at a row rings its item: the view draws again, and is held.
    Stage3DPreviewController& controller = view->controller();
    QListWidget& rows = view->legendView().list();
    const QUuid id = controller.legend().at(0).id;
    QTest::mouseMove(view->windowHandle(),
                     rows.viewport()->mapTo(view.data(), rows.visualItemRect(rows.item(0)).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.hoveredItem() == id && held > 0; }, 60'000));
    clickThroughTheWindow(view->saveButton());
    EXPECT_TRUE(view->pendingExport().has_value() || view->isExporting());

    QAbstractButton* back = tarvelo::testing::buttonWithText(view.data(), QStringLiteral("Back to 2D"));
    ASSERT_NE(back, nullptr);
    clickThroughTheWindow(*back);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 60'000));
    EXPECT_GT(held, 0);
    holding = false;
    gate.release(1000);
    QThreadPool::globalInstance()->waitForDone();
    expectNothingExported();
}

// Two 3D windows, each a sheet over its own document's window, showing
// dense plots whose full frames take many pieces. They draw with the one
// off-screen renderer of the process.
class GLStage3DPreviewTwoWindows : public ::testing::Test {
protected:
    struct Window {
        QUndoStack undo;
        std::unique_ptr<EditorSession> session;
        QWidget owner;
        QPointer<Stage3DPreviewView> view;
        // The full frame's progress as the window said it since the frame
        // was last started over for a change of its own, and whether it
        // ever went back meanwhile.
        double progress = 0;
        bool wentBack = false;
        QTemporaryDir directory;
        QStringList errors;

        Stage3DOrbitView& orbit() const { return *view->orbitView(); }
        Stage3DPreviewController& controller() const { return view->controller(); }
        bool isDrawn() const { return view && orbit().isStillFrameShown(); }
    };

    void SetUp() override
    {
        if (!rivora::Stage3DSnapshot::isRenderingAvailable()) {
            if (qEnvironmentVariableIsSet("TARVELO_REQUIRE_OPENGL")) FAIL() << "No OpenGL 3.3 context";
            GTEST_SKIP() << "No OpenGL 3.3 context here: run under xvfb-run -a with QT_QPA_PLATFORM=xcb";
        }
    }

    void TearDown() override
    {
        for (const auto& window : windows)
            delete window->view.data();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Opens the 3D window of a document of `project` beside those open.
    Window& open(const RivoraProject& project)
    {
        auto window = std::make_unique<Window>();
        window->session = std::make_unique<EditorSession>(
            std::make_unique<rivora::RivoraDocument>(project, rivora::EmbeddedAssetFiles{}, false),
            &window->undo);
        const int left = 640 * int(windows.size());
        window->owner.setGeometry(left, 40, 620, 700);
        window->owner.show();
        Stage3DPreviewView* view = Stage3DPreviewView::present(*window->session, {}, &window->owner);
        window->view = view;
        view->setGeometry(left + 10, 80, 600, 560);
        Window* w = window.get();
        view->showError = [w](const QString& message) { w->errors << message; };
        view->askSavePath = [w](const QString&) { return w->directory.filePath(QStringLiteral("view.png")); };
        QObject::connect(view->orbitView(), &Stage3DOrbitView::stillFrameChanged, view,
                         [w] { w->progress = 0; });
        QObject::connect(view->orbitView(), &Stage3DOrbitView::stillPieceDrawn, view, [w] {
            const double progress = w->orbit().stillFrameProgress();
            if (progress < w->progress) w->wentBack = true;
            w->progress = progress;
        });
        windows.push_back(std::move(window));
        return *w;
    }

    std::vector<std::unique_ptr<Window>> windows;
};

// Their full frames take turns at the renderer: a window whose frame is due
// while the other's is under way waits for it to end and then draws its
// own. Neither starts the other's frame over (the progress each shows
// never goes back), both end with their full frame, and an export asked
// for in the second meanwhile ends, whether the first window, its frame
// under way, is left alone, changes its scene or is closed.
TEST_F(GLStage3DPreviewTwoWindows, TakeTurnsSoThatBothFullFramesAndAnExportEnd)
{
    rivora::Scene3DOffscreenRenderer* renderer = rivora::Stage3DSnapshot::sharedRenderer();
    ASSERT_NE(renderer, nullptr);
    // Drawing is held until both windows want to draw, and each call is
    // slowed a little afterwards, so that the frames overlap on any machine.
    std::atomic<bool> holding{true};
    renderer->setDrawObserver([&] {
        while (holding)
            QThread::msleep(5);
        QThread::msleep(2);
    });
    const auto stopObserving = qScopeGuard([&] {
        holding = false;
        QThreadPool::globalInstance()->waitForDone();
        renderer->setDrawObserver({});
    });

    struct Case {
        const char* name;
        // Done to the first window while its first drawing is held.
        std::function<void(Window&)> meanwhile;
        bool closes;
    };
    const Case cases[] = {
        {"left alone", [](Window&) {}, false},
        {"grid turned on", [](Window& w) { QTest::mouseClick(&w.view->gridToggle(), Qt::LeftButton); },
         false},
        {"closed", [](Window& w) { QTest::keyClick(w.view.data(), Qt::Key_Escape); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holding = true;
        Window& first = open(rivora::fixtures::denseProject(1'000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.controller().isHeldByView(); }, 120'000));
        // Under 1,000 items, the second window's first frame is a coarse one.
        Window& second = open(rivora::fixtures::denseProject(999, 12'000, 8'000, 999));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return second.controller().model() && !second.controller().isBuilding() &&
                       (second.controller().isHeldByView() || !second.orbit().isDrawing());
            },
            120'000));
        QSignalSpy exported(second.view.data(), &Stage3DPreviewView::exportCompleted);
        QTest::mouseClick(&second.view->saveButton(), Qt::LeftButton);
        EXPECT_EQ(second.view->pendingExport(), Stage3DPreviewView::Export::png);
        c.meanwhile(first);
        holding = false;

        const auto ended = [&] {
            return (c.closes ? first.view.isNull() : first.isDrawn()) && second.isDrawn() &&
                   !exported.isEmpty();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended() || first.wentBack || second.wentBack; }, 600'000));
        EXPECT_FALSE(first.wentBack);
        EXPECT_FALSE(second.wentBack);
        EXPECT_TRUE(c.closes ? first.view.isNull() : first.isDrawn());
        EXPECT_TRUE(second.isDrawn());
        // The export ended, with the picture of the second window's scene.
        EXPECT_EQ(exported.size(), 1);
        EXPECT_EQ(QImage(second.directory.filePath(QStringLiteral("view.png"))).width(), 2400);
        EXPECT_TRUE(second.errors.isEmpty()) << second.errors.join(QLatin1Char('\n')).toStdString();
        if (!c.closes) {
            // Each window shows its own scene's full frame.
            for (const Window* w : {&first, &second})
                EXPECT_EQ(differingFromStillRender(w->orbit().shownFrame(), *w->controller().model()), 0);
            QImage both(first.view->width() + 10 + second.view->width(),
                        std::max(first.view->height(), second.view->height()), QImage::Format_RGB32);
            both.fill(Qt::white);
            QPainter painter(&both);
            painter.drawPixmap(0, 0, first.view->grab());
            painter.drawPixmap(first.view->width() + 10, 0, second.view->grab());
            painter.end();
            both.save(outputPath(QStringLiteral("stage3d-preview-two-windows-%1.png")
                                     .arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), '-'))));
        }
        for (const auto& window : windows)
            delete window->view.data();
        QThreadPool::globalInstance()->waitForDone();
        windows.clear();
    }
}

// A plot whose equipment legend cannot fit one export image.
class GLStage3DPreviewLongLegend : public GLStage3DPreviewView {
protected:
    RivoraProject project() const override
    {
        RivoraProject project = rivora::fixtures::crowdedProject(150);
        const QString words = QStringLiteral("a label long enough to wrap over many lines ").repeated(20);
        for (rivora::PlotItem& item : project.items)
            item.label += QLatin1Char(' ') + words;
        return project;
    }
};

// The legend's size is checked before the scene is drawn: an export with a
// legend too large for one image is refused without drawing anything, and
// the same view without markers exports.
TEST_F(GLStage3DPreviewLongLegend, IsRefusedBeforeAnythingIsDrawnAndExportsWithoutMarkers)
{
    Stage3DOrbitView* orbit = view->orbitView();
    ASSERT_NE(orbit, nullptr);
    ASSERT_TRUE(waitForFullFrame(*orbit));
    int asked = 0;
    QTemporaryDir dir;
    view->askSavePath = [&](const QString&) {
        ++asked;
        return dir.filePath(QStringLiteral("plain.png"));
    };
    ExportRenders renders;
    QTest::mouseClick(&view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForExport(*view));
    EXPECT_EQ(errors, QStringList{rivora::Stage3DSnapshot::SnapshotError(
                                      rivora::Stage3DSnapshot::SnapshotError::Code::legendTooLarge)
                                      .message()});
    EXPECT_EQ(renders.count(), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(view->saveButton().isEnabled());

    errors.clear();
    view->markersToggle().setChecked(false);
    ASSERT_TRUE(waitForFullFrame(*orbit));
    QTest::mouseClick(&view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForExport(*view));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(renders.count(), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("plain.png"))).width(), 2400);
}

TEST_F(GLStage3DPreviewView, CapturesAtTheSizeOfWideTallAndNoView)
{
    Stage3DPreviewController& controller = view->controller();
    // Without markers the image is the drawn view of the capture size with
    // the caption block below it, and no legend.
    view->markersToggle().setChecked(false);
    const auto sceneSize = [](const QImage& image, QSizeF capture) {
        const double caption = rivora::Stage3DSnapshot::layout(capture, false).captionHeight;
        return QSizeF(image.width(), std::round(image.height() - caption));
    };
    struct Case {
        std::optional<QSize> view;
        QSizeF capture;
    };
    const Case cases[] = {
        {QSize(1000, 250), {2400, 800}},
        {QSize(500, 1000), {2400, 4096}},
        {std::nullopt, {2400, 1500}},
    };
    for (const Case& c : cases) {
        QWidget frame;
        if (c.view) frame.resize(*c.view);
        controller.setView(c.view ? &frame : nullptr);
        ASSERT_EQ(controller.captureSize(), c.capture);
        EXPECT_EQ(sceneSize(controller.captureImage(false), c.capture), c.capture)
            << (c.view ? c.view->width() : -1);
    }
    controller.setView(view->orbitView());
    // The window's own view: 2400 wide, the height by its shape.
    const QSizeF shown = captureSize(QSizeF(view->orbitView()->size()));
    const QSizeF drawn = sceneSize(controller.captureImage(false), shown);
    EXPECT_EQ(drawn.width(), 2400);
    EXPECT_NEAR(drawn.height(), shown.height(), 1); // whole pixels of a fractional height
}

TEST_F(GLStage3DPreviewView, ZoomAndOrbitStayWithinLimitsThroughEveryInput)
{
    Stage3DOrbitView* orbit = view->orbitView();
    Stage3DPreviewController& controller = view->controller();
    QToolButton* zoomIn = nullptr;
    QToolButton* zoomOut = nullptr;
    for (QToolButton* button : view->findChildren<QToolButton*>()) {
        if (button->toolTip() == QStringLiteral("Zoom in")) zoomIn = button;
        if (button->toolTip() == QStringLiteral("Zoom out")) zoomOut = button;
    }
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_NE(zoomOut, nullptr);

    const auto pinch = [&](double magnification) {
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                  QPointF(10, 10), QPointF(10, 10), orbit->mapToGlobal(QPointF(10, 10)),
                                  magnification, QPointF(), 0);
        QApplication::sendEvent(orbit, &event);
    };
    struct Case {
        const char* input;
        std::function<void()> closer;
        std::function<void()> farther;
    };
    const Case cases[] = {
        {"buttons", [&] { zoomIn->click(); }, [&] { zoomOut->click(); }},
        {"keys", [&] { QTest::keyClick(orbit, '+'); }, [&] { QTest::keyClick(orbit, '-'); }},
        {"wheel", [&] { turnWheel(orbit, 120); }, [&] { turnWheel(orbit, -120); }},
        {"pinch", [&] { pinch(0.3); }, [&] { pinch(-0.3); }},
    };
    orbit->setFocus();
    for (const Case& c : cases) {
        controller.resetCamera();
        controller.orbit().zoom = 1;
        c.closer();
        EXPECT_LT(controller.orbit().zoom, 1) << c.input;
        for (int i = 0; i < 40; ++i)
            c.closer();
        EXPECT_DOUBLE_EQ(controller.orbit().zoom, Stage3DCamera::minimumZoom) << c.input;
        for (int i = 0; i < 60; ++i)
            c.farther();
        EXPECT_DOUBLE_EQ(controller.orbit().zoom, Stage3DCamera::maximumZoom) << c.input;
        // Zooming keeps the preset.
        EXPECT_EQ(controller.viewpoint(), Stage3DCamera::Viewpoint::perspective) << c.input;
    }

    // The pitch stays between just above the deck and just short of straight down.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(orbit, Qt::Key_Up);
    const double lowest = controller.orbit().pitch;
    QTest::keyClick(orbit, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(controller.orbit().pitch, lowest);
    EXPECT_GT(lowest, 0);
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(orbit, Qt::Key_Down);
    const double highest = controller.orbit().pitch;
    EXPECT_LT(highest, M_PI / 2);
    EXPECT_GT(highest, lowest);
    // A long drag upwards reaches the same lowest pitch, downwards the highest.
    QTest::mousePress(orbit, Qt::LeftButton, {}, QPoint(200, 400));
    QTest::mouseMove(orbit, QPoint(200, 380));
    QTest::mouseMove(orbit, QPoint(200, 5));
    QTest::mouseRelease(orbit, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_DOUBLE_EQ(controller.orbit().pitch, lowest);
    EXPECT_EQ(controller.viewpoint(), std::nullopt);
    for (int drag = 0; drag < 3; ++drag) {
        QTest::mousePress(orbit, Qt::LeftButton, {}, QPoint(200, 5));
        QTest::mouseMove(orbit, QPoint(200, 25));
        QTest::mouseMove(orbit, QPoint(200, 400));
        QTest::mouseRelease(orbit, Qt::LeftButton, {}, QPoint(200, 400));
    }
    EXPECT_DOUBLE_EQ(controller.orbit().pitch, highest);
}

// ---- Opened from the editor ----

TEST(GLStage3DPreviewOfTheExample, AClickOnEachMarkerSelectsItsOwnRow)
{
    if (!rivora::Stage3DSnapshot::isRenderingAvailable()) {
        if (qEnvironmentVariableIsSet("TARVELO_REQUIRE_OPENGL")) FAIL() << "No OpenGL 3.3 context";
        GTEST_SKIP() << "No OpenGL 3.3 context here: run under xvfb-run -a with QT_QPA_PLATFORM=xcb";
    }
    // The example from the welcome window, and Ctrl+3 in its window.
    tarvelo::testing::TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};
    QSignalSpy handled(&app.welcomeWindow().view(), &WelcomeView::startupHandled);
    app.start();
    ASSERT_TRUE(handled.wait(60000));
    QTest::mouseClick(app.welcomeWindow().findChild<QWidget*>(QStringLiteral("exploreExampleButton")),
                      Qt::LeftButton);
    ASSERT_EQ(app.documents().windows().size(), 1);
    DocumentWindow* window = app.documents().windows().constFirst();
    const auto cleanUp = qScopeGuard([&] { window->undoStack().setClean(); });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_3, Qt::ControlModifier);
    Stage3DPreviewView* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (preview = window->findChild<Stage3DPreviewView*>()); }, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview, 60000));
    Stage3DOrbitView* orbit = preview->orbitView();
    ASSERT_NE(orbit, nullptr);
    ASSERT_TRUE(waitForFullFrame(*orbit));
    Stage3DPreviewController& controller = preview->controller();
    const rivora::Stage3DScene& scene = *controller.model();
    const auto& legend = controller.legend();
    ASSERT_EQ(scene.labels().size(), legend.size());

    // Each marker clicked at its middle, as the picture shows it.
    int clicked = 0;
    std::optional<QPoint> three;
    for (qsizetype row = 0; row < legend.size(); ++row) {
        const QPoint centre =
            projected(scene, scene.labels().at(row)->worldTransform().map(QVector3D()), QSizeF(orbit->size()))
                .toPoint();
        if (!orbit->rect().contains(centre)) continue;
        if (legend.at(row).number == 3) three = centre;
        QTest::mouseClick(orbit, Qt::LeftButton, {}, centre);
        ++clicked;
        EXPECT_EQ(controller.selectedItem(), legend.at(row).id) << legend.at(row).number;
        EXPECT_EQ(preview->legendView().tintedRow(), row) << legend.at(row).number;
        EXPECT_EQ(preview->legendView().focusLine().text(),
                  QString::number(legend.at(row).number) + QStringLiteral(" · ") + legend.at(row).text());
    }
    EXPECT_EQ(clicked, legend.size());

    // The marker "3", over the guitar amp, clicked as the picture is drawn.
    ASSERT_TRUE(three.has_value());
    QTest::mouseClick(orbit, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(controller.selectedItem(), std::nullopt);
    ASSERT_TRUE(waitForFullFrame(*orbit));
    QSignalSpy shown(orbit, &Stage3DOrbitView::stillFrameShown);
    QTest::mouseClick(orbit, Qt::LeftButton, {}, *three);
    const auto row =
        std::find_if(legend.cbegin(), legend.cend(), [](const auto& entry) { return entry.number == 3; });
    EXPECT_EQ(controller.selectedItem(), row->id);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return scene.highlightedItem() == row->id && !shown.isEmpty() && !orbit->isDrawing() &&
                   orbit->isStillFrameShown();
        },
        60'000));
    tarvelo::testing::saveScreenshot(*preview, QStringLiteral("stage3d-example-marker-3-clicked"));
}

TEST(GLStage3DPreviewFromEditor, PdfButtonOpensTheExportSheetWithTheImageAsAnExtraPage)
{
    if (!rivora::Stage3DSnapshot::isRenderingAvailable()) {
        if (qEnvironmentVariableIsSet("TARVELO_REQUIRE_OPENGL")) FAIL() << "No OpenGL 3.3 context";
        GTEST_SKIP() << "No OpenGL 3.3 context here: run under xvfb-run -a with QT_QPA_PLATFORM=xcb";
    }
    tarvelo::testing::TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};
    RivoraProject project = RivoraProject::example();
    project.exportSettings = {rivora::PaperSize::letter, false, false, false, false};
    DocumentWindow* window = app.documents().newDocument(project);
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    ASSERT_NE(editor, nullptr);
    QTemporaryDir directory;
    const QString pdfPath = directory.filePath(QStringLiteral("plot.pdf"));
    ExportPanelOperations operations;
    operations.savePDFData = [&](const QByteArray& data, const QString&, QWidget*) {
        QFile file(pdfPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    programtest::exportsOf(editor).setPanelOperations(operations);
    QSignalSpy completed(&programtest::sessionOf(editor), &EditorSession::exportCompleted);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    window->editorActions().show3DView();
    auto* preview = editor->findChild<Stage3DPreviewView*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview, 60000));
    EXPECT_EQ(preview->pdfButton().text(), QStringLiteral("PDF + 3D…"));
    ASSERT_TRUE(preview->pdfButton().isEnabled());

    // Clicked before the full frame is there, the export waits for it.
    preview->pdfButton().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->pdfImage().has_value(); }, 120'000));
    auto* sheet = qobject_cast<ExportPreviewView*>(preview->pdfExportSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), preview);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->presentationImage().isNull());
    EXPECT_EQ(sheet->presentationImage().width(), 2400);
    EXPECT_EQ(sheet->presentationImage(), preview->pdfImage()->image);
    EXPECT_TRUE(sheet->includePresentation());
    EXPECT_EQ(sheet->settings(), (rivora::ExportSettings{rivora::PaperSize::letter, true, true, true, true}));
    EXPECT_EQ(preview->pdfImage()->project, project);

    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->pdfData().has_value(); }, 20000));
    const int withImage = sheet->pageCount();
    // The page after the stage plot shows the captured view.
    sheet->preview().pageNavigator()->jump(1, QPointF());
    QTest::qWait(2000); // the page view renders its pages in the background
    tarvelo::testing::saveScreenshot(*sheet, QStringLiteral("stage3d-pdf-export"));
    sheet->setIncludePresentation(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->pdfData().has_value(); }, 20000));
    EXPECT_EQ(sheet->pageCount(), withImage - 1);
    sheet->setIncludePresentation(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->pdfData().has_value(); }, 20000));

    // Saving announces the PDF and stores no choices in the project.
    QPointer<QDialog> closing = sheet;
    sheet->savePDF();
    EXPECT_TRUE(QFile::exists(pdfPath));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.at(0).at(0).toString(), QStringLiteral("pdf_production"));
    EXPECT_EQ(window->undoStack().count(), 0);
    EXPECT_EQ(window->document().project().exportSettings, project.exportSettings);
    EXPECT_FALSE(preview->pdfImage().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 60000));

    // A saved PNG is announced as well.
    preview->askSavePath = [&](const QString&) { return directory.filePath(QStringLiteral("view.png")); };
    preview->saveImage();
    ASSERT_TRUE(waitForExport(*preview));
    ASSERT_EQ(completed.size(), 2);
    EXPECT_EQ(completed.at(1).at(0).toString(), QStringLiteral("png"));
    preview->close();
    window->undoStack().setClean();
    window->close();
}
