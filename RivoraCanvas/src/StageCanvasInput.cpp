/*
 * Turns mouse, keyboard, wheel, pinch and drop events into selection changes, gestures and calls
 * to the owner. A press picks one gesture (pan, handle drag, move or marquee), drag updates its
 * preview, and release reports the result and clears the state. The items in m_project are not
 * edited here: previews live in m_dragOffset and m_transformedItems, and finished edits go out
 * through callbacks such as onMoveItems. m_mouseDownPoint marks a gesture under way; while it is
 * set, zooming, scrolling and the context menu are held back.
 */
#include "CanvasGeometry.h"
#include "CanvasSnapResolver.h"

#include <RivoraCanvas/CanvasDropPayload.h>
#include <RivoraCanvas/CanvasGroupTransform.h>
#include <RivoraCanvas/CanvasZoom.h>
#include <RivoraCanvas/StageCanvas.h>
#include <RivoraCore/RivoraGeometry.h>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace rivora {

namespace {

// Ctrl stands for the command key, Alt for the option key.
constexpr Qt::KeyboardModifier commandModifier = Qt::ControlModifier;
constexpr Qt::KeyboardModifier optionModifier = Qt::AltModifier;

// The angle of `point` about `centre` in degrees, in the view's y-down space.
double pointerAngle(const QPointF& point, const QPointF& centre)
{
    // With y pointing down, growing angles turn clockwise on screen: straight right of the centre
    // is 0, straight below is 90 and straight above is -90.
    return std::atan2(point.y() - centre.y(), point.x() - centre.x()) * 180 / std::numbers::pi;
}

double roundedToFifteen(double degrees)
{
    // Rounds to the nearest multiple of 15: 22 becomes 15 and 23 becomes 30.
    return 15 * std::round(degrees / 15);
}

StageCanvasView::Cursor cursorForCorner(StageCanvasView::ResizeCorner corner)
{
    using Corner = StageCanvasView::ResizeCorner;
    // Opposite corners lie on the same diagonal, so they share a cursor.
    return corner == Corner::topLeft || corner == Corner::bottomRight ? StageCanvasView::Cursor::nwseResize
                                                                      : StageCanvasView::Cursor::neswResize;
}

StageCanvasView::Cursor cursorForHandle(const StageCanvasView::TransformHandle& handle)
{
    if (handle.kind == StageCanvasView::TransformHandle::Kind::rotation)
        return StageCanvasView::Cursor::rotation;
    return cursorForCorner(handle.corner);
}

} // namespace

// MARK: - Selection helpers

void StageCanvasView::changeSelection(const QSet<QUuid>& selection)
{
    setSelection(selection);
    // The owner gets m_selection rather than the argument, so it sees what the view holds after
    // setSelection.
    if (onSelectionChange) canvas::callOwner(onSelectionChange, m_selection);
}

// Clears every gesture except panning, whose flag is ended by cancelOperation and release
// themselves. Callers that report a result must copy the ids, offset or transformed items first,
// because they are emptied here. The selection is left alone.
void StageCanvasView::resetGesture()
{
    m_mouseDownPoint.reset();
    m_latestPoint.reset();
    m_isMovingSelection = false;
    m_isDuplicatingSelection = false;
    m_isMarqueeSelecting = false;
    m_dragOffset = StagePoint::zero();
    m_movingItemIDs.clear();
    m_activeGuides.clear();
    m_transformedItems.clear();
    m_interaction.reset();
    // The picture of the plot kept for the drag is of no use after it; the
    // next one is prepared once the plot has settled.
    m_background = {};
    schedulePreparation();
}

bool StageCanvasView::cancelOperation()
{
    if (m_isPanning) {
        // A cancelled pan returns to the offset it had at the press. Space is disarmed along with
        // it.
        setPanOffset(m_panStartOffset);
        m_isPanning = false;
        m_isSpacePressed = false;
        m_mouseDownPoint.reset();
        m_latestPoint.reset();
        setCursorShape(Cursor::arrow);
        update();
        refreshCursorRegions();
        return true;
    }
    if (m_interaction || m_isMovingSelection || m_isMarqueeSelecting) {
        // m_dragButton stays set, so the moves and the release that follow still belong to the
        // cancelled drag. They do no harm: drag returns without a press point, and release finds
        // no gesture to report.
        resetGesture();
        setCursorShape(Cursor::arrow);
        update();
        return true;
    }
    return false;
}

// MARK: - Pointer

void StageCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (m_dragButton != Qt::NoButton) return; // a second button during a drag
    if (event->button() == Qt::LeftButton || (event->button() == Qt::RightButton && m_isSpacePressed)) {
        // A right press while Space is held pans like any other press; without
        // Space it is left to the context-menu event.
        m_dragButton = event->button();
        press(event->position(), event->modifiers(), 1);
        return;
    }
    event->ignore();
}

void StageCanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so it has to start a gesture itself.
    // Otherwise a quick second press and drag would do nothing.
    if (m_dragButton != Qt::NoButton) return;
    if (event->button() == Qt::LeftButton || (event->button() == Qt::RightButton && m_isSpacePressed)) {
        m_dragButton = event->button();
        press(event->position(), event->modifiers(), event->button() == Qt::LeftButton ? 2 : 1);
        return;
    }
    event->ignore();
}

void StageCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragButton == Qt::NoButton) {
        // Hovering: the cursor follows the handle regions.
        m_hoverPoint = event->position();
        setCursorShape(regionCursor(event->position()));
        return;
    }
    m_hoverPoint = event->position();
    drag(event->position(), event->modifiers());
}

void StageCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragButton == Qt::NoButton || event->button() != m_dragButton) {
        event->ignore();
        return;
    }
    // Freed before release runs, so that the owner's callbacks made from there find no button
    // held.
    m_dragButton = Qt::NoButton;
    release(event->position(), event->modifiers());
}

void StageCanvasView::leaveEvent(QEvent* event)
{
    m_hoverPoint.reset();
    QWidget::leaveEvent(event);
}

// The order of the tests decides what a press means: an armed Space pans wherever the pointer is,
// then come the handles of the selection, then the item under the pointer, and last the empty
// stage, which starts a marquee.
void StageCanvasView::press(const QPointF& point, Qt::KeyboardModifiers modifiers, int clickCount)
{
    setFocus(Qt::MouseFocusReason);
    m_mouseDownPoint = point;
    m_latestPoint = point;
    m_dragOffset = StagePoint::zero();
    m_movingItemIDs.clear();
    m_isDuplicatingSelection = false;
    m_activeGuides.clear();

    if (m_isSpacePressed) {
        m_isPanning = true;
        m_panStartOffset = m_panOffset;
        m_isMovingSelection = false;
        m_isMarqueeSelecting = false;
        m_interaction.reset();
        m_transformedItems.clear();
        setCursorShape(Cursor::closedHand);
        refreshCursorRegions();
        return;
    }
    // Without a press point the drag events that follow are ignored, so a press outside the
    // content area starts nothing.
    if (!canvas::containsInclusive(contentRect(), point)) {
        m_mouseDownPoint.reset();
        m_latestPoint.reset();
        return;
    }
    if (const std::optional<SelectionFrame> frame = selectionFrame()) {
        // A handle can lie over an item, so it is tested first. Grabbing one leaves the selection
        // as it is.
        if (const std::optional<TransformHandle> handle = hitHandle(point, frame->rect)) {
            startHandleDrag(*frame, *handle, point);
            return;
        }
    }

    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const std::optional<PlotItem> item = hitItem(point);
    if (!item) {
        // With Shift the old selection is kept, because release then adds the marquee's hits to
        // it.
        if (!shift) changeSelection({});
        m_isMovingSelection = false;
        m_movingItemIDs.clear();
        m_isMarqueeSelecting = true;
        update();
        return;
    }
    if (clickCount == 2 && !shift) {
        // A double click narrows the selection to this one item, even where clickTargetIDs would
        // name more. The press point and flags are cleared before the callback, so the release
        // that follows has no gesture to finish.
        if (m_selection != QSet<QUuid>{item->id}) changeSelection({item->id});
        m_mouseDownPoint.reset();
        m_latestPoint.reset();
        m_isMovingSelection = false;
        m_isMarqueeSelecting = false;
        update();
        if (onDoubleClickItem) canvas::callOwner(onDoubleClickItem, item->id);
        return;
    }

    const QSet<QUuid> targets = clickTargetIDs(*item);
    if (shift) {
        QSet<QUuid> next = m_selection;
        // Shift toggles the targets as a unit. They are removed when all of them are selected; if
        // A and B are targets and just A is selected, B is added instead.
        if (m_selection.contains(targets))
            next.subtract(targets);
        else
            next.unite(targets);
        changeSelection(next);
    } else if (!(m_selection.contains(item->id) && m_selection.contains(targets))) {
        // Reached when some of the targets are not yet selected. A press on targets that already
        // are keeps the whole selection, so several symbols can be dragged by any one of them.
        changeSelection(targets);
    }

    if (!m_canEdit || item->isLocked) {
        m_isMovingSelection = false;
    } else {
        m_isMovingSelection = canSelectItem(m_project, *item);
        if (m_isMovingSelection) {
            // The set is fixed at the press, so a selection change during the drag does not alter
            // what moves. It holds just the editable part of the selection.
            const QList<QUuid> ids = editableSelectedIDs();
            m_movingItemIDs = QSet<QUuid>(ids.cbegin(), ids.cend());
            m_isDuplicatingSelection = modifiers.testFlag(optionModifier);
        }
    }
    m_isMarqueeSelecting = false;
    // The picture under the moving symbols is drawn while the first frames
    // show the last one in its place.
    if (m_isMovingSelection) requestBackground(dragBackgroundKey());
    update();
}

void StageCanvasView::drag(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    if (!m_mouseDownPoint) return;
    m_latestPoint = point;
    if (m_isPanning) {
        // Counts from the pan at the press, not from the last event. Pointer travel beyond the
        // limit is therefore not lost, and moving back retraces the same path.
        setPanOffset(clampedPanOffset(m_panStartOffset + (point - *m_mouseDownPoint)));
        update();
        refreshCursorRegions();
        return;
    }
    if (m_interaction) {
        // Each event starts again from the items stored at the press, so rounding does not add up
        // and a modifier pressed or let go midway takes effect at once.
        updateTransformedItems(*m_interaction, modifiers, point);
        if (const auto* resize = std::get_if<ResizeInteraction>(&*m_interaction))
            setCursorShape(cursorForCorner(resize->corner));
        else if (const auto* groupResize = std::get_if<GroupResizeInteraction>(&*m_interaction))
            setCursorShape(cursorForCorner(groupResize->corner));
        else
            setCursorShape(Cursor::rotation);
        update();
        return;
    }
    if (m_isMovingSelection) {
        // The option key at the latest drag event decides between move and duplicate.
        m_isDuplicatingSelection = modifiers.testFlag(optionModifier);
        const StageViewport vp = viewport();
        const StagePoint now = vp.stagePoint(point);
        const StagePoint start = vp.stagePoint(*m_mouseDownPoint);
        // The snap distance is 8 screen pixels converted to stage units: at a scale of 2 it is 4.
        // Ctrl bypasses snapping, the grid included. When duplicating, the originals stay where
        // they are, so they too serve as lines to snap to.
        const CanvasSnapResolver::Resolution resolution = CanvasSnapResolver::resolve(
            m_project, m_movingItemIDs, m_gridSnappingEnabled, modifiers.testFlag(commandModifier),
            m_isDuplicatingSelection, {now.x - start.x, now.y - start.y}, 8 / vp.scale());
        // An offset that is not finite never reaches the drawing or the owner.
        if (std::isfinite(resolution.offset.x) && std::isfinite(resolution.offset.y)) {
            // When the check fails, the last finite offset and its guides stay in place.
            m_dragOffset = resolution.offset;
            m_activeGuides = resolution.guides;
        }
    }
    update();
}

