// The clipboard's JSON reader against Qt's parser and the records' own JSON
// decoding, and its writer against Qt's writer, on the inputs where a reader
// or writer of its own most easily goes wrong.

#include "../../fuzz/ClipboardJsonCheck.h"

#include "editing/ClipboardJson.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

using namespace rivora;
using namespace tarvelo;

namespace {

// Every member a symbol needs; a case adds one member at the end, which
// replaces an earlier one of the same name.
const QByteArray symbolMembers =
    R"({"id":"00000000-0000-0000-0000-0000000000A1","kind":"microphone","assetID":"tvl.mic",)"
    R"("position":{"x":1,"y":2},"size":{"width":3,"height":4},"rotationDegrees":0,)"
    R"("isFlippedHorizontally":false,"isFlippedVertically":false,)"
    R"("layerID":"00000000-0000-0000-0000-0000000000B2","isLocked":false,"label":"L",)"
    R"("style":{"labelVisible":true,"labelScale":1})";

// Left without its closing brace so that caseText can append a member and then the brace. channel
// and plotItemID are absent, so a case that appends one of them is not replacing an earlier value.
const QByteArray inputMembers = R"({"id":"00000000-0000-0000-0000-0000000000C3","source":"Kick",)"
                                R"("microphoneOrDI":"Beta 91A","stand":"","phantomPower":false,"notes":"")";

enum class Kind { symbol, input };

// Set either member or text: text is looked at only when member is empty, so a case that fills
// both is tested with its member alone. kind still chooses the record type when the whole text is
// given.
struct Case {
    const char* name;
    Kind kind;
    QByteArray member; // appended to the record's members; empty: the text alone
    bool readable;
    QByteArray text = {}; // the whole text, when `member` is empty
};

// GoogleTest finds this overload through the namespace of Case and uses it in failure messages;
// without it a case would be printed as its raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Forms the record by appending, so the member under test stands last. For the case "a boolean as
// a number" the text ends in "phantomPower":1} after an earlier "phantomPower":false, and the
// later value is the one that decides.
QByteArray caseText(const Case& c)
{
    if (c.member.isEmpty()) return c.text;
    return (c.kind == Kind::symbol ? symbolMembers : inputMembers) + "," + c.member + "}";
}

// A member holding depth arrays one inside the other, the innermost empty. The record's own braces
// add a level, so nested(1023) makes 1024 levels in all and nested(1024) makes 1025, on either
// side of the accepted limit.
QByteArray nested(int depth)
{
    return R"("junk":)" + QByteArray(depth, '[') + QByteArray(depth, ']');
}

// The raw NUL case gives its length, 13, because a QByteArray made from a plain char pointer ends
// at the first NUL. Integers past 64 bits turn on rounding: -9223372036854775809 is nearest to the
// double -2^63, which a qint64 holds, so it is expected to be readable, while 9223372036854775808
// is 2^63, one past the largest qint64, and is refused.
const Case cases[] = {
    // Strings: escapes, surrogates and the bytes of UTF-8.
    {"usual escapes", Kind::symbol, R"("label":"\n\t\"\\\/\b\f\r")", true},
    {"a NUL escaped", Kind::symbol, R"("label":"a\u0000b")", true},
    {"a surrogate pair escaped", Kind::symbol, R"("label":"\ud83d\ude00")", true},
    {"a lone high surrogate", Kind::symbol, R"("label":"\ud800")", true},
    {"surrogates reversed", Kind::symbol, R"("label":"\udc00\ud800")", true},
    {"upper-case hex digits", Kind::symbol, R"("label":"\u00E9\u00e9")", true},
    {"an unknown escape stands for itself", Kind::symbol, R"("label":"\q\U0041")", true},
    {"a short \\u escape", Kind::symbol, R"("label":"\u12")", false},
    {"a \\u escape of no hex digits", Kind::symbol, R"("label":"\u12g4")", false},
    {"an escaped UTF-8 lead byte", Kind::symbol, "\"label\":\"\\\xc3\xa9\"", false},
    {"an escaped high byte before ASCII", Kind::symbol,
     "\"label\":\"\\\xc3"
     "a\"",
     true},
    {"raw control characters", Kind::symbol, "\"label\":\"a\x01\tb\nc\x7f\"", true},
    {"a raw NUL byte", Kind::symbol, QByteArray("\"label\":\"a\0b\"", 13), true},
    {"two- three- and four-byte UTF-8", Kind::symbol, "\"label\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8\"",
     true},
    {"the highest code points", Kind::symbol, "\"label\":\"\xef\xbf\xbf\xf4\x8f\xbf\xbf\"", true},
    {"an overlong two-byte form", Kind::symbol, "\"label\":\"\xc0\x80\"", false},
    {"an overlong three-byte form", Kind::symbol, "\"label\":\"\xe0\x9f\xbf\"", false},
    {"an overlong four-byte form", Kind::symbol, "\"label\":\"\xf0\x8f\xbf\xbf\"", false},
    {"a surrogate in UTF-8", Kind::symbol, "\"label\":\"\xed\xa0\x80\"", false},
    {"past U+10FFFF", Kind::symbol, "\"label\":\"\xf4\x90\x80\x80\"", false},
    {"a lead byte F5", Kind::symbol, "\"label\":\"\xf5\x80\x80\x80\"", false},
    {"a cut-off sequence", Kind::symbol, "\"label\":\"\xe2\x82\"", false},
    {"a lone continuation byte", Kind::symbol, "\"label\":\"\x80\"", false},
    {"invalid UTF-8 in an ignored member", Kind::symbol, "\"other\":\"\xff\"", false},
    {"an unterminated string", Kind::symbol, {}, false, symbolMembers + R"(,"label":"abc})"},
    // Numbers: the parser's lax grammar and its integers.
    {"1e400 overflows", Kind::symbol, R"("rotationDegrees":1e400)", false},
    {"minus 1e400 overflows", Kind::symbol, R"("rotationDegrees":-1e400)", false},
    {"1e-400 underflows", Kind::symbol, R"("rotationDegrees":1e-400)", false},
    {"the smallest subnormal", Kind::symbol, R"("rotationDegrees":2.5e-324)", true},
    {"minus zero", Kind::symbol, R"("rotationDegrees":-0)", true},
    {"minus zero with a fraction", Kind::symbol, R"("rotationDegrees":-0.0)", true},
    {"a fraction without its integer part", Kind::symbol, R"("rotationDegrees":-.5)", true},
    {"a point without a fraction", Kind::symbol, R"("rotationDegrees":1.)", true},
    {"an exponent with a sign", Kind::symbol, R"("rotationDegrees":1.5E+2)", true},
    {"an exponent without digits", Kind::symbol, R"("rotationDegrees":1e)", false},
    {"a leading zero", Kind::symbol, R"("rotationDegrees":01)", false},
    {"a plus sign", Kind::symbol, R"("rotationDegrees":+1)", false},
    {"a minus sign alone", Kind::symbol, R"("rotationDegrees":-)", false},
    {"thirty digits", Kind::symbol, R"("rotationDegrees":123456789012345678901234567890)", true},
    {"a number as text", Kind::symbol, R"("rotationDegrees":"1")", false},
    {"a whole number with a fraction of zeros", Kind::input, R"("channel":3.000)", true},
    {"a whole number by its exponent", Kind::input, R"("channel":0.25e2)", true},
    {"a fraction where an integer goes", Kind::input, R"("channel":1.5)", false},
    {"the largest integer", Kind::input, R"("channel":9223372036854775807)", true},
    {"one past the largest integer", Kind::input, R"("channel":9223372036854775808)", false},
    {"the smallest integer", Kind::input, R"("channel":-9223372036854775808)", true},
    {"one below the smallest integer", Kind::input, R"("channel":-9223372036854775809)", true},
    {"1e19 where an integer goes", Kind::input, R"("channel":1e19)", false},
    // Members: null, missing, repeated, escaped names.
    {"an optional member null", Kind::input, R"("channel":null)", true},
    {"a required member null", Kind::input, R"("source":null)", false},
    {"a repeated member: the last counts", Kind::input, R"("source":"Snare")", true},
    {"a bad value replaced by a later one", Kind::input, R"("source":5,"source":"Snare")", true},
    {"a good value replaced by a bad one", Kind::input, R"("source":"Snare","source":5)", false},
    {"a member name written with escapes", Kind::input, R"("sour\u0063e":"Tom")", true},
    {"a name that only looks alike", Kind::input, R"("source ":5)", true},
    {"a literal cut short", Kind::input, R"("phantomPower":tru)", false},
    {"a boolean as a number", Kind::input, R"("phantomPower":1)", false},
    // Identifiers and names of kinds.
    {"a lower-case identifier", Kind::input, R"("plotItemID":"00000000-0000-0000-0000-0000000000ab")", true},
    {"an identifier with a final line feed", Kind::input,
     R"("plotItemID":"00000000-0000-0000-0000-0000000000AB\n")", true},
    {"an identifier in braces", Kind::input, R"("plotItemID":"{00000000-0000-0000-0000-0000000000AB}")",
     false},
    {"an identifier with an escaped digit", Kind::input,
     R"("plotItemID":"\u00300000000-0000-0000-0000-0000000000AB")", true},
    {"a kind in another case", Kind::symbol, R"("kind":"Microphone")", false},
    {"a nested record missing a member", Kind::symbol, R"("position":{"x":1})", false},
    {"a nested record of another type", Kind::symbol, R"("position":[1,2])", false},
    // Nesting, separators and what stands around the record.
    {"1024 levels in all", Kind::symbol, nested(1023), true},
    {"1025 levels in all", Kind::symbol, nested(1024), false},
    {"a trailing comma", Kind::input, {}, false, inputMembers + ",}"},
    {"a missing comma", Kind::input, {}, false, inputMembers + R"( "x":1})"},
    {"whitespace everywhere",
     Kind::input,
     {},
     true,
     " \r\n\t{ \"id\" : \"00000000-0000-0000-0000-0000000000C3\" , \"source\":\"\" ,\"microphoneOrDI\":\"\","
     "\"stand\":\"\",\"phantomPower\" :\ttrue,\"notes\":\"\"\n} \n"},
    {"a byte-order mark first", Kind::input, {}, true, "\xef\xbb\xbf" + inputMembers + "}"},
    {"something after the record", Kind::input, {}, false, inputMembers + "} {}"},
    {"a record in an array", Kind::input, {}, false, "[" + inputMembers + "}]"},
};

