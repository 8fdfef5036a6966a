/*
 * Builds the widget tree of the editor window's content and turns the user's layout gestures into
 * signals. A splitter holds three columns, and the middle one stacks the canvas, the pane's header
 * bar, the pane's body and a bar that stands in for the pane while it is collapsed. Views placed
 * into the slots become owned by them, and filling a side slot applies the last requested column
 * visibility again. A drag on the grip or a click on a collapse control changes nothing here: it
 * emits a request, and the layout moves once the receiver calls showProductionPane.
 */
#include "editor/EditorRootView.h"

#include "editor/EditorToolbar.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvelo {

namespace {

// Bounds of the sidebar column in pixels, shared by the constructor and by setSidebar, which fits
// the minimum to the content between them.
constexpr int sidebarMinimumWidth = 190;
constexpr int sidebarMaximumWidth = 280;

// The grip in the middle of the pane's header bar: a short capsule that
// drags the pane taller or shorter.
class PaneHandle final : public QWidget {
public:
    // The grip only paints itself and sets the cursor. Its mouse events are handled in
    // EditorRootView::eventFilter, which needs the pane's height and the view's signals.
    explicit PaneHandle(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("productionDataResizeHandle"));
        setCursor(Qt::SizeVerCursor);
        setToolTip(QStringLiteral("Resize production data"));
        setAccessibleName(QStringLiteral("Resize production data"));
        // Fills the header between the title and the collapse button, so a drag can start well
        // outside the small capsule that is painted.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = palette().color(QPalette::PlaceholderText);
        color.setAlphaF(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Centred 56 by 4 capsule: in a 300 by 30 grip it covers x 122 to 178 and y 13 to 17.
        const QRectF capsule(width() / 2.0 - 28, height() / 2.0 - 2, 56, 4);
        painter.drawRoundedRect(capsule, 2, 2);
    }
};

QLabel* paneTitle(QWidget* parent)
{
    auto* title = new QLabel(QStringLiteral("Production Data"), parent);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

} // namespace

EditorRootView::EditorRootView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("editorRootView"));

    // Columns: sidebar | detail (canvas over pane) | inspector.
    m_columnsSplitter = new QSplitter(Qt::Horizontal, this);
    m_columnsSplitter->setObjectName(QStringLiteral("editorColumns"));
    // Without this a splitter drag could squeeze a column to nothing while m_panels still says it
    // is shown.
    m_columnsSplitter->setChildrenCollapsible(false);
    m_sidebarSlot = new QStackedWidget;
    m_sidebarSlot->setObjectName(QStringLiteral("sidebarSlot"));
    m_sidebarSlot->setMinimumWidth(sidebarMinimumWidth);
    m_sidebarSlot->setMaximumWidth(sidebarMaximumWidth);
    m_inspectorSlot = new QStackedWidget;
    m_inspectorSlot->setObjectName(QStringLiteral("inspectorSlot"));
    m_inspectorSlot->setMinimumWidth(220);
    m_inspectorSlot->setMaximumWidth(320);

    m_detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);

    m_canvasSlot = new QStackedWidget;
    m_canvasSlot->setObjectName(QStringLiteral("canvasSlot"));
    // The canvas takes the stretch below, so it gives up height as the pane grows. This minimum
    // keeps the layout from shrinking it further.
    m_canvasSlot->setMinimumHeight(int(ProductionPane::minimumCanvasHeight));
    detailLayout->addWidget(m_canvasSlot, 1);

    // The expanded pane: a header bar with the grip and the collapse button, then the content.
    m_paneHeader = new QWidget;
    m_paneHeader->setObjectName(QStringLiteral("productionDataHeader"));
    m_paneHeader->setFixedHeight(int(ProductionPane::dividerHeight));
    m_paneHeader->setAutoFillBackground(true);
    auto* header = new QHBoxLayout(m_paneHeader);
    header->setContentsMargins(10, 0, 10, 0);
    header->setSpacing(10);
    header->addWidget(paneTitle(m_paneHeader));
    m_paneHandle = new PaneHandle(m_paneHeader);
    // Routes the grip's mouse events through eventFilter, where the resize drag is tracked.
    m_paneHandle->installEventFilter(this);
    header->addWidget(m_paneHandle, 1);
    auto* collapse = new QToolButton(m_paneHeader);
    collapse->setObjectName(QStringLiteral("collapseProductionData"));
    collapse->setArrowType(Qt::DownArrow);
    collapse->setAutoRaise(true);
    collapse->setFixedSize(28, 28);
    collapse->setToolTip(QStringLiteral("Collapse production data"));
    collapse->setAccessibleName(QStringLiteral("Collapse production data"));
    // Asks for the pane to be hidden. The header and body stay as they are until
    // showProductionPane(false, ...) is called.
    connect(collapse, &QToolButton::clicked, this,
            [this] { Q_EMIT productionDataVisibilityRequested(false); });
    header->addWidget(collapse);
    detailLayout->addWidget(m_paneHeader);

    m_paneBody = new QWidget;
    auto* body = new QVBoxLayout(m_paneBody);
    body->setContentsMargins(0, 0, 0, 0);
    m_paneSlot = new QStackedWidget;
    m_paneSlot->setObjectName(QStringLiteral("productionDataSlot"));
    body->addWidget(m_paneSlot);
    detailLayout->addWidget(m_paneBody);

    // Takes the place of the header and body while the pane is hidden. It has the same fixed
    // height as the header, so the strip keeps its size when the pane collapses.
    m_collapsedBar = new QToolButton;
    m_collapsedBar->setObjectName(QStringLiteral("showProductionData"));
    m_collapsedBar->setText(QStringLiteral("Production Data"));
    m_collapsedBar->setToolTip(QStringLiteral("Show production data"));
    m_collapsedBar->setAccessibleName(QStringLiteral("Show production data"));
    m_collapsedBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_collapsedBar->setAutoRaise(true);
    m_collapsedBar->setFixedHeight(int(ProductionPane::dividerHeight));
    m_collapsedBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_collapsedBar->setText(QStringLiteral("Production Data        Show \u25B4"));
    connect(m_collapsedBar, &QToolButton::clicked, this,
            [this] { Q_EMIT productionDataVisibilityRequested(true); });
    detailLayout->addWidget(m_collapsedBar);

    m_columnsSplitter->addWidget(m_sidebarSlot);
    m_columnsSplitter->addWidget(m_detail);
    m_columnsSplitter->addWidget(m_inspectorSlot);
    // Extra window width goes to the middle column, while the side columns keep the widths the
    // user gave them.
    m_columnsSplitter->setStretchFactor(0, 0);
    m_columnsSplitter->setStretchFactor(1, 1);
    m_columnsSplitter->setStretchFactor(2, 0);
    m_columnsSplitter->setSizes({224, 800, 260});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_columnsSplitter);
    // Applies the default panels and height, so the view is consistent before anyone sets a
    // layout. The side slots are still empty here and therefore stay hidden.
    showColumns(m_panels);
    showProductionPane(true, m_paneHeight);
}

