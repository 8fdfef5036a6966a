#pragma once

namespace tarvelo {

class EditorRootView;

// Puts the inspector into the editor's inspector column and the Align and
// Group menus over the canvas.
void installInspector(EditorRootView& editor);

} // namespace tarvelo
