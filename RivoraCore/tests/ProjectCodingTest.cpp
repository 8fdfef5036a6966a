/*
 * Pins down what a project document holds, when two documents are equal, and how they travel to
 * JSON and back, then checks the label and legend text of plot items. Many of the coding tests
 * start from fullProject(), encode it, swap one value by key path through withValueAt and decode
 * the result. Where decoding has to fail, the thrown JsonCodingError is compared by kind and by
 * key path, in the same path syntax that withValueAt reads. Tests build their own projects and
 * share no state. The exception is the locale test at the end, which changes process-wide settings
 * and has to put them back.
 */
#include "ModelFixtures.h"

#include <RivoraCore/RivoraProject.h>

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

using namespace rivora;
using rivora::testing::fixedDate;
using rivora::testing::fullProject;

namespace {

// Replaces (or, with an undefined value, removes) the value at a key path such
// as "items[0].style.labelScale".
QJsonValue withValueAt(const QJsonValue& root, QStringView path, const QJsonValue& replacement)
{
    // The recursion ends here: the path is used up, so the old value is dropped and the
    // replacement takes its place. On the way back each level puts the result into its own copy of
    // the container, so the caller's document stays as it was.
    if (path.isEmpty()) return replacement;
    if (path.front() == QLatin1Char('[')) {
        const qsizetype close = path.indexOf(QLatin1Char(']'));
        // For "[12].x" the bracket closes at 3, so mid(1, 2) takes "12" and the rest is ".x".
        const int index = path.mid(1, close - 1).toInt();
        QStringView rest = path.mid(close + 1);
        if (rest.startsWith(QLatin1Char('.'))) rest = rest.mid(1);
        QJsonArray array = root.toArray();
        // The index has to exist already; this branch replaces elements and never appends. Removal
        // is handled for object keys only, so a path used with an undefined replacement must end
        // in a key.
        array[index] = withValueAt(array.at(index), rest, replacement);
        return array;
    }
    // A key runs up to the next dot or bracket. In "items[0].style" it is "items", and "[0].style"
    // is left with its bracket, by which the next call knows that an index follows.
    qsizetype end = 0;
    while (end < path.size() && path[end] != QLatin1Char('.') && path[end] != QLatin1Char('['))
        ++end;
    const QString key = path.left(end).toString();
    QStringView rest = path.mid(end);
    // The dot must go, or the next call would stop at once and look up an empty key.
    if (rest.startsWith(QLatin1Char('.'))) rest = rest.mid(1);
    QJsonObject object = root.toObject();
    // Only the last key of the path can be removed. A key that isn't there yet is no obstacle to
    // the other branch: its value is undefined, toObject() makes an empty object of that, and the
    // key is added. The unknown-key test relies on this.
    if (rest.isEmpty() && replacement.isUndefined())
        object.remove(key);
    else
        object[key] = withValueAt(object.value(key), rest, replacement);
    return object;
}

// Returns the error that decoding threw. Exceptions of other types pass through and fail the
// calling test.
JsonCodingError decodeFailure(const QJsonValue& json)
{
    try {
        decodeJson<RivoraProject>(json);
    } catch (const JsonCodingError& error) {
        return error;
    }
    // ADD_FAILURE records the failure without leaving the function, which still has to return
    // something. The empty path in the substitute error matches no expected path, so the caller's
    // own checks fail too and name the case.
    ADD_FAILURE() << "decoding succeeded";
    return JsonCodingError(JsonCodingError::Kind::invalidValue, {}, {});
}

} // namespace

