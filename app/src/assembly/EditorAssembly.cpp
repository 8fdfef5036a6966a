#include "assembly/EditorAssembly.h"

#include "editing/LayerOrder.h"
#include "editing/PersonalSymbolLibrary.h"
#include "editor/EditorCanvas.h"
#include "editor/EditorExports.h"
#include "editor/EditorRootView.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWorkspace.h"
#include "editor/SymbolPickerPopover.h"
#include "onboarding/ActivationViews.h"
#include "onboarding/FirstRunViews.h"
#include "panels/AssetLibraryView.h"
#include "panels/LayersPanel.h"
#include "panels/SelectionActionsView.h"
#include "panels/inspector/InspectorView.h"
#include "preview3d/OpenGLWarmUp.h"
#include "preview3d/Stage3DPreviewView.h"
#include "production/ProductionDataView.h"
#include "services/ActivationCoordinator.h"
#include "session/EditorSession.h"
#include "theme/FailureAlert.h"

#include <RivoraCanvas/StageCanvas.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>

#include <memory>
#include <optional>

namespace tarvelo {

namespace {

// View > 3D View: the preview of the session's project, whose PDF export
// runs through the window's exports.
std::function<void()> preview3DPresenter(EditorSession& session, EditorExports& exports, QWidget& parent,
                                         ActivationCoordinator* activation)
{
    return [session = QPointer<EditorSession>(&session), exports = QPointer<EditorExports>(&exports),
            parent = QPointer<QWidget>(&parent), activation = QPointer<ActivationCoordinator>(activation)] {
        if (!session || !parent) return;
        auto makePDFExport = [exports](const PresentationCapture& capture, QWidget* owner) -> QDialog* {
            if (!exports) return nullptr;
            return exports->makePresentationExport(capture.project, capture.assets, capture.image, owner);
        };
        Stage3DPreviewView* view = Stage3DPreviewView::present(*session, std::move(makePDFExport), parent);
        QObject::connect(view, &Stage3DPreviewView::exportCompleted, session,
                         &EditorSession::reportExportCompleted);
        if (activation)
            QObject::connect(view, &Stage3DPreviewView::shareImageCopied, activation,
                             [activation](const QString& dedupeKey) {
                                 activation->record(ActivationEvent::shareImageCopied, {}, dedupeKey);
                             });
    };
}

// The menu actions of the window at this moment: the session's edits, the
// canvas's clipboard keys, the exports and the window's columns.
EditorActions editorActions(EditorSession& session, rivora::StageCanvasView& canvasView,
                            EditorExports& exports, EditorWorkspace& workspace,
                            const std::function<void()>& present3D,
                            const std::function<void()>& showQuickStart)
{
    using rivora::CanvasEditAction;
    EditorActions actions;
    QUndoStack* stack = session.undoStack();
    const rivora::RivoraProject& project = session.project();
    actions.undo = [stack] { stack->undo(); };
    actions.redo = [stack] { stack->redo(); };
    actions.canUndo = stack->canUndo();
    actions.canRedo = stack->canRedo();
    actions.undoActionName = stack->undoText();
    actions.redoActionName = stack->redoText();
    const QPointer<rivora::StageCanvasView> canvas = &canvasView;
    const auto canvasAction = [canvas](CanvasEditAction action, void (rivora::StageCanvasView::*run)()) {
        return [canvas, action, run] {
            if (canvas && canvas->isEditActionEnabled(action)) (canvas->*run)();
        };
    };
    actions.copy = canvasAction(CanvasEditAction::copy, &rivora::StageCanvasView::copy);
    actions.cut = canvasAction(CanvasEditAction::cut, &rivora::StageCanvasView::cut);
    actions.paste = canvasAction(CanvasEditAction::paste, &rivora::StageCanvasView::paste);
    actions.selectAll = canvasAction(CanvasEditAction::selectAll, &rivora::StageCanvasView::selectAll);
    actions.canCopy = canvas->isEditActionEnabled(CanvasEditAction::copy);
    actions.canCut = canvas->isEditActionEnabled(CanvasEditAction::cut);
    actions.canPaste = canvas->isEditActionEnabled(CanvasEditAction::paste);
    actions.canSelectAll = canvas->isEditActionEnabled(CanvasEditAction::selectAll);
    EditorSession* editor = &session;
    actions.showSymbolPicker = [editor] { editor->setSymbolPickerPresented(true); };
    actions.duplicateSelection = [editor] { editor->duplicateSelection(); };
    actions.deleteSelection = [editor] { editor->deleteSelection(); };
    actions.rotateSelection = [editor] { editor->rotateSelection(); };
    actions.flipSelection = [editor](bool horizontally) { editor->flipSelection(horizontally); };
    actions.toggleLockSelection = [editor] { editor->toggleLockSelection(); };
    actions.alignSelection = [editor](rivora::ItemAlignment alignment) { editor->alignSelection(alignment); };
    actions.groupSelection = [editor] { editor->groupSelection(); };
    actions.ungroupSelection = [editor] { editor->ungroupSelection(); };
    actions.hasSelection = !session.selection().isEmpty();
    actions.layers = orderedLayers(project.layers);
    actions.moveSelectionToLayer = [editor](const QUuid& id) { editor->moveSelectionToLayer(id); };
    actions.zoomIn = [editor] { editor->zoomIn(); };
    actions.zoomOut = [editor] { editor->zoomOut(); };
    actions.zoomToFit = [editor] { editor->zoomToFit(); };
    actions.canZoomIn = session.zoom() < EditorSession::maximumZoom;
    actions.canZoomOut = session.zoom() > EditorSession::minimumZoom;
    actions.canExportInputList = !project.inputs.isEmpty();
    actions.canExportMonitorMixes = !project.monitorMixes.isEmpty();
    actions.canExportProductionData = session.hasProductionData();
    exports.publish(actions);
    actions.toggleInspector = [workspace = &workspace] { workspace->toggleInspector(); };
    if (present3D) actions.show3DView = present3D;
    if (showQuickStart) actions.showQuickStart = showQuickStart;
    return actions;
}

// The session's failures show in the window's "Operation Failed" alert, one
// at a time; a failure while one is up waits its turn.
void installFailureAlert(EditorSession& session, QWidget& window, QObject& context)
{
    const auto showing = std::make_shared<bool>(false);
    QObject::connect(&session, &EditorSession::failed, &context,
                     [window = &window, showing](const QString& message) {
                         if (*showing) return;
                         *showing = true;
                         const std::unique_ptr<QMessageBox> box(
                             makeFailureAlert(window, QStringLiteral("Operation Failed"), message));
                         box->setObjectName(QStringLiteral("operationFailedAlert"));
                         box->setWindowModality(Qt::WindowModal);
                         box->exec();
                         *showing = false;
                     });
}

// The window's milestones go to the onboarding object, and the toolbar shows
// its Quick Start progress.
void installActivation(EditorSession& session, EditorHost& host, EditorToolbar& toolbar,
                       ActivationCoordinator& activation)
{
    toolbar.setQuickStartProgress([activation = &activation] { return activation->completedStepCount(); });
    toolbar.setQuickStartViewFactory(
        [activation = &activation]() -> QWidget* { return new ActivationChecklistView(*activation); });
    QObject::connect(&activation, &ActivationCoordinator::completedStepsChanged, &toolbar,
                     &EditorToolbar::refresh);
    QObject::connect(
        &session, &EditorSession::activationMilestone, &activation,
        [activation = &activation](const QString& step, const QString& event, const QString& key) {
            const auto stepCase = rivora::fromRawValue<ActivationStep>(step);
            if (!stepCase) return;
            activation->complete(*stepCase, rivora::fromRawValue<ActivationEvent>(event),
                                 key.isEmpty() ? std::nullopt : std::optional<QString>(key));
        });
    QObject::connect(&session, &EditorSession::exportCompleted, &activation,
                     &ActivationCoordinator::recordExportCompleted);
    // Reported when the window opens and then only when the summary changes,
    // not on every edit.
    struct Summary {
        bool hasProductionData = false;
        bool hasItems = false;
        int actionablePreflightCount = 0;
        bool operator==(const Summary&) const = default;
    };
    const auto reportSummary = [session = &session, activation = &activation,
                                last = std::make_shared<std::optional<Summary>>()] {
        const Summary summary{session->hasProductionData(), !session->project().items.isEmpty(),
                              session->actionablePreflightCount()};
        if (*last == summary) return;
        *last = summary;
        activation->recordProjectSummary(summary.hasProductionData, summary.hasItems,
                                         summary.actionablePreflightCount);
    };
    QObject::connect(&session, &EditorSession::projectChanged, &activation, reportSummary);
    activation.recordAppOpened();
    reportSummary();
    // The analytics question, once, over the window as soon as it shows and
    // no other question waits for an answer; only its two answers close it.
    if (!activation.hasAnalyticsChoice())
        QTimer::singleShot(0, &toolbar, [window = &host.hostWindow(), activation = QPointer(&activation)] {
            AnalyticsConsentView::whenNoQuestionIsOpen(window, [window, activation] {
                if (activation) AnalyticsConsentView::present(*activation, window);
            });
        });
}

// The hint over an empty stage and the template gallery it leads to. A
// chosen entry opens as a document of its own, made afresh for it.
void installFirstRunViews(EditorSession& session_, EditorCanvas& canvas, EditorHost& host,
                          const EditorParts& parts)
{
    EditorSession* session = &session_;
    canvas.setEmptyStageHintFactory([session] {
        auto* hint = new EmptyStageHint(true);
        QObject::connect(hint, &EmptyStageHint::browseSymbolsRequested, session,
                         [session] { session->setSymbolPickerPresented(true); });
        QObject::connect(hint, &EmptyStageHint::chooseTemplateRequested, session,
                         [session] { session->setTemplateGalleryPresented(true); });
        return hint;
    });
    QObject::connect(session, &EditorSession::templateGalleryPresentedChanged, &canvas,
                     [session, window = &host.hostWindow(), openProject = parts.openProject,
                      activation = QPointer<ActivationCoordinator>(parts.activation)](bool presented) {
                         if (!presented) return;
                         TemplateGalleryView* gallery = TemplateGalleryView::present(
                             window, [openProject, activation](const TemplateGalleryEntry& entry) {
                                 if (!openProject) return;
                                 openProject(entry.makeProject());
                                 if (!activation) return;
                                 if (entry.templateID)
                                     activation->recordTemplateOpened(*entry.templateID);
                                 else
                                     activation->recordExampleOpened();
                             });
                         QObject::connect(gallery, &QDialog::finished, session,
                                          [session] { session->setTemplateGalleryPresented(false); });
                     });
}

} // namespace

void installInspector(EditorRootView& root, EditorWorkspace& workspace, EditorCanvas& canvas)
{
    EditorSession* session = &workspace.session();
    auto* inspector = new InspectorView(*session);
    // A production link opens the production pane on the linked row.
    inspector->setNavigationHandler(
        [navigation = static_cast<EditorNavigation*>(&workspace)](const ProductionNavigation& row) {
            navigation->navigateToProduction(row);
        });
    root.setInspector(inspector);
    canvas.setSelectionActionsView(new SelectionActionsView(
        [session](rivora::ItemAlignment alignment) { session->alignSelection(alignment); },
        [session] { session->groupSelection(); }, [session] { session->ungroupSelection(); }));
}

EditorRootView* assembleEditor(EditorHost& host, Preferences& preferences, const EditorParts& parts)
{
    EditorSession& session = host.session();
    auto* root = new EditorRootView;
    // The layout state comes first: it sets the session's grid locking, which the canvas starts from.
    auto* workspace = new EditorWorkspace(
        session, *root, preferences, [host = &host] { return host->filePath(); }, &host.hostWindow());
    EditorNavigation& navigation = *workspace;
    auto* canvas = new EditorCanvas(session, navigation);
    root->setCanvas(canvas);
    workspace->setCanvasFocus([canvas = QPointer<EditorCanvas>(canvas)] {
        if (canvas) canvas->focusCanvas();
    });
    auto* exports = new EditorExports(session, host.hostWindow(), preferences, root);
    installFailureAlert(session, host.hostWindow(), *root);

    root->setProductionDataView(makeProductionDataView(session, navigation));
    if (parts.inspector) installInspector(*root, *workspace, *canvas);
    installFirstRunViews(session, *canvas, host, parts);
    if (parts.symbolLibrary) {
        AssetLibraryView* sidebar = makeSymbolLibrary(session, navigation, *parts.symbolLibrary);
        sidebar->setLayersPanel(new LayersPanel(session));
        root->setSidebar(sidebar);
    }

    // The window's menus read the actions here and hear when they changed.
    // The canvas follows the session first, so that its clipboard keys are
    // up to date when the menus ask.
    const std::function<void()> present3D = preview3DPresenter(session, *exports, *root, parts.activation);
    // Help > Quick Start opens the toolbar's checklist, which exists only
    // with the onboarding object; the toolbar is made below.
    const auto quickStartToolbar = std::make_shared<QPointer<EditorToolbar>>();
    std::function<void()> showQuickStart;
    if (parts.activation)
        showQuickStart = [quickStartToolbar] {
            if (EditorToolbar* toolbar = *quickStartToolbar) toolbar->presentChecklist();
        };
    // The window may outlive this view when another view replaces it.
    host.setEditorActionsProvider([session = QPointer<EditorSession>(&session),
                                   canvas = QPointer<EditorCanvas>(canvas), exports = QPointer(exports),
                                   workspace = QPointer(workspace), present3D, showQuickStart] {
        if (!session || !canvas || !exports || !workspace) return EditorActions{};
        return editorActions(*session, canvas->view(), *exports, *workspace, present3D, showQuickStart);
    });
    const auto invalidate = [host = &host] { host->invalidateEditorActions(); };
    QObject::connect(&session, &EditorSession::projectChanged, root, invalidate);
    QObject::connect(&session, &EditorSession::selectionChanged, root, invalidate);
    QObject::connect(&session, &EditorSession::zoomChanged, root, invalidate);
    QObject::connect(workspace, &EditorWorkspace::columnsChanged, root, invalidate);
    host.setEditorView(root);

    // The window keeps the toolbar only as long as the editor.
    auto* toolbar = new EditorToolbar(
        session, navigation, [host = &host] { return host->editorActions(); }, &host.hostWindow());
    *quickStartToolbar = toolbar;
    host.onEditorActionsChanged(toolbar, [toolbar] { toolbar->refresh(); });
    if (PersonalSymbolLibrary* library = parts.symbolLibrary) {
        // The picker offers the same favourites, recent symbols and drawings as the library.
        toolbar->setSymbolPickerLibrary(
            {[library] { return library->favorites(); }, [library] { return library->recent(); },
             [](const rivora::SymbolDescriptor& descriptor, int side) {
                 return SymbolLibraryIcon::pixmap(descriptor, side, qApp->devicePixelRatio());
             }});
    }
    host.hostWindow().addToolBar(Qt::TopToolBarArea, toolbar);
    root->setToolbar(toolbar);
    if (parts.activation) installActivation(session, host, *toolbar, *parts.activation);
    return root;
}

void prepareEditorsInBackground()
{
    warmUpOpenGLSoon();
}

} // namespace tarvelo
