/*
 * Checks how DocumentPackage writes, reads and refuses document packages, mostly against real
 * folders in a temporary directory. The usual path is to write sampleSnapshot, alter files or the
 * snapshot, and read or write again. failureOf turns what was thrown into a value, so that one
 * comparison covers both the error type and its case. Several refusal tests also list the folder
 * before and after, since a refused call must leave the disk as it was. The size and pixel limits
 * are tested at the last accepted value and just past it.
 */
#include "PackageFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <optional>
#include <variant>

using namespace rivora;
using namespace rivora::testing;

namespace {

using Failure =
    std::variant<std::monostate, RivoraDocumentError::Case, DocumentValidationError::Case, QString>;

// What a call threw, as a comparable value: a case of either error type, or
// "json" for a decoding error.
template <class Call> Failure failureOf(Call call, QString* message = nullptr)
{
    // An exception of another type is not caught here and so fails the test. The message is
    // written only when one of these three is thrown, so a caller that reuses the string should
    // check the returned value first.
    try {
        call();
    } catch (const RivoraDocumentError& error) {
        if (message) *message = error.userMessage();
        return error.errorCase();
    } catch (const DocumentValidationError& error) {
        if (message) *message = error.userMessage();
        return error.errorCase();
    } catch (const JsonCodingError& error) {
        if (message) *message = error.userMessage();
        return QStringLiteral("json");
    }
    // Nothing was thrown. This compares unequal to each real failure, so a test that expects an
    // error fails when the call succeeds.
    return std::monostate{};
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty folder,
// which QTemporaryDir removes again at the end.
class PackageTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that was never created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Only joins names and creates nothing. The name may lead into the package, as in
    // "Show.tarvelo/project.json".
    QString path(const QString& name = QStringLiteral("Show.tarvelo")) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// Goes through the package's own JSON text, so tests can drop fields or give them a wrong type,
// which a RivoraProject value could not express.
QJsonObject projectJsonObject(const RivoraProject& project)
{
    return QJsonDocument::fromJson(encodeJsonData(project, JsonStyle::package)).object();
}

} // namespace

TEST(RivoraDocumentError, Messages)
{
    EXPECT_EQ(RivoraDocumentError::unsupportedVersion(2).userMessage(),
              QStringLiteral("This document needs a newer version of Tarvelo (schema 2)."));
    EXPECT_EQ(RivoraDocumentError::assetTooLarge(QStringLiteral("big.png")).userMessage(),
              QStringLiteral("The embedded asset big.png exceeds the 25 MB limit."));
    EXPECT_EQ(RivoraDocumentError::malformedPackage().userMessage(),
              QStringLiteral("This is not a valid Tarvelo document."));
    EXPECT_EQ(RivoraDocumentError::missingProject().userMessage(),
              QStringLiteral("The document does not contain project.json."));
    EXPECT_EQ(RivoraDocumentError::packageTooLarge().userMessage(),
              QStringLiteral("The document's embedded assets exceed the 100 MB limit."));
    EXPECT_EQ(RivoraDocumentError::projectTooLarge().userMessage(),
              QStringLiteral("The document project exceeds the 10 MB limit."));
    EXPECT_EQ(RivoraDocumentError::unsupportedVersion(7).version(), 7);
    // The version takes part in the comparison: two errors of the same case with versions 2 and 3
    // are different.
    EXPECT_FALSE(RivoraDocumentError::unsupportedVersion(2) == RivoraDocumentError::unsupportedVersion(3));
}

// Compares the names on disk, then some of the bytes, then the snapshot read back. The last check
// keeps only names without a slash, so it looks at what lies directly beside the package.
TEST_F(PackageTest, RoundTripWithSeveralImages)
{
    const RivoraDocumentSnapshot snapshot = sampleSnapshot();
    DocumentPackage::writePackage(snapshot, path());

    EXPECT_EQ(listTree(path()),
              (QStringList{"Assets", "Assets/a.png", "Assets/page.pdf", "Assets/unlisted.png",
                           "manifest.json", "preview.png", "project.json"}));
    EXPECT_EQ(readBytes(path("Show.tarvelo/Assets/page.pdf")), snapshot.assets[QStringLiteral("page.pdf")]);
    // Relies on makePreviewImage giving the same bytes on each call.
    EXPECT_EQ(readBytes(path("Show.tarvelo/preview.png")), DocumentPackage::makePreviewImage());

    const RivoraDocumentSnapshot reread = DocumentPackage::readPackage(path());
    EXPECT_EQ(reread, snapshot);
    // Nothing but the package is left beside it.
    EXPECT_EQ(listTree(dir.path()).filter(QRegularExpression(QStringLiteral("^[^/]*$"))),
              QStringList{QStringLiteral("Show.tarvelo")});
}

TEST_F(PackageTest, JsonFilesArePrettyPrintedWithSortedKeys)
{
    RivoraDocumentSnapshot snapshot = sampleSnapshot();
    DocumentPackage::writePackage(snapshot, path());

    const QByteArray manifestText = readBytes(path("Show.tarvelo/manifest.json"));
    const QList<QByteArray> lines = manifestText.split('\n');
    // Compact text would be a single line; stopping here gives a clearer failure than an empty key
    // list below.
    ASSERT_GT(lines.size(), 8);
    // Collects the keys of the outermost object. Their lines begin with four spaces and a quote,
    // while deeper ones are indented further. In a line that begins with the key "title", the name
    // starts at index 5 and its closing quote is at 10, so 10 - 5 = 5 characters are taken.
    QList<QByteArray> topKeys;
    for (const QByteArray& line : lines)
        if (line.startsWith("    \"")) topKeys.append(line.mid(5, line.indexOf('"', 5) - 5));
    EXPECT_EQ(topKeys, (QList<QByteArray>{"assets", "format", "minimumReaderVersion", "modifiedAt",
                                          "schemaVersion", "title"}));
    EXPECT_TRUE(manifestText.contains("\"format\": \"Tarvelo\""));
    EXPECT_TRUE(manifestText.contains("\"modifiedAt\": \"2026-03-02T20:15:30Z\""));
    EXPECT_TRUE(manifestText.contains("Spring Tour / Main Stage")) << "slashes are not escaped";

    // The manifest file holds nothing of its own: it must decode to exactly what fromProject
    // derives from the project.
    const auto manifest = decodeJsonData<RivoraPackageManifest>(manifestText, JsonStyle::package);
    EXPECT_EQ(manifest, RivoraPackageManifest::fromProject(snapshot.project));
    EXPECT_EQ(manifest.assets, snapshot.project.assetManifest);

    const QByteArray projectText = readBytes(path("Show.tarvelo/project.json"));
    EXPECT_TRUE(projectText.startsWith("{\n    \"assetManifest\": ["));
    // Both keys begin with "e", so this looks at the second letter: "q" sorts before "x".
    EXPECT_LT(projectText.indexOf("\"equipmentRequirements\""), projectText.indexOf("\"exportSettings\""));
}

TEST_F(PackageTest, DatesKeepWholeSecondsOnly)
{
    RivoraDocumentSnapshot snapshot = sampleSnapshot();
    // 750 ms is past the half second, so the expected date shows that the fraction is cut off and
    // not rounded to the next second.
    snapshot.project.metadata.modifiedAt = fixedDate(2).addMSecs(750);
    DocumentPackage::writePackage(snapshot, path());
    EXPECT_EQ(DocumentPackage::readPackage(path()).project.metadata.modifiedAt, fixedDate(2));
}

TEST_F(PackageTest, EmptyProjectWritesAnEmptyAssetsFolder)
{
    RivoraDocumentSnapshot snapshot{RivoraProject::newDocument(), {}};
    // Dates lose their fraction when written, so fixed ones are set here; otherwise the snapshot
    // read back might not compare equal.
    snapshot.project.metadata.createdAt = snapshot.project.metadata.modifiedAt = fixedDate(3);
    // The trailing slash must name the same folder, as the listing of the plain path below
    // confirms.
    DocumentPackage::writePackage(snapshot, path() + QStringLiteral("/"));
    EXPECT_EQ(listTree(path()), (QStringList{"Assets", "manifest.json", "preview.png", "project.json"}));
    EXPECT_EQ(DocumentPackage::readPackage(path()), snapshot);
}

TEST_F(PackageTest, OptionalEntriesAndIgnoredEntries)
{
    const RivoraDocumentSnapshot snapshot = sampleSnapshot();
    // The same project without image bytes. Its asset manifest stays as it is, so entries whose
    // files are absent must not make reading fail.
    const RivoraDocumentSnapshot withoutImages{snapshot.project, {}};

    // Manifest and preview are never read: missing, empty or not JSON.
    DocumentPackage::writePackage(snapshot, path());
    QFile::remove(path("Show.tarvelo/preview.png"));
    writeBytes(path("Show.tarvelo/manifest.json"), "not json at all");
    // A folder inside "Assets" is passed over, not searched, and its content must not turn up as
    // an image.
    QDir(path("Show.tarvelo/Assets")).mkdir(QStringLiteral("sub-folder"));
    writeBytes(path("Show.tarvelo/Assets/sub-folder/x.png"), "ignored");
    writeBytes(path("Show.tarvelo/extra.txt"), "ignored");
    EXPECT_EQ(DocumentPackage::readPackage(path()), snapshot);

    QFile::remove(path("Show.tarvelo/manifest.json"));
    EXPECT_EQ(DocumentPackage::readPackage(path()), snapshot);

    // No "Assets", or a file of that name: no images.
    QDir(path("Show.tarvelo/Assets")).removeRecursively();
    EXPECT_EQ(DocumentPackage::readPackage(path()), withoutImages);
    writeBytes(path("Show.tarvelo/Assets"), "a file");
    EXPECT_EQ(DocumentPackage::readPackage(path()), withoutImages);
}

// Pads project.json to exactly the limit and then to one byte more, which shows that the limit
// itself is still accepted.
TEST_F(PackageTest, ProjectSizeLimitWhenReading)
{
    DocumentPackage::writePackage(sampleSnapshot(), path());
    const QByteArray json = readBytes(path("Show.tarvelo/project.json"));
    const QString projectPath = path("Show.tarvelo/project.json");

    // Trailing white space keeps the JSON valid at any size.
    writeBytes(projectPath, json + QByteArray(DocumentPackage::maximumProjectBytes - json.size(), ' '));
    EXPECT_NO_THROW(DocumentPackage::readPackage(path()));

    writeBytes(projectPath, json + QByteArray(DocumentPackage::maximumProjectBytes - json.size() + 1, ' '));
    QString message;
    EXPECT_EQ(failureOf([&] { DocumentPackage::readPackage(path()); }, &message),
              Failure(RivoraDocumentError::Case::projectTooLarge));
    EXPECT_EQ(message, QStringLiteral("The document project exceeds the 10 MB limit."));
}

// The indented text is written while it fits; past that the compact text,
// while that fits; past that the project is refused.
TEST(PackageLimits, ProjectSizeLimitWhenWriting)
{
    const qint64 limit = DocumentPackage::maximumProjectBytes;
    RivoraDocumentSnapshot snapshot{RivoraProject::newDocument(), {}};
    // The body starts empty so that both sizes below are measured without it. The body length can
    // then be worked out as the limit minus the size.
    snapshot.project.notes = {ProjectNote{QUuid::createUuid(), QStringLiteral("Rider"), QString()}};
    const qsizetype indented = encodeJsonData(snapshot.project, JsonStyle::package).size();
    const qsizetype compact = jsonText(encodeJson(snapshot.project), JsonStyle::compact).size();
    // The cases below need a gap between the two forms; without it no length would be too long for
    // the indented text and still fit as compact text.
    ASSERT_GT(indented, compact);
    // With a limit of 1000, an indented size of 300 and a compact size of 200, the body lengths
    // would be 700, 701, 800 and 801. They give 1000 indented; 1001 indented, so 901 compact; 1000
    // compact; and 1001 compact, which is refused.
    const struct {
        const char* name;
        qint64 bodyLength;
        std::optional<qint64> written; // none: refused
        bool indentedText;
    } cases[] = {
        {"indented text at the limit", limit - indented, limit, true},
        {"indented text one byte over", limit - indented + 1, limit - indented + 1 + compact, false},
        {"compact text at the limit", limit - compact, limit, false},
        {"compact text one byte over", limit - compact + 1, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An "x" is one byte in UTF-8 and needs no escape, so each one adds exactly one byte to
        // either form.
        snapshot.project.notes[0].body = QString(c.bodyLength, QLatin1Char('x'));
        if (!c.written) {
            QString message;
            EXPECT_EQ(failureOf([&] { DocumentPackage::makePackage(snapshot); }, &message),
                      Failure(RivoraDocumentError::Case::projectTooLarge));
            EXPECT_EQ(message, QStringLiteral("The document project exceeds the 10 MB limit."));
            continue;
        }
        const QByteArray project = DocumentPackage::makePackage(snapshot).project;
        EXPECT_EQ(project.size(), *c.written);
        // A line break tells the two forms apart, as compact text has none.
        EXPECT_EQ(project.contains('\n'), c.indentedText);
        // The same project either way (dates to the whole second, as written).
        EXPECT_EQ(encodeJson(DocumentPackage::decodeProjectData(project)), encodeJson(snapshot.project));
    }
}

// A save refused for its size leaves the package on disk as it was.
TEST_F(PackageTest, AProjectTooLargeToSaveLeavesThePackageAsItWas)
{
    const RivoraDocumentSnapshot saved = sampleSnapshot();
    DocumentPackage::writePackage(saved, path());
    const QByteArray before = readBytes(path("Show.tarvelo/project.json"));
    // The note's body alone is as long as the limit, so with the rest of the project around it
    // even the compact text cannot fit.
    RivoraDocumentSnapshot larger = saved;
    larger.project.notes = {ProjectNote{QUuid::createUuid(), QStringLiteral("Rider"),
                                        QString(DocumentPackage::maximumProjectBytes, QLatin1Char('x'))}};
    EXPECT_EQ(failureOf([&] { DocumentPackage::writePackage(larger, path()); }),
              Failure(RivoraDocumentError::Case::projectTooLarge));
    EXPECT_EQ(readBytes(path("Show.tarvelo/project.json")), before);
    EXPECT_EQ(DocumentPackage::readPackage(path()), saved);
    // Hidden entries are listed as well, so a temporary file with a leading dot would also be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Show.tarvelo")});
}

// Checks the limit for one image and the limit for the sum. makePackage works in memory, so no
// folder is needed.
TEST(PackageLimits, ImageByteLimitsWhenWriting)
{
    RivoraDocumentSnapshot snapshot{RivoraProject::newDocument(), {}};
    const qint64 perAsset = DocumentPackage::maximumAssetBytes;
    snapshot.assets.insert(QStringLiteral("one.png"), paddedPng(perAsset));
    EXPECT_NO_THROW(DocumentPackage::makePackage(snapshot));

    snapshot.assets[QStringLiteral("one.png")] = paddedPng(perAsset + 1);
    QString message;
    EXPECT_EQ(failureOf([&] { DocumentPackage::makePackage(snapshot); }, &message),
              Failure(RivoraDocumentError::Case::assetTooLarge));
    EXPECT_EQ(message, QStringLiteral("The embedded asset one.png exceeds the 25 MB limit."));

    // Four images of 25 MiB are exactly 100 MiB together.
    snapshot.assets.clear();
    for (const char* name : {"1.png", "2.png", "3.png", "4.png"})
        snapshot.assets.insert(QString::fromLatin1(name), paddedPng(perAsset));
    EXPECT_NO_THROW(DocumentPackage::makePackage(snapshot));
    // The fifth image is nothing but a PNG header, far below the limit for one image, so only the
    // sum can be the reason for the refusal.
    snapshot.assets.insert(QStringLiteral("5.png"), paddedPng(pngHeaderOnly(1, 1).size()));
    EXPECT_EQ(failureOf([&] { DocumentPackage::makePackage(snapshot); }, &message),
              Failure(RivoraDocumentError::Case::packageTooLarge));
    EXPECT_EQ(message, QStringLiteral("The document's embedded assets exceed the 100 MB limit."));
}

// The files are changed directly on disk, because writePackage would refuse to produce these
// packages itself.
TEST_F(PackageTest, ImageByteLimitsWhenReading)
{
    RivoraDocumentSnapshot snapshot{RivoraProject::newDocument(), {}};
    snapshot.project.metadata.createdAt = snapshot.project.metadata.modifiedAt = fixedDate(4);
    const qint64 perAsset = DocumentPackage::maximumAssetBytes;
    for (const char* name : {"1.png", "2.png", "3.png", "4.png"})
        snapshot.assets.insert(QString::fromLatin1(name), paddedPng(perAsset));
    DocumentPackage::writePackage(snapshot, path());
    EXPECT_EQ(DocumentPackage::readPackage(path()), snapshot);

    // One byte is not a valid image, yet the expected error is the total size: the sum is checked
    // before the content of the images.
    writeBytes(path("Show.tarvelo/Assets/5.png"), pngHeaderOnly(1, 1).left(1));
    QString message;
    EXPECT_EQ(failureOf([&] { DocumentPackage::readPackage(path()); }, &message),
              Failure(RivoraDocumentError::Case::packageTooLarge));

    QFile::remove(path("Show.tarvelo/Assets/5.png"));
    // Now both limits are passed by one byte, since the other three images fill 75 MiB. The error
    // must name the single image, not the total.
    writeBytes(path("Show.tarvelo/Assets/4.png"), paddedPng(perAsset + 1));
    EXPECT_EQ(failureOf([&] { DocumentPackage::readPackage(path()); }, &message),
              Failure(RivoraDocumentError::Case::assetTooLarge));
    EXPECT_EQ(message, QStringLiteral("The embedded asset 4.png exceeds the 25 MB limit."));
}

TEST(PackageLimits, PixelTotal)
{
    RivoraDocumentSnapshot snapshot{RivoraProject::newDocument(), {}};
    // 16000 x 3125 is 50,000,000 pixels, and the second image has as many with its sides swapped.
    // Together they make 100,000,000, which is still accepted, so the single pixel added next is
    // one too many.
    snapshot.assets.insert(QStringLiteral("a.png"), pngHeaderOnly(16000, 3125));
    snapshot.assets.insert(QStringLiteral("b.png"), pngHeaderOnly(3125, 16000));
    EXPECT_NO_THROW(DocumentPackage::validateAssets(snapshot.assets, snapshot.project));

    snapshot.assets.insert(QStringLiteral("c.png"), pngHeaderOnly(1, 1));
    EXPECT_EQ(failureOf([&] { DocumentPackage::validateAssets(snapshot.assets, snapshot.project); }),
              Failure(DocumentValidationError::Case::imageTooLarge));

    // A PDF adds no pixels.
    snapshot.assets[QStringLiteral("c.png")] = qtPdf(100, 100);
    // The recorded media type makes this a PDF; the name still ends in .png and plays no part.
    snapshot.project.assetManifest = {
        manifestEntry(QStringLiteral("c.png"), {}, QStringLiteral("application/pdf"))};
    EXPECT_NO_THROW(DocumentPackage::validateAssets(snapshot.assets, snapshot.project));
}

TEST(PackageAssets, MediaTypeComesFromTheFirstManifestEntry)
{
    RivoraProject project = RivoraProject::newDocument();
    const QMap<QString, QByteArray> assets{{QStringLiteral("x"), qtPdf(100, 100)}};
    // No entry: checked as a raster image, which a PDF is not.
    EXPECT_EQ(failureOf([&] { DocumentPackage::validateAssets(assets, project); }),
              Failure(DocumentValidationError::Case::invalidImage));
    project.assetManifest = {manifestEntry(QStringLiteral("x"), {}, QStringLiteral("application/pdf")),
                             manifestEntry(QStringLiteral("x"), {}, QStringLiteral("image/png"))};
    EXPECT_NO_THROW(DocumentPackage::validateAssets(assets, project));
    // The same two entries in the other order: now the PNG entry comes first, and the PDF bytes
    // are checked as a raster image again.
    std::swap(project.assetManifest[0], project.assetManifest[1]);
    EXPECT_EQ(failureOf([&] { DocumentPackage::validateAssets(assets, project); }),
              Failure(DocumentValidationError::Case::invalidImage));
}

TEST(PackageAssets, SafeFileNames)
{
    // Dots are refused only when they make up the whole name: a leading dot and two dots inside a
    // name are accepted.
    for (const char* name :
         {"a.png", "0123abcdef.png", "Kick drum (front).png", "ümlaut.png", ".hidden", "a..b"})
        EXPECT_TRUE(DocumentPackage::isSafeFileName(QString::fromUtf8(name))) << name;
    // Names that are empty or stand for a folder, names with either kind of slash, and names with
    // control characters, among them DEL and U+0085 from the range above ASCII. The last one has
    // 300 letters, more than the 255 bytes that common Linux file systems allow for a name.
    const QString unsafe[] = {
        QString(),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("../evil.png"),
        QStringLiteral("Assets/a.png"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("a\\b.png"),
        QStringLiteral("a\nb.png"),
        QStringLiteral("tab\t.png"),
        QString(QStringLiteral("nul")) + QChar(0) + QStringLiteral(".png"),
        QStringLiteral("del\x7f.png"),
        QString(QChar(0x85)) + QStringLiteral("next-line.png"),
        QString(300, QLatin1Char('a')),
    };
    for (const QString& name : unsafe)
        EXPECT_FALSE(DocumentPackage::isSafeFileName(name)) << name.toStdString();
}

TEST_F(PackageTest, UnsafeNamesAreRefusedWhenWriting)
{
    const RivoraDocumentSnapshot good = sampleSnapshot();
    DocumentPackage::writePackage(good, path());
    const QStringList before = listTree(dir.path());

    const QString names[] = {QStringLiteral("../evil.png"), QStringLiteral("Assets/../../evil.png"),
                             QStringLiteral(".."), QStringLiteral("x\x01.png")};
    // Each name is tried in two places. The first snapshot carries it with a valid picture, so the
    // picture cannot be the reason for the refusal. The second has it only in the manifest,
    // without any bytes, so the manifest's names must be checked on their own.
    for (const QString& name : names) {
        RivoraDocumentSnapshot asAsset = good;
        asAsset.assets.insert(name, pngImage(2, 2));
        EXPECT_EQ(failureOf([&] { DocumentPackage::writePackage(asAsset, path()); }),
                  Failure(RivoraDocumentError::Case::malformedPackage))
            << name.toStdString();

        RivoraDocumentSnapshot inManifest = good;
        inManifest.project.assetManifest.append(manifestEntry(name, {}, QStringLiteral("image/png")));
        EXPECT_EQ(failureOf([&] { DocumentPackage::writePackage(inManifest, path()); }),
                  Failure(RivoraDocumentError::Case::malformedPackage))
            << name.toStdString();
    }
    // Lists the parent folder, not just the package, because a name such as "../evil.png" would
    // put its file outside the package.
    EXPECT_EQ(listTree(dir.path()), before);
    EXPECT_EQ(DocumentPackage::readPackage(path()), good);
}

// The version a document needs is read before anything else is decoded.
TEST(PackageProjectData, NewerDocumentIsReportedAsSuch)
{
    QJsonObject json = projectJsonObject(RivoraProject::newDocument());
    json.insert(QStringLiteral("minimumReaderVersion"), 2);
    QString message;
    EXPECT_EQ(failureOf([&] { DocumentPackage::decodeProjectData(QJsonDocument(json).toJson()); }, &message),
              Failure(RivoraDocumentError::Case::unsupportedVersion));
    EXPECT_EQ(message, QStringLiteral("This document needs a newer version of Tarvelo (schema 2)."));

    // A newer schema may have changed or dropped any other field.
    json.insert(QStringLiteral("minimumReaderVersion"), 3);
    // Each of these changes would make decoding fail on its own. That the version is still the
    // error reported shows that it is read first.
    json.insert(QStringLiteral("stage"), QStringLiteral("now a string"));
    json.remove(QStringLiteral("items"));
    json.insert(QStringLiteral("metadata"), QJsonObject{{QStringLiteral("createdAt"), 12}});
    EXPECT_EQ(failureOf([&] { DocumentPackage::decodeProjectData(QJsonDocument(json).toJson()); }, &message),
              Failure(RivoraDocumentError::Case::unsupportedVersion));
    EXPECT_EQ(message, QStringLiteral("This document needs a newer version of Tarvelo (schema 3)."));

    // schemaVersion alone is never looked at.
    QJsonObject newerWriter = projectJsonObject(RivoraProject::newDocument());
    newerWriter.insert(QStringLiteral("schemaVersion"), 9);
    // The document loads and keeps the 9; only minimumReaderVersion decides whether it can be
    // opened.
    EXPECT_EQ(DocumentPackage::decodeProjectData(QJsonDocument(newerWriter).toJson()).schemaVersion, 9);

    // A version that is no whole number is a decoding error.
    QJsonObject fractional = projectJsonObject(RivoraProject::newDocument());
    // 2.5 is larger than a version that is refused as too new, yet it must count as malformed JSON
    // and not as a newer document.
    fractional.insert(QStringLiteral("minimumReaderVersion"), 2.5);
    EXPECT_EQ(failureOf([&] { DocumentPackage::decodeProjectData(QJsonDocument(fractional).toJson()); }),
              Failure(QStringLiteral("json")));
}

TEST(PackageProjectData, ChecksInOrder)
{
    RivoraProject project = RivoraProject::newDocument();
    // The same layer twice gives two equal identifiers: the JSON decodes well, and validation then
    // refuses the project.
    project.layers.append(project.layers.first());
    EXPECT_EQ(
        failureOf([&] { DocumentPackage::decodeProjectData(encodeJsonData(project, JsonStyle::package)); }),
        Failure(DocumentValidationError::Case::duplicateIdentifiers));

    QJsonObject json = projectJsonObject(project);
    // The project now has two faults, the doubled layer and a missing field. The decoding error
    // must win, because validation needs a decoded project.
    json.remove(QStringLiteral("assetManifest"));
    EXPECT_EQ(failureOf([&] { DocumentPackage::decodeProjectData(QJsonDocument(json).toJson()); }),
              Failure(QStringLiteral("json")));
}

// A project that holds a number JSON cannot carry is refused before
// anything is written.
TEST_F(PackageTest, NonFiniteNumbersAreRefusedBeforeWriting)
{
    const RivoraDocumentSnapshot good = sampleSnapshot();
    DocumentPackage::writePackage(good, path());
    const QStringList before = listTree(dir.path());

    RivoraDocumentSnapshot broken = good;
    // NaN and infinity are both tried, since a plain range comparison can let NaN through. The
    // expected error comes from validation, not from the JSON encoder.
    broken.project.items[1].riserHeightMillimeters = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(failureOf([&] { DocumentPackage::writePackage(broken, path()); }),
              Failure(DocumentValidationError::Case::invalidGeometry));
    broken.project.items[1].riserHeightMillimeters = std::numeric_limits<double>::infinity();
    EXPECT_EQ(failureOf([&] { DocumentPackage::makePackage(broken); }),
              Failure(DocumentValidationError::Case::invalidGeometry));
    EXPECT_EQ(listTree(dir.path()), before);
    EXPECT_EQ(DocumentPackage::readPackage(path()), good);
}

// Each broken package gives its message and changes nothing on disk.
TEST_F(PackageTest, BrokenPackages)
{
    const RivoraDocumentSnapshot good = sampleSnapshot();
    const QByteArray goodProject = encodeJsonData(good.project, JsonStyle::package);
    // The setups capture this by reference and read it when they run, so the loop must set it
    // before it calls them.
    QString root; // the folder that holds the package of the current case
    using Setup = std::function<void(const QString& package)>;
    // One way to break a good package and what reading it must give. A null message leaves the
    // text unchecked, and pathSuffix is added only to the path that is read, not to the one that
    // setup gets.
    struct BrokenCase {
        const char* name;
        Setup setup;
        Failure expected;
        const char* message;
        const char* pathSuffix = "";
    };
    // A string in place of the layers cannot be decoded, so this project gives the version error
    // only if the version is looked at first.
    const auto newerProject = [&] {
        QJsonObject json = projectJsonObject(good.project);
        json.insert(QStringLiteral("minimumReaderVersion"), 4);
        json.insert(QStringLiteral("layers"), QStringLiteral("changed"));
        return QJsonDocument(json).toJson();
    };
    // Each setup breaks one thing and leaves the rest valid, so the error can be traced to that
    // one change. The picture of 16001 by 2 has only 32,002 pixels, so it is refused for the
    // length of its side and not for the pixel total.
    const BrokenCase cases[] = {
        {"plain file",
         [&](const QString& p) {
             QDir(p).removeRecursively();
             // The content is a good project, so the refusal can only come from the package being
             // a file instead of a folder.
             writeBytes(p, goodProject);
         },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document."},
        {"nothing there", [&](const QString& p) { QDir(p).removeRecursively(); },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document."},
        {"package is a symbolic link",
         [&](const QString& p) {
             // The link leads to a complete, valid package, so it is the link itself that must be
             // refused.
             QDir().rename(p, p + QStringLiteral(".real"));
             QFile::link(p + QStringLiteral(".real"), p);
         },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document."},
        {"package is a symbolic link, named with a trailing slash",
         [&](const QString& p) {
             // With a slash at the end, the system follows the link and reports the folder behind
             // it. The link must be noticed all the same.
             QDir().rename(p, p + QStringLiteral(".real"));
             QFile::link(p + QStringLiteral(".real"), p);
         },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document.", "/"},
        {"missing project.json",
         [&](const QString& p) { QFile::remove(p + QStringLiteral("/project.json")); },
         RivoraDocumentError::Case::missingProject, "The document does not contain project.json."},
        {"project.json is a directory",
         [&](const QString& p) {
             QFile::remove(p + QStringLiteral("/project.json"));
             QDir(p).mkdir(QStringLiteral("project.json"));
         },
         RivoraDocumentError::Case::missingProject, "The document does not contain project.json."},
        {"project.json is a symbolic link",
         [&](const QString& p) {
             // The link leads to a good project outside the package, so a reader that followed it
             // would succeed.
             writeBytes(root + QStringLiteral("/elsewhere.json"), goodProject);
             QFile::remove(p + QStringLiteral("/project.json"));
             QFile::link(root + QStringLiteral("/elsewhere.json"), p + QStringLiteral("/project.json"));
         },
         RivoraDocumentError::Case::missingProject, "The document does not contain project.json."},
        {"project.json is a FIFO",
         [&](const QString& p) {
             QFile::remove(p + QStringLiteral("/project.json"));
             // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A
             // reader that opened the entry in the usual way would hang the test, so its kind has
             // to be found out without blocking.
             ASSERT_EQ(::mkfifo(QFile::encodeName(p + QStringLiteral("/project.json")).constData(), 0644), 0);
         },
         RivoraDocumentError::Case::missingProject, "The document does not contain project.json."},
        {"symbolically linked asset",
         [&](const QString& p) {
             // The picture behind the link is valid, so the link is the only reason for a refusal.
             writeBytes(root + QStringLiteral("/outside.png"), pngImage(3, 3));
             QFile::link(root + QStringLiteral("/outside.png"), p + QStringLiteral("/Assets/linked.png"));
         },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document."},
        {"symbolically linked Assets folder",
         [&](const QString& p) {
             // The folder moves out of the package with its content unchanged. Here a link is an
             // error, whereas a plain file named "Assets" counts as no images.
             QDir().rename(p + QStringLiteral("/Assets"), root + QStringLiteral("/OtherAssets"));
             QFile::link(root + QStringLiteral("/OtherAssets"), p + QStringLiteral("/Assets"));
         },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document."},
        {"FIFO among the assets",
         [&](const QString& p) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(p + QStringLiteral("/Assets/pipe.png")).constData(), 0644),
                       0);
         },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document."},
        {"control character in an asset name",
         [&](const QString& p) { writeBytes(p + QStringLiteral("/Assets/bad\x01name.png"), pngImage(2, 2)); },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document."},
        {"unsafe file name in the project's manifest",
         [&](const QString& p) {
             // No file of that name exists; the name in the project's manifest is enough for the
             // refusal.
             RivoraProject project = good.project;
             project.assetManifest.append(
                 manifestEntry(QStringLiteral("../../outside.png"), {}, QStringLiteral("image/png")));
             writeBytes(p + QStringLiteral("/project.json"), encodeJsonData(project, JsonStyle::package));
         },
         RivoraDocumentError::Case::malformedPackage, "This is not a valid Tarvelo document."},
        {"newer schema with other changes",
         [&](const QString& p) { writeBytes(p + QStringLiteral("/project.json"), newerProject()); },
         RivoraDocumentError::Case::unsupportedVersion,
         "This document needs a newer version of Tarvelo (schema 4)."},
        {"truncated JSON",
         [&](const QString& p) { writeBytes(p + QStringLiteral("/project.json"), goodProject.left(200)); },
         QStringLiteral("json"), nullptr},
        {"image whose header claims too many pixels",
         [&](const QString& p) { writeBytes(p + QStringLiteral("/Assets/a.png"), pngHeaderOnly(16001, 2)); },
         DocumentValidationError::Case::imageTooLarge, "The embedded images exceed the safe pixel limit."},
        {"image whose header claims no pixels",
         [&](const QString& p) { writeBytes(p + QStringLiteral("/Assets/a.png"), pngHeaderOnly(0, 20)); },
         DocumentValidationError::Case::invalidImage, "An embedded image is not valid."},
        {"bytes that are no image",
         [&](const QString& p) { writeBytes(p + QStringLiteral("/Assets/unlisted.png"), "hello"); },
         DocumentValidationError::Case::invalidImage, "An embedded image is not valid."},
        {"duplicate identifiers",
         [&](const QString& p) {
             RivoraProject project = good.project;
             project.items.append(project.items.first());
             writeBytes(p + QStringLiteral("/project.json"), encodeJsonData(project, JsonStyle::package));
         },
         DocumentValidationError::Case::duplicateIdentifiers, "The project contains duplicate identifiers."},
    };
    // Each case gets a fresh folder and a newly written good package, so no breakage carries over
    // to the next.
    for (const BrokenCase& c : cases) {
        QTemporaryDir caseDir;
        ASSERT_TRUE(caseDir.isValid());
        root = caseDir.path();
        const QString package = caseDir.filePath(QStringLiteral("Show.tarvelo"));
        DocumentPackage::writePackage(good, package);
        c.setup(package);
        // Taken after the setup, so the comparison at the end covers the reading alone and not the
        // damage done on purpose.
        const QStringList before = listTree(root);
        QString message;
        // Not fatal, so the remaining cases still run and each failure is reported with its name.
        EXPECT_EQ(
            failureOf([&] { DocumentPackage::readPackage(package + QLatin1String(c.pathSuffix)); }, &message),
            c.expected)
            << c.name;
        if (c.message) {
            EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.name;
        }
        EXPECT_EQ(listTree(root), before) << c.name;
    }
}

TEST(PackagePreview, PlaceholderPicture)
{
    QImage preview;
    ASSERT_TRUE(preview.loadFromData(DocumentPackage::makePreviewImage(), "PNG"));
    EXPECT_EQ(preview.size(), QSize(640, 420));
    // Allows a difference of 2 in each colour channel, but the pixel must be fully opaque.
    const auto near = [](QRgb pixel, int r, int g, int b) {
        return std::abs(qRed(pixel) - r) <= 2 && std::abs(qGreen(pixel) - g) <= 2 &&
               std::abs(qBlue(pixel) - b) <= 2 && qAlpha(pixel) == 255;
    };
    const auto at = [&](int x, int y) { return preview.pixel(x, y); };
    // Background, frame (top edge at 58 from the top, bottom edge at 362) and
    // the bar below the frame (rows 367 to 373).
    EXPECT_TRUE(near(at(5, 5), 249, 247, 240));
    // A point inside the frame has the background colour, so the frame is an outline and not a
    // filled area.
    EXPECT_TRUE(near(at(320, 210), 249, 247, 240));
    EXPECT_TRUE(near(at(320, 58), 5, 31, 41));
    EXPECT_TRUE(near(at(320, 362), 5, 31, 41));
    // The left and right edges lie equally far from the sides: 640 - 592 = 48.
    EXPECT_TRUE(near(at(48, 200), 5, 31, 41));
    EXPECT_TRUE(near(at(592, 200), 5, 31, 41));
    // Row 365 lies between the frame and the bar, and row 376 below the bar. Together with row 370
    // they pin down the place of the bar and rough bounds for its thickness.
    EXPECT_TRUE(near(at(320, 365), 249, 247, 240));
    EXPECT_TRUE(near(at(320, 370), 0, 201, 166));
    EXPECT_TRUE(near(at(320, 376), 249, 247, 240));
}

// Image file names that are not valid UTF-8 have no text of their own: two of
// them could come out as one name and one image would be lost, so such a
// package is refused, like one with any other unsafe name.
TEST_F(PackageTest, NamesThatAreNotUtf8AreRefused)
{
    const QString package = path(QStringLiteral("Names.tarvelo"));
    RivoraDocumentSnapshot snapshot = sampleSnapshot();
    DocumentPackage::writePackage(snapshot, package);
    // The path is kept as raw bytes from here on, because a QString could not carry the file names
    // used below unchanged.
    const QByteArray assets = QFile::encodeName(package + QStringLiteral("/Assets/"));
    // Each of these bytes would have to be followed by continuation bytes in UTF-8, but a dot
    // follows, so neither name can be decoded. The names differ only in that byte, which is how
    // they could come out as one.
    for (const QByteArray& name : {QByteArray("caf\xe8.png"), QByteArray("caf\xe9.png")}) {
        // O_EXCL makes the call fail if the name already exists, so two names that the file system
        // treats as one would stop the test here.
        const int fd = ::open((assets + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray png = pngImage(3, 3);
        ASSERT_EQ(::write(fd, png.constData(), size_t(png.size())), png.size());
        ::close(fd);
    }
    EXPECT_EQ(failureOf([&] { DocumentPackage::readPackage(package); }),
              Failure(RivoraDocumentError::Case::malformedPackage));

    // One such name alone is refused too; a valid name with the character
    // that stands for undecodable bytes is an ordinary name.
    ASSERT_EQ(::unlink((assets + "caf\xe9.png").constData()), 0);
    EXPECT_EQ(failureOf([&] { DocumentPackage::readPackage(package); }),
              Failure(RivoraDocumentError::Case::malformedPackage));
    // The three bytes are the valid UTF-8 form of U+FFFD, the character that decoders put in place
    // of bytes they cannot read.
    ASSERT_EQ(::rename((assets + "caf\xe8.png").constData(), (assets + "caf\xef\xbf\xbd.png").constData()),
              0);
    // The renamed picture counts as one more image, which shows that it is accepted and not
    // silently skipped.
    EXPECT_EQ(DocumentPackage::readPackage(package).assets.size(), snapshot.assets.size() + 1);
}

// Embedded files are pictures only as PNG or JPEG, told by their signature;
// other formats are refused whatever their name or recorded media type, when
// a package is read as when it is written.
TEST_F(PackageTest, ForeignImageFormatsAreRefused)
{
    const auto encoded = [](const char* format) {
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        return encodedImage(image, format);
    };
    // The bytes offered as pictures. The GIF is given with its length because it contains zero
    // bytes, at which a plain C string would end.
    const struct {
        const char* format;
        QByteArray bytes;
    } foreign[] = {
        {"SVG",
         "<svg xmlns='http://www.w3.org/2000/svg' width='6' height='4'><rect width='6' height='4'/></svg>"},
        {"XPM", encoded("XPM")},
        {"GIF", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00"
                           "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                           35)},
        {"BMP", encoded("BMP")},
    };
    // The three ways to mislabel a file, and one name without any entry. Each is combined with
    // each format, which makes 16 rounds, and each round tests both writing and reading.
    const struct {
        const char* name;
        const char* mediaType; // null: no manifest entry
    } names[] = {
        {"picture.png", "image/png"},
        {"picture.jpg", "image/jpeg"},
        {"picture.pdf", "application/pdf"},
        {"unlisted.png", nullptr},
    };
    for (const auto& f : foreign) {
        for (const auto& n : names) {
            RivoraDocumentSnapshot snapshot = sampleSnapshot();
            const QString name = QString::fromLatin1(n.name);
            snapshot.assets.insert(name, f.bytes);
            // Put in front because the first entry for a name decides its media type; an entry
            // further back could be overruled by an earlier one.
            if (n.mediaType)
                snapshot.project.assetManifest.prepend(
                    manifestEntry(name, f.bytes, QString::fromLatin1(n.mediaType)));
            EXPECT_EQ(failureOf([&] { DocumentPackage::makePackage(snapshot); }),
                      Failure(DocumentValidationError::Case::invalidImage))
                << f.format << " as " << n.name;

            // The same file put into a good package on disk.
            RivoraDocumentSnapshot good = snapshot;
            // The manifest entry stays while the bytes go, and such a package can still be
            // written. The file added next then matches an entry that is already in project.json.
            good.assets.remove(name);
            DocumentPackage::writePackage(good, path());
            // Written straight to disk, past the checks of writePackage, so that the refusal has
            // to come from readPackage.
            writeBytes(path() + QStringLiteral("/Assets/") + name, f.bytes);
            EXPECT_EQ(failureOf([&] { DocumentPackage::readPackage(path()); }),
                      Failure(DocumentValidationError::Case::invalidImage))
                << f.format << " as " << n.name << " on disk";
        }
    }
}