void StageCanvasView::release(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    // Space is not touched here: while it is still armed the next press pans again, and
    // updateCursor shows the open hand.
    if (m_isPanning) {
        m_isPanning = false;
        m_mouseDownPoint.reset();
        m_latestPoint.reset();
        updateCursor(point);
        refreshCursorRegions();
        return;
    }
    if (m_interaction && !m_transformedItems.isEmpty() && m_canEdit) {
        // A handle that was clicked but changed nothing compares equal to the items at the press,
        // so the owner is not called.
        if (m_transformedItems != interactionItems() && onTransformItems) {
            const QList<PlotItem> transformed = m_transformedItems;
            resetGesture();
            canvas::callOwner(onTransformItems, transformed);
        }
    } else if (m_isMovingSelection && m_canEdit && (m_dragOffset.x != 0 || m_dragOffset.y != 0)) {
        // Copied out because resetGesture clears these members. The reset comes before the
        // callback so that a project the owner updates in it is not drawn with the old drag offset
        // on top.
        const QSet<QUuid> ids = m_movingItemIDs;
        const StagePoint offset = m_dragOffset;
        const bool duplicate = m_isDuplicatingSelection;
        resetGesture();
        if (duplicate) {
            if (onDuplicateItems) canvas::callOwner(onDuplicateItems, ids, offset);
        } else if (onMoveItems) {
            canvas::callOwner(onMoveItems, ids, offset);
        }
    } else if (m_isMarqueeSelecting && m_mouseDownPoint && m_latestPoint) {
        const StageViewport vp = viewport();
        // Clipped to the content area, so items outside it cannot be picked by a marquee that runs
        // past its edge.
        const std::optional<QRectF> marquee =
            canvas::intersection(canvas::spannedRect(*m_mouseDownPoint, *m_latestPoint), contentRect());
        QSet<QUuid> hits;
        if (marquee) {
            // An overlap is enough for a hit; the item need not lie wholly inside the marquee.
            for (const PlotItem& item : std::as_const(m_project.items))
                if (canSelectItem(m_project, item) && canvas::intersection(vp.screenRect(item), *marquee))
                    hits.insert(item.id);
        }
        resetGesture();
        // The hits are gathered before the reset, which drops the two points the marquee is made
        // from.
        changeSelection(modifiers.testFlag(Qt::ShiftModifier) ? QSet<QUuid>(m_selection).unite(hits) : hits);
    }
    // Covers the paths that reported nothing, such as a click on a symbol that did not move it.
    resetGesture();
    updateCursor(point);
    update();
}

void StageCanvasView::updateCursor(const QPointF& point)
{
    Cursor cursor = Cursor::arrow;
    // Space outranks the handles here as it does in press, so the cursor shows what a press would
    // do.
    if (m_isSpacePressed || m_isPanning) {
        cursor = m_isPanning ? Cursor::closedHand : Cursor::openHand;
    } else if (const std::optional<SelectionFrame> frame = selectionFrame()) {
        if (const std::optional<TransformHandle> handle = hitHandle(point, frame->rect))
            cursor = cursorForHandle(*handle);
    }
    setCursorShape(cursor);
}

// MARK: - Handles

QList<PlotItem> StageCanvasView::interactionItems() const
{
    if (!m_interaction) return {};
    return std::visit(
        [](const auto& interaction) -> QList<PlotItem> {
            using T = std::decay_t<decltype(interaction)>;
            // Gives the items as they were at the press, not the preview. The single kinds store
            // one item and the group kinds a list, so a further kind without an items member would
            // fail to compile here.
            if constexpr (std::is_same_v<T, ResizeInteraction> || std::is_same_v<T, RotateInteraction>)
                return {interaction.item};
            else
                return interaction.items;
        },
        *m_interaction);
}

