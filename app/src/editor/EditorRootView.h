#pragma once

#include "editing/EditorActions.h"
#include "editing/EditorLayout.h"
#include "editing/ProductionRecords.h"
#include "editor/EditorNavigation.h"
#include "editor/EditorSession.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;

#include <RivoraCanvas/StageCanvas.h>

namespace rivora {
struct SymbolDescriptor;
}

namespace tarvelo {

class CanvasControlBar;
class EditorHost;
class EditorToolbar;
class EditorExports;
class Preferences;
class SelectionOverlay;

// The content of a document window: the symbol library on the left, the
// canvas with the production-data pane below it in the middle, the inspector
// on the right. It owns the window's editing session and publishes the
// window's menu actions; as the views' navigation it shows the pane and the
// columns they ask for.
//
// The side panels, the pane's content and the toolbar are placed into their
// slots by the assembly of the editor window (`setSidebar`, `setInspector`,
// `setProductionDataView`, `setToolbar`); an empty slot stays out of the way.
class EditorRootView final : public QWidget, public EditorNavigation {
    Q_OBJECT

public:
    static inline const QString productionDataVisibleKey = QStringLiteral("editor.isProductionDataVisible");
    static inline const QString productionDataHeightKey = QStringLiteral("editor.productionDataHeight");
    static inline const QString gridLockingKey = QStringLiteral("canvasGridLockingEnabled");

    EditorRootView(EditorHost& window, Preferences& preferences, QWidget* parent = nullptr);
    ~EditorRootView() override;

    EditorSession& session() { return *m_controller; }
    // The Export menu, the export runs and the PDF export preview sheet.
    EditorExports& exports() { return *m_exports; }
    rivora::StageCanvasView& canvas() { return *m_canvas; }
    const rivora::StageCanvasProxy& canvasProxy() const;
    Preferences& preferences() { return m_preferences; }
    EditorHost& window() { return m_window; }

    // The menu actions of this window at this moment.
    EditorActions editorActions();

    void setSidebar(QWidget* sidebar);
    void setInspector(QWidget* inspector);
    void setProductionDataView(QWidget* view);
    // The window's toolbar, which goes when this view goes.
    void setToolbar(EditorToolbar* toolbar);
    // Opens the 3D preview of the project (View > 3D View).
    void setPreview3DPresenter(std::function<void()> present) { m_present3D = std::move(present); }
    QWidget* sidebarSlot() const;
    QWidget* inspectorSlot() const;

    const EditorColumnState& columns() const { return m_columns; }
    void setSidebarVisible(bool visible);
    void setInspectorVisible(bool visible);
    void toggleInspector() override;
    void toggleSymbolLibrary() override;
    void toggleProductionData() override;
    // Shows the pane, at least 260 high, and asks it for its Preflight tab.
    void revealPreflight() override;
    // Shows the pane, at least 300 high, and asks it to reveal one cell.
    void navigateToProduction(const ProductionNavigation& navigation) override;
    // Goes to the row a preflight issue names or, failing that, selects its
    // symbol and focuses the inspector on it.
    void navigateToIssue(const rivora::PreflightIssue& issue) override;
    void showInspector() override { setInspectorVisible(true); }
    EditorPanels visiblePanels() const override { return m_columns.panels; }
    void focusCanvas() override;
    QWidget* dialogParent() override;
    // Selects the symbol alone; none changes nothing.
    void selectRelated(const std::optional<QUuid>& itemID);
    // One undo step "Edit Notes".
    void replaceNotes(const QList<rivora::ProjectNote>& notes);

    // The last requests for the production-data pane, each with a fresh identifier.
    const std::optional<ProductionNavigation>& productionNavigation() const { return m_productionNavigation; }
    const std::optional<QUuid>& preflightSectionRequest() const { return m_preflightRequest; }
    EditorToolbar* toolbar() const;

    bool isProductionDataVisible() const override { return m_productionDataVisible; }
    void setProductionDataVisible(bool visible);
    // The pane height the user asked for; the pane shows it clamped to the room there is.
    qreal requestedProductionDataHeight() const { return m_productionDataHeight; }
    void setRequestedProductionDataHeight(qreal height);
    qreal displayedProductionDataHeight() const;

    bool isGridLockingEnabled() const;
    void setGridLockingEnabled(bool enabled);

    // A double-clicked symbol: selects it alone, shows the inspector and asks
    // it to focus the label field, after a moment (longer when the inspector
    // first had to be shown).
    static constexpr int labelFocusDelayMs = 20;
    static constexpr int labelFocusDelayAfterShowingMs = 350;
    void editItem(const QUuid& itemID);

    // Makes the panel shown over the canvas while the project has no symbol;
    // none shows nothing there.
    void setEmptyStageHintFactory(std::function<QWidget*()> factory);

    // The align and group actions shown over the canvas while several symbols
    // are selected; the editor takes the view over.
    void setSelectionActionsView(QWidget* view);
    CanvasControlBar& canvasControls() { return *m_controls; }
    SelectionOverlay& selectionOverlay() { return *m_selectionOverlay; }

    // A new untitled document holding the project and no images, for opening
    // a template in a window of its own.
    static std::unique_ptr<rivora::RivoraDocument> makeDocument(const rivora::RivoraProject& project);

Q_SIGNALS:
    void columnsChanged();
    void productionDataLayoutChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColumns();
    void layoutProductionPane();
    void showFailure(const QString& message);
    void syncCanvas();
    void syncOverlays();
    void layoutCanvasOverlays();
    QString windowKey(const QString& key) const;
    void storePaneState();

    EditorHost& m_window;
    Preferences& m_preferences;
    EditorSession* m_controller;
    EditorExports* m_exports;
    rivora::StageCanvasView* m_canvas;
    std::shared_ptr<rivora::StageCanvasProxy> m_proxy;

    QSplitter* m_columnsSplitter;
    QStackedWidget* m_sidebarSlot;
    QStackedWidget* m_inspectorSlot;
    QWidget* m_detail;
    QWidget* m_canvasRegion;
    QWidget* m_paneHeader;
    QWidget* m_paneHandle;
    QWidget* m_paneBody;
    QStackedWidget* m_paneSlot;
    QToolButton* m_collapsedBar;
    CanvasControlBar* m_controls;
    SelectionOverlay* m_selectionOverlay;

    EditorColumnState m_columns;
    bool m_productionDataVisible = true;
    qreal m_productionDataHeight = ProductionPane::defaultHeight;
    std::optional<qreal> m_dragStartHeight;
    qreal m_dragStartY = 0;
    bool m_isShowingAlert = false;
    std::optional<ProductionNavigation> m_productionNavigation;
    std::optional<QUuid> m_preflightRequest;
    QPointer<EditorToolbar> m_toolbar;
    std::function<QWidget*()> m_emptyStageHintFactory;
    std::function<void()> m_present3D;
};

} // namespace tarvelo
