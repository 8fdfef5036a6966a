#pragma once

// The interactive editing canvas: a widget that shows one project as an
// editable plan and turns pointer, keyboard, scroll and drag-and-drop input
// into requests to its owner. The canvas never changes the project itself: it
// keeps a copy, shows drags as a preview, and ends every gesture in at most
// one call of an owner callback. The owner applies what it accepts and hands
// the new project, selection and zoom back.
//
// Keys and modifiers: Ctrl is the command key (select all, zoom by scrolling,
// snapping bypass), Alt duplicates while moving, Shift extends selections and
// refines nudges and resizes; the right button (or the menu key) asks for the
// context menu.

#include <RivoraCanvas/CanvasAlignmentGuide.h>
#include <RivoraCore/RivoraProject.h>
#include <RivoraRendering/StageViewport.h>

#include <QCursor>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QMenu;
class QThreadPool;
class QMimeData;

namespace rivora {

class StageCanvasView;

// What a context-menu request is about: the symbols of the selection after
// the click ...
struct CanvasContextItems {
    QSet<QUuid> itemIDs;
    bool operator==(const CanvasContextItems&) const = default;
};
// ... or the empty canvas, with the stage point (millimetres, grid-rounded
// when grid snapping is on) when the click lay on the stage.
struct CanvasContextEmpty {
    std::optional<StagePoint> stagePoint;
    bool operator==(const CanvasContextEmpty&) const = default;
};
using CanvasContextTarget = std::variant<CanvasContextItems, CanvasContextEmpty>;

// The standard edit actions the canvas answers, for the owner's menus.
enum class CanvasEditAction { copy, cut, paste, selectAll };

// The owner's view of the live canvas for toolbar and menu actions. A new
// proxy has no view; StageCanvas::configure() attaches one. The proxy never
// keeps a destroyed view.
class StageCanvasProxy final {
public:
    StageCanvasView* view() const { return m_view.data(); }

    // The stage point at the centre of the visible area below the header,
    // clamped to the stage; none without a view.
    std::optional<StagePoint> visibleStageCenter() const;
    // Gives the canvas keyboard focus when it is in a window.
    void focusCanvas() const;
    // Ends a pan drag (restoring its start) and centres the stage again.
    void resetPan() const;

private:
    friend struct StageCanvas;
    QPointer<StageCanvasView> m_view;
};

// The owner's callbacks. An empty function means the request it would carry
// is not made (a missing drop handler refuses drops, a missing menu provider
// shows no menu, a missing paste check means nothing can be pasted).
struct StageCanvasCallbacks {
    // Replace the selection by this set (the canvas has already stored it).
    std::function<void(const QSet<QUuid>&)> onSelectionChange;
    // Move these symbols by the offset in millimetres.
    std::function<void(const QSet<QUuid>&, const StagePoint&)> onMoveItems;
    // Insert copies of these symbols moved by the offset in millimetres.
    std::function<void(const QSet<QUuid>&, const StagePoint&)> onDuplicateItems;
    // Replace symbols by these resized or rotated copies (same identifiers).
    std::function<void(const QList<PlotItem>&)> onTransformItems;
    // Delete these symbols.
    std::function<void(const QSet<QUuid>&)> onDeleteItems;
    // Add the symbol a library drag names ("an asset identifier" or "set:"
    // and a set UUID, without the "tarvelo:" prefix) at a stage point;
    // answers whether it was accepted.
    std::function<bool(const QString&, const StagePoint&)> onDropSymbol;
    // Change the zoom factor to this value (already within 0.25 to 4).
    std::function<void(qreal)> onZoomChange;
    // A symbol was double-clicked.
    std::function<void(const QUuid&)> onDoubleClickItem;
    std::function<void()> onCopy;
    std::function<void()> onCut;
    // Paste, at the stage point when one is given.
    std::function<void(const std::optional<StagePoint>&)> onPaste;
    // Whether the clipboard holds something to paste.
    std::function<bool()> canPaste;
    // The menu for a context-menu request, or null for none. The canvas pops
    // it up and does not take ownership.
    std::function<QMenu*(const CanvasContextTarget&)> contextMenuProvider;
};

// The editing view. Main thread only.
class StageCanvasView final : public QWidget, public StageCanvasCallbacks {
    Q_OBJECT

public:
    // Fixed geometry of the canvas, in view points.
    static constexpr qreal headerHeight = 52;
    static constexpr qreal margin = 34;

    enum class ResizeCorner { topLeft, topRight, bottomLeft, bottomRight };

    struct TransformHandle {
        enum class Kind { resize, rotation };
        Kind kind = Kind::rotation;
        ResizeCorner corner = ResizeCorner::topLeft; // for a resize handle
        bool operator==(const TransformHandle&) const = default;
    };

