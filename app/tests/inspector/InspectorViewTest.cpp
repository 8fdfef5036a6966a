/*
 * Drives a real inspector column with keys and clicks and checks what reaches the document. An
 * edit goes from a field through the session into the document and onto the undo stack, and the
 * column then follows the document, so most tests check the stored symbol, the undo step and the
 * field in turn. The selection decides which column is built: project and stage, one symbol, or
 * several. A value edit keeps the widgets of that column, while another selection builds new ones,
 * so a widget pointer is good only as long as the subject stays the same. The menu test for the
 * selection actions needs none of this and works with plain callbacks.
 */
#include "panels/inspector/InspectorView.h"
#include "panels/SelectionActionsView.h"
#include "session/EditorSession.h"
#include "theme/AppTheme.h"

#include "ProgramTestSupport.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using programtest::uuid;

namespace {

// Gives each test a fresh document with four symbols and a shown, active inspector on it. Symbol n
// has uuid(n) and is at index n - 1 in the project's items; 1, 2 and the riser 4 are on layer 100,
// and 3 is on layer 101.
struct InspectorFixture : ::testing::Test {
    InspectorFixture()
    {
        RivoraProject project = programtest::emptyProject();
        // One layer name and, below, one label contain markup, so that a widget which reads its
        // text as rich text gives itself away.
        project.layers = {programtest::layer(100, QStringLiteral("Stage"), 0),
                          programtest::layer(101, QStringLiteral("Back <b>line</b>"), 1)};
        project.items = {programtest::item(1, uuid(100), -2000, 0), programtest::item(2, uuid(100), 0, 0),
                         programtest::item(3, uuid(101), 2000, 500)};
        project.items[0].label = QStringLiteral("<b>Kick</b>");
        PlotItem riser = programtest::item(4, uuid(100), 0, 2000, 2000, 2000);
        riser.kind = PlotItemKind::riser;
        riser.assetID = QStringLiteral("tvl.staging.riser.v1");
        riser.riserHeightMillimeters = 400;
        project.items.append(riser);
        project.metadata.title = QStringLiteral("Spring tour");
        project.stage.name = QStringLiteral("Main stage");
        auto owned = std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
        // The plain pointer is taken before the document moves into the session, which owns it
        // from then on. It is valid as long as the session lives.
        document = owned.get();
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
        view = std::make_unique<InspectorView>(*session);
        // Set by hand, so that the texts typed and expected here do not depend on the machine's
        // own locale.
        view->setNumberLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        view->resize(280, 900);
        view->show();
        view->activateWindow();
        // Focus checks and typed keys need an active window, so no test begins before this.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    // Returns a reference into the current project. Call it again after an edit and don't keep the
    // result, since the edit may replace the items. A number with no symbol throws, which fails
    // the test with a message instead of reading a wrong item.
    const PlotItem& stored(int n) const
    {
        for (const PlotItem& item : document->project().items)
            if (item.id == uuid(n)) return item;
        throw std::runtime_error("no such item");
    }

    // Searches the column's content only, not the header, and gives null when the field is not
    // there. Tests use that to check that a field is missing.
    template <typename T> T* find(const QString& name) const
    {
        return view->content() ? view->content()->findChild<T*>(name) : nullptr;
    }

    // Types into the named field and ends editing with Return.
    void commit(const QString& field, const QString& text)
    {
        // A missing field ends this helper but not the calling test, whose own checks then fail on
        // the unchanged value.
        QLineEdit* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->setFocus();
        // With everything selected, the first key replaces the old text.
        edit->selectAll();
        // Typing an empty text sends no key at all, so the selected text has to be deleted by a
        // key of its own.
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Asks the label for its full text, so that the check does not depend on how much of it fits
    // the width.
    QString subtitle() const { return view->header()->subtitleLabel()->fullText(); }

    // Members are destroyed in reverse order: the view first, then the session it refers to, and
    // last the undo stack, which the session points to. Keep the stack declared above the session
    // and the session above the view.
    QUndoStack undo;
    RivoraDocument* document = nullptr;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<InspectorView> view;
};

TEST_F(InspectorFixture, NothingSelectedShowsProjectAndStage)
{
    EXPECT_EQ(subtitle(), QStringLiteral("Project and stage settings"));
    ASSERT_NE(find<QLineEdit>(QStringLiteral("Title")), nullptr);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Title"))->text(), QStringLiteral("Spring tour"));
    // The stage is stored in millimetres and shown in metres with one decimal.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Width"))->text(), QStringLiteral("12.0"));
    tarvelo::testing::saveScreenshot(*view, QStringLiteral("InspectorNoSelection"));

    // Identifiers that name no symbol count as nothing selected.
    session->setSelection({QUuid::createUuid()});
    EXPECT_EQ(subtitle(), QStringLiteral("Project and stage settings"));
}

TEST_F(InspectorFixture, EveryProjectKeystrokeIsOneStep)
{
    // The field is looked up and the cursor put at the end for each letter, so the test holds
    // whether or not the column is rebuilt in between. end(false) also drops any selection, which
    // the next letter would replace.
    for (const QChar ch : QStringLiteral(" Two")) {
        QLineEdit* title = find<QLineEdit>(QStringLiteral("Title"));
        ASSERT_NE(title, nullptr);
        title->setFocus();
        title->end(false);
        QTest::keyClicks(title, QString(ch));
    }
    EXPECT_EQ(document->project().metadata.title, QStringLiteral("Spring tour Two"));
    // One step for each of the four characters, the space included: keystrokes are not merged.
    EXPECT_EQ(undo.count(), 4);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Project Details"));
    // The field keeps the keyboard across the rebuilds.
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("Title"))->hasFocus());
}

TEST_F(InspectorFixture, StageLengthsInMetres)
{
    // The lengths are typed in metres: 0.4 and -3 end at the lower limit of 1 m, 2500 at the upper
    // one of 1 km, and 12.5 is kept as 12500 mm.
    const struct {
        const char* text;
        double stored;
    } cases[] = {{"0.4", 1000}, {"-3", 1000}, {"2500", 1000000}, {"12.5", 12500}};
    for (const auto& c : cases) {
        commit(QStringLiteral("Depth"), QString::fromLatin1(c.text));
        EXPECT_EQ(document->project().stage.size.height, c.stored) << c.text;
    }
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Stage"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Depth"))->text(), QStringLiteral("12.5"));

    // Text that does not read as a number writes nothing.
    const int steps = undo.count();
    // Unreadable text differs from a number out of range, which is clamped and stored. Here the
    // 12500 from the last row has to stay, with no new undo step.
    commit(QStringLiteral("Depth"), QStringLiteral("twelve"));
    EXPECT_EQ(document->project().stage.size.height, 12500);
    EXPECT_EQ(undo.count(), steps);

    QCheckBox* grid = find<QCheckBox>(QStringLiteral("Show grid"));
    ASSERT_NE(grid, nullptr);
    // The state is read first and its opposite expected, so the test does not depend on how a new
    // project sets the grid.
    const bool gridShown = document->project().stage.showGrid;
    grid->click();
    EXPECT_EQ(document->project().stage.showGrid, !gridShown);
    EXPECT_EQ(undo.count(), steps + 1);
}

TEST_F(InspectorFixture, OneSymbolFieldsAreOneEditSymbolStepEach)
{
    session->setSelection({uuid(2)});
    EXPECT_EQ(subtitle(), QStringLiteral("Item 2"));
    // The rows run in order on the same symbol. The width 5 is raised to 10, X is cut to
    // 1,000,000, the comma in Y is English grouping, and 450 degrees is not wrapped. The height
    // above the support goes to its upper limit first and then to 0, which must be kept as a value
    // and not taken for no height. A missing height reads as -1, which no row expects.
    const struct {
        const char* field;
        const char* text;
        std::function<double(const PlotItem&)> read;
        double expected;
    } cases[] = {
        {"Width", "5", [](const PlotItem& i) { return i.size.width; }, 10},
        {"X", "2000000", [](const PlotItem& i) { return i.position.x; }, 1000000},
        {"Y", "-1,250.5", [](const PlotItem& i) { return i.position.y; }, -1250.5},
        {"Rotation", "450", [](const PlotItem& i) { return i.rotationDegrees; }, 450},
        {"Height above support", "25000",
         [](const PlotItem& i) { return i.placementHeightMillimeters.value_or(-1); }, 10000},
        {"Height above support", "-20",
         [](const PlotItem& i) { return i.placementHeightMillimeters.value_or(-1); }, 0},
    };
    for (const auto& c : cases) {
        const int before = undo.count();
        commit(QString::fromLatin1(c.field), QString::fromLatin1(c.text));
        EXPECT_EQ(c.read(stored(2)), c.expected) << c.field << " " << c.text;
        // Exactly one step also means that typing by itself wrote nothing: only Return commits
        // these fields, unlike the label, which writes on every key.
        EXPECT_EQ(undo.count(), before + 1) << c.field;
        EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Symbol"));
    }

    // A typo changes nothing and records nothing.
    const int before = undo.count();
    commit(QStringLiteral("X"), QStringLiteral("12a"));
    // Still the clamped value from the table above.
    EXPECT_EQ(stored(2).position.x, 1000000);
    EXPECT_EQ(undo.count(), before);

    tarvelo::testing::saveScreenshot(*view, QStringLiteral("InspectorOneSymbol"));
}

TEST_F(InspectorFixture, FieldsStayInsideTheColumnAtItsUsualWidth)
{
    // The column opens 260 px wide; no field, unit or menu may be cut at its right edge.
    view->resize(260, 900);
    // One symbol, several and none: each builds a column with other fields, and each has to fit.
    for (const QSet<QUuid>& selection :
         {QSet<QUuid>{uuid(2)}, QSet<QUuid>{uuid(1), uuid(2)}, QSet<QUuid>{}}) {
        session->setSelection(selection);
        // Gives the new column's layout a chance to run before positions are read.
        QCoreApplication::processEvents();
        // The content lies in a scrolling area, so the edge that cuts fields off is that of its
        // parent, not of the content, which may be wider.
        QWidget* viewport = view->content()->parentWidget();
        for (QWidget* child : view->content()->findChildren<QWidget*>()) {
            // Widgets hidden on purpose have no place in the layout, and their old geometry would
            // only give false failures.
            if (!child->isVisibleTo(view.get())) continue;
            const QRect box(child->mapTo(viewport, QPoint()), child->size());
            // QRect::right() is the last pixel inside the box, that is left + width - 1. In a
            // viewport 240 wide the last visible column is 239, so a box may end there but not at
            // 240.
            EXPECT_LE(box.right(), viewport->width() - 1)
                << child->metaObject()->className() << " " << child->objectName().toStdString()
                << " in a selection of " << selection.size();
        }
    }
}

TEST_F(InspectorFixture, LabelWritesOnEveryKeystroke)
{
    session->setSelection({uuid(2)});
    for (const QChar ch : QStringLiteral("AB")) {
        QLineEdit* label = find<QLineEdit>(QStringLiteral("Label"));
        ASSERT_NE(label, nullptr);
        label->setFocus();
        label->end(false);
        QTest::keyClicks(label, QString(ch));
    }
    EXPECT_EQ(stored(2).label, QStringLiteral("Item 2AB"));
    // Two letters make two steps, without Return or a change of focus.
    EXPECT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Symbol"));
}

TEST_F(InspectorFixture, RiserHeightReadsTheLocaleAndKeepsAValueOnATypo)
{
    // Set before the selection, so the riser's column is built with German numbers from the start.
    view->setNumberLocale(QLocale(QLocale::German, QLocale::Germany));
    session->setSelection({uuid(4)});
    // 400 mm in metres, with two decimals and a comma.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Riser height"))->text(), QStringLiteral("0,40"));
    // A riser takes no support, so neither of the two support fields is there.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Height above support")), nullptr);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("3D support")), nullptr);

    commit(QStringLiteral("Riser height"), QStringLiteral("1,5"));
    EXPECT_EQ(stored(4).riserHeightMillimeters, 1500);
    // A typo keeps the old height, while the emptied field below removes it. The two must stay
    // apart, or a slip of the finger would delete a value.
    commit(QStringLiteral("Riser height"), QStringLiteral("1..5x"));
    EXPECT_EQ(stored(4).riserHeightMillimeters, 1500);
    commit(QStringLiteral("Riser height"), QString());
    EXPECT_EQ(stored(4).riserHeightMillimeters, std::nullopt);
}

TEST_F(InspectorFixture, SupportChoiceMovesOntoTheSurfaceInOneStep)
{
    // A copy: the changes reach the document only through the command below. Symbol 3 becomes a
    // keyboard stand on the visible layer, and without a label it is listed under its catalogue
    // name.
    RivoraProject project = document->project();
    project.items[2].assetID = QStringLiteral("tvl.backline.rig.keyboard-stand-single.v1");
    project.items[2].layerID = uuid(100);
    project.items[2].label.clear();
    session->perform(DocumentCommand::replaceProject(project), QStringLiteral("Setup"));
    session->setSelection({uuid(2)});

    QComboBox* support = find<QComboBox>(QStringLiteral("3D support"));
    ASSERT_NE(support, nullptr);
    const int index = support->findText(QStringLiteral("Keyboard Stand Single"));
    ASSERT_GE(index, 0);
    // Counted after the setup, which passes through the session as a step of its own.
    const int before = undo.count();
    support->setCurrentIndex(index);
    // Qt sends activated() when a user picks an entry but not from setCurrentIndex(), so the test
    // sends it itself.
    Q_EMIT support->activated(index);
    EXPECT_EQ(stored(2).supportItemID, uuid(3));
    // Choosing a support also moves the symbol to the surface's position. Both changes belong to
    // one step, so a single undo takes back the whole choice.
    EXPECT_EQ(stored(2).position, stored(3).position);
    EXPECT_EQ(undo.count(), before + 1);

    // Hiding the surface's layer leaves the choice standing as unavailable.
    project = document->project();
    project.items[2].layerID = uuid(101);
    project.layers[1].isVisible = false;
    session->perform(DocumentCommand::replaceProject(project), QStringLiteral("Hide"));
    session->setSelection({uuid(2)});
    // The surface is no longer among the candidates, yet the symbol still refers to it. The picker
    // has to say so instead of falling back to another entry, which would look like a different
    // choice.
    EXPECT_EQ(find<QComboBox>(QStringLiteral("3D support"))->currentText(),
              QStringLiteral("Unavailable support"));
}

TEST_F(InspectorFixture, LockedSymbolCanOnlyBeUnlocked)
{
    RivoraProject project = document->project();
    project.items[1].isLocked = true;
    session->perform(DocumentCommand::replaceProject(project), QStringLiteral("Lock"));
    session->setSelection({uuid(2)});
    // In Qt a widget inside a disabled parent is disabled too. The lock box below is enabled, so
    // it has to be placed outside this group, or a locked symbol could not be unlocked here.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("SelectedSymbol"))->isEnabled());
    QCheckBox* lock = find<QCheckBox>(QStringLiteral("Lock symbol"));
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->isEnabled());
    lock->click();
    EXPECT_FALSE(stored(2).isLocked);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Edit Symbol"));
}

TEST_F(InspectorFixture, DocumentTextIsShownPlain)
{
    session->setSelection({uuid(1)});
    QLabel* title = find<QLabel>(QStringLiteral("IdentityTitle"));
    ASSERT_NE(title, nullptr);
    // By default a QLabel guesses the format and would show this label as a bold "Kick" without
    // its tags.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Kick</b>"));
    QComboBox* layer = find<QComboBox>(QStringLiteral("Layer"));
    ASSERT_NE(layer, nullptr);
    EXPECT_GE(layer->findText(QStringLiteral("Back <b>line</b>")), 0);
}

TEST_F(InspectorFixture, LayerPickerMovesAndChoosingTheSameLayerSendsNothing)
{
    session->setSelection({uuid(2)});
    QComboBox* layer = find<QComboBox>(QStringLiteral("Layer"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->currentData().toUuid(), uuid(100));
    // Sends what picking the current entry again would send. It must not leave an empty step on
    // the undo stack.
    Q_EMIT layer->activated(layer->currentIndex());
    EXPECT_EQ(undo.count(), 0);
    // Found by the layer's identifier and not by its name, since the identifier is what the picker
    // stores with each entry.
    const int back = layer->findData(uuid(101));
    Q_EMIT layer->activated(back);
    EXPECT_EQ(stored(2).layerID, uuid(101));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Move to Layer"));
}

TEST_F(InspectorFixture, FocusRequestFocusesTheNamedField)
{
    session->setSelection({uuid(2)});
    session->setInspectorFocus(QStringLiteral("X"));
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("X"))->hasFocus());
    // An empty request takes the focus away again, so the same field can be asked for a second
    // time later.
    session->setInspectorFocus(std::nullopt);
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("X"))->hasFocus());
    session->setInspectorFocus(QStringLiteral("Label"));
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("Label"))->hasFocus());
}

TEST_F(InspectorFixture, SeveralSymbolsShareRotationLabelsAndLock)
{
    // Each setting differs in its own way: the rotations are 0, 360 and whatever symbol 3 has, one
    // label is hidden, and only symbol 3 is locked.
    RivoraProject project = document->project();
    project.items[0].rotationDegrees = 0;
    project.items[1].rotationDegrees = 360;
    project.items[2].isLocked = true;
    project.items[1].style.labelVisible = false;
    session->perform(DocumentCommand::replaceProject(project), QStringLiteral("Setup"));
    session->setSelection({uuid(1), uuid(2), uuid(3)});
    EXPECT_EQ(subtitle(), QStringLiteral("3 symbols selected"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("SelectionCount"))->text(), QStringLiteral("3 symbols selected"));
    // Mixed values leave the field empty with "Mixed" as its placeholder. As real text it could be
    // committed or would have to be deleted before typing.
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("Rotation"))->text().isEmpty());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Rotation"))->placeholderText(), QStringLiteral("Mixed"));
    tarvelo::testing::saveScreenshot(*view, QStringLiteral("InspectorSeveralSymbols"));

    commit(QStringLiteral("Rotation"), QStringLiteral("370"));
    // Both unlocked symbols take the typed number as it is, 370 and not 10; the locked one is
    // passed over.
    EXPECT_EQ(stored(1).rotationDegrees, 370);
    EXPECT_EQ(stored(2).rotationDegrees, 370);
    EXPECT_EQ(stored(3).rotationDegrees, 0); // locked
    EXPECT_EQ(undo.undoText(), QStringLiteral("Rotate Symbols"));

    // One hidden label makes the shared box unchecked, so a click turns the labels on for the
    // selection.
    find<QCheckBox>(QStringLiteral("Show labels"))->click();
    EXPECT_TRUE(stored(2).style.labelVisible);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Show Labels"));

    QCheckBox* lock = find<QCheckBox>(QStringLiteral("Lock symbols"));
    // The box is checked only when every selected symbol is locked; here it is one of three. The
    // click then locks the other two in a single step.
    EXPECT_FALSE(lock->isChecked());
    const int before = undo.count();
    lock->click();
    EXPECT_EQ(undo.count(), before + 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Lock Symbols"));
    EXPECT_TRUE(stored(1).isLocked && stored(2).isLocked);
    // With all of them locked there is nothing left to edit, but the lock box has to stay usable
    // to get them back.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("SharedSettings"))->isEnabled());
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("Lock symbols"))->isEnabled());
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("Lock symbols"))->isChecked());
}

TEST_F(InspectorFixture, SeveralOnHiddenLayersAreNotEditable)
{
    RivoraProject project = document->project();
    // Both layers are hidden, so none of the selected symbols can be seen or edited. Unlike the
    // locked case above, even the lock box is off.
    for (PlotLayer& layer : project.layers)
        layer.isVisible = false;
    session->perform(DocumentCommand::replaceProject(project), QStringLiteral("Hide"));
    session->setSelection({uuid(1), uuid(2)});
    ASSERT_NE(find<QWidget>(QStringLiteral("SharedSettings")), nullptr);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("SharedSettings"))->isEnabled());
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("Lock symbols"))->isEnabled());
}

TEST(SelectionActionsView, EveryItemCallsItsFunctionOnce)
{
    QList<ItemAlignment> aligned;
    int groups = 0;
    int ungroups = 0;
    // The view gets its three actions as functions, so the test only records the calls and needs
    // neither document nor session.
    SelectionActionsView view([&](ItemAlignment a) { aligned.append(a); }, [&] { ++groups; },
                              [&] { ++ungroups; });
    const QList<QAction*> align = view.alignButton()->menu()->actions();
    QStringList titles;
    for (QAction* action : align)
        if (!action->isSeparator()) titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Left", "Horizontal Centers", "Right", "Top", "Vertical Centers", "Bottom",
                                   "Distribute Horizontally", "Distribute Vertically"}));
    // Separators are actions too and are skipped here as above, so the recorded calls line up with
    // the titles one by one.
    for (QAction* action : align)
        if (!action->isSeparator()) action->trigger();
    EXPECT_EQ(aligned, (QList<ItemAlignment>{
                           ItemAlignment::left, ItemAlignment::horizontalCenter, ItemAlignment::right,
                           ItemAlignment::top, ItemAlignment::verticalCenter, ItemAlignment::bottom,
                           ItemAlignment::distributeHorizontally, ItemAlignment::distributeVertically}));
    const QList<QAction*> group = view.groupButton()->menu()->actions();
    ASSERT_EQ(group.size(), 2);
    // The second entry is triggered first, with the group count still at 0, so two swapped entries
    // would be noticed.
    group.at(1)->trigger();
    EXPECT_EQ(ungroups, 1);
    EXPECT_EQ(groups, 0);
    group.at(0)->trigger();
    EXPECT_EQ(groups, 1);
    // The group menu must not have called the alignment function as well.
    EXPECT_EQ(aligned.size(), 8);
}

} // namespace

