/*
 * Checks which findings PreflightEngine::inspect raises for a project, down to their texts, links,
 * ids and order. Most rules go through one table: a case edits an almost empty project, and
 * expectIssues compares the whole result with the expected list, so an extra or misplaced finding
 * fails as surely as a missing one. The tests after the table cover sorting, asset matching,
 * non-finite positions, and the issue and enumeration types themselves.
 */
#include <RivoraCore/PreflightEngine.h>

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace rivora;

namespace {

// Identifiers written in upper case, the form an issue id must carry.
constexpr const char* kItemA = "1000000A-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
// Sorts after kItemA as text. Expected lists rely on this where two findings share severity, title
// and detail, because the id then decides.
constexpr const char* kItemB = "1000000B-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
// No item is ever given this id, so a link to it dangles.
constexpr const char* kGhost = "2000000F-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
// The five row ids ascend as text from kRow1 to kRow5, so the expected order of otherwise equal
// findings can be read from their names. Inputs, mixes and equipment use them, and some cases give
// them to extra items.
constexpr const char* kRow1 = "30000001-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
constexpr const char* kRow2 = "30000002-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
constexpr const char* kRow3 = "30000003-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
constexpr const char* kRow4 = "30000004-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
constexpr const char* kRow5 = "30000005-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
constexpr const char* kLayer = "40000000-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
// The asset that item() uses by default. Cases that test the artwork check list it as known.
constexpr const char* kWedge = "tvl.audio.wedge.v1";
// Contains letters in lower case, so toUpper() gives a different text in the MissingAsset case.
constexpr const char* kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// QUuid reads the text without braces and gives a null id for text it cannot read, so a mistyped
// constant would not fail here but in a later comparison.
QUuid uuid(const char* text)
{
    // Parsed from lower case so the issue ids prove they are written upper case.
    return QUuid(QString::fromLatin1(text).toLower());
}

// The stage is 12000 by 8000 with its origin in the centre, so its edges lie at 6000 and 4000 on
// either side. The positions in the ItemOutsideStage case are worked out from these numbers. The
// one layer is the layer that item() puts its symbols on.
RivoraProject emptyProject()
{
    RivoraProject project;
    project.stage = StageDefinition{
        QStringLiteral("Main Stage"), StageSize{12000, 8000}, AudienceEdge::top, 500, true, true};
    project.layers = {PlotLayer{uuid(kLayer), QStringLiteral("Stage"), true, false, 0}};
    return project;
}

// With the defaults, a symbol lies wholly inside the stage and uses kWedge. Given a label with
// visible text, it raises no finding of its own, so a case can add it merely as a link target.
// This holds while kWedge is known or the set of known assets is empty.
PlotItem item(const char* id, const QString& label, double x = 0, double y = 0, double width = 500,
              double height = 500, const QString& assetID = QString::fromLatin1(kWedge))
{
    PlotItem item;
    item.id = uuid(id);
    // Inputs and equipment link to these symbols too, and the cases expect no finding about the
    // kind.
    item.kind = PlotItemKind::monitor;
    item.assetID = assetID;
    item.position = StagePoint{x, y};
    item.size = StageSize{width, height};
    item.layerID = uuid(kLayer);
    item.label = label;
    return item;
}

// A null pointer stands for no link. Without the early return it would become a null QUuid inside
// a filled optional, which is not equal to std::nullopt.
std::optional<QUuid> link(const char* id)
{
    if (!id) return std::nullopt;
    return uuid(id);
}

// The fields left blank here raise no findings, so a case depends just on the channel, the source
// and the link.
InputChannel input(const char* id, std::optional<qint64> channel, const QString& source, const char* linked)
{
    return InputChannel{uuid(id), channel, source, {}, {}, false, {}, link(linked)};
}

// The patch is the text that decides whether a mix lacks its output. The fixed "Wedge" and the
// blank field play no part in the findings.
MonitorMix mix(const char* id, std::optional<qint64> number, const QString& name, const QString& patch,
               const char* linked)
{
    return MonitorMix{uuid(id), number, name, QStringLiteral("Wedge"), patch, {}, link(linked)};
}

// Unlike a channel or mix number, the quantity cannot be absent, so zero and negative values are
// the ones to test.
EquipmentRequirement equipment(const char* id, qint64 quantity, const char* linked)
{
    return EquipmentRequirement{uuid(id),    QStringLiteral("Audio"), QStringLiteral("DI box"),
                                quantity,    QStringLiteral("Venue"), {},
                                link(linked)};
}

// What one finding must look like. The id is the rule, a colon and the row's
// identifier, or the item's for item checks.
struct Expected {
    PreflightRule rule;
    PreflightSeverity severity;
    QString title;
    QString detail;
    // Null when the finding names no plot item, which includes a row whose link dangles.
    const char* related;
    // Null for findings about an item; the id then comes from related.
    const char* record;
};

// The row wins when both are given: duplicateInputChannel with kItemA and kRow2 gives
// "duplicateInputChannel:" followed by kRow2. An entry needs at least one of the two, or nothing
// would follow the colon.
QString expectedID(const Expected& e)
{
    return rawValue(e.rule) + QLatin1Char(':') + QString::fromLatin1(e.record ? e.record : e.related);
}

// Compares position by position, so the order of the findings is tested along with their content.
void expectIssues(const QList<PreflightIssue>& actual, const QList<Expected>& expected)
{
    // Leaves this function on a mismatch, before the loop could index past the end of the shorter
    // list. The calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Adds the position and the actual id to each failure message, since all entries are
        // compared by the same lines.
        SCOPED_TRACE(testing::Message() << "issue " << i << ": " << actual[i].id.toStdString());
        const Expected& e = expected[i];
        EXPECT_EQ(actual[i].id, expectedID(e));
        EXPECT_EQ(actual[i].rule, e.rule);
        EXPECT_EQ(actual[i].severity, e.severity);
        EXPECT_EQ(actual[i].title, e.title);
        EXPECT_EQ(actual[i].detail, e.detail);
        EXPECT_EQ(actual[i].relatedID, link(e.related));
        EXPECT_EQ(actual[i].recordID, link(e.record));
    }
}

