#pragma once

#include "editing/EditorLayout.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QSplitter;
class QStackedWidget;
class QToolButton;

namespace tarvelo {

class EditorToolbar;

// The content of a document window, as slots: the symbol library on the
// left, the canvas with the production-data pane below it in the middle, the
// inspector on the right. It lays the slots out as it is told (`showColumns`,
// `showProductionPane`) and reports what the user does to the layout itself:
// the window's width, the pane's collapse and show buttons and its drag
// handle. An empty slot stays out of the way.
//
// The assembly of the editor window places the views into the slots.
class EditorRootView final : public QWidget {
    Q_OBJECT

public:
    explicit EditorRootView(QWidget* parent = nullptr);
    ~EditorRootView() override;

    void setSidebar(QWidget* sidebar);
    void setInspector(QWidget* inspector);
    void setCanvas(QWidget* canvas);
    void setProductionDataView(QWidget* view);
    // The window's toolbar, which goes when this view goes.
    void setToolbar(EditorToolbar* toolbar);
    EditorToolbar* toolbar() const;
    QWidget* sidebarSlot() const;
    QWidget* inspectorSlot() const;

    // Shows the side columns asked for that hold a panel.
    void showColumns(const EditorPanels& panels);
    // Shows the pane at this height, or its collapsed bar.
    void showProductionPane(bool visible, qreal height);
    // The height of the middle column, which the canvas and the pane share.
    qreal detailHeight() const;

Q_SIGNALS:
    void widthChanged(int width);
    // A slot was filled or emptied: the columns are to be shown again.
    void slotsChanged();
    // The pane's collapse button or its collapsed bar was clicked.
    void productionDataVisibilityRequested(bool visible);
    // The pane's handle was dragged to ask for this height.
    void productionDataHeightDragged(qreal height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSplitter* m_columnsSplitter;
    QStackedWidget* m_sidebarSlot;
    QStackedWidget* m_inspectorSlot;
    QWidget* m_detail;
    QStackedWidget* m_canvasSlot;
    QWidget* m_paneHeader;
    QWidget* m_paneHandle;
    QWidget* m_paneBody;
    QStackedWidget* m_paneSlot;
    QToolButton* m_collapsedBar;

    EditorPanels m_panels;
    qreal m_paneHeight = ProductionPane::defaultHeight;
    std::optional<qreal> m_dragStartHeight;
    qreal m_dragStartY = 0;
    QPointer<EditorToolbar> m_toolbar;
};

} // namespace tarvelo
