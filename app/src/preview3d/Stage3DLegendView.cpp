#include "preview3d/Stage3DLegendView.h"

#include "preview3d/Stage3DPreviewController.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tarvelo {

namespace {

constexpr int idRole = Qt::UserRole + 1;

// Draws the tint under the row in focus. The tint is the view's, not the
// row's: a change to a row's data makes the list lay out every row again,
// from the first batch of a large legend, which takes the list back to the
// rows laid out so far.
class TintedRowDelegate final : public QStyledItemDelegate {
public:
    TintedRowDelegate(const Stage3DLegendView& legend, QObject* parent)
        : QStyledItemDelegate(parent), m_legend(legend)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.row() == m_legend.tintedRow()) {
            QColor tint = option.palette.highlight().color();
            tint.setAlphaF(0.15f);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(tint);
            painter->drawRoundedRect(QRectF(option.rect), 6, 6);
            painter->restore();
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    const Stage3DLegendView& m_legend;
};

} // namespace

Stage3DLegendView::Stage3DLegendView(Stage3DPreviewController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    auto* heading = new QLabel(tr("Equipment"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);
    m_focus = new QLabel(this);
    m_focus->setWordWrap(true);
    m_focus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_focus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fitFocusLine();
    layout->addWidget(m_focus);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    m_empty = new QLabel(tr("No visible equipment"), this);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_empty);
    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWordWrap(true);
    m_list->setSpacing(2);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    // By the pixel, so that a row selected can be put in the very centre.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A large plot's rows are laid out a batch at a time, between other work.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setItemDelegate(new TintedRowDelegate(*this, m_list));
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list, 1);

    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_controller.selectItem(item->data(idRole).toUuid()); });
    // Rows that pass under the resting pointer are pointed at in turn.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_pointer) hoverAt(*m_pointer);
    });
    connect(&m_controller, &Stage3DPreviewController::legendChanged, this, &Stage3DLegendView::rebuildRows);
    connect(&m_controller, &Stage3DPreviewController::hoverChanged, this, &Stage3DLegendView::refreshFocus);
    connect(&m_controller, &Stage3DPreviewController::selectionChanged, this, [this] {
        refreshFocus();
        // A row selected, here by a click or in the 3D view, is centred;
        // pointing at rows never scrolls.
        scrollToSelection();
    });
    rebuildRows();
}

void Stage3DLegendView::rebuildRows()
{
    m_list->clear();
    m_focusedRow = -1;
    for (const auto& entry : m_controller.legend()) {
        // Made whole before the list takes it: a change to a row in the list
        // is a signal to the view, three for each of a large plot's rows.
        auto* item = new QListWidgetItem(QString::number(entry.number) + QStringLiteral("  ") + entry.text());
        item->setData(idRole, entry.id);
        item->setData(Qt::AccessibleTextRole,
                      QString::number(entry.number) + QStringLiteral(", ") + entry.text());
        item->setToolTip(entry.text());
        m_list->addItem(item);
    }
    m_empty->setVisible(m_controller.legend().isEmpty());
    refreshFocus();
}

int Stage3DLegendView::rowOf(std::optional<QUuid> id) const
{
    if (!id) return -1;
    // The rows are the legend's entries, in its order.
    const auto& legend = m_controller.legend();
    const auto entry =
        std::find_if(legend.cbegin(), legend.cend(), [&](const auto& e) { return e.id == *id; });
    const qsizetype row = entry - legend.cbegin();
    return entry == legend.cend() || row >= m_list->count() ? -1 : int(row);
}

void Stage3DLegendView::refreshFocus()
{
    const int focusedRow = rowOf(m_controller.highlightTarget());
    // Only the row that had the tint and the one that gets it are drawn again.
    if (focusedRow != m_focusedRow) {
        const int before = std::exchange(m_focusedRow, focusedRow);
        repaintRow(before);
        repaintRow(focusedRow);
    }
    if (focusedRow < 0) {
        m_focus->setText(tr("Select an instrument or a number to identify it."));
        m_focus->setToolTip({});
        return;
    }
    const auto& entry = m_controller.legend().at(focusedRow);
    // The focus line stays within its lines; the tooltip shows all of it.
    const QFontMetrics metrics(m_focus->font());
    const QString text =
        metrics.elidedText(entry.text(), Qt::ElideRight, (panelWidth - 24) * focusLines - 40);
    m_focus->setText(QString::number(entry.number) + QStringLiteral(" · ") + text);
    m_focus->setToolTip(entry.text());
}

void Stage3DLegendView::fitFocusLine()
{
    // The line takes the height of its longest text whatever it shows, the
    // instruction or an entry: the list below it never moves under the
    // pointer when the hover or the selection changes.
    m_focus->setFixedHeight(m_focus->fontMetrics().lineSpacing() * focusLines);
}

void Stage3DLegendView::repaintRow(int row)
{
    if (row < 0 || row >= m_list->count()) return;
    m_list->viewport()->update(m_list->visualItemRect(m_list->item(row)));
}

void Stage3DLegendView::scrollToSelection()
{
    // A change to none scrolls nothing.
    if (const int row = rowOf(m_controller.selectedItem()); row >= 0)
        m_list->scrollToItem(m_list->item(row), QAbstractItemView::PositionAtCenter);
}

void Stage3DLegendView::hoverAt(QPoint point)
{
    QListWidgetItem* item = m_list->itemAt(point);
    m_controller.setHoveredItem(item ? std::optional<QUuid>(item->data(idRole).toUuid()) : std::nullopt);
}

void Stage3DLegendView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitFocusLine();
    QWidget::changeEvent(event);
}

bool Stage3DLegendView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            m_pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
            hoverAt(*m_pointer);
        } else if (event->type() == QEvent::Leave) {
            m_pointer.reset();
            m_controller.setHoveredItem(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvelo
