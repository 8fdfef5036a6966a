/*
 * Drives RivoraDocument through commands, edits applied beforehand, whole snapshots, image
 * imports, direct asset replacement, and a save and reopen. The fixture ties a document to a
 * signal spy and an undo stack, so a test can check three things together: the resulting state,
 * how many change notices went out, and which steps can be undone. Commands set the modification
 * date themselves, so states reached by undoing or redoing them are compared with that date
 * cleared, while snapshots must come back exactly. Refused edits must leave state, stack and
 * notice count as they were. A closing test covers the launch policy without the fixture.
 */
#include <RivoraDocument/RivoraDocument.h>
#include <TarveloTestSupport/ImageFixtures.h>

#include <RivoraCore/DocumentValidation.h>

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace rivora;

namespace {

QByteArray pngBytes(QColor colour)
{
    return rivora::testing::pngImage(8, 4, colour);
}

// The digest of the bytes serves as the manifest key and, with .png added, as the file name, so
// equal bytes give equal entries and different bytes give different ones. The tests on importing
// the same image again depend on this.
ImportedStageAsset importedAsset(const QByteArray& png)
{
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    return ImportedStageAsset{
        AssetManifestEntry{digest, digest + QStringLiteral(".png"), QStringLiteral("image/png"), png.size()},
        png, QStringLiteral("Logo"), StageSize{1200, 600}};
}

// The digest becomes the item's link to its asset and has to match the manifest entry for an
// import. Each call creates a new UUID, so two items made from the same arguments are still
// distinct. The project must have at least one layer, because the item is placed on layers[0].
PlotItem customItem(const RivoraProject& project, const QString& digest)
{
    return PlotItem{QUuid::createUuid(),
                    PlotItemKind::custom,
                    digest,
                    StagePoint{100, 200},
                    StageSize{1200, 600},
                    0,
                    false,
                    false,
                    project.layers[0].id,
                    std::nullopt,
                    false,
                    QStringLiteral("Logo"),
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    PlotItemStyle{std::nullopt, true, 1}};
}

// Starts from a custom item and changes the kind, the symbol name and x; y stays at 200 and the
// size at 1200 by 600. No image is needed, so such an item can be inserted without an import.
PlotItem microphone(const RivoraProject& project, double x)
{
    PlotItem item = customItem(project, QStringLiteral("tvl.microphone.sm58.v1"));
    item.kind = PlotItemKind::microphone;
    item.position.x = x;
    return item;
}

class RivoraDocumentTest : public ::testing::Test {
protected:
    // The spy takes the document's address, so document must stay declared before spy: members are
    // initialised in declaration order. The spy connects after the document is built and counts
    // only later changes.
    RivoraDocumentTest()
        : document(RivoraProject::newDocument(), {}, false), spy(&document, &RivoraDocument::changed)
    {
    }

    RivoraDocument document;
    QSignalSpy spy;
    QUndoStack stack;
};

// Everything but the modification date, which each command sets by its own rules.
RivoraProject withoutDates(RivoraProject project)
{
    // The project is a by-value copy, so the caller's own keeps its date. A null date on both
    // sides makes the comparison depend on everything else, the creation date included.
    project.metadata.modifiedAt = QDateTime();
    return project;
}

} // namespace

TEST_F(RivoraDocumentTest, PerformWithoutAStackChangesOnlyTheProject)
{
    const PlotItem item = microphone(document.project(), 0);
    document.perform(DocumentCommand::insertItems({item}), QStringLiteral("Add Symbol"), nullptr);
    // Stops the test here on a wrong count, since the next line would index an empty list.
    ASSERT_EQ(document.project().items.size(), 1);
    EXPECT_EQ(document.project().items[0], item);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(RivoraDocumentTest, UndoAndRedoAlternateUnderOneActionName)
{
    const RivoraProject original = document.project();
    // The item keeps its UUID when x changes below, which is how the replacement finds the
    // inserted item instead of adding another.
    PlotItem item = microphone(original, 0);
    document.perform(DocumentCommand::insertItems({item}), QStringLiteral("Add Symbol"), &stack);
    const RivoraProject inserted = document.project();
    item.position.x = 500;
    document.perform(DocumentCommand::replaceItems({item}), QStringLiteral("Move Symbols"), &stack);
    const RivoraProject moved = document.project();
    // QUndoStack runs redo() on a command as soon as it is pushed, so a count of 2 also shows that
    // no edit is announced a second time by the push.
    EXPECT_EQ(spy.count(), 2);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Move Symbols"));

    // Several rounds show that the steps can be replayed without drift. Each round undoes the
    // move, then the insertion, and redoes both, so it ends in the state in which it began.
    for (int round = 0; round < 3; ++round) {
        stack.undo();
        EXPECT_EQ(withoutDates(document.project()), withoutDates(inserted));
        EXPECT_EQ(stack.redoText(), QStringLiteral("Move Symbols"));
        stack.undo();
        EXPECT_EQ(withoutDates(document.project()), withoutDates(original));
        EXPECT_EQ(stack.redoText(), QStringLiteral("Add Symbol"));
        stack.redo();
        stack.redo();
        EXPECT_EQ(withoutDates(document.project()), withoutDates(moved));
        EXPECT_EQ(stack.undoText(), QStringLiteral("Move Symbols"));
    }
    // Two edits, then three rounds of two undos and two redos, each with one notice: 2 + 12 = 14.
    EXPECT_EQ(spy.count(), 2 + 3 * 4);
}

// An edit applied to a checked copy first: the copy goes in as it is, with
// the notice and the undo of the same edit performed afresh.
TEST_F(RivoraDocumentTest, AnEditAppliedToACopyFirstIsInstalledAndUndoneLikeAnyOther)
{
    // A second document with the same starting project takes the same edits through perform() and
    // serves as the reference for the results of performApplied().
    RivoraDocument direct(document.project(), {}, false);
    QUndoStack directStack;
    PlotItem item = microphone(document.project(), 0);
    direct.perform(DocumentCommand::insertItems({item}), QStringLiteral("Add Symbol"), &directStack);
    {
        // apply() changes the copy and returns the result that goes with it; the two are handed
        // over together, so they must come from the same call. The block keeps these names free
        // for the second edit.
        RivoraProject copy = document.project();
        CommandResult result = DocumentCommand::insertItems({item}).apply(copy);
        document.performApplied(std::move(copy), std::move(result), QStringLiteral("Add Symbol"), &stack);
    }
    item.position.x = 500;
    const DocumentCommand move = DocumentCommand::replaceItems({item});
    direct.perform(move, QStringLiteral("Move Symbols"), &directStack);
    RivoraProject copy = document.project();
    CommandResult result = move.apply(copy);
    // Taken after apply() and before the move below, which leaves copy in an unspecified state.
    const RivoraProject moved = copy;
    document.performApplied(std::move(copy), std::move(result), QStringLiteral("Move Symbols"), &stack);

    // Compared with its date, because the prepared copy must go in without being stamped again.
    // The reference document applied the edit separately, so the next comparison leaves the date
    // out.
    EXPECT_EQ(document.project(), moved);
    EXPECT_EQ(withoutDates(document.project()), withoutDates(direct.project()));
    ASSERT_EQ(spy.count(), 2);
    // The second notice's first argument is the change set, and it must name just the moved item.
    EXPECT_EQ(spy.at(1).at(0).value<ChangeSet>().changedItemIDs, QSet<QUuid>{item.id});
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Move Symbols"));
    for (int round = 0; round < 2; ++round) {
        // Both stacks move in step, so each state is checked against what the ordinary path gives
        // at the same point.
        stack.undo();
        directStack.undo();
        EXPECT_EQ(withoutDates(document.project()), withoutDates(direct.project()));
        stack.undo();
        directStack.undo();
        EXPECT_TRUE(document.project().items.isEmpty());
        stack.redo();
        stack.redo();
        directStack.redo();
        directStack.redo();
        EXPECT_EQ(withoutDates(document.project()), withoutDates(direct.project()));
        EXPECT_EQ(document.project().items.at(0).position.x, 500);
    }
}

TEST_F(RivoraDocumentTest, SnapshotsAreValidatedInstalledAndUndoneExactly)
{
    const RivoraDocumentSnapshot before = document.snapshot();
    RivoraProject next = document.project();
    next.items.append(microphone(next, 10));
    // A fixed past date, so that a fresh stamp on installing or redoing would show as a
    // difference.
    next.metadata.modifiedAt = QDateTime::fromSecsSinceEpoch(1'000'000'000, QTimeZone::utc());
    const RivoraDocumentSnapshot snapshot{next, {{QStringLiteral("extra.png"), pngBytes(Qt::red)}}};

    document.performSnapshot(snapshot, QStringLiteral("Paste"), &stack);
    EXPECT_EQ(document.snapshot(), snapshot); // the snapshot's date is kept as it is
    EXPECT_EQ(spy.count(), 1);
    stack.undo();
    // The whole snapshot is compared, date and assets included; undoing a snapshot restores the
    // earlier state exactly, unlike undoing a command.
    EXPECT_EQ(document.snapshot(), before);
    stack.redo();
    EXPECT_EQ(document.snapshot(), snapshot);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Paste"));
}

TEST_F(RivoraDocumentTest, RefusedSnapshotsChangeNothing)
{
    RivoraProject broken = document.project();
    broken.stage.size.width = 0;
    RivoraProject duplicate = document.project();
    duplicate.layers.append(duplicate.layers[0]);
    // One fault per case: a stage of zero width, two layers with the same id, bytes that are no
    // image, and an asset name that leads out of its folder. The last two use the valid current
    // project, so only the asset can be the cause.
    const RivoraDocumentSnapshot cases[] = {
        {broken, {}},
        {duplicate, {}},
        {document.project(), {{QStringLiteral("bad.png"), QByteArrayLiteral("not an image")}}},
        {document.project(), {{QStringLiteral("../escape.png"), pngBytes(Qt::red)}}},
    };
    const RivoraDocumentSnapshot before = document.snapshot();
    for (const RivoraDocumentSnapshot& snapshot : cases) {
        EXPECT_ANY_THROW(document.performSnapshot(snapshot, QStringLiteral("Paste"), &stack));
        // Checked after each refusal, so a partial change is reported at the case that made it.
        // The stack and the notices are checked once at the end, since they could only have grown.
        EXPECT_EQ(document.snapshot(), before);
    }
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(RivoraDocumentTest, ImportEmbedsTheImageAndInsertsTheSymbolAsOneStep)
{
    const ImportedStageAsset asset = importedAsset(pngBytes(Qt::red));
    const QString name = asset.manifestEntry.filename;
    const RivoraDocumentSnapshot before = document.snapshot();
    const PlotItem item = customItem(document.project(), asset.manifestEntry.sha256);

    // The image, its manifest entry and the item go in together, with one notice for all three and
    // one undo to take them out again.
    document.performAssetImport(asset, item, QStringLiteral("Import Image"), &stack);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(document.project().assetManifest, QList<AssetManifestEntry>{asset.manifestEntry});
    EXPECT_EQ(document.embeddedAssets().value(name), asset.data);
    EXPECT_EQ(document.project().items, QList<PlotItem>{item});
    const RivoraDocumentSnapshot after = document.snapshot();

    stack.undo();
    EXPECT_EQ(withoutDates(document.project()), withoutDates(before.project));
    EXPECT_FALSE(document.embeddedAssets().contains(name));
    stack.redo();
    EXPECT_EQ(withoutDates(document.project()), withoutDates(after.project));
    EXPECT_EQ(document.embeddedAssets(), after.assets);
    // One notice each for the import, the undo and the redo.
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(RivoraDocumentTest, ReimportingADigestMovesItsEntryAndKeepsTheBytesOnUndo)
{
    const ImportedStageAsset first = importedAsset(pngBytes(Qt::red));
    const ImportedStageAsset second = importedAsset(pngBytes(Qt::blue));
    document.performAssetImport(first, customItem(document.project(), first.manifestEntry.sha256),
                                QStringLiteral("Import Image"), &stack);
    document.performAssetImport(second, customItem(document.project(), second.manifestEntry.sha256),
                                QStringLiteral("Import Image"), &stack);
    // The state to return to: the manifest lists first, then second, with one item for each.
    const RivoraDocumentSnapshot twoImages = document.snapshot();

    document.performAssetImport(first, customItem(document.project(), first.manifestEntry.sha256),
                                QStringLiteral("Import Image"), &stack);
    // First is already listed, so its entry moves to the end instead of appearing twice: [first,
    // second] becomes [second, first]. The item is still added, which makes three.
    EXPECT_EQ(document.project().assetManifest,
              (QList<AssetManifestEntry>{second.manifestEntry, first.manifestEntry}));
    EXPECT_EQ(document.project().items.size(), 3);

    stack.undo();
    EXPECT_EQ(document.project().assetManifest, twoImages.project.assetManifest);
    // The bytes of first must survive this undo, because the item from the earlier import still
    // uses them. Dropping them with the undone step would leave that item without its image.
    EXPECT_EQ(document.embeddedAssets(), twoImages.assets);
    EXPECT_EQ(document.project().items.size(), 2);
}

TEST_F(RivoraDocumentTest, RefusedImportsChangeNothing)
{
    // Four images just under the per-file limit fill the document's budget.
    QByteArray padded = pngBytes(Qt::green);
    // The zeros follow the complete PNG data and bring each file to exactly 26,000,000 bytes,
    // 104,000,000 for the four.
    padded.append(QByteArray(26'000'000 - padded.size(), '\0'));
    RivoraDocument::EmbeddedAssets full;
    for (int i = 0; i < 4; ++i)
        full.insert(QStringLiteral("full%1.png").arg(i), padded);
    RivoraDocument crowded(RivoraProject::newDocument(), full, false);
    QSignalSpy crowdedSpy(&crowded, &RivoraDocument::changed);
    QByteArray large = pngBytes(Qt::red);
    // Adds a little over 900,000 bytes to the 104,000,000 already there. Alone the image is far
    // smaller than one of the four, so it is the sum that gets it refused.
    large.append(QByteArray(900'000, '\0'));
    const ImportedStageAsset overBudget = importedAsset(large);
    const RivoraDocumentSnapshot crowdedBefore = crowded.snapshot();
    // This import is given the fixture's stack, so the count of 0 at the end of the test covers it
    // as well.
    EXPECT_THROW(crowded.performAssetImport(overBudget,
                                            customItem(crowded.project(), overBudget.manifestEntry.sha256),
                                            QStringLiteral("Import Image"), &stack),
                 RivoraDocumentError);
    EXPECT_EQ(crowded.snapshot(), crowdedBefore);
    EXPECT_EQ(crowdedSpy.count(), 0);

    // A symbol that would make the project unsavable is refused too.
    const ImportedStageAsset asset = importedAsset(pngBytes(Qt::red));
    PlotItem badItem = customItem(document.project(), asset.manifestEntry.sha256);
    // NaN compares false with everything, so a check written as width <= 0 would let it through.
    badItem.size.width = std::numeric_limits<double>::quiet_NaN();
    const RivoraDocumentSnapshot before = document.snapshot();
    EXPECT_THROW(document.performAssetImport(asset, badItem, QStringLiteral("Import Image"), &stack),
                 DocumentValidationError);
    // Only the data changes. The manifest entry still describes the PNG, so its digest and size no
    // longer match the bytes either.
    ImportedStageAsset notAnImage = asset;
    notAnImage.data = QByteArrayLiteral("plain text");
    EXPECT_THROW(document.performAssetImport(notAnImage,
                                             customItem(document.project(), asset.manifestEntry.sha256),
                                             QStringLiteral("Import Image"), &stack),
                 DocumentValidationError);
    EXPECT_EQ(document.snapshot(), before);
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(spy.count(), 0);
}

// Runs one chain of edits on one document and compares each notice with the expected change set.
// Each step builds on the state left by the one before it, so steps cannot be reordered or removed
// without revisiting the later expectations.
TEST_F(RivoraDocumentTest, EveryNoticeCarriesWhatTheEditTouched)
{
    PlotItem mic = microphone(document.project(), 0);
    const PlotItem other = microphone(document.project(), 900);
    const ImportedStageAsset asset = importedAsset(pngBytes(Qt::red));
    const PlotItem logo = customItem(document.project(), asset.manifestEntry.sha256);
    const QSet<QUuid> micOnly{mic.id};

    // Copied before the microphone is inserted, so pasting this project later removes the
    // microphone and adds the other item.
    RivoraProject pasted = document.project();
    pasted.items.append(other);
    const RivoraDocumentSnapshot snapshot{pasted, {}};
    // Used for the paste, its undo and its redo alike: the same two items differ whichever way the
    // project is swapped.
    const ChangeSet wholeProject{.changedItemIDs = {mic.id, other.id},
                                 .affectsTechnicalData = true,
                                 .affectsDocumentStructure = true,
                                 .replacesProject = true};

    struct Step {
        const char* name;
        // The closures capture by reference and run only in the loop below, so the move changes
        // mic at its turn, after the insertion has used its first position.
        std::function<void()> edit;
        ChangeSet expected;
    };
    const std::vector<Step> steps{
        {"insert",
         [&] { document.perform(DocumentCommand::insertItems({mic}), QStringLiteral("Add Symbol"), &stack); },
         {.changedItemIDs = micOnly, .affectsDocumentStructure = true}},
        {"move",
         [&] {
             mic.position.x = 500;
             document.perform(DocumentCommand::replaceItems({mic}), QStringLiteral("Move Symbols"), &stack);
         },
         {.changedItemIDs = micOnly}},
        {"undo move", [&] { stack.undo(); }, {.changedItemIDs = micOnly}},
        // The insertion's inverse is a deletion, which may unlink production rows.
        {"undo insert",
         [&] { stack.undo(); },
         {.changedItemIDs = micOnly, .affectsTechnicalData = true, .affectsDocumentStructure = true}},
        // Undoing a deletion brings back the whole project from before it.
        {"redo insert",
         [&] { stack.redo(); },
         {.changedItemIDs = micOnly,
          .affectsTechnicalData = true,
          .affectsDocumentStructure = true,
          .replacesProject = true}},
        {"redo move", [&] { stack.redo(); }, {.changedItemIDs = micOnly}},
        {"notes",
         [&] { document.perform(DocumentCommand::replaceNotes({}), QStringLiteral("Edit Notes"), &stack); },
         {.affectsTechnicalData = true}},
        // The pasted project lacks the microphone: both are named.
        {"snapshot", [&] { document.performSnapshot(snapshot, QStringLiteral("Paste"), &stack); },
         wholeProject},
        {"undo snapshot", [&] { stack.undo(); }, wholeProject},
        {"redo snapshot", [&] { stack.redo(); }, wholeProject},
        {"import",
         [&] { document.performAssetImport(asset, logo, QStringLiteral("Import Image"), &stack); },
         {.changedItemIDs = {logo.id}, .affectsDocumentStructure = true}},
        {"undo import",
         [&] { stack.undo(); },
         {.changedItemIDs = {logo.id}, .affectsTechnicalData = true, .affectsDocumentStructure = true}},
        {"replace bytes",
         [&] { document.replaceEmbeddedAsset(QStringLiteral("a.png"), pngBytes(Qt::blue)); },
         {.affectsDocumentStructure = true}},
    };
    for (const Step& step : steps) {
        // Cleared before each edit, so that the notice at index 0 belongs to this step. The count
        // must be exactly one before it is read.
        spy.clear();
        step.edit();
        ASSERT_EQ(spy.count(), 1) << step.name;
        EXPECT_EQ(spy.at(0).at(0).value<ChangeSet>(), step.expected) << step.name;
    }
    // The pasted project came back with the redo, without the microphone.
    EXPECT_EQ(document.project().items, QList<PlotItem>{other});
}

TEST_F(RivoraDocumentTest, StepsOutliveTheirDocumentHarmlessly)
{
    // Held by pointer so that it can be destroyed while the fixture's stack still holds its step.
    auto doomed = std::make_unique<RivoraDocument>(RivoraProject::newDocument(),
                                                   RivoraDocument::EmbeddedAssets{}, false);
    doomed->perform(DocumentCommand::insertItems({microphone(doomed->project(), 0)}), QStringLiteral("Add"),
                    &stack);
    doomed.reset();
    // Undo and redo now run with no document behind them. There is no state left to compare, so
    // the test passes by getting through both calls.
    stack.undo();
    stack.redo();
    SUCCEED();
}

TEST_F(RivoraDocumentTest, ReplaceEmbeddedAssetStoresAndRemovesWithoutUndo)
{
    // Removing a name that is not stored changes nothing and so sends no notice.
    document.replaceEmbeddedAsset(QStringLiteral("absent.png"), std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    document.replaceEmbeddedAsset(QStringLiteral("a.png"), pngBytes(Qt::red));
    EXPECT_TRUE(document.embeddedAssets().contains(QStringLiteral("a.png")));
    document.replaceEmbeddedAsset(QStringLiteral("a.png"), std::nullopt);
    EXPECT_TRUE(document.embeddedAssets().isEmpty());
    // One notice for storing and one for removing. No stack is involved in either, so neither can
    // be undone.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(RivoraDocumentTest, SavesAndOpensThroughThePackage)
{
    const ImportedStageAsset asset = importedAsset(pngBytes(Qt::red));
    document.performAssetImport(asset, customItem(document.project(), asset.manifestEntry.sha256),
                                QStringLiteral("Import Image"), nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Show.tarvelo"));
    document.save(path);
    const std::unique_ptr<RivoraDocument> opened = RivoraDocument::open(path);
    EXPECT_TRUE(opened->wasDecodedFromPackage());
    EXPECT_FALSE(opened->isLaunchPlaceholder());
    EXPECT_EQ(opened->embeddedAssets(), document.embeddedAssets());
    // Dates travel as whole seconds.
    RivoraProject expected = document.project();
    // Applies the loss to the expected value: a time ending in .750 seconds is cut to the whole
    // second, as the package stores it. Without this the comparison would fail on the fraction.
    expected.metadata.createdAt =
        QDateTime::fromSecsSinceEpoch(expected.metadata.createdAt.toSecsSinceEpoch(), QTimeZone::utc());
    expected.metadata.modifiedAt =
        QDateTime::fromSecsSinceEpoch(expected.metadata.modifiedAt.toSecsSinceEpoch(), QTimeZone::utc());
    EXPECT_EQ(opened->project(), expected);
    // The flag tells where a document came from, so saving one does not set it.
    EXPECT_FALSE(document.wasDecodedFromPackage());
}

TEST(RivoraDocumentLaunchPolicyTest, OnlyThePlaceholderStepsAside)
{
    // The last constructor argument marks the placeholder; the two documents are otherwise made
    // alike.
    RivoraDocument placeholder(RivoraProject::newDocument(), {}, true);
    RivoraDocument real(RivoraProject::newDocument(), {}, false);
    EXPECT_TRUE(RivoraDocumentLaunchPolicy::shouldSuppress(placeholder, QStringLiteral("/x.tarvelo")));
    EXPECT_FALSE(RivoraDocumentLaunchPolicy::shouldSuppress(real));
    // Tries both values of the decoded flag, with and without a path, to show that the placeholder
    // flag alone decides.
    for (bool decoded : {false, true}) {
        EXPECT_TRUE(RivoraDocumentLaunchPolicy::shouldSuppress(true, decoded, std::nullopt));
        EXPECT_FALSE(
            RivoraDocumentLaunchPolicy::shouldSuppress(false, decoded, QStringLiteral("/y.tarvelo")));
    }
}
