#include "editor/EditorAssembly.h"

#include "editing/PersonalSymbolLibrary.h"
#include "editor/EditorExports.h"
#include "editor/EditorRootView.h"
#include "editor/EditorToolbar.h"
#include "editor/SymbolPickerPopover.h"
#include "panels/AssetLibraryView.h"
#include "panels/LayersPanel.h"
#include "panels/SelectionActionsView.h"
#include "panels/inspector/InspectorView.h"
#include "preview3d/Stage3DPreviewView.h"
#include "production/ProductionDataView.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

namespace tarvelo {

namespace {

// View > 3D View: the preview of the session's project, whose PDF export
// runs through the window's exports.
std::function<void()> preview3DPresenter(EditorRootView& editor)
{
    return [editor = QPointer<EditorRootView>(&editor)] {
        if (!editor) return;
        auto makePDFExport = [exports = QPointer<EditorExports>(&editor->exports())](
                                 const PresentationCapture& capture, QWidget* parent) -> QDialog* {
            if (!exports) return nullptr;
            return exports->makePresentationExport(capture.project, capture.assets, capture.image, parent);
        };
        EditorSession& session = editor->session();
        Stage3DPreviewView* view = Stage3DPreviewView::present(session, std::move(makePDFExport), editor);
        QObject::connect(view, &Stage3DPreviewView::exportCompleted, &session,
                         &EditorSession::reportExportCompleted);
    };
}

} // namespace

void installInspector(EditorRootView& editor)
{
    EditorSession* session = &editor.session();
    auto* inspector = new InspectorView(*session);
    // A production link opens the production pane on the linked row.
    inspector->setNavigationHandler(
        [navigation = static_cast<EditorNavigation*>(&editor)](const ProductionNavigation& row) {
            navigation->navigateToProduction(row);
        });
    editor.setInspector(inspector);
    editor.setSelectionActionsView(new SelectionActionsView(
        [session](rivora::ItemAlignment alignment) { session->alignSelection(alignment); },
        [session] { session->groupSelection(); }, [session] { session->ungroupSelection(); }));
}

EditorRootView* assembleEditor(EditorHost& host, Preferences& preferences, const EditorParts& parts)
{
    auto* editor = new EditorRootView(host, preferences);
    EditorSession& session = editor->session();
    EditorNavigation& navigation = *editor;

    editor->setProductionDataView(makeProductionDataView(session, navigation));
    editor->setPreview3DPresenter(preview3DPresenter(*editor));
    if (parts.inspector) installInspector(*editor);
    if (parts.symbolLibrary) {
        AssetLibraryView* sidebar = makeSymbolLibrary(session, navigation, *parts.symbolLibrary);
        sidebar->setLayersPanel(new LayersPanel(session));
        editor->setSidebar(sidebar);
    }
    host.setEditorView(editor);

    // The window keeps the toolbar only as long as the editor.
    auto* toolbar = new EditorToolbar(*editor, &host.hostWindow());
    if (PersonalSymbolLibrary* library = parts.symbolLibrary) {
        // The picker offers the same favourites, recent symbols and drawings as the library.
        toolbar->setSymbolPickerLibrary(
            {[library] { return library->favorites(); }, [library] { return library->recent(); },
             [](const rivora::SymbolDescriptor& descriptor, int side) {
                 return SymbolLibraryIcon::pixmap(descriptor, side, qApp->devicePixelRatio());
             }});
    }
    host.hostWindow().addToolBar(Qt::TopToolBarArea, toolbar);
    editor->setToolbar(toolbar);
    return editor;
}

} // namespace tarvelo