TEST(RivoraProjectTest, NewDocumentHasTheBlankValues)
{
    // The creation time can't be known beforehand, so it is bracketed by two clock readings. Both
    // bounds are inclusive because all three readings may fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const RivoraProject p = RivoraProject::newDocument();
    const QDateTime after = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(p.schemaVersion, 1);
    EXPECT_EQ(p.minimumReaderVersion, 1);
    EXPECT_EQ(RivoraProject::currentSchemaVersion, 1);
    EXPECT_EQ(p.metadata.title, QStringLiteral("Untitled Stage Plot"));
    EXPECT_TRUE(p.metadata.artist.isEmpty() && p.metadata.venue.isEmpty() &&
                p.metadata.preparedBy.isEmpty() && p.metadata.contactEmail.isEmpty());
    EXPECT_FALSE(p.metadata.eventDate.has_value());
    EXPECT_EQ(p.metadata.revision, QStringLiteral("1"));
    EXPECT_LE(before, p.metadata.createdAt);
    EXPECT_LE(p.metadata.createdAt, after);
    // The two stamps must be identical, not just close, so a new document counts as never
    // modified.
    EXPECT_EQ(p.metadata.createdAt, p.metadata.modifiedAt);

    // ASSERT rather than EXPECT: with an empty list the test has to stop before layers[0] is read.
    ASSERT_EQ(p.layers.size(), 1);
    EXPECT_FALSE(p.layers[0].id.isNull());
    EXPECT_EQ(p.layers[0].name, QStringLiteral("Stage"));
    EXPECT_TRUE(p.layers[0].isVisible);
    EXPECT_FALSE(p.layers[0].isLocked);
    EXPECT_EQ(p.layers[0].zIndex, 0);

    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(p.stage, (StageDefinition{QStringLiteral("Main Stage"), StageSize{12000, 8000},
                                        AudienceEdge::top, 500, true, true}));
    EXPECT_TRUE(p.items.isEmpty() && p.groups.isEmpty() && p.inputs.isEmpty() && p.monitorMixes.isEmpty() &&
                p.equipmentRequirements.isEmpty() && p.notes.isEmpty() && p.assetManifest.isEmpty());
    EXPECT_EQ(p.exportSettings, (ExportSettings{PaperSize::a4, true, true, true, true}));

    // Every list key is written, empty ones as empty arrays.
    const QJsonObject json = encodeJson(p).toObject();
    for (const char* key :
         {"items", "groups", "inputs", "monitorMixes", "equipmentRequirements", "notes", "assetManifest"}) {
        // This has to be checked before the size: toArray() on a missing key also gives an empty
        // array, so the emptiness check alone would pass for a key that was never written.
        ASSERT_TRUE(json.value(QLatin1String(key)).isArray()) << key;
        EXPECT_TRUE(json.value(QLatin1String(key)).toArray().isEmpty()) << key;
    }
    // An optional without a value is left out altogether, unlike an empty list.
    EXPECT_FALSE(json.value(QStringLiteral("metadata")).toObject().contains(QStringLiteral("eventDate")));
}

// The layer id is made afresh for each document. That alone makes two documents unequal, even if
// both are created within the same millisecond and carry the same dates.
TEST(RivoraProjectTest, TwoNewDocumentsDiffer)
{
    const RivoraProject a = RivoraProject::newDocument();
    const RivoraProject b = RivoraProject::newDocument();
    EXPECT_NE(a.layers[0].id, b.layers[0].id);
    EXPECT_NE(a, b);
}

