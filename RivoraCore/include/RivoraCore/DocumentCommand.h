#pragma once

#include <RivoraCore/RivoraProject.h>

#include <QHash>
#include <QSet>

#include <functional>
#include <variant>
#include <vector>

namespace rivora {

// What one application of a command touched.
struct ChangeSet {
    // Plot items the command named or affected (named identifiers are listed
    // even when they match no item).
    QSet<QUuid> changedItemIDs = {};
    // A production list (inputs, monitor mixes, equipment, notes) may have changed.
    bool affectsTechnicalData = false;
    // Items were added or removed, or groups, layers, the asset manifest or the
    // stage changed.
    bool affectsDocumentStructure = false;
    // The whole project was replaced: anything may differ, including items
    // that are gone and not listed above.
    bool replacesProject = false;

    bool operator==(const ChangeSet&) const = default;
};

size_t qHash(const ChangeSet& changes, size_t seed = 0);

// Reads the time written into metadata.modifiedAt. Asked once for each case
// that writes it, after that case's own change.
using CommandClock = std::function<QDateTime()>;

struct CommandResult;

// One edit of a project. Undo and redo are nothing but applying the inverse a
// command returns. Commands are values; they have no coded form and no equality.
class DocumentCommand {
public:
    // Removes the items with the payload's identifiers, then appends the
    // payload items in order.
    struct InsertItems {
        QList<PlotItem> items;
    };
    // Removes the items and every reference to them (support, production
    // links, group membership; groups left empty go).
    struct DeleteItems {
        QSet<QUuid> itemIDs;
    };
    // Overwrites, for each payload item, the first item with its identifier.
    struct ReplaceItems {
        QList<PlotItem> items;
    };
    struct ReplaceGroups {
        QList<PlotGroup> groups;
    };
    struct ReplaceLayers {
        QList<PlotLayer> layers;
    };
    struct ReplaceAssetManifest {
        QList<AssetManifestEntry> assetManifest;
    };
    // The payload's modifiedAt is not kept: it becomes the time of the edit.
    struct ReplaceMetadata {
        ProjectMetadata metadata;
    };
    struct ReplaceStage {
        StageDefinition stage;
    };
    struct ReplaceInputs {
        QList<InputChannel> inputs;
    };
    struct ReplaceMonitorMixes {
        QList<MonitorMix> monitorMixes;
    };
    struct ReplaceEquipment {
        QList<EquipmentRequirement> equipmentRequirements;
    };
    struct ReplaceNotes {
        QList<ProjectNote> notes;
    };
    // The whole project, its modifiedAt included.
    struct ReplaceProject {
        RivoraProject project;
    };
    // Members applied in list order, each to the project the previous one left.
    struct Compound {
        std::vector<DocumentCommand> commands;
    };

    using Case = std::variant<InsertItems, DeleteItems, ReplaceItems, ReplaceGroups, ReplaceLayers,
                              ReplaceAssetManifest, ReplaceMetadata, ReplaceStage, ReplaceInputs,
                              ReplaceMonitorMixes, ReplaceEquipment, ReplaceNotes, ReplaceProject, Compound>;

    DocumentCommand(Case value) : m_case(std::move(value)) {}

    static DocumentCommand insertItems(QList<PlotItem> items) { return Case(InsertItems{std::move(items)}); }
    static DocumentCommand deleteItems(QSet<QUuid> itemIDs) { return Case(DeleteItems{std::move(itemIDs)}); }
    static DocumentCommand replaceItems(QList<PlotItem> items)
    {
        return Case(ReplaceItems{std::move(items)});
    }
    static DocumentCommand replaceGroups(QList<PlotGroup> groups)
    {
        return Case(ReplaceGroups{std::move(groups)});
    }
    static DocumentCommand replaceLayers(QList<PlotLayer> layers)
    {
        return Case(ReplaceLayers{std::move(layers)});
    }
    static DocumentCommand replaceAssetManifest(QList<AssetManifestEntry> entries)
    {
        return Case(ReplaceAssetManifest{std::move(entries)});
    }
    static DocumentCommand replaceMetadata(ProjectMetadata metadata)
    {
        return Case(ReplaceMetadata{std::move(metadata)});
    }
    static DocumentCommand replaceStage(StageDefinition stage)
    {
        return Case(ReplaceStage{std::move(stage)});
    }
    static DocumentCommand replaceInputs(QList<InputChannel> inputs)
    {
        return Case(ReplaceInputs{std::move(inputs)});
    }
    static DocumentCommand replaceMonitorMixes(QList<MonitorMix> mixes)
    {
        return Case(ReplaceMonitorMixes{std::move(mixes)});
    }
    static DocumentCommand replaceEquipment(QList<EquipmentRequirement> rows)
    {
        return Case(ReplaceEquipment{std::move(rows)});
    }
    static DocumentCommand replaceNotes(QList<ProjectNote> notes)
    {
        return Case(ReplaceNotes{std::move(notes)});
    }
    static DocumentCommand replaceProject(RivoraProject project)
    {
        return Case(ReplaceProject{std::move(project)});
    }
    static DocumentCommand compound(std::vector<DocumentCommand> commands)
    {
        return Case(Compound{std::move(commands)});
    }

    const Case& value() const { return m_case; }
    // The payload of the given case, or null when another case is active.
    template <class T> const T* as() const { return std::get_if<T>(&m_case); }

    // Changes the project in place and returns the inverse with what changed.
    // Never fails and never validates: the result may break the project's
    // rules, so callers that must keep a valid project apply to a copy first.
    CommandResult apply(RivoraProject& project) const;
    // The same, with the time of the edit read from the given clock.
    CommandResult apply(RivoraProject& project, const CommandClock& now) const;

private:
    Case m_case;
};

struct CommandResult {
    DocumentCommand inverse;
    ChangeSet changes;
};

} // namespace rivora
