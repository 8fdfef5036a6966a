/*
 * Drives an EditorSession against a real RivoraDocument and QUndoStack, without building an editor
 * view, and checks what its requests leave behind. A test asks the session for an edit, then reads
 * the outcome in the project, the selection, the undo stack and the emitted signals. The fixture
 * supplies a small known project and can change the document directly, so a test can make a
 * request stale or have it refused. The value-parameterised suites and the plain Placement test
 * call SymbolPlacement directly, because the choice of a position needs only a project and
 * numbers.
 */
#include "ProgramTestSupport.h"

#include "editing/SavedSymbolSet.h"
#include "editing/SymbolPlacement.h"
#include "session/EditorSession.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraDocument/RivoraDocument.h>

#include <QSignalSpy>
#include <QUndoStack>

#include <cmath>
#include <limits>

using namespace rivora;
using namespace tarvelo;
using programtest::item;
using programtest::layer;
using programtest::uuid;

namespace {

// NaN makes every ordered comparison false, so a check such as "spacing below 1" lets it through.
// The zoom and grid tables feed it in to show that it is caught separately.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The catalogue must know this identifier: several tests dereference the descriptor looked up for
// it without testing the optional first.
const QString drumKitID = QStringLiteral("tvl.instrument.drums.v1");

// A document on a 12 × 8 m stage with the layers "Front" (1, z 1) and "Back"
// (2, z 0) and the symbols 10 and 11 on "Front" and 12 on "Back".
struct HookupFixture : ::testing::Test {
    HookupFixture() { open(defaultProject()); }

    // Tests that need a variation copy this project, change the copy and pass it to open(), so the
    // coordinates and layer order here are the base for the expected numbers below.
    static RivoraProject defaultProject()
    {
        RivoraProject project = programtest::emptyProject();
        // The origin is the stage centre, so 12000 × 8000 mm reaches from -6000 to 6000 across and
        // from -4000 to 4000 in depth.
        project.stage.size = {12000, 8000};
        project.layers = {layer(1, QStringLiteral("Front"), 1), layer(2, QStringLiteral("Back"), 0)};
        // The arguments are the number behind the symbol's id, the id of its layer and its
        // position. Tests rely on this order too: items[0] is symbol 10 and items[1] is symbol 11.
        project.items = {item(10, uuid(1), -2000, 0), item(11, uuid(1), 0, 0), item(12, uuid(2), 2000, 500)};
        return project;
    }

    // Starts over with a new document and session on the same undo stack. Anything set on the
    // earlier session, such as its selection, lookup or visible centre, is gone, so call this
    // before configuring the session.
    void open(const RivoraProject& project)
    {
        session.reset();
        undo.clear();
        auto owned = std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false);
        // The plain pointer has to be taken before the move, since the session owns the document
        // from then on. It is valid only as long as that session lives.
        document = owned.get();
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
    }

    // Changes the document behind the session's back, as another panel would.
    void edit(const std::function<void(RivoraProject&)>& change)
    {
        // Works on a copy and hands the whole project back as one replacement. Tests read
        // undo.count() after this call and compare against that baseline, so their result does not
        // depend on what the setup itself does to the stack.
        RivoraProject project = document->project();
        change(project);
        document->perform(DocumentCommand::replaceProject(project), QStringLiteral("Setup"), nullptr);
    }

    // Returns null for an unknown id, which the delete tests use as proof of removal. The pointer
    // leads into the document's own item list, so copy the item if it must survive the next edit.
    const PlotItem* find(const QUuid& id) const
    {
        for (const PlotItem& i : document->project().items)
            if (i.id == id) return &i;
        return nullptr;
    }

    // A project the validator refuses whatever the edit: a locked symbol
    // whose size is not a number, which no edit here touches.
    void makeEveryEditFail()
    {
        edit([](RivoraProject& p) {
            PlotItem broken = item(99, uuid(1), 0, 3000);
            broken.size = {notANumber, 10};
            broken.isLocked = true;
            p.items.append(broken);
        });
    }

    // Declared before the session because members are destroyed in reverse order: the session
    // keeps a pointer to this stack and must go first.
    QUndoStack undo;
    RivoraDocument* document = nullptr;
    std::unique_ptr<EditorSession> session;
};

} // namespace

// ---- Canvas requests ---------------------------------------------------------------

TEST_F(HookupFixture, EachCanvasRequestIsOneUndoStepWithItsName)
{
    struct Step {
        const char* expected;
        std::function<void()> request;
    };
    // The items are copied before any step runs. The transform steps therefore send complete items
    // prepared earlier, as a canvas does at the end of a gesture, and not references into a list
    // that the steps before them have changed.
    const PlotItem one = *find(uuid(10));
    PlotItem turned = one;
    turned.rotationDegrees = 45;
    PlotItem other = *find(uuid(11));
    other.size = {800, 800};
    // The order matters. The requests run one after another on the same project, so the deletes
    // come last; symbols 10 and 11 are needed by all the steps before them. "Move Symbols" is
    // expected for one symbol as well, while the other names follow the number.
    const std::vector<Step> steps{
        {"Move Symbols",
         [&] {
             session->moveItems({uuid(10)}, {100, 0});
         }},
        {"Move Symbols",
         [&] {
             session->moveItems({uuid(10), uuid(11)}, {0, 10});
         }},
        {"Duplicate Symbol",
         [&] {
             session->duplicateItems({uuid(10)}, {500, 0});
         }},
        {"Duplicate Symbols",
         [&] {
             session->duplicateItems({uuid(10), uuid(11)}, {0, 500});
         }},
        {"Transform Symbol", [&] { session->transformItems({turned}); }},
        {"Transform Symbols",
         [&] {
             session->transformItems({turned, other});
         }},
        {"Delete Symbol", [&] { session->deleteItems({uuid(12)}); }},
        {"Delete Symbols",
         [&] {
             session->deleteItems({uuid(10), uuid(11)});
         }},
    };
    int count = 0;
    for (const Step& step : steps) {
        step.request();
        ++count;
        // The count must grow by exactly one each time. The two moves in a row would stay at 1 if
        // the stack merged them, and a request that pushed one command per symbol would overshoot.
        EXPECT_EQ(undo.count(), count) << step.expected;
        EXPECT_EQ(undo.undoText(), QString::fromLatin1(step.expected));
    }
}

TEST_F(HookupFixture, ADuplicateSelectsTheCopiesAndNotTheSources)
{
    session->setSelection({uuid(10)});
    session->duplicateItems({uuid(10)}, {100, 200});
    ASSERT_EQ(session->selection().size(), 1);
    // Reading the first element is only valid because the assertion above has stopped the test for
    // any size other than one.
    const QUuid copy = *session->selection().begin();
    EXPECT_NE(copy, uuid(10));
    ASSERT_NE(find(copy), nullptr);
    EXPECT_EQ(find(copy)->position, (StagePoint{-1900, 200}));

    // Selecting symbol 11 replaces the copy as the selection, so duplicateSelection() starts from
    // (0, 0) and must land on (350, 350).
    session->setSelection({uuid(11)});
    session->duplicateSelection(); // 350 mm right and down
    const QUuid second = *session->selection().begin();
    EXPECT_EQ(find(second)->position, (StagePoint{350, 350}));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Duplicate Symbol"));
}

TEST_F(HookupFixture, StaleRequestsNeverChangeLockedOrHiddenSymbols)
{
    // The canvas asked about all three; since then 10 was locked, the layer of
    // 12 hidden, and 11 stays editable.
    const PlotItem before10 = *find(uuid(10));
    const PlotItem before12 = *find(uuid(12));
    // Changes the document and not the session, so the ids requested below still name symbols that
    // were editable when the canvas collected them. layers[1] is "Back", which holds symbol 12.
    edit([](RivoraProject& p) {
        p.items[0].isLocked = true;
        p.layers[1].isVisible = false;
    });
    const QSet<QUuid> all{uuid(10), uuid(11), uuid(12)};
    const int setup = undo.count();

    // One request mixes symbols that may and may not change. The session must filter it and carry
    // out the rest: 11 goes from (0, 0) to (100, 100) and the other two stay.
    session->moveItems(all, {100, 100});
    EXPECT_EQ(find(uuid(10))->position, before10.position);
    EXPECT_EQ(find(uuid(12))->position, before12.position);
    EXPECT_EQ(find(uuid(11))->position, (StagePoint{100, 100}));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Move Symbols")); // plural also for one symbol

    PlotItem turned10 = *find(uuid(10));
    turned10.rotationDegrees = 90;
    PlotItem turned11 = *find(uuid(11));
    turned11.rotationDegrees = 90;
    // Two items are sent but only 11 is editable, so the expected step name is the singular one:
    // the name counts the symbols that remain after filtering.
    session->transformItems({turned10, turned11});
    EXPECT_EQ(find(uuid(10))->rotationDegrees, 0);
    EXPECT_EQ(find(uuid(11))->rotationDegrees, 90);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Transform Symbol"));

    const qsizetype items = document->project().items.size();
    // Of the three ids only 11 yields a copy, hence one item more and not three.
    session->duplicateItems(all, {10, 10});
    EXPECT_EQ(document->project().items.size(), items + 1);

    // The duplicate has just moved the selection to its copy. Selecting all three again is what
    // lets the checks below tell which ids the delete removes from the selection.
    session->setSelection(all);
    session->deleteItems(all);
    EXPECT_NE(find(uuid(10)), nullptr);
    EXPECT_NE(find(uuid(12)), nullptr);
    EXPECT_EQ(find(uuid(11)), nullptr);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Delete Symbol"));
    // The locked symbol stays selected.
    EXPECT_TRUE(session->selection().contains(uuid(10)));
    EXPECT_FALSE(session->selection().contains(uuid(11)));
    // Move, transform, duplicate and delete make four steps; the symbols left out of each request
    // add none.
    EXPECT_EQ(undo.count(), setup + 4);
}

