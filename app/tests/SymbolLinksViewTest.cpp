/*
 * Tests how plot symbols are linked to rows of the production lists, driven through the links
 * panel of one symbol. The fixture builds a document with two symbols, moves it into an editor
 * session with an undo stack, and makes a new panel for each call. A panel action goes through the
 * session into the document. The tests then read the rows, the undo stack and the navigation
 * requests that the panel passed to its callback.
 */
#include "panels/SymbolLinksView.h"
#include "session/EditorSession.h"

#include "ProgramTestSupport.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QLabel>
#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using programtest::uuid;

namespace {

TEST(SymbolLinks, RecordTitles)
{
    // An equipment title takes its name from the third cell, the other kinds from the second: "1",
    // "Backline", "DI box" gives "1 · DI box". An empty number shows as a dash. A name that is
    // empty or beyond the end of the cells, as with the lone "4", shows as Untitled.
    const struct {
        QList<QString> cells;
        ProductionListKind kind;
        const char* title;
    } cases[] = {
        {{"3", "Kick"}, ProductionListKind::inputs, "3 · Kick"},
        {{"", ""}, ProductionListKind::inputs, "— · Untitled"},
        {{"2", "Vocal wedge"}, ProductionListKind::monitorMixes, "2 · Vocal wedge"},
        {{"1", "Backline", "DI box"}, ProductionListKind::equipment, "1 · DI box"},
        {{"4"}, ProductionListKind::equipment, "4 · Untitled"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymbolLinks::recordTitle(ProductionRecord{uuid(1), c.cells, {}}, c.kind),
                  QString::fromUtf8(c.title));
}

struct LinksFixture : ::testing::Test {
    LinksFixture()
    {
        RivoraProject project = programtest::emptyProject();
        project.layers = {programtest::layer(100, QStringLiteral("Stage"), 0)};
        project.items = {programtest::item(1, uuid(100), 0, 0), programtest::item(2, uuid(100), 1000, 0)};
        project.items[0].label = QStringLiteral("Kick");
        // Without a label, this symbol's linked row is expected to be called Untitled.
        project.items[1].label.clear();
        auto owned = std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
        // Taken before the move, after which owned is null.
        document = owned.get();
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
    }

    // The callback captures the fixture, so a panel must not outlive it.
    std::unique_ptr<SymbolLinksView> view(int item)
    {
        return std::make_unique<SymbolLinksView>(
            *session, uuid(item), [this](const ProductionNavigation& n) { navigations.append(n); });
    }

    // Reads the rows from the document and not from a panel, so a test sees what was really
    // stored.
    QList<ProductionRecord> records(ProductionListKind kind) const
    {
        return makeRecords(document->project(), kind);
    }

    // Declared before session, which is given its address: members are destroyed in reverse order,
    // so the stack outlives the session.
    QUndoStack undo;
    RivoraDocument* document = nullptr;
    std::unique_ptr<EditorSession> session;
    QList<ProductionNavigation> navigations;
};

TEST_F(LinksFixture, WithoutLinksEveryListSaysSo)
{
    auto links = view(1);
    int none = 0;
    for (QLabel* label : links->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("No linked rows")) ++none;
    EXPECT_EQ(none, 3);
}

TEST_F(LinksFixture, CreateAndLinkNamesTheRowAndOpensIt)
{
    // The temporary panel is gone after this statement, so the checks below rest only on what it
    // left in the document, the undo stack and navigations.
    view(1)->createLinkedRow(ProductionListKind::equipment);
    QList<ProductionRecord> rows = records(ProductionListKind::equipment);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(SymbolLinks::recordTitle(rows.first(), ProductionListKind::equipment),
              QStringLiteral("1 · Kick"));
    EXPECT_EQ(rows.first().symbolID, uuid(1));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Create Linked Row"));
    ASSERT_EQ(navigations.size(), 1);
    EXPECT_EQ(navigations.first().recordID, rows.first().id);
    EXPECT_EQ(navigations.first().column, 0);
    EXPECT_EQ(navigations.first().kind, ProductionListKind::equipment);

    // Numbers count within one list: the equipment row made above does not stop Kick from being
    // input 1, and the second symbol's row follows as 2.
    view(1)->createLinkedRow(ProductionListKind::inputs);
    view(2)->createLinkedRow(ProductionListKind::inputs);
    rows = records(ProductionListKind::inputs);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(SymbolLinks::recordTitle(rows.at(0), ProductionListKind::inputs), QStringLiteral("1 · Kick"));
    EXPECT_EQ(SymbolLinks::recordTitle(rows.at(1), ProductionListKind::inputs),
              QStringLiteral("2 · Untitled"));
    // Request 0 was the equipment row, so 1 and 2 are the two inputs.
    EXPECT_NE(navigations.at(1).requestID, navigations.at(2).requestID);
}

TEST_F(LinksFixture, ALongLabelNamesTheRowAsThePlotShowsItAndStaysWhole)
{
    const QString longLabel = QString(300000, u'x');
    // This is a copy, so the new label reaches the document only through the command below.
    PlotItem kick = document->project().items.first();
    kick.label = longLabel;
    session->perform(DocumentCommand::replaceItems({kick}), QStringLiteral("Label"));

    view(1)->createLinkedRow(ProductionListKind::inputs);
    const QList<ProductionRecord> rows = records(ProductionListKind::inputs);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().cells.at(1), shownLabelText(longLabel));
    // The row gets the shortened text, one character longer than the limit, while the item keeps
    // its 300000 characters.
    EXPECT_EQ(rows.first().cells.at(1).size(), maximumShownLabelCharacters + 1);
    EXPECT_EQ(document->project().items.first().label, longLabel);
}

TEST_F(LinksFixture, ToggleUnlinksOrMovesTheLink)
{
    view(1)->createLinkedRow(ProductionListKind::inputs);
    const QUuid row = records(ProductionListKind::inputs).first().id;
    // The row belongs to symbol 1. Toggling it from symbol 2 takes the link over in one step, and
    // toggling it again from symbol 2 finds its own link and clears it.
    view(2)->toggleLink(ProductionListKind::inputs, row);
    EXPECT_EQ(records(ProductionListKind::inputs).first().symbolID, uuid(2));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Symbol Link"));
    view(2)->toggleLink(ProductionListKind::inputs, row);
    EXPECT_EQ(records(ProductionListKind::inputs).first().symbolID, std::nullopt);
    // One step for creating the row and one for each toggle.
    EXPECT_EQ(undo.count(), 3);

    // The row has no link any more, yet the panel can still navigate to it.
    view(1)->navigate(ProductionListKind::inputs, row);
    EXPECT_EQ(navigations.last().recordID, row);
    EXPECT_EQ(navigations.last().column, 0);
}

TEST_F(LinksFixture, ARefusedLinkEditSaysWhy)
{
    // Fills the list to 10000 rows, the size at which one more is refused.
    QList<ProductionRecord> full;
    const qsizetype columns = productionListColumns(ProductionListKind::equipment).size();
    for (int n = 0; n < 10000; ++n) {
        QList<QString> cells(columns);
        cells[0] = QStringLiteral("1");
        cells[2] = QStringLiteral("Cable");
        full.append(ProductionRecord{QUuid::createUuid(), cells, {}});
    }
    session->perform(makeCommand(full, ProductionListKind::equipment), QStringLiteral("Fill"));
    ASSERT_EQ(records(ProductionListKind::equipment).size(), 10000);
    // Counted after the fill, which goes through the session as well, so only a step added by the
    // refused row would change it.
    const int steps = undo.count();

    // A spy records only what is emitted after it was made, so it has to exist before the refused
    // action.
    QSignalSpy failed(session.get(), &EditorSession::failed);
    view(1)->createLinkedRow(ProductionListKind::equipment);
    EXPECT_EQ(undo.count(), steps);
    EXPECT_TRUE(navigations.isEmpty());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first().toString(), ProductionMessages::tooManyRows);
}

} // namespace