class ClipboardJsonCases : public testing::TestWithParam<Case> {};

// Judges each text twice. The check shared with the fuzz folder must not throw, and the result
// must also match the readable column, so a change in what is accepted shows up against the table
// as well.
TEST_P(ClipboardJsonCases, ReadsWhatQtsParserReadsAndRefusesWhatItRefuses)
{
    const Case& c = GetParam();
    const QByteArray text = caseText(c);
    EXPECT_NO_THROW(fuzzing::checkClipboardJsonReader(text));
    const bool readable = c.kind == Kind::symbol ? clipboardjson::readRecord<PlotItem>(text).has_value()
                                                 : clipboardjson::readRecord<InputChannel>(text).has_value();
    EXPECT_EQ(readable, c.readable);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ClipboardJsonCases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name and wants each name once, so spaces and
                             // punctuation are dropped: "1e400 overflows" becomes 1e400overflows.
                             // Two cases therefore have to differ in more than spacing or
                             // punctuation. The cast keeps a negative char out of isalnum, where
                             // it would be undefined.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

TEST(ClipboardJson, ReadsTheValuesAsQtsParserReadsThem)
{
    // value() throws when the reader refuses the text, so a refusal fails the test instead of
    // comparing some default label.
    const auto label = [](const QByteArray& member) {
        return clipboardjson::readRecord<PlotItem>(symbolMembers + "," + member + "}").value().label;
    };
    EXPECT_EQ(label(R"("label":"\ud83d\ude00\u0000\q")"), QStringLiteral("\U0001F600") + QChar(0) + u'q');
    // The literal is split because a C++ hex escape swallows every hex digit after it, and a is
    // one. The reader takes the escaped byte C3 as the character U+00C3, not as the start of a
    // UTF-8 sequence, and a follows as usual.
    EXPECT_EQ(label("\"label\":\"\\\xc3"
                    "a\""),
              QStringLiteral("\u00c3a"));
    EXPECT_EQ(label(R"("label":"\ud800")"), QString(QChar(0xd800)));

    const auto rotation = [](const QByteArray& number) {
        return clipboardjson::readRecord<PlotItem>(symbolMembers + R"(,"rotationDegrees":)" + number + "}")
            .value()
            .rotationDegrees;
    };
    // Minus zero is an integer to the parser, so it comes back as plus zero.
    EXPECT_FALSE(std::signbit(rotation("-0.0")));
    EXPECT_TRUE(std::signbit(rotation("-.5")));
    EXPECT_EQ(rotation("1."), 1.0);

    // These readers take a text that is one bare value. Whitespace around it is allowed, anything
    // else left over makes the result empty, and a quoted 2 does not count as a number.
    EXPECT_EQ(clipboardjson::readNumber(" 2 "), 2.0);
    EXPECT_EQ(clipboardjson::readNumber("2x"), std::nullopt);
    EXPECT_EQ(clipboardjson::readNumber(R"("2")"), std::nullopt);
    EXPECT_EQ(clipboardjson::readString(R"( "a\"b" )"), QStringLiteral("a\"b"));
    EXPECT_EQ(clipboardjson::readString(R"("a" "b")"), std::nullopt);
}

