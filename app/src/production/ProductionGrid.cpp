/*
 * Shows production records as a table whose cells can be edited and whose rows can be selected and
 * dragged into a new order. The model keeps the records for display but writes no edit or new
 * order into them itself. A cell edit travels from the delegate's editor through the model's
 * setData to the edit handler, and a row drop travels through acceptRowDrop to the reorder
 * handler. The outcome becomes visible when setRecords brings the updated list. Selection and
 * navigation are held by record identifier, so the grid can apply them again after each
 * setRecords, even when row numbers have shifted.
 */
#include "production/ProductionGrid.h"

#include "editing/LayerOrder.h"
#include "theme/AppIdentity.h"

#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace tarvelo {

namespace {

// Columns are recognised by their title text, not by position. A column whose title no longer
// matches loses its check box, its choice list or its wider default width.
const QString phantomTitle = QStringLiteral("48V");
const QString typeTitle = QStringLiteral("Type");
const QString notesTitle = QStringLiteral("Notes");

// The form of identifiers in drag payloads: upper-case hexadecimal digits with hyphens.
QString payloadUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Dynamic property that marks an editor as already filled; setEditorData reads it to leave typed
// text alone.
const char* const editorReadyProperty = "productionEditorReady";

} // namespace

const QList<QString>& monitorTypeChoices()
{
    static const QList<QString> choices{QStringLiteral("Wedge"), QStringLiteral("IEM"),
                                        QStringLiteral("Sidefill")};
    return choices;
}

// Each model draws its own random session identifier, so draggedRows can ignore payloads made by
// another grid even when that grid shows the same record identifiers.
ProductionGridModel::ProductionGridModel(QList<QString> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)),
      m_dragSession(payloadUuid(QUuid::createUuid()))
{
}

// Compares the identifiers position by position to choose between a reset and single-row updates.
// A reset makes the view drop its selection and open editors, so it is kept for rows that were
// added, removed or moved: A, B becoming B, A resets although the count is still two.
void ProductionGridModel::setRecords(QList<ProductionRecord> records)
{
    const qsizetype count = m_records.size();
    bool sameRows = records.size() == count;
    for (qsizetype row = 0; sameRows && row < count; ++row)
        sameRows = records[row].id == m_records[row].id;
    if (!sameRows) {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
        return;
    }
    // One edit changes one row: only the rows that differ are redrawn.
    for (qsizetype row = 0; row < count; ++row) {
        if (records[row] == m_records[row]) continue;
        m_records[row] = std::move(records[row]);
        Q_EMIT dataChanged(index(int(row), 0), index(int(row), int(m_columns.size()) - 1));
    }
}

int ProductionGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int ProductionGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ProductionGridModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the records as well, because an index may outlive the list it was
    // made for.
    if (!index.isValid() || index.row() >= m_records.size() || index.column() >= m_columns.size()) return {};
    // A short row reads its missing cells as empty.
    const QString& text = cellAt(m_records[index.row()], index.column());
    const QString& title = m_columns[index.column()];
    if (title == phantomTitle) {
        // Only the exact text "Yes" is checked; "No", an empty cell or any other text is
        // unchecked. The stored text stays readable as the tool tip, and the other roles return
        // nothing, so no text stands beside the box.
        if (role == Qt::CheckStateRole) return text == QStringLiteral("Yes") ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole) return text;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A stored monitor type outside the three shows as it is stored.
        return text;
    default:
        return {};
    }
}

bool ProductionGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_records.size() || index.column() >= m_columns.size())
        return false;
    const QString& title = m_columns[index.column()];
    QString text;
    if (title == phantomTitle) {
        if (role != Qt::CheckStateRole) return false;
        text = value.value<Qt::CheckState>() == Qt::Checked ? QStringLiteral("Yes") : QStringLiteral("No");
    } else {
        // This column type changes only through its text; a value that is not a string is passed
        // on as empty text.
        if (role != Qt::EditRole) return false;
        // Typed text goes on exactly as typed.
        text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    }
    // The identifier and row are copied before the handler runs, since the handler may lead to
    // setRecords, after which the index and the records it pointed to may be gone. The row is
    // therefore checked again before its cells are announced as changed.
    const QUuid id = m_records[index.row()].id;
    const int row = index.row();
    // The text goes to the handler and not into m_records. Without a handler the edit counts as
    // refused.
    const bool stored = m_onEdit ? m_onEdit(id, index.column(), text) : false;
    // A refused edit shows the stored text again.
    if (row < m_records.size())
        Q_EMIT dataChanged(this->index(row, 0), this->index(row, int(m_columns.size()) - 1));
    return stored;
}

QVariant ProductionGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ProductionGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A column is either checkable or editable, never both, so the check box column does not open
    // a text editor.
    if (index.column() < m_columns.size() && m_columns[index.column()] == phantomTitle)
        flags |= Qt::ItemIsUserCheckable;
    else
        flags |= Qt::ItemIsEditable;
    // With fewer than two records there is no other order to drag into.
    if (m_rowsDraggable && m_records.size() >= 2) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList ProductionGridModel::mimeTypes() const
{
    return {ProductionGrid::rowMimeType()};
}

QMimeData* ProductionGridModel::mimeData(const QModelIndexList& indexes) const
{
    // A selected row supplies one index per column; the set reduces them to one entry per row.
    // Sorting then puts the payload in table order: rows 4 and 2 are written as 2, 4.
    QSet<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < m_records.size()) rows.insert(index.row());
    QList<int> ordered(rows.begin(), rows.end());
    std::sort(ordered.begin(), ordered.end());
    // One payload line per dragged row: the session, a colon, the row's identifier.
    QStringList lines;
    for (int row : ordered)
        lines.append(m_dragSession + u':' + payloadUuid(m_records[row].id));
    auto* data = new QMimeData;
    data->setData(ProductionGrid::rowMimeType(), lines.join(u'\n').toUtf8());
    return data;
}

Qt::DropActions ProductionGridModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions ProductionGridModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

// Turns a payload back into the row numbers the records have now. Lines from another session and
// identifiers that do not parse are skipped, and a record that has left the list since the drag
// began yields no row. An empty result means the payload holds nothing this grid can move.
QSet<qsizetype> ProductionGridModel::draggedRows(const QMimeData* data) const
{
    QSet<qsizetype> rows;
    if (!data || !data->hasFormat(ProductionGrid::rowMimeType())) return rows;
    const QString prefix = m_dragSession + u':';
    QSet<QUuid> ids;
    const QString payload = QString::fromUtf8(data->data(ProductionGrid::rowMimeType()));
    for (const QString& line : payload.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(prefix)) continue;
        const QUuid id = QUuid::fromString(QStringView(line).mid(prefix.size()));
        if (!id.isNull()) ids.insert(id);
    }
    for (qsizetype row = 0; row < m_records.size(); ++row)
        if (ids.contains(m_records[row].id)) rows.insert(row);
    return rows;
}

// Writing and reading the payload both take the type name from here, so the two sides cannot drift
// apart.
QString ProductionGrid::rowMimeType()
{
    return QStringLiteral("application/x-") + QString(AppIdentity::reverseDomainPrefix) +
           QStringLiteral(".production-row");
}

ProductionGrid::ProductionGrid(const QList<QString>& columns, QWidget* parent)
    : QTableView(parent), m_model(new ProductionGridModel(columns, this))
{
    setObjectName(QStringLiteral("productionGrid"));
    setModel(m_model);
    setItemDelegate(new ProductionGridDelegate(this));
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setMinimumSectionSize(45);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    for (int column = 0; column < columns.size(); ++column) {
        const QString& title = columns[column];
        // The first column and the check box column get 55, the notes 220 and the others 140.
        const int width = column == 0 || title == phantomTitle ? 55 : title == notesTitle ? 220 : 140;
        setColumnWidth(column, width);
    }
    QFont font = this->font();
    font.setPointSizeF(10);
    setFont(font);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setAccessibleName(QStringLiteral("Production data. Select rows with Ctrl or Shift; double-click a "
                                     "cell to edit; drag rows to reorder."));
    // setModel creates the selection model, so this connection has to follow it. Setting another
    // model later would bring a new selection model without the connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProductionGrid::userSelectionChanged);
    // A reset clears the selection model without emitting selectionChanged, so m_selectedIDs
    // survives it and the rows can be selected again from it.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ProductionGrid::applySelection);
}

// The rows must be in place first, because selection and navigation both look up identifiers in
// the new list. A navigation whose record was absent before gets its next chance here.
void ProductionGrid::setRecords(QList<ProductionRecord> records)
{
    m_model->setRecords(std::move(records));
    applySelection();
    applyNavigation();
}

void ProductionGrid::setEditHandler(ProductionGridModel::EditHandler handler)
{
    m_model->setEditHandler(std::move(handler));
}

// An empty handler turns reordering off: rows stop being draggable, and the drag and drop methods
// refuse as well.
void ProductionGrid::setReorderHandler(ReorderHandler handler)
{
    m_onReorder = std::move(handler);
    m_model->setRowsDraggable(bool(m_onReorder));
}

// Identifiers without a row are kept, so such a record is selected once it arrives, unless the
// user changes the selection first.
void ProductionGrid::setSelectedIDs(const QSet<QUuid>& ids)
{
    m_selectedIDs = ids;
    applySelection();
}

void ProductionGrid::revealRecords(const QSet<QUuid>& ids)
{
    const QList<ProductionRecord>& rows = m_model->records();
    int first = -1;
    int last = -1;
    for (int row = 0; row < rows.size(); ++row)
        if (ids.contains(rows[row].id)) {
            if (first < 0) first = row;
            last = row;
        }
    if (first < 0) return;
    // All of them when they fit; else the first one at the top, with as many
    // of the others below it as fit (brought in just far enough from below,
    // it would stand at the bottom, the others out of view).
    scrollTo(m_model->index(last, 0), QAbstractItemView::EnsureVisible);
    if (!viewport()->rect().contains(visualRect(m_model->index(first, 0))))
        scrollTo(m_model->index(first, 0), QAbstractItemView::PositionAtTop);
    // NoUpdate moves the current cell without changing which rows are selected.
    selectionModel()->setCurrentIndex(m_model->index(first, 0), QItemSelectionModel::NoUpdate);
}

void ProductionGrid::setNavigation(const std::optional<ProductionNavigation>& navigation)
{
    m_navigation = navigation;
    applyNavigation();
}

void ProductionGrid::applySelection()
{
    const QList<ProductionRecord>& rows = m_model->records();
    QItemSelection wanted;
    if (!m_selectedIDs.isEmpty()) {
        const int last = m_model->columnCount() - 1;
        for (int row = 0; row < rows.size(); ++row)
            if (m_selectedIDs.contains(rows[row].id))
                wanted.select(m_model->index(row, 0), m_model->index(row, last));
    }
    QSet<int> wantedRows;
    for (const QItemSelectionRange& range : wanted)
        for (int row = range.top(); row <= range.bottom(); ++row)
            wantedRows.insert(row);
    QSet<int> selectedRows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        selectedRows.insert(index.row());
    // Nothing is touched when the right rows are already selected.
    if (wantedRows == selectedRows) return;
    // The flag keeps userSelectionChanged from treating this change as the user's and sending it
    // back out through selectedIDsChanged.
    m_applyingSelection = true;
    selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_applyingSelection = false;
}

void ProductionGrid::userSelectionChanged()
{
    if (m_applyingSelection) return;
    QSet<QUuid> ids;
    const QList<ProductionRecord>& rows = m_model->records();
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (index.row() < rows.size()) ids.insert(rows[index.row()].id);
    m_selectedIDs = ids;
    Q_EMIT selectedIDsChanged(ids);
}

void ProductionGrid::applyNavigation()
{
    // A request is carried out once. Later calls with the same request identifier stop here, so a
    // refresh of the records does not reopen the editor.
    if (!m_navigation || m_navigation->requestID == m_navigationID) return;
    const QList<ProductionRecord>& rows = m_model->records();
    int row = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].id == m_navigation->recordID) {
            row = i;
            break;
        }
    // A row that is not there yet is looked for again on the next update.
    if (row < 0) return;
    m_navigationID = m_navigation->requestID;
    // The column is brought into range: with five columns, 9 becomes 4 and -1 becomes 0. The clamp
    // needs at least one column.
    const int column = std::clamp(m_navigation->column, 0, m_model->columnCount() - 1);
    const QModelIndex target = m_model->index(row, column);
    scrollTo(target);
    // Focus and editing wait until control is back in the event loop. The records may have shrunk
    // by then, so the row is checked again.
    QTimer::singleShot(0, this, [grid = QPointer<ProductionGrid>(this), row, column] {
        if (!grid || row >= grid->m_model->rowCount()) return;
        grid->setFocus(Qt::OtherFocusReason);
        const QModelIndex index = grid->m_model->index(row, column);
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        grid->edit(index);
    });
}

