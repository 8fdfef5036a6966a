#pragma once

#include <QtGlobal>

#include <optional>

namespace tarvelo {

// How much room the editor window has; narrower windows hide side columns.
enum class EditorWidthClass { compact, regular, expansive };

// Which side columns are shown.
struct EditorPanels {
    bool sidebarVisible = true;
    bool inspectorVisible = true;

    bool operator==(const EditorPanels&) const = default;
};

// The side columns as the width classes rule them, with the choice the user
// made while the window was wide, so that widening the window brings it back.
struct EditorColumnState {
    EditorWidthClass widthClass = EditorWidthClass::expansive;
    EditorPanels panels;
    std::optional<EditorPanels> panelsBeforeCompact;

    // Moves to the class of `width`; a width that is not finite and positive,
    // or one of the current class, changes nothing. Returns whether anything changed.
    bool applyWidth(qreal width);
    // The user shows or hides a column; a remembered pair follows the choice.
    void setSidebarVisible(bool visible);
    void setInspectorVisible(bool visible);
    // Shows or hides the inspector, making room for it in narrow windows.
    // Returns true when the production-data pane should collapse as well.
    bool toggleInspector();

    bool operator==(const EditorColumnState&) const = default;
};

EditorWidthClass widthClassFor(qreal width);

// The production-data pane below the canvas.
namespace ProductionPane {

inline constexpr qreal minimumCanvasHeight = 320;
inline constexpr qreal minimumHeight = 180;
inline constexpr qreal dividerHeight = 30;
inline constexpr qreal defaultHeight = 240;
inline constexpr qreal accessibilityStep = 40;

// The tallest pane a detail column of `availableHeight` allows (at least the minimum).
qreal upperHeight(qreal availableHeight);
// The height shown for the requested height.
qreal displayedHeight(qreal availableHeight, qreal requestedHeight);
// The requested height after dragging the handle by `translation` (negative is up)
// from a pane that was `startHeight` high.
qreal draggedHeight(qreal availableHeight, qreal startHeight, qreal translation);
// The requested height after one step of the keyboard or accessibility adjustment.
qreal steppedHeight(qreal availableHeight, qreal requestedHeight, bool increment);
// The requested height when a link from the inspector reveals a record.
qreal heightForNavigation(qreal requestedHeight);

} // namespace ProductionPane

} // namespace tarvelo
