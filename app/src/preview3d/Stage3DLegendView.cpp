#include "preview3d/Stage3DLegendView.h"

#include "preview3d/Stage3DPreviewController.h"
#include "theme/AppTheme.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tarvelo {

namespace {

constexpr int idRole = Qt::UserRole + 1;
constexpr int numberRole = Qt::UserRole + 2;

// A row: its number and title inside this padding, the number in a column of
// at least `numberColumnMinimum`, the title `columnSpacing` after it; rows
// lie `rowSpacing` apart.
constexpr int rowPadding = 8;
constexpr int numberColumnMinimum = 24;
constexpr int columnSpacing = 8;
constexpr int rowSpacing = 4;
constexpr qreal cornerRadius = 6;

// Lays `text` out in lines of `width` from the top, breaking between words
// and inside a word longer than a line; returns the height of its lines.
qreal layOutTitle(QTextLayout& layout, qreal width, Qt::LayoutDirection direction)
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

// Draws the legend's rows, `rowSpacing` apart: the number centred in its
// column, the title wrapped beside it, and the tint under the row in focus.
// It draws no other mark: the style's current-item frame, hover and
// selection would single out rows that are not in focus. The tint is the view's, not the row's: a
// change to a row's data makes the list lay out every row again, from the
// first batch of a large legend, which takes the list back to the rows laid
// out so far.
class LegendRowDelegate final : public QAbstractItemDelegate {
public:
    LegendRowDelegate(const Stage3DLegendView& legend, QListWidget& list)
        : QAbstractItemDelegate(&list), m_legend(legend), m_list(list)
    {
    }

    // The legend has `rows` new rows, whose largest number has `digits` digits.
    void reset(int rows, int digits)
    {
        m_heights.assign(std::size_t(rows), 0);
        m_digits = std::max(digits, 1);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Fonts& fonts = fontsFor(option.font);
        const QRect row = option.rect.adjusted(0, rowSpacing / 2, 0, -rowSpacing / 2);
        painter->save();
        if (index.row() == m_legend.tintedRow()) {
            QColor tint = AppTheme::accent();
            tint.setAlphaF(0.15f);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(tint);
            painter->drawRoundedRect(QRectF(row), cornerRadius, cornerRadius);
        }
        const QRect content = row.adjusted(rowPadding, rowPadding, -rowPadding, -rowPadding);
        const QRect column(content.topLeft(), QSize(fonts.columnWidth, content.height()));
        const QRect title = content.adjusted(fonts.columnWidth + columnSpacing, 0, 0, 0);
        painter->setPen(option.palette.color(QPalette::Text));

        QTextLayout layout(index.data(Qt::DisplayRole).toString(), fonts.title);
        layOutTitle(layout, title.width(), option.direction);
        const QRect titleShown = QStyle::visualRect(option.direction, row, title);
        layout.draw(painter, titleShown.topLeft());

        // Each digit in a cell of the widest digit's width, so that numbers
        // of as many digits are as wide whatever figures the font has; on
        // the title's first baseline.
        const QString number = index.data(numberRole).toString();
        const QRect columnShown = QStyle::visualRect(option.direction, row, column);
        const QFontMetricsF metrics(fonts.number);
        qreal x = columnShown.left() + (columnShown.width() - number.size() * fonts.digitWidth) / 2;
        const qreal baseline =
            columnShown.top() + (layout.lineCount() > 0 ? layout.lineAt(0).ascent() : metrics.ascent());
        painter->setFont(fonts.number);
        for (const QChar digit : number) {
            painter->drawText(
                QPointF(x + (fonts.digitWidth - metrics.horizontalAdvance(digit)) / 2, baseline),
                QString(digit));
            x += fonts.digitWidth;
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Fonts& fonts = fontsFor(option.font);
        // The list stretches its rows to its width, which the titles wrap in.
        const int rowWidth = m_list.viewport()->width();
        if (rowWidth != m_heightsWidth) {
            std::fill(m_heights.begin(), m_heights.end(), 0);
            m_heightsWidth = rowWidth;
        }
        const auto row = std::size_t(index.row());
        if (row >= m_heights.size()) m_heights.resize(row + 1, 0);
        // The list asks for a row's size whenever it places the row: each
        // title is laid out once for a width.
        int& height = m_heights[row];
        if (height == 0) {
            const int titleWidth = std::max(1, rowWidth - 2 * rowPadding - fonts.columnWidth - columnSpacing);
            QTextLayout layout(index.data(Qt::DisplayRole).toString(), fonts.title);
            const qreal lines = layOutTitle(layout, titleWidth, option.direction);
            height = rowSpacing + 2 * rowPadding + int(std::ceil(std::max(lines, fonts.numberHeight)));
        }
        return {2 * rowPadding + fonts.columnWidth, height};
    }

private:
    struct Fonts {
        QFont title; // the list's own
        QFont number;
        qreal digitWidth = 0;
        qreal numberHeight = 0;
        int columnWidth = 0;
        int digits = 0;
    };

    const Fonts& fontsFor(const QFont& font) const
    {
        if (m_fonts.digits == m_digits && m_fonts.title == font) return m_fonts;
        if (m_fonts.title != font) std::fill(m_heights.begin(), m_heights.end(), 0);
        m_fonts.title = font;
        m_fonts.number = font;
        m_fonts.number.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(m_fonts.number);
        m_fonts.digitWidth = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            m_fonts.digitWidth = std::max(m_fonts.digitWidth, metrics.horizontalAdvance(QLatin1Char(digit)));
        m_fonts.numberHeight = metrics.height();
        m_fonts.digits = m_digits;
        m_fonts.columnWidth = std::max(numberColumnMinimum, int(std::ceil(m_digits * m_fonts.digitWidth)));
        return m_fonts;
    }

    const Stage3DLegendView& m_legend;
    const QListWidget& m_list;
    int m_digits = 1;
    mutable Fonts m_fonts;
    // Each row's height at `m_heightsWidth`, 0 while not yet measured.
    mutable std::vector<int> m_heights;
    mutable int m_heightsWidth = -1;
};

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
    // Rows are laid out again when the width their titles wrap in changes.
    m_list->setWordWrap(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The space between rows is the rows' own, half to each, so that the
    // pointer is on a row wherever it rests in the list: no click there is
    // lost, and the hover does not blink out while rows pass under it.
    m_list->setSpacing(0);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    // By the pixel, so that a row selected can be put in the very centre.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A large plot's rows are laid out a batch at a time, between other work.
    m_list->setLayoutMode(QListView::Batched);
    m_rows = new LegendRowDelegate(*this, *m_list);
    m_list->setItemDelegate(m_rows);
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
    const auto& legend = m_controller.legend();
    int largest = 0;
    for (const auto& entry : legend)
        largest = std::max(largest, entry.number);
    m_rows->reset(int(legend.size()), int(QString::number(largest).size()));
    for (const auto& entry : legend) {
        // Made whole before the list takes it: a change to a row in the list
        // is a signal to the view, three for each of a large plot's rows.
        auto* item = new QListWidgetItem(entry.text());
        item->setData(idRole, entry.id);
        item->setData(numberRole, QString::number(entry.number));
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