void StageCanvasView::startHandleDrag(const SelectionFrame& frame, const TransformHandle& handle,
                                      const QPointF& point)
{
    const StageViewport vp = viewport();
    const bool isRotation = handle.kind == TransformHandle::Kind::rotation;
    if (!frame.isGroup) {
        const PlotItem& item = frame.items.first();
        if (isRotation) {
            const QPointF centre = vp.screenPoint(item.position);
            // Stores the pointer's angle less the item's own rotation, so that grabbing the handle
            // does not make the item jump. For an item at 30 degrees and a pointer straight right
            // this is 0 + 90 - 30 = 60, and the unmoved pointer later gives back 0 + 90 - 60 = 30.
            m_interaction = RotateInteraction{item, pointerAngle(point, centre) + 90 - item.rotationDegrees};
        } else {
            m_interaction = ResizeInteraction{item, handle.corner};
        }
    } else {
        // The pivot is kept for the whole drag. A group frame must hold at least one item, since
        // bounds gives nothing for an empty list.
        const StagePoint centre = CanvasGroupTransform::bounds(frame.items)->center();
        if (isRotation)
            m_interaction =
                GroupRotateInteraction{frame.items, centre, pointerAngle(point, vp.screenPoint(centre)) + 90};
        else
            m_interaction = GroupResizeInteraction{frame.items, centre, vp.stagePoint(point), handle.corner};
    }
    setCursorShape(cursorForHandle(handle));
    // The preview starts as the unchanged originals, which release compares against.
    m_transformedItems = interactionItems();
    m_isMovingSelection = false;
    m_isMarqueeSelecting = false;
    requestBackground(dragBackgroundKey());
    update();
}

void StageCanvasView::updateTransformedItems(const TransformInteraction& interaction,
                                             Qt::KeyboardModifiers modifiers, const QPointF& point)
{
    const StageViewport vp = viewport();
    const bool snapsAngle = !modifiers.testFlag(optionModifier);
    if (const auto* resize = std::get_if<ResizeInteraction>(&interaction)) {
        const QRectF r = vp.screenRect(resize->item);
        QPointF anchor;
        // The corner opposite the dragged one is the fixed point of the resize.
        switch (resize->corner) {
        case ResizeCorner::topLeft:
            anchor = {r.right(), r.bottom()};
            break;
        case ResizeCorner::topRight:
            anchor = {r.left(), r.bottom()};
            break;
        case ResizeCorner::bottomLeft:
            anchor = {r.right(), r.top()};
            break;
        case ResizeCorner::bottomRight:
            anchor = {r.left(), r.top()};
            break;
        }
        // Sizes are absolute distances in screen pixels, at least 16. Dragging past the anchor
        // does not mirror the item, because sx and sy below depend on the corner and not on the
        // pointer.
        qreal w = std::max<qreal>(std::abs(point.x() - anchor.x()), 16);
        qreal h = std::max<qreal>(std::abs(point.y() - anchor.y()), 16);
        if (!modifiers.testFlag(Qt::ShiftModifier)) {
            qreal ratio = resize->item.size.width / resize->item.size.height;
            // The negated test also replaces a ratio that is not a number, as from 0 / 0, and
            // keeps the division below away from zero.
            if (!(ratio >= 0.01)) ratio = 0.01;
            // Shortens the side that is too long for the ratio. With ratio 2, 100 by 80 becomes
            // 100 by 50; with ratio 1 it becomes 80 by 80. The shorter side may thus end below 16
            // pixels.
            if (ratio < w / h)
                w = h * ratio;
            else
                h = w / ratio;
        }
        const qreal sx =
            resize->corner == ResizeCorner::topLeft || resize->corner == ResizeCorner::bottomLeft ? -1 : 1;
        const qreal sy =
            resize->corner == ResizeCorner::topLeft || resize->corner == ResizeCorner::topRight ? -1 : 1;
        PlotItem copy = resize->item;
        // The position is the item's centre, so it lies half the new size away from the anchor,
        // towards the dragged corner.
        copy.position = vp.stagePoint(QPointF(anchor.x() + sx * w / 2, anchor.y() + sy * h / 2));
        copy.size = {w / vp.scale(), h / vp.scale()};
        m_transformedItems = {copy};
    } else if (const auto* rotate = std::get_if<RotateInteraction>(&interaction)) {
        double angle = pointerAngle(point, vp.screenPoint(rotate->item.position)) + 90 - rotate->startAngle;
        // The angle is the item's new rotation as a whole, so rounding lands on multiples of 15
        // whatever the rotation was before.
        if (snapsAngle) angle = roundedToFifteen(angle);
        PlotItem copy = rotate->item;
        copy.rotationDegrees = CanvasGroupTransform::normalizedDegrees(angle);
        m_transformedItems = {copy};
    } else if (const auto* groupRotate = std::get_if<GroupRotateInteraction>(&interaction)) {
        double angle =
            pointerAngle(point, vp.screenPoint(groupRotate->center)) + 90 - groupRotate->startAngle;
        // Here the angle is the turn since the press, not a final rotation. Rounding applies to
        // that turn, so an item at 7 degrees in a group turned by 15 ends at 22.
        if (snapsAngle) angle = roundedToFifteen(angle);
        m_transformedItems = CanvasGroupTransform::rotated(
            groupRotate->items, CanvasGroupTransform::normalizedDegrees(angle), groupRotate->center);
    } else if (const auto* groupResize = std::get_if<GroupResizeInteraction>(&interaction)) {
        const double factor =
            CanvasGroupTransform::scaleFactor(groupResize->start, vp.stagePoint(point), groupResize->center);
        // The 10 is the side length, in stage units, below which scaled does not let the group's
        // smallest side shrink.
        m_transformedItems =
            CanvasGroupTransform::scaled(groupResize->items, factor, groupResize->center, 10);
    }
}

