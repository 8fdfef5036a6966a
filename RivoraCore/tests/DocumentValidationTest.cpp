/*
 * Pins down how a project is accepted or refused before use, and how embedded pictures and PDFs
 * are measured against size limits. Most tests are tables of cases: each row makes an input, a
 * helper runs the check and turns a thrown error into an optional `Case`, and that is compared
 * with the expected one, where `nullopt` means accepted. Project rows alter a copy of one valid
 * sample, so a refusal can come only from the row's own change. The asset tests use bytes built by
 * the fixture helpers, and also compare the number returned on success. One test asks the PDF
 * engine directly, to show why its page size cannot stand in for the media box.
 */
#include <TarveloTestSupport/HostilePdfs.h>

#include <RivoraCore/DocumentValidation.h>
#include <TarveloTestSupport/ImageFixtures.h>

#include <RivoraCore/IsolatedPdfEngine.h>

#include <QBuffer>
#include <QPdfDocument>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace rivora;
using namespace rivora::testing;
using Case = DocumentValidationError::Case;

namespace {

// Every ordered comparison with NaN is false, so a check written only as "too small or too large"
// would let it pass. That is why NaN has its own rows beside the limit rows.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Each call draws a new id, so two items made for the same layer do not clash. Position and size
// lie well inside the limits, which lets a row move one value out of range and know that this
// value caused the refusal.
PlotItem makeItem(const QUuid& layer)
{
    PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = PlotItemKind::instrument;
    item.assetID = QStringLiteral("tvl.instrument.drums.v1");
    item.position = {100, -200};
    item.size = {1500, 1200};
    item.layerID = layer;
    return item;
}

// A valid project with two items and one record in every list.
RivoraProject sampleProject()
{
    // The new document must already hold a layer, because the next line takes the first one
    // without checking.
    RivoraProject project = RivoraProject::newDocument();
    const QUuid layer = project.layers.first().id;
    project.items = {makeItem(layer), makeItem(layer)};
    // The group refers to the first item by id, so the items have to be assigned before it.
    project.groups = {PlotGroup{QUuid::createUuid(), QStringLiteral("Band"), {project.items[0].id}}};
    // The braces here and in the records below fill members by position. Reordering the members of
    // one of these types would change what the values mean, possibly without an error from the
    // compiler.
    project.inputs = {InputChannel{QUuid::createUuid(), 1, QStringLiteral("Kick"), {}, {}, false, {}, {}}};
    project.monitorMixes = {MonitorMix{QUuid::createUuid(), 1, QStringLiteral("Vox"), {}, {}, {}, {}}};
    project.equipmentRequirements = {
        EquipmentRequirement{QUuid::createUuid(), {}, QStringLiteral("DI"), 2, {}, {}, {}}};
    project.notes = {ProjectNote{QUuid::createUuid(), QStringLiteral("Load-in"), {}}};
    return project;
}

// Turns the outcome of a validation into a value a table can hold: `nullopt` when nothing is
// thrown, otherwise the error's case. Only `DocumentValidationError` is caught, so an exception of
// an unrelated type escapes and fails the test instead of passing for a refusal.
std::optional<Case> validationFailure(const RivoraProject& project)
{
    try {
        DocumentValidation::validate(project);
    } catch (const DocumentValidationError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// Does for the asset checks what `validationFailure` does for projects. It takes a callable, so
// one helper serves both the raster and the embedded check with whatever arguments they need. The
// callable's return value is dropped; tests that care about it compare it themselves.
template <class Call> std::optional<Case> imageFailure(Call call)
{
    try {
        call();
    } catch (const DocumentValidationError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// One row of the project table. `change` edits the project it is given in place, and `expected`
// left as `nullopt` means the edited project must still pass.
struct ProjectCase {
    const char* name;
    std::function<void(RivoraProject&)> change;
    std::optional<Case> expected;
};

} // namespace

// Compares the texts word for word, so rewording a message means changing this test as well. It
// also requires two errors made separately for the same case to compare equal, and errors of
// different cases to differ.
TEST(DocumentValidationError, MessagesAreFixed)
{
    EXPECT_EQ(DocumentValidationError::duplicateIdentifiers().userMessage(),
              QStringLiteral("The project contains duplicate identifiers."));
    EXPECT_EQ(DocumentValidationError::invalidGeometry().userMessage(),
              QStringLiteral("The project contains invalid or unsupported dimensions."));
    EXPECT_EQ(DocumentValidationError::invalidImage().userMessage(),
              QStringLiteral("An embedded image is not valid."));
    EXPECT_EQ(DocumentValidationError::imageTooLarge().userMessage(),
              QStringLiteral("The embedded images exceed the safe pixel limit."));
    EXPECT_STREQ(DocumentValidationError::invalidImage().what(), "An embedded image is not valid.");
    EXPECT_EQ(DocumentValidationError::invalidImage(), DocumentValidationError::invalidImage());
    EXPECT_FALSE(DocumentValidationError::invalidImage() == DocumentValidationError::imageTooLarge());
}

TEST(DocumentValidation, ProjectCases)
{
    // Appends a full copy of the first record, id included, so the list holds the same id twice.
    // The parameter is generic because the lists have different element types, and the list must
    // not be empty.
    const auto duplicateFirst = [](auto& list) { list.append(list.first()); };
    // Limits are tested in pairs, one value exactly on the limit and one just past it: a stage
    // width of 1,000,000 passes and 1,000,000.5 does not. This catches a swapped `>` and `>=`.
    // Rows that expect `nullopt` matter as much as the others, since they record what validation
    // leaves alone.
    const std::vector<ProjectCase> cases = {
        {"sample passes", [](RivoraProject&) {}, std::nullopt},
        {"no layers and no items pass",
         [](RivoraProject& p) {
             // The sample's group still names an item that is now gone, so this row also shows
             // that group members are not looked up.
             p.layers.clear();
             p.items.clear();
         },
         std::nullopt},
        {"repeated layer", [&](RivoraProject& p) { duplicateFirst(p.layers); }, Case::duplicateIdentifiers},
        {"repeated item", [&](RivoraProject& p) { p.items[1].id = p.items[0].id; },
         Case::duplicateIdentifiers},
        {"repeated group", [&](RivoraProject& p) { duplicateFirst(p.groups); }, Case::duplicateIdentifiers},
        {"repeated input", [&](RivoraProject& p) { duplicateFirst(p.inputs); }, Case::duplicateIdentifiers},
        {"repeated mix", [&](RivoraProject& p) { duplicateFirst(p.monitorMixes); },
         Case::duplicateIdentifiers},
        {"repeated equipment", [&](RivoraProject& p) { duplicateFirst(p.equipmentRequirements); },
         Case::duplicateIdentifiers},
        {"repeated note", [&](RivoraProject& p) { duplicateFirst(p.notes); }, Case::duplicateIdentifiers},
        {"uniqueness is checked before geometry",
         [&](RivoraProject& p) {
             // The project now has two faults, a repeated id and a zero width. The expected case
             // tells which check reports first, so swapping the order of the checks would fail
             // here.
             duplicateFirst(p.layers);
             p.stage.size.width = 0;
         },
         Case::duplicateIdentifiers},
        {"item and layer may share an id", [](RivoraProject& p) { p.items[0].id = p.layers[0].id; },
         std::nullopt},
        {"repeated asset manifest entries are not checked",
         [](RivoraProject& p) {
             const AssetManifestEntry entry{QString(64, QLatin1Char('a')), QStringLiteral("a.png"),
                                            QStringLiteral("image/png"), 3};
             p.assetManifest = {entry, entry};
         },
         std::nullopt},
        {"dangling links are not checked",
         [](RivoraProject& p) {
             // New random ids match nothing in the project, so all three links point nowhere and
             // the project still passes.
             p.items[0].layerID = QUuid::createUuid();
             p.items[0].supportItemID = QUuid::createUuid();
             p.inputs[0].plotItemID = QUuid::createUuid();
         },
         std::nullopt},
        {"stage width 0", [](RivoraProject& p) { p.stage.size.width = 0; }, Case::invalidGeometry},
        {"stage height 0", [](RivoraProject& p) { p.stage.size.height = 0; }, Case::invalidGeometry},
        {"stage width at the limit", [](RivoraProject& p) { p.stage.size.width = 1'000'000; }, std::nullopt},
        {"stage width over the limit", [](RivoraProject& p) { p.stage.size.width = 1'000'000.5; },
         Case::invalidGeometry},
        {"stage height NaN", [](RivoraProject& p) { p.stage.size.height = notANumber; },
         Case::invalidGeometry},
        {"stage width infinite", [](RivoraProject& p) { p.stage.size.width = infinity; },
         Case::invalidGeometry},
        {"grid spacing 0", [](RivoraProject& p) { p.stage.gridSpacingMillimeters = 0; }, std::nullopt},
        {"grid spacing negative", [](RivoraProject& p) { p.stage.gridSpacingMillimeters = -1; },
         Case::invalidGeometry},
        {"grid spacing NaN", [](RivoraProject& p) { p.stage.gridSpacingMillimeters = notANumber; },
         Case::invalidGeometry},
        {"grid spacing over the limit", [](RivoraProject& p) { p.stage.gridSpacingMillimeters = 1'000'001; },
         Case::invalidGeometry},
        {"item width 0", [](RivoraProject& p) { p.items[1].size.width = 0; }, Case::invalidGeometry},
        {"item height over the limit", [](RivoraProject& p) { p.items[1].size.height = 1'000'000.5; },
         Case::invalidGeometry},
        {"item x at minus the limit", [](RivoraProject& p) { p.items[0].position.x = -1'000'000; },
         std::nullopt},
        {"item x past minus the limit", [](RivoraProject& p) { p.items[0].position.x = -1'000'000.5; },
         Case::invalidGeometry},
        {"item y NaN", [](RivoraProject& p) { p.items[0].position.y = notANumber; }, Case::invalidGeometry},
        {"rotation 720", [](RivoraProject& p) { p.items[0].rotationDegrees = 720; }, std::nullopt},
        {"rotation NaN", [](RivoraProject& p) { p.items[0].rotationDegrees = notANumber; },
         Case::invalidGeometry},
        {"rotation infinite", [](RivoraProject& p) { p.items[0].rotationDegrees = -infinity; },
         Case::invalidGeometry},
        {"placement height at the limit",
         [](RivoraProject& p) { p.items[0].placementHeightMillimeters = 10'000; }, std::nullopt},
        {"placement height over the limit",
         [](RivoraProject& p) { p.items[0].placementHeightMillimeters = 10'000.5; }, Case::invalidGeometry},
        {"placement height negative", [](RivoraProject& p) { p.items[0].placementHeightMillimeters = -1; },
         Case::invalidGeometry},
        {"placement height NaN", [](RivoraProject& p) { p.items[0].placementHeightMillimeters = notANumber; },
         Case::invalidGeometry},
        {"label scale 0", [](RivoraProject& p) { p.items[0].style.labelScale = 0; }, std::nullopt},
        {"label scale 100", [](RivoraProject& p) { p.items[0].style.labelScale = 100; }, std::nullopt},
        {"label scale 100.5", [](RivoraProject& p) { p.items[0].style.labelScale = 100.5; },
         Case::invalidGeometry},
        {"label scale NaN", [](RivoraProject& p) { p.items[0].style.labelScale = notANumber; },
         Case::invalidGeometry},
        {"negative riser height", [](RivoraProject& p) { p.items[0].riserHeightMillimeters = -400; },
         std::nullopt},
        {"huge riser height", [](RivoraProject& p) { p.items[0].riserHeightMillimeters = 1e300; },
         std::nullopt},
        {"NaN riser height", [](RivoraProject& p) { p.items[1].riserHeightMillimeters = notANumber; },
         Case::invalidGeometry},
        {"infinite riser height", [](RivoraProject& p) { p.items[1].riserHeightMillimeters = infinity; },
         Case::invalidGeometry},
        {"negative quantities and odd versions are not checked",
         [](RivoraProject& p) {
             p.equipmentRequirements[0].quantity = -5;
             p.schemaVersion = 99;
             p.minimumReaderVersion = 42;
         },
         std::nullopt},
    };
    const RivoraProject base = sampleProject();
    for (const ProjectCase& c : cases) {
        // A new copy for each row keeps one row's change from leaking into the next.
        RivoraProject project = base;
        c.change(project);
        EXPECT_EQ(validationFailure(project), c.expected) << c.name;
    }
}

// Whatever passes validation can be written as package JSON and read back.
TEST(DocumentValidation, ValidProjectAlwaysEncodes)
{
    RivoraProject project = sampleProject();
    // Riser height has no range, it only has to be finite. This value is close to the lowest a
    // double can hold, so it tests the number writing at its far end. JSON has no form for NaN or
    // infinity, so a project holding one could not make this round trip.
    project.items[0].riserHeightMillimeters = -1e308;
    project.items[0].placementHeightMillimeters = 0;
    // Stops the test here if the project is refused, because the round trip below says something
    // only about valid projects.
    ASSERT_FALSE(validationFailure(project));
    const QByteArray json = encodeJsonData(project, JsonStyle::package);
    const auto reread = decodeJsonData<RivoraProject>(json, JsonStyle::package);
    // The project read back must pass validation too, and its items must equal the originals, so a
    // value that shifted slightly in the text form would show up.
    EXPECT_FALSE(validationFailure(reread));
    EXPECT_EQ(reread.items, project.items);
}

TEST(DocumentValidation, GridCoordinates)
{
    using L = QList<double>;
    // The arguments are start, end and step. From 0 in steps of 4 the values are 0, 4 and 8; the
    // next would be 12, past the end of 10.
    EXPECT_EQ(DocumentValidation::gridCoordinates(0, 10, 4), (L{0, 4, 8}));
    EXPECT_EQ(DocumentValidation::gridCoordinates(0, 0, 4), (L{0}));
    // The end counts as part of the range: -8, 0 and 8 are all listed.
    EXPECT_EQ(DocumentValidation::gridCoordinates(-8, 8, 8), (L{-8, 0, 8}));
    // A step of 4 is accepted above and 3.9 is refused. Refusal here is an empty list and not an
    // exception, and the same holds for a reversed range and for NaN or infinite arguments.
    EXPECT_TRUE(DocumentValidation::gridCoordinates(0, 10, 3.9).isEmpty());
    EXPECT_TRUE(DocumentValidation::gridCoordinates(5, 4, 10).isEmpty());
    EXPECT_TRUE(DocumentValidation::gridCoordinates(notANumber, 10, 4).isEmpty());
    EXPECT_TRUE(DocumentValidation::gridCoordinates(0, notANumber, 4).isEmpty());
    EXPECT_TRUE(DocumentValidation::gridCoordinates(0, 10, infinity).isEmpty());
    EXPECT_TRUE(DocumentValidation::gridCoordinates(0, infinity, 4).isEmpty());

    // The full range would need about 250 million values, so the list is cut at 4096. Counting
    // from 0, the last one is 4095 * 4 = 16380.
    const L capped = DocumentValidation::gridCoordinates(0, 1e9, 4);
    ASSERT_EQ(capped.size(), 4096);
    EXPECT_EQ(capped.last(), 16380);

    // Near the top of the double range an addition that no longer moves the
    // value ends the list instead of looping.
    const L stuck = DocumentValidation::gridCoordinates(1e20, 2e20, 4);
    // Neighbouring doubles near 1e20 are 16384 apart, so adding 4 rounds back to the same number.
    // The list keeps the start value and ends there.
    EXPECT_EQ(stuck, (L{1e20}));

    // Built by repeated addition, so the values match a running sum exactly.
    const L tenths = DocumentValidation::gridCoordinates(0.1, 100, 4.1);
    // Mirrors the running sum step by step. Computing start + n * step instead could differ in the
    // last bits, and `EXPECT_EQ` on doubles allows no tolerance.
    double sum = 0.1;
    for (const double value : tenths) {
        EXPECT_EQ(value, sum);
        sum += 4.1;
    }
    EXPECT_LE(tenths.last(), 100);
}

TEST(RasterAssetSafety, LimitsFromTheHeader)
{
    struct SizeCase {
        quint32 width, height;
        std::optional<Case> expected;
    };
    // Two limits work together: no side above 16000, and no more than 50,000,000 pixels. 16000 x
    // 3125 is exactly 50,000,000 and passes, while 16000 x 3126 is 50,016,000 and fails. 16001 x 1
    // has few pixels but fails on its side. A zero side counts as an invalid image, not as one
    // that is too large.
    const SizeCase cases[] = {
        {1, 1, std::nullopt},
        {16000, 3125, std::nullopt},
        {3125, 16000, std::nullopt},
        {16000, 3126, Case::imageTooLarge},
        {16001, 1, Case::imageTooLarge},
        {1, 16001, Case::imageTooLarge},
        {0, 10, Case::invalidImage},
    };
    for (const SizeCase& c : cases) {
        const QByteArray png = pngHeaderOnly(c.width, c.height);
        EXPECT_EQ(imageFailure([&] { RasterAssetSafety::validate(png); }), c.expected)
            << c.width << "x" << c.height;
    }
    // On success the check returns the pixel count, here the largest one allowed.
    EXPECT_EQ(RasterAssetSafety::validate(pngHeaderOnly(16000, 3125)), 50'000'000);
}

TEST(RasterAssetSafety, RealImagesAndNonImages)
{
    EXPECT_EQ(RasterAssetSafety::validate(pngImage(30, 20)), 600);
    QImage jpeg(7, 5, QImage::Format_RGB32);
    jpeg.fill(Qt::blue);
    EXPECT_EQ(RasterAssetSafety::validate(encodedImage(jpeg, "JPEG")), 35);

    // The last entry is the PNG signature alone, since that is 8 bytes long. A correct start is
    // not enough when no size follows it.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not an image at all"), pngImage(4, 4).left(8)})
        EXPECT_EQ(imageFailure([&] { RasterAssetSafety::validate(bytes); }), Case::invalidImage);
}

TEST(EmbeddedAssetSafety, MediaTypeChoosesTheCheck)
{
    // 10 x 10 gives the 100 pixels expected below, which shows that the picture check ran.
    const QByteArray png = pngImage(10, 10);
    EXPECT_EQ(EmbeddedAssetSafety::validate(png, std::nullopt), 100);
    EXPECT_EQ(EmbeddedAssetSafety::validate(png, QStringLiteral("image/png")), 100);
    // Only the exact text names a PDF.
    EXPECT_EQ(EmbeddedAssetSafety::validate(png, QStringLiteral("Application/PDF")), 100);
    // The declared type decides which check runs, and there is no second try with the other one. A
    // good PNG called a PDF is refused, and so is a good PDF passed without a type.
    EXPECT_EQ(imageFailure([&] { EmbeddedAssetSafety::validate(png, QStringLiteral("application/pdf")); }),
              Case::invalidImage);
    EXPECT_EQ(imageFailure([&] { EmbeddedAssetSafety::validate(qtPdf(200, 100), std::nullopt); }),
              Case::invalidImage);
    EXPECT_EQ(imageFailure([&] {
                  EmbeddedAssetSafety::validate(QByteArray("%PDF-1.4 garbage"),
                                                QStringLiteral("application/pdf"));
              }),
              Case::invalidImage);
}

TEST(EmbeddedAssetSafety, PdfMediaBoxLimits)
{
    const QString pdf = QStringLiteral("application/pdf");
    // An accepted PDF returns 0, where a picture would return its pixel count.
    EXPECT_EQ(EmbeddedAssetSafety::validate(qtPdf(595, 842), pdf), 0);

    struct PdfCase {
        const char* name;
        QByteArray bytes;
        std::optional<Case> expected;
    };
    // Each side of the box may measure up to 20000 points, taken as the distance between its
    // corners. [500 400 0 0] is therefore 500 x 400, and [-15000 -15000 4000 4000] is 19000 on
    // each side. A box without height is reported as `imageTooLarge`, unlike a picture with a zero
    // side. Rotation only swaps the sides, and both have the same limit, so it does not change the
    // result.
    const PdfCase cases[] = {
        {"20000 points square", onePagePdf("/MediaBox [0 0 20000 20000]"), std::nullopt},
        {"20001 points wide", onePagePdf("/MediaBox [0 0 20001 100]"), Case::imageTooLarge},
        {"20001 points high", onePagePdf("/MediaBox [0 0 100 20001]"), Case::imageTooLarge},
        {"zero height", onePagePdf("/MediaBox [0 0 100 0]"), Case::imageTooLarge},
        {"corners given the wrong way round", onePagePdf("/MediaBox [500 400 0 0]"), std::nullopt},
        {"offset origin", onePagePdf("/MediaBox [-15000 -15000 4000 4000]"), std::nullopt},
        // The limit is the media box's, whatever smaller crop box is shown.
        {"large media box, small crop box", onePagePdf("/MediaBox [0 0 30000 300] /CropBox [0 0 100 100]"),
         Case::imageTooLarge},
        {"small media box, large crop box", onePagePdf("/MediaBox [0 0 300 300] /CropBox [0 0 30000 300]"),
         std::nullopt},
        {"rotated page at the limit", onePagePdf("/MediaBox [0 0 20000 100] /Rotate 90"), std::nullopt},
        {"rotated page over the limit", onePagePdf("/MediaBox [0 0 100 20001] /Rotate 270"),
         Case::imageTooLarge},
        {"box in a compressed object stream", compressedPagePdf("[0 0 500 400]"), std::nullopt},
        {"inherited box over the limit", compressedPagePdf("[0 0 20001 400]"), Case::imageTooLarge},
    };
    // The inner comparison runs only when the check returns, and then requires 0. When the check
    // throws, the exception passes through it to `imageFailure`, which supplies the case for the
    // outer comparison.
    for (const PdfCase& c : cases)
        EXPECT_EQ(imageFailure([&] { EXPECT_EQ(EmbeddedAssetSafety::validate(c.bytes, pdf), 0); }),
                  c.expected)
            << c.name;
}

// The PDF engine's page size is the crop box turned by the page rotation, and
// an empty media box comes out as a default page: neither is the media box
// that the limit applies to, which is why the check reads the box itself.
TEST(EmbeddedAssetSafety, PdfEngineReportsTheVisiblePage)
{
    // The bytes are copied because `QBuffer` needs an array it may modify. The document is
    // declared last and so destroyed first, which keeps the buffer alive for as long as the
    // document may read from it.
    const auto engineSize = [](const QByteArray& bytes) {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        return document.pagePointSize(0);
    };
    // The quarter turn swaps the sides, so a 400 x 300 box is reported as 300 x 400.
    EXPECT_EQ(engineSize(onePagePdf("/MediaBox [0 0 400 300] /Rotate 90")), QSizeF(300, 400));
    EXPECT_EQ(engineSize(onePagePdf("/MediaBox [0 0 400 300] /CropBox [0 0 100 50]")), QSizeF(100, 50));
    EXPECT_EQ(engineSize(compressedPagePdf("[0 0 500 400]")), QSizeF(500, 400));
    // The media box has no height, yet the engine reports one. Judged by that size, the page would
    // look normal, although `PdfMediaBoxLimits` expects the same bytes to be refused.
    EXPECT_NE(engineSize(onePagePdf("/MediaBox [0 0 100 0]")).height(), 0);
}

// Files made to hang, exhaust or mislead a reader: each is answered with one
// of the check's own errors, and none reaches the PDF engine unchecked. The
// engine itself needs minutes for the object-stream headers (its own cost
// grows with the square of their number): its time limit, shortened here,
// turns that into a refusal.
TEST(EmbeddedAssetSafety, HostilePdfsAreRefused)
{
    detail::setPdfEngineTimeLimitForTesting(3000);
    // The guard sets the limit back to 0 however the test ends, so the short limit does not reach
    // later tests in the same process. It has to be a named variable: an unnamed guard would run
    // at the end of this statement, before the first case.
    const auto restore = qScopeGuard([] { detail::setPdfEngineTimeLimitForTesting(0); });
    const QString pdf = QStringLiteral("application/pdf");
    struct HostileCase {
        const char* name;
        QByteArray bytes;
        std::optional<Case> expected;
    };
    // Damage to the file's structure is expected as `invalidImage`, an unusable media box as
    // `imageTooLarge`. That holds even for the box of five numbers, whose first four describe only
    // 100 x 100 points. The row with unclosed strings after the end expects the file to be
    // accepted. In the last row the PDF signature is present but not at the start, which is not
    // enough.
    const HostileCase cases[] = {
        {"page tree listing itself", selfListingPageTree(), Case::invalidImage},
        {"page tree listing its parent", parentListingPageTree(), Case::invalidImage},
        {"chain of 2000 page-tree nodes", pageTreeChain(2000), Case::invalidImage},
        {"page tree of shared nodes", sharedPageTree(40), Case::invalidImage},
        {"unclosed strings after the end", unclosedRootsAfterEnd(1024 * 1024), std::nullopt},
        {"object streams without end", objectStreamsWithoutEnd(1024 * 1024), Case::invalidImage},
        {"media box of a million numbers", hugeMediaBox(2 * 1024 * 1024), Case::imageTooLarge},
        {"media box of five numbers", onePagePdf("/MediaBox [0 0 100 100 5]"), Case::imageTooLarge},
        {"no PDF signature", QByteArray("1 0 obj << >> endobj"), Case::invalidImage},
        {"PNG with a PDF signature inside", pngImage(4, 4) + "%PDF-1.4", Case::invalidImage},
    };
    for (const HostileCase& c : cases)
        EXPECT_EQ(imageFailure([&] { EmbeddedAssetSafety::validate(c.bytes, pdf); }), c.expected) << c.name;
}

// Only PNG and JPEG are pictures, whatever other format Qt could read.
TEST(RasterAssetSafety, OnlyPngAndJpegAreRead)
{
    // Encodes the same small picture in the requested format, so the formats differ in their
    // encoding and not in what they show.
    const auto encoded = [](const char* format) {
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        return encodedImage(image, format);
    };
    EXPECT_EQ(RasterAssetSafety::imageFormat(pngImage(3, 3)), "png");
    EXPECT_EQ(RasterAssetSafety::imageFormat(encoded("JPEG")), "jpeg");
    const QByteArray foreign[] = {
        encoded("BMP"),
        encoded("XPM"),
        encoded("PPM"),
        QByteArray::fromHex("47494638396101000100800000000000ffffff2c00000000010001000002024401003b"),
        QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='6' height='4'/>"),
        qtPdf(100, 100),
    };
    for (const QByteArray& bytes : foreign) {
        // `imageFormat` answers an unknown format with an empty result, while `validate` throws
        // for the same bytes. Only the first 12 bytes go into the failure message, enough to tell
        // the entries apart.
        EXPECT_TRUE(RasterAssetSafety::imageFormat(bytes).isEmpty()) << bytes.left(12).toStdString();
        EXPECT_EQ(imageFailure([&] { RasterAssetSafety::validate(bytes); }), Case::invalidImage)
            << bytes.left(12).toStdString();
        // Declaring the bytes as `image/png` does not help: the picture check goes by the content
        // and not by the stated type.
        EXPECT_EQ(imageFailure([&] { EmbeddedAssetSafety::validate(bytes, QStringLiteral("image/png")); }),
                  Case::invalidImage);
    }
    // A PNG signature in front of other bytes is no PNG.
    EXPECT_EQ(imageFailure([&] { RasterAssetSafety::validate(QByteArray("\x89PNG\r\n\x1a\n<svg/>")); }),
              Case::invalidImage);
}
