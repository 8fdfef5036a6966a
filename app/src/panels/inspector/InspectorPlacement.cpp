#include "panels/inspector/InspectorPlacement.h"

#include "editor/EditorRootView.h"
#include "panels/inspector/InspectorView.h"
#include "panels/SelectionActionsView.h"

namespace tarvelo {

void installInspector(EditorRootView& editor)
{
    EditorController* controller = &editor.controller();
    editor.setInspector(new InspectorView(*controller));
    editor.setSelectionActionsView(new SelectionActionsView(
        [controller](rivora::ItemAlignment alignment) { controller->alignSelection(alignment); },
        [controller] { controller->groupSelection(); }, [controller] { controller->ungroupSelection(); }));
}

} // namespace tarvelo
