#include <RivoraCore/DocumentCommand.h>

#include <algorithm>
#include <utility>

namespace rivora {

size_t qHash(const ChangeSet& changes, size_t seed)
{
    // The identifier set hashes independently of its iteration order, so equal
    // sets give equal hashes.
    const size_t ids = qHashRangeCommutative(changes.changedItemIDs.cbegin(), changes.changedItemIDs.cend());
    return qHashMulti(seed, ids, changes.affectsTechnicalData, changes.affectsDocumentStructure,
                      changes.replacesProject);
}

namespace {

QSet<QUuid> identifiersOf(const QList<PlotItem>& items)
{
    QSet<QUuid> ids;
    ids.reserve(items.size());
    for (const PlotItem& item : items)
        ids.insert(item.id);
    return ids;
}

template <class Row> void unlinkRows(QList<Row>& rows, const QSet<QUuid>& removed)
{
    for (Row& row : rows)
        if (row.plotItemID && removed.contains(*row.plotItemID)) row.plotItemID = std::nullopt;
}

// Applies one command; each case that records the edit reads the clock once,
// after its own change.
class Applier {
public:
    Applier(RivoraProject& project, const CommandClock& now) : m_project(project), m_now(now) {}

    CommandResult operator()(const DocumentCommand::InsertItems& command) const
    {
        const QSet<QUuid> ids = identifiersOf(command.items);
        const bool replacesExisting =
            std::any_of(m_project.items.cbegin(), m_project.items.cend(),
                        [&](const PlotItem& item) { return ids.contains(item.id); });
        // An inserted item whose identifier is already taken replaces the old
        // item. Deleting the new one alone would lose the old one on undo, so in
        // that case the inverse brings back the whole earlier project.
        std::optional<RivoraProject> before;
        if (replacesExisting) before = m_project;

        m_project.items.removeIf([&](const PlotItem& item) { return ids.contains(item.id); });
        // Into an empty plot the command's own list goes in, shared rather
        // than copied symbol by symbol.
        if (m_project.items.isEmpty())
            m_project.items = command.items;
        else
            m_project.items.append(command.items);
        touch();

        const ChangeSet changes{.changedItemIDs = ids, .affectsDocumentStructure = true};
        if (before) return {DocumentCommand::replaceProject(std::move(*before)), changes};
        return {DocumentCommand::deleteItems(ids), changes};
    }

    CommandResult operator()(const DocumentCommand::DeleteItems& command) const
    {
        const QSet<QUuid>& removed = command.itemIDs;
        RivoraProject before = m_project;

        // The symbols that stay go into a list of their own: removing from
        // the list the inverse still shares would copy every symbol first.
        QList<PlotItem> kept;
        kept.reserve(std::max<qsizetype>(0, m_project.items.size() - removed.size()));
        for (const PlotItem& item : std::as_const(before.items))
            if (!removed.contains(item.id)) kept.append(item);
        m_project.items = std::move(kept);
        for (PlotItem& item : m_project.items)
            if (item.supportItemID && removed.contains(*item.supportItemID))
                item.supportItemID = std::nullopt;
        unlinkRows(m_project.inputs, removed);
        unlinkRows(m_project.monitorMixes, removed);
        unlinkRows(m_project.equipmentRequirements, removed);
        for (PlotGroup& group : m_project.groups)
            group.itemIDs.removeIf([&](const QUuid& id) { return removed.contains(id); });
        // A group with no members left goes, and so does one that had none.
        m_project.groups.removeIf([](const PlotGroup& group) { return group.itemIDs.isEmpty(); });
        touch();

        return {DocumentCommand::replaceProject(std::move(before)),
                ChangeSet{.changedItemIDs = removed,
                          .affectsTechnicalData = true,
                          .affectsDocumentStructure = true}};
    }

    CommandResult operator()(const DocumentCommand::ReplaceItems& command) const
    {
        const QSet<QUuid> ids = identifiersOf(command.items);

        // Copies of every item the payload names, in project order, before any change.
        QList<PlotItem> previous;
        previous.reserve(ids.size());
        // The first project item of each identifier: only that one is overwritten.
        QHash<QUuid, qsizetype> firstIndex;
        firstIndex.reserve(ids.size());
        for (qsizetype i = 0; i < m_project.items.size(); ++i) {
            const PlotItem& item = m_project.items.at(i);
            if (!ids.contains(item.id)) continue;
            previous.append(item);
            if (!firstIndex.contains(item.id)) firstIndex.insert(item.id, i);
        }

        for (const PlotItem& replacement : command.items) {
            const auto it = firstIndex.constFind(replacement.id);
            if (it != firstIndex.cend()) m_project.items[*it] = replacement;
        }
        touch();

        return {DocumentCommand::replaceItems(std::move(previous)), ChangeSet{.changedItemIDs = ids}};
    }