void ProductionGrid::startDrag(Qt::DropActions supportedActions)
{
    // No drag starts while a cell is being edited.
    if (!m_onReorder || isEditingCell() || m_model->rowCount() < 2) return;
    QTableView::startDrag(supportedActions & Qt::MoveAction);
}

void ProductionGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_onReorder && event->source() == this && !m_model->draggedRows(event->mimeData()).isEmpty()) {
        // The base class runs first for its own drag handling; the accept below then replaces
        // whatever verdict it reached.
        QTableView::dragEnterEvent(event);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void ProductionGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_onReorder && event->source() == this && !m_model->draggedRows(event->mimeData()).isEmpty()) {
        QTableView::dragMoveEvent(event);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

// Returns the row before which the dragged rows are inserted, from 0 to the row count. The last
// three pixels of a row count as the gap below it: if row 3 has its bottom at 111, a y of 109
// gives 4 and 108 gives 3. A point on no cell gives the row count, the place after the last row.
int ProductionGrid::dropRow(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) return m_model->rowCount();
    // Between rows the gap decides; on a row the rows land above it.
    const QRect rect = visualRect(index);
    if (position.y() >= rect.bottom() - 2) return index.row() + 1;
    return index.row();
}

// The base class is not called, so its insertion through the model does not happen. The dragging
// state and the drop indicator therefore have to be cleared here.
void ProductionGrid::dropEvent(QDropEvent* event)
{
    const bool accepted =
        acceptRowDrop(event->mimeData(), event->source(), dropRow(event->position().toPoint()));
    event->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
    event->accept();
    setState(QAbstractItemView::NoState);
    viewport()->update();
}

// Accepts only rows dragged from this grid. The new order is computed on a copy and handed to the
// handler, whose answer decides whether the drop counts as a move.
bool ProductionGrid::acceptRowDrop(const QMimeData* data, const QObject* source, int row)
{
    if (source != this || !m_onReorder) return false;
    const std::optional<QList<ProductionRecord>> moved =
        movedRecords(m_model->records(), m_model->draggedRows(data), row);
    if (!moved) return false;
    return m_onReorder(*moved);
}

ProductionGridDelegate::ProductionGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* ProductionGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    const QString title = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    if (title == typeTitle) {
        auto* choice = new QComboBox(parent);
        choice->setObjectName(QStringLiteral("monitorTypeChoice"));
        choice->addItems(monitorTypeChoices());
        // Choosing commits at once, as a pop-up does.
        connect(choice, &QComboBox::activated, this, [this, choice] {
            auto* self = const_cast<ProductionGridDelegate*>(this);
            // Committing comes before closing, because the commit still reads the choice from the
            // editor.
            Q_EMIT self->commitData(choice);
            Q_EMIT self->closeEditor(choice);
        });
        return choice;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setObjectName(QStringLiteral("productionCellEditor"));
    return editor;
}

void ProductionGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The editor is filled once: later changes of the rows leave the text being typed alone.
    if (editor->property(editorReadyProperty).toBool()) return;
    editor->setProperty(editorReadyProperty, true);
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* choice = qobject_cast<QComboBox*>(editor)) {
        // A stored type outside the list is put at the top so that it can be shown and kept: "Drum
        // fill" gives Drum fill, Wedge, IEM, Sidefill with index 0 chosen. Without the entry
        // nothing would be selected, and leaving the editor would commit an empty text.
        if (!monitorTypeChoices().contains(text)) choice->insertItem(0, text);
        choice->setCurrentIndex(choice->findText(text, Qt::MatchExactly));
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
        // With everything selected, the first key typed replaces the stored text.
        line->selectAll();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ProductionGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const
{
    if (auto* choice = qobject_cast<QComboBox*>(editor)) {
        const QString text = choice->currentText();
        // Leaving the pop-up on the stored value is no edit.
        if (text == index.data(Qt::EditRole).toString()) return;
        model->setData(index, text, Qt::EditRole);
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, line->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace tarvelo
