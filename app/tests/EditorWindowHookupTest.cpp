/*
 * Checks that the assembled editor keeps its parts in step: session, canvas, zoom and grid
 * controls, selection pill, inspector, production pane and window menus. A test opens a window on
 * a small project, changes the state through a session call, a button or a menu action, and reads
 * the effect in another part. Preferences belong to the fixture, so two windows in one test share
 * them. The tests at the end need no window: one covers documents made from templates, the other
 * runs the preflight badge through a table of severities.
 */
#include "AssembledEditor.h"
#include "ProgramTestSupport.h"

#include "assembly/EditorAssembly.h"
#include "editor/CanvasOverlays.h"
#include "editor/EditorRootView.h"
#include "editor/PreflightToolbarBadge.h"
#include "onboarding/FirstRunViews.h"
#include "panels/inspector/InspectorView.h"
#include "production/ProductionDataView.h"
#include "production/ProductionRecordsEditor.h"
#include "shell/DocumentWindow.h"
#include "theme/AppTheme.h"

#include <RivoraCanvas/StageCanvas.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using namespace rivora;
using namespace tarvelo;
using programtest::item;
using programtest::layer;
using programtest::uuid;

namespace {

// One document window with the editor, on settings of its own.
struct EditorWindow {
    // The window must exist before the editor can be assembled into it. The preferences are only
    // referred to, so they have to outlive this object.
    explicit EditorWindow(const RivoraProject& project, Preferences& preferences)
    {
        window = new DocumentWindow(std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false),
                                    std::nullopt, QStringLiteral("Untitled"), nullptr);
        // The inspector is left out here; a test that needs one sets or installs it itself.
        editor = assembleEditor(*window, preferences, {.inspector = false});
        window->resize(1440, 900);
        window->show();
    }
    // The window is deleted here, so an EditorWindow should stay a local variable and not be
    // copied. The editor pointer is not deleted separately and is of no use once the window is
    // gone.
    ~EditorWindow() { delete window; }

    EditorSession& session() { return programtest::sessionOf(editor); }
    RivoraDocument& document() { return window->document(); }

    DocumentWindow* window;
    EditorRootView* editor;
};

// Two symbols at x -1000 and 1000, both on the visible layer with id 1. The second layer is hidden
// and empty, and lies above the first with z 1.
RivoraProject twoSymbols()
{
    RivoraProject project = programtest::emptyProject();
    project.layers = {layer(1, QStringLiteral("Stage"), 0), layer(2, QStringLiteral("Hidden"), 1, false)};
    project.items = {item(10, uuid(1), -1000, 0), item(11, uuid(1), 1000, 0)};
    return project;
}

struct WindowFixture : ::testing::Test {
    // Declared before the preferences, which are made from it, so that it is destroyed after them.
    // Windows are locals of the test body and go before both.
    tarvelo::testing::TemporarySettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
};

} // namespace

// The pane starts at 240, lower than the 260 that revealing preflight asks for, so the first
// reveal has to raise it.
TEST_F(WindowFixture, AFreshWindowStartsWithTheDefaults)
{
    EditorWindow w(twoSymbols(), *preferences);
    EXPECT_TRUE(w.session().selection().isEmpty());
    EXPECT_EQ(w.session().zoom(), 1.0);
    EXPECT_TRUE(programtest::workspaceOf(w.editor).columns().panels.inspectorVisible);
    EXPECT_TRUE(programtest::workspaceOf(w.editor).columns().panels.sidebarVisible);
    EXPECT_EQ(programtest::workspaceOf(w.editor).requestedProductionDataHeight(), 240);
    EXPECT_TRUE(programtest::sessionOf(w.editor).isGridLockingEnabled());
    EXPECT_TRUE(w.session().isGridLockingEnabled());
    EXPECT_FALSE(w.session().inspectorFocus());
    EXPECT_FALSE(programtest::sessionOf(w.editor).isSymbolPickerPresented());
    EXPECT_FALSE(programtest::sessionOf(w.editor).isTemplateGalleryPresented());
}

