/*
 * Shows one production list as an editable table under a toolbar and turns what the user does
 * there into undoable document commands. The project behind the hooks is the source of the rows:
 * an operation takes a fresh copy of them, changes the copy and hands it to commit(), which builds
 * the command and passes it to the owner. The new rows reach the table through refresh(), which
 * reads the project again. The toolbar, the sheets and navigation share one selection, kept as row
 * identifiers. A cell still being typed into has to be committed before an operation reads the
 * rows.
 */
#include "production/ProductionRecordsEditor.h"

#include "editing/SpreadsheetText.h"
#include "production/ProductionGrid.h"
#include "production/ProductionSheets.h"
#include "production/ProductionStyle.h"
#include "theme/AppTheme.h"
#include "theme/FailureAlert.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvelo {

using namespace rivora;

namespace {

// A small drawn glyph for symbol names the desktop's icon theme lacks.
QIcon drawnSymbol(const QString& name)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The text colour is read when the glyph is drawn, so an icon already made keeps its colour if
    // the palette changes later.
    QColor ink = QApplication::palette().color(QPalette::WindowText);
    // Half of the 3 wide pen falls outside each coordinate. The "scope" lines run from 2 to 30, so
    // with their round caps they cover 0.5 to 31.5 and just fit the 32 pixel canvas; a point
    // nearer the edge would be cut off.
    painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (name == QStringLiteral("plus")) {
        painter.drawLine(16, 6, 16, 26);
        painter.drawLine(6, 16, 26, 16);
    } else if (name == QStringLiteral("doc.on.clipboard")) {
        painter.drawRoundedRect(QRectF(7, 6, 18, 22), 3, 3);
        painter.drawLine(12, 5, 20, 5);
        painter.drawLine(11, 15, 21, 15);
        painter.drawLine(11, 21, 21, 21);
    } else if (name == QStringLiteral("ellipsis.circle")) {
        painter.drawEllipse(QRectF(4, 4, 24, 24));
        // The brush is set only after the outer circle is drawn, which leaves the circle hollow
        // and fills just the three dots.
        painter.setBrush(ink);
        for (int x : {10, 16, 22})
            painter.drawEllipse(QPointF(x, 16), 1.2, 1.2);
    } else if (name == QStringLiteral("link")) {
        painter.drawRoundedRect(QRectF(3, 11, 15, 10), 5, 5);
        painter.drawRoundedRect(QRectF(14, 11, 15, 10), 5, 5);
    } else if (name == QStringLiteral("scope")) {
        painter.drawEllipse(QRectF(7, 7, 18, 18));
        painter.drawLine(16, 2, 16, 8);
        painter.drawLine(16, 24, 16, 30);
        painter.drawLine(2, 16, 8, 16);
        painter.drawLine(24, 16, 30, 16);
    } else if (name == QStringLiteral("trash")) {
        painter.drawLine(6, 9, 26, 9);
        painter.drawLine(13, 5, 19, 5);
        painter.drawRoundedRect(QRectF(9, 9, 14, 18), 2, 2);
    } else {
        // A name without a drawing of its own gets a plain circle, so the caller still receives a
        // visible icon.
        painter.drawEllipse(QRectF(6, 6, 20, 20));
    }
    return QIcon(pixmap);
}

} // namespace

// Tries three sources in turn: the desktop's icon theme, the widget style's standard icons, then a
// drawing. "list.number" is in both tables and can come from either, "plus" goes from the theme
// straight to the drawing, and "scope" is in neither table and ends as a drawing.
QIcon productionSymbol(const QString& name)
{
    static const QHash<QString, QString> themeNames{
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("edit-paste")},
        {QStringLiteral("link"), QStringLiteral("insert-link")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("list.number"), QStringLiteral("view-list-details")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("audio-volume-high")},
        {QStringLiteral("shippingbox"), QStringLiteral("package-x-generic")},
        {QStringLiteral("note.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("checklist"), QStringLiteral("checkbox")},
    };
    const QIcon themed = QIcon::fromTheme(themeNames.value(name));
    if (!themed.isNull()) return themed;
    static const QHash<QString, QStyle::StandardPixmap> standard{
        {QStringLiteral("xmark.octagon.fill"), QStyle::SP_MessageBoxCritical},
        {QStringLiteral("exclamationmark.triangle.fill"), QStyle::SP_MessageBoxWarning},
        {QStringLiteral("info.circle.fill"), QStyle::SP_MessageBoxInformation},
        {QStringLiteral("checkmark.circle.fill"), QStyle::SP_DialogApplyButton},
        {QStringLiteral("list.number"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("speaker.wave.2"), QStyle::SP_MediaVolume},
        {QStringLiteral("shippingbox"), QStyle::SP_DriveHDIcon},
        {QStringLiteral("note.text"), QStyle::SP_FileIcon},
        {QStringLiteral("checklist"), QStyle::SP_DialogYesButton},
    };
    // The key is tested first because value() on a missing key gives the enum's zero value, which
    // is itself a real standard icon, and drawnSymbol() would never be reached.
    if (standard.contains(name)) return QApplication::style()->standardIcon(standard.value(name));
    return drawnSymbol(name);
}

// Builds the toolbar, the grid and the empty state, then fills them through refresh(). That last
// call already reads the project, so the currentProject hook has to work at construction; unlike
// the other two hooks it is called without a test.
ProductionRecordsEditor::ProductionRecordsEditor(ProductionListKind kind, ProductionHooks hooks,
                                                 QWidget* parent)
    : QWidget(parent), m_kind(kind), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("productionRecordsEditor"));
    const QString title = productionListTitle(kind);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The toolbar row, scrolling sideways when the pane is narrow.
    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("productionToolbar"));
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* titleLabel = new QLabel(title, toolbar);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    row->addWidget(titleLabel);
    // Each call appends its button to the row at once, so the order of the calls is the order on
    // screen, left to right.
    const auto button = [&](const QString& text, const QString& symbol, const QString& name) {
        auto* b = new QToolButton(toolbar);
        b->setObjectName(name);
        b->setText(text);
        b->setIcon(productionSymbol(symbol));
        b->setIconSize({14, 14});
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("Add"), QStringLiteral("plus"), QStringLiteral("addRowButton")),
            &QToolButton::clicked, this, &ProductionRecordsEditor::addRow);
    connect(button(QStringLiteral("Paste Rows\u2026"), QStringLiteral("doc.on.clipboard"),
                   QStringLiteral("pasteRowsButton")),
            &QToolButton::clicked, this, &ProductionRecordsEditor::pasteRows);

    QToolButton* rows =
        button(QStringLiteral("Rows"), QStringLiteral("ellipsis.circle"), QStringLiteral("rowsMenu"));
    rows->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(rows);
    menu->setObjectName(QStringLiteral("rowsMenuItems"));
    // The object names given here are how updateControls() finds the actions again. A name changed
    // in one place only leaves that action permanently enabled, without any error.
    const auto item = [&](const QString& text, const QString& name, void (ProductionRecordsEditor::*slot)()) {
        QAction* action = menu->addAction(text, this, slot);
        action->setObjectName(name);
        return action;
    };
    item(QStringLiteral("Reorder Rows\u2026"), QStringLiteral("reorderRowsAction"),
         &ProductionRecordsEditor::openReorderSheet);
    menu->addSeparator();
    item(QStringLiteral("Copy Selected Rows"), QStringLiteral("copyRowsAction"),
         &ProductionRecordsEditor::copySelectedRows);
    item(QStringLiteral("Duplicate Selected Rows"), QStringLiteral("duplicateRowsAction"),
         &ProductionRecordsEditor::duplicateSelectedRows);
    item(QStringLiteral("Edit Selected Rows\u2026"), QStringLiteral("editRowsAction"),
         &ProductionRecordsEditor::openBulkEdit);
    // Equipment rows have no running number in their first cell, so the action isn't created for
    // them and looking it up gives null. duplicateSelectedRows() makes the same distinction.
    if (kind != ProductionListKind::equipment)
        item(QStringLiteral("Renumber All from 1"), QStringLiteral("renumberAction"),
             &ProductionRecordsEditor::renumberRows);
    menu->addSeparator();
    item(QStringLiteral("Delete Selected Rows"), QStringLiteral("deleteRowsAction"),
         &ProductionRecordsEditor::deleteSelectedRows);
    rows->setMenu(menu);

    QToolButton* link = button(QStringLiteral("Link Symbol\u2026"), QStringLiteral("link"),
                               QStringLiteral("linkSymbolButton"));
    connect(link, &QToolButton::clicked, this, &ProductionRecordsEditor::openSymbolPicker);
    m_showSymbol =
        button(QStringLiteral("Show Symbol"), QStringLiteral("scope"), QStringLiteral("showSymbolButton"));
    connect(m_showSymbol, &QToolButton::clicked, this, &ProductionRecordsEditor::showSymbol);
    m_status = ProductionStyle::plainLabel(QString(), toolbar);
    m_status->setObjectName(QStringLiteral("selectionStatus"));
    ProductionStyle::makeCaption(m_status);
    ProductionStyle::makeSecondary(m_status);
    row->addWidget(m_status);
    row->addStretch(1);
    auto* scroller = new QScrollArea;
    scroller->setWidget(toolbar);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is taken once, after the row has been filled; measured earlier it would not allow
    // for the buttons.
    scroller->setFixedHeight(toolbar->sizeHint().height());
    layout->addWidget(scroller);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    m_content = new QStackedWidget;
    m_grid = new ProductionGrid(productionListColumns(kind));
    m_grid->setEditHandler(
        [this](const QUuid& id, int column, const QString& cell) { return editCell(id, column, cell); });
    m_grid->setReorderHandler([this](const QList<ProductionRecord>& order) { return reorderRows(order); });
    // The grid already shows a selection the user made, so only the controls have to follow;
    // sending it back through setSelection() would be needless work.
    connect(m_grid, &ProductionGrid::selectedIDsChanged, this, [this](const QSet<QUuid>& ids) {
        m_selection = ids;
        updateControls();
    });
    m_emptyState = new TarveloEmptyState(
        QStringLiteral("No ") + title.toLower() + QStringLiteral(" yet"),
        QStringLiteral("Add a row or paste a list from a spreadsheet. Production data is optional."),
        QStringLiteral("list.bullet.rectangle"));
    m_content->addWidget(m_grid);
    m_content->addWidget(m_emptyState);
    layout->addWidget(m_content, 1);
    refresh();
}

ProductionRecordsEditor::~ProductionRecordsEditor() = default;

// Finds a menu action by its object name at any depth below this widget. The result is null when
// the action was not created, as with "renumberAction" for equipment, so callers test it.
QAction* ProductionRecordsEditor::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

// Builds the rows from the project on every call and keeps no copy, so two calls around a commit
// can give different lists. Operations therefore hold on to one result as `current` for the
// comparison in commit().
QList<ProductionRecord> ProductionRecordsEditor::currentRows() const
{
    return makeRecords(m_hooks.currentProject(), m_kind);
}

// Brings the selection, the visible page, the grid and the controls in line with the project. The
// identifiers are compared in list order, so a reorder counts as a change too, though it removes
// nothing from the selection.
void ProductionRecordsEditor::refresh()
{
    QList<ProductionRecord> rows = currentRows();
    QList<QUuid> ids;
    ids.reserve(rows.size());
    for (const ProductionRecord& record : rows)
        ids.append(record.id);
    // The selection keeps only rows that still exist, once the rows change.
    if (m_shownIDs && *m_shownIDs != ids) {
        const QSet<QUuid> existing(ids.begin(), ids.end());
        m_selection.intersect(existing);
    }
    m_shownIDs = std::move(ids);
    m_linkedSymbol.reset();
    if (m_selection.size() == 1)
        for (const ProductionRecord& record : rows)
            if (m_selection.contains(record.id)) m_linkedSymbol = record.symbolID;
    // The choice of page needs `rows` before it is moved into the grid below. updateControls()
    // comes last because it counts and searches the grid's records, which would otherwise still be
    // the old ones.
    m_content->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget*>(m_emptyState) : m_grid);
    m_grid->setSelectedIDs(m_selection);
    m_grid->setRecords(std::move(rows));
    updateControls();
}

// Replaces the selection from code, then refreshes. When the list has changed since it was last
// shown, refresh() drops identifiers the project doesn't hold, so new rows are selected only after
// their commit has succeeded.
void ProductionRecordsEditor::setSelection(const QSet<QUuid>& selection)
{
    m_selection = selection;
    m_grid->setSelectedIDs(selection);
    refresh();
}

// Derives the state of the buttons, the menu and the status text from the selection and the grid's
// records. Reordering needs at least two rows, renumbering at least one, and the other row actions
// a selection.
void ProductionRecordsEditor::updateControls()
{
    const bool hasSelection = !m_selection.isEmpty();
    const qsizetype count = m_grid->records().size();
    if (QAction* a = action(QStringLiteral("reorderRowsAction"))) a->setEnabled(count >= 2);
    for (const char* name : {"copyRowsAction", "duplicateRowsAction", "editRowsAction", "deleteRowsAction"})
        if (QAction* a = action(QString::fromLatin1(name))) a->setEnabled(hasSelection);
    if (QAction* a = action(QStringLiteral("renumberAction"))) a->setEnabled(count > 0);
    if (auto* link = findChild<QToolButton*>(QStringLiteral("linkSymbolButton")))
        link->setEnabled(hasSelection);
    // A symbol can be shown only for exactly one selected row that has a link. With two rows
    // selected the button is hidden, even if both link to the same symbol.
    std::optional<QUuid> linked;
    if (m_selection.size() == 1)
        for (const ProductionRecord& record : m_grid->records())
            if (m_selection.contains(record.id)) linked = record.symbolID;
    m_linkedSymbol = linked;
    m_showSymbol->setVisible(linked.has_value());
    m_status->setText(hasSelection
                          ? QStringLiteral("%1 selected").arg(m_selection.size())
                          : QStringLiteral("Select rows with Ctrl or Shift \u00B7 drag rows to reorder"));
}

// Selects the target row and passes the request on to the grid. The selection is touched only when
// the request differs from the last one, so handing in the same request again neither undoes what
// the user selected since nor reopens the picker.
void ProductionRecordsEditor::setNavigation(const std::optional<ProductionNavigation>& navigation)
{
    const bool changed = navigation != m_navigation;
    m_navigation = navigation;
    if (changed && navigation && navigation->kind == m_kind) {
        m_selection = {navigation->recordID};
        m_grid->setSelectedIDs(m_selection);
        updateControls();
        // A column index past the text columns stands for the symbol link: with five columns, 0 to
        // 4 are cells and 5 opens the picker. The row is selected beforehand because
        // chooseSymbol() links the selected rows.
        if (navigation->column >= productionListColumns(m_kind).size()) openSymbolPicker();
    }
    // A request for another kind of list reaches the grid as no request at all.
    m_grid->setNavigation(navigation && navigation->kind == m_kind ? navigation : std::nullopt);
}

void ProductionRecordsEditor::endCellEditing()
{
    // Ending the focus commits a cell being typed into before the list is read.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
}

// The one way by which changed rows reach the document. `rows` is the complete new list, and
// `current` is the list it was made from. True means the owner took the command or there was
// nothing to change; false means the rows were rejected, with an alert shown, or the owner is
// absent or refused. Callers close sheets and move the selection only on true.
bool ProductionRecordsEditor::commit(const QList<ProductionRecord>& rows, const QString& actionName,
                                     const QList<ProductionRecord>& current)
{
    std::optional<DocumentCommand> command;
    try {
        // The command is built before the comparison below, so a list that can't be turned into a
        // command is reported even when it is unchanged.
        command = makeCommand(rows, m_kind);
    } catch (const ProductionEditError& error) {
        showError(error.userMessage());
        return false;
    }
    // Rows that equal the list make no undo step.
    if (rows == current) return true;
    return m_hooks.onCommand && m_hooks.onCommand(*command, actionName);
}

void ProductionRecordsEditor::showError(const QString& message)
{
    m_error = message;
    // Shown over the sheet that started the operation, which stays open.
    QWidget* owner = this;
    // The symbol picker is left out: chooseSymbol() closes it right after a failed commit, and an
    // alert belonging to it would lose its window. If several of these sheets were visible, the
    // last in this order would own the alert.
    for (QWidget* sheet :
         {static_cast<QWidget*>(m_pasteSheet.data()), static_cast<QWidget*>(m_bulkSheet.data()),
          static_cast<QWidget*>(m_reorderSheet.data())})
        if (sheet && sheet->isVisible()) owner = sheet;
    if (m_alert) m_alert->deleteLater();
    m_alert = makeFailureAlert(owner, QStringLiteral("Couldn\u2019t Update List"), message);
    m_alert->setObjectName(QStringLiteral("couldntUpdateListAlert"));
    m_alert->setWindowModality(Qt::WindowModal);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_alert, &QMessageBox::finished, this, [this] { m_error.reset(); });
    // open() returns at once, so the failed operation finishes while the alert is still on screen.
    m_alert->open();
}

// Takes a guarded pointer, so a sheet that was never opened, or has deleted itself on closing, is
// simply skipped.
void ProductionRecordsEditor::closeSheet(QPointer<QWidget> sheet)
{
    if (sheet) sheet->close();
}

void ProductionRecordsEditor::addRow()
{
    endCellEditing();
    const QList<ProductionRecord> current = currentRows();
    QList<ProductionRecord> rows = current;
    rows.append(makeNewRecord(rows, m_kind));
    commit(rows, QStringLiteral("Add ") + productionListTitle(m_kind) + QStringLiteral(" Row"), current);
}

// Appends copies of the selected rows at the end of the list, in list order, and selects the
// copies instead of the originals. A copy keeps its cells and symbol link but needs its own
// identifier, as selection and edits find rows by it.
void ProductionRecordsEditor::duplicateSelectedRows()
{
    endCellEditing();
    const QList<ProductionRecord> current = currentRows();
    QList<ProductionRecord> rows = current;
    QSet<QUuid> copies;
    // The loop walks `current` because `rows` grows inside it; appending to the list being walked
    // would invalidate the iteration.
    for (const ProductionRecord& record : current) {
        if (!m_selection.contains(record.id)) continue;
        ProductionRecord copy = record;
        copy.id = QUuid::createUuid();
        // The number is worked out from `rows`, which already contains the copies made so far, so
        // each further copy is numbered with those in view.
        if (m_kind != ProductionListKind::equipment && !copy.cells.isEmpty())
            copy.cells[0] = makeNewRecord(rows, m_kind).cells.value(0);
        rows.append(copy);
        copies.insert(copy.id);
    }
    if (copies.isEmpty()) return;
    if (commit(rows, QStringLiteral("Duplicate Rows"), current)) setSelection(copies);
}

void ProductionRecordsEditor::copySelectedRows()
{
    endCellEditing();
    // The column titles form the first line, so two selected rows give three lines of text. The
    // rows follow in list order, since the selection is a set and has no order of its own.
    QList<QList<QString>> lines{productionListColumns(m_kind)};
    for (const ProductionRecord& record : currentRows())
        if (m_selection.contains(record.id)) lines.append(record.cells);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(tabSeparatedText(lines));
}

void ProductionRecordsEditor::renumberRows()
{
    endCellEditing();
    const QList<ProductionRecord> current = currentRows();
    QList<ProductionRecord> rows = current;
    // Numbers follow the position in the list. A row without cells is skipped but still uses up
    // its position: if the second of three rows has none, the others get 1 and 3.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!rows[i].cells.isEmpty()) rows[i].cells[0] = QString::number(i + 1);
    commit(rows, QStringLiteral("Renumber ") + productionListTitle(m_kind), current);
}

void ProductionRecordsEditor::deleteSelectedRows()
{
    endCellEditing();
    const QList<ProductionRecord> current = currentRows();
    QList<ProductionRecord> rows = current;
    // With nothing selected no row is removed, and commit() then sees an unchanged list and makes
    // no undo step.
    rows.removeIf([this](const ProductionRecord& record) { return m_selection.contains(record.id); });
    commit(rows, QStringLiteral("Delete Rows"), current);
}

// Called by the grid when a cell has been edited. The row is looked up by identifier in the
// project's present rows, not by its position in the table, which may have changed since. The
// result tells the grid whether the edit was accepted.
bool ProductionRecordsEditor::editCell(const QUuid& id, int column, const QString& text)
{
    const QList<ProductionRecord> current = currentRows();
    QList<ProductionRecord> rows = current;
    const QList<QString>& columns = productionListColumns(m_kind);
    if (column < 0 || column >= columns.size()) return false;
    bool found = false;
    for (ProductionRecord& record : rows) {
        if (record.id != id) continue;
        // A short row is filled out to its columns before the cell is set.
        while (record.cells.size() < columns.size())
            record.cells.append(QString());
        record.cells[column] = text;
        found = true;
        break;
    }
    // A row that is gone changes nothing.
    if (!found) return false;
    return commit(rows, QStringLiteral("Edit ") + columns[column], current);
}

// Handles a drag in the grid, which passes the whole list in its new order. Dropping rows back
// where they were equals the current list and makes no undo step.
bool ProductionRecordsEditor::reorderRows(const QList<ProductionRecord>& rows)
{
    return commit(rows, QStringLiteral("Reorder Rows"), currentRows());
}

// Handles the order made in the sheet. After a rejected commit the sheet stays open, so the
// arrangement isn't lost.
void ProductionRecordsEditor::applyOrder(const QList<ProductionRecord>& rows)
{
    if (commit(rows, QStringLiteral("Reorder Rows"), currentRows())) closeSheet(m_reorderSheet.data());
}

// Gives every selected row the same link. An absent identifier is stored as it is and so removes
// the links.
void ProductionRecordsEditor::chooseSymbol(const std::optional<QUuid>& symbolID)
{
    const QList<ProductionRecord> current = currentRows();
    QList<ProductionRecord> rows = current;
    for (ProductionRecord& record : rows)
        if (m_selection.contains(record.id)) record.symbolID = symbolID;
    commit(rows, QStringLiteral("Link ") + productionListTitle(m_kind), current);
    // The picker closes whatever became of the link.
    closeSheet(m_symbolPicker.data());
}

void ProductionRecordsEditor::openReorderSheet()
{
    endCellEditing();
    closeSheet(m_reorderSheet.data());
    // The sheet gets the rows as they are now and hands back a complete list, so a cell still
    // being edited has to be committed first or its text would be missing from that list.
    m_reorderSheet = new ReorderRecordsView(
        productionListTitle(m_kind), productionListColumns(m_kind), currentRows(),
        [this](const QList<ProductionRecord>& rows) { applyOrder(rows); }, this);
    m_reorderSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_reorderSheet->open();
}

void ProductionRecordsEditor::openSymbolPicker()
{
    endCellEditing();
    closeSheet(m_symbolPicker.data());
    m_symbolPicker = new SymbolPickerView(
        m_items, [this](const std::optional<QUuid>& id) { chooseSymbol(id); }, this);
    m_symbolPicker->setAttribute(Qt::WA_DeleteOnClose);
    m_symbolPicker->open();
}

void ProductionRecordsEditor::openBulkEdit()
{
    endCellEditing();
    closeSheet(m_bulkSheet.data());
    // The column and value live in this editor because the sheet is deleted on closing. They let
    // the next sheet start with the last entries, and applyBulkEdit() reads them instead of asking
    // the sheet, so both change signals must stay connected.
    m_bulkSheet =
        new BulkEditSheet(productionListColumns(m_kind), m_selection.size(), m_bulkColumn, m_bulkValue, this);
    m_bulkSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_bulkSheet, &BulkEditSheet::columnChanged, this, [this](int column) { m_bulkColumn = column; });
    connect(m_bulkSheet, &BulkEditSheet::valueChanged, this,
            [this](const QString& value) { m_bulkValue = value; });
    connect(m_bulkSheet, &BulkEditSheet::applyRequested, this, &ProductionRecordsEditor::applyBulkEdit);
    m_bulkSheet->open();
}

// Writes one value into one column of the selected rows as a single undo step. A short row is
// filled with empty cells first: one with two cells in a list of five columns grows to five before
// it is written to.
void ProductionRecordsEditor::applyBulkEdit()
{
    const QList<ProductionRecord> current = currentRows();
    QList<ProductionRecord> rows = current;
    const qsizetype columns = productionListColumns(m_kind).size();
    if (m_bulkColumn < 0 || m_bulkColumn >= columns) return;
    for (ProductionRecord& record : rows) {
        if (!m_selection.contains(record.id)) continue;
        while (record.cells.size() < columns)
            record.cells.append(QString());
        record.cells[m_bulkColumn] = m_bulkValue;
    }
    if (commit(rows, QStringLiteral("Edit Selected Rows"), current)) closeSheet(m_bulkSheet.data());
}

// Reads the clipboard into records and shows them in a preview; the project stays unchanged until
// the sheet asks for them to be appended.
void ProductionRecordsEditor::pasteRows()
{
    endCellEditing();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Only plain text is read; an empty text is text and is judged by the reader.
    if (!data || !data->hasText()) {
        showError(QStringLiteral("Copy rows from a spreadsheet first."));
        return;
    }
    QList<ProductionRecord> pasted;
    try {
        pasted = makePastedRecords(data->text(), currentRows(), m_kind);
    } catch (const ProductionEditError& error) {
        showError(error.userMessage());
        return;
    }
    // An earlier sheet must be closed before the new preview is stored. Closing emits finished,
    // whose handler clears m_pastePreview, and in the other order it would discard the preview
    // just made.
    closeSheet(m_pasteSheet.data());
    m_pastePreview = PastePreview{QUuid::createUuid(), pasted};
    m_pasteSheet =
        new PastePreviewSheet(productionListTitle(m_kind), productionListColumns(m_kind), pasted, this);
    m_pasteSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_pasteSheet, &PastePreviewSheet::appendRequested, this, [this] {
        if (m_pastePreview) appendPastedRows(*m_pastePreview);
    });
    connect(m_pasteSheet, &QDialog::finished, this, [this] { m_pastePreview.reset(); });
    m_pasteSheet->open();
}

// Appends the previewed rows, selects them and closes the sheet. On failure the preview and the
// sheet are kept, so the user can try again.
bool ProductionRecordsEditor::appendPastedRows(const PastePreview& preview)
{
    const QList<ProductionRecord> current = currentRows();
    QList<ProductionRecord> rows = current;
    rows.append(preview.rows);
    if (!commit(rows, QStringLiteral("Paste ") + productionListTitle(m_kind) + QStringLiteral(" Rows"),
                current))
        return false;
    QSet<QUuid> appended;
    for (const ProductionRecord& record : preview.rows)
        appended.insert(record.id);
    // The identifiers made for the preview are the ones committed, so they find the new rows.
    // setSelection() also refreshes the grid, which has to hold the rows before revealRecords()
    // can scroll to them.
    setSelection(appended);
    // Appended below what the grid shows: brought into view.
    m_grid->revealRecords(appended);
    // When called from the sheet, `preview` refers to the value held in m_pastePreview, so it must
    // not be used after this reset.
    m_pastePreview.reset();
    closeSheet(m_pasteSheet.data());
    return true;
}

// Does nothing without a linked symbol or without a handler. The link is the one updateControls()
// last found for the single selected row.
void ProductionRecordsEditor::showSymbol()
{
    if (m_linkedSymbol && m_hooks.onSelectRelated) m_hooks.onSelectRelated(m_linkedSymbol);
}

} // namespace tarvelo