    // The frame that carries the transform handles: one editable symbol, or
    // the editable symbols of a multi-selection, with the frame in view points.
    struct SelectionFrame {
        bool isGroup = false;
        QList<PlotItem> items;
        QRectF rect;
    };

    // The cursors the canvas shows.
    enum class Cursor { arrow, openHand, closedHand, nwseResize, neswResize, rotation };

    explicit StageCanvasView(QWidget* parent = nullptr);
    ~StageCanvasView() override;

    // The shown project. Setting an equal project does nothing; a new stage
    // size keeps the pan within the new limits.
    const RivoraProject& project() const { return m_project; }
    void setProject(const RivoraProject& project);

    // Image data of custom symbols by file name, handed to the renderer.
    const EmbeddedAssetFiles& embeddedAssets() const { return m_embeddedAssets; }
    void setEmbeddedAssets(const EmbeddedAssetFiles& assets);

    // The owner's selection as last set (by the owner or by a gesture).
    const QSet<QUuid>& selection() const { return m_selection; }
    void setSelection(const QSet<QUuid>& selection);

    // Whether edits may be requested; without it there is no selection frame.
    bool canEdit() const { return m_canEdit; }
    void setCanEdit(bool canEdit);

    // The owner's zoom factor. A change keeps the stage point at the centre of
    // the visible area in place. A value that is not finite is taken as 0.25.
    qreal zoomFactor() const { return m_zoomFactor; }
    void setZoomFactor(qreal zoomFactor);

    // Whether move offsets are rounded to the grid and drops to grid points.
    bool gridSnappingEnabled() const { return m_gridSnappingEnabled; }
    void setGridSnappingEnabled(bool enabled) { m_gridSnappingEnabled = enabled; }

    // The pan in view points: the shift of the stage from its centred place.
    QPointF panOffset() const { return m_panOffset; }

    // A widget shown centred over the area below the header, at its size
    // hint; null removes it. The canvas takes ownership; a replaced overlay
    // is deleted.
    void setCenteredOverlay(QWidget* overlay);
    QWidget* centeredOverlay() const;

    // The stage point under the centre of the area below the header, clamped to the stage.
    StagePoint visibleStageCenter() const;

    // The mapping between stage millimetres and view points that the drawing
    // uses, from the current size, stage, zoom and pan.
    StageViewport viewport() const;
    // The view without the header band.
    QRectF contentRect() const;

    // Ends the drag under way without a request: a pan returns to where it
    // started, a move, marquee or handle drag is dropped. Answers whether
    // there was one.
    bool cancelOperation();

    // The standard edit actions and whether each is available now.
    void copy();
    void cut();
    void paste();
    void selectAll();
    bool isEditActionEnabled(CanvasEditAction action) const;

    // The context menu for a view point: brings the selection in line with
    // what lies there and asks the owner's provider. Null when there is none.
    QMenu* contextMenuAt(const QPointF& point);

    // The cursor the canvas shows now.
    Cursor currentCursor() const { return m_cursor; }
    // The cursor image of one of the canvas's own cursors (24 × 24, hot spot in the middle).
    static QCursor cursorFor(Cursor cursor);

    // A frame of the plot drawn whole, with and without labels, and what
    // drawing it cost: the processor time of the threads that drew it, in
    // milliseconds.
    struct DrawnFrame {
        QImage image;
        QImage bare;
        double costMs = 0;
        qsizetype items = 0;
    };
    // How many whole frames of plots were drawn on the GUI thread and how
    // many off it, over all canvases of the process.
    struct FrameDrawCount {
        std::atomic<int> onGuiThread{0};
        std::atomic<int> offGuiThread{0};
    };
    static FrameDrawCount& frameDrawCount();

    // The work a canvas hands to threads of its own.
    enum class Job { frame, background, labels };
    // For tests: called on the job's thread as each job begins, before it
    // draws or places anything, with the flag that stops the job; a test may
    // hold jobs there. None is set unless a test sets one.
    using JobGate = std::function<void(Job, const std::atomic<bool>& stopped)>;
    static void setJobGate(JobGate gate);

Q_SIGNALS:
    // The labels of the plot as the canvas shows it now have been placed;
    // the next frame draws them all.
    void labelsPlaced();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class StageCanvasProxy;
    friend struct StageCanvasViewInspector; // tests

    struct ResizeInteraction {
        PlotItem item;
        ResizeCorner corner;
    };
    struct RotateInteraction {
        PlotItem item;
        double startAngle;
    };
    struct GroupResizeInteraction {
        QList<PlotItem> items;
        StagePoint center;
        StagePoint start;
        ResizeCorner corner;
    };
    struct GroupRotateInteraction {
        QList<PlotItem> items;
        StagePoint center;
        double startAngle;
    };
    using TransformInteraction =
        std::variant<ResizeInteraction, RotateInteraction, GroupResizeInteraction, GroupRotateInteraction>;

