/*
 * Shows the stage of an editing session and sends the user's gestures back to it. Gestures on the
 * canvas arrive as callbacks that call the session or the navigation. The session's signals then
 * push its project, selection, zoom and grid state into the view, so the session stays the one
 * source of what is shown. Those updates end in syncOverlays, which refreshes the floating
 * controls and then places them by hand. The session must outlive this widget, because the
 * callbacks and the destructor both use it.
 */
#include "editor/EditorCanvas.h"

#include "editor/CanvasContextMenu.h"
#include "editor/CanvasOverlays.h"
#include "session/EditorNavigation.h"
#include "session/EditorSession.h"

#include <RivoraCanvas/StageCanvas.h>

#include <QVBoxLayout>

#include <algorithm>

namespace tarvelo {

using namespace rivora;

EditorCanvas::EditorCanvas(EditorSession& session, EditorNavigation& navigation, QWidget* parent)
    : QWidget(parent), m_session(session), m_proxy(std::make_shared<StageCanvasProxy>())
{
    // The callbacks below copy these plain pointers and own nothing, so both objects must live for
    // as long as the view can still call back.
    EditorSession* editSession = &session;
    EditorNavigation* navigator = &navigation;

    // The canvas, wired to the edit path.
    StageCanvas description;
    description.project = session.project();
    description.embeddedAssets = session.embeddedAssets();
    description.zoomFactor = session.zoom();
    description.gridSnappingEnabled = session.isGridLockingEnabled();
    // The proxy is shared between this widget, the description and the lambdas that capture it, so
    // it stays alive until the last of them lets go.
    description.proxy = m_proxy;
    StageCanvasCallbacks& calls = description.callbacks;
    calls.onSelectionChange = [editSession](const QSet<QUuid>& selection) {
        editSession->setSelection(selection);
    };
    calls.onMoveItems = [editSession](const QSet<QUuid>& ids, const StagePoint& offset) {
        editSession->moveItems(ids, offset);
    };
    calls.onDuplicateItems = [editSession](const QSet<QUuid>& ids, const StagePoint& offset) {
        editSession->duplicateItems(ids, offset);
    };
    calls.onTransformItems = [editSession](const QList<PlotItem>& items) {
        editSession->transformItems(items);
    };
    calls.onDeleteItems = [editSession](const QSet<QUuid>& ids) { editSession->deleteItems(ids); };
    // The return value tells the canvas whether the drop was taken; a refused drop leaves the
    // keyboard focus where it was.
    calls.onDropSymbol = [editSession, proxy = m_proxy](const QString& payload, const StagePoint& point) {
        const bool accepted = editSession->dropSymbol(payload, point);
        // The keys that follow act on what was dropped.
        if (accepted) proxy->focusCanvas();
        return accepted;
    };
    calls.onZoomChange = [editSession](qreal zoom) { editSession->setZoom(zoom); };
    calls.onDoubleClickItem = [navigator](const QUuid& id) { navigator->editItem(id); };
    calls.onCopy = [editSession] { editSession->copySelection(); };
    calls.onCut = [editSession] { editSession->cutSelection(); };
    calls.onPaste = [editSession](const std::optional<StagePoint>& point) { editSession->paste(point); };
    calls.canPaste = [editSession] { return editSession->canPaste(); };
    calls.contextMenuProvider = [this, editSession](const CanvasContextTarget& target) {
        return makeCanvasContextMenu(*editSession, target, this);
    };
    // The view is built from the description, so every field and callback is set before this call.
    m_canvas = description.makeView();
    m_canvas->setObjectName(QStringLiteral("stageCanvas"));
    session.setVisibleCenterSource([proxy = m_proxy] { return proxy->visibleStageCenter(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // makeView gets no parent; adding the view to the layout makes it a child of this widget,
    // which then deletes it.
    layout->addWidget(m_canvas);

    // The controls that float over the canvas's bottom corners.
    m_controls = new CanvasControlBar(this);
    // The click only flips the session's own state. The bar gets its new look when
    // gridLockingChanged comes back and runs syncOverlays.
    connect(m_controls, &CanvasControlBar::gridLockingToggled, editSession,
            [editSession] { editSession->setGridLockingEnabled(!editSession->isGridLockingEnabled()); });
    connect(m_controls, &CanvasControlBar::zoomOutRequested, editSession, &EditorSession::zoomOut);
    connect(m_controls, &CanvasControlBar::zoomInRequested, editSession, &EditorSession::zoomIn);
    connect(m_controls, &CanvasControlBar::zoomToFitRequested, editSession, &EditorSession::zoomToFit);
    m_selectionOverlay = new SelectionOverlay(this);

    connect(editSession, &EditorSession::projectChanged, this, &EditorCanvas::syncProject);
    connect(editSession, &EditorSession::selectionChanged, this, [this] {
        m_canvas->setSelection(m_session.selection());
        syncOverlays();
    });
    // The zoom shown is the one the session announces, also when the change began as a gesture in
    // onZoomChange.
    connect(editSession, &EditorSession::zoomChanged, this, [this](qreal zoom) {
        m_canvas->setZoomFactor(zoom);
        syncOverlays();
    });
    connect(editSession, &EditorSession::panResetRequested, this, [this] { m_proxy->resetPan(); });
    connect(editSession, &EditorSession::gridLockingChanged, this, [this](bool enabled) {
        m_canvas->setGridSnappingEnabled(enabled);
        syncOverlays();
    });
    // Gives the controls their first values before any signal has come. No hint can appear yet,
    // because the factory is still empty.
    syncOverlays();
}

EditorCanvas::~EditorCanvas()
{
    // The session outlives the canvas it asked for the visible centre.
    m_session.setVisibleCenterSource({});
}

void EditorCanvas::focusCanvas()
{
    m_proxy->focusCanvas();
}

// The panel of the earlier factory is removed first, because syncOverlays makes a new one only
// when no centered overlay is set. An empty factory leaves the stage without a hint.
void EditorCanvas::setEmptyStageHintFactory(std::function<QWidget*()> factory)
{
    m_emptyStageHintFactory = std::move(factory);
    if (m_canvas->centeredOverlay()) m_canvas->setCenteredOverlay(nullptr);
    syncOverlays();
}

void EditorCanvas::setSelectionActionsView(QWidget* view)
{
    m_selectionOverlay->setSelectionActions(view);
    // The new view can change the size of the overlay, which is anchored by its bottom right
    // corner and so has to be placed again.
    layoutOverlays();
}

void EditorCanvas::syncProject()
{
    m_canvas->setProject(m_session.project());
    m_canvas->setEmbeddedAssets(m_session.embeddedAssets());
    syncOverlays();
}

// Reads everything from the session and takes no arguments, so it can follow a change of any kind.
// It must run after the canvas and both overlays exist.
void EditorCanvas::syncOverlays()
{
    const RivoraProject& project = m_session.project();
    m_controls->setGridLockingEnabled(m_session.isGridLockingEnabled());
    m_controls->setZoom(m_session.zoom());
    m_selectionOverlay->setState(m_session.selection().size(), !project.items.isEmpty());

    // The hint over an empty stage: only while the project has no symbol at all.
    if (project.items.isEmpty() && !m_canvas->centeredOverlay() && m_emptyStageHintFactory) {
        m_canvas->setCenteredOverlay(m_emptyStageHintFactory());
    } else if (!project.items.isEmpty() && m_canvas->centeredOverlay()) {
        m_canvas->setCenteredOverlay(nullptr);
    }
    layoutOverlays();
}

// Puts the controls in the bottom left corner and the selection overlay in the bottom right. Sizes
// are settled before each move, since the positions are worked out from them.
void EditorCanvas::layoutOverlays()
{
    constexpr int inset = 12;
    const QRect region = rect();
    m_controls->adjustSize();
    m_controls->move(inset, region.height() - inset - m_controls->height());
    // Raising keeps the bar above the canvas, which is a sibling and could otherwise cover it.
    m_controls->raise();
    // Three insets are taken off: left edge, gap between the two, right edge. With a width of 800
    // and a bar of 200, 800 - 36 - 200 leaves 564. With a width of 150 the result would be -86, so
    // it becomes 0. The width is set before adjustSize, so that the new limit can count in the
    // size.
    m_selectionOverlay->setAvailableWidth(std::max(0, region.width() - 3 * inset - m_controls->width()));
    m_selectionOverlay->adjustSize();
    m_selectionOverlay->move(region.width() - inset - m_selectionOverlay->width(),
                             region.height() - inset - m_selectionOverlay->height());
    m_selectionOverlay->raise();
}

// No layout moves the floating controls, so each resize has to place them again.
void EditorCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

} // namespace tarvelo
