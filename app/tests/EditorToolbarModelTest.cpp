/*
 * Checks the plain functions behind the editor toolbar: status texts, symbol names, menu titles,
 * the height for revealing preflight, and the way from an issue to a table cell. They are called
 * directly with values, so no window or widget is built. Most tests walk a table of inputs and
 * expected results, and a new case is a new row. The last test needs a project, because a row is
 * found by looking a record id up in the project's lists.
 */
#include "editing/EditorToolbarModel.h"

#include <gtest/gtest.h>

using namespace tarvelo;
using namespace tarvelo::EditorToolbarModel;
using rivora::PreflightIssue;
using rivora::PreflightRule;
using rivora::PreflightSeverity;

namespace {

// Both ids are optional QUuids, so swapping them still compiles: the related id comes first, the
// record id second. Title and description are fixed, as no test here reads them.
PreflightIssue issue(PreflightSeverity severity, PreflightRule rule = PreflightRule::incompleteInput,
                     std::optional<QUuid> related = std::nullopt, std::optional<QUuid> record = std::nullopt)
{
    return PreflightIssue(rule, severity, QStringLiteral("t"), QStringLiteral("d"), related, record);
}

} // namespace

// Information issues must not change the result. The row {2, 5} builds seven issues, yet the count
// is 2 and the title says "2 Issues". The count then feeds the three text functions, so a wrong
// count shows up in them too.
TEST(EditorToolbarModel, StatusTextsCountOnlyActionableIssues)
{
    struct Case {
        int actionable;
        int information;
        const char* title;
        const char* help;
        const char* symbol;
    };
    const Case cases[] = {
        {0, 0, "Preflight Passed", "Preflight passed. Click to review the checks.", "checkmark.circle.fill"},
        {0, 3, "Preflight Passed", "Preflight passed. Click to review the checks.", "checkmark.circle.fill"},
        {1, 0, "Preflight: 1 Issue", "1 preflight issue. Click to review.", "exclamationmark.triangle.fill"},
        {1, 2, "Preflight: 1 Issue", "1 preflight issue. Click to review.", "exclamationmark.triangle.fill"},
        {2, 0, "Preflight: 2 Issues", "2 preflight issues. Click to review.",
         "exclamationmark.triangle.fill"},
        {2, 5, "Preflight: 2 Issues", "2 preflight issues. Click to review.",
         "exclamationmark.triangle.fill"},
        {12, 1, "Preflight: 12 Issues", "12 preflight issues. Click to review.",
         "exclamationmark.triangle.fill"},
    };
    for (const Case& c : cases) {
        QList<PreflightIssue> issues;
        for (int i = 0; i < c.information; ++i)
            issues.append(issue(PreflightSeverity::information));
        // Even positions become errors and odd ones warnings, so rows with two or more actionable
        // issues prove that both severities count.
        for (int i = 0; i < c.actionable; ++i)
            issues.append(issue(i % 2 ? PreflightSeverity::warning : PreflightSeverity::error));
        const int n = actionableCount(issues);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(n, c.actionable);
        EXPECT_EQ(preflightStatusTitle(n), QString::fromUtf8(c.title));
        EXPECT_EQ(preflightHelpText(n), QString::fromUtf8(c.help));
        EXPECT_EQ(preflightStatusSymbol(n), QString::fromUtf8(c.symbol));
    }
}

// The total is five steps. The symbol changes at the last one: four done still gives the
// checklist, five gives the filled check mark.
TEST(EditorToolbarModel, QuickStartAndPanelTexts)
{
    EXPECT_EQ(quickStartTitle(0), QStringLiteral("Quick Start 0/5"));
    EXPECT_EQ(quickStartSymbol(0), QStringLiteral("checklist"));
    EXPECT_EQ(quickStartTitle(2), QStringLiteral("Quick Start 2/5"));
    EXPECT_EQ(quickStartSymbol(4), QStringLiteral("checklist"));
    EXPECT_EQ(quickStartTitle(5), QStringLiteral("Quick Start 5/5"));
    EXPECT_EQ(quickStartSymbol(5), QStringLiteral("checkmark.circle.fill"));

    // The argument says whether the panel is visible now, so true yields the text for hiding it.
    // Tooltips and menu titles differ in capitals.
    EXPECT_EQ(inspectorHelpText(true), QStringLiteral("Hide inspector"));
    EXPECT_EQ(inspectorHelpText(false), QStringLiteral("Show inspector"));
    EXPECT_EQ(inspectorMenuTitle(true), QStringLiteral("Hide Inspector"));
    EXPECT_EQ(symbolLibraryMenuTitle(false), QStringLiteral("Show Symbol Library"));
    EXPECT_EQ(productionDataMenuTitle(true), QStringLiteral("Hide Production Data"));
}