using R = PreflightRule;
using S = PreflightSeverity;

struct RuleCase {
    const char* name;
    // Edits a fresh emptyProject(), so cases cannot affect one another.
    std::function<void(RivoraProject&)> setUp;
    // An empty set turns the artwork check off. Cases about other rules leave it empty and need
    // not account for their symbols' assets.
    QSet<QString> knownAssetIDs;
    // The complete result in order. An empty list means that nothing may be reported.
    QList<Expected> expected;
};

// Without this, GoogleTest would print a failing parameter as raw bytes. It is found by
// argument-dependent lookup, so it has to stay in the same namespace as RuleCase.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreflightRules : public testing::TestWithParam<RuleCase> {};

TEST_P(PreflightRules, RaisesExactlyTheExpectedFindings)
{
    RivoraProject project = emptyProject();
    GetParam().setUp(project);
    expectIssues(PreflightEngine::inspect(project, GetParam().knownAssetIDs), GetParam().expected);
}

// Texts that several cases share. Titles and details are compared exactly, so a change of wording
// in the engine has to be made here too.
const QString kDupInputDetail = QStringLiteral("Each input channel must be unique.");
const QString kDupMixDetail = QStringLiteral("Each monitor mix number must be unique.");
const QString kGoneDetail = QStringLiteral("The linked plot item no longer exists.");
const QString kOutsideTitle = QStringLiteral("Symbol is outside the stage");
const QString kOutsideDetail = QStringLiteral("Move the symbol inside the stage boundary.");
const QString kLabelTitle = QStringLiteral("Symbol label is empty");
const QString kLabelDetail = QStringLiteral("A visible label helps venue teams read the plot.");
const QString kMonitorTitle = QStringLiteral("Monitor output is missing");

