/*
 * Checks that document commands change a project as expected and that their inverses undo and redo
 * the change. A fixture project with links between its lists is the common starting point, and
 * most tests apply a command to a copy of it with a fixed clock. The command returns an inverse
 * and a ChangeSet; applying the inverse gives the undo, and the inverse returned by that gives the
 * redo. One parameterised test runs this round trip over a table with the kinds of command, and
 * the tests after it cover dates, duplicates, unknown identifiers, nesting and hashing.
 */
#include "TestSupport.h"

#include <RivoraCore/DocumentCommand.h>

#include <gtest/gtest.h>

#include <functional>

using namespace rivora;
using testsupport::at;
using testsupport::uuid;

namespace {

// Identifiers of the fixture.
const QUuid stageLayer = uuid(1);
const QUuid backLayer = uuid(2);
const QUuid riser = uuid(10);
const QUuid drums = uuid(11);
const QUuid vocalMic = uuid(12);
const QUuid wedge = uuid(13);
const QUuid amp = uuid(14);
const QUuid rhythmGroup = uuid(20);
const QUuid frontGroup = uuid(21);
// Not part of the fixture, so an insertion under this identifier is a real addition.
const QUuid newItem = uuid(30);
// No item of the fixture has this identifier. It stands for references that lead nowhere.
const QUuid unknownItem = uuid(99);

// The fixture's modifiedAt. The round-trip test stamps 100, 200 and 300, so a date of 0 afterwards
// can only have been restored, not stamped.
const QDateTime originalDate = at(0);

PlotItem makeItem(QUuid id, PlotItemKind kind, QUuid layer, double x, double y, QString label)
{
    // The identifier and kind are overwritten below, so the 0 passed here has no effect on the
    // result. The size is 1000 by 800 unless the caller changes it.
    PlotItem item = testsupport::item(0, layer, x, y, 1000, 800, std::move(label));
    item.id = id;
    item.kind = kind;
    return item;
}

// Two layers, a riser carrying the drums, two groups, production rows linked to
// items in every list, a note and an embedded image.
RivoraProject fixtureProject()
{
    RivoraProject project;
    project.metadata = ProjectMetadata{QStringLiteral("Spring Tour"),
                                       QStringLiteral("The Lanterns"),
                                       QStringLiteral("Hall 2"),
                                       at(86400),
                                       QStringLiteral("Mara"),
                                       QStringLiteral("mara@example.org"),
                                       QStringLiteral("3"),
                                       at(-86400),
                                       originalDate};
    project.stage =
        StageDefinition{QStringLiteral("Main"), {10000, 6000}, AudienceEdge::bottom, 500, true, false};
    project.layers = {PlotLayer{stageLayer, QStringLiteral("Stage"), true, false, 0},
                      PlotLayer{backLayer, QStringLiteral("Backline"), true, false, 1}};

    // The riser is in neither group and carries the drums, which stand at the same position.
    // Deleting it therefore tests the support link by itself.
    PlotItem riserItem =
        makeItem(riser, PlotItemKind::riser, stageLayer, 0, -2000, QStringLiteral("Drum riser"));
    riserItem.size = {2400, 2000};
    riserItem.riserHeightMillimeters = 400;
    PlotItem drumItem = makeItem(drums, PlotItemKind::instrument, backLayer, 0, -2000, QStringLiteral("Kit"));
    drumItem.supportItemID = riser;
    // Membership is recorded twice, in the item's groupID and in the group's itemIDs. The fixture
    // keeps the two in agreement.
    drumItem.groupID = rhythmGroup;
    PlotItem micItem =
        makeItem(vocalMic, PlotItemKind::microphone, stageLayer, 0, 1500, QStringLiteral("Lead"));
    micItem.groupID = frontGroup;
    PlotItem wedgeItem =
        makeItem(wedge, PlotItemKind::monitor, stageLayer, 0, 2500, QStringLiteral("Wedge 1"));
    wedgeItem.groupID = frontGroup;
    PlotItem ampItem =
        makeItem(amp, PlotItemKind::amplifier, backLayer, 3000, -1000, QStringLiteral("Bass amp"));
    // The lock doesn't stop commands: LaterPayloadItemWinsForARepeatedIdentifier moves this very
    // item and expects the new position.
    ampItem.isLocked = true;
    ampItem.groupID = rhythmGroup;
    // Tests rely on this order: riser 0, drums 1, microphone 2, wedge 3, amplifier 4.
    project.items = {riserItem, drumItem, micItem, wedgeItem, ampItem};

    project.groups = {PlotGroup{rhythmGroup, QStringLiteral("Rhythm"), {drums, amp}},
                      PlotGroup{frontGroup, QStringLiteral("Front"), {vocalMic, wedge}}};
    // Two channels are linked to items and the third to none, so both kinds of row go through the
    // commands.
    project.inputs = {
        InputChannel{uuid(40), 1, QStringLiteral("Kick"), QStringLiteral("Beta 91"), {}, false, {}, drums},
        InputChannel{uuid(41),
                     2,
                     QStringLiteral("Vocal"),
                     QStringLiteral("SM58"),
                     QStringLiteral("Tall boom"),
                     false,
                     {},
                     vocalMic},
        InputChannel{
            uuid(42), 3, QStringLiteral("Click"), QStringLiteral("DI"), {}, false, {}, std::nullopt}};
    project.monitorMixes = {
        MonitorMix{uuid(50),
                   1,
                   QStringLiteral("Vocal"),
                   QStringLiteral("Wedge"),
                   QStringLiteral("Aux 1"),
                   {},
                   wedge},
        MonitorMix{
            uuid(51), 2, QStringLiteral("Drums"), QStringLiteral("IEM"), QStringLiteral("Aux 2"), {}, drums}};
    // The one equipment row is linked to the riser, so deleting the riser must clear a link in
    // this list too.
    project.equipmentRequirements = {EquipmentRequirement{uuid(60),
                                                          QStringLiteral("Staging"),
                                                          QStringLiteral("Riser 8x8"),
                                                          1,
                                                          QStringLiteral("Venue"),
                                                          {},
                                                          riser}};
    project.notes = {ProjectNote{uuid(70), QStringLiteral("Load-in"), QStringLiteral("Back door, 14:00")}};
    project.exportSettings = ExportSettings{PaperSize::a4, true, true, false, true};
    // The text has 64 characters, the length of a SHA-256 digest in hexadecimal, but isn't
    // computed from a file.
    project.assetManifest = {AssetManifestEntry{QString(64, QLatin1Char('a')), QStringLiteral("logo.png"),
                                                QStringLiteral("image/png"), 1234}};
    return project;
}

// Returns the first match, as a reference into the given project. The reference is valid only
// until that item list changes or the project goes away, so callers copy the item before editing
// it.
const PlotItem& itemWithID(const RivoraProject& project, const QUuid& id)
{
    for (const PlotItem& item : project.items)
        if (item.id == id) return item;
    // Throwing makes the test fail with a message and spares the callers a check for a missing
    // item.
    throw std::runtime_error("no such item");
}

// Commands stamp modifiedAt, so an undone project can differ from the original in that field
// alone. Blanking it on both sides lets the rest be compared with one equality. The parameter is a
// copy, so the caller's project keeps its date.
RivoraProject withoutModifiedAt(RivoraProject project)
{
    project.metadata.modifiedAt = QDateTime();
    return project;
}

CommandClock fixedClock(const QDateTime& time)
{
    // The time is captured by value because the returned function outlives the reference
    // parameter.
    return [time] { return time; };
}

// The active case of a command, for comparing in tables.
std::string caseName(const DocumentCommand& command)
{
    // The names must stand in the order of the variant's alternatives, because index() selects
    // them: index 1 gives "deleteItems".
    static const char* const names[] = {
        "insertItems",          "deleteItems",     "replaceItems",   "replaceGroups", "replaceLayers",
        "replaceAssetManifest", "replaceMetadata", "replaceStage",   "replaceInputs", "replaceMonitorMixes",
        "replaceEquipment",     "replaceNotes",    "replaceProject", "compound"};
    // Catches an alternative added without a name, but not two names in the wrong order.
    static_assert(std::size(names) == std::variant_size_v<DocumentCommand::Case>);
    return names[command.value().index()];
}

QSet<QUuid> ids(std::initializer_list<QUuid> list)
{
    return QSet<QUuid>(list.begin(), list.end());
}

// ---- Every case: apply, undo, redo ------------------------------------------

// What happens to modifiedAt when an inverse is applied.
enum class DateAfter {
    restored, // the inverse is replaceProject: the state's own date comes back
    now,      // any other inverse stamps the time of the undo or redo
};

// One row of the table: how to build the command and what applying, undoing and redoing it should
// yield.
struct CommandCase {
    std::string name;
    // Takes the project so that a payload can start from an item or list already in it and change
    // a single detail.
    std::function<DocumentCommand(const RivoraProject&)> make;
    std::string inverseCase;
    // Holds the identifiers the command names, which may include some that match no item.
    QSet<QUuid> changedItemIDs;
    bool affectsTechnicalData;
    bool affectsDocumentStructure;
    DateAfter undoDate;
    DateAfter redoDate;
    // Has a default because a single row, replaceProject, sets it to true.
    bool replacesProject = false;
};

std::vector<CommandCase> commandCases()
{
    const auto replacementProject = [] {
        RivoraProject other = fixtureProject();
        other.metadata.title = QStringLiteral("Festival");
        // Differs from the times the round-trip test stamps, so a kept payload date can't be
        // mistaken for a stamped one.
        other.metadata.modifiedAt = at(500);
        // The last item is the amplifier. The expected set therefore names the four items of the
        // new project and not the one that disappears.
        other.items.removeLast();
        other.notes.clear();
        return other;
    };
    return {
        {"insertItemsNew",
         [](const RivoraProject&) {
             // Undo is a plain deletion, which stamps the clock. The inverse of that deletion is a
             // whole project, so the redo brings back the date of the edited state.
             return DocumentCommand::insertItems(
                 {makeItem(newItem, PlotItemKind::power, stageLayer, 4000, 0, QStringLiteral("Power"))});
         },
         "deleteItems", ids({newItem}), false, true, DateAfter::now, DateAfter::restored},
        {"insertItemsOverExisting",
         [](const RivoraProject& p) {
             // Keeping the identifier makes this an insertion over an existing item. Deleting it
             // again wouldn't bring back the old one, hence the whole project as the inverse.
             PlotItem replacement = itemWithID(p, vocalMic);
             replacement.label = QStringLiteral("Lead (wireless)");
             return DocumentCommand::insertItems({replacement});
         },
         "replaceProject", ids({vocalMic}), false, true, DateAfter::restored, DateAfter::restored},
        {"deleteItems",
         [](const RivoraProject&) {
             // A deletion also clears links in groups, inputs, mixes and equipment. Inserting the
             // items again wouldn't restore those, so the inverse is the whole earlier project.
             return DocumentCommand::deleteItems(ids({riser, vocalMic}));
         },
         "replaceProject", ids({riser, vocalMic}), true, true, DateAfter::restored, DateAfter::restored},
        {"replaceItems",
         [](const RivoraProject& p) {
             PlotItem moved = itemWithID(p, drums);
             moved.position.x += 500;
             PlotItem turned = itemWithID(p, wedge);
             turned.rotationDegrees = 45;
             PlotItem stray = makeItem(unknownItem, PlotItemKind::custom, stageLayer, 0, 0, {});
             // The payload order, wedge before drums, is the reverse of the project order, so the
             // command has to match by identifier. The stray item adds nothing but is still listed
             // among the changed identifiers.
             return DocumentCommand::replaceItems({turned, stray, moved});
         },
         "replaceItems", ids({drums, wedge, unknownItem}), false, false, DateAfter::now, DateAfter::now},
        {"replaceGroups",
         [](const RivoraProject&) {
             // The expected set holds the members named by the new group, even the unknown one.
             // The amplifier and wedge lose their groups but aren't listed.
             return DocumentCommand::replaceGroups(
                 {PlotGroup{uuid(22), QStringLiteral("Band"), {drums, vocalMic, unknownItem}}});
         },
         "replaceGroups", ids({drums, vocalMic, unknownItem}), false, true, DateAfter::now, DateAfter::now},
        {"replaceLayers",
         [](const RivoraProject& p) {
             QList<PlotLayer> layers = p.layers;
             layers[1].isLocked = true;
             // After the swap the locked Backline layer comes first, so the undo has to restore
             // both the order and the lock.
             std::swap(layers[0], layers[1]);
             return DocumentCommand::replaceLayers(layers);
         },
         "replaceLayers",
         {},
         false,
         true,
         DateAfter::now,
         DateAfter::now},
        {"replaceAssetManifest",
         [](const RivoraProject&) { return DocumentCommand::replaceAssetManifest({}); },
         "replaceAssetManifest",
         {},
         false,
         true,
         DateAfter::now,
         DateAfter::now},
        {"replaceMetadata",
         [](const RivoraProject& p) {
             ProjectMetadata metadata = p.metadata;
             metadata.revision = QStringLiteral("4");
             // This payload date must not survive: the command stamps 100 over it. Leaving the
             // date out of the comparisons would hide that, so modifiedAt is checked separately.
             metadata.modifiedAt = at(-999);
             return DocumentCommand::replaceMetadata(metadata);
         },
         "replaceMetadata",
         {},
         false,
         false,
         DateAfter::now,
         DateAfter::now},
        {"replaceStage",
         [](const RivoraProject& p) {
             StageDefinition stage = p.stage;
             stage.size = {12000, 8000};
             return DocumentCommand::replaceStage(stage);
         },
         "replaceStage",
         {},
         false,
         true,
         DateAfter::now,
         DateAfter::now},
        {"replaceInputs",
         [](const RivoraProject& p) {
             QList<InputChannel> inputs = p.inputs;
             inputs.removeFirst();
             return DocumentCommand::replaceInputs(inputs);
         },
         "replaceInputs",
         {},
         true,
         false,
         DateAfter::now,
         DateAfter::now},
        {"replaceMonitorMixes",
         [](const RivoraProject& p) {
             QList<MonitorMix> mixes = p.monitorMixes;
             // Unlinks the wedge from its mix. The set of changed items is still expected to be
             // empty, because the item itself isn't edited.
             mixes[0].plotItemID = std::nullopt;
             return DocumentCommand::replaceMonitorMixes(mixes);
         },
         "replaceMonitorMixes",
         {},
         true,
         false,
         DateAfter::now,
         DateAfter::now},
        {"replaceEquipment",
         [](const RivoraProject& p) {
             QList<EquipmentRequirement> rows = p.equipmentRequirements;
             rows.append(rows.first()); // stored as given, duplicates and all
             return DocumentCommand::replaceEquipment(rows);
         },
         "replaceEquipment",
         {},
         true,
         false,
         DateAfter::now,
         DateAfter::now},
        {"replaceNotes",
         [](const RivoraProject&) { return DocumentCommand::replaceNotes({}); },
         "replaceNotes",
         {},
         true,
         false,
         DateAfter::now,
         DateAfter::now},
        {"replaceProject",
         [=](const RivoraProject&) { return DocumentCommand::replaceProject(replacementProject()); },
         "replaceProject", ids({riser, drums, vocalMic, wedge}), true, true, DateAfter::restored,
         DateAfter::restored, true},
        {"compoundOfEdits",
         [](const RivoraProject& p) {
             // The result joins those of the members: the stage sets the structure flag, the notes
             // set the technical flag, and the item supplies the wedge's identifier.
             StageDefinition stage = p.stage;
             stage.name = QStringLiteral("Club");
             PlotItem moved = itemWithID(p, wedge);
             moved.position.y = 2800;
             return DocumentCommand::compound({DocumentCommand::replaceStage(stage),
                                               DocumentCommand::replaceItems({moved}),
                                               DocumentCommand::replaceNotes({})});
         },
         "compound", ids({wedge}), true, true, DateAfter::now, DateAfter::now},
        // Undo ends with the inverse of the insertion (a deletion, which stamps
        // the time); redo ends with the inverse of that deletion, a whole project.
        {"compoundInsertThenDelete",
         [](const RivoraProject&) {
             // The undo first puts back the project from before the deletion, then deletes the new
             // item and stamps 200. The redo reverses both steps and ends by putting back the
             // edited project, whose own date of 100 stands.
             return DocumentCommand::compound(
                 {DocumentCommand::insertItems(
                      {makeItem(newItem, PlotItemKind::power, stageLayer, 4000, 0, QStringLiteral("Power"))}),
                  DocumentCommand::deleteItems(ids({amp}))});
         },
         "compound", ids({amp, newItem}), true, true, DateAfter::now, DateAfter::restored},
    };
}

// GoogleTest finds this overload through the namespace of CommandCase and prints the name in place
// of the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

class EveryCommandCase : public ::testing::TestWithParam<CommandCase> {};

TEST_P(EveryCommandCase, UndoAndRedoRestoreBothStates)
{
    const CommandCase& c = GetParam();
    const RivoraProject original = fixtureProject();
    const DocumentCommand command = c.make(original);

    // Each stage works on its own copy, so the original and edited states remain available for the
    // later comparisons.
    RivoraProject edited = original;
    const CommandResult done = command.apply(edited, fixedClock(at(100)));
    // Without this check a command that does nothing would pass, since undoing nothing also gives
    // back the original.
    ASSERT_NE(withoutModifiedAt(edited), withoutModifiedAt(original))
        << "the command should change something";
    EXPECT_EQ(caseName(done.inverse), c.inverseCase);
    // The extra parentheses keep the commas of the initialiser from being read as separate macro
    // arguments.
    EXPECT_EQ(done.changes, (ChangeSet{.changedItemIDs = c.changedItemIDs,
                                       .affectsTechnicalData = c.affectsTechnicalData,
                                       .affectsDocumentStructure = c.affectsDocumentStructure,
                                       .replacesProject = c.replacesProject}));

    RivoraProject undone = edited;
    // The undo is itself a command and returns its own inverse, which serves as the redo below.
    const CommandResult undo = done.inverse.apply(undone, fixedClock(at(200)));
    EXPECT_EQ(withoutModifiedAt(undone), withoutModifiedAt(original));
    // A whole-project inverse carries the fixture's date of 0. Other inverses leave the time of
    // the undo, 200.
    EXPECT_EQ(undone.metadata.modifiedAt, c.undoDate == DateAfter::restored ? originalDate : at(200));

    RivoraProject redone = undone;
    undo.inverse.apply(redone, fixedClock(at(300)));
    EXPECT_EQ(withoutModifiedAt(redone), withoutModifiedAt(edited));
    // A restored date is the one the edit left: 100 for a stamped edit, 500 for the replaceProject
    // row with its own payload date. Otherwise the redo stamps 300.
    EXPECT_EQ(redone.metadata.modifiedAt,
              c.redoDate == DateAfter::restored ? edited.metadata.modifiedAt : at(300));
}

// The row name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(DocumentCommand, EveryCommandCase, ::testing::ValuesIn(commandCases()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// ---- modifiedAt --------------------------------------------------------------

TEST(DocumentCommandDate, EditsStampTheClockButReplaceProjectKeepsThePayloadDate)
{
    RivoraProject project = fixtureProject();
    DocumentCommand::replaceNotes({}).apply(project, fixedClock(at(100)));
    EXPECT_EQ(project.metadata.modifiedAt, at(100));

    RivoraProject other = fixtureProject();
    other.metadata.modifiedAt = at(-5000);
    DocumentCommand::replaceProject(other).apply(project, fixedClock(at(200)));
    // The whole project is compared, date included: the payload's -5000 has to stand and the
    // clock's 200 must not appear.
    EXPECT_EQ(project, other);
}

TEST(DocumentCommandDate, ReplaceMetadataOverwritesThePayloadDateAndUndoStampsAgain)
{
    RivoraProject project = fixtureProject();
    ProjectMetadata metadata = project.metadata;
    metadata.title = QStringLiteral("Autumn Tour");
    metadata.modifiedAt = at(-999);

    const CommandResult done = DocumentCommand::replaceMetadata(metadata).apply(project, fixedClock(at(100)));
    EXPECT_EQ(project.metadata.title, QStringLiteral("Autumn Tour"));
    EXPECT_EQ(project.metadata.modifiedAt, at(100));
    // The inverse carries the earlier metadata, date included...
    ASSERT_NE(done.inverse.as<DocumentCommand::ReplaceMetadata>(), nullptr);
    // The project has already been edited at this point, so a fresh fixture supplies the expected
    // metadata.
    EXPECT_EQ(done.inverse.as<DocumentCommand::ReplaceMetadata>()->metadata, fixtureProject().metadata);

    // ...but applying it stamps the time of the undo.
    done.inverse.apply(project, fixedClock(at(200)));
    EXPECT_EQ(project.metadata.title, QStringLiteral("Spring Tour"));
    EXPECT_EQ(project.metadata.modifiedAt, at(200));
}

TEST(DocumentCommandDate, CompoundReadsTheClockOncePerMember)
{
    RivoraProject project = fixtureProject();
    int reads = 0;
    // Each reading returns a later time, so the final date shows which reading was the last one
    // used.
    const CommandClock clock = [&] { return at(++reads); };
    DocumentCommand::compound({DocumentCommand::replaceNotes({}), DocumentCommand::replaceInputs({}),
                               DocumentCommand::replaceLayers({})})
        .apply(project, clock);
    // Three members give three readings. The compound adds none of its own, and the stamp of the
    // last member, 3, remains.
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(project.metadata.modifiedAt, at(3));
}

TEST(DocumentCommandDate, WithoutAClockTheSystemTimeIsUsed)
{
    RivoraProject project = fixtureProject();
    // The exact time can't be known in advance, so two readings enclose it. The comparisons allow
    // equality because all three may fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    DocumentCommand::replaceNotes({}).apply(project);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    EXPECT_LE(before, project.metadata.modifiedAt);
    EXPECT_LE(project.metadata.modifiedAt, after);
}

// ---- insertItems ------------------------------------------------------------

TEST(InsertItems, NewItemsAreAppendedAndUndoDeletesThem)
{
    RivoraProject project = fixtureProject();
    const PlotItem power =
        makeItem(newItem, PlotItemKind::power, stageLayer, 4000, 0, QStringLiteral("Power"));
    const CommandResult done = DocumentCommand::insertItems({power}).apply(project, fixedClock(at(1)));

    // Five items in the fixture plus the new one at the end.
    EXPECT_EQ(project.items.size(), 6);
    EXPECT_EQ(project.items.last(), power);
    const auto* inverse = done.inverse.as<DocumentCommand::DeleteItems>();
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(inverse->itemIDs, ids({newItem}));
}

TEST(InsertItems, ExistingIdentifierMovesToTheEndAndUndoBringsBackTheOldItemInPlace)
{
    const RivoraProject original = fixtureProject();
    RivoraProject project = original;
    PlotItem replacement = itemWithID(original, drums);
    replacement.label = QStringLiteral("Kit (hybrid)");

    const CommandResult done = DocumentCommand::insertItems({replacement}).apply(project, fixedClock(at(1)));
    ASSERT_EQ(project.items.size(), original.items.size());
    EXPECT_EQ(project.items.last(), replacement);
    // The old drums were at index 1. Taking them out moves the microphone from index 2 to 1, while
    // the replacement goes to the end.
    EXPECT_EQ(project.items.at(1).id, vocalMic) << "the old item leaves its position";

    done.inverse.apply(project, fixedClock(at(2)));
    // Even modifiedAt must match here, because the inverse is the whole earlier project and not an
    // insertion.
    EXPECT_EQ(project, original) << "the replaced item is back at index 1 with its old label";
}

TEST(InsertItems, MixOfNewAndExistingIdentifiersIsUndoneExactly)
{
    const RivoraProject original = fixtureProject();
    RivoraProject project = original;
    PlotItem replacement = itemWithID(original, riser);
    replacement.riserHeightMillimeters = 600;
    const PlotItem power =
        makeItem(newItem, PlotItemKind::power, stageLayer, 4000, 0, QStringLiteral("Power"));

    const CommandResult done =
        DocumentCommand::insertItems({power, replacement}).apply(project, fixedClock(at(1)));
    // Of the five items the riser is taken out, then two are appended, which gives six.
    EXPECT_EQ(project.items.size(), 6);
    EXPECT_EQ(done.changes.changedItemIDs, ids({newItem, riser}));

    done.inverse.apply(project, fixedClock(at(2)));
    // One existing identifier in the payload is enough to require the exact earlier project, so
    // the comparison includes the date.
    EXPECT_EQ(project, original);
}

TEST(InsertItems, PayloadNamingOneIdentifierTwiceAppendsBoth)
{
    RivoraProject project = fixtureProject();
    PlotItem first = makeItem(newItem, PlotItemKind::power, stageLayer, 4000, 0, QStringLiteral("A"));
    PlotItem second = first;
    second.label = QStringLiteral("B");

    const CommandResult done =
        DocumentCommand::insertItems({first, second}).apply(project, fixedClock(at(1)));
    // Identifiers are checked against the project, not within the payload, so both items are kept:
    // 5 + 2 = 7.
    ASSERT_EQ(project.items.size(), 7);
    EXPECT_EQ(project.items.at(5), first);
    EXPECT_EQ(project.items.at(6), second);

    done.inverse.apply(project, fixedClock(at(2)));
    // The undo removes both items that share the identifier. The date is left out of the
    // comparison.
    EXPECT_EQ(withoutModifiedAt(project), withoutModifiedAt(fixtureProject()));
}

// ---- deleteItems ------------------------------------------------------------

TEST(DeleteItems, RemovesEveryReferenceToTheDeletedItems)
{
    RivoraProject project = fixtureProject();
    // A group that was empty before the deletion, to show that the clean-up doesn't stop at groups
    // that lose a member.
    project.groups.append(PlotGroup{uuid(23), QStringLiteral("Empty"), {}});
    project.groups[1].itemIDs.append(unknownItem); // keeps "Front" alive after its items go

    // The set also names unknownItem, so "Front" loses all three of its members, including the one
    // that matches no item.
    DocumentCommand::deleteItems(ids({riser, vocalMic, wedge, unknownItem}))
        .apply(project, fixedClock(at(1)));

    QList<QUuid> remaining;
    for (const PlotItem& item : project.items)
        remaining.append(item.id);
    // The survivors keep their relative order.
    EXPECT_EQ(remaining, (QList<QUuid>{drums, amp}));
    EXPECT_EQ(itemWithID(project, drums).supportItemID, std::nullopt) << "the riser it stood on is gone";
    EXPECT_EQ(itemWithID(project, drums).groupID, rhythmGroup) << "item group fields are left alone";

    EXPECT_EQ(project.inputs.at(0).plotItemID, drums);
    EXPECT_EQ(project.inputs.at(1).plotItemID, std::nullopt);
    EXPECT_EQ(project.monitorMixes.at(0).plotItemID, std::nullopt);
    // The second mix points to the drums, which aren't deleted, so its link must stay.
    EXPECT_EQ(project.monitorMixes.at(1).plotItemID, drums);
    EXPECT_EQ(project.equipmentRequirements.at(0).plotItemID, std::nullopt);

    // "Front" loses both items; the already empty group goes as well.
    ASSERT_EQ(project.groups.size(), 1);
    EXPECT_EQ(project.groups.at(0).id, rhythmGroup);
    EXPECT_EQ(project.layers, fixtureProject().layers);
    EXPECT_EQ(project.notes, fixtureProject().notes);
}

TEST(DeleteItems, GroupKeepsItsOtherMembersInOrder)
{
    RivoraProject project = fixtureProject();
    // The riser and wedge are added around the drums so that the removed member sits in the middle
    // of the list.
    project.groups[0].itemIDs = {riser, drums, wedge, amp};
    DocumentCommand::deleteItems(ids({drums})).apply(project, fixedClock(at(1)));
    EXPECT_EQ(project.groups.at(0).itemIDs, (QList<QUuid>{riser, wedge, amp}));
}

TEST(DeleteItems, UnknownIdentifiersAreListedButChangeNoItem)
{
    RivoraProject project = fixtureProject();
    const CommandResult done =
        DocumentCommand::deleteItems(ids({unknownItem})).apply(project, fixedClock(at(1)));
    EXPECT_EQ(withoutModifiedAt(project), withoutModifiedAt(fixtureProject()));
    // The flags follow from the kind of command, not from its effect: both are set although no
    // item was removed.
    EXPECT_EQ(done.changes, (ChangeSet{.changedItemIDs = ids({unknownItem}),
                                       .affectsTechnicalData = true,
                                       .affectsDocumentStructure = true}));
}

// ---- replaceItems -----------------------------------------------------------

TEST(ReplaceItems, UnknownIdentifierAddsNothingAndIsLeftOutOfTheInverse)
{
    RivoraProject project = fixtureProject();
    const PlotItem stray = makeItem(unknownItem, PlotItemKind::custom, stageLayer, 0, 0, {});
    const CommandResult done = DocumentCommand::replaceItems({stray}).apply(project, fixedClock(at(1)));

    EXPECT_EQ(withoutModifiedAt(project), withoutModifiedAt(fixtureProject()));
    const auto* inverse = done.inverse.as<DocumentCommand::ReplaceItems>();
    ASSERT_NE(inverse, nullptr);
    // Nothing was overwritten, so there is nothing to put back. The identifier is still reported
    // as changed.
    EXPECT_TRUE(inverse->items.isEmpty());
    EXPECT_EQ(done.changes.changedItemIDs, ids({unknownItem}));
}

TEST(ReplaceItems, OnlyTheFirstOfTwoEqualIdentifiersIsOverwrittenButBothAreSaved)
{
    RivoraProject project = fixtureProject();
    PlotItem twin = itemWithID(project, wedge);
    twin.label = QStringLiteral("Twin");
    // The insertion moves the drums to 2, the microphone to 3 and the original wedge from 3 to 4.
    project.items.insert(1, twin); // now index 1 and index 4 carry the wedge's identifier

    PlotItem replacement = twin;
    replacement.label = QStringLiteral("Replaced");
    const CommandResult done = DocumentCommand::replaceItems({replacement}).apply(project, fixedClock(at(1)));
    EXPECT_EQ(project.items.at(1).label, QStringLiteral("Replaced"));
    EXPECT_EQ(project.items.at(4).label, QStringLiteral("Wedge 1"));

    const auto* inverse = done.inverse.as<DocumentCommand::ReplaceItems>();
    ASSERT_NE(inverse, nullptr);
    // The inverse saves every item that carries the identifier, while the replacement overwrites
    // just the first of them.
    ASSERT_EQ(inverse->items.size(), 2);
    EXPECT_EQ(inverse->items.at(0).label, QStringLiteral("Twin"));
    EXPECT_EQ(inverse->items.at(1).label, QStringLiteral("Wedge 1"));
}

TEST(ReplaceItems, LaterPayloadItemWinsForARepeatedIdentifier)
{
    RivoraProject project = fixtureProject();
    PlotItem first = itemWithID(project, amp);
    first.position.x = 1;
    PlotItem second = first;
    second.position.x = 2;
    const CommandResult done =
        DocumentCommand::replaceItems({first, second}).apply(project, fixedClock(at(1)));
    EXPECT_EQ(itemWithID(project, amp).position.x, 2);

    done.inverse.apply(project, fixedClock(at(2)));
    // The saved item dates from before either write, so the undo goes back to 3000 and not to the
    // intermediate 1.
    EXPECT_EQ(itemWithID(project, amp).position.x, 3000);
}

TEST(ReplaceItems, InverseListsTheOldItemsInProjectOrder)
{
    RivoraProject project = fixtureProject();
    PlotItem a = itemWithID(project, amp);
    PlotItem r = itemWithID(project, riser);
    a.label = r.label = QStringLiteral("x");
    // The payload names the amplifier first, but in the project the riser is at index 0 and the
    // amplifier at 4. The inverse must follow the project.
    const CommandResult done = DocumentCommand::replaceItems({a, r}).apply(project, fixedClock(at(1)));
    const auto* inverse = done.inverse.as<DocumentCommand::ReplaceItems>();
    ASSERT_NE(inverse, nullptr);
    ASSERT_EQ(inverse->items.size(), 2);
    // The temporary project lives until the end of this comparison, so the reference into it is
    // still valid.
    EXPECT_EQ(inverse->items.at(0), itemWithID(fixtureProject(), riser));
    EXPECT_EQ(inverse->items.at(1), itemWithID(fixtureProject(), amp));
}

// ---- compound ---------------------------------------------------------------

TEST(Compound, InverseRunsTheMembersInverseInReverseOrder)
{
    const RivoraProject original = fixtureProject();
    RivoraProject project = original;
    StageDefinition first = original.stage;
    first.name = QStringLiteral("First");
    StageDefinition second = original.stage;
    second.name = QStringLiteral("Second");

    const CommandResult done = DocumentCommand::compound({DocumentCommand::replaceStage(first),
                                                          DocumentCommand::replaceStage(second)})
                                   .apply(project, fixedClock(at(1)));
    EXPECT_EQ(project.stage.name, QStringLiteral("Second"));

    const auto* inverse = done.inverse.as<DocumentCommand::Compound>();
    ASSERT_NE(inverse, nullptr);
    ASSERT_EQ(inverse->commands.size(), 2u);
    // The last change is undone first: the name goes from "Second" to "First", then to "Main". In
    // the opposite order the undo would end on "First".
    EXPECT_EQ(inverse->commands.at(0).as<DocumentCommand::ReplaceStage>()->stage.name,
              QStringLiteral("First"));
    EXPECT_EQ(inverse->commands.at(1).as<DocumentCommand::ReplaceStage>()->stage.name,
              QStringLiteral("Main"));

    done.inverse.apply(project, fixedClock(at(2)));
    // Just the stage is compared, because both inverse steps stamp the date.
    EXPECT_EQ(project.stage, original.stage);
}

TEST(Compound, MembersSeeTheProjectTheEarlierMembersLeft)
{
    const RivoraProject original = fixtureProject();
    RivoraProject project = original;
    PlotItem power = makeItem(newItem, PlotItemKind::power, stageLayer, 4000, 0, QStringLiteral("Power"));
    PlotItem moved = power;
    moved.position.x = 4500;

    // Nested: the inner compound inserts, the outer one then moves the new item.
    const DocumentCommand command =
        DocumentCommand::compound({DocumentCommand::compound({DocumentCommand::insertItems({power})}),
                                   DocumentCommand::replaceItems({moved})});
    const CommandResult done = command.apply(project, fixedClock(at(1)));
    // A replacement ignores identifiers it can't find. The item can be at 4500 only if the nested
    // insertion had already taken effect.
    EXPECT_EQ(project.items.last(), moved);
    // The structure flag comes up from the insertion inside the inner compound, and the shared
    // identifier appears once.
    EXPECT_EQ(done.changes, (ChangeSet{.changedItemIDs = ids({newItem}), .affectsDocumentStructure = true}));

    done.inverse.apply(project, fixedClock(at(2)));
    EXPECT_EQ(withoutModifiedAt(project), withoutModifiedAt(original));
}

TEST(Compound, EmptyCompoundChangesNothing)
{
    RivoraProject project = fixtureProject();
    // Records whether the clock was called at all, which the unchanged date alone wouldn't prove.
    bool clockRead = false;
    const CommandResult done = DocumentCommand::compound({}).apply(project, [&] {
        clockRead = true;
        return at(1);
    });
    // Compared with the date included: with no members, nothing stamps the project.
    EXPECT_EQ(project, fixtureProject());
    EXPECT_FALSE(clockRead);
    EXPECT_EQ(done.changes, ChangeSet{});
    const auto* inverse = done.inverse.as<DocumentCommand::Compound>();
    ASSERT_NE(inverse, nullptr);
    EXPECT_TRUE(inverse->commands.empty());
}

// ---- ChangeSet --------------------------------------------------------------

TEST(ChangeSetValue, EqualityAndHashIgnoreTheOrderOfIdentifiers)
{
    QSet<QUuid> forward;
    QSet<QUuid> backward;
    for (uint i = 0; i < 50; ++i) {
        forward.insert(uuid(i));
        // Runs from 49 down to 0, so both sets end with the same 50 identifiers, added in opposite
        // orders.
        backward.insert(uuid(49 - i));
    }
    const ChangeSet a{.changedItemIDs = forward, .affectsTechnicalData = true};
    const ChangeSet b{.changedItemIDs = backward, .affectsTechnicalData = true};
    EXPECT_EQ(a, b);
    // Equal values must hash equally under the same seed, even if the two sets iterate in
    // different orders.
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
    EXPECT_NE(a, (ChangeSet{.changedItemIDs = forward}));
    EXPECT_NE(a, (ChangeSet{.changedItemIDs = forward,
                            .affectsTechnicalData = true,
                            .affectsDocumentStructure = true}));
    EXPECT_NE(a,
              (ChangeSet{.changedItemIDs = forward, .affectsTechnicalData = true, .replacesProject = true}));
    // Hashes may collide in general, but these two inputs are fixed. Simply adding up the flags
    // would fail here, since each side has exactly one set.
    EXPECT_NE(qHash(ChangeSet{.affectsTechnicalData = true}),
              qHash(ChangeSet{.affectsDocumentStructure = true}));
    EXPECT_NE(qHash(ChangeSet{.affectsTechnicalData = true}),
              qHash(ChangeSet{.affectsTechnicalData = true, .replacesProject = true}));
}

} // namespace
