/*
 * Feeds manifests to the decoder and checks what comes out: the decoded values, the field a failed
 * check names, the message for the user and the type of the error. The case tables share one path:
 * with() edits a valid manifest, bytes() turns it into JSON, and outcome() decodes that and
 * reduces the result to a string that a row can be compared with. Dates are also read directly
 * through parseInternetDate, with no manifest around them.
 */
#include <RivoraUpdate/UpdateManifest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "ManifestFixtures.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace rivora;

namespace {

// The host handed to each decode call here. The accepted download URLs lie on it, so changing it
// means changing them too.
const QString host = QStringLiteral("updates.example.org");

QByteArray bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The field name of the validation failure, "" when it decodes, "decoding"
// for a malformed manifest.
QString outcome(const QJsonObject& object)
{
    // Other exceptions are not caught, so they fail the test instead of passing as an outcome. A
    // validation error with an empty field name would look like success here.
    try {
        UpdateManifestDecoder::decode(bytes(object), host);
        return {};
    } catch (const UpdateManifestValidationError& error) {
        return error.fieldName();
    } catch (const UpdateManifestDecodingError&) {
        return QStringLiteral("decoding");
    }
}

QJsonObject with(std::initializer_list<std::pair<const char*, QJsonValue>> changes)
{
    // The changes go into a local object, so one case cannot affect another. An existing key is
    // replaced and a new one added; QJsonValue::Undefined takes the key out, which is how a case
    // leaves a field missing.
    QJsonObject object = validManifestObject();
    for (const auto& [key, value] : changes) {
        if (value.isUndefined())
            object.remove(QString::fromUtf8(key));
        else
            object.insert(QString::fromUtf8(key), value);
    }
    return object;
}

} // namespace