// MARK: - Keyboard

void StageCanvasView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space) {
        // Space pressed during a move, marquee or handle drag is swallowed, so that gesture does
        // not turn into a pan.
        if (m_mouseDownPoint && !m_isPanning) return;
        m_isSpacePressed = true;
        setCursorShape(m_isPanning ? Cursor::closedHand : Cursor::openHand);
        refreshCursorRegions();
        return;
    }
    // Has to come before the next test, which swallows all other keys while panning.
    if (key == Qt::Key_Escape && m_isPanning) {
        cancelOperation();
        return;
    }
    if (m_isPanning || m_isSpacePressed) return;

    // The standard clipboard keys, as the edit menu would send them.
    if (event->matches(QKeySequence::Copy)) {
        // The key counts as handled even when the action is disabled, so it does not travel on to
        // the parent widget. Copying works without editing rights because this comes before the
        // m_canEdit test.
        if (isEditActionEnabled(CanvasEditAction::copy)) copy();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (isEditActionEnabled(CanvasEditAction::cut)) cut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        if (isEditActionEnabled(CanvasEditAction::paste)) paste();
        return;
    }

    // Everything below, select all and Escape included, needs editing rights; otherwise the key
    // goes to the base class.
    if (!m_canEdit) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_A && event->modifiers().testFlag(commandModifier)) {
        selectAll();
        return;
    }
    const QList<QUuid> editable = editableSelectedIDs();
    const QSet<QUuid> ids(editable.cbegin(), editable.cend());
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (!ids.isEmpty() && onDeleteItems) canvas::callOwner(onDeleteItems, ids);
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        // Shift gives the finer step, 10 instead of 100. These moves go to the owner directly,
        // without snapping.
        const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 100;
        StagePoint offset;
        if (key == Qt::Key_Left) offset = {-step, 0};
        if (key == Qt::Key_Right) offset = {step, 0};
        if (key == Qt::Key_Up) offset = {0, -step};
        if (key == Qt::Key_Down) offset = {0, step};
        if (!ids.isEmpty() && onMoveItems) canvas::callOwner(onMoveItems, ids, offset);
        return;
    }
    if (key == Qt::Key_Escape) {
        // A drag under way goes on with its own symbols.
        changeSelection({});
        return;
    }
    QWidget::keyPressEvent(event);
}

void StageCanvasView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held key repeats as release and press pairs; only the real release disarms.
    if (event->isAutoRepeat()) return;
    m_isSpacePressed = false;
    setCursorShape(m_isPanning ? Cursor::closedHand : Cursor::arrow);
    refreshCursorRegions();
}

void StageCanvasView::selectAll()
{
    QSet<QUuid> ids;
    // Asks canEditItem, whereas the marquee asks canSelectItem, so the two can choose differently.
    for (const PlotItem& item : std::as_const(m_project.items))
        if (canEditItem(m_project, item)) ids.insert(item.id);
    changeSelection(ids);
}

void StageCanvasView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    endPanOnFocusLoss();
}

