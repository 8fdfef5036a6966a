/*
 * Tests copying, cutting and pasting of symbols in the editor, and the canvas context menu that
 * offers these commands. The first half drives an EditorSession directly: a test selects symbols,
 * copies or cuts them, perhaps opens another document, pastes, and then checks the project, the
 * embedded files, the selection and the undo stack. The second half builds a real document window,
 * either to paste through the keyboard or to compare menu titles and enabled states. The tests
 * share the clipboard of the application, so they put known content on it before they rely on what
 * it holds.
 */
#include "AssembledEditor.h"
#include "ClipboardFixtures.h"
#include "EditorWindowFixture.h"

#include "assembly/EditorAssembly.h"
#include "editing/LayerOrder.h"
#include "editing/SymbolClipboardReader.h"
#include "editor/CanvasContextMenu.h"
#include "editor/EditorRootView.h"
#include "session/EditorSession.h"
#include "shell/DocumentWindow.h"

#include <RivoraDocument/RivoraDocument.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QThreadPool>
#include <QUndoStack>

using namespace rivora;
using namespace tarvelo;
using programtest::embeddedImage;
using programtest::inputRow;
using programtest::item;
using programtest::layer;
using programtest::uuid;
namespace support = tarvelo::testing;

namespace {

// A document on a 12 × 8 m stage: layers "Front" (1) and "Back" (2), the
// symbols 10 and 11 on "Front" and 12 on "Back", input row 40 linked to 10.
struct ClipboardFixture : ::testing::Test {
    ClipboardFixture()
    {
        // The clipboard outlives each fixture, so symbols copied by an earlier test could still be
        // there. Plain text makes canPaste() start out false and gives the locked-symbol test
        // something to find untouched.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        RivoraProject project = programtest::emptyProject();
        project.stage.size = {12000, 8000};
        project.layers = {layer(1, QStringLiteral("Front"), 1), layer(2, QStringLiteral("Back"), 0)};
        project.items = {item(10, uuid(1), -2000, 0), item(11, uuid(1), 0, 0), item(12, uuid(2), 2000, 500)};
        // Row 40 is the only input row. Tests count rows to tell whether a paste copied the linked
        // row or linked it again.
        project.inputs = {inputRow(40, uuid(10), 1)};
        open(project, {});
    }

    // Swaps in another document while the clipboard stays as it is, which lets a test copy from
    // one document and paste into the next. Every pointer or reference into the former document is
    // invalid afterwards, and so is a spy on the former session.
    void open(const RivoraProject& project, const EmbeddedAssetFiles& assets)
    {
        session.reset();
        // Starts the step count from zero, so that a test can compare undo.count() with the steps
        // taken since the last open().
        undo.clear();
        auto owned = std::make_unique<RivoraDocument>(project, assets, false);
        // The plain pointer has to be taken before the move below, because owned is null after it.
        document = owned.get();
        session = std::make_unique<EditorSession>(std::move(owned), &undo);
    }

    // Returns a pointer into the document's own item list, or null for an id that is not there.
    // Use it before the next edit, since a cut or paste may change that list.
    const PlotItem* find(const QUuid& id) const
    {
        for (const PlotItem& i : document->project().items)
            if (i.id == id) return &i;
        return nullptr;
    }
    // Needs exactly one id, and one that is still in the document, because the result of find() is
    // dereferenced without a test for null. The reference is as short-lived as the pointer from
    // find().
    const PlotItem& only(const QSet<QUuid>& ids) const
    {
        EXPECT_EQ(ids.size(), 1);
        return *find(*ids.begin());
    }

    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }
    static void putOnClipboard(const QByteArray& data)
    {
        // The clipboard takes ownership of the mime data in setMimeData(), so it is not deleted
        // here.
        auto* mime = new QMimeData;
        mime->setData(SymbolClipboard::pasteboardType(), data);
        clipboard()->setMimeData(mime);
    }

    // Declared before the session, which keeps a pointer to it. Members are destroyed in reverse
    // order, so the session goes first and the stack outlives it.
    QUndoStack undo;
    // Not owned. The session owns the document, and open() sets this pointer anew each time.
    RivoraDocument* document = nullptr;
    std::unique_ptr<EditorSession> session;
};

} // namespace

TEST_F(ClipboardFixture, PastingACopyStepsFurtherEachTime)
{
    session->setSelection({uuid(10)});
    session->copySelection();
    // Copying changes nothing in the document and so leaves no undo step.
    EXPECT_EQ(undo.count(), 0);
    ASSERT_TRUE(session->canPaste());

    session->paste(std::nullopt);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Paste Symbol"));
    // Taken as a copy, not a reference, because the next paste adds to the list the symbol lives
    // in.
    const PlotItem first = only(session->selection());
    // Without a point, a copy lands 350 mm further on both axes: (-2000, 0) becomes (-1650, 350).
    // The second paste finds that spot used and goes on to (-1300, 700).
    EXPECT_EQ(first.position, (StagePoint{-1650, 350}));
    session->paste(std::nullopt);
    const PlotItem second = only(session->selection());
    EXPECT_EQ(second.position, (StagePoint{-1300, 700}));
    EXPECT_EQ(undo.count(), 2);
    // Each copy brings its own copy of the linked row, without a channel.
    EXPECT_EQ(document->project().inputs.size(), 3);
    EXPECT_FALSE(document->project().inputs.last().channel);
}

TEST_F(ClipboardFixture, CutAndPastePutsSymbolsBackWithTheirRows)
{
    session->setSelection({uuid(10), uuid(11)});
    session->cutSelection();
    // The step title follows the number of symbols, plural here for two and singular in the tests
    // that handle one.
    EXPECT_EQ(undo.undoText(), QStringLiteral("Cut Symbols"));
    EXPECT_EQ(find(uuid(10)), nullptr);
    EXPECT_TRUE(session->selection().isEmpty());
    EXPECT_FALSE(document->project().inputs.at(0).plotItemID); // the link went
                                                               // with the symbol

    session->paste(std::nullopt);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Paste Symbols"));
    EXPECT_EQ(session->selection().size(), 2);
    // The selection is a set without a dependable order, so the pasted symbols are recognised by
    // position. The one at (-2000, 0) stands for the former symbol 10.
    QList<StagePoint> positions;
    std::optional<QUuid> fromTen;
    for (const QUuid& id : session->selection()) {
        positions.append(find(id)->position);
        if (find(id)->position == StagePoint{-2000, 0}) fromTen = id;
    }
    // The cut left both places free, so the first paste puts the symbols back exactly there,
    // without the 350 mm step that a paste after a copy takes.
    EXPECT_TRUE(positions.contains(StagePoint{-2000, 0}));
    EXPECT_TRUE(positions.contains(StagePoint{0, 0}));
    // The row is linked again, not copied.
    ASSERT_EQ(document->project().inputs.size(), 1);
    EXPECT_EQ(document->project().inputs.at(0).id, uuid(40));
    EXPECT_EQ(document->project().inputs.at(0).plotItemID, fromTen);

    // The same clipboard again: the spot is taken, so 350 mm further, rows
    // copied.
    session->paste(std::nullopt);
    // One hit is enough: symbol 10 went from (-2000, 0) to (-1650, 350).
    bool moved = false;
    for (const QUuid& id : session->selection())
        moved = moved || find(id)->position == StagePoint{-1650, 350};
    EXPECT_TRUE(moved);
    // One row linked again by the first paste, plus one copied by the second. The original row is
    // already linked to a symbol by then, so it cannot be handed over again.
    EXPECT_EQ(document->project().inputs.size(), 2);
}

TEST_F(ClipboardFixture, LockedSymbolsAreCopiedButNeverCut)
{
    // Works on a copy of the project, because open() destroys the document it came from.
    RivoraProject project = document->project();
    project.items[0].isLocked = true;
    open(project, {});

    // Only locked symbols: no step, the clipboard keeps its text.
    session->setSelection({uuid(10)});
    session->cutSelection();
    EXPECT_EQ(undo.count(), 0);
    EXPECT_FALSE(session->canPaste());
    EXPECT_EQ(clipboard()->text(), QStringLiteral("earlier text"));

    session->copySelection();
    // Reads the clipboard back through the same decoder type that defines the format, to show that
    // the lock travels with the copied symbol.
    const std::optional<SymbolClipboard> copied = SymbolClipboard::read(clipboard());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->items.size(), 1);
    EXPECT_TRUE(copied->items.at(0).isLocked);

    session->setSelection({uuid(10), uuid(11)});
    session->cutSelection();
    // Two symbols are selected but only 11 can go, so the title is singular. The locked symbol 10
    // stays in the document and remains the selection.
    EXPECT_EQ(undo.undoText(), QStringLiteral("Cut Symbol"));
    EXPECT_NE(find(uuid(10)), nullptr);
    EXPECT_EQ(find(uuid(11)), nullptr);
    EXPECT_EQ(session->selection(), QSet<QUuid>{uuid(10)});
}

TEST_F(ClipboardFixture, PasteAtAPointCentresThere)
{
    session->setSelection({uuid(10), uuid(11)}); // centre (-1000, 0)
    session->copySelection();
    session->paste(StagePoint{3000, -2000});
    QList<StagePoint> positions;
    for (const QUuid& id : session->selection())
        positions.append(find(id)->position);
    // The symbols move together, keeping their distance: from the centre (-1000, 0) to (3000,
    // -2000) is a shift of (4000, -2000), which takes (-2000, 0) to (2000, -2000) and (0, 0) to
    // (4000, -2000).
    EXPECT_TRUE(positions.contains(StagePoint{2000, -2000}));
    EXPECT_TRUE(positions.contains(StagePoint{4000, -2000}));
}

TEST_F(ClipboardFixture, PastingNeedsAVisibleUnlockedLayer)
{
    session->setSelection({uuid(10)});
    session->copySelection();
    RivoraProject project = document->project();
    // One layer is locked and the other hidden, so each of the two conditions rules out one layer
    // and none is left to paste on.
    project.layers[0].isLocked = true;
    project.layers[1].isVisible = false;
    open(project, {});
    // Created after open(), which replaces the session; a spy on the earlier one would hear
    // nothing.
    QSignalSpy failures(session.get(), &EditorSession::failed);
    session->paste(std::nullopt);
    // An assertion that ends the test, since the next check reads the first recorded signal.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(),
              QStringLiteral("Show and unlock a layer before pasting symbols."));
    // A refused paste leaves the whole project equal to what was opened, with neither symbols nor
    // rows added.
    EXPECT_EQ(document->project(), project);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(ClipboardFixture, OtherContentCannotBePasted)
{
    EXPECT_FALSE(session->canPaste());
    auto* mime = new QMimeData;
    mime->setImageData(QImage(2, 2, QImage::Format_ARGB32));
    clipboard()->setMimeData(mime);
    EXPECT_FALSE(session->canPaste());
    // Calls paste even though canPaste() says no, to show that the command itself does nothing
    // with foreign content.
    session->paste(std::nullopt);
    EXPECT_EQ(undo.count(), 0);
}

// One kind of clipboard content that must not be pasted. The content is a function so that images
// and encoded bytes are built when the test runs, not while the parameter list is put together.
// The name becomes part of the test's name, so it has to be unique and free of spaces and
// punctuation.
struct ForgedCase {
    const char* name;
    std::function<QByteArray()> content;
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ForgedClipboards : public ClipboardFixture, public ::testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedClipboards, PasteNothingAndSayNothing)
{
    putOnClipboard(GetParam().content());
    EXPECT_TRUE(session->canPaste()); // only the type is looked at
    // Unlike a paste that finds no usable layer, content that cannot be accepted is dropped
    // without a message, hence the expected count of zero below.
    QSignalSpy failures(session.get(), &EditorSession::failed);
    const RivoraProject before = document->project();
    // Both ways of pasting are tried, at the default place and at a point, as each must reject the
    // content.
    session->paste(std::nullopt);
    session->paste(StagePoint{0, 0});
    EXPECT_EQ(document->project(), before);
    EXPECT_TRUE(document->embeddedAssets().isEmpty());
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(failures.size(), 0);
}

namespace {

// Encodes a clipboard with one symbol. With a manifest, the symbol refers to the digest of its
// first entry, so the image is really in use by the symbol; without one it is a plain symbol. The
// files are taken as given and not matched against the manifest, which lets the cases below
// combine them wrongly.
QByteArray clipboardWith(const EmbeddedAssetFiles& assets, const QList<AssetManifestEntry>& manifest)
{
    SymbolClipboard content;
    PlotItem symbol = item(70, uuid(1), 0, 0);
    if (!manifest.isEmpty()) symbol.assetID = manifest.front().sha256;
    content.items = {symbol};
    content.assetManifest = manifest;
    content.assets = assets;
    return *content.encoded();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    ClipboardFixture, ForgedClipboards,
    ::testing::Values(ForgedCase{"undecodable", [] { return QByteArray("{\"items\": [oops"); }},
                      ForgedCase{"mismatchedDigest",
                                 [] {
                                     // The entry gives the name and digest of the red image, but
                                     // the bytes under that name are the blue one's. Only hashing
                                     // the bytes can reveal the difference.
                                     const auto a = embeddedImage(qRgb(255, 0, 0));
                                     const auto b = embeddedImage(qRgb(0, 0, 255));
                                     return clipboardWith({{a.entry.filename, b.bytes}}, {a.entry});
                                 }},
                      ForgedCase{"parentDirectoryName",
                                 [] {
                                     auto a = embeddedImage(qRgb(255, 0, 0));
                                     // Digest and bytes agree here, and the file is stored under
                                     // the changed name too, so the name leading out of its folder
                                     // is the only thing wrong.
                                     a.entry.filename = QStringLiteral("../") + a.entry.filename;
                                     return clipboardWith({{a.entry.filename, a.bytes}}, {a.entry});
                                 }},
                      ForgedCase{"newerReader",
                                 [] {
                                     QByteArray text = clipboardWith({}, {});
                                     // Position 1 is just behind the opening brace, and the
                                     // trailing comma joins the new member to those that follow.
                                     // This relies on the encoded text starting with the brace.
                                     text.insert(1, "\"minimumReaderVersion\":999999,");
                                     return text;
                                 }}),
    [](const ::testing::TestParamInfo<ForgedCase>& info) { return std::string(info.param.name); });

TEST_F(ClipboardFixture, APasteWithImagesIsOneStepThatUndoesTogether)
{
    // Copy two custom symbols from a document that holds their image ...
    const auto red = embeddedImage(qRgb(255, 0, 0));
    RivoraProject source = document->project();
    source.assetManifest = {red.entry};
    // Symbols refer to an image by digest, while the embedded files are keyed by file name. The
    // manifest entry connects the two.
    source.items[0].assetID = red.entry.sha256;
    source.items[1].assetID = red.entry.sha256;
    open(source, {{red.entry.filename, red.bytes}});
    session->setSelection({uuid(10), uuid(11)});
    session->copySelection();

    // ... into one that lacks it.
    RivoraProject target = programtest::emptyProject();
    target.layers = {layer(5, QStringLiteral("Stage"), 0)};
    open(target, {});
    session->paste(std::nullopt);
    // Two symbols, a manifest entry and a file arrive in a single step, so one undo has to take
    // all of them out again.
    EXPECT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Paste Symbols"));
    EXPECT_EQ(document->project().items.size(), 2);
    EXPECT_EQ(document->project().assetManifest, QList<AssetManifestEntry>{red.entry});
    EXPECT_EQ(document->embeddedAssets().value(red.entry.filename), red.bytes);
    EXPECT_EQ(session->selection().size(), 2);

    undo.undo();
    // Compares with the project as it was opened, so a manifest entry left behind by the undo
    // would show up here, and leftover bytes in the next check.
    EXPECT_EQ(document->project(), target);
    EXPECT_TRUE(document->embeddedAssets().isEmpty());
    undo.redo();
    EXPECT_EQ(document->project().items.size(), 2);
    // Redo has to restore the image bytes as well, or the symbols would refer to a file that is no
    // longer embedded.
    EXPECT_EQ(document->embeddedAssets().size(), 1);
}

TEST_F(ClipboardFixture, PastedImagesNeverPointAtOtherBytes)
{
    const auto red = embeddedImage(qRgb(255, 0, 0));
    const auto blue = embeddedImage(qRgb(0, 0, 255));
    const auto green = embeddedImage(qRgb(0, 255, 0));
    RivoraProject source = document->project();
    source.assetManifest = {red.entry, blue.entry};
    source.items[0].assetID = red.entry.sha256;
    source.items[1].assetID = blue.entry.sha256;
    open(source, {{red.entry.filename, red.bytes}, {blue.entry.filename, blue.bytes}});
    session->setSelection({uuid(10), uuid(11)});
    session->copySelection();

    // The target keeps other bytes under the red image's name, and already
    // holds the blue image under its digest.
    RivoraProject target = programtest::emptyProject();
    target.layers = {layer(5, QStringLiteral("Stage"), 0)};
    AssetManifestEntry blueEntry = blue.entry;
    target.assetManifest = {blueEntry};
    const QByteArray blueStored = blue.bytes;
    // The green bytes sit under the red image's file name with no manifest entry of their own. A
    // paste that looked only at the name would either take green for red or overwrite it.
    open(target, {{red.entry.filename, green.bytes}, {blue.entry.filename, blueStored}});
    session->paste(std::nullopt);
    ASSERT_EQ(undo.count(), 1);

    const EmbeddedAssetFiles& stored = document->embeddedAssets();
    // The document's own bytes stay where they were.
    EXPECT_EQ(stored.value(red.entry.filename), green.bytes);
    EXPECT_EQ(stored.value(blue.entry.filename), blueStored);
    // Only the missing image came along, under a name of its own.
    ASSERT_EQ(document->project().assetManifest.size(), 2);
    const AssetManifestEntry& added = document->project().assetManifest.last();
    EXPECT_EQ(added.sha256, red.entry.sha256);
    // The digest alone is already taken as a name, so the added file gets the suffix -2 before its
    // extension.
    EXPECT_EQ(added.filename, red.entry.sha256 + QStringLiteral("-2.png"));
    // The green bytes, the blue image already there, and the red one under its new name.
    EXPECT_EQ(stored.size(), 3);
    // The rule behind this test: the bytes found under an entry's file name must hash to that
    // entry's digest.
    for (const AssetManifestEntry& entry : document->project().assetManifest)
        EXPECT_EQ(sha256Hex(stored.value(entry.filename)), entry.sha256) << entry.filename.toStdString();
}

// ---- The context menu
// -------------------------------------------------------------------

namespace {

// A document window with an assembled editor, for tests that need menus without the window
// fixture. The preferences are passed in by reference and must be declared before this object, so
// that they outlive it.
struct MenuWindow {
    MenuWindow(const RivoraProject& project, Preferences& preferences)
    {
        window = new DocumentWindow(std::make_unique<RivoraDocument>(project, EmbeddedAssetFiles{}, false),
                                    std::nullopt, QStringLiteral("Untitled"), nullptr);
        editor = assembleEditor(*window, preferences, {.inspector = false});
    }
    // Deletes only the window; the editor is not deleted separately. Menus from menu() have to be
    // gone by then, which holds for a menu declared after its MenuWindow.
    ~MenuWindow() { delete window; }

    // Builds the menu for the given target without showing it. The caller owns the result, and its
    // submenus and actions go with it.
    std::unique_ptr<QMenu> menu(const CanvasContextTarget& target)
    {
        return std::unique_ptr<QMenu>(makeCanvasContextMenu(programtest::sessionOf(editor), target, editor));
    }

    DocumentWindow* window;
    EditorRootView* editor;
};

// Finds an entry by its exact title, or returns null. It looks only at the given menu's own
// entries, so an entry of a submenu needs that submenu passed in.
QAction* action(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title) return a;
    return nullptr;
}

// Lists the titles in order with "-" for a separator, so that one comparison covers wording, order
// and grouping.
QStringList titles(QMenu* menu)
{
    QStringList list;
    for (QAction* a : menu->actions())
        list.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

// Symbols 10 to 14 are on "Front" and 15 is on "Middle". 13 is locked, and 14 is locked and in a
// group, which gives the menu cases their different combinations.
RivoraProject menuProject()
{
    RivoraProject project = programtest::emptyProject();
    project.layers = {layer(1, QStringLiteral("Front"), 2), layer(2, QStringLiteral("Middle"), 1),
                      layer(3, QStringLiteral("Hidden"), 0, false)};
    project.items = {item(10, uuid(1), -2000, 0), item(11, uuid(1), 0, 0),     item(12, uuid(1), 2000, 0),
                     item(13, uuid(1), 0, 1000),  item(14, uuid(1), 0, -1000), item(15, uuid(2), 1000, 1000)};
    project.items[3].isLocked = true;
    project.items[4].isLocked = true;
    // Membership is recorded on both sides: the symbol names its group, and the group below lists
    // the symbol.
    project.items[4].groupID = uuid(90);
    project.groups = {PlotGroup{uuid(90), QStringLiteral("Group 1"), {uuid(14)}}};
    return project;
}

struct MenuCase {
    const char* name;
    QSet<QUuid> targets;
    // Enabled state of Cut, Copy, Duplicate, Delete, Group, Ungroup, the lock
    // item, Rotate, the flips, Move to Layer, Align, Distribute.
    std::array<bool, 13> enabled;
    // "Unlock" is expected only when the targets exist and all are locked; a mixed or empty choice
    // shows "Lock".
    const char* lockTitle;
};

} // namespace

// A paste of large content, through the canvas's own key, in a window.
struct LargePasteFixture : programtest::EditorWindowFixture {
    LargePasteFixture()
    {
        RivoraProject project = programtest::emptyProject();
        project.layers = {layer(1, QStringLiteral("Front"), 0)};
        project.items = {item(10, uuid(1), -2000, 0), item(11, uuid(1), 0, 0)};
        open(project);
        window->resize(1100, 700);
        window->show();
    }

    // The clipboard of the given symbols, grown past what is decoded at once
    // by a member the reader ignores.
    QByteArray contentOf(const QSet<QUuid>& ids, qsizetype padding)
    {
        const auto copy = SymbolClipboard::make(ids, window->document().project(), {}, false);
        QByteArray text = copy->encoded().value();
        // Takes off the closing brace, so that the padding can be added as a last member and the
        // object closed again. A padding of 0 still adds the member, with an empty string, and the
        // content stays small.
        text.chop(1);
        return text + ",\"padding\":\"" + QByteArray(padding, 'x') + "\"}";
    }
    static void putOnClipboard(const QByteArray& data)
    {
        auto* mime = new QMimeData;
        mime->setData(SymbolClipboard::pasteboardType(), data);
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    // Sends the paste key to the canvas view itself, so the test covers the way from the key to
    // the session as well.
    void pressPaste()
    {
        QTest::keyClick(&programtest::canvasOf(editor).view(), Qt::Key_V, Qt::ControlModifier);
    }
    qsizetype symbolCount() const { return window->document().project().items.size(); }

    // Four times the threshold, so the content is above it whatever the symbols themselves add.
    static constexpr qsizetype large = 4 * SymbolClipboardReader::backgroundThresholdBytes;
};

TEST_F(LargePasteFixture, ALargePasteDecodesWhileTheWindowGoesOn)
{
    putOnClipboard(contentOf({uuid(10)}, large));
    pressPaste();
    // The key returned before the content was decoded: the window's events
    // go on meanwhile, and the symbol arrives afterwards.
    EXPECT_TRUE(programtest::sessionOf(editor).isReadingPaste());
    EXPECT_EQ(symbolCount(), 2);
    // Runs the event loop while waiting, which lets the decoded content reach the session. The
    // limit of 60 seconds only matters if it does not arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !programtest::sessionOf(editor).isReadingPaste(); }, 60000));
    EXPECT_EQ(symbolCount(), 3);
    EXPECT_EQ(window->undoStack().undoText(), QStringLiteral("Paste Symbol"));
    EXPECT_EQ(programtest::sessionOf(editor).selection().size(), 1);
    support::saveScreenshot(*window, QStringLiteral("large-paste-done"));

    // Small content is pasted at once, as before.
    putOnClipboard(contentOf({uuid(11)}, 0));
    pressPaste();
    EXPECT_FALSE(programtest::sessionOf(editor).isReadingPaste());
    EXPECT_EQ(symbolCount(), 4);
}

TEST_F(LargePasteFixture, ANewerPasteDropsAnOlderOneStillDecoding)
{
    putOnClipboard(contentOf({uuid(10), uuid(11)}, large));
    pressPaste();
    ASSERT_TRUE(programtest::sessionOf(editor).isReadingPaste());
    putOnClipboard(contentOf({uuid(11)}, 0));
    pressPaste();
    // Two symbols to start with and one from the small paste. Had the older content with its two
    // symbols been pasted as well, there would be five.
    EXPECT_EQ(symbolCount(), 3);
    EXPECT_FALSE(programtest::sessionOf(editor).isReadingPaste());

    // Once the older decoding is over and its answer delivered, nothing more
    // has been pasted.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    // The end of the worker does not mean that its answer has been handled: that may still be
    // queued for this thread. Without these two calls the check below could pass simply because it
    // came too early.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(symbolCount(), 3);
    EXPECT_EQ(window->undoStack().count(), 1);
}

TEST(CanvasContextMenu, TheEmptyCanvasMenu)
{
    tarvelo::testing::TemporarySettings settings;
    const std::unique_ptr<Preferences> preferences = settings.make();
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    RivoraProject project = menuProject();
    project.stage.showGrid = true;
    MenuWindow w(project, *preferences);

    std::unique_ptr<QMenu> menu = w.menu(CanvasContextEmpty{StagePoint{500, 500}});
    EXPECT_EQ(titles(menu.get()), (QStringList{QStringLiteral("Paste"), QStringLiteral("Select All"),
                                               QStringLiteral("-"), QStringLiteral("Zoom to Fit"),
                                               QStringLiteral("Show Grid"), QStringLiteral("Snap to Grid")}));
    // The clipboard holds only text, so Paste is present but disabled.
    EXPECT_FALSE(action(menu.get(), QStringLiteral("Paste"))->isEnabled());
    EXPECT_TRUE(action(menu.get(), QStringLiteral("Select All"))->isEnabled());
    EXPECT_TRUE(action(menu.get(), QStringLiteral("Show Grid"))->isChecked());
    EXPECT_TRUE(action(menu.get(), QStringLiteral("Snap to Grid"))->isChecked());
    EXPECT_FALSE(action(menu.get(), QStringLiteral("Zoom to Fit"))->isChecked());

    // Paste from the empty canvas centres on the clicked point.
    programtest::sessionOf(w.editor).setSelection({uuid(11)});
    programtest::sessionOf(w.editor).copySelection();
    menu = w.menu(CanvasContextEmpty{StagePoint{500, 500}});
    ASSERT_TRUE(action(menu.get(), QStringLiteral("Paste"))->isEnabled());
    action(menu.get(), QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Paste Symbol"));
    // The paste leaves its symbol selected, and the next line finds the same id at the end of the
    // item list.
    const QUuid pasted = *programtest::sessionOf(w.editor).selection().begin();
    EXPECT_EQ(w.window->document().project().items.last().id, pasted);
    // A single symbol is its own centre, so its position is the clicked point itself.
    EXPECT_EQ(w.window->document().project().items.last().position, (StagePoint{500, 500}));

    // The grid items act and are undoable or not as they should be.
    menu = w.menu(CanvasContextEmpty{std::nullopt});
    action(menu.get(), QStringLiteral("Show Grid"))->trigger();
    // The title names what the step did: the grid was shown, so choosing the entry hid it.
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Hide Grid"));
    // Snapping is a setting of the session and not part of the document, so switching it must
    // leave the step count as it is.
    const int steps = w.window->undoStack().count();
    action(menu.get(), QStringLiteral("Snap to Grid"))->trigger();
    EXPECT_FALSE(programtest::sessionOf(w.editor).isGridLockingEnabled());
    EXPECT_EQ(w.window->undoStack().count(), steps);
    menu = w.menu(CanvasContextEmpty{std::nullopt});
    EXPECT_FALSE(action(menu.get(), QStringLiteral("Show Grid"))->isChecked());
    EXPECT_FALSE(action(menu.get(), QStringLiteral("Snap to Grid"))->isChecked());

    // Without symbols there is nothing to select.
    RivoraProject empty = menuProject();
    empty.items.clear();
    empty.groups.clear();
    // Declared after menu, so it would be destroyed before it. That is why the menu has to be
    // reset by hand at the end of this test.
    MenuWindow blank(empty, *preferences);
    menu = blank.menu(CanvasContextEmpty{std::nullopt});
    EXPECT_FALSE(action(menu.get(), QStringLiteral("Select All"))->isEnabled());
    EXPECT_TRUE(action(menu.get(), QStringLiteral("Zoom to Fit"))->isEnabled());
    menu.reset(); // before the window that made it
}

class SymbolMenus : public ::testing::TestWithParam<MenuCase> {};

TEST_P(SymbolMenus, EnableWhatTheTargetsAllow)
{
    tarvelo::testing::TemporarySettings settings;
    const std::unique_ptr<Preferences> preferences = settings.make();
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    MenuWindow w(menuProject(), *preferences);
    const MenuCase& c = GetParam();
    // No selection is set in the session, so the states checked here follow from the targets
    // handed over.
    std::unique_ptr<QMenu> menu = w.menu(CanvasContextItems{c.targets});
    const QString lock = QString::fromLatin1(c.lockTitle);
    EXPECT_EQ(
        titles(menu.get()),
        (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                     QStringLiteral("Duplicate"), QStringLiteral("Delete"), QStringLiteral("-"),
                     QStringLiteral("Group"), QStringLiteral("Ungroup"), lock, QStringLiteral("-"),
                     QStringLiteral("Rotate 90°"), QStringLiteral("Flip Horizontal"),
                     QStringLiteral("Flip Vertical"), QStringLiteral("-"), QStringLiteral("Move to Layer"),
                     QStringLiteral("Align"), QStringLiteral("Distribute")}));
    // Same order as the enabled array of MenuCase, which is read by index. Paste is left out
    // because it depends on the clipboard and not on the targets, and is checked separately.
    const QStringList checked{QStringLiteral("Cut"),
                              QStringLiteral("Copy"),
                              QStringLiteral("Duplicate"),
                              QStringLiteral("Delete"),
                              QStringLiteral("Group"),
                              QStringLiteral("Ungroup"),
                              lock,
                              QStringLiteral("Rotate 90°"),
                              QStringLiteral("Flip Horizontal"),
                              QStringLiteral("Flip Vertical"),
                              QStringLiteral("Move to Layer"),
                              QStringLiteral("Align"),
                              QStringLiteral("Distribute")};
    for (qsizetype i = 0; i < checked.size(); ++i)
        EXPECT_EQ(action(menu.get(), checked[i])->isEnabled(), c.enabled[size_t(i)])
            << checked[i].toStdString();
    EXPECT_FALSE(action(menu.get(), QStringLiteral("Paste"))->isEnabled());
    // Ordinary commands must carry no check mark. The lock entry and the entries that open
    // submenus are not covered by this check.
    for (QAction* a : menu->actions()) {
        if (!a->menu() && a->text() != lock) {
            EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
        }
    }
}

// The rows show how locked symbols count. One editable symbol enables the edits, two add Group and
// Align, three add Distribute. Symbol 10 with the locked 13 gives the same row as 10 alone, so
// locked ones do not count towards these numbers. Locked symbols alone can still be copied and
// unlocked, and ungrouped if they are in a group. An id that no longer exists disables all of the
// entries listed.
INSTANTIATE_TEST_SUITE_P(
    CanvasContextMenu, SymbolMenus,
    ::testing::Values(
        MenuCase{"oneEditable",
                 {uuid(10)},
                 {true, true, true, true, false, false, true, true, true, true, true, false, false},
                 "Lock"},
        MenuCase{"twoEditable",
                 {uuid(10), uuid(11)},
                 {true, true, true, true, true, false, true, true, true, true, true, true, false},
                 "Lock"},
        MenuCase{"threeEditable",
                 {uuid(10), uuid(11), uuid(12)},
                 {true, true, true, true, true, false, true, true, true, true, true, true, true},
                 "Lock"},
        MenuCase{"oneLocked",
                 {uuid(13)},
                 {false, true, false, false, false, false, true, false, false, false, false, false, false},
                 "Unlock"},
        MenuCase{"lockedAndUnlocked",
                 {uuid(10), uuid(13)},
                 {true, true, true, true, false, false, true, true, true, true, true, false, false},
                 "Lock"},
        MenuCase{"lockedInAGroup",
                 {uuid(14)},
                 {false, true, false, false, false, true, true, false, false, false, false, false, false},
                 "Unlock"},
        MenuCase{"severalLayers",
                 {uuid(10), uuid(15)},
                 {true, true, true, true, true, false, true, true, true, true, true, true, false},
                 "Lock"},
        MenuCase{"vanishedSymbols",
                 {uuid(77)},
                 {false, false, false, false, false, false, false, false, false, false, false, false, false},
                 "Lock"}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST(CanvasContextMenu, MoveToLayerMarksTheLayerHoldingAllTargets)
{
    tarvelo::testing::TemporarySettings settings;
    const std::unique_ptr<Preferences> preferences = settings.make();
    MenuWindow w(menuProject(), *preferences);

    std::unique_ptr<QMenu> menu = w.menu(CanvasContextItems{{uuid(10), uuid(11)}});
    // The submenu belongs to its menu. Replacing the menu below destroys it, so the pointer has to
    // be fetched again before further use.
    QMenu* layers = action(menu.get(), QStringLiteral("Move to Layer"))->menu();
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(titles(layers),
              (QStringList{QStringLiteral("Front"), QStringLiteral("Middle"), QStringLiteral("Hidden")}));
    QAction* front = action(layers, QStringLiteral("Front"));
    EXPECT_TRUE(front->isChecked());
    // Both targets are already on "Front", so moving them there would change nothing. The hidden
    // layer remains a valid destination.
    EXPECT_FALSE(front->isEnabled());
    EXPECT_TRUE(action(layers, QStringLiteral("Middle"))->isEnabled());
    EXPECT_TRUE(action(layers, QStringLiteral("Hidden"))->isEnabled());

    menu = w.menu(CanvasContextItems{{uuid(10), uuid(15)}});
    layers = action(menu.get(), QStringLiteral("Move to Layer"))->menu();
    // Symbols 10 and 15 are on different layers, so no layer holds them all: none is marked and
    // each can be chosen.
    for (QAction* a : layers->actions()) {
        EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }

    // Choosing acts on the selection as it is then.
    programtest::sessionOf(w.editor).setSelection({uuid(10), uuid(15)});
    action(layers, QStringLiteral("Middle"))->trigger();
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Move to Layer"));
    // Symbol 10 is first in the list and came from "Front". Symbol 15 was on "Middle" from the
    // start, so only 10 shows that the move happened.
    EXPECT_EQ(w.window->document().project().items.at(0).layerID, uuid(2));

    // The align and distribute submenus hold every arrangement.
    menu = w.menu(CanvasContextItems{{uuid(10), uuid(11), uuid(12)}});
    EXPECT_EQ(titles(action(menu.get(), QStringLiteral("Align"))->menu()),
              (QStringList{QStringLiteral("Left"), QStringLiteral("Horizontal Centers"),
                           QStringLiteral("Right"), QStringLiteral("-"), QStringLiteral("Top"),
                           QStringLiteral("Vertical Centers"), QStringLiteral("Bottom")}));
    EXPECT_EQ(titles(action(menu.get(), QStringLiteral("Distribute"))->menu()),
              (QStringList{QStringLiteral("Horizontally"), QStringLiteral("Vertically")}));
    // The menu was built for these targets, but its commands work on the session's selection, so
    // that has to be set before one is triggered.
    programtest::sessionOf(w.editor).setSelection({uuid(10), uuid(11), uuid(12)});
    action(action(menu.get(), QStringLiteral("Align"))->menu(), QStringLiteral("Left"))->trigger();
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Arrange Symbols"));
}

TEST(CanvasContextMenu, ChoosingLockWithMixedTargetsLocksAll)
{
    tarvelo::testing::TemporarySettings settings;
    const std::unique_ptr<Preferences> preferences = settings.make();
    MenuWindow w(menuProject(), *preferences);
    programtest::sessionOf(w.editor).setSelection({uuid(10), uuid(13)});
    std::unique_ptr<QMenu> menu = w.menu(CanvasContextItems{{uuid(10), uuid(13)}});
    action(menu.get(), QStringLiteral("Lock"))->trigger();
    // Symbol 13 was locked before, yet the title is plural: the command locks the whole selection
    // and does not flip each symbol's state.
    EXPECT_EQ(w.window->undoStack().undoText(), QStringLiteral("Lock Symbols"));
    // With both symbols locked, a new menu offers "Unlock". action() returns null if that title is
    // missing.
    menu = w.menu(CanvasContextItems{{uuid(10), uuid(13)}});
    EXPECT_NE(action(menu.get(), QStringLiteral("Unlock")), nullptr);
}

TEST(CanvasContextMenu, ARightClickOnTheCanvasAsksTheEditor)
{
    tarvelo::testing::TemporarySettings settings;
    const std::unique_ptr<Preferences> preferences = settings.make();
    MenuWindow w(menuProject(), *preferences);
    w.window->resize(1440, 900);
    w.window->show();
    // Lets the pending show and resize events take effect, so that the view has its real size
    // before a point in it is looked up.
    QApplication::processEvents();

    // Beside the stage: the empty-canvas menu, pasting at the default place.
    std::unique_ptr<QMenu> menu(programtest::canvasOf(w.editor).view().contextMenuAt(QPointF(4, 200)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Paste"));
    // The menu is never popped up, so it is given its proper size here before the picture is
    // taken.
    menu->adjustSize();
    tarvelo::testing::saveScreenshot(*menu, QStringLiteral("canvas-context-menu-empty"));

    programtest::sessionOf(w.editor).setSelection({uuid(10), uuid(11), uuid(12)});
    menu = w.menu(CanvasContextItems{programtest::sessionOf(w.editor).selection()});
    menu->adjustSize();
    tarvelo::testing::saveScreenshot(*menu, QStringLiteral("canvas-context-menu-symbols"));
    QMenu* layers = action(menu.get(), QStringLiteral("Move to Layer"))->menu();
    layers->adjustSize();
    tarvelo::testing::saveScreenshot(*layers, QStringLiteral("canvas-context-menu-layers"));
}