TEST(UpdateManifestDecoderTest, DecodesAValidManifest)
{
    // The extra key must be ignored, not refused. The expected values below mirror
    // validManifestObject(), so the two have to change together.
    const UpdateManifest manifest = UpdateManifestDecoder::decode(bytes(with({{"extra", 1}})), host);
    EXPECT_EQ(manifest.version, QStringLiteral("2.1.0"));
    EXPECT_EQ(manifest.build, 57);
    EXPECT_EQ(manifest.byteCount, 1234);
    EXPECT_EQ(manifest.publishedAt, QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
}

// An equivalent URL is not enough: port 443, which https uses anyway, and x/../downloads, which
// resolves to the right path, are both refused.
TEST(UpdateManifestDecoderTest, NamesTheFirstFieldThatFails)
{
    // Stops right before the version in the file name; a case appends the rest, such as
    // "2.0.0.dmg" for a file that does not match version 2.1.0.
    const QString dl = QStringLiteral("https://updates.example.org/downloads/Tarvelo-");
    struct Case {
        const char* what;
        QJsonObject object;
        const char* field;
    };
    // Rows that expect "decoding" have a missing key, a value of the wrong type or an unreadable
    // date; the others can be read but break a check. The path in build metadata stands in both
    // the version and the URL, so the mismatch check cannot catch it and the version itself must
    // be refused. 63 a's and a g have the right length, which leaves the g as the only fault.
    // "version before digest" breaks two fields and so pins the order of the checks.
    const Case cases[] = {
        {"bad version", with({{"version", "2.x"}}), "version"},
        {"build 0", with({{"build", 0}}), "build"},
        {"build -1", with({{"build", -1}}), "build"},
        {"bad minimum", with({{"minimumSystemVersion", ""}}), "minimum system version"},
        {"upper-case architecture", with({{"architecture", "ARM64"}}), "architecture"},
        {"plain http", with({{"downloadURL", "http://updates.example.org/downloads/Tarvelo-2.1.0.dmg"}}),
         "download URL"},
        {"other host", with({{"downloadURL", "https://evil.example.org/downloads/Tarvelo-2.1.0.dmg"}}),
         "download URL"},
        {"port 443", with({{"downloadURL", "https://updates.example.org:443/downloads/Tarvelo-2.1.0.dmg"}}),
         "download URL"},
        {"user name", with({{"downloadURL", "https://me@updates.example.org/downloads/Tarvelo-2.1.0.dmg"}}),
         "download URL"},
        {"query", with({{"downloadURL", dl + "2.1.0.dmg?x=1"}}), "download URL"},
        {"fragment", with({{"downloadURL", dl + "2.1.0.dmg#x"}}), "download URL"},
        {"file name case", with({{"downloadURL", "https://updates.example.org/downloads/tarvelo-2.1.0.dmg"}}),
         "download URL"},
        {"other version", with({{"downloadURL", dl + "2.0.0.dmg"}}), "download URL"},
        {"escaped slash",
         with({{"downloadURL", "https://updates.example.org/downloads%2FTarvelo-2.1.0.dmg"}}),
         "download URL"},
        {"dot segment",
         with({{"downloadURL", "https://updates.example.org/x/../downloads/Tarvelo-2.1.0.dmg"}}),
         "download URL"},
        {"path in build metadata",
         with({{"version", "2.1.0+/../../x"},
               {"downloadURL", "https://updates.example.org/downloads/Tarvelo-2.1.0+/../../x.dmg"}}),
         "version"},
        {"63 digits", with({{"sha256", QString(63, u'a')}}), "SHA-256 checksum"},
        {"65 digits", with({{"sha256", QString(65, u'a')}}), "SHA-256 checksum"},
        {"a g", with({{"sha256", QString(63, u'a') + u'g'}}), "SHA-256 checksum"},
        {"byte count 0", with({{"byteCount", 0}}), "byte count"},
        {"version before digest", with({{"version", ""}, {"sha256", "x"}}), "version"},
        {"missing key", with({{"sha256", QJsonValue::Undefined}}), "decoding"},
        {"number as text", with({{"build", "57"}}), "decoding"},
        {"fractional build", with({{"build", 1.5}}), "decoding"},
        {"date without zone", with({{"publishedAt", "2026-03-01T12:00:00"}}), "decoding"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.object), QString::fromUtf8(c.field)) << c.what;
}

TEST(UpdateManifestDecoderTest, AcceptsTheLenientSpellings)
{
    struct Case {
        const char* what;
        QJsonObject object;
    };
    // Scheme and host may differ in case, unlike the file name. A leading v counts when the file
    // name is compared: version v2.1.0 goes with Tarvelo-v2.1.0.dmg.
    const Case cases[] = {
        {"host case", with({{"downloadURL", "https://UPDATES.example.org/downloads/Tarvelo-2.1.0.dmg"}})},
        {"scheme case", with({{"downloadURL", "HTTPS://updates.example.org/downloads/Tarvelo-2.1.0.dmg"}})},
        {"leading v in both",
         with({{"version", "v2.1.0"},
               {"downloadURL", "https://updates.example.org/downloads/Tarvelo-v2.1.0.dmg"}})},
        {"upper-case digest", with({{"sha256", QString(64, u'F')}})},
        {"fractional seconds", with({{"publishedAt", "2026-03-01T12:00:00.250+02:00"}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.object), QString()) << c.what;

    // Only the version has the v now, so the unchanged URL, which names 2.1.0, no longer fits it.
    EXPECT_EQ(outcome(with({{"version", "v2.1.0"}})), QStringLiteral("download URL"));
}

TEST(UpdateManifestDecoderTest, MessagesNameTheField)
{
    // The field name goes into the sentence as it is, so the names outcome() returns are also text
    // for the user.
    EXPECT_EQ(UpdateManifestValidationError(QStringLiteral("SHA-256 checksum")).userMessage(),
              QStringLiteral("The update manifest contains an invalid SHA-256 checksum."));
    try {
        UpdateManifestDecoder::decode(bytes(with({{"publishedAt", "2026-03-01"}})), host);
        FAIL();
    } catch (const UpdateManifestDecodingError& error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("Invalid ISO 8601 date."));
    }
    // The second text is valid JSON, but its root is an array and not an object; both give the
    // same error type.
    EXPECT_THROW(UpdateManifestDecoder::decode("not json", host), UpdateManifestDecodingError);
    EXPECT_THROW(UpdateManifestDecoder::decode("[]", host), UpdateManifestDecodingError);
}

TEST(UpdateManifestDecoderTest, ReadsInternetDates)
{
    using UpdateManifestDecoder::parseInternetDate;
    // An empty optional never equals a date, so the comparisons below also check that the text was
    // read at all.
    const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(parseInternetDate(QStringLiteral("2026-03-01T12:00:00Z")), noon);
    // QDateTime compares instants: 14:00 at +02:00 is 12:00 UTC.
    EXPECT_EQ(parseInternetDate(QStringLiteral("2026-03-01T14:00:00+02:00")), noon);
    // The digits are a fraction of a second, so .5 means 500 ms and not 5.
    EXPECT_EQ(parseInternetDate(QStringLiteral("2026-03-01T12:00:00.5Z")), noon.addMSecs(500));
    // Offsets beyond the 14 hours of any real zone still give the instant they name.
    EXPECT_EQ(parseInternetDate(QStringLiteral("2026-03-01T12:00:00-23:59")),
              noon.addSecs(23 * 3600 + 59 * 60));
    // 20 hours before 08:00 on 2 March is 12:00 on 1 March, so the offset moves the date too.
    EXPECT_EQ(parseInternetDate(QStringLiteral("2026-03-02T08:00:00+20:00")), noon);
    // In order: no zone, a day February lacks, a space in place of the T, an offset without its
    // colon, and hour 25.
    for (const char* bad : {"2026-03-01T12:00:00", "2026-02-30T12:00:00Z", "2026-03-01 12:00:00Z",
                            "2026-03-01T12:00:00+0200", "2026-03-01T25:00:00Z"})
        EXPECT_FALSE(parseInternetDate(QString::fromUtf8(bad))) << bad;
}

TEST(UpdateManifestDecoderTest, FailuresShareTheLibrarysErrorBaseAndCarryTheirMessage)
{
    // The program shows the message of the library's one error base; every
    // failure of the update check must be one.
    try {
        // The handler below names only the base class, so an error outside that family escapes and
        // fails the test; the cast then tells which kind arrived.
        UpdateManifestDecoder::decode(bytes(with({{"version", QJsonValue(QStringLiteral(""))}})), host);
        FAIL() << "an empty version decoded";
    } catch (const UpdateError& error) {
        EXPECT_NE(dynamic_cast<const UpdateManifestValidationError*>(&error), nullptr);
        EXPECT_EQ(error.userMessage(), QStringLiteral("The update manifest contains an invalid version."));
    }
    try {
        UpdateManifestDecoder::decode("not json", host);
        FAIL() << "text that is not JSON decoded";
    } catch (const UpdateError& error) {
        EXPECT_NE(dynamic_cast<const UpdateManifestDecodingError*>(&error), nullptr);
        EXPECT_FALSE(error.userMessage().isEmpty());
    }
}