// The hint depends on the project having no symbols at all, not on what can be seen: a single
// symbol on a hidden layer is enough to keep it away.
TEST_F(WindowFixture, TheEmptyStageHintShowsOnlyWhileThereIsNoSymbol)
{
    RivoraProject project = twoSymbols();
    project.items = {item(12, uuid(2), 0, 0)}; // on the hidden layer only
    EditorWindow w(project, *preferences);
    EXPECT_EQ(programtest::canvasOf(w.editor).view().centeredOverlay(), nullptr);

    w.session().setSelection({});
    // The command goes straight to the document, and the canvas has to notice the change without
    // being told by the session.
    w.document().perform(DocumentCommand::deleteItems({uuid(12)}), QStringLiteral("Delete"), nullptr);
    // The cast gives null both when there is no overlay and when it is some other widget, so the
    // check below covers both.
    auto* hint = qobject_cast<EmptyStageHint*>(programtest::canvasOf(w.editor).view().centeredOverlay());
    ASSERT_NE(hint, nullptr);
    QApplication::processEvents();
    tarvelo::testing::saveScreenshot(*w.window, QStringLiteral("editor-empty-stage-hint"));

    QAbstractButton* add = tarvelo::testing::buttonWithText(hint, QStringLiteral("Add Symbol"));
    QAbstractButton* templates = tarvelo::testing::buttonWithText(hint, QStringLiteral("Templates"));
    ASSERT_TRUE(add && templates);
    EXPECT_EQ(add->toolTip(), QStringLiteral("Search the symbol library"));
    EXPECT_EQ(templates->toolTip(), QStringLiteral("Start from a complete production template"));
    // The buttons open nothing themselves as far as this test looks: it checks the flags on the
    // session that stand for the picker and the gallery.
    add->click();
    EXPECT_TRUE(programtest::sessionOf(w.editor).isSymbolPickerPresented());
    templates->click();
    EXPECT_TRUE(programtest::sessionOf(w.editor).isTemplateGalleryPresented());

    w.session().dropSymbol(QStringLiteral("tvl.instrument.drums.v1"), {0, 0});
    EXPECT_EQ(programtest::canvasOf(w.editor).view().centeredOverlay(), nullptr);
    // Undoing the drop empties the project again, and the hint must return. The overlay is asked
    // for anew each time, so the test does not rely on the old widget still being there.
    w.window->undoStack().undo();
    EXPECT_NE(programtest::canvasOf(w.editor).view().centeredOverlay(), nullptr);
}

// The buttons and the menu actions must agree on the limits, which are 0.25 and 4. At a limit the
// command that would go beyond it is disabled.
TEST_F(WindowFixture, TheZoomButtonsFollowTheLimits)
{
    EditorWindow w(twoSymbols(), *preferences);
    CanvasControlBar& bar = programtest::canvasOf(w.editor).controls();
    struct Case {
        double zoom;
        bool canZoomOut;
        bool canZoomIn;
        const char* text;
    };
    // The last row shows the rounding: 0.333 reads as 33% while both directions stay available.
    for (const Case& c : std::vector<Case>{{0.25, false, true, "25%"},
                                           {4, true, false, "400%"},
                                           {1, true, true, "100%"},
                                           {0.333, true, true, "33%"}}) {
        w.session().setZoom(c.zoom);
        EXPECT_EQ(bar.zoomOutButton()->isEnabled(), c.canZoomOut) << c.zoom;
        EXPECT_EQ(bar.zoomInButton()->isEnabled(), c.canZoomIn) << c.zoom;
        EXPECT_EQ(bar.zoomToFitButton()->text(), QString::fromLatin1(c.text));
        // Fetched inside the loop, because the two flags describe the zoom at the time of the
        // call.
        const EditorActions actions = w.window->editorActions();
        EXPECT_EQ(actions.canZoomOut, c.canZoomOut);
        EXPECT_EQ(actions.canZoomIn, c.canZoomIn);
    }
    // The buttons move to the next step in a series and do not add or multiply: from 0.3, zooming
    // out lands on 0.25 and zooming in on 0.33, then on 0.5. The zoom is set back to 0.3 so that
    // both directions start between two steps.
    w.session().setZoom(0.3);
    bar.zoomOutButton()->click();
    EXPECT_DOUBLE_EQ(w.session().zoom(), 0.25);
    w.session().setZoom(0.3);
    bar.zoomInButton()->click();
    EXPECT_DOUBLE_EQ(w.session().zoom(), 0.33);
    bar.zoomInButton()->click();
    EXPECT_DOUBLE_EQ(w.session().zoom(), 0.5);
    bar.zoomToFitButton()->click();
    EXPECT_EQ(w.session().zoom(), 1.0);
    // The button resets the pan as well as the zoom; a zoom of 1.0 alone would leave a moved
    // canvas where it was.
    EXPECT_EQ(programtest::canvasOf(w.editor).view().panOffset(), QPointF());
    EXPECT_EQ(bar.zoomToFitButton()->text(), QStringLiteral("100%"));

    // The escape is the minus sign, not the hyphen on the keyboard, so a search for the plain
    // character will not find this text.
    EXPECT_EQ(bar.zoomOutButton()->toolTip(), QStringLiteral("Zoom out (Ctrl+\u2212)"));
    EXPECT_EQ(bar.zoomInButton()->toolTip(), QStringLiteral("Zoom in (Ctrl++)"));
    EXPECT_EQ(bar.zoomToFitButton()->toolTip(),
              QStringLiteral("Zoom to Fit (Ctrl+0). Pinch or Ctrl-scroll to zoom at the pointer."));
    EXPECT_EQ(bar.zoomToFitButton()->accessibleName(), QStringLiteral("Zoom to Fit"));
}

// Compares brightness in the picture the window really paints, since the hover state could hide
// the glyph while every property of the button is still right.
TEST_F(WindowFixture, TheZoomButtonsKeepTheirGlyphUnderThePointer)
{
    EditorWindow w(twoSymbols(), *preferences);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
    CanvasControlBar& bar = programtest::canvasOf(w.editor).controls();
    struct Case {
        const char* name;
        QToolButton* button;
    };
    for (const Case& c : {Case{"zoom out", bar.zoomOutButton()}, Case{"zoom in", bar.zoomInButton()}}) {
        ASSERT_TRUE(c.button->isEnabled()) << c.name;
        const QPoint centre = c.button->rect().center();
        QTest::mouseMove(c.button, centre);
        // The enter event arrives through the event loop, so the test waits for the button to
        // notice the pointer, then lets the hovered look be painted before taking the picture.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.button->underMouse(); }, 60000)) << c.name;
        QApplication::processEvents();
        // The button as it shows in the window, over the plate and the canvas.
        const QRect area(c.button->mapTo(w.window, QPoint(0, 0)), c.button->size());
        const QImage shown = w.window->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
        tarvelo::testing::saveScreenshot(*w.window, QStringLiteral("editor-zoom-button-hovered-") +
                                                        QString::fromLatin1(c.name).replace(u' ', u'-'));
        // Both glyphs have their horizontal stroke through the middle; the
        // hovered background lies between the button's edge and the glyph.
        const int glyph = qGray(shown.pixel(shown.rect().center()));
        // Three pixels in from the left edge at half height. If the glyph grows or the button gets
        // a wide border, this point may no longer lie on the background.
        const int background = qGray(shown.pixel(3, shown.rect().center().y()));
        // Grey values run from 0 to 255. A glyph at 230 on a background at 60 differs by 170 and
        // passes; 150 on 60 differs by 90 and fails.
        EXPECT_GT(std::abs(glyph - background), 100)
            << c.name << ": glyph " << glyph << ", background " << background;
        // Moves the pointer away to the lower left corner, so that the next button is not judged
        // with the last one still hovered.
        QTest::mouseMove(w.window, QPoint(5, w.window->height() - 5));
    }
}

// The switch lives in the preferences that both windows share, so a click in one window has to
// reach the other.
TEST_F(WindowFixture, GridLockingIsOneSwitchForEveryWindow)
{
    EditorWindow first(twoSymbols(), *preferences);
    EditorWindow second(twoSymbols(), *preferences);
    QToolButton* button = programtest::canvasOf(first.editor).controls().gridLockingButton();
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("On"));
    EXPECT_EQ(button->toolTip(),
              QStringLiteral("Grid Locking is on. Hold Alt while dragging to duplicate; hold "
                             "Ctrl for free movement."));
    // Kept from before the click, to show that the button also looks different when it is off and
    // not only describes itself differently.
    const QImage onLook = button->grab().toImage();

    button->click();
    EXPECT_FALSE(programtest::sessionOf(first.editor).isGridLockingEnabled());
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Off"));
    EXPECT_EQ(button->toolTip(),
              QStringLiteral("Grid Locking is off. Smart alignment guides remain active."));
    EXPECT_NE(button->grab().toImage(), onLook);
    // The other window, its canvas and its placement follow at once.
    QToolButton* other = programtest::canvasOf(second.editor).controls().gridLockingButton();
    // No events are processed between the click and these checks, so the second window has to be
    // updated within the click itself.
    EXPECT_EQ(other->accessibleDescription(), QStringLiteral("Off"));
    EXPECT_FALSE(programtest::canvasOf(second.editor).view().gridSnappingEnabled());
    EXPECT_FALSE(second.session().isGridLockingEnabled());
    // The setting outlives the windows.
    EXPECT_FALSE(settings.make()->boolValue(EditorWorkspace::gridLockingKey, true));
}

// The pill has three states: absent on an empty plot, a hint while nothing is selected, and a
// count for one symbol. With two symbols the selection actions take its place.
TEST_F(WindowFixture, TheSelectionPillSaysWhatIsSelected)
{
    RivoraProject empty = twoSymbols();
    empty.items.clear();
    EditorWindow blank(empty, *preferences);
    EXPECT_FALSE(programtest::canvasOf(blank.editor).selectionOverlay().isPillShown());
    blank.session().dropSymbol(QStringLiteral("tvl.instrument.drums.v1"), {0, 0});
    // The selection is emptied so that the text is the one for a plot with symbols but no
    // selection.
    blank.session().setSelection({});
    EXPECT_EQ(programtest::canvasOf(blank.editor).selectionOverlay().statusText(),
              QStringLiteral("Click or drag to select"));

    EditorWindow w(twoSymbols(), *preferences);
    SelectionOverlay& overlay = programtest::canvasOf(w.editor).selectionOverlay();
    auto* actions = new QLabel(QStringLiteral("Align · Group"));
    programtest::canvasOf(w.editor).setSelectionActionsView(actions);
    EXPECT_EQ(overlay.statusText(), QStringLiteral("Click or drag to select"));
    w.session().setSelection({uuid(10)});
    EXPECT_EQ(overlay.statusText(), QStringLiteral("1 symbol selected"));
    EXPECT_FALSE(overlay.areSelectionActionsShown());
    w.session().setSelection({uuid(10), uuid(11)});
    // Pill and actions exclude each other. Going back to one symbol below checks that the change
    // also works in reverse.
    EXPECT_FALSE(overlay.isPillShown());
    EXPECT_TRUE(overlay.areSelectionActionsShown());
    w.session().setSelection({uuid(11)});
    EXPECT_TRUE(overlay.isPillShown());

    // The overlay sits in the bottom-trailing corner of the canvas, the controls in the bottom-leading one.
    QApplication::processEvents();
    // Both rectangles are measured against this one widget, which works as long as the overlay and
    // the controls share it as their parent.
    QWidget* region = programtest::canvasOf(w.editor).controls().parentWidget();
    const QRect controls = programtest::canvasOf(w.editor).controls().geometry();
    const QRect pill = overlay.geometry();
    EXPECT_EQ(controls.left(), 12);
    // The margin is 12 on each side. QRect::bottom() and right() give the last pixel inside, one
    // less than top plus height or left plus width, so a margin of 12 from the far edge appears as
    // 13.
    EXPECT_EQ(controls.bottom(), region->height() - 13);
    EXPECT_EQ(pill.right(), region->width() - 13);
    EXPECT_EQ(pill.bottom(), region->height() - 13);
}

// An empty undo stack means more than no group: the command must not leave a step behind that
// undoes nothing.
TEST_F(WindowFixture, GroupingTwoLockedSymbolsDoesNothing)
{
    RivoraProject project = twoSymbols();
    for (PlotItem& i : project.items)
        i.isLocked = true;
    EditorWindow w(project, *preferences);
    w.session().setSelection({uuid(10), uuid(11)});
    w.window->editorActions().groupSelection();
    EXPECT_EQ(w.window->undoStack().count(), 0);
}

