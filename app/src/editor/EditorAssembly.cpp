/*
 * Puts one editor window together: the root view comes first, then its panes, sidebar and toolbar,
 * and last the onboarding that reports on them. Optional parts that are not set leave out the
 * views built on them. The views are joined here through the session, the navigation interface and
 * callbacks. Some callbacks hold guarded pointers and check them; others capture plain pointers,
 * so what they point to has to live as long as the view that calls them.
 */
#include "editor/EditorAssembly.h"

#include "editing/PersonalSymbolLibrary.h"
#include "editor/EditorExports.h"
#include "editor/EditorRootView.h"
#include "editor/EditorToolbar.h"
#include "editor/SymbolPickerPopover.h"
#include "onboarding/ActivationCoordinator.h"
#include "onboarding/ActivationViews.h"
#include "onboarding/FirstRunViews.h"
#include "panels/AssetLibraryView.h"
#include "panels/LayersPanel.h"
#include "panels/SelectionActionsView.h"
#include "panels/inspector/InspectorView.h"
#include "preview3d/Stage3DPreviewView.h"
#include "production/ProductionDataView.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace tarvelo {

namespace {

// View > 3D View: the preview of the session's project, whose PDF export
// runs through the window's exports.
std::function<void()> preview3DPresenter(EditorRootView& editor, ActivationCoordinator* activation)
{
    // The presenter may be called after the window has gone, so it holds guarded pointers and then
    // does nothing.
    return [editor = QPointer<EditorRootView>(&editor),
            activation = QPointer<ActivationCoordinator>(activation)] {
        if (!editor) return;
        auto makePDFExport = [exports = QPointer<EditorExports>(&editor->exports())](
                                 const PresentationCapture& capture, QWidget* parent) -> QDialog* {
            // The exports are guarded separately, since this runs when the preview asks for a PDF
            // and not when it opens; without them it gets no dialog.
            if (!exports) return nullptr;
            return exports->makePresentationExport(capture.project, capture.assets, capture.image, parent);
        };
        EditorSession& session = editor->session();
        Stage3DPreviewView* view = Stage3DPreviewView::present(session, std::move(makePDFExport), editor);
        QObject::connect(view, &Stage3DPreviewView::exportCompleted, &session,
                         &EditorSession::reportExportCompleted);
        // Without onboarding the preview works the same and the copied image is simply not
        // recorded. As the receiver, the object also ends the connection when it is destroyed.
        if (activation)
            QObject::connect(view, &Stage3DPreviewView::shareImageCopied, activation,
                             [activation](const QString& dedupeKey) {
                                 activation->record(ActivationEvent::shareImageCopied, {}, dedupeKey);
                             });
    };
}

// The window's milestones go to the onboarding object, and the toolbar shows
// its Quick Start progress.
void installActivation(EditorRootView& editor, EditorToolbar& toolbar, ActivationCoordinator& activation)
{
    EditorSession& session = editor.session();
    // The toolbar asks for the count through this plain pointer, so the onboarding object has to
    // outlive the toolbar. The change signal connected below makes it ask again.
    toolbar.setQuickStartProgress([activation = &activation] { return activation->completedStepCount(); });
    toolbar.setQuickStartViewFactory(
        [activation = &activation]() -> QWidget* { return new ActivationChecklistView(*activation); });
    QObject::connect(&activation, &ActivationCoordinator::completedStepsChanged, &toolbar,
                     &EditorToolbar::refresh);
    QObject::connect(
        &session, &EditorSession::activationMilestone, &activation,
        [activation = &activation](const QString& step, const QString& event, const QString& key) {
            // Step and event arrive as raw text. An unknown step drops the whole milestone,
            // whereas the result for the event is passed on unchecked, and an empty key is passed
            // as none.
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
    // The last summary sits behind a shared pointer because connect stores a copy of this lambda
    // while the original is called directly below. With a value of its own, each copy would
    // compare against a different summary and report the first one twice.
    const auto reportSummary = [session = &session, activation = &activation,
                                last = std::make_shared<std::optional<Summary>>()] {
        const Summary summary{session->hasProductionData(), !session->project().items.isEmpty(),
                              session->actionablePreflightCount()};
        // An empty optional equals no summary, so the first call always reports.
        if (*last == summary) return;
        *last = summary;
        activation->recordProjectSummary(summary.hasProductionData, summary.hasItems,
                                         summary.actionablePreflightCount);
    };
    QObject::connect(&session, &EditorSession::projectChanged, &activation, reportSummary);
    // The opening is recorded before the first summary, which is then reported directly rather
    // than waiting for a project change.
    activation.recordAppOpened();
    reportSummary();
    // The analytics question, once, over the window as soon as it shows;
    // only its two answers close it.
    if (!activation.hasAnalyticsChoice())
        QTimer::singleShot(0, &editor, [editor = &editor, activation = QPointer(&activation)] {
            // Runs from the event loop, after the current call has returned. The editor as context
            // cancels it if the editor is destroyed first, and the onboarding object is checked on
            // its own.
            if (activation) AnalyticsConsentView::present(*activation, &editor->window().hostWindow());
        });
}

// The hint over an empty stage and the template gallery it leads to. A
// chosen entry opens as a document of its own, made afresh for it.
void installFirstRunViews(EditorRootView& editor, EditorHost& host, const EditorParts& parts)
{
    EditorSession* session = &editor.session();
    editor.setEmptyStageHintFactory([session] {
        auto* hint = new EmptyStageHint(true);
        // The hint's buttons only set a flag on the session. The gallery is opened by the
        // connection below, which answers the flag's signal, so other code that sets the flag
        // opens it too.
        QObject::connect(hint, &EmptyStageHint::browseSymbolsRequested, session,
                         [session] { session->setSymbolPickerPresented(true); });
        QObject::connect(hint, &EmptyStageHint::chooseTemplateRequested, session,
                         [session] { session->setTemplateGalleryPresented(true); });
        return hint;
    });
    QObject::connect(session, &EditorSession::templateGalleryPresentedChanged, &editor,
                     [session, window = &host.hostWindow(), openProject = parts.openProject,
                      activation = QPointer<ActivationCoordinator>(parts.activation)](bool presented) {
                         // The signal also comes with false when the closing gallery resets the
                         // flag, and that must not open another one.
                         if (!presented) return;
                         TemplateGalleryView* gallery = TemplateGalleryView::present(
                             window, [openProject, activation](const TemplateGalleryEntry& entry) {
                                 // Without a way to open projects the chosen entry does nothing
                                 // and is not recorded as opened either.
                                 if (!openProject) return;
                                 openProject(entry.makeProject());
                                 if (!activation) return;
                                 // An entry with a template identifier counts as a template, one
                                 // without as an example.
                                 if (entry.templateID)
                                     activation->recordTemplateOpened(*entry.templateID);
                                 else
                                     activation->recordExampleOpened();
                             });
                         // Resets the flag whether the gallery was accepted or rejected, so the
                         // session does not go on saying it is shown.
                         QObject::connect(gallery, &QDialog::finished, session,
                                          [session] { session->setTemplateGalleryPresented(false); });
                     });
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
    editor->setPreview3DPresenter(preview3DPresenter(*editor, parts.activation));
    if (parts.inspector) installInspector(*editor);
    installFirstRunViews(*editor, host, parts);
    // Without a symbol library there is no sidebar, and so no layers panel either, since the panel
    // sits inside it.
    if (parts.symbolLibrary) {
        AssetLibraryView* sidebar = makeSymbolLibrary(session, navigation, *parts.symbolLibrary);
        sidebar->setLayersPanel(new LayersPanel(session));
        editor->setSidebar(sidebar);
    }
    host.setEditorView(editor);

    // The window keeps the toolbar only as long as the editor.
    auto* toolbar = new EditorToolbar(
        session, navigation, [host = &host] { return host->editorActions(); }, &host.hostWindow());
    host.onEditorActionsChanged(toolbar, [toolbar] { toolbar->refresh(); });
    // The library is captured as a plain pointer and read at each call, so the picker sees later
    // changes, and the library has to outlive the toolbar.
    if (PersonalSymbolLibrary* library = parts.symbolLibrary) {
        // The picker offers the same favourites, recent symbols and drawings as the library.
        toolbar->setSymbolPickerLibrary(
            {[library] { return library->favorites(); }, [library] { return library->recent(); },
             [](const rivora::SymbolDescriptor& descriptor, int side) {
                 // The application's ratio is the highest among the screens, so the drawings stay
                 // sharp on each of them.
                 return SymbolLibraryIcon::pixmap(descriptor, side, qApp->devicePixelRatio());
             }});
    }
    host.hostWindow().addToolBar(Qt::TopToolBarArea, toolbar);
    editor->setToolbar(toolbar);
    // Comes last because it needs the finished toolbar and sends its first reports straight away.
    if (parts.activation) installActivation(*editor, *toolbar, *parts.activation);
    return editor;
}

} // namespace tarvelo
