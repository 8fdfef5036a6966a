#pragma once

// Projects, an owner that records every request, event helpers and access to
// the view's private state for the canvas tests.

#include "CanvasSnapResolver.h"

#include <RivoraCanvas/StageCanvas.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace rivora {

// Reaches the view's private state (declared a friend by the view).
struct StageCanvasViewInspector {
    static void setPan(StageCanvasView& view, const QPointF& pan) { view.setPanOffset(pan); }
    static StagePoint dragOffset(const StageCanvasView& view) { return view.m_dragOffset; }
    static const QList<CanvasAlignmentGuide>& guides(const StageCanvasView& view)
    {
        return view.m_activeGuides;
    }
    static void setGuides(StageCanvasView& view, const QList<CanvasAlignmentGuide>& guides)
    {
        view.m_activeGuides = guides;
    }
    static std::optional<StageCanvasView::SelectionFrame> frame(const StageCanvasView& view)
    {
        return view.selectionFrame();
    }
    static bool isPanning(const StageCanvasView& view) { return view.m_isPanning; }
    static bool isSpacePressed(const StageCanvasView& view) { return view.m_isSpacePressed; }
    static bool isMoving(const StageCanvasView& view) { return view.m_isMovingSelection; }
    static bool isDuplicating(const StageCanvasView& view) { return view.m_isDuplicatingSelection; }
    static bool isMarquee(const StageCanvasView& view) { return view.m_isMarqueeSelecting; }
    static bool hasInteraction(const StageCanvasView& view) { return view.m_interaction.has_value(); }
    static const QList<PlotItem>& transformed(const StageCanvasView& view) { return view.m_transformedItems; }
    static std::optional<QPointF> dropPoint(const StageCanvasView& view) { return view.m_dropPoint; }
    // The threads the canvas places labels and draws pictures on.
    static QThreadPool& workers() { return StageCanvasView::workers(); }
    // Waits until the picture a drag is drawn over, if one is being drawn, is ready.
    static void finishBackground(StageCanvasView& view) { view.m_backgroundJob->waitForFinished(); }
    // Whether that picture is ready or being drawn.
    static bool hasBackground(const StageCanvasView& view)
    {
        return view.m_pendingBackground || !view.m_background.image.isNull();
    }
    // Whether the plot's frames are drawn off the GUI thread.
    static bool drawsAhead(const StageCanvasView& view) { return view.drawsAhead(); }
    // Whether its jobs were stopped, for good.
    static bool isStopped(const StageCanvasView& view) { return view.isStopped(); }
    // Whether a stand-in (or the stage alone) shows in place of the plot as it is.
    static bool isWaitingForFrame(const StageCanvasView& view) { return view.m_isWaitingForFrame; }
    // Whether the frame drawn off the GUI thread for the view as it is now is in.
    static bool hasFrameOfTheView(const StageCanvasView& view)
    {
        return !view.m_frame.image.isNull() && view.m_frame.key.view == view.viewKey();
    }
    // The delay after which a note says that the frame is drawing.
    static QTimer& drawingNoteDelay(StageCanvasView& view) { return *view.m_drawingNoteDelay; }
    static StageCanvasView::Cursor regionCursor(const StageCanvasView& view, const QPointF& point)
    {
        return view.regionCursor(point);
    }
};

namespace canvastest {

inline const QString boxAsset = QStringLiteral("test.plain-box");

// A symbol the renderer draws as its box with both diagonals, without a label.
inline PlotItem box(const QUuid& layer, double x, double y, double w = 1000, double h = 1000)
{
    PlotItem item;
    item.id = QUuid::createUuid();
    item.assetID = boxAsset;
    item.position = {x, y};
    item.size = {w, h};
    item.layerID = layer;
    item.style.labelVisible = false;
    return item;
}

// A 12 × 8 m stage with a 500 mm grid (not shown) and one layer.
inline RivoraProject stageProject()
{
    RivoraProject project = RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("Canvas test");
    project.stage.size = {12000, 8000};
    project.stage.gridSpacingMillimeters = 500;
    project.stage.showGrid = false;
    return project;
}

inline QUuid addLayer(RivoraProject& project, bool visible = true, bool locked = false)
{
    PlotLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = QStringLiteral("Layer %1").arg(project.layers.size() + 1);
    layer.isVisible = visible;
    layer.isLocked = locked;
    layer.zIndex = project.layers.size();
    project.layers.append(layer);
    return layer.id;
}

// Everything the canvas asked of its owner, in order.
struct OwnerLog {
    QStringList calls;
    QList<QSet<QUuid>> selections;
    QList<std::pair<QSet<QUuid>, StagePoint>> moves;
    QList<std::pair<QSet<QUuid>, StagePoint>> duplicates;
    QList<QList<PlotItem>> transforms;
    QList<QSet<QUuid>> deletions;
    QList<std::pair<QString, StagePoint>> drops;
    QList<qreal> zooms;
    QList<QUuid> doubleClicks;
    QList<std::optional<StagePoint>> pastes;
    QList<CanvasContextTarget> menuTargets;
    bool acceptDrops = true;
    bool pasteAvailable = true;
    QMenu* menu = nullptr;