    // Which plot a picture shows, and where, at which size and pixel ratio.
    struct ViewKey {
        quint64 contentGeneration = 0;
        QSize size;
        qreal devicePixelRatio = 0;
        qreal zoomFactor = 0;
        QPointF panOffset;

        bool operator==(const ViewKey&) const = default;
    };
    // What a picture of the plot without the symbols a drag changes shows.
    struct BackgroundKey {
        ViewKey view;
        QSet<QUuid> excludedIDs;
        QSet<QUuid> selection;

        bool operator==(const BackgroundKey&) const = default;
    };
    // What a frame of a costly plot drawn off the GUI thread shows.
    struct FrameKey {
        ViewKey view;
        std::shared_ptr<const PlacedLabelSet> labels;

        bool operator==(const FrameKey&) const = default;
    };
    struct FrameCache {
        QImage image;
        FrameKey key;
        QImage bare; // without labels
        StageViewport viewport;
    };
    // What the labels are placed for: the plot and where the canvas shows it.
    struct LabelKey {
        quint64 contentGeneration = 0;
        QSize size;
        qreal zoomFactor = 0;
        QPointF panOffset;

        bool operator==(const LabelKey&) const = default;
    };
    // A placement of the labels under way off the GUI thread.
    struct LabelJob;
    // That picture, kept between frames of the drag.
    struct BackgroundCache {
        QImage image;
        BackgroundKey key;
        // The same picture without labels, where there is one: a drag shows
        // it under the dragged symbols, so that no label placed for where
        // they were lies under them.
        QImage bare;
        // Where the stage lay in it.
        StageViewport viewport;
    };

    void setPanOffset(const QPointF& pan);
    QPointF clampedPanOffset(const QPointF& pan) const;
    StageViewport viewportWithPan(const QPointF& pan) const;

    std::optional<SelectionFrame> selectionFrame() const;
    QList<QUuid> editableSelectedIDs() const;
    std::optional<PlotItem> hitItem(const QPointF& point) const;
    QSet<QUuid> clickTargetIDs(const PlotItem& item) const;
    std::optional<TransformHandle> hitHandle(const QPointF& point, const QRectF& frame) const;

