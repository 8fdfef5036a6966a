#pragma once

#include <QToolBar>

#include <functional>

class QMenu;
class QToolButton;

namespace tarvelo {

class EditorRootView;
class SymbolPickerPopover;
struct SymbolPickerLibrary;

// The toolbar of a document window: preflight status, 3D View, Add Symbol,
// Export, Inspector, View and Status, Quick Start. It keeps no state of its
// own beyond which popover is open; its texts follow the editor's state and
// are rebuilt whenever that changes.
class EditorToolbar final : public QToolBar {
    Q_OBJECT

public:
    EditorToolbar(EditorRootView& editor, QWidget* parent = nullptr);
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
    SymbolPickerPopover& symbolPicker() const { return *m_picker; }
    bool isChecklistPresented() const;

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

    EditorRootView& m_editor;
    QToolButton* m_preflight;
    QToolButton* m_view3D;
    QToolButton* m_addSymbol;
    QToolButton* m_export;
    QToolButton* m_inspector;
    QToolButton* m_viewAndStatus;
    QToolButton* m_quickStart;
    QMenu* m_exportMenu;
    QMenu* m_viewMenu;
    SymbolPickerPopover* m_picker;
    QWidget* m_checklist = nullptr;
    std::function<int()> m_completedSteps;
    std::function<QWidget*()> m_quickStartFactory;
};

} // namespace tarvelo
