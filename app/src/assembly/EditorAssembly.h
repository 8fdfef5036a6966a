#pragma once

#include "editing/EditorActions.h"

#include <QString>

#include <functional>
#include <optional>

class QMainWindow;
class QObject;
class QWidget;

namespace rivora {
struct RivoraProject;
} // namespace rivora

namespace tarvelo {

class ActivationCoordinator;
class EditorCanvas;
class EditorRootView;
class EditorSession;
class EditorWorkspace;
class PersonalSymbolLibrary;
class Preferences;

// What the editor needs of the window that holds it: the editing session of
// its document, the package path that names the stored layout, and the menus
// that show the editor's actions.
class EditorHost {
public:
    virtual ~EditorHost() = default;

    virtual QMainWindow& hostWindow() = 0;
    // The session that owns the window's document; it lives as long as the window.
    virtual EditorSession& session() = 0;
    virtual const std::optional<QString>& filePath() const = 0;
    // Places the editor in the window, which takes it over.
    virtual void setEditorView(QWidget* view) = 0;
    // The menus read the editor's actions through the provider and are told
    // when they changed.
    virtual void setEditorActionsProvider(std::function<EditorActions()> provider) = 0;
    virtual EditorActions editorActions() const = 0;
    virtual void invalidateEditorActions() = 0;
    // Calls `changed` whenever the actions changed, for as long as `context` lives.
    virtual void onEditorActionsChanged(QObject* context, std::function<void()> changed) = 0;

protected:
    EditorHost() = default;
    EditorHost(const EditorHost&) = default;
    EditorHost& operator=(const EditorHost&) = default;
};

// Which side panels an editor window gets.
struct EditorParts {
    // The inspector column and the align and group actions over the canvas.
    bool inspector = true;
    // The symbol library column with its layers; none leaves the column empty.
    PersonalSymbolLibrary* symbolLibrary = nullptr;
    // The onboarding object the window reports its milestones to, and
    // whose Quick Start progress the toolbar shows; none reports nothing.
    ActivationCoordinator* activation = nullptr;
    // Opens a project as a new document window (a template chosen in the
    // gallery); none leaves the gallery's choices without effect.
    std::function<void(const rivora::RivoraProject&)> openProject = {};
};

// Builds the editor of a document window on the window's session: the
// window's layout state and navigation (an `EditorWorkspace`), the canvas,
// the production-data pane, the exports, the toolbar and the side panels
// asked for; wires them to each other through the session, publishes the
// window's menu actions, shows the session's failures in an alert, and
// places the editor in the window. The workspace and the exports belong to
// the returned view.
EditorRootView* assembleEditor(EditorHost& host, Preferences& preferences, const EditorParts& parts = {});

// For the program's own start: what editors will need later is made ready in
// the background (the OpenGL driver the 3D view draws with).
void prepareEditorsInBackground();

// Puts the inspector into the editor's inspector column and the Align and
// Group actions over the canvas.
void installInspector(EditorRootView& root, EditorWorkspace& workspace, EditorCanvas& canvas);

} // namespace tarvelo
