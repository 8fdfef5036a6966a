#include <RivoraCore/PreflightEngine.h>

#include "TextOrder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace rivora {

PreflightIssue::PreflightIssue(PreflightRule rule, PreflightSeverity severity, QString title, QString detail,
                               std::optional<QUuid> relatedID, std::optional<QUuid> identityID)
    : rule(rule), severity(severity), title(std::move(title)), detail(std::move(detail)),
      relatedID(relatedID), recordID(identityID)
{
    const char* name = "";
    for (const auto& [c, text] : RawValueEnum<PreflightRule>::cases)
        if (c == rule) name = text;
    const QString tail = identityID ? uuidText(*identityID) : relatedID ? uuidText(*relatedID) : this->detail;
    const QLatin1StringView prefix(name);
    id.reserve(prefix.size() + 1 + tail.size());
    id.append(prefix).append(QLatin1Char(':')).append(tail);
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
        // Most plots raise about one finding per row or symbol.
        m_issues.reserve(m_project.inputs.size() + m_project.monitorMixes.size() +
                         m_project.equipmentRequirements.size() + m_project.items.size());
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

    // Plots repeat a few asset identifiers many times, the copies sharing
    // one text: each shared text is looked up once per inspection. The
    // project is not changed while it is inspected, so a text's address and
    // length stand for its content.
    bool isKnownAsset(const QString& assetID)
    {
        const auto interned = m_assetAnswers.constFind(assetID.constData());
        if (interned != m_assetAnswers.cend() && interned->size == assetID.size()) return interned->known;
        const bool known = lookUpAsset(assetID);
        m_assetAnswers.insert(assetID.constData(), {assetID.size(), known});
        return known;
    }

    // Identifiers are equal when canonically equivalent; the catalogue hands
    // over its identifiers in composed form.
    bool lookUpAsset(const QString& assetID)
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

    // The place of each rule's name among all rule names in text order.
    static int nameOrder(PreflightRule rule)
    {
        static const std::array<int, RawValueEnum<PreflightRule>::cases.size()> order = [] {
            std::array<int, RawValueEnum<PreflightRule>::cases.size()> result{};
            const auto& cases = RawValueEnum<PreflightRule>::cases;
            for (std::size_t i = 0; i < cases.size(); ++i)
                for (const auto& other : cases)
                    if (std::strcmp(other.second, cases[i].second) < 0) ++result[i];
            return result;
        }();
        const auto& cases = RawValueEnum<PreflightRule>::cases;
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (cases[i].first == rule) return order[i];
        return 0;
    }

    // Gives each text its place among the distinct texts in text order:
    // equal texts share a place. Runs of one shared text (the fixed titles and
    // details) are recognised without hashing.
    static std::vector<int> textPlaces(const std::vector<QString>& texts)
    {
        std::vector<int> places(texts.size());
        std::vector<std::size_t> firsts;
        QHash<QString, int> distinct;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const QString& text = texts[i];
            if (i > 0 && text.constData() == texts[i - 1].constData() && text.size() == texts[i - 1].size()) {
                places[i] = places[i - 1];
                continue;
            }
            auto found = distinct.constFind(text);
            if (found == distinct.cend()) {
                found = distinct.insert(text, int(firsts.size()));
                firsts.push_back(i);
            }
            places[i] = *found;
        }
        std::vector<int> byText(firsts.size());
        std::iota(byText.begin(), byText.end(), 0);
        std::sort(byText.begin(), byText.end(), [&texts, &firsts](int a, int b) {
            return compareScalarOrder(texts[firsts[a]], texts[firsts[b]]) < 0;
        });
        std::vector<int> placeOfGroup(firsts.size());
        for (std::size_t place = 0; place < byText.size(); ++place)
            placeOfGroup[byText[place]] = int(place);
        for (int& place : places)
            place = placeOfGroup[place];
        return places;
    }

    QList<PreflightIssue> sorted()
    {
        // Texts are brought to their canonical form and ranked once, so that
        // the sort compares small numbers. An id is its rule's name (plain
        // ASCII without a colon), a colon, then a tail: ids of different rules
        // are ordered by the names. A tail that is a UUID in upper-case hex
        // orders as the UUID's 128 bits read from the first byte; any other
        // tail is compared as text.
        const std::size_t count = std::size_t(m_issues.size());
        std::vector<QString> titles, details;
        titles.reserve(count);
        details.reserve(count);
        // Findings of one rule come in runs that share their title and
        // detail texts; a shared text is brought to its form once.
        const auto append = [](std::vector<QString>& texts, const QString& text, const QString* previous) {
            if (previous && previous->constData() == text.constData() && previous->size() == text.size())
                texts.push_back(texts.back());
            else
                texts.push_back(canonicalForm(text));
        };
        const PreflightIssue* previous = nullptr;
        for (const PreflightIssue& issue : m_issues) {
            append(titles, issue.title, previous ? &previous->title : nullptr);
            append(details, issue.detail, previous ? &previous->detail : nullptr);
            previous = &issue;
        }
        const std::vector<int> titlePlaces = textPlaces(titles);
        const std::vector<int> detailPlaces = textPlaces(details);
        titles.clear();
        details.clear();

        // Severity, title and detail, the first three orders, share one
        // number: the rank above two places of at most 31 bits each.
        struct Key {
            quint64 order;
            quint64 high;
            quint64 low;
            std::size_t index;
            int name;
            bool isUuid;
        };
        // Only ids that are not a rule's name and a UUID keep their text.
        std::vector<QString> otherIDs(count);
        std::vector<Key> keys(count);
        for (std::size_t i = 0; i < count; ++i) {
            const PreflightIssue& issue = m_issues[qsizetype(i)];
            const std::optional<QUuid> uuid = issue.recordID ? issue.recordID : issue.relatedID;
            Key key{(quint64(sortRank(issue.severity)) << 62) | (quint64(quint32(titlePlaces[i])) << 31) |
                        quint64(quint32(detailPlaces[i])),
                    0,
                    0,
                    i,
                    nameOrder(issue.rule),
                    false};
            if (uuid) {
                key.isUuid = true;
                key.high = (quint64(uuid->data1) << 32) | (quint64(uuid->data2) << 16) | uuid->data3;
                for (int b = 0; b < 8; ++b)
                    key.low = (key.low << 8) | uuid->data4[b];
            } else {
                otherIDs[i] = canonicalForm(issue.id);
            }
            keys[i] = key;
        }
        // Equal keys keep the order in which the findings were raised.
        std::sort(keys.begin(), keys.end(), [this, &otherIDs](const Key& x, const Key& y) {
            if (x.order != y.order) return x.order < y.order;
            if (x.name != y.name) return x.name < y.name;
            if (x.isUuid && y.isUuid) {
                if (x.high != y.high) return x.high < y.high;
                if (x.low != y.low) return x.low < y.low;
            } else {
                // The same name: compare what follows its colon.
                const QString a =
                    x.isUuid ? canonicalForm(m_issues[qsizetype(x.index)].id) : otherIDs[x.index];
                const QString b =
                    y.isUuid ? canonicalForm(m_issues[qsizetype(y.index)].id) : otherIDs[y.index];
                const qsizetype tail = a.indexOf(QLatin1Char(':')) + 1;
                if (const int c =
                        compareScalarOrder(QStringView(a).sliced(tail), QStringView(b).sliced(tail)))
                    return c < 0;
            }
            return x.index < y.index;
        });
        QList<PreflightIssue> result;
        result.reserve(m_issues.size());
        for (const Key& key : keys)
            result.append(std::move(m_issues[qsizetype(key.index)]));
        return result;
    }

    const RivoraProject& m_project;
    const QSet<QString>& m_knownAssetIDs;
    QSet<QUuid> m_itemIDs;
    QSet<QString> m_manifestDigests;
    struct AssetAnswer {
        qsizetype size = 0;
        bool known = false;
    };
    QHash<const QChar*, AssetAnswer> m_assetAnswers;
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