    void attach(StageCanvasView& view)
    {
        view.onSelectionChange = [this](const QSet<QUuid>& s) {
            calls << QStringLiteral("selection");
            selections << s;
        };
        view.onMoveItems = [this](const QSet<QUuid>& ids, const StagePoint& offset) {
            calls << QStringLiteral("move");
            moves.append({ids, offset});
        };
        view.onDuplicateItems = [this](const QSet<QUuid>& ids, const StagePoint& offset) {
            calls << QStringLiteral("duplicate");
            duplicates.append({ids, offset});
        };
        view.onTransformItems = [this](const QList<PlotItem>& items) {
            calls << QStringLiteral("transform");
            transforms << items;
        };
        view.onDeleteItems = [this](const QSet<QUuid>& ids) {
            calls << QStringLiteral("delete");
            deletions << ids;
        };
        view.onDropSymbol = [this](const QString& payload, const StagePoint& point) {
            calls << QStringLiteral("drop");
            drops.append({payload, point});
            return acceptDrops;
        };
        view.onZoomChange = [this](qreal zoom) {
            calls << QStringLiteral("zoom");
            zooms << zoom;
        };
        view.onDoubleClickItem = [this](const QUuid& id) {
            calls << QStringLiteral("doubleClick");
            doubleClicks << id;
        };
        view.onCopy = [this] { calls << QStringLiteral("copy"); };
        view.onCut = [this] { calls << QStringLiteral("cut"); };
        view.onPaste = [this](const std::optional<StagePoint>& point) {
            calls << QStringLiteral("paste");
            pastes << point;
        };
        view.canPaste = [this] { return pasteAvailable; };
        view.contextMenuProvider = [this](const CanvasContextTarget& target) {
            calls << QStringLiteral("menu");
            menuTargets << target;
            return menu;
        };
    }

    void clear()
    {
        *this = OwnerLog{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, acceptDrops, pasteAvailable, menu};
    }
};

inline void sendMouse(QWidget& view, QEvent::Type type, const QPointF& point, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, point, view.mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(&view, &event);
}

inline void press(QWidget& view, const QPointF& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(view, QEvent::MouseButtonPress, point, button, button, modifiers);
}

inline void moveTo(QWidget& view, const QPointF& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   Qt::MouseButtons buttons = Qt::LeftButton)
{
    sendMouse(view, QEvent::MouseMove, point, Qt::NoButton, buttons, modifiers);
}

inline void release(QWidget& view, const QPointF& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(view, QEvent::MouseButtonRelease, point, button, Qt::NoButton, modifiers);
}

inline void click(QWidget& view, const QPointF& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    press(view, point, modifiers);
    release(view, point, modifiers);
}

inline void doubleClick(QWidget& view, const QPointF& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    click(view, point, modifiers);
    sendMouse(view, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton, modifiers);
    release(view, point, modifiers);
}

// A press, `steps` moves along the way and a release.
inline void dragAlong(QWidget& view, const QPointF& from, const QPointF& to,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier, int steps = 4)
{
    press(view, from, modifiers);
    for (int i = 1; i <= steps; ++i)
        moveTo(view, from + (to - from) * (double(i) / steps), modifiers);
    release(view, to, modifiers);
}

inline QImage grab(QWidget& view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline void saveScreenshot(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    image.save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + name + QStringLiteral(".png"));
}

inline bool isDark(QRgb pixel)
{
    return qGray(pixel) < 110;
}

// Whether a dark pixel lies within one pixel of the point (lines are antialiased).
inline bool isDarkNear(const QImage& image, const QPointF& point)
{
    const QPoint centre = point.toPoint();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = centre + QPoint(dx, dy);
            if (image.rect().contains(p) && isDark(image.pixel(p))) return true;
        }
    return false;
}

// The canvas as a test uses it: shown off screen at a fixed size with an owner.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = stageProject();
        layer = project.layers.first().id;
        view = std::make_unique<StageCanvasView>();
        view->resize(800, 600);
        log.attach(*view);
    }

    void show()
    {
        view->setProject(project);
        view->show();
        QApplication::processEvents();
    }

    QPointF centreOf(const QUuid& id) const
    {
        for (const PlotItem& item : view->project().items)
            if (item.id == id) return view->viewport().screenPoint(item.position);
        return {};
    }

    QRectF rectOf(const QUuid& id) const
    {
        for (const PlotItem& item : view->project().items)
            if (item.id == id) return view->viewport().screenRect(item);
        return {};
    }

    RivoraProject project;
    QUuid layer;
    std::unique_ptr<StageCanvasView> view;
    OwnerLog log;
};

} // namespace canvastest

} // namespace rivora
