/*
 * Creates the inspector and the selection menus, hands both to the editor view and connects them
 * to its controller and production pane. The callbacks hold plain pointers to the editor and the
 * controller, so both must outlive the widgets that call them.
 */
#include "panels/inspector/InspectorPlacement.h"

#include "editor/EditorRootView.h"
#include "panels/SelectionActionsView.h"
#include "panels/inspector/InspectorView.h"

namespace tarvelo {

void installInspector(EditorRootView& editor)
{
    EditorController* controller = &editor.controller();
    auto* inspector = new InspectorView(*controller);
    // A production link opens the production pane on the linked row.
    inspector->setNavigationHandler(
        [root = &editor](const ProductionNavigation& navigation) { root->navigateToProduction(navigation); });
    editor.setInspector(inspector);
    editor.setSelectionActionsView(new SelectionActionsView(
        [controller](rivora::ItemAlignment alignment) { controller->alignSelection(alignment); },
        [controller] { controller->groupSelection(); }, [controller] { controller->ungroupSelection(); }));
}

} // namespace tarvelo