// The height has a floor of 260: 261 passes through, while 240, 0 and -20 are raised. NaN compares
// false with every number, so the result for it depends on which way round the floor is tested; it
// has to end at 260 as well.
TEST(EditorToolbarModel, RevealingPreflightRaisesLowPanes)
{
    const struct {
        qreal requested;
        qreal expected;
    } cases[] = {{400, 400}, {261, 261}, {260, 260}, {240, 260}, {0, 260}, {-20, 260}, {qQNaN(), 260}};
    for (const auto& c : cases)
        EXPECT_EQ(heightForRevealingPreflight(c.requested), c.expected) << c.requested;
}

// The column depends on the list as well as the rule: monitorWithoutOutput leads to 3 among the
// mixes but to 0 among the inputs, and invalidPlotReference to 6 for inputs but 5 elsewhere.
TEST(EditorToolbarModel, IssueColumnForEveryRule)
{
    using K = ProductionListKind;
    using R = PreflightRule;
    const struct {
        K kind;
        R rule;
        int column;
    } cases[] = {
        {K::inputs, R::incompleteInput, 1},
        {K::inputs, R::unplacedInput, 6},
        {K::inputs, R::invalidPlotReference, 6},
        {K::inputs, R::duplicateInputChannel, 0},
        {K::inputs, R::monitorWithoutOutput, 0},
        {K::monitorMixes, R::monitorWithoutOutput, 3},
        {K::monitorMixes, R::unplacedMonitor, 5},
        {K::monitorMixes, R::invalidPlotReference, 5},
        {K::monitorMixes, R::duplicateMonitorMix, 0},
        {K::monitorMixes, R::incompleteInput, 0},
        {K::equipment, R::invalidEquipmentQuantity, 0},
        {K::equipment, R::invalidPlotReference, 5},
        {K::equipment, R::missingAsset, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(issueColumn(c.kind, c.rule), c.column) << int(c.kind) << " " << int(c.rule);
}

// The three ids differ, so every lookup can match a single list, and the kind in the result tells
// which one it was.
TEST(EditorToolbarModel, IssueRowLooksInInputsThenMixesThenEquipment)
{
    rivora::RivoraProject project;
    const QUuid input = QUuid::createUuid(), mix = QUuid::createUuid(), gear = QUuid::createUuid();
    rivora::InputChannel channel;
    channel.id = input;
    project.inputs.append(channel);
    rivora::MonitorMix monitor;
    monitor.id = mix;
    project.monitorMixes.append(monitor);
    rivora::EquipmentRequirement requirement;
    requirement.id = gear;
    project.equipmentRequirements.append(requirement);

    const auto mixRow = issueRow(
        issue(PreflightSeverity::warning, PreflightRule::monitorWithoutOutput, std::nullopt, mix), project);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(mixRow);
    EXPECT_EQ(*mixRow, (IssueRow{ProductionListKind::monitorMixes, mix, 3}));

    const auto inputRow = issueRow(
        issue(PreflightSeverity::warning, PreflightRule::unplacedInput, std::nullopt, input), project);
    ASSERT_TRUE(inputRow);
    EXPECT_EQ(*inputRow, (IssueRow{ProductionListKind::inputs, input, 6}));

    const auto gearRow =
        issueRow(issue(PreflightSeverity::error, PreflightRule::invalidEquipmentQuantity, std::nullopt, gear),
                 project);
    ASSERT_TRUE(gearRow);
    EXPECT_EQ(*gearRow, (IssueRow{ProductionListKind::equipment, gear, 0}));

    // A record that no list holds, and no record at all, lead to no row.
    EXPECT_FALSE(issueRow(issue(PreflightSeverity::warning, PreflightRule::unplacedInput, QUuid::createUuid(),
                                QUuid::createUuid()),
                          project));
    // Only the related id is given here; the record id keeps its empty default.
    EXPECT_FALSE(issueRow(
        issue(PreflightSeverity::warning, PreflightRule::missingItemLabel, QUuid::createUuid()), project));
}