EditorRootView::~EditorRootView()
{
    // The pointer is a QPointer, so it is null if the toolbar was already destroyed elsewhere, and
    // deleting null does nothing.
    delete m_toolbar.data();
}

EditorToolbar* EditorRootView::toolbar() const
{
    return m_toolbar.data();
}

void EditorRootView::setToolbar(EditorToolbar* toolbar)
{
    // This view owns the toolbar. The previous one is destroyed before the new one is stored, so
    // the argument must be a different toolbar or null.
    delete m_toolbar.data();
    m_toolbar = toolbar;
}

namespace {

// Puts the widget alone into the slot, deleting what the slot held.
void fill(QStackedWidget* slot, QWidget* widget)
{
    // Deleting a page also takes it out of the stack, so the count falls with each pass and the
    // loop ends.
    while (slot->count() > 0)
        delete slot->widget(0);
    // The slot becomes the widget's parent and owner. A null widget leaves the slot empty.
    if (widget) slot->addWidget(widget);
}

} // namespace

// The minimum width follows the content: a need of 240 gives 240, 150 is raised to 190, 400 is cut
// to 280, and a null sidebar falls back to 190.
void EditorRootView::setSidebar(QWidget* sidebar)
{
    fill(m_sidebarSlot, sidebar);
    // The column is never narrower than its content needs (a header title
    // that would otherwise be cut), within the column's usual bounds.
    m_sidebarSlot->setMinimumWidth(
        std::clamp(sidebar ? std::max(sidebar->minimumWidth(), sidebar->minimumSizeHint().width()) : 0,
                   sidebarMinimumWidth, sidebarMaximumWidth));
    // Has to come after the fill, because a column's visibility depends on whether its slot holds
    // a widget.
    showColumns(m_panels);
    Q_EMIT slotsChanged();
}

