#pragma once

namespace rivora {

// An alignment guide the canvas shows while symbols move: a line in stage
// millimetres.
struct CanvasAlignmentGuide {
    enum class Axis { vertical, horizontal };

    Axis axis = Axis::vertical;
    double position = 0;  // x of a vertical guide, y of a horizontal one
    double spanStart = 0; // along the other axis
    double spanEnd = 0;   // not less than spanStart

    bool operator==(const CanvasAlignmentGuide&) const = default;
};

} // namespace rivora
