#include "CanvasTestSupport.h"

#include <RivoraCanvas/CanvasZoom.h>
#include <RivoraRendering/StageRenderer.h>
#include <TarveloTestSupport/CanvasJobGate.h>
#include <TarveloTestSupport/ImageFixtures.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace rivora;
using namespace rivora::canvastest;
using rivora::testing::differingPixels;
using Inspector = StageCanvasViewInspector;

namespace {

StageRenderOptions canvasOptions(qreal zoom, const QPointF& pan)
{
    return StageRenderOptions{.drawWorkspace = true,
                              .drawHeader = true,
                              .drawSelection = true,
                              .zoomFactor = zoom,
                              .panOffset = pan,
                              .handleStyle = SelectionHandleStyle::standard()};
}

QImage renderDirectly(const RivoraProject& project, QSize size, qreal zoom, const QPointF& pan,
                      const QSet<QUuid>& selection = {})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    StageRenderer::draw(project, painter, QRectF(QPointF(), size), {}, selection,
                        RenderCoordinateSystem::topLeft, canvasOptions(zoom, pan));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST_F(CanvasTest, ShowsEachSymbolWhereTheViewportSays)
{
    const QList<QUuid> ids{project.items.emplaceBack(box(layer, -3000, -1500)).id,
                           project.items.emplaceBack(box(layer, 2500, 1000, 1400, 800)).id,
                           project.items.emplaceBack(box(layer, 0, 1800, 600, 600)).id};
    view->setZoomFactor(1.5);
    show();
    Inspector::setPan(*view, {-30, 20});

    const StageViewport expected =
        StageRenderer::viewport(project, QRectF(view->rect()), canvasOptions(1.5, view->panOffset()));
    EXPECT_EQ(view->viewport(), expected);

    const QImage image = grab(*view);
    saveScreenshot(image, QStringLiteral("canvas-symbols"));
    for (const QUuid& id : ids) {
        const QRectF r = rectOf(id);
        // The box's diagonals cross at its centre and its outline is on its edge.
        EXPECT_TRUE(isDarkNear(image, r.center())) << r.center().x() << "," << r.center().y();
        EXPECT_TRUE(isDarkNear(image, QPointF(r.left(), r.center().y())));
        EXPECT_TRUE(isDarkNear(image, QPointF(r.center().x(), r.bottom())));
        EXPECT_FALSE(isDarkNear(image, QPointF(r.left() - 6, r.center().y())));
        EXPECT_FALSE(isDarkNear(image, QPointF(r.center().x(), r.bottom() + 6)));
        EXPECT_FALSE(isDarkNear(image, r.center() + QPointF(r.width() / 4, 0)));
    }
}

TEST_F(CanvasTest, ResizingAndShrinkingTheStageKeepThePanWithinItsLimits)
{
    view->setZoomFactor(3);
    show();
    Inspector::setPan(*view, {5000, -5000}); // far past any limit, not yet clamped

    auto limits = [&] {
        const QRectF stage =
            StageRenderer::viewport(view->project(), QRectF(view->rect()), canvasOptions(3, {})).stageRect();
        return QPointF(CanvasZoom::panLimit(stage.width(), view->width(), 34),
                       CanvasZoom::panLimit(stage.height(), view->height() - 52, 34));
    };

    view->resize(900, 700);
    QApplication::processEvents();
    QPointF limit = limits();
    ASSERT_GT(limit.x(), 0);
    EXPECT_EQ(view->panOffset(), QPointF(limit.x(), -limit.y()));

    // A change that keeps the stage size keeps the pan.
    RivoraProject renamed = view->project();
    renamed.metadata.title = QStringLiteral("Renamed");
    view->setProject(renamed);
    EXPECT_EQ(view->panOffset(), QPointF(limit.x(), -limit.y()));

    // A smaller stage brings the pan back within the new limits.
    RivoraProject smaller = renamed;
    smaller.stage.size = {6000, 4000};
    view->setProject(smaller);
    limit = limits();
    EXPECT_LE(std::abs(view->panOffset().x()), limit.x());
    EXPECT_LE(std::abs(view->panOffset().y()), limit.y());
    EXPECT_EQ(view->panOffset(), QPointF(limit.x(), -limit.y()));
    saveScreenshot(grab(*view), QStringLiteral("canvas-panned"));
}

TEST_F(CanvasTest, ZoomChangesScaleThePanAndNonFiniteZoomDrawsAtTheFloor)
{
    view->setZoomFactor(2);
    show();
    Inspector::setPan(*view, {50, 20});
    const StagePoint before = view->viewport().stagePoint(QPointF(400, 52 + 34 + (600 - 52 - 68) / 2.0));
    view->setZoomFactor(3);
    EXPECT_EQ(view->panOffset(), QPointF(75, 30));
    const StagePoint after = view->viewport().stagePoint(QPointF(400, 52 + 34 + (600 - 52 - 68) / 2.0));
    EXPECT_NEAR(before.x, after.x, 1e-6);
    EXPECT_NEAR(before.y, after.y, 1e-6);

    for (const qreal zoom : {std::numeric_limits<qreal>::quiet_NaN(), std::numeric_limits<qreal>::infinity(),
                             -std::numeric_limits<qreal>::infinity()}) {
        view->setZoomFactor(2);
        view->setZoomFactor(zoom);
        EXPECT_EQ(view->zoomFactor(), CanvasZoom::minimum) << zoom;
        EXPECT_TRUE(std::isfinite(view->panOffset().x()) && std::isfinite(view->panOffset().y())) << zoom;
    }
    // A pan that is not finite is never taken.
    view->setZoomFactor(2);
    Inspector::setPan(*view, {12, -7});
    Inspector::setPan(*view, {std::numeric_limits<qreal>::quiet_NaN(), 3});
    Inspector::setPan(*view, {4, std::numeric_limits<qreal>::infinity()});
    EXPECT_EQ(view->panOffset(), QPointF(12, -7));
}

TEST_F(CanvasTest, SelectionFrameExistsOnlyForEditableSymbols)
{
    const QUuid lockedLayer = addLayer(project, true, true);
    const PlotItem free = project.items.emplaceBack(box(layer, -2000, 0));
    const PlotItem onLockedLayer = project.items.emplaceBack(box(lockedLayer, 2000, 0));
    PlotItem locked = box(layer, 0, 2000);
    locked.isLocked = true;
    project.items.append(locked);
    const PlotItem other = project.items.emplaceBack(box(layer, 0, -2000, 500, 300));
    show();

    const struct {
        const char* name;
        QSet<QUuid> selection;
        bool canEdit;
        bool hasFrame;
        bool isGroup;
    } cases[] = {
        {"one free symbol", {free.id}, true, true, false},
        {"one symbol on a locked layer", {onLockedLayer.id}, true, false, false},
        {"one locked symbol", {locked.id}, true, false, false},
        {"two, one of them locked", {free.id, locked.id}, true, false, false},
        {"two, one on a locked layer", {free.id, onLockedLayer.id}, true, false, false},
        {"two free symbols", {free.id, other.id}, true, true, true},
        {"editing not allowed", {free.id}, false, false, false},
    };
    for (const auto& c : cases) {
        view->setCanEdit(c.canEdit);
        view->setSelection(c.selection);
        const auto frame = Inspector::frame(*view);
        EXPECT_EQ(frame.has_value(), c.hasFrame) << c.name;
        if (!frame) continue;
        EXPECT_EQ(frame->isGroup, c.isGroup) << c.name;
        const QRectF expected = c.isGroup ? rectOf(free.id).united(rectOf(other.id)).adjusted(-8, -8, 8, 8)
                                          : rectOf(free.id).adjusted(-5, -5, 5, 5);
        EXPECT_EQ(frame->rect, expected) << c.name;
    }
    // The same symbol with its layer unlocked has a frame.
    RivoraProject unlocked = view->project();
    unlocked.layers[1].isLocked = false;
    view->setCanEdit(true);
    view->setProject(unlocked);
    view->setSelection({onLockedLayer.id});
    ASSERT_TRUE(Inspector::frame(*view).has_value());
    EXPECT_EQ(Inspector::frame(*view)->rect, rectOf(onLockedLayer.id).adjusted(-5, -5, 5, 5));
}

TEST_F(CanvasTest, EditingOffClearsGuidesAndHandleRegions)
{
    const PlotItem item = project.items.emplaceBack(box(layer, 0, 0));
    show();
    view->setSelection({item.id});
    const QRectF frame = rectOf(item.id).adjusted(-5, -5, 5, 5);
    EXPECT_EQ(Inspector::regionCursor(*view, frame.bottomRight()), StageCanvasView::Cursor::nwseResize);
    EXPECT_EQ(Inspector::regionCursor(*view, frame.bottomLeft() + QPointF(9, 0)),
              StageCanvasView::Cursor::neswResize);
    EXPECT_EQ(Inspector::regionCursor(*view, QPointF(frame.center().x(), frame.top() - 25)),
              StageCanvasView::Cursor::rotation);
    EXPECT_EQ(Inspector::regionCursor(*view, frame.center()), StageCanvasView::Cursor::arrow);

    Inspector::setGuides(*view, {{CanvasAlignmentGuide::Axis::vertical, 0, -4000, 4000}});
    view->setCanEdit(false);
    EXPECT_TRUE(Inspector::guides(*view).isEmpty());
    EXPECT_EQ(Inspector::regionCursor(*view, frame.bottomRight()), StageCanvasView::Cursor::arrow);
}

TEST_F(CanvasTest, HandleRegionsStopAtTheHeaderBand)
{
    // A symbol sticking out above the stage: its rotation handle lies in the header band.
    const PlotItem item = project.items.emplaceBack(box(layer, 0, -3900, 1000, 1000));
    show();
    view->setSelection({item.id});
    const QRectF frame = rectOf(item.id).adjusted(-5, -5, 5, 5);
    const QPointF rotation(frame.center().x(), frame.top() - 25);
    ASSERT_LT(rotation.y() + 10, 52);
    ASSERT_GT(frame.top() + 10, 52);
    EXPECT_EQ(Inspector::regionCursor(*view, rotation), StageCanvasView::Cursor::arrow);
    EXPECT_EQ(Inspector::regionCursor(*view, QPointF(frame.left(), 53)), StageCanvasView::Cursor::nwseResize);
    EXPECT_EQ(Inspector::regionCursor(*view, QPointF(frame.left(), 51)), StageCanvasView::Cursor::arrow);
}

TEST_F(CanvasTest, OverlayHasOneHostCentredBelowTheHeader)
{
    show();
    view->setCenteredOverlay(nullptr);
    view->setCenteredOverlay(nullptr);
    EXPECT_EQ(view->centeredOverlay(), nullptr);

    auto* first = new QLabel(QStringLiteral("No symbols yet"));
    first->setFixedSize(200, 40);
    QPointer<QLabel> firstGuard(first);
    view->setCenteredOverlay(first);
    view->setCenteredOverlay(first); // the same overlay again changes nothing
    EXPECT_EQ(view->centeredOverlay(), first);
    auto* second = new QLabel(QStringLiteral("Drop symbols here"));
    second->setFixedSize(300, 60);
    view->setCenteredOverlay(second);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstGuard.isNull());
    EXPECT_EQ(view->centeredOverlay(), second);
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("canvasOverlayHost")).size(), 1);
    const QRect host = second->parentWidget()->geometry();
    EXPECT_EQ(host.size(), QSize(300, 60));
    EXPECT_EQ(host.center().x(), 399);
    EXPECT_NEAR(host.center().y(), 52 + (600 - 52) / 2, 1);
    saveScreenshot(grab(*view), QStringLiteral("canvas-overlay"));

    view->setCenteredOverlay(nullptr);
    EXPECT_EQ(view->centeredOverlay(), nullptr);
    EXPECT_TRUE(view->findChildren<QWidget*>(QStringLiteral("canvasOverlayHost")).isEmpty());
}

TEST_F(CanvasTest, ProxyReachesTheViewItIsGiven)
{
    auto proxy = std::make_shared<StageCanvasProxy>();
    EXPECT_FALSE(proxy->visibleStageCenter().has_value());
    proxy->resetPan(); // nothing to do without a view
    proxy->focusCanvas();

    StageCanvas canvas;
    canvas.project = project;
    canvas.zoomFactor = 3;
    canvas.proxy = proxy;
    canvas.configure(*view);
    show();
    ASSERT_EQ(proxy->view(), view.get());
    ASSERT_TRUE(proxy->visibleStageCenter().has_value());
    EXPECT_NEAR(proxy->visibleStageCenter()->x, 0, 1e-6);

    // Panned so far that the visible centre lies beside the stage: clamped to the edge.
    Inspector::setPan(*view, {-5000, 0});
    EXPECT_EQ(proxy->visibleStageCenter()->x, 6000);

    // A pan drag under way is undone first, then the pan returns to zero.
    view->setFocus();
    QTest::keyPress(view.get(), Qt::Key_Space);
    press(*view, {400, 300});
    moveTo(*view, {300, 250});
    ASSERT_TRUE(Inspector::isPanning(*view));
    proxy->resetPan();
    EXPECT_FALSE(Inspector::isPanning(*view));
    EXPECT_EQ(view->panOffset(), QPointF(0, 0));

    view.reset();
    EXPECT_EQ(proxy->view(), nullptr);
    EXPECT_FALSE(proxy->visibleStageCenter().has_value());
}

TEST_F(CanvasTest, GroupSelectionGetsFrameAndHandlesOnlyWhenEditable)
{
    const PlotItem a = project.items.emplaceBack(box(layer, -2000, 0));
    const PlotItem b = project.items.emplaceBack(box(layer, 2000, 1000));
    show();
    view->setSelection({a.id, b.id});
    const QRectF frame = rectOf(a.id).united(rectOf(b.id)).adjusted(-8, -8, 8, 8);
    const QImage editable = grab(*view);
    saveScreenshot(editable, QStringLiteral("canvas-group-selection"));
    const QColor handle = editable.pixelColor(frame.bottomRight().toPoint());
    EXPECT_EQ(handle, QColor(Qt::white));
    const QColor stem = editable.pixelColor(QPointF(frame.center().x(), frame.top() - 12).toPoint());
    EXPECT_GT(stem.green(), stem.red() + 80); // the accent colour

    view->setCanEdit(false);
    const QImage readOnly = grab(*view);
    EXPECT_NE(readOnly.pixelColor(frame.bottomRight().toPoint()), QColor(Qt::white));
    // The thin outline 3 points outside each symbol stays.
    const QColor outline =
        readOnly.pixelColor(QPointF(rectOf(a.id).left() - 3, rectOf(a.id).center().y()).toPoint());
    EXPECT_GT(outline.green(), outline.red() + 40);
}