// The function at the end turns a case's name into part of the test name. GoogleTest requires such
// names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    EachRule, PreflightRules,
    testing::Values(
        RuleCase{"EmptyProject", [](RivoraProject&) {}, {QString::fromLatin1(kWedge)}, {}},
        RuleCase{"DuplicateInputChannel",
                 [](RivoraProject& p) {
                     p.items = {item(kItemA, "DRUMS")};
                     // kRow2 stands before kRow1 in the project, but the findings have equal
                     // titles and details and so come out by id. Two rows without a channel are
                     // not duplicates of each other. Snare has no link, so kRow1 is reported a
                     // second time as unplaced.
                     p.inputs = {input(kRow2, 1, "Kick", kItemA), input(kRow1, 1, "Snare", nullptr),
                                 input(kRow3, 2, "Tom", kItemA), input(kRow4, std::nullopt, "Spare", kItemA),
                                 input(kRow5, std::nullopt, "Spare", kItemA)};
                 },
                 {},
                 {{R::duplicateInputChannel, S::error, "Duplicate input channel 1", kDupInputDetail, nullptr,
                   kRow1},
                  {R::duplicateInputChannel, S::error, "Duplicate input channel 1", kDupInputDetail, kItemA,
                   kRow2},
                  {R::unplacedInput, S::information, "Input is not placed",
                   "This input is not linked to a plot symbol.", nullptr, kRow1}}},
        RuleCase{"ThreeInputsShareANumber",
                 [](RivoraProject& p) {
                     p.items = {item(kItemA, "DRUMS")};
                     // All three rows are reported, not just those after the first. A negative
                     // channel is compared like any other number and raises no finding of its own.
                     p.inputs = {input(kRow1, -3, "Kick", kItemA), input(kRow2, -3, "Snare", kItemA),
                                 input(kRow3, -3, "Tom", kItemA)};
                 },
                 {},
                 {{R::duplicateInputChannel, S::error, "Duplicate input channel -3", kDupInputDetail, kItemA,
                   kRow1},
                  {R::duplicateInputChannel, S::error, "Duplicate input channel -3", kDupInputDetail, kItemA,
                   kRow2},
                  {R::duplicateInputChannel, S::error, "Duplicate input channel -3", kDupInputDetail, kItemA,
                   kRow3}}},
        RuleCase{"DuplicateMonitorMix",
                 [](RivoraProject& p) {
                     p.items = {item(kItemA, "MIX")};
                     // kRow2 is a duplicate and also has a dangling link, so it is reported twice,
                     // both times without a plot item. The two mixes without a number do not
                     // clash, and the filled patches keep the output rule quiet.
                     p.monitorMixes = {mix(kRow1, 4, "Keys", "Out 1", kItemA),
                                       mix(kRow2, 4, "Bass", "Out 2", kGhost),
                                       mix(kRow3, std::nullopt, "Spare", "Out 3", kItemA),
                                       mix(kRow4, std::nullopt, "Spare", "Out 4", kItemA)};
                 },
                 {},
                 {{R::duplicateMonitorMix, S::error, "Duplicate monitor mix 4", kDupMixDetail, kItemA, kRow1},
                  {R::duplicateMonitorMix, S::error, "Duplicate monitor mix 4", kDupMixDetail, nullptr, kRow2},
                  {R::invalidPlotReference, S::error, "Monitor link is invalid", kGoneDetail, nullptr,
                   kRow2}}},
        RuleCase{"IncompleteInput",
                 [](RivoraProject& p) {
                     p.items = {item(kItemA, "VOCAL")};
                     // Blank covers Unicode white space: the em space U+2003, a tab and the
                     // paragraph separator U+2029 leave kRow2 without a source. Spaces around
                     // "Vox" do no harm, so kRow3 is missing from the findings.
                     p.inputs = {input(kRow1, 1, QStringLiteral(" \n"), kItemA),
                                 input(kRow2, 2, QStringLiteral("\u2003\t\u2029"), kItemA),
                                 input(kRow3, 3, QStringLiteral(" Vox "), kItemA),
                                 input(kRow4, 4, QString(), kItemA)};
                 },
                 {},
                 {{R::incompleteInput, S::warning, "Input source is missing",
                   "Add a source name to the input list.", kItemA, kRow1},
                  {R::incompleteInput, S::warning, "Input source is missing",
                   "Add a source name to the input list.", kItemA, kRow2},
                  {R::incompleteInput, S::warning, "Input source is missing",
                   "Add a source name to the input list.", kItemA, kRow4}}},
        RuleCase{"UnplacedInput",
                 [](RivoraProject& p) { p.inputs = {input(kRow1, 1, "Kick", nullptr)}; },
                 {},
                 {{R::unplacedInput, S::information, "Input is not placed",
                   "This input is not linked to a plot symbol.", nullptr, kRow1}}},
        RuleCase{"InputLinkedToDeletedItem",
                 [](RivoraProject& p) {
                     p.items = {item(kItemA, "DRUMS")};
                     // The first row breaks three rules at once: a shared channel, a dangling link
                     // and a blank source. It gets one finding for each of them.
                     p.inputs = {input(kRow1, 1, "  ", kGhost), input(kRow2, 1, "Snare", kItemA)};
                 },
                 {},
                 // A dangling link is reported as invalid, not as unplaced, and
                 // the row's other findings name no plot item.
                 {{R::duplicateInputChannel, S::error, "Duplicate input channel 1", kDupInputDetail, nullptr,
                   kRow1},
                  {R::duplicateInputChannel, S::error, "Duplicate input channel 1", kDupInputDetail, kItemA,
                   kRow2},
                  {R::invalidPlotReference, S::error, "Input link is invalid", kGoneDetail, nullptr, kRow1},
                  {R::incompleteInput, S::warning, "Input source is missing",
                   "Add a source name to the input list.", nullptr, kRow1}}},
        RuleCase{"MonitorWithoutOutput",
                 [](RivoraProject& p) {
                     p.items = {item(kItemA, "MIX 1")};
                     // The detail holds the name as typed, so the name of two spaces gives three
                     // spaces before the full stop; an empty name alone becomes "this mix". The
                     // details sort by their first differing character, space before "D" before
                     // "t", which gives kRow3, kRow2, kRow1. A patch of white space counts as
                     // missing.
                     p.monitorMixes = {mix(kRow1, 1, "", "", kItemA), mix(kRow2, 2, "Drums", " \t", kItemA),
                                       mix(kRow3, 3, "  ", "", kItemA), mix(kRow4, 4, "Keys", "Out 4", kItemA)};
                 },
                 {},
                 {{R::monitorWithoutOutput, S::warning, kMonitorTitle, "Add an output patch for   .", kItemA,
                   kRow3},
                  {R::monitorWithoutOutput, S::warning, kMonitorTitle, "Add an output patch for Drums.",
                   kItemA, kRow2},
                  {R::monitorWithoutOutput, S::warning, kMonitorTitle, "Add an output patch for this mix.",
                   kItemA, kRow1}}},
        RuleCase{"UnplacedMonitor",
                 [](RivoraProject& p) { p.monitorMixes = {mix(kRow1, 1, "Keys", "Out 1", nullptr)}; },
                 {},
                 {{R::unplacedMonitor, S::information, "Monitor mix is not placed",
                   "This mix is not linked to a monitor symbol.", nullptr, kRow1}}},
        RuleCase{"MonitorLinkedToDeletedItem",
                 [](RivoraProject& p) { p.monitorMixes = {mix(kRow1, 1, "", "", kGhost)}; },
                 {},
                 {{R::invalidPlotReference, S::error, "Monitor link is invalid", kGoneDetail, nullptr, kRow1},
                  {R::monitorWithoutOutput, S::warning, kMonitorTitle, "Add an output patch for this mix.",
                   nullptr, kRow1}}},
        RuleCase{"InvalidEquipmentQuantity",
                 [](RivoraProject& p) {
                     p.items = {item(kItemA, "POWER")};
                     // Zero and below are invalid, and 1 is the smallest quantity that passes.
                     // Equipment without a link is not reported as unplaced, unlike inputs and
                     // mixes.
                     p.equipmentRequirements = {equipment(kRow1, 0, kItemA), equipment(kRow2, -1, nullptr),
                                                equipment(kRow3, 1, nullptr)};
                 },
                 {},
                 {{R::invalidEquipmentQuantity, S::error, "Invalid equipment quantity",
                   "Quantity must be greater than zero.", kItemA, kRow1},
                  {R::invalidEquipmentQuantity, S::error, "Invalid equipment quantity",
                   "Quantity must be greater than zero.", nullptr, kRow2}}},
        RuleCase{"EquipmentLinkedToDeletedItem",
                 [](RivoraProject& p) {
                     // Both links dangle, but just the second row has a bad quantity as well. All
                     // three findings are errors, so the titles order them, "Equipment" before
                     // "Invalid".
                     p.equipmentRequirements = {equipment(kRow1, 2, kGhost), equipment(kRow2, 0, kGhost)};
                 },
                 {},
                 {{R::invalidPlotReference, S::error, "Equipment link is invalid", kGoneDetail, nullptr, kRow1},
                  {R::invalidPlotReference, S::error, "Equipment link is invalid", kGoneDetail, nullptr, kRow2},
                  {R::invalidEquipmentQuantity, S::error, "Invalid equipment quantity",
                   "Quantity must be greater than zero.", nullptr, kRow2}}},
        RuleCase{"MissingItemLabel",
                 [](RivoraProject& p) {
                     // An empty label that is not shown raises nothing, so this item is missing
                     // from the expected findings.
                     PlotItem hidden = item(kRow3, "");
                     hidden.style.labelVisible = false;
                     // The no-break space U+00A0 and a newline count as an empty label.
                     p.items = {item(kItemA, ""), item(kItemB, QStringLiteral("\u00A0\n")), hidden,
                                item(kRow4, "DI")};
                 },
                 {},
                 {{R::missingItemLabel, S::information, kLabelTitle, kLabelDetail, kItemA, nullptr},
                  {R::missingItemLabel, S::information, kLabelTitle, kLabelDetail, kItemB, nullptr}}},
        RuleCase{"ItemOutsideStage",
                 [](RivoraProject& p) {
                     PlotItem rotated = item(kRow4, "TURNED", 5500, 0, 1000, 100);
                     rotated.rotationDegrees = 90; // judged by its unrotated extent
                     // A position is the centre of the item. EDGE X ends at 5500 + 500 = 6000,
                     // exactly on the edge, and passes; OVER X starts at -5500.5 - 500 = -6000.5
                     // and does not. The Y pair does the same at 4000. HUGE is centred but reaches
                     // 6000.25 on both sides.
                     p.items = {item(kItemA, "EDGE X", 5500, 0, 1000, 100),
                                item(kItemB, "EDGE Y", 0, -3500, 100, 1000),
                                item(kRow1, "OVER X", -5500.5, 0, 1000, 100),
                                item(kRow2, "OVER Y", 0, 3500.5, 100, 1000), rotated,
                                item(kRow3, "HUGE", 0, 0, 12000.5, 10)};
                 },
                 {},
                 {{R::itemOutsideStage, S::warning, kOutsideTitle, kOutsideDetail, kRow1, nullptr},
                  {R::itemOutsideStage, S::warning, kOutsideTitle, kOutsideDetail, kRow2, nullptr},
                  {R::itemOutsideStage, S::warning, kOutsideTitle, kOutsideDetail, kRow3, nullptr}}},
        RuleCase{"MissingAsset",
                 [](RivoraProject& p) {
                     // The manifest alone makes this digest an asset that can be drawn; it is not
                     // in the set of known ids.
                     p.assetManifest = {AssetManifestEntry{QString::fromLatin1(kDigest), "image.png", "image/png",
                                                           100}};
                     // CUSTOM finds its digest in the manifest. CASE has the same digest in upper
                     // case and is reported, so case matters in the comparison.
                     p.items = {item(kItemA, "KNOWN"), item(kItemB, "UNKNOWN", 0, 0, 500, 500, "tvl.gone.v1"),
                                item(kRow1, "CUSTOM", 0, 0, 500, 500, QString::fromLatin1(kDigest)),
                                item(kRow2, "CASE", 0, 0, 500, 500, QString::fromLatin1(kDigest).toUpper())};
                 },
                 {QString::fromLatin1(kWedge)},
                 {{R::missingAsset, S::error, "Symbol asset is missing", "The symbol cannot be rendered.",
                   kItemB, nullptr},
                  {R::missingAsset, S::error, "Symbol asset is missing", "The symbol cannot be rendered.",
                   kRow2, nullptr}}},
        RuleCase{"CanonicallyEquivalentAssetIsKnown",
                 [](RivoraProject& p) {
                     // "e" followed by the combining accent U+0301 is canonically equal to the
                     // single U+00E9 in the known set, so the first item is found. The plain "e"
                     // of the second is a different text.
                     p.items = {item(kItemA, "DECOMPOSED", 0, 0, 500, 500, QStringLiteral("tvl.cafe\u0301.v1")),
                                item(kItemB, "OTHER", 0, 0, 500, 500, QStringLiteral("tvl.cafe.v1"))};
                 },
                 {QStringLiteral("tvl.caf\u00E9.v1")},
                 {{R::missingAsset, S::error, "Symbol asset is missing", "The symbol cannot be rendered.",
                   kItemB, nullptr}}},
        RuleCase{"NoKnownAssetsSkipsTheArtworkCheck",
                 [](RivoraProject& p) {
                     // The same asset is reported in the MissingAsset case. Here the empty set
                     // means that nothing is known about assets, not that every asset is missing.
                     p.items = {item(kItemA, "UNKNOWN", 0, 0, 500, 500, "tvl.gone.v1")};
                 },
                 {},
                 {}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(Preflight, SortsBySeverityThenTitleAsTextThenDetailThenID)
{
    RivoraProject project = emptyProject();
    // The first item spans 5750 to 6250, past the edge at 6000, and has no label, so it raises one
    // warning and one information finding. The second raises just the missing asset.
    project.items = {item(kItemA, "", 6000, 0), item(kItemB, "WEDGE", 0, 0, 500, 500, "tvl.gone.v1")};
    // Channels 2 and 10 are each used twice, which gives four duplicate findings under two titles.
    // kRow3 has no source as well.
    project.inputs = {input(kRow1, 2, "Kick", kItemA), input(kRow2, 10, "Snare", kItemA),
                      input(kRow3, 10, "", kItemA), input(kRow4, 2, "Tom", kItemA)};
    // The names run against the ids: "A" belongs to kRow5 and "B" to kRow1, so sorting by id
    // before detail would show. kRow1 is an input's id too, but the rule in front keeps the issue
    // ids apart.
    project.monitorMixes = {mix(kRow1, 1, "B", "", nullptr), mix(kRow5, 2, "A", "", kItemB)};

    expectIssues(
        PreflightEngine::inspect(project, {QString::fromLatin1(kWedge)}),
        {
            // "…10" sorts before "…2": titles compare as text, not as numbers.
            {R::duplicateInputChannel, S::error, "Duplicate input channel 10", kDupInputDetail, kItemA,
             kRow2},
            {R::duplicateInputChannel, S::error, "Duplicate input channel 10", kDupInputDetail, kItemA,
             kRow3},
            {R::duplicateInputChannel, S::error, "Duplicate input channel 2", kDupInputDetail, kItemA, kRow1},
            {R::duplicateInputChannel, S::error, "Duplicate input channel 2", kDupInputDetail, kItemA, kRow4},
            {R::missingAsset, S::error, "Symbol asset is missing", "The symbol cannot be rendered.", kItemB,
             nullptr},
            {R::incompleteInput, S::warning, "Input source is missing",
             "Add a source name to the input list.", kItemA, kRow3},
            // Same title: the detail decides, whatever the ids say.
            {R::monitorWithoutOutput, S::warning, kMonitorTitle, "Add an output patch for A.", kItemB, kRow5},
            {R::monitorWithoutOutput, S::warning, kMonitorTitle, "Add an output patch for B.", nullptr,
             kRow1},
            {R::itemOutsideStage, S::warning, kOutsideTitle, kOutsideDetail, kItemA, nullptr},
            {R::unplacedMonitor, S::information, "Monitor mix is not placed",
             "This mix is not linked to a monitor symbol.", nullptr, kRow1},
            {R::missingItemLabel, S::information, kLabelTitle, kLabelDetail, kItemA, nullptr},
        });
}

TEST(Preflight, ComparesTextByScalarValueWithCanonicallyEquivalentTextEqual)
{
    RivoraProject project = emptyProject();
    project.items = {item(kItemA, "MIX")};
    project.monitorMixes = {
        // "Café" composed and decomposed are the same text: the ids decide.
        mix(kRow2, 2, QStringLiteral("Cafe\u0301"), "", kItemA),
        mix(kRow1, 1, QStringLiteral("Caf\u00E9"), "", kItemA),
        // U+1D11E lies beyond U+FB01 even though its first UTF-16 unit is smaller.
        mix(kRow3, 3, QStringLiteral("\U0001D11E"), "", kItemA),
        mix(kRow4, 4, QStringLiteral("\uFB01"), "", kItemA),
    };

    // The numbers differ and the links are valid, so each mix raises just its missing output.
    // Severity and title are equal, and the name within the detail is the first thing to tell the
    // findings apart.
    const QList<PreflightIssue> issues = PreflightEngine::inspect(project, {});
    // Stops the test before the fixed indexes below could pass the end of the list.
    ASSERT_EQ(issues.size(), 4);
    // The composed name comes first because kRow1 is the smaller id. By plain code units the
    // decomposed one would lead, since "e" is smaller than U+00E9.
    EXPECT_EQ(issues[0].recordID, uuid(kRow1));
    EXPECT_EQ(issues[1].recordID, uuid(kRow2));
    // In UTF-16, U+1D11E is stored as D834 DD1E. Comparing units would put D834 before FB01 and
    // swap these two rows.
    EXPECT_EQ(issues[2].recordID, uuid(kRow4));
    EXPECT_EQ(issues[3].recordID, uuid(kRow3));
    // The detail keeps the name as typed; only the comparison is canonical.
    EXPECT_EQ(issues[1].detail, QStringLiteral("Add an output patch for Cafe\u0301."));
}

TEST(Preflight, ManyFindingsFollowTheTextOrderOfTheirIds)
{
    // Random identifiers across several rules and shared titles: the order
    // must be that of the texts (ids are ASCII, so plain comparison is the
    // text order), however the sort gets there.
    RivoraProject project = emptyProject();
    // The divisors 3, 5, 7, 4 and 2 mix the rules differently from row to row, so that findings of
    // several kinds share titles while their random ids differ.
    for (int n = 0; n < 300; ++n) {
        // Every third symbol has no label, and every fifth lies at 9000, well past the edge at
        // 6000.
        PlotItem symbol = item(kItemA, n % 3 ? QStringLiteral("SYM") : QString(), n % 5 ? 0 : 9000);
        // Replaces the id given to item(), which would otherwise be the same for all 300 symbols.
        symbol.id = QUuid::createUuid();
        project.items.append(symbol);
        // Seven channels for 300 inputs make every input a duplicate. Every fourth has no source,
        // and those with an even n have no link.
        project.inputs.append(InputChannel{QUuid::createUuid(),
                                           n % 7,
                                           n % 4 ? QStringLiteral("Src") : QString(),
                                           {},
                                           {},
                                           false,
                                           {},
                                           n % 2 ? std::optional<QUuid>(symbol.id) : std::nullopt});
    }
    const QList<PreflightIssue> issues = PreflightEngine::inspect(project, {});
    // The loops yield 685 findings: 300 duplicates, 150 unplaced inputs, 100 empty labels, 75
    // missing sources and 60 symbols outside. The bound ensures that the order is tested on a long
    // list.
    ASSERT_GT(issues.size(), 500);
    for (qsizetype i = 1; i < issues.size(); ++i) {
        const PreflightIssue& a = issues[i - 1];
        const PreflightIssue& b = issues[i];
        // Repeats the engine's order as a tuple: severity rank, title, detail, then id.
        const auto key = [](const PreflightIssue& issue) {
            return std::tuple(sortRank(issue.severity), issue.title, issue.detail, issue.id);
        };
        // Strictly less, so two findings with the same key, and thus the same id, would fail too.
        EXPECT_LT(key(a), key(b)) << a.id.toStdString() << " before " << b.id.toStdString();
    }
}

TEST(Preflight, EachItemIsJudgedByItsOwnAssetTextAmongSharedCopies)
{
    // Identifiers repeated by sharing one text, by equal texts of their own,
    // by canonically equivalent forms and by a manifest digest: only the
    // items whose asset nothing can draw are reported, however they alternate.
    const QString known = QStringLiteral("tvl.audio.caf\u00E9.v1");
    // Neither in the known set nor in the manifest, so the items that use it must be reported.
    const QString unknown = QStringLiteral("tvl.audio.gone.v1");
    const QString digest = QString::fromLatin1(kDigest);
    RivoraProject project = emptyProject();
    project.assetManifest = {
        AssetManifestEntry{digest, QStringLiteral("photo.png"), QStringLiteral("image/png"), 10}};
    // Filled as the items are made. Sets are compared because the random ids make the order of the
    // findings unpredictable.
    QSet<QUuid> expectedMissing;
    for (int n = 0; n < 60; ++n) {
        QString asset;
        bool missing = false;
        // Six forms take turns, ten items each, so neighbours never use the same one. An answer
        // carried over from the previous item would show at once. Two of the six forms are
        // missing, which makes 20 items to report.
        switch (n % 6) {
        case 0:
            asset = known;
            break;
        case 1:
            asset = unknown;
            missing = true;
            break;
        case 2:
            // Building from a pointer and a length copies the characters, so this text equals
            // known without sharing its storage. A comparison of addresses alone would miss it.
            asset = QString(known.constData(), known.size());
            break; // an equal text of its own
        case 3:
            asset = QStringLiteral("tvl.audio.cafe\u0301.v1");
            break; // decomposed
        case 4:
            // An equal copy of the digest with storage of its own, to be found through the
            // manifest.
            asset = QString(digest.constData(), digest.size());
            break;
        default:
            // Drops the last character, which gives "tvl.audio.gone.v". It must be judged as a
            // text of its own, although it begins like another one.
            asset = unknown.left(unknown.size() - 1);
            missing = true;
            break; // a prefix of a missing one
        }
        PlotItem symbol = item(kItemA, QStringLiteral("SYM"), 0, 0, 500, 500, asset);
        symbol.id = QUuid::createUuid();
        if (missing) expectedMissing.insert(symbol.id);
        project.items.append(symbol);
    }
    QSet<QUuid> reported;
    // Reading relatedID directly relies on a missing-asset finding naming its item, as the table
    // above expects.
    for (const PreflightIssue& issue : PreflightEngine::inspect(project, {known}))
        if (issue.rule == PreflightRule::missingAsset) reported.insert(*issue.relatedID);
    EXPECT_EQ(reported, expectedMissing);
}

TEST(Preflight, ItemWithNonFinitePositionIsNotInsideTheStage)
{
    RivoraProject project = emptyProject();
    // Every ordered comparison with NaN is false, so a test for lying beyond an edge would let
    // this item pass. It is reported only if the engine asks whether the item is inside and takes
    // false as outside.
    project.items = {item(kItemA, "LOST", std::numeric_limits<double>::quiet_NaN(), 0),
                     item(kItemB, "FAR", 0, std::numeric_limits<double>::infinity())};
    expectIssues(PreflightEngine::inspect(project, {}),
                 {{R::itemOutsideStage, S::warning, kOutsideTitle, kOutsideDetail, kItemA, nullptr},
                  {R::itemOutsideStage, S::warning, kOutsideTitle, kOutsideDetail, kItemB, nullptr}});
}

TEST(PreflightIssue, IdentityComesFromTheRowThenTheItemThenTheDetail)
{
    // With both ids given, the row's goes into the issue id, while the item stays available as
    // relatedID.
    const PreflightIssue both(R::incompleteInput, S::warning, "t", "d", uuid(kItemA), uuid(kRow1));
    EXPECT_EQ(both.id, QStringLiteral("incompleteInput:30000001-AAAA-4BBB-8CCC-DDDDDDDDDDDD"));
    EXPECT_EQ(both.recordID, uuid(kRow1));
    EXPECT_EQ(both.relatedID, uuid(kItemA));

    // Without a row, the item's id takes its place.
    const PreflightIssue itemOnly(R::missingItemLabel, S::information, "t", "d", uuid(kItemA), std::nullopt);
    EXPECT_EQ(itemOnly.id, QStringLiteral("missingItemLabel:1000000A-AAAA-4BBB-8CCC-DDDDDDDDDDDD"));
    EXPECT_EQ(itemOnly.recordID, std::nullopt);

    // With neither id, the detail follows the colon, so findings of one rule still differ when
    // their details do.
    const PreflightIssue neither(R::missingAsset, S::error, "t", "Some detail", std::nullopt, std::nullopt);
    EXPECT_EQ(neither.id, QStringLiteral("missingAsset:Some detail"));
}

TEST(PreflightIssue, EqualityAndHashingCoverEveryField)
{
    const PreflightIssue issue(R::incompleteInput, S::warning, "t", "d", uuid(kItemA), uuid(kRow1));
    // Each altered copy differs from issue in one field, so an equality that left that field out
    // would fail below.
    PreflightIssue otherLink = issue;
    otherLink.relatedID.reset();
    PreflightIssue otherSeverity = issue;
    otherSeverity.severity = S::error;

    EXPECT_EQ(issue, PreflightIssue(R::incompleteInput, S::warning, "t", "d", uuid(kItemA), uuid(kRow1)));
    EXPECT_NE(issue, otherLink);
    EXPECT_NE(issue, otherSeverity);
    // issue is inserted twice and counted once, which needs equal issues to have equal hashes. The
    // two altered copies bring the size to 3.
    const QSet<PreflightIssue> set{issue, issue, otherLink, otherSeverity};
    EXPECT_EQ(set.size(), 3);
}

TEST(PreflightVocabulary, RawValuesAndSeverityRanks)
{
    // The cases are listed from the most to the least severe.
    EXPECT_EQ(allCases<PreflightSeverity>(), (QList<S>{S::error, S::warning, S::information}));
    EXPECT_EQ(encodeJson(S::information), QJsonValue(QStringLiteral("information")));
    // Raw values are matched with their case, so a capital letter is enough to find nothing.
    EXPECT_EQ(fromRawValue<PreflightSeverity>(QStringLiteral("Error")), std::nullopt);
    // The more severe finding has the lower rank, which is what puts errors at the top of an
    // ascending sort.
    EXPECT_LT(sortRank(S::error), sortRank(S::warning));
    EXPECT_LT(sortRank(S::warning), sortRank(S::information));

    EXPECT_EQ(fromRawValue<PreflightRule>(QStringLiteral("invalidPlotReference")), R::invalidPlotReference);
    // An unknown raw value gives an empty optional here, whereas decodeJson throws for one, as the
    // last check shows.
    EXPECT_EQ(fromRawValue<PreflightRule>(QStringLiteral("invalid_plot_reference")), std::nullopt);
    EXPECT_EQ(decodeJson<PreflightRule>(QJsonValue(QStringLiteral("missingAsset"))), R::missingAsset);
    EXPECT_THROW(decodeJson<PreflightRule>(QJsonValue(QStringLiteral("missing"))), JsonCodingError);
}

} // namespace
