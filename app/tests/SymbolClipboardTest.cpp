/*
 * Checks how chosen symbols of a project become a clipboard value, how that value travels as JSON,
 * and what is refused on the way back. The tests build on one small project: they pass a set of
 * ids to make, then compare the result directly, send it through encoded and decode, or place it
 * on the system clipboard and read it again. The decoding tests instead spoil a valid text in one
 * respect and expect either a value or nothing. Tests on the system clipboard start from known
 * text, so both a replacement and an untouched clipboard can be told apart. The last tests cover
 * cutting, which pairs the written clipboard with a delete command, and the list of images a
 * target project still needs.
 */
#include "ClipboardFixtures.h"

#include "editing/SymbolClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace rivora;
using namespace tarvelo;
using programtest::embeddedImage;
using programtest::item;
using programtest::layer;
using programtest::uuid;

namespace {

// These numbers must agree with the first arguments given to layer() in fixture(), since items
// find their layer by this id.
const QUuid openLayer = uuid(1);
const QUuid hiddenLayer = uuid(2);
const QUuid lockedLayer = uuid(3);

// The asset map is keyed by the manifest entry's filename. The two images stay here as well, so
// tests can compare entries and bytes with what a clipboard carries.
struct Fixture {
    RivoraProject project;
    EmbeddedAssetFiles assets;
    programtest::EmbeddedImage red = embeddedImage(qRgb(255, 0, 0));
    programtest::EmbeddedImage green = embeddedImage(qRgb(0, 255, 0));
};

// Three layers; two symbols showing the red image, one the green one, one a
// built-in symbol; rows linked to copied, other and no symbols.
Fixture fixture()
{
    Fixture f;
    f.project = programtest::emptyProject();
    // The trailing flags set the second layer hidden and the third locked. Symbols on those two
    // layers must not be taken, even when their ids are selected.
    f.project.layers = {layer(1, "Open", 0), layer(2, "Hidden", 1, false), layer(3, "Locked", 2, true, true)};
    PlotItem red1 = item(10, openLayer, 0, 0);
    red1.kind = PlotItemKind::custom;
    red1.assetID = f.red.entry.sha256;
    // Copied only after kind and assetID are set, so both symbols refer to the same image and
    // differ in id and position alone.
    PlotItem red2 = red1;
    red2.id = uuid(11);
    red2.position = {800, 0};
    PlotItem green = item(12, openLayer, 0, 900);
    green.kind = PlotItemKind::custom;
    green.assetID = f.green.entry.sha256;
    PlotItem builtIn = item(13, openLayer, -900, 0);
    // The symbol itself is locked while its layer is open. That separates the two operations: a
    // copy takes it, a cut leaves it.
    builtIn.isLocked = true;
    // The order of this list matters, because the expected results are written in project order:
    // 10, 11, 12, 13.
    f.project.items = {red1, red2, green, builtIn, item(14, hiddenLayer, 0, 0), item(15, lockedLayer, 0, 0)};
    f.project.assetManifest = {f.red.entry, f.green.entry};
    f.assets = {{f.red.entry.filename, f.red.bytes}, {f.green.entry.filename, f.green.bytes}};
    // Row 41 has no symbol, and row 43 belongs to symbol 14 on the hidden layer. Both must stay
    // behind when the other rows follow their symbols.
    f.project.inputs = {programtest::inputRow(40, uuid(10), 1), programtest::inputRow(41, std::nullopt, 2),
                        programtest::inputRow(42, uuid(12), 3), programtest::inputRow(43, uuid(14), 4)};
    // No symbol has the id 99, so mix row 51 stands for a link that leads nowhere.
    f.project.monitorMixes = {programtest::mixRow(50, uuid(13), 1), programtest::mixRow(51, uuid(99), 2)};
    f.project.equipmentRequirements = {programtest::equipmentRow(60, uuid(11), 3)};
    return f;
}

// Keeps the order of the list, so a comparison with the result checks order as well as membership.
QList<QUuid> ids(const QList<PlotItem>& items)
{
    QList<QUuid> result;
    for (const PlotItem& i : items)
        result.append(i.id);
    return result;
}

// A template because inputs, monitor mixes and equipment are lists of different row types; an id
// member is all it needs.
template <class Row> QList<QUuid> rowIDs(const QList<Row>& rows)
{
    QList<QUuid> result;
    for (const Row& r : rows)
        result.append(r.id);
    return result;
}

// Text that is not a JSON object gives an empty object here, not an error. Member order is lost
// too, so a test of order has to look at the raw text.
QJsonObject parsed(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// QJsonObject keeps its keys sorted, so the members come out alphabetically, with assetManifest
// ahead of items. The readable cases built this way therefore also show that decode accepts
// members outside the declared order.
QByteArray textOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The coded form of a small valid clipboard, to be spoiled by the tests.
QJsonObject validObject()
{
    // Both optionals are dereferenced unchecked, so symbols 10, 12 and 13 must remain selectable
    // and encodable in the fixture.
    const Fixture f = fixture();
    return parsed(
        *SymbolClipboard::make({uuid(10), uuid(12), uuid(13)}, f.project, f.assets, false)->encoded());
}

TEST(SymbolClipboard, TakesSelectableSymbolsTheirRowsAndTheirCustomImages)
{
    const Fixture f = fixture();
    // Selects the symbols on the hidden and locked layers too, so their absence below comes from
    // make's own filtering.
    const QSet<QUuid> all{uuid(10), uuid(11), uuid(12), uuid(13), uuid(14), uuid(15)};
    const auto copy = SymbolClipboard::make(all, f.project, f.assets, false);
    ASSERT_TRUE(copy);
    // The selection is a set without order, so this sequence can only come from the project's item
    // list.
    EXPECT_EQ(ids(copy->items), (QList<QUuid>{uuid(10), uuid(11), uuid(12), uuid(13)}));
    EXPECT_TRUE(copy->items[3].isLocked); // a copy keeps locked symbols locked
    EXPECT_EQ(rowIDs(copy->inputs), (QList<QUuid>{uuid(40), uuid(42)}));
    EXPECT_EQ(rowIDs(copy->monitorMixes), QList<QUuid>{uuid(50)});
    EXPECT_EQ(rowIDs(copy->equipment), QList<QUuid>{uuid(60)});
    // Symbols 10 and 11 share the red image, yet its entry appears once, and entries follow the
    // order of the manifest.
    EXPECT_EQ(copy->assetManifest, (QList<AssetManifestEntry>{f.red.entry, f.green.entry}));
    EXPECT_EQ(copy->assets, f.assets);
    EXPECT_FALSE(copy->isCut);

    // Two symbols on one image carry it once; a built-in symbol carries none.
    const auto reds = SymbolClipboard::make({uuid(10), uuid(11)}, f.project, f.assets, false);
    ASSERT_TRUE(reds);
    EXPECT_EQ(reds->assetManifest, QList<AssetManifestEntry>{f.red.entry});
    EXPECT_EQ(reds->assets.keys(), QList<QString>{f.red.entry.filename});
    const auto builtIn = SymbolClipboard::make({uuid(13)}, f.project, f.assets, false);
    ASSERT_TRUE(builtIn);
    EXPECT_TRUE(builtIn->assetManifest.isEmpty());
    EXPECT_TRUE(builtIn->assets.isEmpty());

    // A manifest entry whose bytes are missing still comes along.
    const auto withoutBytes = SymbolClipboard::make({uuid(12)}, f.project, {}, false);
    // The empty map passed above removes the bytes but not the manifest entry, so a missing image
    // does not make the copy fail.
    ASSERT_TRUE(withoutBytes);
    EXPECT_EQ(withoutBytes->assetManifest, QList<AssetManifestEntry>{f.green.entry});
    EXPECT_TRUE(withoutBytes->assets.isEmpty());
}

TEST(SymbolClipboard, CutLeavesLockedSymbolsOutAndNothingQualifyingGivesNoClipboard)
{
    const Fixture f = fixture();
    const auto cut = SymbolClipboard::make({uuid(10), uuid(13)}, f.project, f.assets, true);
    ASSERT_TRUE(cut);
    // Symbol 13 was selected as well, but it is locked, and a cut would have to delete it.
    EXPECT_EQ(ids(cut->items), QList<QUuid>{uuid(10)});
    EXPECT_TRUE(cut->isCut);

    // Four ways to end up with nothing: only a locked symbol in a cut, only symbols on closed
    // layers, an empty selection, and an id the project does not have. The result is an empty
    // optional, not a clipboard without symbols.
    EXPECT_FALSE(SymbolClipboard::make({uuid(13)}, f.project, f.assets, true));
    EXPECT_FALSE(SymbolClipboard::make({uuid(14), uuid(15)}, f.project, f.assets, false));
    EXPECT_FALSE(SymbolClipboard::make({}, f.project, f.assets, false));
    EXPECT_FALSE(SymbolClipboard::make({uuid(99)}, f.project, f.assets, false));
}

TEST(SymbolClipboard, WritesCompactMembersInDeclaredOrderAndReadsThemBackEqual)
{
    const Fixture f = fixture();
    for (const bool isCut : {false, true}) {
        const auto clipboard =
            SymbolClipboard::make({uuid(10), uuid(11), uuid(12), uuid(13)}, f.project, f.assets, isCut);
        ASSERT_TRUE(clipboard);
        const QByteArray text = *clipboard->encoded();
        EXPECT_FALSE(text.contains('\n'));
        // Searched in the raw bytes because a parsed object would sort the keys. A member that is
        // absent gives -1, which fails the check against its predecessor.
        const QList<qsizetype> positions{text.indexOf("\"items\":"),         text.indexOf("\"inputs\":"),
                                         text.indexOf("\"monitorMixes\":"),  text.indexOf("\"equipment\":"),
                                         text.indexOf("\"assetManifest\":"), text.indexOf("\"assets\":"),
                                         text.indexOf("\"isCut\":")};
        // Position 1 is directly behind the opening brace, so items is the first member and no
        // space comes before it.
        EXPECT_EQ(positions[0], 1);
        for (qsizetype i = 1; i < positions.size(); ++i)
            EXPECT_GT(positions[i], positions[i - 1]);
        // Images are standard, padded Base64.
        const QJsonObject assets = parsed(text).value("assets").toObject();
        EXPECT_EQ(assets.value(f.red.entry.filename).toString(), QString::fromLatin1(f.red.bytes.toBase64()));

        const auto decoded = SymbolClipboard::decode(text);
        ASSERT_TRUE(decoded);
        // Compares the whole value, so the rows, images and cut flag have to survive the round
        // trip along with the symbols.
        EXPECT_EQ(*decoded, *clipboard);
    }
}

TEST(SymbolClipboard, ContentThatIsNotOursOrBreaksALimitReadsAsNothing)
{
    const programtest::EmbeddedImage red = embeddedImage(qRgb(255, 0, 0));
    // Blue is not part of the fixture. Its digest and filename serve as well-formed names that do
    // not fit the red bytes.
    const programtest::EmbeddedImage blue = embeddedImage(qRgb(0, 0, 255));
    const QString redBase64 = QString::fromLatin1(red.bytes.toBase64());

    // These helpers take the object by value, so a case can spoil its own copy while the shared
    // valid object stays intact for the next one. They can be nested to change two members at
    // once.
    const auto withAssets = [](QJsonObject o, const QJsonObject& assets) {
        o.insert("assets", assets);
        return o;
    };
    const auto withManifest = [](QJsonObject o, const AssetManifestEntry& entry) {
        o.insert("assetManifest", QJsonArray{encodeJson(entry)});
        return o;
    };
    const auto without = [](QJsonObject o, const char* key) {
        o.remove(QLatin1String(key));
        return o;
    };
    const auto with = [](QJsonObject o, const char* key, const QJsonValue& value) {
        o.insert(QLatin1String(key), value);
        return o;
    };
    // Encodes one symbol and changes only the id in the copies, from uuid(1000) upwards. The
    // symbols stay distinct, so the cases at the count limit differ in number and not through
    // duplicate ids.
    const auto items = [](int count) {
        QJsonArray array;
        const QJsonValue one = encodeJson(item(1, openLayer, 0, 0), JsonDateStyle::secondsSinceReferenceDate);
        for (int i = 0; i < count; ++i) {
            QJsonObject copy = one.toObject();
            copy.insert("id", uuidText(uuid(1000 + i)));
            array.append(copy);
        }
        return array;
    };
    const QJsonObject valid = validObject();
    // The filename remains that of the red image while the digest is blue's. Such an entry is
    // refused when the red bytes are present, but accepted when there are no bytes to contradict
    // it.
    AssetManifestEntry renamed = red.entry;
    renamed.sha256 = blue.entry.sha256; // bytes named by another digest

    struct Case {
        const char* name;
        QByteArray text;
        bool readable;
    };
    // The red image with its first Base64 character written as a \u escape.
    const QByteArray escapedImage = "{\"" + red.entry.filename.toLatin1() + "\":\"\\u00" +
                                    QByteArray::number(redBase64.at(0).unicode(), 16) +
                                    redBase64.mid(1).toLatin1() + "\"}";
    const auto withRawAssets = [&](const QByteArray& assets) {
        QByteArray text = textOf(without(valid, "assets"));
        text.chop(1);
        return text + ",\"assets\":" + assets + "}";
    };
    // Several cases isolate one rule. The spaces and line breaks put into the Base64 come in
    // fours, and the inner padding is four characters long, so the length stays a multiple of four
    // and a length check alone would not catch them. The nested junk holds closing brackets and an
    // escaped quote inside a string, which must not count as structure. A text without
    // minimumReaderVersion reads the same as one with version 1; version 2, a string or a fraction
    // is refused.
    const QList<Case> cases = {
        {"valid", textOf(valid), true},
        {"valid, indented", QJsonDocument(valid).toJson(QJsonDocument::Indented), true},
        {"an image written with escapes", withRawAssets(escapedImage), true},
        {"assets with spaces",
         withRawAssets(" { \"" + red.entry.filename.toLatin1() + "\" : \"" + redBase64.toLatin1() + "\" } "),
         true},
        {"no images", withRawAssets("{}"), true},
        {"assets as an array", withRawAssets("[]"), false},
        {"assets holding an object", withRawAssets("{\"a.png\":{}}"), false},
        {"assets not closed",
         withRawAssets("{\"" + red.entry.filename.toLatin1() + "\":\"" + redBase64.toLatin1() + "\""), false},
        {"text after the object", textOf(valid) + "x", false},
        {"two objects", textOf(valid) + textOf(valid), false},
        {"cut short", textOf(valid).chopped(1), false},
        {"an unterminated string", "{\"items\":\"", false},
        {"not JSON", "{\"items\": [", false},
        {"an array", "[]", false},
        {"empty", "", false},
        {"missing items", textOf(without(valid, "items")), false},
        {"missing inputs", textOf(without(valid, "inputs")), false},
        {"missing monitorMixes", textOf(without(valid, "monitorMixes")), false},
        {"missing equipment", textOf(without(valid, "equipment")), false},
        {"missing assetManifest", textOf(without(valid, "assetManifest")), false},
        {"missing assets", textOf(without(valid, "assets")), false},
        {"missing isCut", textOf(without(valid, "isCut")), false},
        {"isCut of the wrong type", textOf(with(valid, "isCut", "yes")), false},
        {"items of the wrong type", textOf(with(valid, "items", QJsonObject{})), false},
        {"an item missing a key", textOf(with(valid, "items", QJsonArray{QJsonObject{{"id", "x"}}})), false},
        {"an extra member", textOf(with(valid, "note", "from elsewhere")), true},
        {"no symbols", textOf(with(valid, "items", QJsonArray{})), false},
        {"no symbols but rows",
         textOf(with(with(valid, "items", QJsonArray{}), "inputs",
                     QJsonArray{encodeJson(programtest::inputRow(40, uuid(1), 1))})),
         false},
        {"10,000 symbols", textOf(with(valid, "items", items(10'000))), true},
        {"10,001 symbols", textOf(with(valid, "items", items(10'001))), false},
        {"same reader version", textOf(with(valid, "minimumReaderVersion", 1)), true},
        {"newer reader version", textOf(with(valid, "minimumReaderVersion", 2)), false},
        {"reader version not a number", textOf(with(valid, "minimumReaderVersion", "1")), false},
        {"reader version a fraction", textOf(with(valid, "minimumReaderVersion", 1.5)), false},
        {"an image under its digest", textOf(withAssets(valid, {{red.entry.filename, redBase64}})), true},
        {"a forged digest", textOf(withAssets(valid, {{blue.entry.filename, redBase64}})), false},
        {"an upper-case digest", textOf(withAssets(valid, {{red.entry.filename.toUpper(), redBase64}})),
         false},
        {"a name without extension", textOf(withAssets(valid, {{red.entry.sha256, redBase64}})), false},
        {"a path", textOf(withAssets(valid, {{"../" + red.entry.filename, redBase64}})), false},
        {"an extension with a slash", textOf(withAssets(valid, {{red.entry.sha256 + ".p/g", redBase64}})),
         false},
        {"a plain name", textOf(withAssets(valid, {{"stage.png", redBase64}})), false},
        {"unpadded Base64", textOf(withAssets(valid, {{red.entry.filename, redBase64.chopped(1)}})), false},
        {"not Base64", textOf(withAssets(valid, {{red.entry.filename, "!!!!"}})), false},
        {"Base64 with spaces",
         textOf(withAssets(valid, {{red.entry.filename, redBase64.left(4) + "    " + redBase64.mid(4)}})),
         false},
        {"Base64 with padding inside", textOf(withAssets(valid, {{red.entry.filename, "QQ==" + redBase64}})),
         false},
        {"Base64 with a raw line break",
         withRawAssets("{\"" + red.entry.filename.toLatin1() + "\":\"" + redBase64.left(4).toLatin1() +
                       "\n\n\n\n" + redBase64.mid(4).toLatin1() + "\"}"),
         false},
        {"image bytes not text", textOf(withAssets(valid, {{red.entry.filename, 7}})), false},
        {"a manifest entry matching its image",
         textOf(withManifest(withAssets(valid, {{red.entry.filename, redBase64}}), red.entry)), true},
        {"a manifest entry naming other bytes",
         textOf(withManifest(withAssets(valid, {{red.entry.filename, redBase64}}), renamed)), false},
        {"a manifest entry without bytes", textOf(withManifest(withAssets(valid, {}), renamed)), true},
        {"a member name written with escapes", textOf(valid).replace("\"items\":", "\"\\u0069tems\":"), true},
        {"the symbols twice", withRawAssets("{}").chopped(1) + ",\"items\":[]}", false},
        {"an ignored member of nested junk",
         withRawAssets("{}").chopped(1) + ",\"note\":[{\"a\":[1,2,{\"b\":\"]}\\\"\"}]},true,null,-1.5e3]}",
         true},
        {"an ignored member with brackets that do not match",
         withRawAssets("{}").chopped(1) + ",\"note\":[}]}", false},
        {"an ignored member nested past the parser's depth",
         withRawAssets("{}").chopped(1) + ",\"note\":" + QByteArray(1025, '[') + QByteArray(1025, ']') + "}",
         false},
        {"an ignored member nested to the parser's depth",
         withRawAssets("{}").chopped(1) + ",\"note\":" + QByteArray(1024, '[') + QByteArray(1024, ']') + "}",
         true},
        {"a symbol that is not an object", textOf(with(valid, "items", QJsonArray{1})), false},
    };
    // Uses EXPECT and prints the case name, so one failing case does not hide the ones after it.
    for (const Case& c : cases)
        EXPECT_EQ(SymbolClipboard::decode(c.text).has_value(), c.readable) << c.name;
}

TEST(SymbolClipboard, SizeLimitHoldsAtItsEdgeBeforeAnyParsing)
{
    QByteArray text = textOf(validObject());
    // Spaces after the object are insignificant in JSON, so the text grows to exactly the limit
    // and stays valid.
    text.append(QByteArray(SymbolClipboard::maximumDataBytes - text.size(), ' '));
    // Spells the number out, so a change to the constant is noticed here and does not just move
    // the edge along with the test.
    ASSERT_EQ(text.size(), 150'000'000);
    EXPECT_TRUE(SymbolClipboard::decode(text));
    text.append(' ');
    // At 150,000,001 bytes the content is the same JSON as before, so only the size can be the
    // reason for the refusal.
    EXPECT_FALSE(SymbolClipboard::decode(text));
}

// The clipboard belongs to the application object, which has to exist before a test of this class
// is constructed. Its content outlives a single test, so SetUp puts known text there first.
class SystemClipboard : public ::testing::Test {
protected:
    QClipboard* clipboard = QGuiApplication::clipboard();
    void SetUp() override { clipboard->setText(QStringLiteral("earlier text")); }
};

TEST_F(SystemClipboard, WriteReplacesTheContentWithOurTypeAlone)
{
    const Fixture f = fixture();
    // Plain text alone is neither offered for pasting nor readable.
    EXPECT_FALSE(SymbolClipboard::canPaste(clipboard));
    EXPECT_FALSE(SymbolClipboard::read(clipboard));

    const auto copy = SymbolClipboard::make({uuid(10), uuid(12)}, f.project, f.assets, false);
    ASSERT_TRUE(copy->write(clipboard));
    EXPECT_TRUE(SymbolClipboard::canPaste(clipboard));
    // An exact comparison of the formats: a text version beside our own type would fail here, and
    // so would the earlier text if it were left over.
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{SymbolClipboard::pasteboardType()});
    EXPECT_TRUE(clipboard->text().isEmpty());
    const auto read = SymbolClipboard::read(clipboard);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *copy);

    // Our type with content that is not ours: offered, but reads as nothing.
    auto* mime = new QMimeData;
    mime->setData(SymbolClipboard::pasteboardType(), "{}");
    // The clipboard takes ownership of the mime data, so the test must not delete it. The content
    // {} lacks the required members: canPaste goes by the type being present, while read has to
    // decode the content.
    clipboard->setMimeData(mime);
    EXPECT_TRUE(SymbolClipboard::canPaste(clipboard));
    EXPECT_FALSE(SymbolClipboard::read(clipboard));
}

// A copy is offered and written out only when asked for: what a paste reads
// is byte for byte what writing it at once gives.
TEST_F(SystemClipboard, AnOfferedCopyReadsByteForByteAsAWrittenOne)
{
    Fixture f = fixture();
    // Every symbol selectable and selected: all come, in project order.
    f.project.items.removeIf([](const PlotItem& item) { return item.id != uuid(10) && item.id != uuid(12); });
    const auto copy = SymbolClipboard::make({uuid(10), uuid(12)}, f.project, f.assets, false);
    ASSERT_TRUE(copy);
    // With the other symbols removed from the project, the copied list must equal the project's
    // own list in content and order.
    EXPECT_EQ(copy->items, f.project.items);
    // Encoded before the offer, to have bytes to compare with those the clipboard hands out later.
    const std::optional<QByteArray> written = copy->encoded();
    ASSERT_TRUE(written);

    copy->offer(clipboard);
    EXPECT_TRUE(SymbolClipboard::canPaste(clipboard));
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{SymbolClipboard::pasteboardType()});
    EXPECT_TRUE(clipboard->text().isEmpty());
    // Compares the raw bytes before decoding, since two texts with different spacing or member
    // order could still decode to equal values.
    EXPECT_EQ(SymbolClipboard::data(clipboard), written);
    const auto read = SymbolClipboard::read(clipboard);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *copy);
}

TEST_F(SystemClipboard, AValueThatCannotBeWrittenLeavesTheClipboardAsItWas)
{
    Fixture f = fixture();
    // JSON has no notation for NaN. The value passes through make unnoticed and only stops at
    // encoding, so callers must expect a failure there even when they hold a clipboard value.
    f.project.items[0].position.x = std::numeric_limits<double>::quiet_NaN();
    const auto copy = SymbolClipboard::make({uuid(10)}, f.project, f.assets, false);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->encoded());
    EXPECT_FALSE(copy->write(clipboard));
    // The text from SetUp is still there, so a failed write must not clear the clipboard first.
    EXPECT_EQ(clipboard->text(), QStringLiteral("earlier text"));
}

TEST_F(SystemClipboard, CutDeletesOnlyWhatItWroteAndNothingWhenTheWriteFails)
{
    Fixture f = fixture();
    const auto cut = cutToClipboard({uuid(10), uuid(13)}, f.project, f.assets, clipboard);
    ASSERT_TRUE(cut);
    // Symbol 13 was selected but is locked. The returned ids, the delete command and the clipboard
    // content all have to name symbol 10 alone, or a symbol could be deleted without having been
    // saved.
    EXPECT_EQ(cut->itemIDs, QSet<QUuid>{uuid(10)});
    EXPECT_EQ(cut->actionName, QStringLiteral("Cut Symbol"));
    // The command holds one of several kinds, and this asks for the delete kind. The pointer is
    // checked before its ids are read.
    const auto* deletion = cut->command.as<DocumentCommand::DeleteItems>();
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->itemIDs, QSet<QUuid>{uuid(10)});
    const auto written = SymbolClipboard::read(clipboard);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->isCut);
    EXPECT_EQ(ids(written->items), QList<QUuid>{uuid(10)});

    // Symbol 10 can be cut a second time because the first call left the project unchanged: the
    // deletion is only returned as a command. The action name follows the number of symbols cut,
    // singular for one and plural for two.
    const auto two = cutToClipboard({uuid(10), uuid(12)}, f.project, f.assets, clipboard);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->actionName, QStringLiteral("Cut Symbols"));

    // A cut that cannot be written deletes nothing and leaves the clipboard.
    clipboard->setText(QStringLiteral("earlier text"));
    // Infinity cannot be written as a JSON number either, so encoding fails after the symbol has
    // already qualified for the cut.
    f.project.items[0].rotationDegrees = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(cutToClipboard({uuid(10)}, f.project, f.assets, clipboard));
    EXPECT_EQ(clipboard->text(), QStringLiteral("earlier text"));
    // Fails for a different reason than the cut before it: the only selected symbol is locked, so
    // there is nothing to write.
    EXPECT_FALSE(cutToClipboard({uuid(13)}, f.project, f.assets, clipboard));
}

TEST(SymbolClipboard, MissingImagesAreThoseTheProjectLacksAndTheClipboardCarries)
{
    const Fixture f = fixture();
    // Not const, because the test later takes an image's bytes away from it.
    SymbolClipboard clipboard = *SymbolClipboard::make({uuid(10), uuid(12)}, f.project, f.assets, false);
    RivoraProject target = programtest::emptyProject();
    EXPECT_EQ(clipboard.missingAssetEntries(target), (QList<AssetManifestEntry>{f.red.entry, f.green.entry}));
    target.assetManifest = {f.green.entry};
    // Green is now in the target's manifest, so only red is still missing.
    EXPECT_EQ(clipboard.missingAssetEntries(target), QList<AssetManifestEntry>{f.red.entry});
    clipboard.assets.remove(f.red.entry.filename);
    // The red entry is still in the clipboard's manifest and the target still lacks it, but
    // without its bytes there is nothing to add, so it is not reported.
    EXPECT_TRUE(clipboard.missingAssetEntries(target).isEmpty());
}

} // namespace
