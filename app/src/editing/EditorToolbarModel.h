#pragma once

#include "editing/ProductionRecords.h"

#include <RivoraCore/PreflightEngine.h>
#include <RivoraCore/RivoraProject.h>

#include <QList>
#include <QString>

#include <optional>

namespace tarvelo {

// The texts and symbols of the editor toolbar, and where a preflight issue
// leads. Only issues that are not information only count.
namespace EditorToolbarModel {

inline constexpr int quickStartStepTotal = 5;
// The pane is raised to at least this height when preflight is revealed.
inline constexpr qreal preflightRevealHeight = 260;

int actionableCount(const QList<rivora::PreflightIssue>& issues);

// "Preflight Passed", "Preflight: 1 Issue", "Preflight: 3 Issues".
QString preflightStatusTitle(int actionableCount);
QString preflightHelpText(int actionableCount);
// "checkmark.circle.fill" or "exclamationmark.triangle.fill".
QString preflightStatusSymbol(int actionableCount);

// "Quick Start 2/5" and its symbol.
QString quickStartTitle(int completedSteps);
QString quickStartSymbol(int completedSteps);

QString inspectorHelpText(bool inspectorVisible);
QString inspectorMenuTitle(bool inspectorVisible);
QString symbolLibraryMenuTitle(bool sidebarVisible);
QString productionDataMenuTitle(bool paneVisible);

// The pane height after preflight is revealed: at least the reveal height.
qreal heightForRevealingPreflight(qreal requestedHeight);

// The grid column an issue about a row of `kind` opens (it may lie one past
// the last column; the grid clamps it).
int issueColumn(ProductionListKind kind, rivora::PreflightRule rule);

// The list and column of the row an issue names, looked up in inputs, then
// monitor mixes, then equipment; none when the issue names no existing row.
struct IssueRow {
    ProductionListKind kind;
    QUuid recordID;
    int column;

    bool operator==(const IssueRow&) const = default;
};
std::optional<IssueRow> issueRow(const rivora::PreflightIssue& issue, const rivora::RivoraProject& project);

} // namespace EditorToolbarModel

} // namespace tarvelo