// Calls editItem() directly in place of a real double click. The focus comes late in both cases,
// and later when the inspector has to be shown first.
TEST_F(WindowFixture, ADoubleClickSelectsTheSymbolAndFocusesItsLabel)
{
    EditorWindow w(twoSymbols(), *preferences);
    w.editor->setInspector(new QLabel(QStringLiteral("Inspector")));
    // Both symbols are selected beforehand, which shows that editing one replaces the selection
    // and does not add to it.
    w.session().setSelection({uuid(10), uuid(11)});

    // Inspector shown: after a short moment.
    programtest::workspaceOf(w.editor).editItem(uuid(11));
    EXPECT_EQ(w.session().selection(), QSet<QUuid>{uuid(11)});
    EXPECT_FALSE(w.session().inspectorFocus());
    // The wait ends as soon as the value is right; the long limit only matters on a slow machine.
    // An absent focus is compared as an empty string.
    QTRY_COMPARE_WITH_TIMEOUT(w.session().inspectorFocus().value_or(QString()), QStringLiteral("Label"),
                              60000);

    // Inspector hidden: it is shown first and the focus follows later.
    programtest::workspaceOf(w.editor).setInspectorVisible(false);
    programtest::workspaceOf(w.editor).editItem(uuid(10));
    EXPECT_TRUE(programtest::workspaceOf(w.editor).columns().panels.inspectorVisible);
    // The focus from the first part is gone by now, so the "Label" seen further down must come
    // from this second request.
    EXPECT_FALSE(w.session().inspectorFocus());
    // After 150 ms the focus must still be missing, and within another second it must have
    // arrived. A change to the delay has to stay between these two bounds.
    QTest::qWait(150);
    EXPECT_FALSE(w.session().inspectorFocus());
    QTRY_COMPARE_WITH_TIMEOUT(w.session().inspectorFocus().value_or(QString()), QStringLiteral("Label"),
                              1000);
}

// Runs the commands as the window's menus would and recognises each by the name it leaves on the
// undo stack. Each command works on the result of the one before.
TEST_F(WindowFixture, TheMenusOfferTheSelectionCommands)
{
    EditorWindow w(twoSymbols(), *preferences);
    w.session().setSelection({uuid(10)});
    EditorActions actions = w.window->editorActions();
    // The actions are callables that may be empty, so they are checked before the first one is
    // called.
    ASSERT_TRUE(actions.duplicateSelection && actions.rotateSelection && actions.flipSelection &&
                actions.toggleLockSelection && actions.showSymbolPicker);
    actions.duplicateSelection();
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Duplicate Symbol"));
    // Taken again because the duplicate has changed the project since the first set was fetched.
    actions = w.window->editorActions();
    actions.rotateSelection();
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Rotate 90°"));
    // The argument chooses the direction; false flips vertically.
    actions.flipSelection(false);
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Flip Vertical"));
    actions.toggleLockSelection();
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Lock Symbol"));
    actions.showSymbolPicker();
    EXPECT_TRUE(programtest::sessionOf(w.editor).isSymbolPickerPresented());
    // Layers front to back: the hidden layer (z 1) before the stage (z 0).
    ASSERT_EQ(actions.layers.size(), 2);
    EXPECT_EQ(actions.layers.front().id, uuid(2));
}

// With symbols present and one selected, pill and controls show together and the hint for an empty
// stage stays away.
TEST_F(WindowFixture, TheExampleProjectWithTheOverlays)
{
    EditorWindow w(RivoraProject::example(), *preferences);
    w.session().setSelection({w.document().project().items.at(0).id});
    QApplication::processEvents();
    EXPECT_TRUE(programtest::canvasOf(w.editor).selectionOverlay().isPillShown());
    EXPECT_TRUE(programtest::canvasOf(w.editor).controls().isVisible());
    EXPECT_EQ(programtest::canvasOf(w.editor).view().centeredOverlay(), nullptr);
    tarvelo::testing::saveScreenshot(*w.window, QStringLiteral("editor-example-overlays"));
}

// Follows a click on a link in the inspector to the record's row in the production pane, for each
// of the three lists. The pane starts out hidden, low and on another tab, so opening, height, tab
// and row all have to come from the click.
TEST_F(WindowFixture, AProductionLinkInTheInspectorShowsItsRowInThePane)
{
    RivoraProject project = twoSymbols();
    // The last id in each record is the symbol it belongs to. Inputs and equipment have a second
    // record that belongs to symbol 11, so picking the wrong row would be noticed.
    project.inputs = {InputChannel{uuid(20), 1, QStringLiteral("Kick"), {}, {}, false, {}, uuid(11)},
                      InputChannel{uuid(21), 3, QStringLiteral("Snare"), {}, {}, false, {}, uuid(10)}};
    project.monitorMixes = {MonitorMix{uuid(30), 2, QStringLiteral("Drums"), {}, {}, {}, uuid(10)}};
    project.equipmentRequirements = {
        EquipmentRequirement{uuid(40), QStringLiteral("Audio"), QStringLiteral("DI"), 4, {}, {}, uuid(11)},
        EquipmentRequirement{
            uuid(41), QStringLiteral("Audio"), QStringLiteral("Stand"), 5, {}, {}, uuid(10)}};
    EditorWindow w(project, *preferences);
    // The window was assembled without an inspector, so it is installed here, before the search
    // for it below.
    installInspector(*w.editor, programtest::workspaceOf(w.editor), programtest::canvasOf(w.editor));
    auto* inspector = w.editor->findChild<InspectorView*>();
    auto* pane = w.editor->findChild<ProductionDataView*>();
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(pane, nullptr);
    w.session().setSelection({uuid(10)});
    QApplication::processEvents();

    struct Case {
        QString link;
        ProductionSection section;
        QUuid row;
    };
    // A link reads as a number, a middle dot and a name. For inputs and mixes it is the record's
    // number, as in 3 for the snare; for equipment it is the quantity, as in 5 for the stands.
    const Case cases[] = {
        {QStringLiteral("3 \u00B7 Snare"), ProductionSection::inputs, uuid(21)},
        {QStringLiteral("2 \u00B7 Drums"), ProductionSection::monitorMixes, uuid(30)},
        {QStringLiteral("5 \u00B7 Stand"), ProductionSection::equipment, uuid(41)},
    };
    for (const Case& c : cases) {
        // Each time from a collapsed pane showing another tab.
        programtest::workspaceOf(w.editor).setProductionDataVisible(false);
        // Set back to 240 in every round, so that the 300 expected below shows the pane being
        // raised and not a leftover from the round before.
        programtest::workspaceOf(w.editor).setRequestedProductionDataHeight(240);
        pane->select(ProductionSection::notes);
        QApplication::processEvents();
        ASSERT_FALSE(pane->isVisible());

        // Searched for in each round rather than kept, so the test does not rely on the inspector
        // keeping its buttons.
        QAbstractButton* link = tarvelo::testing::buttonWithText(inspector, c.link);
        ASSERT_NE(link, nullptr) << c.link.toStdString();
        QTest::mouseClick(link, Qt::LeftButton);
        QApplication::processEvents();

        EXPECT_TRUE(programtest::workspaceOf(w.editor).isProductionDataVisible()) << c.link.toStdString();
        EXPECT_TRUE(pane->isVisible()) << c.link.toStdString();
        EXPECT_EQ(programtest::workspaceOf(w.editor).requestedProductionDataHeight(), 300);
        EXPECT_EQ(pane->selection(), c.section) << c.link.toStdString();
        // The pane was on the notes tab before the click, so its records editor is asked for
        // afterwards and checked before use.
        ASSERT_NE(pane->recordsEditor(), nullptr);
        EXPECT_EQ(pane->recordsEditor()->selection(), QSet<QUuid>{c.row}) << c.link.toStdString();
        ASSERT_TRUE(programtest::workspaceOf(w.editor).productionNavigation());
        EXPECT_EQ(programtest::workspaceOf(w.editor).productionNavigation()->recordID, c.row);
        // A link names a record and no particular field, so it leads to the first column, unlike
        // an issue, which can point to a later one.
        EXPECT_EQ(programtest::workspaceOf(w.editor).productionNavigation()->column, 0);
    }
    // Showing rows edits nothing.
    EXPECT_EQ(w.document().project(), project);
    tarvelo::testing::saveScreenshot(*w.window, QStringLiteral("editor-production-link"));

    // The preflight badge's request shows the preflight tab in the same pane.
    programtest::workspaceOf(w.editor).revealPreflight();
    QApplication::processEvents();
    // The tab changes once events have run. Until then the pane would still show the equipment
    // from the last round.
    EXPECT_EQ(pane->selection(), ProductionSection::preflight);
    EXPECT_NE(pane->preflightView(), nullptr);
}

