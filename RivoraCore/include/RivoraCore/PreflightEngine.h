#pragma once

#include <RivoraCore/RivoraProject.h>

#include <QHash>
#include <QSet>

namespace rivora {

// How serious a preflight finding is.
enum class PreflightSeverity { error, warning, information };

template <> struct RawValueEnum<PreflightSeverity> {
    static constexpr std::array<std::pair<PreflightSeverity, const char*>, 3> cases{{
        {PreflightSeverity::error, "error"},
        {PreflightSeverity::warning, "warning"},
        {PreflightSeverity::information, "information"},
    }};
};

// Errors sort first, information last.
constexpr int sortRank(PreflightSeverity severity)
{
    switch (severity) {
    case PreflightSeverity::error:
        return 0;
    case PreflightSeverity::warning:
        return 1;
    case PreflightSeverity::information:
        return 2;
    }
    return 2;
}

// The check that raised a finding. Each rule always comes with the same severity.
enum class PreflightRule {
    duplicateInputChannel,
    duplicateMonitorMix,
    incompleteInput,
    unplacedInput,
    unplacedMonitor,
    monitorWithoutOutput,
    missingItemLabel,
    invalidPlotReference,
    itemOutsideStage,
    invalidEquipmentQuantity,
    missingAsset,
};

template <> struct RawValueEnum<PreflightRule> {
    static constexpr std::array<std::pair<PreflightRule, const char*>, 11> cases{{
        {PreflightRule::duplicateInputChannel, "duplicateInputChannel"},
        {PreflightRule::duplicateMonitorMix, "duplicateMonitorMix"},
        {PreflightRule::incompleteInput, "incompleteInput"},
        {PreflightRule::unplacedInput, "unplacedInput"},
        {PreflightRule::unplacedMonitor, "unplacedMonitor"},
        {PreflightRule::monitorWithoutOutput, "monitorWithoutOutput"},
        {PreflightRule::missingItemLabel, "missingItemLabel"},
        {PreflightRule::invalidPlotReference, "invalidPlotReference"},
        {PreflightRule::itemOutsideStage, "itemOutsideStage"},
        {PreflightRule::invalidEquipmentQuantity, "invalidEquipmentQuantity"},
        {PreflightRule::missingAsset, "missingAsset"},
    }};
};

// One problem found in a project. Not saved with the document.
struct PreflightIssue {
    // "<rule>:<UUID>" of the production row (identityID) or, failing that, of
    // the plot item (relatedID); "<rule>:<detail>" when there is neither.
    QString id;
    PreflightRule rule;
    PreflightSeverity severity;
    QString title;
    QString detail;
    // The plot item concerned, when it exists.
    std::optional<QUuid> relatedID;
    // The production row concerned (input, mix or equipment); none for items.
    std::optional<QUuid> recordID;

    PreflightIssue(PreflightRule rule, PreflightSeverity severity, QString title, QString detail,
                   std::optional<QUuid> relatedID, std::optional<QUuid> identityID);

    bool operator==(const PreflightIssue&) const = default;
};

size_t qHash(const PreflightIssue& issue, size_t seed = 0) noexcept;

namespace PreflightEngine {

// Checks a project for what a venue would trip over and returns the findings
// sorted by severity, then title, detail and id (texts compare by Unicode
// scalar value, canonically equivalent texts being equal). knownAssetIDs are the asset
// identifiers the catalogue can draw; when it is empty the artwork check is
// skipped.
QList<PreflightIssue> inspect(const RivoraProject& project, const QSet<QString>& knownAssetIDs);

} // namespace PreflightEngine

} // namespace rivora