TEST_F(CanvasTest, ASelectionOfTwoDraggedHasItsOutlinesWhereItsSymbolsAreNow)
{
    const PlotItem a = project.items.emplaceBack(box(layer, -2000, 0));
    const PlotItem b = project.items.emplaceBack(box(layer, 2000, 1000));
    show();
    view->setSelection({a.id, b.id});
    const QRectF before = rectOf(a.id);
    const QPointF start = centreOf(a.id);
    press(*view, start, Qt::ControlModifier);
    moveTo(*view, start + QPointF(30, 20), Qt::ControlModifier);
    moveTo(*view, start + QPointF(60, 40), Qt::ControlModifier);
    ASSERT_NE(Inspector::dragOffset(*view).x, 0);
    Inspector::finishBackground(*view);
    const QImage dragged = grab(*view);
    saveScreenshot(dragged, QStringLiteral("canvas-group-drag"));

    // The thin outline 3 points outside the symbol follows it; none is
    // left where it was.
    const auto accent = [&](QPointF at) {
        const QColor c = dragged.pixelColor(at.toPoint());
        return c.green() > c.red() + 40;
    };
    const QRectF after = before.translated(60, 40);
    EXPECT_TRUE(accent(QPointF(after.left() - 3, after.center().y())));
    EXPECT_FALSE(accent(QPointF(before.left() - 3, before.center().y())));
    release(*view, start + QPointF(60, 40), Qt::ControlModifier);
    ASSERT_EQ(log.moves.size(), 1);
}

TEST_F(CanvasTest, DragPreviewMatchesAFullDrawingOfTheMovedPlot)
{
    const PlotItem moving = project.items.emplaceBack(box(layer, -2000, 0));
    const PlotItem still = project.items.emplaceBack(box(layer, 2500, 1500, 800, 1600));
    PlotItem labelled = box(layer, -4000, -2500, 700, 500);
    labelled.label = QStringLiteral("Keys");
    labelled.style.labelVisible = true;
    project.items.append(labelled);
    show();

    const QPointF start = centreOf(moving.id);
    press(*view, start, Qt::ControlModifier);
    moveTo(*view, start + QPointF(37, 23), Qt::ControlModifier); // Ctrl: no snapping, no guides
    moveTo(*view, start + QPointF(73, 41), Qt::ControlModifier);
    const StagePoint offset = Inspector::dragOffset(*view);
    ASSERT_NE(offset.x, 0);
    // The frame never waits for the picture of the rest of the plot: the
    // moved symbol is where the pointer took it at once...
    EXPECT_TRUE(isDarkNear(grab(*view), start + QPointF(73, 41)));
    // ...and once that picture is ready it is the whole moved plot.
    Inspector::finishBackground(*view);
    const QImage preview = grab(*view);
    saveScreenshot(preview, QStringLiteral("canvas-drag-preview"));

    RivoraProject moved = view->project();
    moved.items[0].position = {moved.items[0].position.x + offset.x, moved.items[0].position.y + offset.y};
    const QImage expected = renderDirectly(moved, view->size(), 1, {}, {moving.id});
    EXPECT_LT(differingPixels(preview, expected), 20);

    release(*view, start + QPointF(73, 41), Qt::ControlModifier);
    ASSERT_EQ(log.moves.size(), 1);
    EXPECT_EQ(log.moves[0].second, offset);
}

TEST_F(CanvasTest, DragOfASettledSelectionStartsFromThePreparedPicture)
{
    const PlotItem moving = project.items.emplaceBack(box(layer, -2000, 0));
    project.items.append(box(layer, 2500, 1500, 800, 1600));
    PlotItem labelled = box(layer, -4000, -2500, 700, 500);
    labelled.label = QStringLiteral("Keys");
    labelled.style.labelVisible = true;
    project.items.append(labelled);
    show();
    // Selected and left alone: the picture a drag of it needs is drawn meanwhile.
    view->setSelection({moving.id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector::hasBackground(*view); }, 60000));
    Inspector::finishBackground(*view);

    // The very first frame of the drag already shows the symbol only where it went.
    const QPointF start = centreOf(moving.id);
    press(*view, start, Qt::ControlModifier);
    moveTo(*view, start + QPointF(-61, 37), Qt::ControlModifier);
    const StagePoint offset = Inspector::dragOffset(*view);
    const QImage first = grab(*view);
    saveScreenshot(first, QStringLiteral("canvas-drag-first-frame"));
    RivoraProject moved = view->project();
    moved.items[0].position = {moved.items[0].position.x + offset.x, moved.items[0].position.y + offset.y};
    EXPECT_LT(differingPixels(first, renderDirectly(moved, view->size(), 1, {}, {moving.id})), 20);
    release(*view, start + QPointF(-61, 37), Qt::ControlModifier);
    ASSERT_EQ(log.moves.size(), 1);
}

TEST_F(CanvasTest, DuplicatePreviewShowsTheCopyAndLeavesTheSource)
{
    PlotItem grouped = box(layer, -2000, 0);
    project.items.append(grouped);
    show();
    view->setSelection({grouped.id});
    const QPointF start = centreOf(grouped.id);
    press(*view, start, Qt::AltModifier);
    moveTo(*view, start + QPointF(120, 0), Qt::AltModifier | Qt::ControlModifier);
    ASSERT_TRUE(Inspector::isDuplicating(*view));
    Inspector::finishBackground(*view);
    const QImage image = grab(*view);
    saveScreenshot(image, QStringLiteral("canvas-duplicate-preview"));
    EXPECT_TRUE(isDarkNear(image, start));
    EXPECT_TRUE(isDarkNear(image, start + QPointF(120, 0)));
    // The copy is selected: the renderer's handles sit on its frame, not on the source's.
    const QRectF copyFrame = rectOf(grouped.id).translated(120, 0).adjusted(-5, -5, 5, 5);
    EXPECT_EQ(image.pixelColor(copyFrame.bottomRight().toPoint()), QColor(Qt::white));
    const QRectF sourceFrame = rectOf(grouped.id).adjusted(-5, -5, 5, 5);
    EXPECT_NE(image.pixelColor(sourceFrame.bottomLeft().toPoint()), QColor(Qt::white));
    release(*view, start + QPointF(120, 0), Qt::AltModifier | Qt::ControlModifier);
    ASSERT_EQ(log.duplicates.size(), 1);
    EXPECT_TRUE(log.moves.isEmpty());
}

} // namespace

namespace {

TEST_F(CanvasTest, GuidesAreCutAtTheStageSheet)
{
    show();
    // A vertical guide at x = 0 running far past the stage at both ends.
    Inspector::setGuides(*view, {{CanvasAlignmentGuide::Axis::vertical, 0, -9000, 9000}});
    view->update();
    const QImage image = grab(*view);
    saveScreenshot(image, QStringLiteral("canvas-guide"));
    const QRectF stage = view->viewport().stageRect();
    const int x = int(view->viewport().screenPoint({0, 0}).x());
    auto isGuide = [](const QColor& c) { return c.green() > c.red() + 60 && c.blue() > c.red() + 40; };
    int onStage = 0;
    for (int y = int(stage.top()) + 2; y < int(stage.bottom()) - 2; ++y)
        onStage += isGuide(image.pixelColor(x, y)) ? 1 : 0;
    EXPECT_GT(onStage, int(stage.height() / 3)); // dashed: 5 on, 3 off
    for (int y = 53; y < int(stage.top()) - 30; ++y)
        EXPECT_FALSE(isGuide(image.pixelColor(x, y))) << y;
    for (int y = int(stage.bottom()) + 3; y < image.height(); ++y)
        EXPECT_FALSE(isGuide(image.pixelColor(x, y))) << y;
}

TEST_F(CanvasTest, PressesInTheHeaderBandStartNothing)
{
    // A symbol above the stage, drawn under the header band.
    const PlotItem item = project.items.emplaceBack(box(layer, 0, -4950, 600, 600));
    show();
    const QPointF inHeader(centreOf(item.id).x(), 40);
    ASSERT_TRUE(rectOf(item.id).contains(inHeader));
    view->setSelection({item.id});
    log.clear();
    dragAlong(*view, inHeader, inHeader + QPointF(0, 100));
    doubleClick(*view, inHeader);
    EXPECT_TRUE(log.calls.isEmpty()) << log.calls.join(',').toStdString();
    EXPECT_EQ(view->selection(), QSet<QUuid>{item.id});
}

} // namespace

namespace {

// Holds every thread the canvas places labels and draws pictures on until
// released, so that a test sees frames drawn while labels are placed.
class HeldPool {
public:
    HeldPool()
    {
        QThreadPool& pool = Inspector::workers();
        m_threads = pool.maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool.start([this] {
                m_started.release();
                m_release.acquire();
                m_left.release();
            });
        m_started.acquire(m_threads);
    }
    ~HeldPool() { release(); }
    // Returns once every held thread is past the semaphores: a thread woken
    // after they went would wait on freed memory, and the pool with it.
    void release()
    {
        if (m_threads == 0) return;
        const int threads = std::exchange(m_threads, 0);
        m_release.release(threads);
        m_left.acquire(threads);
    }

private:
    int m_threads = 0;
    QSemaphore m_started;
    QSemaphore m_release;
    QSemaphore m_left;
};

StageRenderOptions withoutLabels(StageRenderOptions options)
{
    options.labels = StageRenderer::noLabels();
    return options;
}

QImage renderWithoutLabels(const RivoraProject& project, QSize size, const QSet<QUuid>& selection)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    StageRenderer::draw(project, painter, QRectF(QPointF(), size), {}, selection,
                        RenderCoordinateSystem::topLeft, withoutLabels(canvasOptions(1, {})));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

int differingPixelsIn(const QImage& a, const QImage& b, const QRect& area)
{
    return differingPixels(a.copy(area), b.copy(area));
}

} // namespace

TEST_F(CanvasTest, ASymbolDraggedWhileLabelsArePlacedShowsNoStaleLabel)
{
    const auto labelled = [&](double x, double y, double w, double h, const char* text) {
        PlotItem item = box(layer, x, y, w, h);
        item.label = QString::fromUtf8(text);
        item.style.labelVisible = true;
        project.items.append(item);
        return item;
    };
    const PlotItem keys = labelled(-2000, -1000, 1400, 800, "Keys");
    const PlotItem vox2 = labelled(2000, 1500, 500, 500, "Vox 2");
    labelled(3500, -2000, 1000, 800, "Guitar amp");
    labelled(-3500, 2500, 900, 900, "Drums");
    labelled(0, 2800, 700, 500, "Wedge 1");
    QSignalSpy placed(view.get(), &StageCanvasView::labelsPlaced);
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !placed.isEmpty(); }, 60000));
    QApplication::processEvents();
    EXPECT_LT(differingPixels(grab(*view), renderDirectly(project, view->size(), 1, {})), 20);

    // "Vox 2" is dragged onto the keyboard's label, and dropped, while
    // nothing can be placed off the GUI thread.
    const QRectF before = rectOf(vox2.id);
    HeldPool held;
    const QPointF start = centreOf(vox2.id);
    const QPointF target(rectOf(keys.id).center().x(), rectOf(keys.id).bottom() + 14);
    press(*view, start, Qt::ControlModifier);
    moveTo(*view, (start + target) / 2, Qt::ControlModifier);
    moveTo(*view, target, Qt::ControlModifier);
    const QImage dragging = grab(*view);
    release(*view, target, Qt::ControlModifier);
    ASSERT_EQ(log.moves.size(), 1);
    const StagePoint offset = log.moves[0].second;
    RivoraProject moved = view->project();
    moved.items[1].position = {vox2.position.x + offset.x, vox2.position.y + offset.y};
    view->setProject(moved);
    const QImage dropped = grab(*view);
    saveScreenshot(dropped, QStringLiteral("canvas-labels-placed-while-a-symbol-moved"));

    // During the drag and after the drop, where the symbol lies nothing but
    // symbols and its handles is drawn, and its label is not left behind.
    const QRect now = rectOf(vox2.id).adjusted(-3, -3, 3, 3).toAlignedRect();
    const QRect oldLabel = QRectF(before.center().x() - 12, before.bottom() + 4, 24, 10).toAlignedRect();
    const QImage bare = renderWithoutLabels(moved, view->size(), view->selection());
    EXPECT_EQ(differingPixelsIn(dropped, bare, now), 0);
    EXPECT_EQ(differingPixelsIn(dropped, bare, oldLabel), 0);
    EXPECT_EQ(differingPixelsIn(dragging, bare, now), 0);
    // The other labels stay.
    EXPECT_GT(differingPixels(dropped, bare), 100);

    // Once placed, the labels are those of a full drawing of the moved plot.
    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed.size() >= 2; }, 60000));
    QApplication::processEvents();
    const QImage labelledFrame = grab(*view);
    saveScreenshot(labelledFrame, QStringLiteral("canvas-labels-placed-after-a-move"));
    EXPECT_LT(differingPixels(labelledFrame, renderDirectly(moved, view->size(), 1, {}, view->selection())),
              20);
}

namespace {

// Frames of plots drawn on the GUI thread so far, over all canvases.
int framesOnGuiThread()
{
    return StageCanvasView::frameDrawCount().onGuiThread.load();
}

// The stage of `project` as the canvas shows it before a frame of its
// symbols is there: header, workspace and sheet, without shadow or symbols.
QImage renderStageAlone(RivoraProject project, QSize size, qreal zoom, const QPointF& pan = {})
{
    project.items.clear();
    StageRenderOptions options = withoutLabels(canvasOptions(zoom, pan));
    options.drawStageShadow = false;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    StageRenderer::draw(project, painter, QRectF(QPointF(), size), {}, {}, RenderCoordinateSystem::topLeft,
                        options);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A point of the note that the frame is drawing, above its text: the note
// lies at the top right of the area below the header, over the workspace's
// margin at the zoom the test shows.
QPoint drawingNotePoint(const StageCanvasView& view)
{
    return QPoint(view.width() - 30, int(StageCanvasView::headerHeight) + 15);
}

// The note is light over the dark workspace.
bool isLightPixel(const QImage& image, const QPoint& point)
{
    return qGray(image.pixel(point)) > 200;
}

class CostlyPlotTest : public CanvasTest {
protected:
    // Shows the plot and waits until its first frame is there.
    void showDrawn(const RivoraProject& plot)
    {
        view->setProject(plot);
        view->show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                grab(*view);
                return !Inspector::isWaitingForFrame(*view);
            },
            300000));
    }
};

} // namespace

