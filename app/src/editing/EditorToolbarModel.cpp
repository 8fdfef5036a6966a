/*
 * Turns editor state into the texts, symbol names and pane height the toolbar and menus use, and
 * finds the table cell a preflight issue belongs to. The functions keep no state, so a result
 * depends on the arguments alone. The preflight title, help text and symbol all take the number
 * actionableCount gives, and passing one count to the three keeps them in agreement. issueRow
 * first finds which list holds the record, then asks issueColumn for the column within that list.
 */
#include "editing/EditorToolbarModel.h"

#include <algorithm>

using namespace rivora;

namespace tarvelo::EditorToolbarModel {

int actionableCount(const QList<PreflightIssue>& issues)
{
    // An empty list, or one with information issues only, gives 0, which the preflight texts below
    // report as passed.
    return int(std::count_if(issues.begin(), issues.end(), [](const PreflightIssue& issue) {
        return issue.severity != PreflightSeverity::information;
    }));
}

QString preflightStatusTitle(int actionableCount)
{
    if (actionableCount == 0) return QStringLiteral("Preflight Passed");
    if (actionableCount == 1) return QStringLiteral("Preflight: 1 Issue");
    return QStringLiteral("Preflight: %1 Issues").arg(actionableCount);
}

QString preflightHelpText(int actionableCount)
{
    if (actionableCount == 0) return QStringLiteral("Preflight passed. Click to review the checks.");
    // The first arg fills %1 with the number and the second fills %2 with the noun, so 1 reads "1
    // preflight issue" and 3 reads "3 preflight issues".
    return QStringLiteral("%1 preflight %2. Click to review.")
        .arg(actionableCount)
        .arg(actionableCount == 1 ? QStringLiteral("issue") : QStringLiteral("issues"));
}

QString preflightStatusSymbol(int actionableCount)
{
    return actionableCount == 0 ? QStringLiteral("checkmark.circle.fill")
                                : QStringLiteral("exclamationmark.triangle.fill");
}

QString quickStartTitle(int completedSteps)
{
    return QStringLiteral("Quick Start %1/%2").arg(completedSteps).arg(quickStartStepTotal);
}

QString quickStartSymbol(int completedSteps)
{
    return completedSteps == quickStartStepTotal ? QStringLiteral("checkmark.circle.fill")
                                                 : QStringLiteral("checklist");
}

QString inspectorHelpText(bool inspectorVisible)
{
    return inspectorVisible ? QStringLiteral("Hide inspector") : QStringLiteral("Show inspector");
}

QString inspectorMenuTitle(bool inspectorVisible)
{
    return inspectorVisible ? QStringLiteral("Hide Inspector") : QStringLiteral("Show Inspector");
}

QString symbolLibraryMenuTitle(bool sidebarVisible)
{
    return sidebarVisible ? QStringLiteral("Hide Symbol Library") : QStringLiteral("Show Symbol Library");
}

QString productionDataMenuTitle(bool paneVisible)
{
    return paneVisible ? QStringLiteral("Hide Production Data") : QStringLiteral("Show Production Data");
}

qreal heightForRevealingPreflight(qreal requestedHeight)
{
    // The negated comparison also catches NaN, for which > is false: NaN and 200 both give 260,
    // while 300 is kept.
    if (!(requestedHeight > preflightRevealHeight)) return preflightRevealHeight;
    return requestedHeight;
}

int issueColumn(ProductionListKind kind, PreflightRule rule)
{
    // Column numbers belong to one list each, so the same rule can lead to different columns:
    // invalidPlotReference gives 6 for inputs but 5 for monitor mixes.
    switch (kind) {
    case ProductionListKind::inputs:
        if (rule == PreflightRule::incompleteInput) return 1;
        if (rule == PreflightRule::unplacedInput || rule == PreflightRule::invalidPlotReference) return 6;
        return 0;
    case ProductionListKind::monitorMixes:
        if (rule == PreflightRule::monitorWithoutOutput) return 3;
        if (rule == PreflightRule::unplacedMonitor || rule == PreflightRule::invalidPlotReference) return 5;
        return 0;
    case ProductionListKind::equipment:
        return rule == PreflightRule::invalidEquipmentQuantity ? 0 : 5;
    }
    // Reached only by a kind outside the three cases, since each case returns.
    return 0;
}

namespace {

template <typename Row> bool holds(const QList<Row>& rows, const QUuid& id)
{
    return std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return row.id == id; });
}

} // namespace

std::optional<IssueRow> issueRow(const PreflightIssue& issue, const RivoraProject& project)
{
    if (!issue.recordID) return std::nullopt;
    const QUuid id = *issue.recordID;
    std::optional<ProductionListKind> kind;
    if (holds(project.inputs, id))
        kind = ProductionListKind::inputs;
    else if (holds(project.monitorMixes, id))
        kind = ProductionListKind::monitorMixes;
    else if (holds(project.equipmentRequirements, id))
        kind = ProductionListKind::equipment;
    // An identifier that none of the three lists holds ends here, before kind is dereferenced.
    if (!kind) return std::nullopt;
    return IssueRow{*kind, id, issueColumn(*kind, issue.rule)};
}

} // namespace tarvelo::EditorToolbarModel