void StageCanvasView::endPanOnFocusLoss()
{
    // Once focus is gone the release of Space may go to another widget, and an armed state left
    // behind would turn the next press into a pan. Other drags go on.
    if (m_isPanning) cancelOperation();
    m_isSpacePressed = false;
    setCursorShape(Cursor::arrow);
    refreshCursorRegions();
}

bool StageCanvasView::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        endPanOnFocusLoss();
    } else if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change since the last event, so 0.1 takes a zoom of 1.5
            // to 1.65.
            magnify(gesture->value(), gesture->position());
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// MARK: - Scroll and pinch

void StageCanvasView::wheelEvent(QWheelEvent* event)
{
    // Touchpads report pixels, wheels report eighths of a degree (120 a notch).
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    if (event->modifiers().testFlag(commandModifier)) {
        if (!m_mouseDownPoint) {
            const qreal rate = precise ? 0.005 : 0.05;
            // The exponential makes equal steps up and down cancel out: one notch up multiplies by
            // about 1.051, one down by about 0.951. During a gesture the event is used up without
            // zooming.
            applyAnchoredZoom(m_zoomFactor * std::exp(rate * delta.y()), event->position());
        }
        return;
    }
    if (canPanByScrolling()) {
        if (!m_mouseDownPoint) {
            // Touchpad deltas are already pixels; a wheel notch moves the plot by 10.
            const qreal m = precise ? 1 : 10;
            setPanOffset(clampedPanOffset(m_panOffset + delta * m));
            update();
            refreshCursorRegions();
        }
        return;
    }
    event->ignore();
}

void StageCanvasView::magnify(qreal magnification, const QPointF& point)
{
    if (m_mouseDownPoint) return;
    applyAnchoredZoom(m_zoomFactor * (1 + magnification), point);
}

void StageCanvasView::applyAnchoredZoom(qreal zoom, const QPointF& point)
{
    const qreal next = CanvasZoom::clamped(zoom);
    if (next == m_zoomFactor) return;
    // The unpanned centre and the old factor have to be read before setZoomFactor changes them,
    // since anchoredPan needs the geometry from before the zoom.
    const QPointF unpannedCentre = viewportWithPan({}).stageRect().center();
    const QPointF pan = CanvasZoom::anchoredPan(m_panOffset, point - unpannedCentre, m_zoomFactor, next);
    // Raised just for the call to setZoomFactor, so code reached from there can tell an anchored
    // zoom from other changes. The pan is set afterwards.
    m_isApplyingAnchoredZoom = true;
    setZoomFactor(next);
    m_isApplyingAnchoredZoom = false;
    setPanOffset(clampedPanOffset(pan));
    update();
    refreshCursorRegions();
    if (onZoomChange) canvas::callOwner(onZoomChange, next);
}

bool StageCanvasView::canPanByScrolling() const
{
    const QRectF stage = viewportWithPan({}).stageRect();
    // One axis that overflows its space is enough. The header's height is taken off, with 0 as the
    // floor for a widget lower than its header.
    return CanvasZoom::panLimit(stage.width(), width(), margin) > 0 ||
           CanvasZoom::panLimit(stage.height(), std::max<qreal>(height() - headerHeight, 0), margin) > 0;
}

// MARK: - Drops

bool StageCanvasView::acceptsDrag(const QMimeData* data) const
{
    // Looks at editing rights and the prefix alone; the length of the text is checked at the drop.
    return m_canEdit && data && data->hasText() && data->text().startsWith(CanvasDropPayload::prefix);
}

bool StageCanvasView::updateDropPoint(const QMimeData* data, const QPointF& point)
{
    bool acceptable = false;
    if (acceptsDrag(data) && canvas::containsInclusive(contentRect(), point)) {
        const StagePoint stage = viewport().stagePoint(point);
        // The stage is centred on the origin, so a width of 400 accepts x from -200 to 200.
        acceptable = std::abs(stage.x) <= m_project.stage.size.width / 2 &&
                     std::abs(stage.y) <= m_project.stage.size.height / 2;
    }
    if (acceptable)
        m_dropPoint = point;
    else
        m_dropPoint.reset();
    update();
    return acceptable;
}

