#pragma once

#include "editor/EditorController.h"
#include "editor/EditorLayout.h"
#include "shell/EditorActions.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace rivora {
class StageCanvasView;
class StageCanvasProxy;
} // namespace rivora

namespace tarvelo {

class DocumentWindow;
class EditorExports;
class Preferences;

// The content of a document window: the symbol library on the left, the
// canvas with the production-data pane below it in the middle, the inspector
// on the right. It owns the window's editing state through its
// EditorController and publishes the window's menu actions.
//
// The side panels and the pane's content are placed into their slots by the
// views that build them (`setSidebar`, `setInspector`, `setProductionDataView`);
// an empty slot stays out of the way.
class EditorRootView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString productionDataVisibleKey = QStringLiteral("editor.isProductionDataVisible");
    static inline const QString productionDataHeightKey = QStringLiteral("editor.productionDataHeight");
    static inline const QString gridLockingKey = QStringLiteral("canvasGridLockingEnabled");

    EditorRootView(DocumentWindow& window, Preferences& preferences, QWidget* parent = nullptr);
    ~EditorRootView() override;

    EditorController& controller() { return *m_controller; }
    // The Export menu, the export runs and the PDF export preview sheet.
    EditorExports& exports() { return *m_exports; }
    rivora::StageCanvasView& canvas() { return *m_canvas; }
    const rivora::StageCanvasProxy& canvasProxy() const;
    Preferences& preferences() { return m_preferences; }
    DocumentWindow& window() { return m_window; }

    // The menu actions of this window at this moment.
    EditorActions editorActions();

    void setSidebar(QWidget* sidebar);
    void setInspector(QWidget* inspector);
    void setProductionDataView(QWidget* view);
    QWidget* sidebarSlot() const;
    QWidget* inspectorSlot() const;

    const EditorColumnState& columns() const { return m_columns; }
    void setSidebarVisible(bool visible);
    void setInspectorVisible(bool visible);
    void toggleInspector();

    bool isProductionDataVisible() const { return m_productionDataVisible; }
    void setProductionDataVisible(bool visible);
    // The pane height the user asked for; the pane shows it clamped to the room there is.
    qreal requestedProductionDataHeight() const { return m_productionDataHeight; }
    void setRequestedProductionDataHeight(qreal height);
    qreal displayedProductionDataHeight() const;

    bool isGridLockingEnabled() const;
    void setGridLockingEnabled(bool enabled);

    void zoomIn();
    void zoomOut();
    void zoomToFit();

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
    QString windowKey(const QString& key) const;
    void storePaneState();

    DocumentWindow& m_window;
    Preferences& m_preferences;
    EditorController* m_controller;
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

    EditorColumnState m_columns;
    bool m_productionDataVisible = true;
    qreal m_productionDataHeight = ProductionPane::defaultHeight;
    std::optional<qreal> m_dragStartHeight;
    qreal m_dragStartY = 0;
    bool m_isShowingAlert = false;
};

} // namespace tarvelo