TEST_F(CostlyPlotTest, APressAndADragBeforeTheFirstFrameDrawNothingOnTheGuiThread)
{
    struct Case {
        const char* name;
        int count;
    };
    // Below the size from which frames are drawn in bands; a larger plot
    // takes the same path, only longer in a sanitized build.
    for (const Case& c : {Case{"dense 999", 999}}) {
        view = std::make_unique<StageCanvasView>();
        view->resize(800, 600);
        log.clear();
        log.attach(*view);
        const RivoraProject dense = fixtures::denseProject(c.count);
        const int before = framesOnGuiThread();
        {
            // No frame can be drawn off the GUI thread meanwhile.
            HeldPool held;
            view->setProject(dense);
            view->show();
            QApplication::processEvents();
            const QImage first = grab(*view);
            // The stage shows at once, without its symbols.
            EXPECT_EQ(differingPixels(first, renderStageAlone(dense, view->size(), 1)), 0) << c.name;

            // The symbol on top in the middle of the plot is pressed and dragged.
            const PlotItem& item = dense.items[c.count / 2];
            const QPointF start = view->viewport().screenPoint(item.position);
            press(*view, start);
            ASSERT_EQ(log.selections.size(), 1) << c.name;
            grab(*view);
            for (int i = 1; i <= 3; ++i) {
                moveTo(*view, start + QPointF(40 * i, 20 * i));
                grab(*view);
            }
            const QImage dragging = grab(*view);
            release(*view, start + QPointF(120, 60));
            grab(*view);
            EXPECT_EQ(log.moves.size(), 1) << c.name;
            if (c.count == 999)
                saveScreenshot(dragging, QStringLiteral("canvas-dense-drag-before-first-frame"));
            // The frame of the plot is asked for: a note says it is drawing.
            EXPECT_TRUE(Inspector::isWaitingForFrame(*view)) << c.name;
            EXPECT_EQ(framesOnGuiThread(), before) << c.name;
        }
        // Once the threads are free, the frame comes, drawn off the GUI thread.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                grab(*view);
                return !Inspector::isWaitingForFrame(*view);
            },
            300000))
            << c.name;
        EXPECT_EQ(framesOnGuiThread(), before) << c.name;
        EXPECT_GT(StageCanvasView::frameDrawCount().offGuiThread.load(), 0) << c.name;
    }
}

TEST_F(CostlyPlotTest, ACostlyPlotIsDrawnAheadWhateverItsCountAndACheapOneDirectly)
{
    // The dense plot of 999 symbols is costly from its first frame on.
    const RivoraProject dense = fixtures::denseProject(999);
    view->setProject(dense);
    EXPECT_TRUE(Inspector::drawsAhead(*view));
    const int before = framesOnGuiThread();
    showDrawn(dense);
    EXPECT_TRUE(Inspector::drawsAhead(*view));
    EXPECT_EQ(framesOnGuiThread(), before);

    // A few symbols are drawn on the GUI thread, at once.
    RivoraProject few = project;
    for (int i = 0; i < 5; ++i)
        few.items.append(box(layer, -4000 + 2000 * i, 0, 800, 800));
    auto small = std::make_unique<StageCanvasView>();
    small->resize(800, 600);
    small->setProject(few);
    small->show();
    QApplication::processEvents();
    EXPECT_FALSE(Inspector::drawsAhead(*small));
    const int direct = framesOnGuiThread();
    const QImage shown = grab(*small);
    EXPECT_GT(framesOnGuiThread(), direct);
    EXPECT_LT(differingPixels(shown, renderDirectly(few, small->size(), 1, {})), 20);
}

TEST_F(CostlyPlotTest, TheLastFrameStandsInMovedAndScaledWhileTheNextIsDrawnAndANoteSaysSo)
{
    const RivoraProject dense = fixtures::denseProject(2000);
    view->setZoomFactor(2);
    showDrawn(dense);
    const QImage atTwo = grab(*view);
    const StageViewport before = view->viewport();

    HeldPool held;
    view->setZoomFactor(1);
    const QImage standIn = grab(*view);
    saveScreenshot(standIn, QStringLiteral("canvas-dense-zoom-stand-in"));
    const StageViewport after = view->viewport();
    ASSERT_TRUE(Inspector::isWaitingForFrame(*view));

    // The frame drawn at 2x shows at half its size where the stage now lies.
    const qreal scale = after.scale() / before.scale();
    const QPointF shift = after.screenPoint({0, 0}) - before.screenPoint({0, 0}) * scale;
    QImage expected = renderStageAlone(dense, view->size(), 1);
    {
        QPainter painter(&expected);
        const QRectF content = view->contentRect();
        painter.setClipRect(content);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRectF source(0, StageCanvasView::headerHeight, atTwo.width(),
                            atTwo.height() - StageCanvasView::headerHeight);
        painter.drawImage(QRectF(source.topLeft() * scale + shift, source.size() * scale), atTwo, source);
    }
    EXPECT_LT(differingPixels(standIn, expected), standIn.width() * standIn.height() / 100);
    // The stage sheet shows whole: its corners, out of sight at 2x, are there.
    const QRectF stage = after.stageRect();
    const QImage stageAlone = renderStageAlone(dense, view->size(), 1);
    for (const QPointF& corner : {stage.topLeft() + QPointF(3, 3), stage.bottomRight() - QPointF(3, 3)})
        EXPECT_EQ(standIn.pixel(corner.toPoint()), stageAlone.pixel(corner.toPoint()));

    // No note at first; once the delay has run out, the note says that it draws.
    const QPoint note = drawingNotePoint(*view);
    EXPECT_FALSE(isLightPixel(standIn, note));
    QTimer& delay = Inspector::drawingNoteDelay(*view);
    ASSERT_TRUE(delay.isActive());
    EXPECT_EQ(delay.interval(), 500);
    delay.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isLightPixel(grab(*view), note); }, 60000));
    saveScreenshot(grab(*view), QStringLiteral("canvas-dense-drawing-note"));

    // The new frame replaces the stand-in and the note.
    held.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            grab(*view);
            return !Inspector::isWaitingForFrame(*view);
        },
        300000));
    const QImage drawn = grab(*view);
    EXPECT_FALSE(isLightPixel(drawn, note));
    EXPECT_GT(differingPixels(drawn, standIn), 0);
}

