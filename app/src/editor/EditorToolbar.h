#pragma once

#include "editing/EditorActions.h"

#include <QToolBar>

#include <functional>
#include <memory>

class QMenu;
class QToolButton;

namespace rivora {
struct SymbolDescriptor;
}

namespace tarvelo {

class EditorNavigation;
class EditorSession;
class SymbolPickerPopover;
struct SymbolPickerLibrary;

// The toolbar of a document window: preflight status, 3D View, Add Symbol,
// Export, Inspector, View and Status, Quick Start. It keeps no state of its
// own beyond which popover is open; its texts follow the session, the
// window's columns and the window's actions, and are rebuilt (`refresh`)
// whenever those change.
class EditorToolbar final : public QToolBar {
    Q_OBJECT

public:
    // `actions` gives the window's menu actions at this moment (3D View, Export).
    EditorToolbar(EditorSession& session, EditorNavigation& navigation,
                  std::function<EditorActions()> actions, QWidget* parent = nullptr);
    ~EditorToolbar() override;

    // Favourites and recent symbols for the picker; none until set.
    void setSymbolPickerLibrary(const SymbolPickerLibrary& library);
    // The number of completed Quick Start steps (0 until set) and the view
    // shown in the Quick Start popover (none until set).
    void setQuickStartProgress(std::function<int()> completedSteps);
    void setQuickStartViewFactory(std::function<QWidget*()> factory);

    QToolButton* preflightButton() const { return m_preflight; }
    QToolButton* view3DButton() const { return m_view3D; }
    QToolButton* addSymbolButton() const { return m_addSymbol; }
    QToolButton* exportButton() const { return m_export; }
    QToolButton* inspectorButton() const { return m_inspector; }
    QToolButton* viewAndStatusButton() const { return m_viewAndStatus; }
    QToolButton* quickStartButton() const { return m_quickStart; }
    // The symbol picker, made when it is first wanted.
    SymbolPickerPopover& symbolPicker();
    bool isChecklistPresented() const;
    // Shows the Quick Start checklist below its button; one already shown
    // stays as it is.
    void presentChecklist();

    // The View and Status menu as it would show now.
    QMenu* viewAndStatusMenu() const;

public Q_SLOTS:
    // Reads the editor's state again: titles, help texts, icons.
    void refresh();

private:
    void presentSymbolPicker(bool presented);
    void toggleChecklist();
    void fillExportMenu();
    void fillViewAndStatusMenu();
    void replacePicker(const SymbolPickerLibrary& library);
    void makePicker();
    // A symbol picked in the picker: closes the picker, adds the symbol,
    // then gives the keyboard focus back to the canvas.
    void pickSymbol(const rivora::SymbolDescriptor& descriptor);

    EditorSession& m_session;
    EditorNavigation& m_navigation;
    std::function<EditorActions()> m_actions;
    QToolButton* m_preflight;
    QToolButton* m_view3D;
    QToolButton* m_addSymbol;
    QToolButton* m_export;
    QToolButton* m_inspector;
    QToolButton* m_viewAndStatus;
    QToolButton* m_quickStart;
    QMenu* m_exportMenu;
    QMenu* m_viewMenu;
    SymbolPickerPopover* m_picker = nullptr;
    std::unique_ptr<SymbolPickerLibrary> m_pickerLibrary;
    QWidget* m_checklist = nullptr;
    std::function<int()> m_completedSteps;
    std::function<QWidget*()> m_quickStartFactory;
};

} // namespace tarvelo