StagePoint StageCanvasView::gridRounded(const StagePoint& point) const
{
    const double spacing = m_project.stage.gridSpacingMillimeters;
    // A spacing of 1 or less, or one that is not finite, falls back to whole units. With spacing
    // 5, 12 goes to 10 and 13 to 15. Moves differ: the snap resolver rounds them to half the
    // spacing.
    const double g = spacing > 1 && std::isfinite(spacing) ? spacing : 1;
    return {g * std::round(point.x / g), g * std::round(point.y / g)};
}

void StageCanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Accepted as a kind of drag even beside the stage, so that the moves that
    // follow arrive; the drop itself checks the position again.
    updateDropPoint(event->mimeData(), event->position());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void StageCanvasView::dragMoveEvent(QDragMoveEvent* event)
{
    if (updateDropPoint(event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void StageCanvasView::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropPoint.reset();
    update();
}

void StageCanvasView::dropEvent(QDropEvent* event)
{
    bool accepted = false;
    if (m_canEdit && updateDropPoint(event->mimeData(), event->position())) {
        const QString text = event->mimeData()->text();
        // The limit counts the whole text, prefix included.
        if (text.size() <= CanvasDropPayload::maximumLength) {
            const QString payload = text.mid(CanvasDropPayload::prefix.size());
            StagePoint position = viewport().stagePoint(event->position());
            if (m_gridSnappingEnabled) position = gridRounded(position);
            // The owner's answer decides whether the source sees the drop as accepted; without a
            // handler it is refused.
            accepted = onDropSymbol ? canvas::callOwner(onDropSymbol, payload, position) : false;
        }
    }
    m_dropPoint.reset();
    update();
    if (accepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// MARK: - Context menu and edit actions

void StageCanvasView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = contextMenuAt(event->pos())) menu->popup(event->globalPos());
    // Accepted even when there is no menu, so that the event does not go on to the parent widget.
    event->accept();
}

QMenu* StageCanvasView::contextMenuAt(const QPointF& point)
{
    if (m_mouseDownPoint || m_isPanning || !canvas::containsInclusive(contentRect(), point)) return nullptr;
    setFocus(Qt::PopupFocusReason);
    CanvasContextTarget target;
    if (const std::optional<PlotItem> item = hitItem(point)) {
        const QSet<QUuid> targets = clickTargetIDs(*item);
        // A click on a symbol outside the selection selects its targets first, so the menu acts on
        // what lies under the pointer. Inside the selection all of it is kept.
        if (!m_selection.contains(targets)) changeSelection(targets);
        target = CanvasContextItems{m_selection};
    } else {
        StagePoint stage = viewport().stagePoint(point);
        // Decided before rounding, which could carry a point near the edge across it.
        const bool onStage = std::abs(stage.x) <= m_project.stage.size.width / 2 &&
                             std::abs(stage.y) <= m_project.stage.size.height / 2;
        if (m_gridSnappingEnabled) stage = gridRounded(stage);
        target = CanvasContextEmpty{onStage ? std::optional<StagePoint>(stage) : std::nullopt};
    }
    return contextMenuProvider ? canvas::callOwner(contextMenuProvider, target) : nullptr;
}

void StageCanvasView::copy()
{
    if (!m_selection.isEmpty() && onCopy) canvas::callOwner(onCopy);
}

void StageCanvasView::cut()
{
    // Checked again here because this can be called without going through the key handler.
    if (m_canEdit && !editableSelectedIDs().isEmpty() && onCut) canvas::callOwner(onCut);
}

void StageCanvasView::paste()
{
    // The empty position tells the owner that no place was chosen.
    if (m_canEdit && onPaste) canvas::callOwner(onPaste, std::optional<StagePoint>());
}

bool StageCanvasView::isEditActionEnabled(CanvasEditAction action) const
{
    switch (action) {
    case CanvasEditAction::copy:
        return !m_selection.isEmpty();
    case CanvasEditAction::cut:
        return m_canEdit && !editableSelectedIDs().isEmpty();
    case CanvasEditAction::paste:
        // Without a canPaste callback pasting counts as disabled.
        return m_canEdit && canPaste && canvas::callOwner(canPaste);
    case CanvasEditAction::selectAll:
        return !m_project.items.isEmpty();
    }
    return true;
}

} // namespace rivora
