/*
 * Pins down how copied, cut and duplicated symbols enter a project: where they land, on which
 * layer, and which linked rows and images come with them. A typical test builds a small project,
 * puts a selection on a SymbolClipboard, passes that to SymbolInsertion::paste and checks the
 * optional result, while duplicate works on the project directly. An insertion carries three
 * things that have to agree: the finished project, the identifiers of the new symbols and the
 * command that makes the same change. The helpers pick out the new symbols by identifier and
 * replay the command to compare both outcomes.
 */
#include "ClipboardFixtures.h"

#include "editing/SymbolInsertion.h"

#include <gtest/gtest.h>

using namespace rivora;
using namespace tarvelo;
using programtest::item;
using programtest::layer;
using programtest::uuid;

namespace {

// The numbers match those twoLayers() gives its layers, so a test can place an item with front or
// back and find it on an existing layer.
const QUuid front = uuid(1);
const QUuid back = uuid(2);

// Two visible, unlocked layers (front above back) on a 12 × 8 m stage.
RivoraProject twoLayers()
{
    RivoraProject project = programtest::emptyProject();
    project.layers = {layer(2, "Back", 0), layer(1, "Front", 1)};
    return project;
}

// The project with the insertion's command applied, its edit time taken
// from the insertion's own project (the command stamps the time of the edit).
RivoraProject applied(const SymbolInsertion& insertion, RivoraProject project)
{
    // Replaying the command on the project as it was before the insertion must give
    // insertion.project. The edit time is copied over because two separate edits get two different
    // stamps, which would make otherwise equal projects differ.
    insertion.command.apply(project);
    project.metadata.modifiedAt = insertion.project.metadata.modifiedAt;
    return project;
}

// The new symbols of an insertion, in the order of the project's list.
QList<PlotItem> inserted(const SymbolInsertion& insertion)
{
    // Walks the project's list rather than the identifier set, because a QSet has no order. That
    // fixed order is what lets the tests say that result 0 is the copy of the first source symbol.
    QList<PlotItem> result;
    for (const PlotItem& i : insertion.project.items)
        if (insertion.itemIDs.contains(i.id)) result.append(i);
    return result;
}

// The selection must be one that make() accepts, since its optional result is dereferenced
// unchecked. No image bytes are handed over, so tests about images call make() themselves.
SymbolClipboard clipboardOf(const RivoraProject& project, const QSet<QUuid>& selection, bool isCut)
{
    return *SymbolClipboard::make(selection, project, {}, isCut);
}

TEST(SymbolInsertion, OccupiedMeansLessThanOneMillimetreOnBothAxes)
{
    const QList<PlotItem> items{item(10, front, 100, 200)};
    struct Case {
        StagePoint point;
        bool occupied;
    };
    // Against the symbol at (100, 200), the point (100.999, 199.001) is 0.999 mm off on both axes
    // and counts as occupied. A distance of exactly 1 mm on one axis is already free, and (100.5,
    // 250) is free because being close on x alone is not enough.
    const QList<Case> cases = {
        {{100, 200}, true}, {{100.999, 199.001}, true}, {{101, 200}, false}, {{100, 201}, false},
        {{99, 200}, false}, {{100.5, 250}, false},      {{0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPositionOccupied(c.point, items), c.occupied) << c.point.x << "," << c.point.y;
    EXPECT_FALSE(isPositionOccupied({0, 0}, {}));
}

TEST(SymbolInsertion, RepeatedPastesOfACopyStepBy350Millimetres)
{
    RivoraProject project = twoLayers();
    // The centre of these two is (-500, -250), where no symbol stands. After the first paste the
    // centre's next spot, (-150, 100), is still empty, so a search that looked at the centre alone
    // would answer 350 mm again. The expected 700 and 1050 need the symbols' own positions to be
    // looked at.
    project.items = {item(10, front, -1000, -500), item(11, front, 0, 0)};
    const SymbolClipboard copy = clipboardOf(project, {uuid(10), uuid(11)}, false);

    for (const double step : {350.0, 700.0, 1050.0}) {
        const auto paste = SymbolInsertion::paste(copy, project, front, std::nullopt);
        ASSERT_TRUE(paste);
        const QList<PlotItem> copies = inserted(*paste);
        ASSERT_EQ(copies.size(), 2);
        EXPECT_EQ(copies[0].position, (StagePoint{-1000 + step, -500 + step}));
        EXPECT_EQ(copies[1].position, (StagePoint{step, step}));
        EXPECT_FALSE(paste->itemIDs.contains(uuid(10)));
        // Compared with the project as it was before this paste, so it has to come before the
        // assignment below.
        EXPECT_EQ(paste->project, applied(*paste, project));
        // The next round pastes into this result. The clipboard itself is const and keeps no
        // count, so the step grows just because the earlier copies occupy the nearer spots.
        project = paste->project;
    }
    // Two originals and three pastes of two symbols.
    EXPECT_EQ(project.items.size(), 8);
}

TEST(SymbolInsertion, PlacementWithoutAPointFromTheEmptyProjectToTheLastFreeSpot)
{
    RivoraProject source = twoLayers();
    source.items = {item(10, front, 0, 0)};
    const SymbolClipboard copy = clipboardOf(source, {uuid(10)}, false);

    // Into an empty project: 350 mm without any search.
    const auto intoEmpty = SymbolInsertion::paste(copy, twoLayers(), front, std::nullopt);
    ASSERT_TRUE(intoEmpty);
    EXPECT_EQ(inserted(*intoEmpty)[0].position, (StagePoint{350, 350}));

    // Every spot from 350 to 14,000 mm taken: back to 350 mm (then clamped to
    // the stage only at the centre). The stage is large enough here.
    RivoraProject crowded = twoLayers();
    // Gives x and y a range of ±20,000 mm, so the last spot at 14,000 mm is not clamped. On the 12
    // × 8 m stage y would stop at 4,000.
    crowded.stage.size = {40000, 40000};
    crowded.items = {item(10, front, 0, 0)};
    // Blocks every step of the search. The half millimetre on each axis keeps the blockers within
    // the 1 mm rule without standing exactly on the spots, and they are on the other layer, which
    // makes no difference to being occupied.
    for (int k = 1; k <= SymbolInsertion::maximumPasteSteps; ++k)
        crowded.items.append(item(100 + k, back, 350.0 * k + 0.5, 350.0 * k - 0.5));
    const auto full = SymbolInsertion::paste(copy, crowded, front, std::nullopt);
    ASSERT_TRUE(full);
    EXPECT_EQ(inserted(*full)[0].position, (StagePoint{350, 350}));

    // The 40th spot free: taken.
    crowded.items.removeLast();
    const auto last = SymbolInsertion::paste(copy, crowded, front, std::nullopt);
    ASSERT_TRUE(last);
    // 40 steps of 350 mm make 14,000 mm, so the upper end of the search is included.
    EXPECT_EQ(inserted(*last)[0].position, (StagePoint{14000, 14000}));
}

TEST(SymbolInsertion, OnlyTheCentreIsClampedToTheStage)
{
    RivoraProject project = twoLayers(); // 12,000 × 8,000 mm: x within ±6,000, y within ±4,000
    project.items = {item(10, front, 5980, 0), item(11, front, 5000, 3900)};
    const auto nearEdge =
        SymbolInsertion::paste(clipboardOf(project, {uuid(10)}, false), project, front, std::nullopt);
    ASSERT_TRUE(nearEdge);
    // 5980 + 350 = 6330 is cut to the edge at 6000, while y becomes 350 and is within its range.
    // The axes are clamped separately.
    EXPECT_EQ(inserted(*nearEdge)[0].position, (StagePoint{6000, 350}));

    // Two symbols: the centre (5490, 1950) moves to (5840, 2300); the copy on
    // the right lands beyond the edge.
    RivoraProject pair = twoLayers();
    pair.items = {item(10, front, 4980, 1900), item(11, front, 6000, 2000)};
    const auto both =
        SymbolInsertion::paste(clipboardOf(pair, {uuid(10), uuid(11)}, false), pair, front, std::nullopt);
    ASSERT_TRUE(both);
    const QList<PlotItem> copies = inserted(*both);
    // The symbols lie 510 mm left and right of the centre and keep that distance: 5840 - 510 =
    // 5330 and 5840 + 510 = 6350. Clamping each symbol on its own would push the second to 6000
    // and distort the arrangement.
    EXPECT_DOUBLE_EQ(copies[0].position.x, 5330);
    EXPECT_DOUBLE_EQ(copies[1].position.x, 6350);

    // A point is taken as it is, even beyond the stage.
    const auto atPoint = SymbolInsertion::paste(clipboardOf(pair, {uuid(10), uuid(11)}, false), pair, front,
                                                StagePoint{9000, -7000});
    ASSERT_TRUE(atPoint);
    const QList<PlotItem> placed = inserted(*atPoint);
    // The given point becomes the centre of the copies. With offsets of (-510, -50) and (510, 50)
    // from it, (9000, -7000) gives these two positions.
    EXPECT_EQ(placed[0].position, (StagePoint{8490, -7050}));
    EXPECT_EQ(placed[1].position, (StagePoint{9510, -6950}));
}

TEST(SymbolInsertion, ACutComesBackInPlaceWithItsRowsRelinked)
{
    RivoraProject project = twoLayers();
    project.items = {item(10, front, 100, 100), item(11, front, 900, 100)};
    // The second input is linked to no symbol. It shows that a paste relinks just the rows that
    // belonged to the cut symbols.
    project.inputs = {programtest::inputRow(40, uuid(10), 1), programtest::inputRow(41, std::nullopt, 2)};
    project.monitorMixes = {programtest::mixRow(50, uuid(11), 4)};
    project.equipmentRequirements = {programtest::equipmentRow(60, uuid(10), 2)};
    // The clipboard has to be made before the deletion, while the symbols and the links of their
    // rows are still in the project.
    const SymbolClipboard cut = clipboardOf(project, {uuid(10), uuid(11)}, true);
    DocumentCommand::deleteItems({uuid(10), uuid(11)}).apply(project);
    // Deleting a symbol keeps its rows and clears their link. Those orphaned rows are what the
    // first paste takes up again.
    ASSERT_FALSE(project.inputs[0].plotItemID);

    const auto first = SymbolInsertion::paste(cut, project, front, std::nullopt);
    ASSERT_TRUE(first);
    const QList<PlotItem> copies = inserted(*first);
    EXPECT_EQ(copies[0].position, (StagePoint{100, 100}));
    EXPECT_EQ(copies[1].position, (StagePoint{900, 100}));
    const RivoraProject& afterFirst = first->project;
    ASSERT_EQ(afterFirst.inputs.size(), 2);
    EXPECT_EQ(afterFirst.inputs[0].id, uuid(40));
    EXPECT_EQ(afterFirst.inputs[0].plotItemID, copies[0].id);
    EXPECT_EQ(afterFirst.inputs[0].channel, 1); // relinked, not copied: the channel stays
    EXPECT_FALSE(afterFirst.inputs[1].plotItemID);
    // Still one row, as before the cut: the mix was linked again and no second one was made.
    ASSERT_EQ(afterFirst.monitorMixes.size(), 1);
    EXPECT_EQ(afterFirst.monitorMixes[0].plotItemID, copies[1].id);
    ASSERT_EQ(afterFirst.equipmentRequirements.size(), 1);
    EXPECT_EQ(afterFirst.equipmentRequirements[0].plotItemID, copies[0].id);

    // The same cut again: the spot is taken and the rows are linked, so it
    // lands 350 mm away with copied rows.
    const auto second = SymbolInsertion::paste(cut, afterFirst, front, std::nullopt);
    ASSERT_TRUE(second);
    const QList<PlotItem> again = inserted(*second);
    // Both symbols move together by one step, so the first goes from (100, 100) to (450, 450).
    EXPECT_EQ(again[0].position, (StagePoint{450, 450}));
    ASSERT_EQ(second->project.inputs.size(), 3);
    // Copied rows are appended, so index 2 is the first one after the two existing inputs.
    const InputChannel& added = second->project.inputs[2];
    EXPECT_NE(added.id, uuid(40));
    EXPECT_EQ(added.plotItemID, again[0].id);
    // A copied input loses its channel and a copied mix its number, since the original row still
    // holds them. Descriptive values such as the source and the quantity are carried over.
    EXPECT_FALSE(added.channel);
    EXPECT_EQ(added.source, project.inputs[0].source);
    EXPECT_EQ(second->project.monitorMixes.size(), 2);
    EXPECT_FALSE(second->project.monitorMixes[1].number);
    EXPECT_EQ(second->project.equipmentRequirements.size(), 2);
    EXPECT_EQ(second->project.equipmentRequirements[1].quantity, 2);
}

TEST(SymbolInsertion, TheLayerRuleForEditableAndNonEditableLayers)
{
    struct Case {
        const char* name;
        QList<PlotLayer> targetLayers;
        std::optional<QUuid> active;
        std::optional<QUuid> expected; // none: no insertion
    };
    const PlotLayer sourceLayer = layer(5, "Source", 0);
    // The clipboard's symbol comes from layer 5 in each case. The order tried is that layer, then
    // the active one, then the editable layer with the highest order. In the locked case layer 3
    // is locked and layer 4 is hidden, so order 2 wins over order 0 and the symbol goes to layer
    // 1.
    const QList<Case> cases = {
        {"own layer editable in the target", {sourceLayer, layer(1, "Front", 3)}, uuid(1), uuid(5)},
        {"own layer absent: the active layer", {layer(1, "Front", 3), layer(2, "Back", 0)}, uuid(2), uuid(2)},
        {"own layer hidden: the active layer",
         {layer(5, "Source", 0, false), layer(2, "Back", 0)},
         uuid(2),
         uuid(2)},
        {"active layer locked: the front-most editable layer",
         {layer(2, "Back", 0), layer(1, "Front", 2), layer(3, "Top", 4, true, true),
          layer(4, "Hidden", 5, false)},
         uuid(3),
         uuid(1)},
        {"no active layer: the front-most editable layer",
         {layer(2, "Back", 0), layer(1, "Front", 2)},
         std::nullopt,
         uuid(1)},
        {"ties: the later one in the array",
         {layer(2, "Back", 0), layer(1, "Front", 0)},
         std::nullopt,
         uuid(1)},
        {"every layer hidden or locked",
         {layer(2, "Back", 0, false), layer(1, "Front", 2, true, true)},
         uuid(1),
         std::nullopt},
        {"no layers", {}, std::nullopt, std::nullopt},
    };
    RivoraProject source = programtest::emptyProject();
    source.layers = {sourceLayer};
    source.items = {item(10, sourceLayer.id, 0, 0)};
    const SymbolClipboard copy = clipboardOf(source, {uuid(10)}, false);
    for (const Case& c : cases) {
        RivoraProject target = programtest::emptyProject();
        target.layers = c.targetLayers;
        const auto paste = SymbolInsertion::paste(copy, target, c.active, std::nullopt);
        // Stops here when the outcome differs, so that below a paste with a value also has an
        // expected layer to dereference.
        ASSERT_EQ(paste.has_value(), c.expected.has_value()) << c.name;
        if (paste) {
            EXPECT_EQ(inserted(*paste)[0].layerID, *c.expected) << c.name;
        }
    }
}

TEST(SymbolInsertion, DuplicateCopiesEditableSymbolsWithFreshRowsAndNoGroup)
{
    RivoraProject project = twoLayers();
    PlotItem riser = item(10, back, 0, -1000, 2000, 2000);
    riser.kind = PlotItemKind::riser;
    PlotItem drums = item(11, front, 0, -1000);
    drums.supportItemID = riser.id;
    drums.groupID = uuid(70);
    drums.rotationDegrees = 30;
    drums.isFlippedVertically = true;
    PlotItem locked = item(12, front, 500, 500);
    locked.isLocked = true;
    PlotItem stray = item(13, front, 800, 0);
    stray.supportItemID = uuid(99); // no such symbol: cleared
    project.items = {riser, drums, locked, stray};
    project.groups = {PlotGroup{uuid(70), "Band", {uuid(11)}}};
    project.inputs = {programtest::inputRow(40, uuid(11), 5), programtest::inputRow(41, uuid(12), 6)};
    project.monitorMixes = {programtest::mixRow(50, uuid(11), 2)};
    project.equipmentRequirements = {programtest::equipmentRow(60, uuid(11), 4)};

    // Only the drums (and the locked one, left out): the link to the riser stays.
    const auto alone = SymbolInsertion::duplicate({uuid(11), uuid(12), uuid(13)}, project, {350, 350});
    ASSERT_TRUE(alone);
    // The locked symbol is left out without failing the whole call. That leaves the drums at index
    // 0 and the stray symbol at index 1.
    const QList<PlotItem> copies = inserted(*alone);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].supportItemID, riser.id);
    EXPECT_FALSE(copies[0].groupID);
    // The offset is added as it is: 0 + 350 and -1000 + 350.
    EXPECT_EQ(copies[0].position, (StagePoint{350, -650}));
    EXPECT_EQ(copies[0].rotationDegrees, 30);
    EXPECT_TRUE(copies[0].isFlippedVertically);
    EXPECT_EQ(copies[0].layerID, front);
    EXPECT_FALSE(copies[1].supportItemID);
    // The copy has no group, and the group's member list must not have gained it either.
    EXPECT_EQ(alone->project.groups, project.groups);

    // Two rows plus one for the drums. The locked symbol's input is not copied, because the symbol
    // was not.
    ASSERT_EQ(alone->project.inputs.size(), 3);
    EXPECT_FALSE(alone->project.inputs[2].channel);
    EXPECT_EQ(alone->project.inputs[2].plotItemID, copies[0].id);
    EXPECT_EQ(alone->project.inputs[2].source, project.inputs[0].source);
    EXPECT_FALSE(alone->project.monitorMixes[1].number);
    EXPECT_EQ(alone->project.monitorMixes[1].name, project.monitorMixes[0].name);
    EXPECT_EQ(alone->project.equipmentRequirements[1].quantity, 4);
    EXPECT_NE(alone->project.equipmentRequirements[1].id, uuid(60));

    // Riser and drums together: the copy stands on the riser's copy.
    const auto together = SymbolInsertion::duplicate({uuid(10), uuid(11)}, project, {0, 0});
    // An offset of zero is accepted, so the copies lie exactly on their originals. Unlike paste,
    // duplicate looks for no free spot.
    ASSERT_TRUE(together);
    const QList<PlotItem> pair = inserted(*together);
    EXPECT_EQ(pair[1].supportItemID, pair[0].id);

    // Fresh identifiers on every call.
    const auto again = SymbolInsertion::duplicate({uuid(11)}, project, {0, 0});
    EXPECT_TRUE((again->itemIDs & alone->itemIDs).isEmpty());

    // With nothing editable in the selection there is no insertion at all, rather than an empty
    // one.
    EXPECT_FALSE(SymbolInsertion::duplicate({uuid(12)}, project, {350, 350}));
    EXPECT_FALSE(SymbolInsertion::duplicate({}, project, {350, 350}));
}

TEST(SymbolInsertion, CommandShapeAndImagesTheProjectLacks)
{
    const programtest::EmbeddedImage red = programtest::embeddedImage(qRgb(255, 0, 0));
    const programtest::EmbeddedImage blue = programtest::embeddedImage(qRgb(0, 0, 255));
    RivoraProject source = twoLayers();
    PlotItem picture = item(10, front, 0, 0);
    // A symbol refers to its image by the digest of the bytes, not by file name. Two colours give
    // two digests and so two separate manifest entries.
    picture.assetID = red.entry.sha256;
    PlotItem other = item(11, front, 100, 0);
    other.assetID = blue.entry.sha256;
    source.items = {picture, other};
    source.assetManifest = {red.entry, blue.entry};
    // The blue image's bytes are missing in the source: its entry comes along
    // without bytes and is not added.
    const SymbolClipboard copy =
        *SymbolClipboard::make({uuid(10), uuid(11)}, source, {{red.entry.filename, red.bytes}}, false);

    const RivoraProject fresh = twoLayers();
    const auto intoNew = SymbolInsertion::paste(copy, fresh, front, std::nullopt);
    ASSERT_TRUE(intoNew);
    const auto* compound = intoNew->command.as<DocumentCommand::Compound>();
    ASSERT_TRUE(compound);
    // The order counts: the manifest comes first, so the image is listed by the time the symbol
    // that uses it is inserted.
    ASSERT_EQ(compound->commands.size(), 2u);
    const auto* manifest = compound->commands[0].as<DocumentCommand::ReplaceAssetManifest>();
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->assetManifest, QList<AssetManifestEntry>{red.entry});
    EXPECT_TRUE(compound->commands[1].as<DocumentCommand::InsertItems>());
    EXPECT_EQ(intoNew->project.assetManifest, QList<AssetManifestEntry>{red.entry});
    // The symbol keeps its reference even though the entry for the blue image was not added.
    EXPECT_EQ(inserted(*intoNew)[1].assetID, blue.entry.sha256);
    EXPECT_EQ(intoNew->project, applied(*intoNew, fresh));

    // Into the source itself: nothing is missing, and without rows the command
    // is the single insertion.
    const auto intoSource = SymbolInsertion::paste(copy, source, front, std::nullopt);
    ASSERT_TRUE(intoSource);
    EXPECT_TRUE(intoSource->command.as<DocumentCommand::InsertItems>());
    EXPECT_EQ(intoSource->project.assetManifest, source.assetManifest);
}

} // namespace
