#include "preview3d/Stage3DLegendView.h"

#include "preview3d/Stage3DPreviewController.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tarvelo {

namespace {
constexpr int idRole = Qt::UserRole + 1;
}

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
    // A large plot's rows are laid out a batch at a time, between other work.
    m_list->setLayoutMode(QListView::Batched);
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list, 1);

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_clickingRow = true;
        m_controller.selectItem(item->data(idRole).toUuid());
        m_clickingRow = false;
    });
    connect(&m_controller, &Stage3DPreviewController::legendChanged, this, &Stage3DLegendView::rebuildRows);
    connect(&m_controller, &Stage3DPreviewController::hoverChanged, this, &Stage3DLegendView::refreshFocus);
    connect(&m_controller, &Stage3DPreviewController::selectionChanged, this, [this] {
        refreshFocus();
        // The row clicked is in sight, under the pointer: scrolling it to the
        // centre would put another row there.
        if (!m_clickingRow) scrollToSelection();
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

void Stage3DLegendView::refreshFocus()
{
    const std::optional<QUuid> target = m_controller.highlightTarget();
    const QColor tint = [this] {
        QColor c = palette().highlight().color();
        c.setAlphaF(0.15f);
        return c;
    }();
    // The rows follow the legend: only the row that had the tint and the one
    // that gets it change.
    const auto& legend = m_controller.legend();
    const auto entry = std::find_if(legend.cbegin(), legend.cend(),
                                    [&](const auto& e) { return target && e.id == *target; });
    const int focusedRow = entry == legend.cend() || entry - legend.cbegin() >= m_list->count()
                               ? -1
                               : int(entry - legend.cbegin());
    if (m_focusedRow >= 0 && m_focusedRow != focusedRow && m_focusedRow < m_list->count())
        m_list->item(m_focusedRow)->setBackground(QBrush());
    if (focusedRow >= 0) m_list->item(focusedRow)->setBackground(QBrush(tint));
    m_focusedRow = focusedRow;
    if (entry == legend.cend()) {
        m_focus->setText(tr("Select an instrument or a number to identify it."));
        m_focus->setToolTip({});
        return;
    }
    QString text = entry->text();
    // The focus line stays within its lines; the tooltip shows all of it.
    const QFontMetrics metrics(m_focus->font());
    text = metrics.elidedText(text, Qt::ElideRight, (panelWidth - 24) * focusLines - 40);
    m_focus->setText(QString::number(entry->number) + QStringLiteral(" · ") + text);
    m_focus->setToolTip(entry->text());
}

void Stage3DLegendView::fitFocusLine()
{
    // The line takes the height of its longest text whatever it shows, the
    // instruction or an entry: the list below it never moves under the
    // pointer when the hover or the selection changes.
    m_focus->setFixedHeight(m_focus->fontMetrics().lineSpacing() * focusLines);
}

void Stage3DLegendView::scrollToSelection()
{
    const std::optional<QUuid> selected = m_controller.selectedItem();
    if (!selected) return;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(idRole).toUuid() == *selected) {
            m_list->scrollToItem(m_list->item(row), QAbstractItemView::PositionAtCenter);
            return;
        }
    }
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
            QListWidgetItem* item = m_list->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            m_controller.setHoveredItem(item ? std::optional<QUuid>(item->data(idRole).toUuid())
                                             : std::nullopt);
        } else if (event->type() == QEvent::Leave) {
            m_controller.setHoveredItem(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvelo
