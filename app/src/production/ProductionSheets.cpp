/*
 * Builds the dialogs in which production rows are reordered, linked to a stage symbol, edited in
 * bulk or previewed before a paste. None of them touches the document: each works on what it was
 * handed and reports the user's choice through a callback or a signal, and its action button
 * leaves the sheet open. In the reorder sheet, drops and menu moves both go to a draft that holds
 * the order; the draft signals a change and the visible list is rebuilt from it. The list widget
 * therefore never decides the order itself.
 */
#include "production/ProductionSheets.h"

#include "editing/ProductionRecords.h"
#include "editing/SpreadsheetText.h"
#include "production/ProductionStyle.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvelo {

using namespace rivora;
using ProductionStyle::makeCaption;
using ProductionStyle::makeSecondary;
using ProductionStyle::plainLabel;

namespace {

// Both halves of a drag payload are written in this form, so the session prefix is spelled the
// same way when it is made and when it is compared. Parsing the row's half back accepts either
// case.
QString payloadUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The layout is installed on the sheet and belongs to it; callers add their widgets from top to
// bottom and finish with the button row.
QVBoxLayout* sheetLayout(QDialog* sheet, int width)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(width);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    return layout;
}

// "Cancel" on the left, the sheet's action on the right.
QHBoxLayout* buttonRow(QDialog* sheet, QPushButton* action)
{
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default, so without this Enter could press Cancel in a
    // sheet that names no default button.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(cancel);
    row->addStretch(1);
    // A null action leaves Cancel alone in the row. The returned layout has no owner until the
    // caller adds it to the sheet's layout.
    if (action) row->addWidget(action);
    return row;
}

// The list of the reorder sheet: entries drag onto entries.
class ReorderList final : public QListWidget {
public:
    // Keeps a reference, so the draft must stay alive for as long as rows can be dragged. Single
    // selection limits a drag to one row, which is all a payload can name.
    ReorderList(RecordOrderDraft& draft, QWidget* parent) : QListWidget(parent), m_draft(draft)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        auto* data = new QMimeData;
        if (!items.isEmpty()) data->setText(m_draft.payload(items.first()->data(Qt::UserRole).toUuid()));
        return data;
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Accepting here only allows a drop to happen. Whether the text really names a row of this
        // draft is settled by the draft once it is dropped.
        if (event->mimeData()->hasText())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->mimeData()->hasText())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        // Text from anywhere is taken and changes nothing unless this sheet made it.
        QListWidgetItem* target = itemAt(event->position().toPoint());
        // An item view removes the dragged items itself when a drag ends as a move. Reporting a
        // copy prevents that, since the draft does the reordering and the list is refilled from
        // it.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        if (!target || !event->mimeData()->hasText()) return;
        // The target's identifier is read before the draft acts, because a successful drop
        // rebuilds the list and deletes this item. Nothing may use the target pointer after this
        // call.
        m_draft.receive(event->mimeData()->text(), target->data(Qt::UserRole).toUuid());
    }

private:
    RecordOrderDraft& m_draft;
};

} // namespace

QLabel* sheetTitle(const QString& text, QWidget* parent)
{
    QLabel* title = plainLabel(text, parent);
    title->setObjectName(QStringLiteral("sheetTitle"));
    QFont font = title->font();
    // Scales whatever font the label starts with, so 10 points become 13.5.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    title->setFont(font);
    return title;
}

// A new identifier for each draft ties payloads to this one sheet: a row dragged from another
// reorder sheet carries a different prefix and is refused.
RecordOrderDraft::RecordOrderDraft(QList<ProductionRecord> rows, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)), m_sessionID(payloadUuid(QUuid::createUuid()))
{
}

QString RecordOrderDraft::payload(const QUuid& id) const
{
    return m_sessionID + u':' + payloadUuid(id);
}

// Exchanges two rows without shifting those between them: with A, B, C, an offset of 2 on A gives
// C, B, A. An unknown identifier or a step past either end, such as -1 on the first row, returns
// without a signal, so the list is not rebuilt.
void RecordOrderDraft::move(const QUuid& id, int offset)
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& row) { return row.id == id; });
    if (found == m_rows.end()) return;
    const qsizetype index = found - m_rows.begin();
    const qsizetype other = index + offset;
    if (other < 0 || other >= m_rows.size()) return;
    m_rows.swapItemsAt(index, other);
    Q_EMIT rowsChanged();
}

// Filters in stages: the text must start with this draft's session, the rest must parse as an
// identifier, and both rows must exist and differ. A failure at any stage leaves the order as it
// was and emits nothing.
bool RecordOrderDraft::receive(const QString& payload, const QUuid& targetID)
{
    const QString prefix = m_sessionID + u':';
    if (!payload.startsWith(prefix)) return false;
    const QUuid id = QUuid::fromString(QStringView(payload).mid(prefix.size()));
    if (id.isNull()) return false;
    const auto indexOf = [this](const QUuid& wanted) -> qsizetype {
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].id == wanted) return i;
        return -1;
    };
    // With A, B, C, D, dropping A onto C moves index 0 to 2 and gives B, C, A, D. Dropping D onto
    // B moves index 3 to 1 and gives A, D, B, C.
    const qsizetype source = indexOf(id);
    const qsizetype target = indexOf(targetID);
    if (source < 0 || target < 0 || source == target) return false;
    // From above the row lands after the target, from below before it: either
    // way it takes the target's place.
    m_rows.move(source, target);
    Q_EMIT rowsChanged();
    return true;
}

// The draft takes the rows and is a child of the dialog, so an order that was not applied
// disappears with the sheet.
ReorderRecordsView::ReorderRecordsView(const QString& title, QList<QString> columns,
                                       QList<ProductionRecord> rows,
                                       std::function<void(const QList<ProductionRecord>&)> onApply,
                                       QWidget* parent)
    : QDialog(parent), m_columns(std::move(columns)), m_draft(new RecordOrderDraft(std::move(rows), this))
{
    setObjectName(QStringLiteral("reorderSheet"));
    setWindowTitle(QStringLiteral("Reorder ") + title);
    QVBoxLayout* layout = sheetLayout(this, 600);
    layout->addWidget(sheetTitle(QStringLiteral("Reorder ") + title, this));
    QLabel* detail =
        plainLabel(QStringLiteral("Drag rows into order. Channel and mix numbers stay unchanged; use "
                                  "Renumber afterwards if needed."),
                   this);
    detail->setWordWrap(true);
    makeSecondary(detail);
    layout->addWidget(detail);
    m_list = new ReorderList(*m_draft, this);
    m_list->setObjectName(QStringLiteral("reorderList"));
    m_list->setFixedHeight(340);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in viewport coordinates, hence the mapping through the viewport. The popup
    // call returns at once, so the menu has to delete itself on closing, and its actions keep the
    // row's identifier instead of the item, which a rebuild deletes.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QListWidgetItem* item = m_list->itemAt(position);
        if (!item) return;
        QMenu* menu = makeContextMenu(item->data(Qt::UserRole).toUuid(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(position));
    });
    layout->addWidget(m_list);
    auto* apply = new QPushButton(QStringLiteral("Apply Order"), this);
    apply->setObjectName(QStringLiteral("applyOrderButton"));
    apply->setDefault(true);
    // Hands over the rows in draft order, even when nothing was moved. Closing the sheet is left
    // to the receiver.
    connect(apply, &QPushButton::clicked, this, [this, onApply] {
        if (onApply) onApply(m_draft->rows());
    });
    layout->addLayout(buttonRow(this, apply));
    // Later changes arrive through this signal, but creating the draft emits none, so the first
    // fill is called directly. Both need the list to exist already.
    connect(m_draft, &RecordOrderDraft::rowsChanged, this, &ReorderRecordsView::rebuild);
    rebuild();
}

QString ReorderRecordsView::entryLabel(const QList<QString>& columns, const ProductionRecord& record)
{
    // A first heading of "Qty" marks the list whose name sits in the third cell, index 2;
    // otherwise the second cell, index 1, is used.
    const qsizetype column = !columns.isEmpty() && columns.first() == QStringLiteral("Qty") ? 2 : 1;
    const QString& label = cellAt(record, column);
    return label.isEmpty() ? QStringLiteral("Untitled") : label;
}

// The enabled states are fixed when the menu is built, from the row's place at that moment. The
// draft checks the bounds again on each move, so an outdated menu cannot push a row off the end.
QMenu* ReorderRecordsView::makeContextMenu(const QUuid& id, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QList<ProductionRecord>& rows = m_draft->rows();
    const bool first = !rows.isEmpty() && rows.first().id == id;
    const bool last = !rows.isEmpty() && rows.last().id == id;
    QAction* up = menu->addAction(QStringLiteral("Move Up"), this, [this, id] { m_draft->move(id, -1); });
    up->setEnabled(!first);
    QAction* down = menu->addAction(QStringLiteral("Move Down"), this, [this, id] { m_draft->move(id, +1); });
    down->setEnabled(!last);
    return menu;
}

void ReorderRecordsView::rebuild()
{
    // Starts from nothing on each change, which also drops the selection and invalidates item
    // pointers held elsewhere.
    m_list->clear();
    const qsizetype lastColumn = m_columns.size() - 1;
    for (const ProductionRecord& record : m_draft->rows()) {
        auto* entry = new QWidget;
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(6, 7, 6, 7);
        row->setSpacing(12);
        QLabel* handle = plainLabel(QStringLiteral("\u2261"), entry);
        makeSecondary(handle);
        row->addWidget(handle);
        QLabel* number = plainLabel(cellAt(record, 0), entry);
        number->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        number->setFixedWidth(38);
        row->addWidget(number);
        row->addWidget(plainLabel(entryLabel(m_columns, record), entry));
        row->addStretch(1);
        QLabel* notes = plainLabel(cellAt(record, lastColumn), entry);
        makeSecondary(notes);
        makeCaption(notes);
        row->addWidget(notes);
        auto* item = new QListWidgetItem(m_list);
        // Dragging, dropping and the context menu all find their row through this identifier, not
        // through its position.
        item->setData(Qt::UserRole, record.id);
        // The item has no text of its own, so without this hint its height would not follow the
        // widget laid over it.
        item->setSizeHint(entry->sizeHint());
        m_list->setItemWidget(item, entry);
    }
}

SymbolPickerView::SymbolPickerView(QList<PlotItem> items,
                                   std::function<void(const std::optional<QUuid>&)> onChoose, QWidget* parent)
    : QDialog(parent), m_items(std::move(items))
{
    setObjectName(QStringLiteral("symbolPickerSheet"));
    setWindowTitle(QStringLiteral("Associate a stage symbol"));
    QVBoxLayout* layout = sheetLayout(this, 480);
    layout->addWidget(sheetTitle(QStringLiteral("Associate a stage symbol"), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("symbolSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search symbols on this stage"));
    layout->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("symbolList"));
    m_list->setFixedHeight(240);
    layout->addWidget(m_list);
    // One entry is added for each symbol in the order of m_items. The filter depends on this match
    // between list row and index, so the list must not be sorted or have entries removed.
    for (const PlotItem& symbol : m_items) {
        auto* entry = new QWidget;
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(6, 4, 6, 4);
        row->addWidget(plainLabel(rowTitle(symbol), entry));
        row->addStretch(1);
        QLabel* asset = plainLabel(symbol.assetID, entry);
        makeSecondary(asset);
        makeCaption(asset);
        row->addWidget(asset);
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, symbol.id);
        item->setSizeHint(entry->sizeHint());
        m_list->setItemWidget(item, entry);
    }
    // A single click is the choice; there is no separate confirm button.
    connect(m_list, &QListWidget::itemClicked, this, [this, onChoose](QListWidgetItem* item) {
        if (onChoose) onChoose(item->data(Qt::UserRole).toUuid());
    });
    connect(m_search, &QLineEdit::textChanged, this, &SymbolPickerView::filter);
    auto* remove = new QPushButton(QStringLiteral("Remove Link"), this);
    remove->setObjectName(QStringLiteral("removeLinkButton"));
    // With Cancel also excluded, no button answers Enter, so pressing it in the search field does
    // not remove the link by accident.
    remove->setAutoDefault(false);
    // An empty optional stands for removing the link, as opposed to the identifier of a chosen
    // symbol.
    connect(remove, &QPushButton::clicked, this, [onChoose] {
        if (onChoose) onChoose(std::nullopt);
    });
    layout->addLayout(buttonRow(this, remove));
}

QString SymbolPickerView::rowTitle(const PlotItem& item)
{
    return item.label.isEmpty() ? QStringLiteral("Unlabelled ") + rawValue(item.kind) : item.shownLabel();
}

// Only the stored label is searched, ignoring case. The asset text and the "Unlabelled" title take
// no part, so symbols without a label are listed only while the search is empty.
bool SymbolPickerView::matches(const PlotItem& item, const QString& search)
{
    return search.isEmpty() || item.label.contains(search, Qt::CaseInsensitive);
}

void SymbolPickerView::filter()
{
    const QString search = m_search->text();
    // Entries are hidden, not removed, which keeps each row aligned with its symbol and lets a
    // shorter search bring them back.
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setHidden(!matches(m_items[row], search));
}

// Skips entries hidden by the filter: of A, B, C with B hidden, it returns A, C.
QList<QUuid> SymbolPickerView::listedIDs() const
{
    QList<QUuid> ids;
    for (int row = 0; row < m_list->count(); ++row)
        if (!m_list->item(row)->isHidden()) ids.append(m_list->item(row)->data(Qt::UserRole).toUuid());
    return ids;
}

BulkEditSheet::BulkEditSheet(const QList<QString>& columns, qsizetype selectedCount, int column,
                             const QString& value, QWidget* parent)
    : QDialog(parent), m_columns(columns)
{
    setObjectName(QStringLiteral("bulkEditSheet"));
    setWindowTitle(QStringLiteral("Edit Selected Rows"));
    QVBoxLayout* layout = sheetLayout(this, 420);
    layout->addWidget(sheetTitle(QStringLiteral("Edit %1 selected rows").arg(selectedCount), this));
    auto* columnRow = new QHBoxLayout;
    columnRow->addWidget(plainLabel(QStringLiteral("Column"), this));
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("bulkColumnChoice"));
    m_column->addItems(columns);
    // Forces a remembered column into range: with six columns, 9 becomes 5 and -1 becomes 0. The
    // list of columns must not be empty. Setting it before the connection below keeps this initial
    // choice from being reported as a change.
    m_column->setCurrentIndex(std::clamp(column, 0, int(columns.size()) - 1));
    columnRow->addWidget(m_column, 1);
    layout->addLayout(columnRow);
    m_value = new QLineEdit(value, this);
    m_value->setObjectName(QStringLiteral("bulkValueField"));
    m_value->setCursorPosition(0);
    m_value->setPlaceholderText(QStringLiteral("New value (leave empty to clear)"));
    layout->addWidget(m_value);
    m_hint = plainLabel(QString(), this);
    m_hint->setObjectName(QStringLiteral("bulkHint"));
    makeCaption(m_hint);
    layout->addWidget(m_hint);
    // An empty hint is hidden, so that it takes no room in the layout. The first call is made by
    // hand because no column change has been signalled yet.
    const auto showHint = [this] {
        const QString text = hint(m_columns, m_column->currentIndex());
        m_hint->setText(text);
        m_hint->setVisible(!text.isEmpty());
    };
    showHint();
    connect(m_column, &QComboBox::currentIndexChanged, this, [this, showHint](int index) {
        showHint();
        Q_EMIT columnChanged(index);
    });
    connect(m_value, &QLineEdit::textChanged, this, &BulkEditSheet::valueChanged);
    auto* apply = new QPushButton(QStringLiteral("Apply to Selected"), this);
    apply->setObjectName(QStringLiteral("applyBulkEditButton"));
    apply->setDefault(true);
    // The signal carries no column or value. The receiver must have followed columnChanged and
    // valueChanged, or read the two fields.
    connect(apply, &QPushButton::clicked, this, &BulkEditSheet::applyRequested);
    layout->addLayout(buttonRow(this, apply));
}

// The list is recognised by comparing all its headings, and column counts from zero, so 2 is the
// third column. An index out of range, such as the -1 of a combo box without a selection, gives no
// hint. The text only advises; the value is not checked here.
QString BulkEditSheet::hint(const QList<QString>& columns, int column)
{
    if (column < 0 || column >= columns.size()) return {};
    if (columns == productionListColumns(ProductionListKind::monitorMixes) && column == 2)
        return QStringLiteral("Type: Wedge, IEM, or Sidefill.");
    if (columns == productionListColumns(ProductionListKind::inputs) && column == 4)
        return QStringLiteral("48V: enter Yes or No.");
    return {};
}

PastePreviewSheet::PastePreviewSheet(const QString& listTitle, const QList<QString>& columns,
                                     const QList<ProductionRecord>& rows, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("pastePreviewSheet"));
    setWindowTitle(QStringLiteral("Paste Rows"));
    QVBoxLayout* layout = sheetLayout(this, 620);
    const QString noun = rows.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows");
    // The count covers all pasted rows, although the text below stops at shownRows: 45 rows are
    // announced as 45 while 30 are shown. Filling the noun and list title in one call keeps a
    // percent sign in the title from being taken for a placeholder.
    m_title = sheetTitle(QStringLiteral("Paste %1 %2 into %3").arg(rows.size()).arg(noun, listTitle), this);
    layout->addWidget(m_title);
    QLabel* order = plainLabel(QStringLiteral("These rows will be appended. Column order: ") +
                                   QStringList(columns).join(QStringLiteral(" \u00B7 ")) + u'.',
                               this);
    order->setWordWrap(true);
    makeSecondary(order);
    layout->addWidget(order);
    QList<QList<QString>> shown;
    for (qsizetype i = 0; i < rows.size() && i < shownRows; ++i)
        shown.append(rows[i].cells);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("pastePreviewText"));
    m_text->setReadOnly(true);
    // Without wrapping, a wide row scrolls sideways instead of breaking up its columns.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(tabSeparatedText(shown));
    m_text->setFixedHeight(240);
    layout->addWidget(m_text);
    auto* append = new QPushButton(QStringLiteral("Append Rows"), this);
    append->setObjectName(QStringLiteral("appendRowsButton"));
    append->setDefault(true);
    // The sheet keeps no copy of the rows, so the receiver must append from its own full list and
    // not from the shortened preview.
    connect(append, &QPushButton::clicked, this, &PastePreviewSheet::appendRequested);
    layout->addLayout(buttonRow(this, append));
}

} // namespace tarvelo