TEST(ClipboardJson, ListsAreReadWholeOrNotAtAll)
{
    const QByteArray one = inputMembers + "}";
    struct ListCase {
        QByteArray text;
        // No value means the list must be refused, which differs from 0, the count of an empty
        // list that was read.
        std::optional<qsizetype> count;
    } lists[] = {
        {"[]", 0},
        {" [ " + one + " , " + one + " ] ", 2},
        {"[" + one + "," + one + ",]", std::nullopt},
        {"[" + one + ",{}]", std::nullopt},
        {"[" + one + ",null]", std::nullopt},
        {"[" + one + "] x", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const ListCase& list : lists) {
        SCOPED_TRACE(list.text.toStdString());
        const auto records = clipboardjson::readRecords<InputChannel>(list.text);
        // Has to stop the test on a mismatch: below, *list.count is read whenever records came
        // out, and it would be empty if a list meant to be refused had been accepted.
        ASSERT_EQ(records.has_value(), list.count.has_value());
        if (records) {
            EXPECT_EQ(records->size(), *list.count);
            for (const InputChannel& row : *records)
                EXPECT_EQ(row.microphoneOrDI, QStringLiteral("Beta 91A"));
        }
    }
}

// ---- Writing ------------------------------------------------------------------

// What Qt writes of the records' JSON: the text the clipboard wrote before it
// had a writer of its own.
template <class T> QByteArray qtText(const QList<T>& records)
{
    return jsonText(encodeJson(records, JsonDateStyle::secondsSinceReferenceDate), JsonStyle::compact);
}

template <class T> std::optional<QByteArray> ownText(const QList<T>& records)
{
    QByteArray text;
    if (!clipboardjson::writeRecords(text, records)) return std::nullopt;
    return text;
}

// Spreads n over the first three groups of the identifier, high bits first, and keeps the rest
// fixed. idOf(1) is 00000000-0000-0001-8abc-def012345678. All 64 bits of n are used, so different
// numbers give different identifiers, and the fixed letters make the comparison sensitive to their
// case.
QUuid idOf(quint64 n)
{
    return QUuid(uint(n >> 32), ushort(n >> 16), ushort(n), 0x8a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78);
}

// Numbers where Qt's forms meet: whole numbers it keeps as integers and
// those past 2^53 and past 64 bits, minus zero, fractions written shortest,
// exponents either way, the smallest and largest doubles.
const double trickyNumbers[] = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.1,
                                -2.5,
                                1e-7,
                                123456.789,
                                1e15,
                                9007199254740992.0,
                                9007199254740994.0,
                                -9007199254740994.0,
                                123456789012345678.0,
                                9223372036854775808.0,
                                -9223372036854775808.0,
                                1e21,
                                1.5e300,
                                -1.7976931348623157e308,
                                5e-324,
                                2.2250738585072014e-308,
                                0.30000000000000004};

