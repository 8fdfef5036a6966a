// The production-data pane, its list editor, grid and sheets, driven as a
// user would, on a real document and undo stack.

#include "AssembledEditor.h"
#include "ProgramTestSupport.h"

#include "assembly/EditorAssembly.h"
#include "editing/PersonalSymbolLibrary.h"
#include "editor/EditorRootView.h"
#include "production/ProductionDataView.h"
#include "production/ProductionGrid.h"
#include "production/ProductionRecordsEditor.h"
#include "production/ProductionSheets.h"
#include "session/EditorSession.h"
#include "shell/DocumentWindow.h"
#include "theme/AppTheme.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using programtest::uuid;
using tarvelo::testing::saveScreenshot;

namespace {

// The fallback text uses `n`, not the channel: input(1000, 100) is channel 100 with the source
// "Source 1000". An empty `source` also gets the fallback, so a row without a source has to be
// made by hand.
InputChannel input(int n, std::optional<qint64> channel, const QString& source = {})
{
    InputChannel row;
    row.id = uuid(n);
    row.channel = channel;
    row.source = source.isEmpty() ? QStringLiteral("Source %1").arg(n) : source;
    return row;
}

// The name follows the id number and not the mix number: mix(13, 3) is mix 3 named "Mix 13". The
// copy test depends on that text.
MonitorMix mix(int n, std::optional<qint64> number, const QString& type = QStringLiteral("Wedge"))
{
    MonitorMix row;
    row.id = uuid(n);
    row.number = number;
    row.name = QStringLiteral("Mix %1").arg(n);
    row.type = type;
    return row;
}

// Unlike input(), an empty `item` is kept as it is, which gives a row without a name.
EquipmentRequirement equipment(int n, qint64 quantity, const QString& item = QStringLiteral("Stand"))
{
    EquipmentRequirement row;
    row.id = uuid(n);
    row.quantity = quantity;
    row.item = item;
    return row;
}

// A document, its undo stack and session, and the pane wired to them as
// the window wires it.
struct PaneFixture : ::testing::Test {
    // May be called more than once in a test, and replaces the document, session and pane each
    // time. The undo stack stays the same one, so a test that loops over cases has to clear it
    // itself.
    void open(RivoraProject project)
    {
        auto owned = std::make_unique<RivoraDocument>(std::move(project), EmbeddedAssetFiles{}, false);
        // Taken before the document is handed to the session. The pointer belongs to that
        // session's document, so it must be read again after another open().
        document = owned.get();
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
        ProductionDataHooks hooks;
        hooks.lists.currentProject = [this]() -> const RivoraProject& { return session->project(); };
        hooks.lists.onCommand = [this](const DocumentCommand& command, const QString& name) {
            // Returns before the session sees the command, so a refusal changes neither the
            // document nor the undo stack.
            if (refuseCommands) return false;
            return session->tryPerform(command, name);
        };
        hooks.lists.onSelectRelated = [this](const std::optional<QUuid>& id) { related.append(id); };
        hooks.onReplaceNotes = [this](const QList<ProjectNote>& notes) {
            // Notes equal to the stored ones are dropped here, so they add no undo step.
            if (notes != session->project().notes)
                session->tryPerform(DocumentCommand::replaceNotes(notes), QStringLiteral("Edit Notes"));
        };
        hooks.onNavigateIssue = [this](const PreflightIssue& issue) { navigated.append(issue); };
        pane = std::make_unique<ProductionDataView>(std::move(hooks));
        pane->resize(1000, 360);
        // The first fill has no change set. Later fills come through the connection below, which
        // passes one.
        pane->setProject(session->project(), session->preflightIssues());
        // As in the window: each edit's change set says which lists to look at.
        QObject::connect(session.get(), &EditorSession::projectChanged, pane.get(),
                         [this](const ChangeSet& changes) {
                             // The pane is the connection's context object, so this is no longer
                             // called once the pane has been destroyed.
                             pane->setProject(session->project(), session->preflightIssues(), changes);
                         });
        pane->show();
    }

    ProductionRecordsEditor& editor() { return *pane->recordsEditor(); }
    ProductionGrid& grid() { return *editor().grid(); }
    // Built from the document at each call, so that tests compare with what is stored and not with
    // what the grid holds.
    QList<ProductionRecord> rows(ProductionListKind kind) { return makeRecords(document->project(), kind); }
    // Makes a new index each time, because a plain QModelIndex must not be kept across changes to
    // the model.
    QModelIndex cell(int row, int column) { return grid().model()->index(row, column); }

    // Types into a text cell and presses Return.
    void typeIntoCell(int row, int column, const QString& text)
    {
        grid().setFocus();
        grid().edit(cell(row, column));
        // The field exists only while the cell is being edited, so it is looked up by its object
        // name after edit().
        auto* field = grid().findChild<QLineEdit*>(QStringLiteral("productionCellEditor"));
        // A fatal assertion leaves this helper but not the test that called it, so the caller's
        // own checks still run afterwards.
        ASSERT_NE(field, nullptr);
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        // Runs whatever the key press has queued before the caller looks at the document or the
        // undo stack.
        QCoreApplication::processEvents();
    }

    // Dismisses the list editor's alert and returns its message.
    QString takeAlert()
    {
        QMessageBox* alert = editor().alert();
        // No visible alert gives an empty string, so comparing the result with QString() checks
        // that no alert was shown.
        if (!alert || !alert->isVisible()) return {};
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Couldn\u2019t Update List"));
        // Copied before the click, since the alert is dismissed by it and may not be there to ask
        // afterwards.
        const QString text = alert->text();
        alert->button(QMessageBox::Ok)->click();
        QCoreApplication::processEvents();
        return text;
    }

    // The order of these members matters. They are destroyed from the last to the first: the pane,
    // whose hooks call the session, goes before the session, and the session goes before the undo
    // stack it was given.
    QUndoStack undo;
    RivoraDocument* document = nullptr;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<ProductionDataView> pane;
    // While true, each command from the list editor is refused, which lets a test see what a sheet
    // or a selection does when nothing was stored. Notes do not pass through this switch.
    bool refuseCommands = false;
    // What the pane asked for through its hooks, in order: symbols to select here, and issues to
    // go to below.
    QList<std::optional<QUuid>> related;
    QList<PreflightIssue> navigated;
};

// Ids 1 to 3 are inputs, 11 to 13 monitor mixes and 21 to 22 equipment. The channels 1, 2 and 5
// leave a gap, so a test can tell a channel number from a row's position. The second piece of
// equipment has no item name.
RivoraProject listsProject()
{
    RivoraProject project = programtest::emptyProject();
    project.inputs = {input(1, 1, QStringLiteral("Kick")), input(2, 2, QStringLiteral("Snare")),
                      input(3, 5, QStringLiteral("Bass DI"))};
    project.monitorMixes = {mix(11, 1), mix(12, 2), mix(13, 3, QStringLiteral("Sidefill"))};
    project.equipmentRequirements = {equipment(21, 4), equipment(22, 2, QString())};
    return project;
}

} // namespace

// The input columns used throughout are 0 Ch, 1 Source, 2 Mic / DI, 3 Stand, 4 48V and 5 Notes.
// Each step is named after the title of its column.
TEST_F(PaneFixture, CellCheckBoxAndTypeEditsAreOneNamedUndoStepEach)
{
    open(listsProject());
    typeIntoCell(0, 1, QStringLiteral("  Kick In "));
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Source"));
    // Typed text is stored exactly as typed.
    EXPECT_EQ(document->project().inputs[0].source, QStringLiteral("  Kick In "));
    // The grid is checked as well as the document, because it gets the new text only through the
    // session's change signal and setProject().
    EXPECT_EQ(grid().model()->data(cell(0, 1), Qt::DisplayRole).toString(), QStringLiteral("  Kick In "));

    // The 48V box.
    const QModelIndex phantom = cell(1, 4);
    EXPECT_EQ(phantom.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_TRUE(phantom.flags() & Qt::ItemIsUserCheckable);
    // Sets the check state through the model, as a click on the box in the view would.
    EXPECT_TRUE(grid().model()->setData(phantom, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit 48V"));
    EXPECT_TRUE(document->project().inputs[1].phantomPower);
    // Asks for the cell again, since the edit has refreshed the model in between.
    EXPECT_EQ(cell(1, 4).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

    // The Type pop-up of the monitor mixes.
    pane->select(ProductionSection::monitorMixes);
    grid().setFocus();
    grid().edit(cell(0, 2));
    auto* choice = grid().findChild<QComboBox*>(QStringLiteral("monitorTypeChoice"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentText(), QStringLiteral("Wedge"));
    // Changing the index from code does not emit activated(), which QComboBox sends for a user's
    // choice. The next line emits it by hand.
    choice->setCurrentIndex(choice->findText(QStringLiteral("IEM")));
    Q_EMIT choice->activated(choice->currentIndex());
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.count(), 3);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Type"));
    EXPECT_EQ(document->project().monitorMixes[0].type, QStringLiteral("IEM"));

    // Takes back the last of the three steps. The grid has to follow an undo just as it follows an
    // edit.
    undo.undo();
    EXPECT_EQ(document->project().monitorMixes[0].type, QStringLiteral("Wedge"));
    EXPECT_EQ(cell(0, 2).data(Qt::DisplayRole).toString(), QStringLiteral("Wedge"));
}

TEST_F(PaneFixture, ARefusedCellEditShowsTheAlertAndTheOldText)
{
    open(listsProject());
    // 0 lies just below the allowed range of 1 to 999,999, so the edit is refused before it
    // becomes an undo step.
    typeIntoCell(0, 0, QStringLiteral("0"));
    EXPECT_EQ(takeAlert(), QStringLiteral("Use a whole number between 1 and 999,999."));
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(cell(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("1"));
    EXPECT_EQ(document->project().inputs[0].channel, 1);
    // takeAlert() has pressed OK by now, and dismissing the alert also clears the stored error.
    EXPECT_FALSE(editor().error().has_value());
}

TEST_F(PaneFixture, EditsThatChangeNothingMakeNoUndoStep)
{
    open(listsProject());
    // The same text as the stored one, so Return ends the editing without a change.
    typeIntoCell(1, 1, QStringLiteral("Snare"));
    // A row that is no longer there.
    EXPECT_FALSE(editor().editCell(uuid(99), 1, QStringLiteral("Gone")));
    // An order that is the order already.
    EXPECT_TRUE(editor().reorderRows(rows(ProductionListKind::inputs)));
    // The missing row returned false and the unchanged order returned true. Neither of them may
    // leave an undo step or raise an alert.
    EXPECT_EQ(undo.count(), 0);
    EXPECT_TRUE(undo.isClean());
    EXPECT_EQ(takeAlert(), QString());
}

TEST_F(PaneFixture, AStoredMixTypeOutsideTheThreeShowsAsStored)
{
    RivoraProject project = listsProject();
    // Put into the project before it is opened, since an edit in the pane would refuse this text.
    project.monitorMixes[2].type = QStringLiteral("Floor");
    open(project);
    pane->select(ProductionSection::monitorMixes);
    EXPECT_EQ(cell(2, 2).data(Qt::DisplayRole).toString(), QStringLiteral("Floor"));
    grid().setFocus();
    grid().edit(cell(2, 2));
    auto* choice = grid().findChild<QComboBox*>(QStringLiteral("monitorTypeChoice"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentText(), QStringLiteral("Floor"));
    // The three allowed types and the stored one. Without the fourth entry the pop-up could not
    // show the cell's own value, and closing it would change the type.
    EXPECT_EQ(choice->count(), 4);
    // Leaving the pop-up on the stored text changes nothing.
    Q_EMIT choice->activated(choice->currentIndex());
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(takeAlert(), QString());
    // Such a list cannot be stored until the type is corrected.
    typeIntoCell(0, 1, QStringLiteral("Drums"));
    // The edit was to the name in row 0, but the alert is about the type in row 2: the whole list
    // is checked when any of its rows is changed.
    EXPECT_EQ(takeAlert(), QStringLiteral("Monitor type must be Wedge, IEM, or Sidefill."));
    EXPECT_EQ(undo.count(), 0);
}

// A record may hold fewer cells than the list has columns. The model must give empty text for the
// missing ones, because reading past the end of the cell list would be invalid.
TEST(ProductionGridModel, ShortRowsReadAsEmptyAndNeverPastTheirEnd)
{
    ProductionGridModel model(productionListColumns(ProductionListKind::inputs));
    // The first row has one cell and the second has none, against the six input columns.
    model.setRecords({ProductionRecord{uuid(1), {QStringLiteral("4")}, std::nullopt},
                      ProductionRecord{uuid(2), {}, std::nullopt}});
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column) {
            const QVariant shown = model.data(model.index(row, column), Qt::DisplayRole);
            // Cell (0, 0) holds "4" and is the one place where text may appear. The other eleven
            // must read as empty.
            EXPECT_TRUE(shown.toString().isEmpty() || (row == 0 && column == 0));
        }
    // A missing 48V cell reads as an unticked box and not as a cell without a check state.
    EXPECT_EQ(model.data(model.index(1, 4), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    // The record has a quantity but no item cell, so the label falls back to "Untitled".
    EXPECT_EQ(ReorderRecordsView::entryLabel(productionListColumns(ProductionListKind::equipment),
                                             ProductionRecord{uuid(3), {QStringLiteral("1")}, std::nullopt}),
              QStringLiteral("Untitled"));
    // Cells outside the table give nothing.
    EXPECT_FALSE(model.data(model.index(5, 0), Qt::DisplayRole).isValid());
}

TEST_F(PaneFixture, RowDragsReorderWithinTheGridAndRefuseForeignPayloads)
{
    open(listsProject());
    ProductionGridModel& model = grid().gridModel();
    editor().setSelection({uuid(1), uuid(2)});
    // The model hands the payload to its caller, so the test must own and delete it. The two cells
    // lie in different columns, but what counts is their rows, 0 and 1.
    std::unique_ptr<QMimeData> payload(model.mimeData({cell(0, 0), cell(1, 3)}));
    EXPECT_EQ(model.draggedRows(payload.get()), (QSet<qsizetype>{0, 1}));

    // From another window or program: refused.
    EXPECT_FALSE(grid().acceptRowDrop(payload.get(), nullptr, 3));
    QMimeData foreign;
    // The right format and a real row's id, but with a newly made id before the colon. It is
    // refused even though the call names this grid as the source.
    foreign.setData(ProductionGrid::rowMimeType(),
                    (QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u':' +
                     uuid(1).toString(QUuid::WithoutBraces).toUpper())
                        .toUtf8());
    EXPECT_FALSE(grid().acceptRowDrop(&foreign, &grid(), 3));
    // A real drop event carries no source of this grid.
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    // An event built by hand has no drag behind it, so its source is null and the grid must refuse
    // it.
    QCoreApplication::sendEvent(grid().viewport(), &drop);
    // The three refused drops have left no trace on the undo stack.
    EXPECT_EQ(undo.count(), 0);

    // Two rows dropped after the last one.
    EXPECT_TRUE(grid().acceptRowDrop(payload.get(), &grid(), 3));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Reorder Rows"));
    const QList<InputChannel>& inputs = document->project().inputs;
    // The drop position counts the rows as they stood before the move. Rows 0 and 1 dropped at 3,
    // which is after the last of three, give the order 3, 1, 2.
    EXPECT_EQ((QList<QUuid>{inputs[0].id, inputs[1].id, inputs[2].id}),
              (QList<QUuid>{uuid(3), uuid(1), uuid(2)}));
    // The moved rows stay selected; the channel numbers move with them.
    EXPECT_EQ(editor().selection(), (QSet<QUuid>{uuid(1), uuid(2)}));
    // Read from the view's own selection model, because the editor's set of ids could be right
    // while the grid highlights the wrong rows.
    QSet<int> selected;
    for (const QModelIndex& index : grid().selectionModel()->selectedRows())
        selected.insert(index.row());
    EXPECT_EQ(selected, (QSet<int>{1, 2}));
    // Bass DI is now first and still has channel 5. Reordering does not renumber.
    EXPECT_EQ(inputs[0].channel, 5);

    // Dropping a row just below itself changes nothing.
    std::unique_ptr<QMimeData> single(model.mimeData({cell(0, 0)}));
    // Position 1 is the gap directly below row 0, so the row would land where it already is. The
    // drop returns false here, whereas reorderRows() returns true for an unchanged order.
    EXPECT_FALSE(grid().acceptRowDrop(single.get(), &grid(), 1));
    EXPECT_EQ(undo.count(), 1);
}

// Dragging is for reordering, which needs at least two rows. The flag is decided for each list, so
// the three mixes can still be dragged.
TEST_F(PaneFixture, ARowCannotBeDraggedFromAListOfOne)
{
    RivoraProject project = listsProject();
    project.inputs = {input(1, 1)};
    open(project);
    EXPECT_FALSE(cell(0, 1).flags() & Qt::ItemIsDragEnabled);
    pane->select(ProductionSection::monitorMixes);
    EXPECT_TRUE(cell(0, 1).flags() & Qt::ItemIsDragEnabled);
}

TEST(RecordOrderDraft, DropsTakeTheTargetsPlaceFromAboveAndBelow)
{
    // The first cell repeats the id number, which lets order() below read the sequence back as
    // plain numbers.
    const auto make = [] {
        QList<ProductionRecord> rows;
        for (int n = 1; n <= 4; ++n)
            rows.append(ProductionRecord{uuid(n), {QString::number(n), QStringLiteral("Row %1").arg(n)}, {}});
        return rows;
    };
    const auto order = [](const RecordOrderDraft& draft) {
        QList<int> ids;
        for (const ProductionRecord& row : draft.rows())
            ids.append(row.cells[0].toInt());
        return ids;
    };
    struct Case {
        int dragged;
        int target;
        QList<int> expected;
    };
    // The dragged row takes the index its target had. Row 1 dropped on row 3 goes to index 2,
    // giving 2, 3, 1, 4. Row 4 dropped on row 2 goes to index 1, giving 1, 4, 2, 3.
    for (const Case& c : {Case{1, 3, {2, 3, 1, 4}}, Case{4, 2, {1, 4, 2, 3}}, Case{2, 2, {1, 2, 3, 4}}}) {
        RecordOrderDraft draft(make());
        // receive() reports whether the order changed, so a row dropped on itself gives false.
        EXPECT_EQ(draft.receive(draft.payload(uuid(c.dragged)), uuid(c.target)), c.dragged != c.target);
        EXPECT_EQ(order(draft), c.expected) << c.dragged << " onto " << c.target;
    }
    // Text from elsewhere and another sheet's rows change nothing.
    RecordOrderDraft draft(make());
    // Holds rows with the very same ids, so its payload can be told apart only by the draft it
    // came from.
    RecordOrderDraft other(make());
    EXPECT_FALSE(draft.receive(QStringLiteral("Kick drum"), uuid(2)));
    EXPECT_FALSE(draft.receive(other.payload(uuid(1)), uuid(3)));
    EXPECT_EQ(order(draft), (QList<int>{1, 2, 3, 4}));
}

TEST_F(PaneFixture, TheReorderSheetMovesRowsAndAppliesOneStep)
{
    open(listsProject());
    editor().openReorderSheet();
    ReorderRecordsView* sheet = editor().reorderSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    saveScreenshot(*sheet, QStringLiteral("production-reorder-sheet"));
    // Built with a null parent, so the unique_ptr is the menu's owner. The actions are Move Up and
    // then Move Down.
    std::unique_ptr<QMenu> first(sheet->makeContextMenu(uuid(1), nullptr));
    ASSERT_EQ(first->actions().size(), 2);
    // The first row cannot go up and the last row cannot go down.
    EXPECT_FALSE(first->actions()[0]->isEnabled());
    EXPECT_TRUE(first->actions()[1]->isEnabled());
    std::unique_ptr<QMenu> last(sheet->makeContextMenu(uuid(3), nullptr));
    EXPECT_TRUE(last->actions()[0]->isEnabled());
    EXPECT_FALSE(last->actions()[1]->isEnabled());
    last->actions()[0]->trigger(); // Move Up: 1, 3, 2
    // Moving a row must neither lose nor repeat one. So far the change is in the sheet's draft and
    // not in the document.
    EXPECT_EQ(sheet->list()->count(), 3);

    // A refused order leaves the sheet open with its draft.
    refuseCommands = true;
    // Refused by the fixture's hook, so the sheet must stay open for another try.
    tarvelo::testing::buttonWithText(sheet, QStringLiteral("Apply Order"))->click();
    EXPECT_TRUE(editor().reorderSheet() && editor().reorderSheet()->isVisible());
    refuseCommands = false;
    // Applies the draft that survived the refusal. The move is not made again, so the order
    // checked below proves that it was kept.
    tarvelo::testing::buttonWithText(sheet, QStringLiteral("Apply Order"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Reorder Rows"));
    EXPECT_EQ(document->project().inputs[1].id, uuid(3));
    // Row 3 took its channel 5 along to the second place.
    EXPECT_EQ(document->project().inputs[1].channel, 5);
    // A closed sheet may be hidden or already deleted, so both count as closed here and in the
    // tests below.
    EXPECT_TRUE(!editor().reorderSheet() || !editor().reorderSheet()->isVisible());
}

TEST_F(PaneFixture, DuplicateNumbersCopiesAfterTheList)
{
    struct Case {
        ProductionSection section;
        QSet<QUuid> selected;
        QList<QString> expectedFirstCells;
    };
    // Input copies continue after the highest channel: with 1, 2 and 5 in the list they become 6
    // and 7. Equipment has a quantity in its first column, which is no running number, so it is
    // copied unchanged as 4 and 2.
    const QList<Case> cases{
        {ProductionSection::inputs, {uuid(1), uuid(2)}, {QStringLiteral("6"), QStringLiteral("7")}},
        {ProductionSection::equipment, {uuid(21), uuid(22)}, {QStringLiteral("4"), QStringLiteral("2")}},
    };
    for (const Case& c : cases) {
        open(listsProject());
        pane->select(c.section);
        editor().setSelection(c.selected);
        const ProductionListKind kind = editor().kind();
        const qsizetype before = rows(kind).size();
        editor().duplicateSelectedRows();
        const QList<ProductionRecord> after = rows(kind);
        ASSERT_EQ(after.size(), before + 2);
        QSet<QUuid> copies;
        for (qsizetype i = before; i < after.size(); ++i) {
            // `i - before` counts the copies from 0. As the selected rows are the first two of the
            // list, the same number also finds each copy's original on the next line.
            EXPECT_EQ(after[i].cells[0], c.expectedFirstCells[i - before]);
            EXPECT_EQ(after[i].cells.mid(1), after[i - before].cells.mid(1));
            copies.insert(after[i].id);
        }
        // The selection moves from the originals to the copies, so a following command acts on the
        // new rows.
        EXPECT_EQ(editor().selection(), copies);
        EXPECT_EQ(undo.undoText(), QStringLiteral("Duplicate Rows"));
        // The stack outlives the document of this case, and the next open() would otherwise start
        // with steps that belong to the old one.
        undo.clear();
    }
}

TEST_F(PaneFixture, ARefusedDuplicateKeepsTheSelection)
{
    open(listsProject());
    editor().setSelection({uuid(1)});
    refuseCommands = true;
    editor().duplicateSelectedRows();
    // The selection may move to the copies only after the command has been accepted, as otherwise
    // it would name rows that do not exist.
    EXPECT_EQ(editor().selection(), QSet<QUuid>{uuid(1)});
    EXPECT_EQ(rows(ProductionListKind::inputs).size(), 3);
}

TEST_F(PaneFixture, RenumberCountsFromOneInListOrder)
{
    RivoraProject project = listsProject();
    // One number out of order and one missing. The result 1, 2, 3 shows that rows are numbered by
    // their place and not sorted by the old channel.
    project.inputs = {input(1, 7), input(2, std::nullopt), input(3, 3)};
    open(project);
    editor().renumberRows();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Renumber Input List"));
    const QList<InputChannel>& inputs = document->project().inputs;
    EXPECT_EQ((QList<std::optional<qint64>>{inputs[0].channel, inputs[1].channel, inputs[2].channel}),
              (QList<std::optional<qint64>>{1, 2, 3}));
    pane->select(ProductionSection::equipment);
    // The equipment list has no such action at all, so the lookup gives null. An empty monitor
    // list has the action but disabled, as a later test checks.
    EXPECT_EQ(editor().action(QStringLiteral("renumberAction")), nullptr);
}

TEST_F(PaneFixture, CopyWritesTheTitleLineFirstThenRowsInListOrder)
{
    open(listsProject());
    pane->select(ProductionSection::monitorMixes);
    // Named in reverse, but the selection is a set without an order. The copied rows follow the
    // list: mix 1 before mix 3.
    editor().setSelection({uuid(13), uuid(11)});
    editor().copySelectedRows();
    // Empty cells keep their tabs, so each line has all five columns, and there is no line break
    // after the last row.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Mix\tName\tType\tOutput\tNotes\n"
                                                                   "1\tMix 11\tWedge\t\t\n"
                                                                   "3\tMix 13\tSidefill\t\t"));
}

TEST_F(PaneFixture, PastePreviewShowsThirtyRowsAndAppendsAll)
{
    open(listsProject());
    QString text;
    // Each line has two of the six cells, the channel and the source. The others have to be filled
    // in by the paste.
    for (int n = 0; n < 45; ++n)
        text += QStringLiteral("%1\tSource %1\n").arg(100 + n);
    QGuiApplication::clipboard()->setText(text);
    editor().pasteRows();
    PastePreviewSheet* sheet = editor().pastePreviewSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Paste 45 rows into Input List"));
    // Thirty lines are shown although the title counts 45, which keeps the preview short for a
    // large paste.
    EXPECT_EQ(sheet->rowsText()->toPlainText().split(u'\n').size(), 30);
    // The cells that were not pasted appear as empty text, but the missing 48V value is shown as
    // "No".
    EXPECT_TRUE(sheet->rowsText()->toPlainText().startsWith(QStringLiteral("100\tSource 100\t\t\tNo\t")));
    saveScreenshot(*sheet, QStringLiteral("production-paste-preview"));

    tarvelo::testing::buttonWithText(sheet, QStringLiteral("Append Rows"))->click();
    QCoreApplication::processEvents();
    // The 3 rows from before and all 45 pasted ones, not just the 30 in the preview.
    EXPECT_EQ(document->project().inputs.size(), 48);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Paste Input List Rows"));
    QSet<QUuid> appended;
    // The pasted rows start at index 3, after the old ones, and they become the selection.
    for (qsizetype i = 3; i < 48; ++i)
        appended.insert(document->project().inputs[i].id);
    EXPECT_EQ(editor().selection(), appended);
    EXPECT_TRUE(!editor().pastePreviewSheet() || !editor().pastePreviewSheet()->isVisible());

    // One row is a "row"; Cancel changes nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("9\tTalkback"));
    editor().pasteRows();
    EXPECT_EQ(editor().pastePreviewSheet()->titleLabel()->text(),
              QStringLiteral("Paste 1 row into Input List"));
    tarvelo::testing::buttonWithText(editor().pastePreviewSheet(), QStringLiteral("Cancel"))->click();
    QCoreApplication::processEvents();
    // Still the single step of the first paste. The selection also stays on those rows.
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(editor().selection(), appended);
}

TEST_F(PaneFixture, ARefusedAppendLeavesThePreviewOpen)
{
    open(listsProject());
    QGuiApplication::clipboard()->setText(QStringLiteral("9\tTalkback"));
    editor().pasteRows();
    // Switched on after the preview has opened, so that the refusal meets the Append button.
    refuseCommands = true;
    tarvelo::testing::buttonWithText(editor().pastePreviewSheet(), QStringLiteral("Append Rows"))->click();
    ASSERT_NE(editor().pastePreviewSheet(), nullptr);
    EXPECT_TRUE(editor().pastePreviewSheet()->isVisible());
    // Nothing was appended, so there are no new rows to select.
    EXPECT_TRUE(editor().selection().isEmpty());
}

TEST_F(PaneFixture, TheClipboardWithoutTextAndWithEmptyTextGiveTheirOwnMessages)
{
    open(listsProject());
    // Made without a parent and never deleted here, because the clipboard takes ownership of the
    // data it is given.
    auto* image = new QMimeData;
    image->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    QGuiApplication::clipboard()->setMimeData(image);
    editor().pasteRows();
    EXPECT_EQ(takeAlert(), QStringLiteral("Copy rows from a spreadsheet first."));

    auto* empty = new QMimeData;
    empty->setText(QString());
    QGuiApplication::clipboard()->setMimeData(empty);
    // A precondition of the next check: the clipboard must report text even though it is empty. If
    // it did not, the paste would show the first message again.
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasText());
    editor().pasteRows();
    EXPECT_EQ(takeAlert(), QStringLiteral("Copy some data rows from a spreadsheet first."));
    EXPECT_EQ(editor().pastePreviewSheet(), nullptr);
}

namespace {

// The resident-memory high-water mark of this process in bytes, and its reset.
void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 to this file sets the recorded peak back to the memory resident now. If
    // the file cannot be opened, the peak is left as it is.
    if (file.open(QIODevice::WriteOnly)) file.write("5");
}

qint64 peakMemoryBytes()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // The line looks like "VmHWM:    2048 kB". Dropping the six characters of the label and taking
    // the first word leaves 2048, and times 1024 that is 2,097,152 bytes.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    // Also reached when the system lists no such line. The caller's two readings are then both 0
    // and so is their difference.
    return 0;
}

} // namespace

TEST_F(PaneFixture, PastesBeyondTheLimitsAreRefusedFromACountOfTheText)
{
    open(listsProject()); // three input rows
    const auto rows = [](qsizetype count, const QString& row) {
        QString text;
        // Reserves one place for each line break too, so that the text is built without growing
        // and copying it on the way.
        text.reserve(count * (row.size() + 1));
        for (qsizetype i = 0; i < count; ++i)
            text += row + u'\n';
        return text;
    };
    const QString many = rows(999'999, QStringLiteral("a"));
    // The limit counts the rows already in the list. With 3 there, 9,998 more make 10,001 and are
    // refused, while the 9,997 at the end make exactly 10,000.
    struct Case {
        const char* name;
        QString text;
        QString message;
    } cases[] = {
        {"999,999 rows", many, QStringLiteral("A list can contain up to 10,000 rows.")},
        {"one row too many", rows(9'998, QStringLiteral("a")),
         QStringLiteral("A list can contain up to 10,000 rows.")},
        // The checks keep their order: a row of too many cells (the text is
        // comma-separated, as its first line has no tab), then the row count.
        {"too many cells far down", rows(999'980, QStringLiteral("a")) + QStringLiteral("1,2,3,4,5,6,7\n"),
         QStringLiteral("Expected columns: Ch, Source, Mic / DI, Stand, 48V, Notes.")},
        {"a quote left open at the end", rows(999'980, QStringLiteral("a")) + QStringLiteral("\"open"),
         QStringLiteral("A quoted spreadsheet cell is incomplete. Copy the rows again.")},
    };
    // The last two texts break the row limit as well, yet their alerts must name the bad row or
    // the open quote, which stand at the very end. So the whole text has to be read before the row
    // count is reported.
    for (const Case& c : cases) {
        QGuiApplication::clipboard()->setText(c.text);
        // A QChar takes two bytes. The text of 999,999 rows, each a letter and a line break, comes
        // to about 4 MB.
        const qint64 textBytes = c.text.size() * qint64(sizeof(QChar));
        resetPeakMemory();
        // Read directly after the reset, so the difference below is what the paste itself added.
        // It may take as much as the text once more and 50 MB on top, while building nearly a
        // million records would need far more.
        const qint64 before = peakMemoryBytes();
        editor().pasteRows();
        // The text is read as it is; the rows it would make are not.
        EXPECT_LT(peakMemoryBytes() - before, textBytes + 50'000'000) << c.name;
        // Reading the alert also dismisses it, so that the next case cannot find this one's
        // message.
        EXPECT_EQ(takeAlert(), c.message) << c.name;
        EXPECT_EQ(editor().pastePreviewSheet(), nullptr) << c.name;
    }
    EXPECT_EQ(document->project().inputs.size(), 3);

    // Up to the limit, with a title row that does not count, the rows come.
    QGuiApplication::clipboard()->setText(QStringLiteral("Ch\tSource\n") +
                                          rows(9'997, QStringLiteral("\tMic")));
    // The "Ch, Source" line is recognised as titles. If it were counted as a row, the total would
    // be 10,001 and the paste would be refused.
    editor().pasteRows();
    ASSERT_NE(editor().pastePreviewSheet(), nullptr);
    EXPECT_EQ(editor().pastePreviewSheet()->titleLabel()->text(),
              QStringLiteral("Paste 9997 rows into Input List"));
}

TEST_F(PaneFixture, BulkEditSetsOneColumnOfTheSelectedRows)
{
    struct Case {
        ProductionSection section;
        int column;
        QString value;
        // Empty when the edit is expected to succeed. With a message expected, `check` is null and
        // is not called.
        std::optional<QString> error;
        std::function<void(const RivoraProject&)> check;
    };
    // Typed values are interpreted by column. An empty 48V value means no and "Sim" means yes, "
    // iem" is trimmed and stored as "IEM", and an empty quantity becomes 1. An empty monitor type
    // has no such reading and is refused.
    const QList<Case> cases{
        {ProductionSection::inputs, 4, QString(), std::nullopt,
         [](const RivoraProject& p) { EXPECT_FALSE(p.inputs[0].phantomPower || p.inputs[1].phantomPower); }},
        {ProductionSection::inputs, 4, QStringLiteral("Sim"), std::nullopt,
         [](const RivoraProject& p) {
             // The third row is not selected and must keep its unticked box.
             EXPECT_TRUE(p.inputs[0].phantomPower && p.inputs[1].phantomPower);
             EXPECT_FALSE(p.inputs[2].phantomPower);
         }},
        {ProductionSection::inputs, 0, QStringLiteral("12"), std::nullopt,
         [](const RivoraProject& p) { EXPECT_EQ(p.inputs[1].channel, 12); }},
        {ProductionSection::monitorMixes, 2, QStringLiteral(" iem"), std::nullopt,
         [](const RivoraProject& p) { EXPECT_EQ(p.monitorMixes[0].type, QStringLiteral("IEM")); }},
        {ProductionSection::monitorMixes, 2, QString(),
         QStringLiteral("Monitor type must be Wedge, IEM, or Sidefill."), nullptr},
        {ProductionSection::equipment, 0, QString(), std::nullopt,
         [](const RivoraProject& p) { EXPECT_EQ(p.equipmentRequirements[1].quantity, 1); }},
    };
    for (const Case& c : cases) {
        open(listsProject());
        pane->select(c.section);
        const QList<ProductionRecord> current = rows(editor().kind());
        // Two rows are selected in each case, which the sheet's title below repeats.
        editor().setSelection({current[0].id, current[1].id});
        editor().openBulkEdit();
        BulkEditSheet* sheet = editor().bulkEditSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(),
                  QStringLiteral("Edit 2 selected rows"));
        sheet->columnChoice()->setCurrentIndex(c.column);
        sheet->valueField()->setText(c.value);
        tarvelo::testing::buttonWithText(sheet, QStringLiteral("Apply to Selected"))->click();
        QCoreApplication::processEvents();
        // After an error the sheet stays open with nothing stored, so the value can be corrected.
        // After a success it closes.
        if (c.error) {
            EXPECT_EQ(takeAlert(), *c.error);
            EXPECT_TRUE(editor().bulkEditSheet() && editor().bulkEditSheet()->isVisible());
            EXPECT_EQ(undo.count(), 0);
        } else {
            EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Selected Rows"));
            c.check(document->project());
            EXPECT_TRUE(!editor().bulkEditSheet() || !editor().bulkEditSheet()->isVisible());
        }
        // Empties the shared stack, so that the count of 0 in an error case is not spoilt by an
        // earlier success.
        undo.clear();
    }
}

TEST_F(PaneFixture, TheBulkSheetRemembersItsColumnAndValueAndHints)
{
    open(listsProject());
    editor().setSelection({uuid(1)});
    editor().openBulkEdit();
    // The sheet first opens on column 1 (Source) and not on the channel.
    EXPECT_EQ(editor().bulkEditSheet()->columnChoice()->currentIndex(), 1);
    editor().bulkEditSheet()->columnChoice()->setCurrentIndex(4);
    // The hint follows the chosen column.
    EXPECT_EQ(editor().bulkEditSheet()->hintLabel()->text(), QStringLiteral("48V: enter Yes or No."));
    editor().bulkEditSheet()->valueField()->setText(QStringLiteral("yes"));
    saveScreenshot(*editor().bulkEditSheet(), QStringLiteral("production-bulk-edit"));
    tarvelo::testing::buttonWithText(editor().bulkEditSheet(), QStringLiteral("Cancel"))->click();
    QCoreApplication::processEvents();
    editor().openBulkEdit();
    // Column and value outlast the sheet, even though it was cancelled. The editor has to hand
    // them to the sheet it opens next.
    EXPECT_EQ(editor().bulkEditSheet()->columnChoice()->currentIndex(), 4);
    EXPECT_EQ(editor().bulkEditSheet()->valueField()->text(), QStringLiteral("yes"));
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(PaneFixture, TheSymbolPickerLinksTheSelectedRows)
{
    RivoraProject project = listsProject();
    const QUuid layer = QUuid::createUuid();
    project.items = {programtest::item(50, layer, 0, 0), programtest::item(51, layer, 0, 0)};
    project.items[0].label = QStringLiteral("kick mic");
    // An item without a label needs another name in the picker. Its title is made from its kind,
    // as "Unlabelled riser".
    project.items[1].label.clear();
    project.items[1].kind = PlotItemKind::riser;
    open(project);
    editor().setSelection({uuid(1), uuid(2), uuid(3)});
    editor().openSymbolPicker();
    SymbolPickerView* picker = editor().symbolPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->listedIDs(), (QList<QUuid>{uuid(50), uuid(51)}));
    EXPECT_EQ(SymbolPickerView::rowTitle(project.items[1]), QStringLiteral("Unlabelled riser"));
    // The label is "kick mic", so upper and lower case make no difference to the search.
    QTest::keyClicks(picker->searchField(), "KICK");
    EXPECT_EQ(picker->listedIDs(), QList<QUuid>{uuid(50)});
    picker->searchField()->setText(QStringLiteral("riser"));
    // "riser" appears in the second item's made-up title but in neither label. The search
    // therefore looks at labels and not at the titles shown.
    EXPECT_TRUE(picker->listedIDs().isEmpty());
    picker->searchField()->clear();
    saveScreenshot(*picker, QStringLiteral("production-symbol-picker"));
    // Emits the click of the first entry, item 50, directly instead of finding its place on the
    // screen. One click links and closes the picker.
    Q_EMIT picker->list()->itemClicked(picker->list()->item(0));
    QCoreApplication::processEvents();
    // Three rows were linked, but undoing it takes one step.
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Link Input List"));
    for (const InputChannel& row : document->project().inputs)
        EXPECT_EQ(row.plotItemID, uuid(50));
    EXPECT_TRUE(!editor().symbolPicker() || !editor().symbolPicker()->isVisible());

    // Show Symbol for one linked row.
    editor().setSelection({uuid(2)});
    auto* show = editor().findChild<QToolButton*>(QStringLiteral("showSymbolButton"));
    // isHidden() tells whether the button itself was hidden, without asking whether its parents
    // are on screen.
    EXPECT_FALSE(show->isHidden());
    show->click();
    EXPECT_EQ(related, (QList<std::optional<QUuid>>{uuid(50)}));
    editor().setSelection({uuid(1), uuid(2)});
    // With two rows selected there is no single symbol to show, even though both are linked to the
    // same one.
    EXPECT_TRUE(show->isHidden());

    editor().openSymbolPicker();
    // Removing a link runs as the same kind of command as setting one, and so has the same undo
    // text.
    tarvelo::testing::buttonWithText(editor().symbolPicker(), QStringLiteral("Remove Link"))->click();
    EXPECT_FALSE(document->project().inputs[0].plotItemID.has_value());
    EXPECT_EQ(undo.undoText(), QStringLiteral("Link Input List"));
}

TEST_F(PaneFixture, ToolbarStateFollowsTheListAndSelection)
{
    RivoraProject project = listsProject();
    // An empty list and, below, a list of one row: the two sizes at which reordering must be
    // switched off.
    project.monitorMixes.clear();
    project.equipmentRequirements = {equipment(21, 1)};
    open(project);
    // Copying needs a selection. Reordering needs no selection, but at least two rows.
    EXPECT_FALSE(editor().action(QStringLiteral("copyRowsAction"))->isEnabled());
    EXPECT_TRUE(editor().action(QStringLiteral("reorderRowsAction"))->isEnabled());
    auto* status = editor().findChild<QLabel*>(QStringLiteral("selectionStatus"));
    EXPECT_EQ(status->text(), QStringLiteral("Select rows with Ctrl or Shift \u00B7 drag rows to reorder"));
    // Selects by row in the grid, and the editor must translate that into the record's id: row 1
    // is input 2.
    grid().selectRow(1);
    EXPECT_EQ(editor().selection(), QSet<QUuid>{uuid(2)});
    EXPECT_EQ(status->text(), QStringLiteral("1 selected"));
    EXPECT_TRUE(editor().action(QStringLiteral("deleteRowsAction"))->isEnabled());
    editor().deleteSelectedRows();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Delete Rows"));
    // The deleted row's id must leave the selection too, or later commands would act on a row that
    // is gone.
    EXPECT_TRUE(editor().selection().isEmpty());

    pane->select(ProductionSection::monitorMixes);
    EXPECT_FALSE(editor().action(QStringLiteral("reorderRowsAction"))->isEnabled());
    EXPECT_FALSE(editor().action(QStringLiteral("renumberAction"))->isEnabled());
    auto* empty = editor().findChild<TarveloEmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->titleLabel()->text(), QStringLiteral("No monitor mixes yet"));
    editor().addRow();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Add Monitor Mixes Row"));
    // A new monitor mix is numbered 1 in an empty list and starts as a Wedge, because a list with
    // an empty type could not be stored.
    EXPECT_EQ(rows(ProductionListKind::monitorMixes)[0].cells,
              (QList<QString>{QStringLiteral("1"), {}, QStringLiteral("Wedge"), {}, {}}));
    pane->select(ProductionSection::equipment);
    EXPECT_FALSE(editor().action(QStringLiteral("reorderRowsAction"))->isEnabled());
}

TEST_F(PaneFixture, TabsShowCountsAndThePreflightStatus)
{
    RivoraProject project = listsProject();
    ProjectNote note{uuid(40), QStringLiteral("Load in"), QStringLiteral("<b>17:00</b>")};
    project.notes = {note};
    open(project);
    // One error, one warning and two informational issues. Of the last two, the first names a plot
    // item and the second has nothing to go to.
    const QList<PreflightIssue> issues{
        PreflightIssue(PreflightRule::incompleteInput, PreflightSeverity::error, QStringLiteral("E"), {}, {},
                       {}),
        PreflightIssue(PreflightRule::missingItemLabel, PreflightSeverity::warning, QStringLiteral("W"), {},
                       {}, {}),
        PreflightIssue(PreflightRule::itemOutsideStage, PreflightSeverity::information, QStringLiteral("I"),
                       {}, uuid(50), {}),
        PreflightIssue(PreflightRule::missingAsset, PreflightSeverity::information, QStringLiteral("J"), {},
                       {}, {}),
    };
    pane->setProject(document->project(), issues);
    // Indexed by the section's number below, so the order here must match the order of
    // ProductionSection. Preflight counts the error and the warning but not the informational
    // issues, hence 2 of 4.
    const QList<QString> expected{QStringLiteral("Input List (3)"), QStringLiteral("Monitor Mixes (3)"),
                                  QStringLiteral("Equipment (2)"), QStringLiteral("Notes (1)"),
                                  QStringLiteral("Preflight (2)")};
    for (ProductionSection section : allProductionSections)
        EXPECT_EQ(pane->tabButton(section)->text(), expected[int(section)]);
    EXPECT_EQ(pane->statusText()->text(), QStringLiteral("Needs review"));
    EXPECT_EQ(pane->tabButton(ProductionSection::inputs)->toolTip(), QStringLiteral("Show the input list"));

    // mid(2) drops the error and the warning. With informational issues alone, the count is 0 and
    // preflight has passed.
    pane->setProject(document->project(), issues.mid(2));
    EXPECT_EQ(pane->tabButton(ProductionSection::preflight)->text(), QStringLiteral("Preflight (0)"));
    EXPECT_EQ(pane->statusText()->text(), QStringLiteral("Preflight passed"));
    pane->select(ProductionSection::preflight);
    PreflightView* preflight = pane->preflightView();
    ASSERT_NE(preflight, nullptr);
    EXPECT_EQ(preflight->subtitleLabel()->text(),
              QStringLiteral("No errors or warnings; informational checks remain"));
    // The note that preflight passed and the remaining issue rows are shown together.
    EXPECT_FALSE(preflight->passedLabel()->isHidden());
    // Only an issue with something to go to can be clicked.
    ASSERT_EQ(preflight->issueRows().size(), 2);
    EXPECT_TRUE(preflight->issueRows()[0]->property("clickable").toBool());
    EXPECT_FALSE(preflight->issueRows()[1]->property("clickable").toBool());
    // The row without a target is clicked first. Had it reacted, two issues would have been
    // recorded, not one.
    QTest::mouseClick(preflight->issueRows()[1], Qt::LeftButton);
    QTest::mouseClick(preflight->issueRows()[0], Qt::LeftButton);
    ASSERT_EQ(navigated.size(), 1);
    EXPECT_EQ(navigated[0].title, QStringLiteral("I"));

    pane->setProject(document->project(), {});
    EXPECT_EQ(pane->preflightView()->subtitleLabel()->text(), QStringLiteral("Ready to send"));

    // Narrow: the status drops to its dot, with the text as its help tag.
    pane->resize(420, 300);
    // The width of 420 leaves no room for the status text, so the dot has to carry it as a tool
    // tip.
    EXPECT_TRUE(pane->statusText()->isHidden());
    EXPECT_EQ(pane->statusDot()->toolTip(), QStringLiteral("Preflight passed"));
    // Too narrow for the whole titles even without their symbols: the names
    // are elided, the counts stay, and every tab lies within the strip.
    QCoreApplication::processEvents();
    // The tabs lie in a scroll area, so a tab can have its full width and still be partly out of
    // sight. Both are checked below.
    auto* strip = pane->findChild<QScrollArea*>(QStringLiteral("productionTabStrip"));
    ASSERT_NE(strip, nullptr);
    const QList<QString> counts{QStringLiteral(" (3)"), QStringLiteral(" (3)"), QStringLiteral(" (2)"),
                                QStringLiteral(" (1)"), QStringLiteral(" (0)")};
    for (ProductionSection section : allProductionSections) {
        const ProductionTabButton* tab = pane->tabButton(section);
        EXPECT_TRUE(tab->isCompact());
        EXPECT_TRUE(tab->text().endsWith(counts[int(section)])) << tab->text().toStdString();
        EXPECT_GE(tab->width(), tab->sizeHint().width()) << tab->text().toStdString();
        // The tab's rectangle in the viewport's coordinates, which makes it comparable with the
        // part that can be seen.
        const QRect shown(tab->mapTo(strip->viewport(), QPoint(0, 0)), tab->size());
        EXPECT_TRUE(strip->viewport()->rect().contains(shown)) << tab->text().toStdString();
    }
    // Confirms that the pane was narrow enough to shorten a title. Otherwise the checks above
    // would say nothing about elided names.
    EXPECT_NE(pane->tabButton(ProductionSection::monitorMixes)->text(), QStringLiteral("Monitor Mixes (3)"));
    saveScreenshot(*pane, QStringLiteral("production-tabs-narrow"));
}

TEST_F(PaneFixture, NotesAreEditedAsOneListAndShownAsPlainText)
{
    RivoraProject project = listsProject();
    project.notes = {ProjectNote{uuid(40), QStringLiteral("<b>Load</b>"), QStringLiteral("Dock 2")},
                     ProjectNote{uuid(41), QStringLiteral("Power"), QString()},
                     ProjectNote{uuid(42), QStringLiteral("Curfew"), QStringLiteral("23:00")}};
    open(project);
    pane->select(ProductionSection::notes);
    NotesEditor* notes = pane->notesEditor();
    ASSERT_NE(notes, nullptr);
    // The tags are part of the text. A field that read them as markup would show just "Load".
    EXPECT_EQ(notes->titleField(0)->text(), QStringLiteral("<b>Load</b>"));

    // The cursor of a newly filled field stands at the start, so the typed character comes before
    // the text: "!Dock 2".
    QTest::keyClicks(notes->bodyField(0), "!");
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Notes"));
    EXPECT_EQ(document->project().notes[0].body, QStringLiteral("!Dock 2"));
    // The whole list is replaced by each edit, so the untouched notes must come through it equal.
    EXPECT_EQ(document->project().notes[1], project.notes[1]);
    // The field keeps its place while the document takes each keystroke.
    EXPECT_EQ(pane->notesEditor()->bodyField(0), notes->bodyField(0));

    notes->deleteButton(1)->click();
    ASSERT_EQ(document->project().notes.size(), 2);
    // Note 42 has moved up into the place of the deleted note 41.
    EXPECT_EQ(document->project().notes[1].id, uuid(42));
    notes->header()->addButton()->click();
    ASSERT_EQ(document->project().notes.size(), 3);
    EXPECT_EQ(document->project().notes[2].title, QStringLiteral("New Note"));
    EXPECT_TRUE(document->project().notes[2].body.isEmpty());
    EXPECT_EQ(pane->tabButton(ProductionSection::notes)->text(), QStringLiteral("Notes (3)"));
}

TEST_F(PaneFixture, ANotesKeystrokeLeavesTheGridAlone)
{
    RivoraProject project = listsProject();
    project.notes = {ProjectNote{uuid(40), QStringLiteral("Load"), QString()}};
    open(project);
    // The spies start after open(), so the first fill of the grid is not counted.
    QSignalSpy resets(&grid().gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&grid().gridModel(), &QAbstractItemModel::dataChanged);
    project.notes[0].body = QStringLiteral("x");
    // Goes straight to the session. The change set it signals names the notes, and the pane must
    // therefore not refill the grid, which could disturb a cell being edited.
    session->perform(DocumentCommand::replaceNotes(project.notes), QStringLiteral("Edit Notes"));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    // A cell edit redraws its own row only.
    typeIntoCell(2, 3, QStringLiteral("Short"));
    EXPECT_EQ(resets.count(), 0);
    // The number of signals is left open, but there has to be at least one, or the loop below
    // would check nothing.
    ASSERT_GE(changes.count(), 1);
    for (const QList<QVariant>& change : changes) {
        // The two arguments are the first and last cell of the changed block, so both have to lie
        // in row 2.
        EXPECT_EQ(change[0].toModelIndex().row(), 2);
        EXPECT_EQ(change[1].toModelIndex().row(), 2);
    }
}

TEST_F(PaneFixture, NavigationOpensTheTabRowAndCellOncePerRequest)
{
    open(listsProject());
    pane->select(ProductionSection::notes);
    // The parts are the request's own id, the list, the record and the column. The request's id is
    // what makes it count once.
    const ProductionNavigation toEquipment{QUuid::createUuid(), ProductionListKind::equipment, uuid(22), 0};
    pane->setNavigation(toEquipment);
    EXPECT_EQ(pane->selection(), ProductionSection::equipment);
    EXPECT_EQ(editor().selection(), QSet<QUuid>{uuid(22)});
    // The tab and the selection change at once, but the grid opens the cell later, from the event
    // loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid().carriedOutNavigationID(), toEquipment.requestID);
    EXPECT_EQ(grid().currentIndex(), cell(1, 0));
    // Navigation goes on to open the cell for typing and does not stop at making it current.
    EXPECT_TRUE(grid().isEditingCell());

    // The same request again does nothing; removing it leaves the tab.
    pane->select(ProductionSection::inputs);
    pane->setNavigation(toEquipment);
    // The pane compares request ids. Without that, each refresh with the same request would pull
    // the user back to the equipment tab.
    EXPECT_EQ(pane->selection(), ProductionSection::inputs);
    pane->setNavigation(std::nullopt);
    EXPECT_EQ(pane->selection(), ProductionSection::inputs);

    // A column past the end opens the link picker and shows the last column.
    const ProductionNavigation toLink{QUuid::createUuid(), ProductionListKind::inputs, uuid(2), 6};
    pane->setNavigation(toLink);
    QCoreApplication::processEvents();
    // Inputs have columns 0 to 5, so column 6 stands for the link to a symbol, which has no cell
    // of its own.
    ASSERT_NE(editor().symbolPicker(), nullptr);
    EXPECT_TRUE(editor().symbolPicker()->isVisible());
    editor().symbolPicker()->reject();
    // The grid stays within its columns: 6 is brought down to 5, in the row of input 2.
    EXPECT_EQ(grid().currentIndex(), cell(1, 5));
}

TEST_F(PaneFixture, NavigationWaitsForARowThatIsNotThereYet)
{
    open(listsProject());
    const ProductionNavigation request{QUuid::createUuid(), ProductionListKind::inputs, uuid(9), 1};
    pane->setNavigation(request);
    QCoreApplication::processEvents();
    // Input 9 is not in the list yet. The request must not be marked as done, since it would then
    // be ignored when the row arrives.
    EXPECT_FALSE(grid().carriedOutNavigationID().has_value());
    RivoraProject project = document->project();
    project.inputs.append(input(9, 9));
    // Adding the row refreshes the pane, and the waiting request is carried out without being set
    // again.
    session->perform(DocumentCommand::replaceInputs(project.inputs), QStringLiteral("Add Input List Row"));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid().carriedOutNavigationID(), request.requestID);
    // The new row is the fourth, so its index is 3.
    EXPECT_EQ(grid().currentIndex(), cell(3, 1));
}

TEST(ProductionNavigationForIssue, ChoosesTheListAndColumnByRule)
{
    const RivoraProject project = listsProject();
    struct Case {
        PreflightRule rule;
        QUuid record;
        std::optional<ProductionListKind> kind;
        int column;
    };
    // A column just past the list's last one leads to the symbol link: 6 for inputs and 5 for
    // monitor mixes. The invalid reference appears twice with the same rule, so the list has to be
    // found by looking up the record. Record 77 is in no list and gives no navigation.
    const QList<Case> cases{
        {PreflightRule::incompleteInput, uuid(1), ProductionListKind::inputs, 1},
        {PreflightRule::unplacedInput, uuid(1), ProductionListKind::inputs, 6},
        {PreflightRule::duplicateInputChannel, uuid(1), ProductionListKind::inputs, 0},
        {PreflightRule::monitorWithoutOutput, uuid(11), ProductionListKind::monitorMixes, 3},
        {PreflightRule::invalidPlotReference, uuid(11), ProductionListKind::monitorMixes, 5},
        {PreflightRule::invalidEquipmentQuantity, uuid(21), ProductionListKind::equipment, 0},
        {PreflightRule::invalidPlotReference, uuid(21), ProductionListKind::equipment, 5},
        {PreflightRule::incompleteInput, uuid(77), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const PreflightIssue issue(c.rule, PreflightSeverity::warning, {}, {}, std::nullopt, c.record);
        const std::optional<ProductionNavigation> navigation = navigationForIssue(project, issue);
        ASSERT_EQ(navigation.has_value(), c.kind.has_value());
        // The case without a target ends here. The assertion above has already made sure that this
        // was expected.
        if (!navigation) continue;
        EXPECT_EQ(navigation->kind, *c.kind);
        EXPECT_EQ(navigation->recordID, c.record);
        EXPECT_EQ(navigation->column, c.column);
    }
}

TEST_F(PaneFixture, EachTabOfTheExampleProject)
{
    open(RivoraProject::example());
    pane->resize(1100, 420);
    for (ProductionSection section : allProductionSections) {
        pane->select(section);
        QCoreApplication::processEvents();
        EXPECT_TRUE(pane->tabButton(section)->isChecked());
        // Indexed by the section's number, so the order must match ProductionSection or the
        // pictures would get the wrong names.
        static const char* const names[] = {"inputs", "monitor-mixes", "equipment", "notes", "preflight"};
        saveScreenshot(*pane, QStringLiteral("production-pane-") + QString::fromLatin1(names[int(section)]));
    }
}

TEST(ProductionPaneInWindow, APreflightGoToRevealsTheRowAndEachTabIsShown)
{
    tarvelo::testing::TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    RivoraProject project = RivoraProject::example();
    // The document gets a copy. `project` is kept, because `target` below refers to one of its
    // rows.
    auto document = std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
    DocumentWindow window(std::move(document), std::nullopt, QStringLiteral("Example"), nullptr);
    auto* root = assembleEditor(window, *preferences, {.inspector = false});
    window.resize(1280, 900);
    programtest::workspaceOf(root).setProductionDataVisible(true);
    programtest::workspaceOf(root).setRequestedProductionDataHeight(400);
    window.show();
    QCoreApplication::processEvents();
    auto* pane = root->findChild<ProductionDataView*>();
    ASSERT_NE(pane, nullptr);
    saveScreenshot(window, QStringLiteral("production-pane-window"));

    // An issue about an input row: the pane opens on that row, at least 300 high.
    const InputChannel& target = project.inputs.at(1);
    const PreflightIssue issue(PreflightRule::incompleteInput, PreflightSeverity::warning,
                               QStringLiteral("Input"), {}, std::nullopt, target.id);
    // The pane is hidden, so that the go-to has to open it again as well as choose the row.
    programtest::workspaceOf(root).setProductionDataVisible(false);
    pane->select(ProductionSection::preflight);
    // Drive the go-to through a preflight row made for this issue.
    auto* view = pane->preflightView();
    ASSERT_NE(view, nullptr);
    // Replaces the issues in the view directly, so the test does not depend on what preflight
    // finds in the example project.
    view->setIssues({issue});
    QTest::mouseClick(view->issueRows().first(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(programtest::workspaceOf(root).isProductionDataVisible());
    // The height was set to 400 above, and the go-to has to leave it at 300 or more.
    EXPECT_GE(programtest::workspaceOf(root).requestedProductionDataHeight(), 300);
    EXPECT_EQ(pane->selection(), ProductionSection::inputs);
    ASSERT_NE(pane->recordsEditor(), nullptr);
    EXPECT_EQ(pane->recordsEditor()->selection(), QSet<QUuid>{target.id});
    // An incomplete input leads to column 1, the source.
    EXPECT_EQ(pane->recordsEditor()->grid()->currentIndex().column(), 1);

    // A cell edit in the window goes on its undo stack.
    pane->recordsEditor()->editCell(target.id, 5, QStringLiteral("Check"));
    // Column 5 of the inputs is titled Notes. The step therefore reads "Edit Notes", like an edit
    // in the notes tab, although it changes an input row.
    EXPECT_EQ(window.undoStack().undoText(), QStringLiteral("Edit Notes"));
    window.close();
}

namespace {

// An editor window as the program opens one, at its default size and with
// every side column, showing the production data.
struct DefaultEditorWindow {
    explicit DefaultEditorWindow(const RivoraProject& project)
        : window(std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false), std::nullopt,
                 QStringLiteral("Example"), nullptr)
    {
        // The editor gets the preferences by reference and the library by pointer, so both have to
        // outlive the window.
        root = assembleEditor(window, *preferences, {.inspector = true, .symbolLibrary = &library});
        // A constructor cannot use the fatal ASSERT macros, which return from the function. The
        // checks here are EXPECTs, and the tests assert `pane` themselves before they use it.
        EXPECT_EQ(window.size(), DocumentWindow::defaultSize);
        programtest::workspaceOf(root).setProductionDataVisible(true);
        window.show();
        // Sizes and positions are reliable once the window is on screen and its layout has been
        // carried out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        pane = root->findChild<ProductionDataView*>();
    }
    ~DefaultEditorWindow() { window.close(); }

    // Members are made in this order and destroyed in reverse. The preferences need the settings,
    // the library needs the preferences and the folder, and the window comes after all of them, so
    // it is gone before anything it uses.
    tarvelo::testing::TemporarySettings settings;
    QTemporaryDir symbolSets;
    std::unique_ptr<Preferences> preferences = settings.make();
    PersonalSymbolLibrary library{*preferences, symbolSets.path()};
    DocumentWindow window;
    EditorRootView* root = nullptr;
    ProductionDataView* pane = nullptr;
};

// Every list with hundreds of rows: the widest counts a tab shows.
RivoraProject crowdedProject()
{
    RivoraProject project = RivoraProject::example();
    // The ids start at 1000, 2000, 3000 and 4000. With 500 rows for each list the ranges do not
    // overlap, so no two added rows share an id.
    for (int n = 0; n < 500; ++n) {
        project.inputs.append(input(1000 + n, 100 + n));
        project.monitorMixes.append(mix(2000 + n, 100 + n));
        project.equipmentRequirements.append(equipment(3000 + n, 1));
        project.notes.append(ProjectNote{uuid(4000 + n), QStringLiteral("Note %1").arg(n), QString()});
    }
    return project;
}

} // namespace

// At the window's default width each tab shows its whole title and count,
// within the strip, however long the counts.
TEST(ProductionPaneInWindow, EveryTabLabelShowsWholeAtTheDefaultWidth)
{
    const struct {
        const char* name;
        RivoraProject project;
    } cases[] = {
        {"example", RivoraProject::example()},
        {"crowded", crowdedProject()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that neither tab widths nor a compact layout carry over
        // from the one before.
        DefaultEditorWindow w(c.project);
        ASSERT_NE(w.pane, nullptr);
        auto* strip = w.pane->findChild<QScrollArea*>(QStringLiteral("productionTabStrip"));
        ASSERT_NE(strip, nullptr);
        const EditorSession& session = programtest::sessionOf(w.root);
        for (ProductionSection section : allProductionSections) {
            const ProductionTabButton* tab = w.pane->tabButton(section);
            // The full title for this section, computed from the same project and issues that the
            // pane shows. A compact tab with a shortened name would differ from it.
            const QString title = productionTabTitle(section, session.project(), session.preflightIssues());
            SCOPED_TRACE(title.toStdString());
            EXPECT_EQ(tab->text(), title);
            // A tab narrower than its size hint would cut its label even though text() still
            // returns the whole title.
            EXPECT_GE(tab->width(), tab->sizeHint().width());
            const QRect shown(tab->mapTo(strip->viewport(), QPoint(0, 0)), tab->size());
            EXPECT_TRUE(strip->viewport()->rect().contains(shown));
        }
        saveScreenshot(w.window,
                       QStringLiteral("production-tabs-at-the-default-width-") + QLatin1String(c.name));
    }
}

// A project that passes preflight: the Preflight tab, opened with a click at
// the window's default size, shows its whole empty state, the symbol and
// both texts within the part of the pane on screen.
TEST(ProductionPaneInWindow, ThePassedPreflightShowsWholeAtTheDefaultSize)
{
    DefaultEditorWindow w(RivoraProject::example());
    ASSERT_NE(w.pane, nullptr);
    // The empty state appears when there are no issues, so this has to hold for the example
    // project before the rest means anything.
    ASSERT_TRUE(programtest::sessionOf(w.root).preflightIssues().isEmpty());
    QTest::mouseClick(w.pane->tabButton(ProductionSection::preflight), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.pane->selection(), ProductionSection::preflight);
    PreflightView* preflight = w.pane->preflightView();
    ASSERT_NE(preflight, nullptr);
    auto* emptyState = preflight->findChild<TarveloEmptyState*>();
    ASSERT_NE(emptyState, nullptr);
    ASSERT_TRUE(emptyState->isVisible());
    saveScreenshot(w.window, QStringLiteral("production-preflight-passed-at-the-default-size"));

    for (const char* name : {"emptyStateImage", "emptyStateTitle", "emptyStateDetail"}) {
        SCOPED_TRACE(name);
        auto* part = emptyState->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(part, nullptr);
        ASSERT_TRUE(part->isVisible());
        // What of it lies within every widget around it up to the window.
        QRect shown(part->mapTo(&w.window, QPoint(0, 0)), part->size());
        // Cuts the part's rectangle down by each widget around it, in window coordinates. If 5
        // pixels of a label 20 high lay below a scroll area's edge, 15 would be left and the
        // comparison below would fail.
        for (QWidget* around = part->parentWidget(); around; around = around->parentWidget())
            shown &= QRect(around->mapTo(&w.window, QPoint(0, 0)), around->size());
        EXPECT_EQ(shown.size(), part->size());
        // Also catches a label that is inside the pane but has been squeezed until its text no
        // longer fits.
        EXPECT_GE(part->height(), part->minimumSizeHint().height());
    }
}

// Rows pasted from a spreadsheet with "Paste Rows…" and Return are appended
// below the rows the grid shows, and the grid scrolls to them.
TEST(ProductionPaneInWindow, PastedRowsAreScrolledIntoView)
{
    DefaultEditorWindow w(RivoraProject::example());
    ASSERT_NE(w.pane, nullptr);
    QTest::mouseClick(w.pane->tabButton(ProductionSection::inputs), Qt::LeftButton);
    ProductionRecordsEditor* editor = w.pane->recordsEditor();
    ASSERT_NE(editor, nullptr);
    ProductionGrid* grid = editor->grid();
    const qsizetype before = grid->records().size();
    // Lists the rows whose first cell lies entirely in the viewport. Testing one column is enough
    // for the height and does not depend on how wide the other columns are.
    const auto fullyShownRows = [grid] {
        QList<int> rows;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(row, 0))))
                rows.append(row);
        return rows;
    };
    ASSERT_FALSE(fullyShownRows().isEmpty());
    // The list has to run past the lower edge beforehand, or the pasted rows could be in view
    // without any scrolling.
    ASSERT_LT(fullyShownRows().constLast(), before - 1) << "the list's end is already in view";

    QGuiApplication::clipboard()->setText(
        QStringLiteral("41\tTalkback\n42\tClick\n43\tAmbient L\n44\tAmbient R\n45\tSpare\n"));
    QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("pasteRowsButton")), Qt::LeftButton);
    PastePreviewSheet* sheet = editor->pastePreviewSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet has to be on screen before it can be expected to hold the keyboard focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QWidget* focus = QApplication::focusWidget();
    // Return goes to the widget with the focus, as a real key press would. If the focus is not in
    // the sheet, the key is sent to the sheet itself.
    QTest::keyClick(focus && focus->window() == sheet ? focus : sheet, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->records().size(), before + 5);

    const QList<int> shown = fullyShownRows();
    ASSERT_FALSE(shown.isEmpty());
    // The first pasted row and as many of the others as fit.
    EXPECT_EQ(shown.constFirst(), before);
    // The pasted rows are the selection, so each row in view being selected means that none of the
    // old rows is still showing.
    for (const int row : shown)
        EXPECT_TRUE(editor->selection().contains(grid->records().at(row).id)) << row;
    // The current cell moves along to the first pasted row, so that the keyboard continues from
    // there.
    EXPECT_EQ(grid->currentIndex().row(), before);
    saveScreenshot(w.window, QStringLiteral("production-pasted-rows-in-view"));
}