namespace {

TEST_F(InspectorFixture, ValueEditsOfTheShownSymbolUpdateTheFieldsInPlace)
{
    session->setSelection({uuid(2)});
    // These pointers are kept through the test on purpose: finding the same widgets again later
    // shows that the fields were updated and not rebuilt.
    QLineEdit* label = find<QLineEdit>(QStringLiteral("Label"));
    QLineEdit* x = find<QLineEdit>(QStringLiteral("X"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(x, nullptr);
    QWidget* content = view->content();

    // Typing the label keeps the very field, its focus and cursor.
    label->setFocus();
    label->end(false);
    QTest::keyClicks(label, QStringLiteral("ab"));
    EXPECT_EQ(stored(2).label, label->text());
    EXPECT_EQ(view->content(), content);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Label")), label);
    EXPECT_TRUE(label->hasFocus());
    // Setting a field's text anew would move the cursor or drop the focus. Here both must survive
    // the refresh that follows each key.
    EXPECT_EQ(label->cursorPosition(), label->text().size());
    // The title in the column and the subtitle in the header show the same label and have to
    // follow it too.
    EXPECT_EQ(find<QLabel>(QStringLiteral("IdentityTitle"))->text(), label->text());
    EXPECT_TRUE(subtitle().contains(label->text())) << subtitle().toStdString();

    // A committed number and its undo show in the same field.
    commit(QStringLiteral("X"), QStringLiteral("250"));
    EXPECT_EQ(stored(2).position.x, 250);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("X")), x);
    undo.undo();
    // The undo does not pass through the field, so the field has to follow the document by itself.
    EXPECT_EQ(x->text(), QStringLiteral("0"));
    EXPECT_EQ(view->content(), content);

    // A flip button writes from the symbol as it is now, not as first shown.
    label->setFocus();
    label->end(false);
    // Typed just before the flip, to make the stored label differ from the one the button was
    // built with.
    QTest::keyClick(label, Qt::Key_C);
    QPushButton* flip = nullptr;
    for (QPushButton* button : view->content()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Flip Horizontal")) flip = button;
    ASSERT_NE(flip, nullptr);
    QTest::mouseClick(flip, Qt::LeftButton);
    EXPECT_TRUE(stored(2).isFlippedHorizontally);
    // If the button wrote back the symbol as it was first shown, "abc" would be lost. For the same
    // reason X has to be the 0 that the undo brought back, not the 250 typed before.
    EXPECT_TRUE(stored(2).label.endsWith(QStringLiteral("abc"))) << stored(2).label.toStdString();
    EXPECT_EQ(stored(2).position.x, 0);
    tarvelo::testing::saveScreenshot(*view, QStringLiteral("InspectorInPlace"));

    // Another subject builds the column anew.
    session->setSelection({uuid(1)});
    // Only the addresses are compared. The old field belongs to the former column and must not be
    // used any more.
    EXPECT_NE(find<QLineEdit>(QStringLiteral("Label")), label);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Label"))->text(), QStringLiteral("<b>Kick</b>"));
}

TEST_F(InspectorFixture, ValueEditsOfSeveralSymbolsUpdateTheSharedFieldsInPlace)
{
    session->setSelection({uuid(1), uuid(2), uuid(3)});
    QWidget* content = view->content();
    QLineEdit* rotation = find<QLineEdit>(QStringLiteral("Rotation"));
    QComboBox* layer = find<QComboBox>(QStringLiteral("Layer"));
    QCheckBox* labels = find<QCheckBox>(QStringLiteral("Show labels"));
    QCheckBox* lock = find<QCheckBox>(QStringLiteral("Lock symbols"));
    ASSERT_TRUE(rotation && layer && labels && lock);
    // Symbols 1 and 2 are on one layer and 3 is on the other.
    EXPECT_EQ(layer->currentText(), QStringLiteral("Mixed"));
    // A click on the box, at the start of the row.
    const auto clickBox = [](QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    };
    // Run after each kind of edit. It compares the widgets now in the column with those found at
    // the start.
    const auto stillShown = [&] {
        EXPECT_EQ(view->content(), content);
        EXPECT_EQ(find<QLineEdit>(QStringLiteral("Rotation")), rotation);
        EXPECT_EQ(find<QComboBox>(QStringLiteral("Layer")), layer);
        EXPECT_EQ(find<QCheckBox>(QStringLiteral("Lock symbols")), lock);
    };

    // A committed rotation and its undo show in the same field, which keeps the keyboard.
    commit(QStringLiteral("Rotation"), QStringLiteral("45"));
    for (const int n : {1, 2, 3})
        EXPECT_EQ(stored(n).rotationDegrees, 45) << n;
    stillShown();
    EXPECT_EQ(rotation->text(), QStringLiteral("45"));
    EXPECT_TRUE(rotation->hasFocus());
    // A single undo brings back the shared 0, so the rotation of all three symbols was one step.
    undo.undo();
    EXPECT_EQ(rotation->text(), QStringLiteral("0"));

    // A layer chosen with the keyboard takes every symbol; "Mixed" goes and
    // comes back with the undo, in the same picker.
    layer->setFocus();
    // The arrow key moves on from "Mixed" to a real layer and counts as the user's choice, so no
    // signal has to be sent by hand.
    QTest::keyClick(layer, Qt::Key_Down);
    // The test takes whichever layer the key reached and does not depend on the order of the
    // entries.
    const QUuid chosen = layer->currentData().toUuid();
    EXPECT_FALSE(chosen.isNull());
    for (const int n : {1, 2, 3})
        EXPECT_EQ(stored(n).layerID, chosen) << n;
    // "Mixed" is an entry only while the layers differ. Left in the list, it could be picked
    // although it names no layer.
    EXPECT_EQ(layer->findText(QStringLiteral("Mixed")), -1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Move to Layer"));
    undo.undo();
    EXPECT_EQ(layer->currentText(), QStringLiteral("Mixed"));
    stillShown();

    // The toggles follow edits made elsewhere and act on the symbols as they are now.
    PlotItem hidden = stored(2);
    hidden.style.labelVisible = false;
    // Changes the symbol through the session, past the inspector, as another part of the program
    // would.
    session->replaceItems({hidden});
    EXPECT_FALSE(labels->isChecked());
    clickBox(labels);
    // The click has to work from the changed symbol. Had the box kept its first state, it would
    // have been checked and the click would have hidden the labels.
    EXPECT_TRUE(stored(2).style.labelVisible);
    EXPECT_TRUE(labels->isChecked());
    clickBox(lock);
    for (const int n : {1, 2, 3})
        EXPECT_TRUE(stored(n).isLocked) << n;
    EXPECT_TRUE(lock->isChecked());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("SharedSettings"))->isEnabled());
    stillShown();
    tarvelo::testing::saveScreenshot(*view, QStringLiteral("InspectorSeveralInPlace"));
    // Takes back the lock alone. The shared settings become usable again in the same widgets.
    undo.undo();
    EXPECT_FALSE(lock->isChecked());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("SharedSettings"))->isEnabled());
    stillShown();

    // Another selection builds the column anew.
    session->setSelection({uuid(1), uuid(2)});
    // Going from three symbols to two is another selection, even though both remaining symbols
    // were shown before.
    EXPECT_NE(find<QLineEdit>(QStringLiteral("Rotation")), rotation);
}

TEST_F(InspectorFixture, ProjectAndStageFieldsFollowUndoInPlace)
{
    QLineEdit* title = find<QLineEdit>(QStringLiteral("Title"));
    ASSERT_NE(title, nullptr);
    title->setFocus();
    title->end(false);
    QTest::keyClicks(title, QStringLiteral("!"));
    // Return commits the width as the second step, after the "!" in the title.
    commit(QStringLiteral("Width"), QStringLiteral("14"));
    EXPECT_EQ(document->project().stage.size.width, 14000);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Title")), title);
    // The first undo takes back the width and the second the title, in reverse order of the edits.
    // Both fields then show the old values, and the title is still the same widget.
    undo.undo();
    undo.undo();
    EXPECT_EQ(title->text(), QStringLiteral("Spring tour"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Width"))->text(), QStringLiteral("12.0"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Title")), title);
}

} // namespace