// A document made from a template must not pass for the placeholder used at launch, or the launch
// policy would suppress it.
TEST(EditorDocuments, ATemplateOpensAsAnOrdinaryUntitledDocument)
{
    const RivoraProject project = RivoraProject::example();
    const std::unique_ptr<RivoraDocument> document = EditorSession::makeDocument(project);
    EXPECT_EQ(document->project(), project);
    EXPECT_TRUE(document->embeddedAssets().isEmpty());
    EXPECT_FALSE(document->isLaunchPlaceholder());
    EXPECT_FALSE(RivoraDocumentLaunchPolicy::shouldSuppress(*document));
}

// One row of the badge table. The name serves twice, as the test's name and as part of the
// screenshot's file name, so it has to be unique and made of letters and digits.
struct BadgeCase {
    const char* name;
    QList<PreflightSeverity> severities;
    int count;
    const char* symbol;
    const char* text;
    bool amber;
};

class PreflightBadges : public ::testing::TestWithParam<BadgeCase> {};

// The severities go in as listed and the badge is read back. Three issues of which one is a
// warning give a count of 1; information alone gives 0, an empty text and the check mark.
TEST_P(PreflightBadges, CountOnlyActionableIssues)
{
    const BadgeCase& c = GetParam();
    QList<PreflightIssue> issues;
    // The rule is the same for every issue, so severity is the one thing that can decide the
    // result.
    for (PreflightSeverity severity : c.severities)
        issues.append(PreflightIssue(PreflightRule::itemOutsideStage, severity, QStringLiteral("t"),
                                     QStringLiteral("d"), QUuid::createUuid(), std::nullopt));
    PreflightToolbarBadge badge;
    badge.setIssues(issues);
    EXPECT_EQ(badge.actionableCount(), c.count);
    EXPECT_EQ(badge.symbolName(), QString::fromLatin1(c.symbol));
    EXPECT_EQ(badge.countText(), QString::fromLatin1(c.text));
    EXPECT_EQ(badge.color(), c.amber ? AppTheme::amber() : AppTheme::accent());
    // The badge is in no window and no layout, so it takes its preferred size here before its
    // picture is saved.
    badge.resize(badge.sizeHint());
    tarvelo::testing::saveScreenshot(badge, QStringLiteral("preflight-badge-") + QString::fromLatin1(c.name));
}

// Covers no issues, information only, a single warning among information, and a mix of errors and
// warnings, where two errors and one warning add up to 3. The function at the end turns a row's
// name into the test's name, so a failure names the case and not its position.
INSTANTIATE_TEST_SUITE_P(
    Editor, PreflightBadges,
    ::testing::Values(BadgeCase{"none", {}, 0, "checkmark.circle.fill", "", false},
                      BadgeCase{"informationOnly",
                                {PreflightSeverity::information, PreflightSeverity::information},
                                0,
                                "checkmark.circle.fill",
                                "",
                                false},
                      BadgeCase{"oneWarning",
                                {PreflightSeverity::information, PreflightSeverity::warning,
                                 PreflightSeverity::information},
                                1,
                                "exclamationmark.triangle.fill",
                                "1",
                                true},
                      BadgeCase{
                          "errorsAndWarnings",
                          {PreflightSeverity::error, PreflightSeverity::warning, PreflightSeverity::error},
                          3,
                          "exclamationmark.triangle.fill",
                          "3",
                          true}),
    [](const ::testing::TestParamInfo<BadgeCase>& info) { return std::string(info.param.name); });