TEST(RivoraProjectTest, EveryFieldTakesPartInEquality)
{
    const RivoraProject base = fullProject();
    // Each entry touches one field at a different depth: top level, metadata, list elements, a
    // nested style and a list inside a group. For the comparison to mean anything the fixture must
    // hold another value there, for instance a paper size other than a4 and a tint that is set.
    std::vector<std::function<void(RivoraProject&)>> changes = {
        [](RivoraProject& p) { p.metadata.modifiedAt = p.metadata.modifiedAt.addSecs(1); },
        [](RivoraProject& p) { p.items[1].groupID = p.groups[0].id; },
        [](RivoraProject& p) { p.items[0].style.tintHex.reset(); },
        [](RivoraProject& p) { p.inputs[0].id = QUuid::createUuid(); },
        [](RivoraProject& p) { p.exportSettings.paperSize = PaperSize::a4; },
        [](RivoraProject& p) { p.groups[0].itemIDs.removeLast(); },
        [](RivoraProject& p) { p.minimumReaderVersion = 2; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // Every change starts from a clean copy. If changes piled up, the first one would keep the
        // projects unequal and hide a later field that the comparison overlooks.
        RivoraProject changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
    // Numbers are compared by value and not by bits: -0.0 == 0.0 holds although the sign bit
    // differs. The fixture's x has to be zero for this check.
    RivoraProject negativeZero = base;
    negativeZero.items[2].position.x = -0.0;
    EXPECT_EQ(negativeZero, base);
}

TEST(ProjectCodingTest, RoundTripsEveryFieldInBothStyles)
{
    const RivoraProject project = fullProject();
    for (JsonStyle style : {JsonStyle::package, JsonStyle::compact}) {
        // Text must be read in the style it was written in, because dates are ISO text in the
        // package style and plain numbers in the compact one.
        const QByteArray text = encodeJsonData(project, style);
        const RivoraProject decoded = decodeJsonData<RivoraProject>(text, style);
        EXPECT_EQ(decoded, project) << text.constData();
        // Writing the decoded value again gives the same text.
        EXPECT_EQ(encodeJsonData(decoded, style), text);
    }
}

TEST(ProjectCodingTest, TextStylesDifferAsDocumented)
{
    const RivoraProject project = fullProject();
    const QByteArray package = encodeJsonData(project, JsonStyle::package);
    const QByteArray compact = encodeJsonData(project, JsonStyle::compact);

    EXPECT_TRUE(package.contains("\n    \"assetManifest\""));
    EXPECT_FALSE(compact.contains('\n'));
    // Keys come out sorted.
    EXPECT_LT(package.indexOf("\"assetManifest\""), package.indexOf("\"exportSettings\""));
    EXPECT_LT(package.indexOf("\"exportSettings\""), package.indexOf("\"schemaVersion\""));
    // Slashes are not escaped.
    EXPECT_TRUE(package.contains("Arena / Hall B"));

    EXPECT_TRUE(package.contains("\"createdAt\": \"2026-03-01T12:30:15Z\""));
    // Compact dates count seconds from a point 978307200 s after the Unix epoch. For
    // 2026-03-01T12:30:15Z that is 1772368215 - 978307200 = 794061015.
    const double expectedSeconds = fixedDate(1).toSecsSinceEpoch() - 978307200.0;
    const QJsonObject metadata =
        parseJsonText(compact).toObject().value(QStringLiteral("metadata")).toObject();
    EXPECT_DOUBLE_EQ(metadata.value(QStringLiteral("createdAt")).toDouble(), expectedSeconds);
    // The expected value above is computed from the fixture, so the literal guards it: a changed
    // fixture date or offset shows up here instead of shifting both sides together.
    EXPECT_DOUBLE_EQ(expectedSeconds, 794061015.0);
}

TEST(ProjectCodingTest, UuidsAreWrittenUpperCaseAndReadInEitherCase)
{
    RivoraProject project = fullProject();
    // The id needs hex letters, since upper and lower case look the same in one made of digits
    // alone.
    const QUuid id = QUuid(QStringLiteral("{abcdef01-2345-4678-9abc-def012345678}"));
    project.layers[0].id = id;
    const QJsonObject json = encodeJson(project).toObject();
    const QString written =
        json[QStringLiteral("layers")].toArray()[0].toObject()[QStringLiteral("id")].toString();
    EXPECT_EQ(written, QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"));

    // Only reading is lenient about case. Lower-case text gives the same id, which is written in
    // capitals again at the next save.
    const QJsonValue lower =
        withValueAt(json, u"layers[0].id", QStringLiteral("abcdef01-2345-4678-9abc-def012345678"));
    EXPECT_EQ(decodeJson<RivoraProject>(lower).layers[0].id, id);
}

TEST(ProjectCodingTest, UuidTextIsTheUpperCaseFormWithoutBraces)
{
    // The fixed ids cover all zeros, all letters and a mix of both; the random ones add patterns
    // that differ from run to run. Qt's own toString() serves as the reference for uuidText.
    QList<QUuid> ids{QUuid(), QUuid(QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}")),
                     QUuid(QStringLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"))};
    for (int i = 0; i < 50; ++i)
        ids.append(QUuid::createUuid());
    for (const QUuid& id : ids) {
        const QString text = uuidText(id);
        EXPECT_EQ(text, id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(uuidFromText(text), id);
    }
}

TEST(ProjectCodingTest, DatesKeepWholeSecondsInIsoTextAndMillisecondsInCompactText)
{
    RivoraProject project = fullProject();
    // The extra 250 ms tell the styles apart. ISO text ends at whole seconds and drops them, while
    // the compact number becomes 794061015.25, which a double holds exactly, so the full instant
    // comes back.
    project.metadata.createdAt = fixedDate(1).addMSecs(250);
    const RivoraProject viaPackage =
        decodeJsonData<RivoraProject>(encodeJsonData(project, JsonStyle::package), JsonStyle::package);
    EXPECT_EQ(viaPackage.metadata.createdAt, fixedDate(1));
    const RivoraProject viaCompact =
        decodeJsonData<RivoraProject>(encodeJsonData(project, JsonStyle::compact), JsonStyle::compact);
    EXPECT_EQ(viaCompact.metadata.createdAt, project.metadata.createdAt);

    // An offset is read as the same instant.
    const QJsonValue offset =
        withValueAt(encodeJson(project), u"metadata.createdAt", QStringLiteral("2026-03-01T14:30:15+02:00"));
    // 14:30:15 at two hours ahead of UTC is 12:30:15Z. QDateTime compares instants, so the offset
    // in the text makes no difference.
    EXPECT_EQ(decodeJson<RivoraProject>(offset).metadata.createdAt, fixedDate(1));
}

TEST(ProjectCodingTest, OptionalKeysAreOmittedAndNullReadsAsAbsent)
{
    const RivoraProject project = fullProject();
    const QJsonObject json = encodeJson(project).toObject();

    // Item 2 has every optional absent: exactly the twelve required keys.
    const QJsonObject bare = json[QStringLiteral("items")].toArray()[2].toObject();
    QStringList keys = bare.keys();
    // Both lists are sorted so that only the set of keys counts. An added optional key that is
    // written while empty makes the lists differ just as a missing required key does.
    keys.sort();
    QStringList expected = {QStringLiteral("id"),
                            QStringLiteral("kind"),
                            QStringLiteral("assetID"),
                            QStringLiteral("position"),
                            QStringLiteral("size"),
                            QStringLiteral("rotationDegrees"),
                            QStringLiteral("isFlippedHorizontally"),
                            QStringLiteral("isFlippedVertically"),
                            QStringLiteral("layerID"),
                            QStringLiteral("isLocked"),
                            QStringLiteral("label"),
                            QStringLiteral("style")};
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_FALSE(bare[QStringLiteral("style")].toObject().contains(QStringLiteral("tintHex")));
    const QJsonObject bareInput = json[QStringLiteral("inputs")].toArray()[1].toObject();
    EXPECT_FALSE(bareInput.contains(QStringLiteral("channel")));
    EXPECT_FALSE(bareInput.contains(QStringLiteral("plotItemID")));

    // The same keys present with null read as absent.
    QJsonValue nulls = json;
    for (const char* path : {"items[0].groupID", "items[0].riserHeightMillimeters", "items[1].supportItemID",
                             "items[1].placementHeightMillimeters", "items[0].style.tintHex",
                             "metadata.eventDate", "inputs[0].channel", "inputs[0].plotItemID",
                             "monitorMixes[0].number", "equipmentRequirements[0].plotItemID"})
        nulls = withValueAt(nulls, QString::fromLatin1(path), QJsonValue::Null);
    const RivoraProject decoded = decodeJson<RivoraProject>(nulls);
    EXPECT_FALSE(decoded.items[0].groupID || decoded.items[0].riserHeightMillimeters ||
                 decoded.items[1].supportItemID || decoded.items[1].placementHeightMillimeters ||
                 decoded.items[0].style.tintHex || decoded.metadata.eventDate || decoded.inputs[0].channel ||
                 decoded.inputs[0].plotItemID || decoded.monitorMixes[0].number ||
                 decoded.equipmentRequirements[0].plotItemID);
    // The next save omits them.
    EXPECT_FALSE(encodeJsonData(decoded, JsonStyle::package).contains("null"));
}

TEST(ProjectCodingTest, UnknownKeysAreIgnoredAndDropped)
{
    QJsonValue json = encodeJson(fullProject());
    // The additions sit at three depths, because each nested object is decoded on its own and has
    // to skip unknown keys itself.
    json = withValueAt(json, u"futureFeature", QStringLiteral("x"));
    json = withValueAt(json, u"items[0].style.glow", true);
    json = withValueAt(json, u"stage.size.depthOfField", 3);
    const RivoraProject decoded = decodeJson<RivoraProject>(json);
    // A second call to fullProject() must equal the first, so the fixture can't use random ids or
    // the current time.
    EXPECT_EQ(decoded, fullProject());
    const QByteArray again = encodeJsonData(decoded, JsonStyle::package);
    // What decoding skipped is not kept anywhere: opening and saving a document loses these keys.
    EXPECT_FALSE(again.contains("futureFeature") || again.contains("glow") || again.contains("depthOfField"));
}

TEST(ProjectCodingTest, VersionFieldsAreCarriedUnchecked)
{
    // 2 is above currentSchemaVersion, which is 1, and the document still decodes. Code that wants
    // to refuse newer documents has to compare the field itself after decoding.
    const QJsonValue json = withValueAt(encodeJson(fullProject()), u"minimumReaderVersion", 2);
    EXPECT_EQ(decodeJson<RivoraProject>(json).minimumReaderVersion, 2);
}

// One defect in an otherwise valid document. The path does double duty: it says where the damage
// goes and which key the error must name.
struct MalformedCase {
    const char* path;
    QJsonValue replacement; // undefined: the key is removed
    JsonCodingError::Kind kind;
};

TEST(ProjectCodingTest, MalformedDocumentsFailNamingTheKey)
{
    using K = JsonCodingError::Kind;
    // Undefined and null are different defects: a removed key is reported as keyNotFound, a
    // required key that holds null as valueNotFound.
    const QJsonValue undefined(QJsonValue::Undefined);
    // The kinds follow a pattern. A wrong JSON type is typeMismatch, and so is a number that
    // doesn't fit an integer field, such as 2.5 or 1e300. Text of the right type with unusable
    // content is dataCorrupted: enum names in the wrong case, ids with braces or without dashes, a
    // date without a time. The last row fails because decodeJson without a style expects ISO text
    // and not the compact number.
    const MalformedCase cases[] = {
        {"assetManifest", undefined, K::keyNotFound},
        {"schemaVersion", undefined, K::keyNotFound},
        {"items[0].style", undefined, K::keyNotFound},
        {"items[0].label", undefined, K::keyNotFound},
        {"items[0].isLocked", undefined, K::keyNotFound},
        {"items[0].style.labelScale", undefined, K::keyNotFound},
        {"stage.showDimensions", undefined, K::keyNotFound},
        {"inputs[0].phantomPower", undefined, K::keyNotFound},
        {"metadata.title", QJsonValue::Null, K::valueNotFound},
        {"groups[0].itemIDs[1]", QJsonValue::Null, K::valueNotFound},
        {"items[0].kind", QStringLiteral("Riser"), K::dataCorrupted},
        {"stage.audienceEdge", QStringLiteral("front"), K::dataCorrupted},
        {"exportSettings.paperSize", QStringLiteral("Letter"), K::dataCorrupted},
        {"equipmentRequirements[0].quantity", 2.5, K::typeMismatch},
        {"layers[1].zIndex", 1e300, K::typeMismatch},
        {"inputs[0].channel", QStringLiteral("3"), K::typeMismatch},
        {"schemaVersion", true, K::typeMismatch},
        {"items", QJsonObject(), K::typeMismatch},
        {"items[1].position.x", QStringLiteral("1"), K::typeMismatch},
        {"items[0].style.labelVisible", 1, K::typeMismatch},
        {"items[0].id", QStringLiteral("not-a-uuid"), K::dataCorrupted},
        {"items[1].layerID", QStringLiteral("{00000000-0000-4000-8000-000000000002}"), K::dataCorrupted},
        {"inputs[0].plotItemID", QStringLiteral("00000000000040008000000000000011"), K::dataCorrupted},
        {"metadata.createdAt", QStringLiteral("2026-03-01"), K::dataCorrupted},
        {"metadata.eventDate", QStringLiteral("yesterday"), K::dataCorrupted},
        {"metadata.modifiedAt", 794061015.0, K::typeMismatch},
    };
    const QJsonValue valid = encodeJson(fullProject());
    for (const MalformedCase& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        // The damage is always applied to the valid document, so one case can't mask the error of
        // the next.
        const JsonCodingError error = decodeFailure(withValueAt(valid, path, c.replacement));
        EXPECT_EQ(error.keyPath(), path) << c.path << ": " << error.what();
        EXPECT_EQ(error.kind(), c.kind) << c.path << ": " << error.what();
        // The message for the user also begins with the key path.
        EXPECT_TRUE(error.userMessage().startsWith(path)) << error.what();
    }
}

TEST(ProjectCodingTest, TextThatIsNotAProjectFails)
{
    const QByteArray valid = encodeJsonData(fullProject(), JsonStyle::package);
    // The first two texts fail in the parser. "[]" is valid JSON and fails one step later, because
    // the root has to be an object.
    const std::pair<QByteArray, JsonCodingError::Kind> cases[] = {
        {valid.left(valid.size() / 2), JsonCodingError::Kind::dataCorrupted},
        {QByteArray(), JsonCodingError::Kind::dataCorrupted},
        {QByteArrayLiteral("[]"), JsonCodingError::Kind::typeMismatch},
    };
    for (const auto& [text, kind] : cases) {
        try {
            decodeJsonData<RivoraProject>(text, JsonStyle::package);
            ADD_FAILURE() << "decoded " << text.left(40).constData();
        } catch (const JsonCodingError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
        }
    }
}

TEST(ProjectCodingTest, IntegersKeepAllSixtyFourBits)
{
    RivoraProject project = fullProject();
    // The largest value, 2^63 - 1, has no exact double: it rounds to 2^63. It survives only if the
    // integer never passes through a double between model and text.
    project.equipmentRequirements[1].quantity = std::numeric_limits<qint64>::max();
    project.layers[1].zIndex = std::numeric_limits<qint64>::min();
    const RivoraProject decoded =
        decodeJsonData<RivoraProject>(encodeJsonData(project, JsonStyle::package), JsonStyle::package);
    EXPECT_EQ(decoded, project);
    // A whole number written with a fraction part is still an integer.
    const QJsonValue json = withValueAt(encodeJson(project), u"equipmentRequirements[0].quantity", 4.0);
    EXPECT_EQ(decodeJson<RivoraProject>(json).equipmentRequirements[0].quantity, 4);
}

// Numbers as they are written in the text, at and past the ends of what
// 64-bit integers and doubles hold.
TEST(ProjectCodingTest, NumbersAtTheEdgesOfTheirRange)
{
    using K = JsonCodingError::Kind;
    // The numbers are put in as text because the model couldn't carry some of them:
    // 9223372036854775808 is one more than a qint64 holds, and 1e400 is beyond a double.
    RivoraProject project = fullProject();
    // Markers that occur once in the text, replaced by the number under test.
    project.layers[1].zIndex = 7'070'707'070'707;
    project.items[1].position.x = 4'321.125;
    const QByteArray valid = encodeJsonData(project, JsonStyle::package);
    // With no match the replacement below would do nothing and the valid text would be tested;
    // with two it would change another field as well.
    ASSERT_EQ(valid.count("7070707070707"), 1);
    ASSERT_EQ(valid.count("4321.125"), 1);

    // The last member depends on `failure`: the expected number when decoding succeeds, the key
    // path of the error when it doesn't.
    struct Case {
        const char* marker;
        const char* text;
        std::optional<K> failure; // none: decodes, to `value` written as text
        const char* pathOrValue;
    };
    // An integer field takes any spelling whose exact value is a 64-bit integer:
    // -92233720368547758.08e2 moves the point two places and is exactly -2^63. In contrast,
    // -9.2233720368547758e18 means -9223372036854775800, which is in range, but its nearest double
    // is -2^63, so it is refused instead of being changed by 8. 1e400 overflows even a double and
    // is dataCorrupted in both fields, unlike 1e300 in the malformed cases, which a double holds
    // but an integer doesn't.
    const Case cases[] = {
        {"7070707070707", "9223372036854775807", std::nullopt, "9223372036854775807"},
        {"7070707070707", "-9223372036854775808", std::nullopt, "-9223372036854775808"},
        {"7070707070707", "-9223372036854775808.0", std::nullopt, "-9223372036854775808"},
        {"7070707070707", "-92233720368547758.08e2", std::nullopt, "-9223372036854775808"},
        {"7070707070707", "9223372036854775808", K::typeMismatch, "layers[1].zIndex"},
        // Each rounds to -2^63 as a double, yet lies below or above it.
        {"7070707070707", "-9223372036854775809", K::typeMismatch, "layers[1].zIndex"},
        {"7070707070707", "-9223372036854775808.5", K::typeMismatch, "layers[1].zIndex"},
        {"7070707070707", "-9.2233720368547758e18", K::typeMismatch, "layers[1].zIndex"},
        {"7070707070707", "-18446744073709551616", K::typeMismatch, "layers[1].zIndex"},
        {"7070707070707", "1e400", K::dataCorrupted, "layers[1].zIndex"},
        {"4321.125", "-1e400", K::dataCorrupted, "items[1].position.x"},
        // A number that is not an integer keeps what a double makes of it.
        {"4321.125", "-9223372036854775809", std::nullopt, "-9.2233720368547758e+18"},
        {"4321.125", "1e308", std::nullopt, "1e+308"},
    };
    for (const Case& c : cases) {
        QByteArray text = valid;
        text.replace(c.marker, c.text);
        // The marker decides which field received the number, and so which one is compared.
        const bool integer = QByteArray(c.marker) == "7070707070707";
        try {
            const RivoraProject decoded = decodeJsonData<RivoraProject>(text, JsonStyle::package);
            ASSERT_FALSE(c.failure) << c.text << " was decoded";
            if (integer)
                EXPECT_EQ(QByteArray::number(decoded.layers[1].zIndex), QByteArray(c.pathOrValue)) << c.text;
            else
                EXPECT_EQ(decoded.items[1].position.x, QByteArray(c.pathOrValue).toDouble()) << c.text;
        } catch (const JsonCodingError& error) {
            // Has to come before *c.failure below, since reading an empty optional is undefined
            // behaviour.
            ASSERT_TRUE(c.failure) << c.text << ": " << error.what();
            EXPECT_EQ(error.kind(), *c.failure) << c.text;
            EXPECT_EQ(error.keyPath(), QString::fromLatin1(c.pathOrValue)) << c.text << ": " << error.what();
            EXPECT_TRUE(
                error.userMessage().startsWith(QString::fromLatin1(c.pathOrValue) + QStringLiteral(": ")))
                << error.what();
        }
    }
    // Such numbers inside text are text, escaped quotes and backslashes around them too.
    for (const QString& title :
         {QStringLiteral("-9223372036854775809"), QStringLiteral("say \"-9223372036854775809\""),
          QStringLiteral("C:\\\\\",-9223372036854775809")}) {
        // The third title is the hardest. Its two backslashes and quote become five backslashes
        // and a quote in JSON: two escaped backslashes, then an escaped quote. Code that pairs
        // them wrongly takes the string as ended there and sees ",-9223372036854775809" as a
        // number in the document.
        RivoraProject titled = project;
        titled.metadata.title = title;
        // A genuine -2^63 stands in the same document and must still decode, while the lookalike
        // in the title would be out of range if it were taken for a number.
        titled.layers[1].zIndex = std::numeric_limits<qint64>::min();
        EXPECT_EQ(
            decodeJsonData<RivoraProject>(encodeJsonData(titled, JsonStyle::package), JsonStyle::package),
            titled)
            << title.toStdString();
    }
}

TEST(ProjectCodingTest, NonFiniteNumbersCannotBeEncoded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no notation for NaN or infinity, so encoding throws and names the field. The
    // optional heights are covered too, since they are encoded once they hold a value.
    const std::pair<const char*, std::function<void(RivoraProject&)>> cases[] = {
        {"stage.size.width", [&](RivoraProject& p) { p.stage.size.width = nan; }},
        {"stage.gridSpacingMillimeters", [&](RivoraProject& p) { p.stage.gridSpacingMillimeters = inf; }},
        {"items[1].position.y", [&](RivoraProject& p) { p.items[1].position.y = -inf; }},
        {"items[0].rotationDegrees", [&](RivoraProject& p) { p.items[0].rotationDegrees = nan; }},
        {"items[0].riserHeightMillimeters",
         [&](RivoraProject& p) { p.items[0].riserHeightMillimeters = inf; }},
        {"items[1].placementHeightMillimeters",
         [&](RivoraProject& p) { p.items[1].placementHeightMillimeters = nan; }},
        {"items[2].style.labelScale", [&](RivoraProject& p) { p.items[2].style.labelScale = nan; }},
    };
    for (const auto& [path, change] : cases) {
        RivoraProject project = fullProject();
        change(project);
        // The check must not depend on the style: both have to report the same kind and path.
        for (JsonStyle style : {JsonStyle::package, JsonStyle::compact}) {
            try {
                encodeJsonData(project, style);
                ADD_FAILURE() << path << " was encoded";
            } catch (const JsonCodingError& error) {
                EXPECT_EQ(error.kind(), JsonCodingError::Kind::invalidValue);
                EXPECT_EQ(error.keyPath(), QString::fromLatin1(path));
            }
        }
    }
}

TEST(ProjectCodingTest, EnumerationsListTheirCasesAndRawValues)
{
    // The order of the list is part of the contract here, as is `custom` coming last below.
    EXPECT_EQ(allCases<PaperSize>(), (QList<PaperSize>{PaperSize::a4, PaperSize::letter}));
    EXPECT_EQ(allCases<AudienceEdge>().size(), 4);
    EXPECT_EQ(allCases<PlotItemKind>().size(), 9);
    EXPECT_EQ(allCases<PlotItemKind>().last(), PlotItemKind::custom);
    // Each kind must survive the trip to its raw text and back, so two kinds can't share a raw
    // value. The loop takes its kinds from allCases, so one added there is checked without a
    // change here.
    for (PlotItemKind kind : allCases<PlotItemKind>())
        EXPECT_EQ(fromRawValue<PlotItemKind>(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(AudienceEdge::bottom), QStringLiteral("bottom"));
    // Raw values are matched with their case, and unknown text gives an empty result and no
    // exception. The decoder reports the same text as dataCorrupted.
    EXPECT_FALSE(fromRawValue<PlotItemKind>(QStringLiteral("Riser")));
    EXPECT_FALSE(fromRawValue<PaperSize>(QStringLiteral("A4")));
}

struct LegendCase {
    PlotItemKind kind;
    const char* label;
    std::optional<double> height;
    const char* expected;
};

// The height is appended for risers only, and only if it is finite and above zero. Millimetres
// become metres with two decimals: 400 gives "0.40", and 1234567.8 gives 1234.5678, shown as
// "1234.57". The middle dot stands between label and height, so it is left out when the label is
// empty.
TEST(PlotItemTest, LegendTextAddsUsableRiserHeights)
{
    const double inf = std::numeric_limits<double>::infinity();
    const LegendCase cases[] = {
        {PlotItemKind::riser, "Drums", 400, "Drums \u00B7 H 0.40 m"},
        {PlotItemKind::riser, "", 1200, "H 1.20 m"},
        {PlotItemKind::riser, "", 1234567.8, "H 1234.57 m"},
        {PlotItemKind::riser, "Drums", 0, "Drums"},
        {PlotItemKind::riser, "Drums", -200, "Drums"},
        {PlotItemKind::riser, "Drums", inf, "Drums"},
        {PlotItemKind::riser, "Drums", std::numeric_limits<double>::quiet_NaN(), "Drums"},
        {PlotItemKind::riser, "Drums", std::nullopt, "Drums"},
        {PlotItemKind::riser, "", std::nullopt, ""},
        {PlotItemKind::instrument, "Keys", 400, "Keys"},
    };
    for (const LegendCase& c : cases) {
        PlotItem item;
        item.kind = c.kind;
        item.label = QString::fromUtf8(c.label);
        item.riserHeightMillimeters = c.height;
        EXPECT_EQ(item.legendText(), QString::fromUtf8(c.expected)) << c.label;
    }
}

TEST(PlotItemTest, ShownLabelsAreBoundedAndEndInAnEllipsis)
{
    const QString ellipsis{QChar(shownLabelEllipsis)};
    const QString thousand(maximumShownLabelCharacters, u'a');
    // Ten lines hold nine breaks, so this text just fits; the cut comes with the eleventh line.
    const QString tenLines = QStringList(maximumShownLabelLines, QStringLiteral("line")).join(u'\n');
    // A surrogate pair straddling the character bound is not split.
    const QString straddling = QString(maximumShownLabelCharacters - 1, u'a') + QStringLiteral("\U0001F3B8b");
    // The ellipsis comes on top of the bound, so a shortened label may be one character longer
    // than the maximum. It follows the last kept line directly, without a break. In the pair case
    // the bound falls between the two UTF-16 units of one character; the cut steps back by one and
    // drops the whole pair. CR LF has to count once, or the line limit would be used up about
    // halfway through the text.
    struct Case {
        const char* name;
        QString label;
        QString shown;
    } cases[] = {
        {"short", QStringLiteral("Lead vocal"), QStringLiteral("Lead vocal")},
        {"empty", QString(), QString()},
        {"at the character bound", thousand, thousand},
        {"one past it", thousand + u'b', thousand + ellipsis},
        {"far past it", thousand + QString(100'000, u'b'), thousand + ellipsis},
        {"pair across the bound", straddling, straddling.left(maximumShownLabelCharacters - 1) + ellipsis},
        {"at the line bound", tenLines, tenLines},
        {"one line more", tenLines + QStringLiteral("\nmore"), tenLines + ellipsis},
        {"CR LF is one break",
         QString(tenLines).replace(u'\n', QStringLiteral("\r\n")) + QStringLiteral("\r\nx"),
         QString(tenLines).replace(u'\n', QStringLiteral("\r\n")) + ellipsis},
        {"paragraph separators", QStringList(11, QStringLiteral("p")).join(QChar(0x2029)),
         QStringList(10, QStringLiteral("p")).join(QChar(0x2029)) + ellipsis},
    };
    for (const Case& c : cases) {
        // The free function and the item's method have to give the same text.
        EXPECT_EQ(shownLabelText(c.label), c.shown) << c.name;
        PlotItem item;
        item.kind = PlotItemKind::riser;
        item.label = c.label;
        EXPECT_EQ(item.shownLabel(), c.shown) << c.name;
        // A riser's height follows the shown label, the stored label stays whole.
        item.riserHeightMillimeters = 400;
        // An empty label is skipped because its legend has no separator; it would read "H 0.40 m".
        if (!c.label.isEmpty()) {
            EXPECT_EQ(item.legendText(), c.shown + QStringLiteral(" \u00B7 H 0.40 m")) << c.name;
        }
        // Shortening is for display only and must never write back to the item, or the user's full
        // text would be lost.
        EXPECT_EQ(item.label, c.label) << c.name;
    }
}

TEST(PlotItemTest, LegendTextIgnoresTheUserLocale)
{
    // A default-constructed QLocale is the current default, kept here so that it can be restored.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The name is copied into a string because a later setlocale call may overwrite the buffer it
    // returns.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; Qt's default locale is German either way

    PlotItem item;
    item.kind = PlotItemKind::riser;
    item.riserHeightMillimeters = 1234567.8;
    const QString text = item.legendText();

    // Both settings hold for the whole process, so they are restored before the check and don't
    // reach other tests.
    std::setlocale(LC_ALL, previousC.c_str());
    QLocale::setDefault(previous);
    // German formatting would put a comma before the decimals; the legend must keep the point and
    // use no grouping.
    EXPECT_EQ(text, QStringLiteral("H 1234.57 m"));
}
