#include <RivoraCore/PreflightEngine.h>

#include "TextOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace rivora {

PreflightIssue::PreflightIssue(PreflightRule rule, PreflightSeverity severity, QString title, QString detail,
                               std::optional<QUuid> relatedID, std::optional<QUuid> identityID)
    : rule(rule), severity(severity), title(std::move(title)), detail(std::move(detail)),
      relatedID(relatedID), recordID(identityID)
{
    const QString prefix = rawValue(rule) + QLatin1Char(':');
    if (identityID)
        id = prefix + uuidText(*identityID);
    else if (relatedID)
        id = prefix + uuidText(*relatedID);
    else
        id = prefix + this->detail;
}

size_t qHash(const PreflightIssue& issue, size_t seed) noexcept
{
    return qHashMulti(seed, issue.id, rawValue(issue.rule), rawValue(issue.severity), issue.title,
                      issue.detail, issue.relatedID.has_value(), issue.relatedID.value_or(QUuid()),
                      issue.recordID.has_value(), issue.recordID.value_or(QUuid()));
}

namespace PreflightEngine {

namespace {

// Empty once white space and line breaks are trimmed from both ends.
bool isBlank(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// Inside when the unrotated extent reaches no further than the stage edge.
// A position or size that is not a number is never inside.
bool isInside(double centre, double extent, double halfStage)
{
    return std::fabs(centre) + extent / 2 <= halfStage;
}

class Inspection {
public:
    Inspection(const RivoraProject& project, const QSet<QString>& knownAssetIDs)
        : m_project(project), m_knownAssetIDs(knownAssetIDs)
    {
        m_itemIDs.reserve(project.items.size());
        for (const PlotItem& item : project.items)
            m_itemIDs.insert(item.id);
    }

    QList<PreflightIssue> run()
    {
        checkRepeatedNumbers();
        checkInputs();
        checkMonitorMixes();
        checkEquipment();
        checkItems();
        return sorted();
    }

private:
    void raise(PreflightRule rule, PreflightSeverity severity, const QString& title, const QString& detail,
               std::optional<QUuid> relatedID, std::optional<QUuid> identityID)
    {
        m_issues.append(PreflightIssue(rule, severity, title, detail, relatedID, identityID));
    }

    // The row's plot item, only when it still exists.
    std::optional<QUuid> linkedItem(const std::optional<QUuid>& plotItemID) const
    {
        if (plotItemID && m_itemIDs.contains(*plotItemID)) return plotItemID;
        return std::nullopt;
    }

    bool isDangling(const std::optional<QUuid>& plotItemID) const
    {
        return plotItemID && !m_itemIDs.contains(*plotItemID);
    }

    template <class Row>
    void raiseRepeated(const QList<Row>& rows, std::optional<qint64> Row::*number, PreflightRule rule,
                       const QString& titlePrefix, const QString& detail)
    {
        QHash<qint64, qsizetype> counts;
        counts.reserve(rows.size());
        for (const Row& row : rows)
            if (row.*number) ++counts[*(row.*number)];
        for (const Row& row : rows) {
            if (!(row.*number) || counts.value(*(row.*number)) < 2) continue;
            raise(rule, PreflightSeverity::error, titlePrefix + QString::number(*(row.*number)), detail,
                  linkedItem(row.plotItemID), row.id);
        }
    }

    void checkRepeatedNumbers()
    {
        raiseRepeated(m_project.inputs, &InputChannel::channel, PreflightRule::duplicateInputChannel,
                      QStringLiteral("Duplicate input channel "),
                      QStringLiteral("Each input channel must be unique."));
        raiseRepeated(m_project.monitorMixes, &MonitorMix::number, PreflightRule::duplicateMonitorMix,
                      QStringLiteral("Duplicate monitor mix "),
                      QStringLiteral("Each monitor mix number must be unique."));
    }

    void checkInputs()
    {
        for (const InputChannel& input : m_project.inputs) {
            if (isBlank(input.source))
                raise(PreflightRule::incompleteInput, PreflightSeverity::warning,
                      QStringLiteral("Input source is missing"),
                      QStringLiteral("Add a source name to the input list."), linkedItem(input.plotItemID),
                      input.id);
            if (!input.plotItemID)
                raise(PreflightRule::unplacedInput, PreflightSeverity::information,
                      QStringLiteral("Input is not placed"),
                      QStringLiteral("This input is not linked to a plot symbol."), std::nullopt, input.id);
            else if (isDangling(input.plotItemID))
                raise(PreflightRule::invalidPlotReference, PreflightSeverity::error,
                      QStringLiteral("Input link is invalid"),
                      QStringLiteral("The linked plot item no longer exists."), std::nullopt, input.id);
        }
    }

    void checkMonitorMixes()
    {
        for (const MonitorMix& mix : m_project.monitorMixes) {
            if (isBlank(mix.outputPatch)) {
                // Only an empty name is replaced; a name of spaces is kept as typed.
                const QString name = mix.name.isEmpty() ? QStringLiteral("this mix") : mix.name;
                raise(PreflightRule::monitorWithoutOutput, PreflightSeverity::warning,
                      QStringLiteral("Monitor output is missing"),
                      QStringLiteral("Add an output patch for ") + name + QLatin1Char('.'),
                      linkedItem(mix.plotItemID), mix.id);
            }
            if (!mix.plotItemID)
                raise(PreflightRule::unplacedMonitor, PreflightSeverity::information,
                      QStringLiteral("Monitor mix is not placed"),
                      QStringLiteral("This mix is not linked to a monitor symbol."), std::nullopt, mix.id);
            else if (isDangling(mix.plotItemID))
                raise(PreflightRule::invalidPlotReference, PreflightSeverity::error,
                      QStringLiteral("Monitor link is invalid"),
                      QStringLiteral("The linked plot item no longer exists."), std::nullopt, mix.id);
        }
    }

    void checkEquipment()
    {
        for (const EquipmentRequirement& row : m_project.equipmentRequirements) {
            if (row.quantity <= 0)
                raise(PreflightRule::invalidEquipmentQuantity, PreflightSeverity::error,
                      QStringLiteral("Invalid equipment quantity"),
                      QStringLiteral("Quantity must be greater than zero."), linkedItem(row.plotItemID),
                      row.id);
            if (isDangling(row.plotItemID))
                raise(PreflightRule::invalidPlotReference, PreflightSeverity::error,
                      QStringLiteral("Equipment link is invalid"),
                      QStringLiteral("The linked plot item no longer exists."), std::nullopt, row.id);
        }
    }

    // Identifiers are equal when canonically equivalent; the catalogue hands
    // over its identifiers in composed form.
    bool isKnownAsset(const QString& assetID)
    {
        if (m_knownAssetIDs.contains(assetID)) return true;
        const QString composed = canonicalForm(assetID);
        if (m_knownAssetIDs.contains(composed)) return true;
        // Custom images are named by their digest. The manifest is only
        // indexed once an item needs it.
        if (!m_manifestIndexed) {
            m_manifestDigests.reserve(m_project.assetManifest.size());
            for (const AssetManifestEntry& entry : m_project.assetManifest)
                m_manifestDigests.insert(canonicalForm(entry.sha256));
            m_manifestIndexed = true;
        }
        return m_manifestDigests.contains(composed);
    }

    void checkItems()
    {
        const double halfWidth = m_project.stage.size.width / 2;
        const double halfDepth = m_project.stage.size.height / 2;
        for (const PlotItem& item : m_project.items) {
            if (item.style.labelVisible && isBlank(item.label))
                raise(PreflightRule::missingItemLabel, PreflightSeverity::information,
                      QStringLiteral("Symbol label is empty"),
                      QStringLiteral("A visible label helps venue teams read the plot."), item.id,
                      std::nullopt);
            if (!isInside(item.position.x, item.size.width, halfWidth) ||
                !isInside(item.position.y, item.size.height, halfDepth))
                raise(PreflightRule::itemOutsideStage, PreflightSeverity::warning,
                      QStringLiteral("Symbol is outside the stage"),
                      QStringLiteral("Move the symbol inside the stage boundary."), item.id, std::nullopt);
            if (!m_knownAssetIDs.isEmpty() && !isKnownAsset(item.assetID))
                raise(PreflightRule::missingAsset, PreflightSeverity::error,
                      QStringLiteral("Symbol asset is missing"),
                      QStringLiteral("The symbol cannot be rendered."), item.id, std::nullopt);
        }
    }

    QList<PreflightIssue> sorted() const
    {
        // The texts are brought to their canonical form once, not per comparison.
        struct Key {
            int rank;
            QString title;
            QString detail;
            QString id;
        };
        std::vector<Key> keys;
        keys.reserve(m_issues.size());
        for (const PreflightIssue& issue : m_issues)
            keys.push_back(Key{sortRank(issue.severity), canonicalForm(issue.title),
                               canonicalForm(issue.detail), canonicalForm(issue.id)});
        std::vector<qsizetype> order(m_issues.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
            const Key& x = keys[a];
            const Key& y = keys[b];
            if (x.rank != y.rank) return x.rank < y.rank;
            if (const int c = compareScalarOrder(x.title, y.title)) return c < 0;
            if (const int c = compareScalarOrder(x.detail, y.detail)) return c < 0;
            return compareScalarOrder(x.id, y.id) < 0;
        });
        QList<PreflightIssue> result;
        result.reserve(m_issues.size());
        for (qsizetype index : order)
            result.append(m_issues[index]);
        return result;
    }

    const RivoraProject& m_project;
    const QSet<QString>& m_knownAssetIDs;
    QSet<QUuid> m_itemIDs;
    QSet<QString> m_manifestDigests;
    bool m_manifestIndexed = false;
    QList<PreflightIssue> m_issues;
};

} // namespace

QList<PreflightIssue> inspect(const RivoraProject& project, const QSet<QString>& knownAssetIDs)
{
    return Inspection(project, knownAssetIDs).run();
}

} // namespace PreflightEngine

} // namespace rivora