// Texts Qt escapes, or writes as UTF-8, or writes as an escape because
// they are no UTF-16.
const QString trickyTexts[] = {
    QString(),
    QStringLiteral("Ch 1"),
    QStringLiteral("quote \" backslash \\ slash /"),
    QStringLiteral("line\nfeed\ttab\rreturn\bback\fform"),
    QString(QChar(0)) + QChar(0x1f) + QChar(0x7f),
    QStringLiteral("Bühne – 舞台 🎸"),
    QString(QChar(0xd800)) + u'a',
    QString(QChar(0xdc00)) + QChar(0xd800),
    QString(QChar(0xfffe)) + QChar(0xffff) + QChar(0xfeff),
};

TEST(ClipboardJson, WritesTheRecordsAsQtWritesTheirJson)
{
    QList<PlotItem> items;
    for (qsizetype i = 0; i < qsizetype(std::size(trickyNumbers)); ++i) {
        const double number = trickyNumbers[i];
        PlotItem item;
        item.id = idOf(quint64(i) * 0x9e3779b97f4a7c15ULL);
        item.kind = PlotItemKind(i % 9);
        item.assetID = trickyTexts[size_t(i) % std::size(trickyTexts)];
        item.position = {number, -number};
        item.size = {std::abs(number), 1};
        item.rotationDegrees = number;
        item.isFlippedHorizontally = i % 2 == 0;
        item.isFlippedVertically = i % 3 == 0;
        item.layerID = idOf(quint64(i) + 1);
        // The optionals set here follow different remainders of i, so they come and go
        // independently. Item 0 has a placement height and none of the others, item 7 has all but
        // the placement height.
        if (i % 2) item.groupID = idOf(quint64(i) + 2);
        item.isLocked = i % 4 == 0;
        item.label = trickyTexts[size_t(i + 3) % std::size(trickyTexts)];
        if (i % 3) item.riserHeightMillimeters = number;
        if (i % 5) item.supportItemID = idOf(quint64(i) + 3);
        if (i % 2 == 0) item.placementHeightMillimeters = -number;
        if (i % 3 == 1) item.style.tintHex = trickyTexts[size_t(i) % std::size(trickyTexts)];
        item.style.labelVisible = i % 5 != 0;
        item.style.labelScale = number;
        items.append(item);
    }
    EXPECT_EQ(ownText(items), qtText(items));
    EXPECT_EQ(ownText(QList<PlotItem>{}), qtText(QList<PlotItem>{}));

    // Rows with every optional there and with none, and the extreme integers.
    QList<InputChannel> inputs;
    QList<MonitorMix> mixes;
    QList<EquipmentRequirement> equipment;
    QList<AssetManifestEntry> manifest;
    // 2^53 + 1, the last of them, has no exact double: a writer that passed integers through a
    // double would give 9007199254740992. The largest integer falls to row 3, which has no number,
    // and so is written as the equipment's quantity and in the manifest.
    const qint64 integers[] = {0,
                               -1,
                               1 << 30,
                               std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::min(),
                               9007199254740993};
    for (qsizetype i = 0; i < qsizetype(std::size(trickyTexts)); ++i) {
        const QString& text = trickyTexts[size_t(i)];
        const qint64 integer = integers[size_t(i) % std::size(integers)];
        const std::optional<QUuid> link = i % 2 ? std::optional(idOf(quint64(i))) : std::nullopt;
        const std::optional<qint64> number = i % 3 ? std::optional(integer) : std::nullopt;
        inputs.append({idOf(quint64(i) + 10), number, text, text + u'x', text, i % 2 == 0, text, link});
        mixes.append({idOf(quint64(i) + 20), number, text, text, text, text, link});
        equipment.append({idOf(quint64(i) + 30), text, text, integer, text, text, link});
        manifest.append({text, text + QStringLiteral(".png"), text, integer});
    }
    EXPECT_EQ(ownText(inputs), qtText(inputs));
    EXPECT_EQ(ownText(mixes), qtText(mixes));
    EXPECT_EQ(ownText(equipment), qtText(equipment));
    EXPECT_EQ(ownText(manifest), qtText(manifest));
}