// When filtering leaves nothing to act on, the request must end before it reaches the undo stack.
// An empty command would change no symbol but would still give the user an Undo that does nothing.
TEST_F(HookupFixture, RequestsAboutOnlyLockedSymbolsLeaveNoUndoStep)
{
    edit([](RivoraProject& p) {
        for (PlotItem& i : p.items)
            i.isLocked = true;
    });
    const int setup = undo.count();
    const RivoraProject before = document->project();
    PlotItem turned = before.items.at(0);
    turned.rotationDegrees = 30;
    // The selection is set directly and accepts locked symbols, which is how groupSelection()
    // below meets a selection it may not change.
    session->setSelection({uuid(10), uuid(11)});
    session->moveItems({uuid(10)}, {10, 0});
    session->transformItems({turned});
    session->duplicateItems({uuid(10)}, {10, 0});
    session->deleteItems({uuid(10), uuid(11)});
    session->groupSelection();
    EXPECT_EQ(undo.count(), setup);
    EXPECT_EQ(document->project(), before);
    EXPECT_EQ(session->selection(), (QSet<QUuid>{uuid(10), uuid(11)}));
}

// Here the symbols are editable and the document itself refuses the result. The session must
// update the selection only after the edit has succeeded; otherwise 10 would still be on the stage
// but no longer selected.
TEST_F(HookupFixture, ARefusedDeleteKeepsTheSelection)
{
    makeEveryEditFail();
    QSignalSpy failures(session.get(), &EditorSession::failed);
    const int setup = undo.count();
    session->setSelection({uuid(10), uuid(11)});
    session->deleteItems({uuid(10)});
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(session->selection(), (QSet<QUuid>{uuid(10), uuid(11)}));
    EXPECT_NE(find(uuid(10)), nullptr);
    EXPECT_EQ(undo.count(), setup);

    // A refused duplicate keeps the selection too.
    session->duplicateItems({uuid(11)}, {10, 10});
    // The spy keeps counting from the delete, so 2 means that each refused request reported
    // exactly once.
    EXPECT_EQ(failures.size(), 2);
    EXPECT_EQ(session->selection(), (QSet<QUuid>{uuid(10), uuid(11)}));
}

// ---- Drops ----------------------------------------------------------------------------

struct DropCase {
    // GoogleTest puts this name into the test's name, which allows only letters, digits and
    // underscores and needs each one to be unique within the suite.
    const char* name;
    QString payload;
};

// Joins the document fixture with a parameter, so every payload meets a fresh project and an empty
// undo stack.
class Drops : public HookupFixture, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, AnUnknownPayloadAddsNothing)
{
    // The library knows one set; it is never the one asked for here.
    int lookups = 0;
    session->setSavedSetLookup([&](const QUuid& id) -> std::optional<SavedSymbolSet> {
        ++lookups;
        if (id == uuid(500)) return SavedSymbolSet::make(QStringLiteral("Kit"), document->project(), {}, {});
        return std::nullopt;
    });
    // A payload that means nothing to the session is turned down silently. That differs from a
    // drop on a locked layer, which does emit failed with a message.
    QSignalSpy failures(session.get(), &EditorSession::failed);
    const RivoraProject before = document->project();
    EXPECT_FALSE(session->dropSymbol(GetParam().payload, {0, 0}));
    EXPECT_EQ(document->project(), before);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(failures.size(), 0);
    EXPECT_TRUE(session->selection().isEmpty());
}

// Matching is exact: another case or one trailing space already makes an identifier unknown. The
// braced entry carries the id of the one set the lookup knows, and QUuid itself can read that
// form, so it fails only because the session insists on the form without braces.
INSTANTIATE_TEST_SUITE_P(
    HookupFixture, Drops,
    ::testing::Values(DropCase{"unknown", QStringLiteral("tvl.instrument.kazoo.v9")},
                      DropCase{"caseChanged", QStringLiteral("TVL.instrument.drums.v1")},
                      DropCase{"empty", QString()}, DropCase{"setPrefixOnly", QStringLiteral("set:")},
                      DropCase{"malformedSet", QStringLiteral("set:not-a-uuid")},
                      DropCase{"bracedSet", QStringLiteral("set:{00000000-0000-4000-8000-000000000500}")},
                      DropCase{"unknownSet", QStringLiteral("set:00000000-0000-4000-8000-000000000501")},
                      DropCase{"trailingText", QStringLiteral("tvl.instrument.drums.v1 ")}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(HookupFixture, ADropAddsTheCatalogueSymbolOrTheSavedSet)
{
    const qsizetype before = document->project().items.size();
    EXPECT_TRUE(session->dropSymbol(drumKitID, {1500, -500}));
    ASSERT_EQ(document->project().items.size(), before + 1);
    // A reference into the document's item list. It is used for the checks and to build the set
    // below, and must not be read after the second drop changes that list.
    const PlotItem& added = document->project().items.last();
    EXPECT_EQ(added.position, (StagePoint{1500, -500}));
    EXPECT_EQ(session->selection(), QSet<QUuid>{added.id});
    EXPECT_EQ(undo.undoText(), QStringLiteral("Add ") + SymbolCatalog::descriptor(drumKitID)->name);

    // A set named by the drop comes from the library and is placed at the drop point.
    std::optional<QUuid> askedSet;
    // The set consists of the drum kit just dropped at (1500, -500). The later check for (10, 20)
    // thus shows that the drop point replaces the position stored in the set.
    const SavedSymbolSet kit =
        SavedSymbolSet::make(QStringLiteral("Kit"), document->project(), {}, QSet<QUuid>{added.id});
    // This lookup returns the set whatever the id, so the recorded id is the proof that the
    // payload was parsed and passed on. The lambda refers to locals of this test and may only be
    // called while the test body runs.
    session->setSavedSetLookup([&](const QUuid& id) -> std::optional<SavedSymbolSet> {
        askedSet = id;
        return kit;
    });
    EXPECT_TRUE(session->dropSymbol(QStringLiteral("set:00000000-0000-4000-8000-000000000500"), {10, 20}));
    EXPECT_EQ(askedSet, uuid(500));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Add Kit"));
    ASSERT_EQ(document->project().items.size(), before + 2);
    EXPECT_EQ(document->project().items.last().position, (StagePoint{10, 20}));
}

// The fixture installs no lookup, so a well-formed set payload must be refused before anything is
// called or pushed.
TEST_F(HookupFixture, ASetDropWithoutALibraryIsRefused)
{
    EXPECT_FALSE(session->dropSymbol(QStringLiteral("set:00000000-0000-4000-8000-000000000500"), {0, 0}));
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(HookupFixture, ADropOnALockedActiveLayerIsRefusedWithTheMessage)
{
    // layers[0] is "Front", made active on the next line. The lock belongs to the layer, so the
    // drop is refused although no symbol is locked.
    edit([](RivoraProject& p) { p.layers[0].isLocked = true; });
    session->setActiveLayerID(uuid(1));
    QSignalSpy failures(session.get(), &EditorSession::failed);
    const int setup = undo.count();
    EXPECT_FALSE(session->dropSymbol(drumKitID, {0, 0}));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(),
              QStringLiteral("Unlock the active layer before adding symbols."));
    EXPECT_EQ(undo.count(), setup);
}

// ---- Adding symbols -----------------------------------------------------------------

TEST_F(HookupFixture, AnAddedSymbolIsSelectedRecordedAndReported)
{
    QSignalSpy used(session.get(), &EditorSession::symbolUsed);
    QSignalSpy milestones(session.get(), &EditorSession::activationMilestone);
    // "Back" is chosen because it is not the layer a new session starts on; the layerID check
    // below would otherwise pass even if the active layer were ignored.
    session->setActiveLayerID(uuid(2));
    const SymbolDescriptor drums = *SymbolCatalog::descriptor(drumKitID);
    session->addSymbol(drums, StagePoint{100, 100});

    const PlotItem& added = document->project().items.last();
    EXPECT_EQ(added.assetID, drumKitID);
    EXPECT_EQ(added.kind, drums.kind);
    EXPECT_EQ(added.size, drums.defaultSize);
    EXPECT_EQ(added.label, drums.defaultLabel);
    EXPECT_EQ(added.layerID, uuid(2));
    EXPECT_FALSE(added.groupID);
    EXPECT_FALSE(added.isLocked);
    EXPECT_EQ(session->selection(), QSet<QUuid>{added.id});
    ASSERT_EQ(used.size(), 1);
    EXPECT_EQ(used.at(0).at(0).toString(), drumKitID);
    ASSERT_EQ(milestones.size(), 1);
    EXPECT_EQ(milestones.at(0).at(0).toString(), QStringLiteral("add_first_symbol"));
    EXPECT_EQ(milestones.at(0).at(1).toString(), QStringLiteral("first_symbol_added"));
    EXPECT_EQ(milestones.at(0).at(2).toString(), QStringLiteral("first_symbol_added"));

    // One undo must remove the symbol and return to the three items of the fixture, so adding,
    // selecting and reporting may not cost further steps.
    undo.undo();
    EXPECT_EQ(document->project().items.size(), 3);
}

// The signals and the selection may follow only a successful edit. If symbolUsed or the milestone
// were emitted first, a refused add would be recorded as a use.
TEST_F(HookupFixture, ARefusedAddChangesNothingElse)
{
    makeEveryEditFail();
    session->setSelection({uuid(10)});
    QSignalSpy used(session.get(), &EditorSession::symbolUsed);
    QSignalSpy milestones(session.get(), &EditorSession::activationMilestone);
    QSignalSpy failures(session.get(), &EditorSession::failed);
    const RivoraProject before = document->project();
    const int setup = undo.count();

    session->addSymbol(*SymbolCatalog::descriptor(drumKitID), StagePoint{0, 0});
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(document->project(), before);
    EXPECT_EQ(undo.count(), setup);
    EXPECT_EQ(used.size(), 0);
    EXPECT_EQ(milestones.size(), 0);
    EXPECT_EQ(session->selection(), QSet<QUuid>{uuid(10)});
    // The drop passes the outcome of the add back to its caller: false here although the payload
    // itself is known.
    EXPECT_FALSE(session->dropSymbol(drumKitID, {0, 0}));
}

TEST_F(HookupFixture, AddingNeedsAnUnlockedLayerButAcceptsAHiddenOne)
{
    QSignalSpy failures(session.get(), &EditorSession::failed);
    QSignalSpy used(session.get(), &EditorSession::symbolUsed);
    const SymbolDescriptor drums = *SymbolCatalog::descriptor(drumKitID);

    edit([](RivoraProject& p) { p.layers[1].isLocked = true; });
    session->setActiveLayerID(uuid(2));
    session->addSymbol(drums);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(),
              QStringLiteral("Unlock the active layer before adding symbols."));
    EXPECT_EQ(used.size(), 0);

    // The failure count must stay at 1 here: hiding a layer does not block adding to it, unlike
    // moving or deleting the symbols already on it.
    edit([](RivoraProject& p) {
        p.layers[1].isLocked = false;
        p.layers[1].isVisible = false;
    });
    session->addSymbol(drums);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(document->project().items.last().layerID, uuid(2));

    // Without any layer nothing happens and nothing is said.
    edit([](RivoraProject& p) {
        p.layers.clear();
        p.items.clear();
    });
    // The active layer id still names layer 2, which no longer exists. The add has to notice that
    // no layer can be resolved and return without a message, so both the failure count and the
    // undo count stand still.
    const int setup = undo.count();
    session->addSymbol(drums);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(undo.count(), setup);
}

TEST_F(HookupFixture, NewSymbolsFaceTheAudienceUnlessTheyAreBoxesOrFurniture)
{
    // A side edge makes the turn visible: the check for a rotation other than 0 would prove
    // nothing if facing the audience happened to need none.
    edit([](RivoraProject& p) { p.stage.audienceEdge = AudienceEdge::left; });
    struct Case {
        QString id;
        bool turns;
    };
    // The DJ table turns although its identifier contains "furniture", while the stool does not.
    // The rule therefore cannot be read off the text of the identifier.
    const std::vector<Case> cases{{drumKitID, true},
                                  {QStringLiteral("tvl.staging.stool.v1"), false},
                                  {QStringLiteral("tvl.staging.furniture.dj-table.v1"), true}};
    for (const Case& c : cases) {
        const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(c.id);
        ASSERT_TRUE(descriptor) << c.id.toStdString();
        session->addSymbol(*descriptor, StagePoint{0, 0});
        const double rotation = document->project().items.last().rotationDegrees;
        if (c.turns) {
            EXPECT_EQ(rotation, descriptor->defaultRotation(AudienceEdge::left)) << c.id.toStdString();
            EXPECT_NE(rotation, 0) << c.id.toStdString();
        } else {
            EXPECT_EQ(rotation, 0) << c.id.toStdString();
        }
    }
}

TEST_F(HookupFixture, TwoSymbolsAddedInARowStepFromTheVisibleCentre)
{
    // Has to come before the visible centre is set, because open() replaces the session. The items
    // are cleared so that the indexes 0 to 3 below are the four additions in order.
    open([] {
        RivoraProject p = defaultProject();
        p.items.clear();
        p.stage.gridSpacingMillimeters = 500;
        return p;
    }());
    session->setVisibleCenterSource([] { return StagePoint{260, -240}; });
    const SymbolDescriptor drums = *SymbolCatalog::descriptor(drumKitID);

    // With locking off the centre is used as it is and the step is 250: the second symbol goes
    // from (260, -240) to (510, 10).
    session->setGridLockingEnabled(false);
    session->addSymbol(drums);
    session->addSymbol(drums);
    EXPECT_EQ(document->project().items.at(0).position, (StagePoint{260, -240}));
    EXPECT_EQ(document->project().items.at(1).position, (StagePoint{510, 10}));

    // With locking on the centre is rounded first: 260 / 500 = 0.52 gives 500 and -240 / 500 =
    // -0.48 gives 0. (500, 0) is free although (510, 10) is close, and the next symbol steps by
    // the grid's 500 to (1000, 500).
    session->setGridLockingEnabled(true);
    session->addSymbol(drums);
    session->addSymbol(drums);
    EXPECT_EQ(document->project().items.at(2).position, (StagePoint{500, 0}));
    EXPECT_EQ(document->project().items.at(3).position, (StagePoint{1000, 500}));
}

// ---- Placement tables -----------------------------------------------------------------

struct CenterCase {
    const char* name;
    // Empty when there is no canvas to ask, in which case the stage centre (0, 0) is expected.
    std::optional<StagePoint> visible;
    double spacing;
    bool locking;
    StagePoint expected;
};

class SnappedCenters : public ::testing::TestWithParam<CenterCase> {};

TEST_P(SnappedCenters, RoundToTheGridOnlyWhenLocking)
{
    const CenterCase& c = GetParam();
    EXPECT_EQ(SymbolPlacement::snappedCenter(c.visible, c.spacing, c.locking), c.expected);
}

// Halves go away from zero on both sides: -250 / 500 = -0.5 becomes -1, so -500. With spacing 50,
// 260 becomes 250 and -240 becomes -250. A spacing of 0.5 leaves the point untouched, where
// rounding would have made 260.3 into 260.5; a spacing that is not a number does the same.
INSTANTIATE_TEST_SUITE_P(
    Placement, SnappedCenters,
    ::testing::Values(CenterCase{"noCanvas", std::nullopt, 500, true, {0, 0}},
                      CenterCase{"lockedLargeGrid", StagePoint{260, -250}, 500, true, {500, -500}},
                      CenterCase{"halvesAwayFromZero", StagePoint{-250, 250}, 500, true, {-500, 500}},
                      CenterCase{"fineGrid", StagePoint{260, -240}, 50, true, {250, -250}},
                      CenterCase{
                          "gridBelowOneMillimetre", StagePoint{260.3, -249.7}, 0.5, true, {260.3, -249.7}},
                      CenterCase{"lockingOff", StagePoint{260, -250}, 500, false, {260, -250}},
                      CenterCase{"spacingNotANumber", StagePoint{260, -250}, notANumber, true, {260, -250}}),
    [](const ::testing::TestParamInfo<CenterCase>& info) { return std::string(info.param.name); });

struct PositionCase {
    const char* name;
    double spacing;
    bool locking;
    // Positions that already hold a symbol. The test turns each into an item before it asks for a
    // new position.
    QList<StagePoint> occupied;
    StagePoint center;
    StagePoint expected;
};

class NewSymbolPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(NewSymbolPositions, TakeTheFirstFreeCandidate)
{
    const PositionCase& c = GetParam();
    RivoraProject project = programtest::emptyProject();
    project.stage.size = {12000, 8000};
    project.stage.gridSpacingMillimeters = c.spacing;
    project.layers = {layer(1, QStringLiteral("Stage"), 0)};
    // Counts up so that each occupying symbol gets an id of its own.
    int n = 100;
    for (const StagePoint& p : c.occupied)
        project.items.append(item(n++, uuid(1), p.x, p.y));
    EXPECT_EQ(SymbolPlacement::newSymbolPosition(project, c.center, c.locking), c.expected);
}

// Builds the occupied points with the same function the search uses, so these cases check only how
// the search skips taken points. The sequence itself is pinned by literal numbers in the Placement
// test. The stage size must match the one set in NewSymbolPositions.
QList<StagePoint> firstCandidates(double step, int count, const StagePoint& center)
{
    QList<StagePoint> points;
    for (int n = 0; n < count; ++n)
        points.append(SymbolPlacement::candidate(center, step, n, {12000, 8000}));
    return points;
}

// The step is the grid spacing only when locking is on and the spacing is at least 100; otherwise
// it is 250. A point counts as taken when both axes differ by less than 1 mm: (0.9, -0.9) blocks
// the centre, (1, 0) does not. Candidates are clamped before they are compared, so from a taken
// (6000, 0) the next one, (6250, 250), becomes (6000, 250). With candidates 0 to 95 taken the
// answer is number 96, which is (3000, 0).
INSTANTIATE_TEST_SUITE_P(
    Placement, NewSymbolPositions,
    ::testing::Values(
        PositionCase{"emptyProject", 500, false, {}, {0, 0}, {0, 0}},
        PositionCase{"centreTakenLockingOff", 500, false, {{0, 0}}, {0, 0}, {250, 250}},
        PositionCase{"centreTakenLockingOn", 500, true, {{0, 0}}, {0, 0}, {500, 500}},
        PositionCase{"smallSpacingUsesDefaultStep", 50, true, {{0, 0}}, {0, 0}, {250, 250}},
        PositionCase{"exactlyOneHundred", 100, true, {{0, 0}}, {0, 0}, {100, 100}},
        PositionCase{"withinOneMillimetreIsTaken", 500, false, {{0.9, -0.9}}, {0, 0}, {250, 250}},
        PositionCase{"oneMillimetreAwayIsFree", 500, false, {{1, 0}}, {0, 0}, {0, 0}},
        PositionCase{"diagonalRunThenNextRow", 250, false, firstCandidates(250, 8, {0, 0}), {0, 0}, {250, 0}},
        PositionCase{"outsideTheStageGoesToTheEdge", 500, false, {}, {9000, -9000}, {6000, -4000}},
        PositionCase{"clampedCandidatesAreSkipped", 500, false, {{6000, 0}}, {6000, 0}, {6000, 250}},
        PositionCase{"everyCandidateTaken",
                     250,
                     false,
                     firstCandidates(250, 96, {0, 0}),
                     {0, 0},
                     SymbolPlacement::candidate({0, 0}, 250, 96, {12000, 8000})}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST(Placement, TheCandidateSequenceWalksDiagonalsRowByRow)
{
    const StagePoint c{100, -100};
    const double s = 250;
    // Large enough that clamping changes none of the candidates in the table, whose greatest
    // offset is 12 × 250 = 3000.
    const StageSize stage{100000, 100000};
    struct Case {
        int n;
        StagePoint expected;
    };
    // Eight candidates make a diagonal and each new diagonal starts one step further right. With
    // row = n / 8 and column = n % 8 the offset is (row + column, column) steps: n = 9 is row 1,
    // column 1, so (2, 1) steps, and n = 16 is row 2, column 0, so (2, 0).
    for (const Case& k : std::vector<Case>{{0, {100, -100}},
                                           {1, {100 + s, -100 + s}},
                                           {7, {100 + 7 * s, -100 + 7 * s}},
                                           {8, {100 + s, -100}},
                                           {9, {100 + 2 * s, -100 + s}},
                                           {16, {100 + 2 * s, -100}},
                                           {96, {100 + 12 * s, -100}}})
        EXPECT_EQ(SymbolPlacement::candidate(c, s, k.n, stage), k.expected) << k.n;
    // A stage of negative size holds every point at its centre.
    EXPECT_EQ(SymbolPlacement::candidate(c, s, 3, {-10, -10}), (StagePoint{0, 0}));
}

// ---- Zoom -----------------------------------------------------------------------------

TEST_F(HookupFixture, ZoomRequestsAreClamped)
{
    struct Case {
        double requested;
        double expected;
    };
    // The limits are 0.25 and 4, both allowed themselves. Infinity does not clamp to the nearer
    // limit: like NaN it resets the zoom to 1, while a finite -3 goes to 0.25.
    for (const Case& c : std::vector<Case>{{10, 4},
                                           {0.1, 0.25},
                                           {notANumber, 1},
                                           {infinity, 1},
                                           {-infinity, 1},
                                           {2, 2},
                                           {0.25, 0.25},
                                           {4, 4},
                                           {-3, 0.25}}) {
        // Starts from a value that no case expects, so a request that was merely ignored would
        // leave 1.5 and fail.
        session->setZoom(1.5);
        session->setZoom(c.requested);
        EXPECT_EQ(session->zoom(), c.expected) << c.requested;
    }
}

// ---- Selection commands ---------------------------------------------------------------

TEST_F(HookupFixture, SelectionCommandsNameTheirSteps)
{
    session->setSelection({uuid(10), uuid(11)});
    session->rotateSelection();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Rotate 90°"));
    session->flipSelection(true);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Flip Horizontal"));
    EXPECT_TRUE(find(uuid(10))->isFlippedHorizontally);
    session->flipSelection(false);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Flip Vertical"));
    // The second vertical flip cancels the first, which is why the symbol ends up not flipped. The
    // title passed in replaces only the step's name.
    session->flipSelection(false, QStringLiteral("Flip It"));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Flip It"));
    EXPECT_FALSE(find(uuid(10))->isFlippedVertically);

    // One locked and one unlocked: lock both, then unlock both.
    edit([](RivoraProject& p) { p.items[0].isLocked = true; });
    // Unlike moving or deleting, this command must reach locked symbols, or nothing could be
    // unlocked again. It locks while at least one selected symbol is unlocked and unlocks only
    // when all of them are locked.
    session->toggleLockSelection();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Lock Symbols"));
    EXPECT_TRUE(find(uuid(10))->isLocked && find(uuid(11))->isLocked);
    session->toggleLockSelection();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Unlock Symbols"));
    session->setSelection({uuid(11)});
    session->toggleLockSelection();
    EXPECT_EQ(undo.undoText(), QStringLiteral("Lock Symbol"));

    // Nothing selected: no step, no message.
    QSignalSpy failures(session.get(), &EditorSession::failed);
    const int count = undo.count();
    session->setSelection({});
    session->rotateSelection();
    session->flipSelection(true);
    session->toggleLockSelection();
    session->duplicateSelection();
    session->deleteSelection();
    EXPECT_EQ(undo.count(), count);
    EXPECT_EQ(failures.size(), 0);
}

TEST_F(HookupFixture, SelectAllTakesOnlyEditableSymbols)
{
    // Each excluded symbol fails for a different reason: 10 is locked itself, 13 lies on a hidden
    // layer and 14 on a visible but locked one. Only 11 and 12 remain.
    edit([](RivoraProject& p) {
        p.layers.append(layer(3, QStringLiteral("Hidden"), 2, false));
        p.layers.append(layer(4, QStringLiteral("Locked"), 3, true, true));
        p.items[0].isLocked = true;
        p.items.append(item(13, uuid(3), 0, 100));
        p.items.append(item(14, uuid(4), 0, 200));
    });
    session->selectAllSymbols();
    EXPECT_EQ(session->selection(), (QSet<QUuid>{uuid(11), uuid(12)}));
}

TEST_F(HookupFixture, TheStageGridToggleIsUndoable)
{
    // Read from the project and not assumed, so the expected titles hold whichever way a new
    // project starts.
    const bool shown = document->project().stage.showGrid;
    session->toggleStageGrid();
    EXPECT_EQ(document->project().stage.showGrid, !shown);
    EXPECT_EQ(undo.undoText(), shown ? QStringLiteral("Hide Grid") : QStringLiteral("Show Grid"));
    session->toggleStageGrid();
    EXPECT_EQ(undo.undoText(), shown ? QStringLiteral("Show Grid") : QStringLiteral("Hide Grid"));
    // Two toggles and one undo leave a single toggle in effect, so the grid is opposite to its
    // first state.
    undo.undo();
    EXPECT_EQ(document->project().stage.showGrid, !shown);
}

TEST_F(HookupFixture, MovingToAHiddenLayerLeavesTheSelection)
{
    edit([](RivoraProject& p) { p.layers.append(layer(3, QStringLiteral("Hidden"), 2, false)); });
    session->setSelection({uuid(10), uuid(11)});
    // The target may be hidden. The symbols do move, but they cannot be edited there, so the
    // selection is emptied in place of keeping ids that later commands would filter out.
    session->moveSelectionToLayer(uuid(3));
    EXPECT_EQ(undo.undoText(), QStringLiteral("Move to Layer"));
    EXPECT_EQ(find(uuid(10))->layerID, uuid(3));
    EXPECT_TRUE(session->selection().isEmpty());
    const int count = undo.count();
    session->moveSelectionToLayer(uuid(77)); // no such layer
    EXPECT_EQ(undo.count(), count);
}

TEST_F(HookupFixture, InspectorFocusFollowsTheIssueRule)
{
    // Both issues name the same symbol and differ only in their rule, so the field that receives
    // the focus can come from nothing but the rule.
    const PreflightIssue label(PreflightRule::missingItemLabel, PreflightSeverity::warning,
                               QStringLiteral("t"), QStringLiteral("d"), uuid(10), std::nullopt);
    const PreflightIssue other(PreflightRule::itemOutsideStage, PreflightSeverity::warning,
                               QStringLiteral("t"), QStringLiteral("d"), uuid(10), std::nullopt);
    session->focusInspector(label);
    EXPECT_EQ(session->inspectorFocus(), QStringLiteral("Label"));
    session->focusInspector(other);
    EXPECT_EQ(session->inspectorFocus(), QStringLiteral("X"));
    // No active layer has been chosen yet, so "Front" is what the session falls back to. An
    // explicit choice then replaces it, and exactly one of the two layers counts as active.
    EXPECT_TRUE(session->isResolvedActiveLayer(uuid(1)));
    session->setActiveLayerID(uuid(2));
    EXPECT_TRUE(session->isResolvedActiveLayer(uuid(2)));
    EXPECT_FALSE(session->isResolvedActiveLayer(uuid(1)));
}