void EditorRootView::setInspector(QWidget* inspector)
{
    fill(m_inspectorSlot, inspector);
    showColumns(m_panels);
    Q_EMIT slotsChanged();
}

void EditorRootView::setCanvas(QWidget* canvas)
{
    // The middle column is not governed by EditorPanels, so no column update or slotsChanged is
    // needed here.
    fill(m_canvasSlot, canvas);
}

void EditorRootView::setProductionDataView(QWidget* view)
{
    fill(m_paneSlot, view);
}

QWidget* EditorRootView::sidebarSlot() const
{
    return m_sidebarSlot;
}

QWidget* EditorRootView::inspectorSlot() const
{
    return m_inspectorSlot;
}

void EditorRootView::showColumns(const EditorPanels& panels)
{
    // Remembered so that setSidebar and setInspector can apply the same request again once their
    // slot has content.
    m_panels = panels;
    // An empty slot stays hidden until its panel is placed.
    m_sidebarSlot->setVisible(panels.sidebarVisible && m_sidebarSlot->count() > 0);
    m_inspectorSlot->setVisible(panels.inspectorVisible && m_inspectorSlot->count() > 0);
}

void EditorRootView::showProductionPane(bool visible, qreal height)
{
    // Kept even while the pane is hidden, because the next drag on the grip starts from this
    // value.
    m_paneHeight = height;
    m_paneHeader->setVisible(visible);
    m_paneBody->setVisible(visible);
    m_collapsedBar->setVisible(!visible);
    m_paneBody->setFixedHeight(int(std::lround(height)));
}

qreal EditorRootView::detailHeight() const
{
    // The column spans the whole height of the view. Asked while the view is
    // being resized, before its columns are laid out again (as when the
    // window first shows), the column's own height is still the old one.
    return height();
}

void EditorRootView::resizeEvent(QResizeEvent* event)
{
    // The signal follows each resize, including one that changes just the height, as the old width
    // is not compared.
    QWidget::resizeEvent(event);
    Q_EMIT widthChanged(width());
}

bool EditorRootView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_paneHandle) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Both the height and the pointer position at the press are kept, and each move is
        // measured from them. Adding up small steps instead would let rounding and limits drift
        // the pane away from the pointer.
        m_dragStartHeight = m_paneHeight;
        // Global coordinates are needed because the grip moves with the pane during the drag,
        // which would distort positions relative to the grip itself.
        m_dragStartY = mouse->globalPosition().y();
        return true;
    }
    case QEvent::MouseMove: {
        // A move without a preceding press is no drag and goes on to the default handling.
        if (!m_dragStartHeight) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Negative when the pointer goes up: a press at y 500 moved to 460 gives -40.
        const qreal translation = mouse->globalPosition().y() - m_dragStartY;
        Q_EMIT productionDataHeightDragged(
            ProductionPane::draggedHeight(detailHeight(), *m_dragStartHeight, translation));
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Clearing the start height ends the drag, so later moves are ignored until the next
        // press.
        m_dragStartHeight.reset();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvelo
