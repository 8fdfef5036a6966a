/*
 * Drives the layers panel through its widgets and its own calls, and checks what reaches the
 * project, the undo stack and the session. A test builds a project and passes it to the fixture,
 * which puts the document into a session, ties that to one undo stack and shows a panel on it.
 * Edits then run from the panel through the session to the document, where names and order are
 * read back. The choice of the active layer stays in the session and leaves no undo step. The
 * texts for deletion and dragging are also checked directly, without a widget.
 */
#include "panels/LayersPanel.h"
#include "editing/LayerOrder.h"
#include "session/EditorSession.h"

#include "ProgramTestSupport.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using programtest::uuid;

namespace {

struct LayersFixture : ::testing::Test {
    // Can be called again within a test to go on with another project; document, session and panel
    // are all replaced, while the undo stack stays the same object.
    void open(RivoraProject project)
    {
        auto owned = std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
        // The plain pointer has to be taken before the move on the next line, which leaves the
        // unique pointer empty.
        document = owned.get();
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
        panel = std::make_unique<LayersPanel>(*session);
        panel->resize(260, 320);
        panel->show();
        panel->activateWindow();
        // Keyboard focus moves between widgets only in an active window, and the rename test
        // commits a name by moving the focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    }

    // Front "Band" (z 2), "Stage" (z 1) holding two symbols, back "Floor" (z 0).
    void openBand()
    {
        RivoraProject project = programtest::emptyProject();
        // The array order (Stage, Band, Floor) differs from the stacking order (Band, Stage,
        // Floor), so a test can tell which of the two the panel follows.
        project.layers = {programtest::layer(100, QStringLiteral("Stage"), 1),
                          programtest::layer(101, QStringLiteral("Band"), 2),
                          programtest::layer(102, QStringLiteral("Floor"), 0)};
        project.items = {programtest::item(1, uuid(100), 0, 0), programtest::item(2, uuid(100), 1000, 0),
                         programtest::item(3, uuid(102), 0, 1000)};
        open(project);
    }

    // Gives the layer names front to back as orderedLayers sorts them, read from the document and
    // not from the panel's rows. For openBand that is Band, Stage, Floor.
    QStringList names() const
    {
        QStringList result;
        for (const PlotLayer& layer : orderedLayers(document->project().layers))
            result.append(layer.name);
        return result;
    }

    // Members are destroyed in reverse order: the panel first, then the session it refers to, and
    // last the undo stack whose address the session was given.
    QUndoStack undo;
    // Not owned here. The session owns the document, so this pointer is good until the next
    // open().
    RivoraDocument* document = nullptr;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<LayersPanel> panel;
};

TEST_F(LayersFixture, ListsFrontToBackWithTheActiveLayerMarked)
{
    openBand();
    EXPECT_EQ(panel->caption()->text(), QStringLiteral("3 layers · front to back"));
    // A row is 34 pixels high, so three rows make 102 and the list needs no scrolling.
    EXPECT_EQ(panel->list()->height(), 3 * 34);
    // Without a choice the first layer of the array is active, though not frontmost.
    EXPECT_TRUE(
        panel->row(uuid(100))->findChild<QWidget*>(QStringLiteral("ActiveDot"))->isVisibleTo(panel.get()));
    EXPECT_FALSE(
        panel->row(uuid(101))->findChild<QWidget*>(QStringLiteral("ActiveDot"))->isVisibleTo(panel.get()));
    QTest::mouseClick(panel->row(uuid(101)), Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(session->activeLayerID(), uuid(101));
    // Choosing a layer is not an edit of the document, so there is nothing to undo.
    EXPECT_EQ(undo.count(), 0);
    tarvelo::testing::saveScreenshot(*panel, QStringLiteral("LayersPanel"));
}

TEST_F(LayersFixture, AddingNamesByCountAndGoesToTheFront)
{
    RivoraProject project = programtest::emptyProject();
    open(project);
    // Without layers the list shrinks to nothing instead of keeping room for a row.
    EXPECT_EQ(panel->list()->height(), 0);
    EXPECT_EQ(panel->caption()->text(), QStringLiteral("0 layers · front to back"));
    panel->addButton()->click();
    ASSERT_EQ(document->project().layers.size(), 1);
    EXPECT_EQ(document->project().layers.first().name, QStringLiteral("Layer 1"));
    EXPECT_EQ(document->project().layers.first().zIndex, 0);
    // A new layer becomes the active one at once.
    EXPECT_EQ(session->activeLayerID(), document->project().layers.first().id);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Add Layer"));
    EXPECT_EQ(panel->caption()->text(), QStringLiteral("1 layer · front to back"));

    // The z values have gaps and are not in array order, which separates the count of layers from
    // the highest z.
    project.layers = {programtest::layer(100, QStringLiteral("A"), 0),
                      programtest::layer(101, QStringLiteral("B"), 5),
                      programtest::layer(102, QStringLiteral("C"), 2)};
    open(project);
    panel->addLayer();
    // The name comes from the count: three layers are there, so the new one is number 4.
    EXPECT_EQ(document->project().layers.last().name, QStringLiteral("Layer 4"));
    // The z value comes from the highest one in use, 5 + 1 = 6. Taking the count instead would
    // give 3 and put the layer behind "B".
    EXPECT_EQ(document->project().layers.last().zIndex, 6);
    EXPECT_EQ(names().first(), QStringLiteral("Layer 4"));
}

TEST_F(LayersFixture, ListHeightStopsAtSixRows)
{
    RivoraProject project = programtest::emptyProject();
    for (int n = 0; n < 5; ++n)
        project.layers.append(programtest::layer(100 + n, QStringLiteral("L%1").arg(n), n));
    open(project);
    // Five rows of 34 pixels fit in full: 5 * 34 = 170.
    EXPECT_EQ(panel->list()->height(), 170);
    panel->addLayer();
    // Six rows would need 6 * 34 = 204, but the list stops growing at 180 and the rest has to be
    // scrolled to.
    EXPECT_EQ(panel->list()->height(), 180);
}

TEST_F(LayersFixture, VisibilityAndLockNameTheirSteps)
{
    openBand();
    // The order matters: every entry starts from the state the one before it left, so the second
    // click on a button has to name the opposite step.
    const struct {
        const char* button;
        const char* name;
    } steps[] = {{"Visibility", "Hide Layer"},
                 {"Visibility", "Show Layer"},
                 {"Lock", "Lock Layer"},
                 {"Lock", "Unlock Layer"}};
    for (const auto& step : steps) {
        // The button is looked up again for each step, so the test does not depend on a row
        // surviving the change it caused.
        auto* button = panel->row(uuid(101))->findChild<QAbstractButton*>(QString::fromLatin1(step.button));
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(undo.undoText(), QString::fromLatin1(step.name));
    }
    // Four clicks make four steps; a hide and the show after it are not merged or cancelled out.
    EXPECT_EQ(undo.count(), 4);
    // Symbols keep their layer.
    EXPECT_EQ(document->project().items.first().layerID, uuid(100));
}

TEST_F(LayersFixture, RenameCommitsOnceAndEscapeNeverCommits)
{
    openBand();
    panel->beginRename(uuid(101));
    QLineEdit* field = panel->renameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Band"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Horns"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(panel->renameField(), nullptr);
    // Lets events left over from the closing field, such as its loss of focus, arrive before
    // checking that none of them committed "Horns".
    QApplication::processEvents();
    EXPECT_EQ(names().first(), QStringLiteral("Band"));
    EXPECT_EQ(undo.count(), 0);

    panel->beginRename(uuid(101));
    field = panel->renameField();
    field->selectAll();
    // The spaces around the name are trimmed before it is stored.
    QTest::keyClicks(field, QStringLiteral("  Horns  "));
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(names().first(), QStringLiteral("Horns"));
    // Return closes the field, which also takes the focus from it. Both can commit, yet just one
    // step may result.
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Rename Layer"));

    // Spaces only, or the same name, leave no step.
    for (const char* text : {"   ", "Horns"}) {
        panel->beginRename(uuid(101));
        panel->renameField()->selectAll();
        QTest::keyClicks(panel->renameField(), QString::fromLatin1(text));
        QTest::keyClick(panel->renameField(), Qt::Key_Return);
    }
    // Spaces trim to an empty name, which is refused, and "Horns" equals the stored name, so the
    // count stays where the first rename left it.
    EXPECT_EQ(undo.count(), 1);

    // Moving the focus away commits.
    panel->beginRename(uuid(101));
    panel->renameField()->selectAll();
    QTest::keyClicks(panel->renameField(), QStringLiteral("Brass"));
    // The add button is merely focused, not clicked, so the second undo step below can come from
    // the rename alone.
    panel->addButton()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(names().first(), QStringLiteral("Brass"));
    EXPECT_EQ(undo.count(), 2);
}

TEST_F(LayersFixture, MenuEnablingFollowsPlaceSelectionAndCount)
{
    openBand();
    // Returns the texts of the enabled entries in menu order, leaving out separators. The menu is
    // made without a parent, so the unique pointer has to delete it.
    const auto enabled = [&](const QUuid& layer) {
        std::unique_ptr<QMenu> menu(panel->layerMenu(layer, nullptr));
        QStringList on;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled()) on.append(action->text());
        return on;
    };
    // Band is frontmost, so it cannot move up, and with nothing selected there is no selection to
    // move. Floor, at the back, lacks "Move Down" in the same way.
    EXPECT_EQ(enabled(uuid(101)), (QStringList{"Rename…", "Move Down", "Delete Layer…"}));
    EXPECT_EQ(enabled(uuid(102)), (QStringList{"Rename…", "Move Up", "Delete Layer…"}));
    // Symbol 1 lies on Stage, so moving it to Floor would be a real change.
    session->setSelection({uuid(1)});
    EXPECT_TRUE(enabled(uuid(102)).contains(QStringLiteral("Move Selection to This Layer")));

    RivoraProject single = programtest::emptyProject();
    single.layers = {programtest::layer(100, QStringLiteral("Only"), 0)};
    open(single);
    // A lone layer can go neither up nor down, and it cannot be deleted either, which leaves
    // renaming.
    EXPECT_EQ(enabled(uuid(100)), (QStringList{"Rename…"}));
}

TEST_F(LayersFixture, DeletingAskFirstWhenSymbolsMove)
{
    openBand();
    // Stage's two symbols go to Floor below it and not to Band above. Floor has nothing below, so
    // its one symbol goes to Stage, the nearest above. The wording follows the number: "symbols
    // move", "symbol moves".
    EXPECT_EQ(LayersPanelRules::deletionMessage(uuid(100), document->project()),
              QStringLiteral("2 symbols move to “Floor”. You can undo this."));
    EXPECT_EQ(LayersPanelRules::deletionMessage(uuid(102), document->project()),
              QStringLiteral("1 symbol moves to “Stage”. You can undo this."));

    // An empty layer goes at once.
    panel->requestDeletion(uuid(101));
    EXPECT_EQ(names(), (QStringList{"Stage", "Floor"}));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Delete Layer"));

    // Cancelling the question keeps the layer.
    QString title;
    QString text;
    // The handler has to be in place before the request, because the answer is given while
    // requestDeletion is still running; title and text are read right after it returns.
    tarvelo::testing::onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        tarvelo::testing::buttonWithText(box, QStringLiteral("Cancel"))->click();
    });
    panel->requestDeletion(uuid(100));
    EXPECT_EQ(title, QStringLiteral("Delete “Stage”?"));
    EXPECT_EQ(text, QStringLiteral("2 symbols move to “Floor”. You can undo this."));
    EXPECT_EQ(names(), (QStringList{"Stage", "Floor"}));

    tarvelo::testing::onNextModal([&](QWidget* modal) {
        tarvelo::testing::buttonWithText(modal, QStringLiteral("Delete Layer"))->click();
    });
    panel->requestDeletion(uuid(100));
    EXPECT_EQ(names(), (QStringList{"Floor"}));
    // Floor now holds its own symbol and the two that came from Stage.
    for (const PlotItem& item : document->project().items)
        EXPECT_EQ(item.layerID, uuid(102));
    // A single undo brings the layer back in front of Floor, while the earlier deletion of Band
    // stays done.
    undo.undo();
    EXPECT_EQ(names(), (QStringList{"Stage", "Floor"}));
}

TEST_F(LayersFixture, DropsTakeOnlyLayerText)
{
    openBand();
    EXPECT_EQ(LayersPanelRules::layerDragText(uuid(101)),
              QStringLiteral("tvl-layer:00000000-0000-4000-8000-000000000101"));
    // QUuid prints its digits in lower case, so the drag text has to turn them into capitals
    // itself.
    const QUuid lower(QStringLiteral("abcdef01-2345-4678-9abc-def012345678"));
    EXPECT_EQ(LayersPanelRules::layerDragText(lower),
              QStringLiteral("tvl-layer:ABCDEF01-2345-4678-9ABC-DEF012345678"));

    const QString band = LayersPanelRules::layerDragText(uuid(101));
    // In turn: no text, text of another kind, another prefix, a malformed id, a layer dropped on
    // itself, and a well-formed id the project has no layer for.
    const struct {
        QStringList strings;
        QUuid target;
    } refused[] = {
        {{}, uuid(102)},
        {{QStringLiteral("tvl.instrument.drums.v1")}, uuid(102)},
        {{QStringLiteral("set:") + uuid(5).toString(QUuid::WithoutBraces)}, uuid(102)},
        {{QStringLiteral("tvl-layer:not-a-uuid")}, uuid(102)},
        {{band}, uuid(101)},
        {{LayersPanelRules::layerDragText(uuid(999))}, uuid(102)},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(panel->drop(c.strings, c.target)) << c.strings.join(u',').toStdString();
    EXPECT_EQ(undo.count(), 0);

    // The first string decides and a second one does no harm. Band comes from in front of Floor
    // and lands behind it, so Band, Stage, Floor becomes Stage, Floor, Band.
    EXPECT_TRUE(panel->drop({band, QStringLiteral("ignored")}, uuid(102)));
    EXPECT_EQ(names(), (QStringList{"Stage", "Floor", "Band"}));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Reorder Layers"));
}

TEST_F(LayersFixture, DropHighlightSurvivesALateExit)
{
    openBand();
    panel->setDropTarget(uuid(100), true);
    panel->setDropTarget(uuid(101), true);
    // The pointer has already entered row 101 when row 100 reports its exit. An exit clears the
    // highlight only if it comes from the current target, otherwise the new row would lose it.
    panel->setDropTarget(uuid(100), false);
    EXPECT_EQ(panel->dropTarget(), uuid(101));
    panel->setDropTarget(uuid(101), false);
    EXPECT_EQ(panel->dropTarget(), std::nullopt);
}

TEST_F(LayersFixture, LayerNamesShowAsPlainText)
{
    RivoraProject project = programtest::emptyProject();
    project.layers = {programtest::layer(100, QStringLiteral("<i>Wings</i>"), 0)};
    open(project);
    auto* name = panel->row(uuid(100))->findChild<QLabel*>(QStringLiteral("Name"));
    ASSERT_NE(name, nullptr);
    // By default a QLabel guesses the format and would show this name in italics with its tags
    // gone; plain text shows what the user typed.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
}

} // namespace