// The generator has a fixed seed, so a failure comes back on the next run with the same record
// number. i % 4 picks the family of numbers for a whole record, and odd or even i picks the range
// of its label's units.
TEST(ClipboardJson, WritesAnyNumberAndTextAsQtDoes)
{
    // Doubles of every exponent from random bits, whole numbers on both sides
    // of 2^53 and 2^63, fractions on both sides of where Qt's shortest form
    // takes an exponent, and labels of random UTF-16 units.
    QRandomGenerator random(77);
    QList<PlotItem> items;
    for (int i = 0; i < 8000; ++i) {
        // Starts from raw bits taken as a double; for i % 4 of 1, 2 or 3 a later line overwrites
        // that value. Raw bits can spell an infinity or NaN, which JSON has no form for, so the
        // loop draws again until the value is finite.
        const auto number = [&] {
            for (;;) {
                double value = 0;
                const quint64 bits = random.generate64();
                std::memcpy(&value, &bits, sizeof value);
                // generateDouble gives 0 up to but not including 1, and bounded leaves out its
                // upper end, so the result is a whole number below 2^69.
                if (i % 4 == 1)
                    value = std::trunc(std::ldexp(random.generateDouble(), random.bounded(40, 70)));
                // The divisor runs from 1 to 2^19. Dividing by a power of two changes only the
                // exponent, so a numerator near 2^62 over 2^19 becomes a value near 2^43 with its
                // binary fraction exact.
                if (i % 4 == 2)
                    value = double(qint64(random.generate64())) / double(1 << random.bounded(0, 20));
                if (i % 4 == 3)
                    value = (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-6, 18));
                if (std::isfinite(value)) return value;
            }
        };
        PlotItem item;
        item.id = idOf(random.generate64());
        item.layerID = idOf(random.generate64());
        item.position = {number(), number()};
        item.size = {number(), number()};
        item.rotationDegrees = number();
        item.style.labelScale = number();
        QString label(random.bounded(0, 12), Qt::Uninitialized);
        // Odd items take any 16-bit unit, which includes lone surrogates; even items stay below
        // 0x100, where the control characters that need escapes are frequent.
        for (QChar& c : label)
            c = QChar(char16_t(i % 2 ? random.bounded(0, 0x10000) : random.bounded(0, 0x100)));
        item.label = label;
        items.append(item);
    }
    const std::optional<QByteArray> own = ownText(items);
    ASSERT_TRUE(own);
    // Equal texts end the test here; only a mismatch pays for writing the records again one by one
    // to find where it starts.
    if (*own == qtText(items)) return;
    // The first record that differs, to read in the failure.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QList<PlotItem> one{items[i]};
        // ASSERT leaves the test at the first record that differs, so the line after the loop is
        // reached only when every record alone is written alike. The difference must then lie in
        // how records are joined, and the test still has to fail.
        ASSERT_EQ(ownText(one), qtText(one)) << "record " << i;
    }
    ADD_FAILURE() << "the records are written alike, the list is not";
}

// NaN and the infinities have no JSON form, so the writer must report failure rather than write
// some other value in their place.
TEST(ClipboardJson, ANumberJsonCannotHoldWritesNothing)
{
    const double unwritable[] = {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
    for (const double number : unwritable) {
        // One place for each way a double is held: inside the position, directly in the record, in
        // an optional, and inside the style.
        for (int field = 0; field < 4; ++field) {
            PlotItem item;
            if (field == 0) item.position.y = number;
            if (field == 1) item.rotationDegrees = number;
            if (field == 2) item.placementHeightMillimeters = number;
            if (field == 3) item.style.labelScale = number;
            // The bad record comes second, after a default one that can be written, so a failure
            // met midway must still make the whole write fail.
            EXPECT_FALSE(ownText(QList<PlotItem>{PlotItem(), item})) << field;
        }
    }
}

} // namespace
