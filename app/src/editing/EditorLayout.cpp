/*
 * Decides which side columns fit the window and how tall the pane below the canvas may be. Width
 * changes pass through applyWidth, which acts only when the width class changes; the setters carry
 * user choices into both the current and the remembered panels. The pane functions keep no state
 * and share upperHeight as their ceiling.
 */
#include "editing/EditorLayout.h"

#include <algorithm>
#include <cmath>

namespace tarvelo {

EditorWidthClass widthClassFor(qreal width)
{
    if (width < 980) return EditorWidthClass::compact;
    if (width < 1120) return EditorWidthClass::regular;
    return EditorWidthClass::expansive;
}

bool EditorColumnState::applyWidth(qreal width)
{
    if (!std::isfinite(width) || width <= 0) return false;
    const EditorWidthClass next = widthClassFor(width);
    if (next == widthClass) return false;

    // Saved only on leaving expansive, before widthClass is overwritten, so moving between compact
    // and regular cannot replace the wide choice with columns hidden for lack of room.
    if (widthClass == EditorWidthClass::expansive) panelsBeforeCompact = panels;
    widthClass = next;
    switch (next) {
    case EditorWidthClass::compact:
        panels = {.sidebarVisible = false, .inspectorVisible = false};
        break;
    case EditorWidthClass::expansive:
        if (panelsBeforeCompact) {
            panels = *panelsBeforeCompact;
            panelsBeforeCompact.reset();
        }
        break;
    case EditorWidthClass::regular:
        if (panelsBeforeCompact) panels.sidebarVisible = panelsBeforeCompact->sidebarVisible;
        panels.inspectorVisible = false;
        break;
    }
    return true;
}

void EditorColumnState::setSidebarVisible(bool visible)
{
    panels.sidebarVisible = visible;
    if (panelsBeforeCompact) panelsBeforeCompact->sidebarVisible = visible;
}

void EditorColumnState::setInspectorVisible(bool visible)
{
    panels.inspectorVisible = visible;
    if (panelsBeforeCompact) panelsBeforeCompact->inspectorVisible = visible;
}

bool EditorColumnState::toggleInspector()
{
    if (panels.inspectorVisible) {
        setInspectorVisible(false);
        return false;
    }
    setInspectorVisible(true);
    if (widthClass == EditorWidthClass::expansive) return false;
    // Only the sidebar's current visibility gives way; the remembered choice stays.
    panels.sidebarVisible = false;
    return widthClass == EditorWidthClass::compact;
}

namespace ProductionPane {

qreal upperHeight(qreal availableHeight)
{
    const qreal room = availableHeight - minimumCanvasHeight - dividerHeight;
    // With 600 available the room is 250; with 400 it is 50, so 180 is returned and the canvas
    // gets less than its minimum.
    return room >= minimumHeight ? room : minimumHeight; // a NaN room fails the test too
}

qreal displayedHeight(qreal availableHeight, qreal requestedHeight)
{
    // A NaN request fails the comparison and becomes the minimum.
    const qreal wanted = requestedHeight > minimumHeight ? requestedHeight : minimumHeight;
    return std::min(upperHeight(availableHeight), wanted);
}

qreal draggedHeight(qreal availableHeight, qreal startHeight, qreal translation)
{
    return std::min(upperHeight(availableHeight), std::max(startHeight - translation, minimumHeight));
}

qreal steppedHeight(qreal availableHeight, qreal requestedHeight, bool increment)
{
    // Steps start from the height shown: with 600 available, a request of 500 shows 250, and one
    // step down gives 210.
    const qreal shown = displayedHeight(availableHeight, requestedHeight);
    const qreal next = shown + (increment ? accessibilityStep : -accessibilityStep);
    // The clamp bounds stay ordered because upperHeight is at least minimumHeight.
    return std::clamp(next, minimumHeight, upperHeight(availableHeight));
}

qreal heightForNavigation(qreal requestedHeight)
{
    return requestedHeight <= 300 ? 300 : requestedHeight;
}

} // namespace ProductionPane

} // namespace tarvelo