    CommandResult operator()(const DocumentCommand::ReplaceGroups& command) const
    {
        QSet<QUuid> ids;
        for (const PlotGroup& group : command.groups)
            for (const QUuid& id : group.itemIDs)
                ids.insert(id);
        return replaceField(&RivoraProject::groups, command.groups, &DocumentCommand::replaceGroups,
                            ChangeSet{.changedItemIDs = ids, .affectsDocumentStructure = true});
    }

    CommandResult operator()(const DocumentCommand::ReplaceLayers& command) const
    {
        return replaceField(&RivoraProject::layers, command.layers, &DocumentCommand::replaceLayers,
                            ChangeSet{.affectsDocumentStructure = true});
    }

    CommandResult operator()(const DocumentCommand::ReplaceAssetManifest& command) const
    {
        return replaceField(&RivoraProject::assetManifest, command.assetManifest,
                            &DocumentCommand::replaceAssetManifest,
                            ChangeSet{.affectsDocumentStructure = true});
    }

    CommandResult operator()(const DocumentCommand::ReplaceMetadata& command) const
    {
        // The inverse carries the previous modifiedAt, but applying it stamps
        // the time of the undo like any other edit.
        return replaceField(&RivoraProject::metadata, command.metadata, &DocumentCommand::replaceMetadata,
                            ChangeSet{});
    }

    CommandResult operator()(const DocumentCommand::ReplaceStage& command) const
    {
        return replaceField(&RivoraProject::stage, command.stage, &DocumentCommand::replaceStage,
                            ChangeSet{.affectsDocumentStructure = true});
    }

    CommandResult operator()(const DocumentCommand::ReplaceInputs& command) const
    {
        return replaceField(&RivoraProject::inputs, command.inputs, &DocumentCommand::replaceInputs,
                            ChangeSet{.affectsTechnicalData = true});
    }

    CommandResult operator()(const DocumentCommand::ReplaceMonitorMixes& command) const
    {
        return replaceField(&RivoraProject::monitorMixes, command.monitorMixes,
                            &DocumentCommand::replaceMonitorMixes, ChangeSet{.affectsTechnicalData = true});
    }

    CommandResult operator()(const DocumentCommand::ReplaceEquipment& command) const
    {
        return replaceField(&RivoraProject::equipmentRequirements, command.equipmentRequirements,
                            &DocumentCommand::replaceEquipment, ChangeSet{.affectsTechnicalData = true});
    }

    CommandResult operator()(const DocumentCommand::ReplaceNotes& command) const
    {
        return replaceField(&RivoraProject::notes, command.notes, &DocumentCommand::replaceNotes,
                            ChangeSet{.affectsTechnicalData = true});
    }

    CommandResult operator()(const DocumentCommand::ReplaceProject& command) const
    {
        // The payload's own modifiedAt stays: this is how a deletion is undone exactly.
        RivoraProject before = std::exchange(m_project, command.project);
        return {DocumentCommand::replaceProject(std::move(before)),
                ChangeSet{.changedItemIDs = identifiersOf(m_project.items),
                          .affectsTechnicalData = true,
                          .affectsDocumentStructure = true,
                          .replacesProject = true}};
    }

    CommandResult operator()(const DocumentCommand::Compound& command) const
    {
        std::vector<DocumentCommand> inverses;
        inverses.reserve(command.commands.size());
        ChangeSet changes;
        for (const DocumentCommand& member : command.commands) {
            CommandResult result = member.apply(m_project, m_now);
            inverses.push_back(std::move(result.inverse));
            changes.changedItemIDs.unite(result.changes.changedItemIDs);
            changes.affectsTechnicalData =
                changes.affectsTechnicalData || result.changes.affectsTechnicalData;
            changes.affectsDocumentStructure =
                changes.affectsDocumentStructure || result.changes.affectsDocumentStructure;
            changes.replacesProject = changes.replacesProject || result.changes.replacesProject;
        }
        // Undo runs the members' inverses last member first.
        std::reverse(inverses.begin(), inverses.end());
        return {DocumentCommand::compound(std::move(inverses)), std::move(changes)};
    }

private:
    void touch() const { m_project.metadata.modifiedAt = m_now(); }

    template <class Field, class Make>
    CommandResult replaceField(Field RivoraProject::*field, const Field& value, Make make,
                               ChangeSet changes) const
    {
        Field previous = std::exchange(m_project.*field, value);
        touch();
        return {make(std::move(previous)), std::move(changes)};
    }

    RivoraProject& m_project;
    const CommandClock& m_now;
};

} // namespace

CommandResult DocumentCommand::apply(RivoraProject& project) const
{
    return apply(project, [] { return QDateTime::currentDateTimeUtc(); });
}

CommandResult DocumentCommand::apply(RivoraProject& project, const CommandClock& now) const
{
    return std::visit(Applier(project, now), m_case);
}

} // namespace rivora