TEST_F(CostlyPlotTest, SelectingDeletingAndUndoingKeepTheLastFrameUntilTheNewOneIsThere)
{
    const RivoraProject dense = fixtures::denseProject(2000);
    showDrawn(dense);
    const QImage drawn = grab(*view);

    HeldPool held;
    // Every symbol selected: the frame stays, with the selection over it.
    QSet<QUuid> all;
    for (const PlotItem& item : dense.items)
        all.insert(item.id);
    view->setSelection(all);
    const QImage selected = grab(*view);
    EXPECT_FALSE(Inspector::isWaitingForFrame(*view));
    EXPECT_GT(differingPixels(selected, drawn), 0);

    // Half of them deleted, and back: the frame as it was, until the next.
    RivoraProject half = dense;
    half.items.resize(1000);
    view->setSelection({});
    view->setProject(half);
    const QImage deleted = grab(*view);
    EXPECT_EQ(differingPixels(deleted, drawn), 0);
    view->setProject(dense);
    EXPECT_EQ(differingPixels(grab(*view), drawn), 0);
    saveScreenshot(deleted, QStringLiteral("canvas-dense-delete-keeps-the-frame"));
}

TEST_F(CostlyPlotTest, TheDrawingNoteStaysUntilTheFrameHasItsLabels)
{
    const RivoraProject dense = fixtures::denseProject(2000);
    showDrawn(dense);

    // The labels for the new zoom are held; the frame is drawn meanwhile,
    // without the labels placed for the old zoom, which fit no more.
    tarvelo::testing::CanvasJobGate labels(StageCanvasView::Job::labels);
    view->setZoomFactor(0.5);
    grab(*view);
    ASSERT_TRUE(Inspector::isWaitingForFrame(*view));
    Inspector::drawingNoteDelay(*view).start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inspector::hasFrameOfTheView(*view); }, 300000));
    QApplication::processEvents();
    const QImage unlabelled = grab(*view);
    saveScreenshot(unlabelled, QStringLiteral("canvas-dense-frame-before-its-labels"));

    QImage bare(view->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&bare);
        StageRenderer::draw(dense, painter, QRectF(view->rect()), {}, {}, RenderCoordinateSystem::topLeft,
                            withoutLabels(canvasOptions(0.5, view->panOffset())));
    }
    bare = bare.convertToFormat(QImage::Format_ARGB32);
    const QPoint note = drawingNotePoint(*view);
    ASSERT_FALSE(isLightPixel(bare, note));
    // The new frame shows, without labels, and the note over it still says
    // that the frame is drawing.
    EXPECT_LT(differingPixels(unlabelled, bare), unlabelled.width() * unlabelled.height() / 100);
    EXPECT_TRUE(isLightPixel(unlabelled, note));
    EXPECT_TRUE(Inspector::isWaitingForFrame(*view));

    // Once the labels are placed and drawn, the note goes.
    labels.open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            grab(*view);
            return !Inspector::isWaitingForFrame(*view);
        },
        300000));
    const QImage labelled = grab(*view);
    saveScreenshot(labelled, QStringLiteral("canvas-dense-frame-with-its-labels"));
    EXPECT_FALSE(isLightPixel(labelled, note));
    EXPECT_GT(differingPixels(labelled, bare), 100);
}

TEST_F(CostlyPlotTest, QuittingStopsTheFrameUnderWayWithoutWaitingForIt)
{
    // The frame's job is held as it begins until the gate opens, whatever
    // its canvas does, as a job behind the window that a machine busy with
    // other programs hardly runs: the quit stops it and goes on without it.
    tarvelo::testing::CanvasJobGate frames(StageCanvasView::Job::frame);
    view->setProject(fixtures::denseProject(2000));
    view->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            grab(*view);
            return frames.held() == 1;
        },
        300000));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(frames.held(), 1);
    EXPECT_TRUE(Inspector::isStopped(*view));

    // Let go, it ends without a frame, and the pool is free.
    frames.open();
    EXPECT_TRUE(Inspector::workers().waitForDone(300000));
    EXPECT_EQ(frames.passed(), 1);
    EXPECT_FALSE(frames.gaveWay());
    QCoreApplication::processEvents();
    EXPECT_FALSE(Inspector::hasFrameOfTheView(*view));
}