    void press(const QPointF& point, Qt::KeyboardModifiers modifiers, int clickCount);
    void startHandleDrag(const SelectionFrame& frame, const TransformHandle& handle, const QPointF& point);
    void updateTransformedItems(const TransformInteraction& interaction, Qt::KeyboardModifiers modifiers,
                                const QPointF& point);
    QList<PlotItem> interactionItems() const;
    void drag(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void release(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void resetGesture();
    void changeSelection(const QSet<QUuid>& selection);

    void applyAnchoredZoom(qreal zoom, const QPointF& point);
    bool canPanByScrolling() const;
    void magnify(qreal magnification, const QPointF& point);
    void endPanOnFocusLoss();
    void nudge(const StagePoint& offset);

    bool acceptsDrag(const QMimeData* data) const;
    bool updateDropPoint(const QMimeData* data, const QPointF& point);
    StagePoint gridRounded(const StagePoint& point) const;

    void setCursorShape(Cursor cursor);
    Cursor regionCursor(const QPointF& point) const;
    void refreshCursorRegions();
    void updateCursor(const QPointF& point);

    void paintCanvas(QPainter& painter);
    ViewKey viewKey() const;
    BackgroundKey backgroundKey(const QSet<QUuid>& excludedIDs, const QSet<QUuid>& selection) const;
    BackgroundKey dragBackgroundKey() const;
    const QImage& background(const BackgroundKey& key);
    const QImage* readyBackground(const BackgroundKey& key);
    void requestBackground(const BackgroundKey& key);
    void schedulePreparation();
    void prepareForDrag();
    void layoutOverlay();
    void drawGroupSelection(QPainter& painter, const RivoraProject& preview, const QSet<QUuid>& selection,
                            const StageViewport& viewport) const;
    void drawAlignmentGuides(QPainter& painter, const StageViewport& viewport) const;
    void contentChanged();
    static QThreadPool& workers();
    bool drawsAhead() const;
    void noteFrameCost(double costMs, qsizetype items);
    bool drawStandIn(QPainter& painter, const RivoraProject& preview, const StageRenderOptions& options);
    void drawStageAlone(QPainter& painter, const RivoraProject& preview, const StageRenderOptions& options);
    void drawDrawingNote(QPainter& painter);
    void setWaitingForFrame(bool waiting);
    std::shared_ptr<const PlacedLabelSet> backgroundLabels() const;
    void requestFrame(const FrameKey& key);
    void takeFrame();
    LabelKey labelKey() const;
    void requestLabels(const LabelKey& key);
    void takeLabels();
    std::shared_ptr<const PlacedLabelSet> labelsToDraw();
    // Stops the jobs under way without waiting for them: they end soon and
    // their results are dropped. No new job starts afterwards.
    void stopJobs();
    bool isStopped() const { return m_stopped->load(std::memory_order_relaxed); }
    // The quit has come: every canvas's jobs are stopped, not waited for.
    static void stopEveryJob();
    // The application object goes: every canvas's jobs are stopped, then
    // waited for.
    static void endEveryJob();

    RivoraProject m_project;
    EmbeddedAssetFiles m_embeddedAssets;
    QSet<QUuid> m_selection;
    bool m_canEdit = true;
    qreal m_zoomFactor = 1.0;
    bool m_gridSnappingEnabled = true;

    bool m_isApplyingAnchoredZoom = false;
    std::optional<QPointF> m_dropPoint;
    QPointF m_panOffset;
    bool m_isSpacePressed = false;
    bool m_isPanning = false;
    QPointF m_panStartOffset;
    std::optional<QPointF> m_mouseDownPoint;
    std::optional<QPointF> m_latestPoint;
    bool m_isMovingSelection = false;
    bool m_isDuplicatingSelection = false;
    bool m_isMarqueeSelecting = false;
    StagePoint m_dragOffset;
    QSet<QUuid> m_movingItemIDs;
    QList<CanvasAlignmentGuide> m_activeGuides;
    QList<PlotItem> m_transformedItems;
    std::optional<TransformInteraction> m_interaction;
    QPointer<QWidget> m_overlayHost;

    Qt::MouseButton m_dragButton = Qt::NoButton;
    std::optional<QPointF> m_hoverPoint;
    Cursor m_cursor = Cursor::arrow;
    QPointer<QWidget> m_window;
    quint64 m_contentGeneration = 0;
    BackgroundCache m_background;
    // The last frame drawn without a drag, shown under the changed symbols
    // until the picture a drag needs has been drawn off the GUI thread.
    BackgroundCache m_lastFrame;
    QFutureWatcher<std::pair<QImage, QImage>>* m_backgroundJob = nullptr;
    std::optional<BackgroundKey> m_pendingBackground;
    QTimer* m_preparation = nullptr;
    // The labels last placed, for the plot as it was then (m_labelsKey): the
    // canvas draws those that still fit until the new ones are placed.
    std::shared_ptr<const PlacedLabelSet> m_labels;
    LabelKey m_labelsKey;
    std::shared_ptr<LabelJob> m_labelJob;
    QFutureWatcher<void>* m_labelWatcher = nullptr;
    // A large plot's frames are drawn off the GUI thread, one at a time: the
    // last one drawn is shown until the next is ready.
    FrameCache m_frame;
    QFutureWatcher<DrawnFrame>* m_frameJob = nullptr;
    std::optional<FrameKey> m_drawingFrame;
    std::optional<FrameKey> m_nextFrame;
    StageViewport m_drawingViewport;
    // What the last frame cost to draw, and for how many symbols: a costly
    // plot is drawn ahead, whatever its size.
    std::optional<std::pair<double, qsizetype>> m_frameCost;
    // Half a second after a stand-in began to show in place of the frame
    // being drawn, a note says that it is drawing.
    QTimer* m_drawingNoteDelay = nullptr;
    bool m_isWaitingForFrame = false;
    bool m_showsDrawingNote = false;
    // Shared with every frame and picture job the canvas starts (a label
    // placement has its own flag): set, they end early.
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
};

// The canvas as its owner describes it on every update: the values to show,
// the callbacks, the proxy and the overlay. configure() copies them into a
// view and redraws it, so every update of the owner redraws the canvas.
struct StageCanvas {
    RivoraProject project;
    EmbeddedAssetFiles embeddedAssets;
    QSet<QUuid> selection;
    bool canEdit = true;
    qreal zoomFactor = 1.0;
    bool gridSnappingEnabled = true;
    std::shared_ptr<StageCanvasProxy> proxy;
    StageCanvasCallbacks callbacks;
    QWidget* centeredOverlay = nullptr; // ownership passes to the view

    // A new view configured from these values.
    StageCanvasView* makeView(QWidget* parent = nullptr) const;
    // Copies the values into the view (project, images, selection, edit flag,
    // zoom, grid snapping, callbacks, overlay, proxy) and schedules a redraw.
    void configure(StageCanvasView& view) const;
};

} // namespace rivora
