/*
 * Turns the literal tables of a blueprint into a complete project in memory. Items are built
 * first, because inputs, mixes and equipment rows name them by position and need the identifiers
 * just created for them. Everything gets new identifiers on each call, so two projects built from
 * one blueprint share none.
 */
#include "ProjectBlueprint.h"

namespace rivora {

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

RivoraProject buildProject(const ProjectBlueprint& blueprint)
{
    RivoraProject project;
    project.schemaVersion = RivoraProject::currentSchemaVersion;
    project.minimumReaderVersion = RivoraProject::writtenMinimumReaderVersion;

    // Created before the items because each of them stores it, and the single layer below must
    // carry the same value: canSelectItem refuses an item whose layerID matches no layer.
    const QUuid layerID = QUuid::createUuid();
    project.items.reserve(qsizetype(blueprint.items.size()));
    for (const ItemBlueprint& item : blueprint.items) {
        project.items.append(PlotItem{
            QUuid::createUuid(),
            item.kind,
            text(item.assetID),
            StagePoint{item.x, item.y},
            StageSize{item.width, item.height},
            item.rotationDegrees,
            false,
            false,
            layerID,
            std::nullopt,
            false,
            text(item.label),
            std::nullopt,
            std::nullopt,
            std::nullopt,
            PlotItemStyle{std::nullopt, true, 1},
        });
    }
    // Turns a 1-based position into that item's identifier, so it may only be called once the
    // items are filled. With 5 items, position 1 reads index 0 and position 5 reads index 4;
    // position 6 stops a debug build at the assertion and otherwise leaves the row unlinked.
    const auto itemID = [&project](qsizetype position) {
        Q_ASSERT(position >= 1 && position <= project.items.size());
        if (position < 1 || position > project.items.size()) return std::optional<QUuid>();
        return std::optional<QUuid>(project.items.at(position - 1).id);
    };

    const QDateTime createdAt = QDateTime::currentDateTimeUtc();
    // The clock is read a second time, so the two dates can differ slightly and should not be
    // compared for equality.
    const QDateTime modifiedAt = QDateTime::currentDateTimeUtc();
    project.metadata = ProjectMetadata{
        text(blueprint.title),
        text(blueprint.artist),
        text(blueprint.venue),
        std::nullopt,
        QStringLiteral("Production"),
        text(blueprint.contactEmail),
        QStringLiteral("1"),
        createdAt,
        modifiedAt,
    };
    // The depth becomes the height of the stage size. Preflight measures positions from the stage
    // centre: on a width of 1000, an item 100 wide fits with its centre at x 450 but not at 460.
    project.stage = StageDefinition{
        text(blueprint.stageName),
        StageSize{blueprint.stageWidth, blueprint.stageDepth},
        AudienceEdge::top,
        500,
        true,
        true,
    };
    project.layers = {PlotLayer{layerID, QStringLiteral("Stage"), true, false, 0}};

    for (const InputBlueprint& input : blueprint.inputs)
        project.inputs.append(InputChannel{
            QUuid::createUuid(),
            input.channel,
            text(input.source),
            text(input.microphoneOrDI),
            text(input.stand),
            input.phantomPower,
            text(input.notes),
            itemID(input.item),
        });
    for (const MixBlueprint& mix : blueprint.mixes)
        project.monitorMixes.append(MonitorMix{
            QUuid::createUuid(),
            mix.number,
            text(mix.name),
            text(mix.type),
            text(mix.outputPatch),
            text(mix.notes),
            itemID(mix.item),
        });
    for (const EquipmentBlueprint& row : blueprint.equipment)
        project.equipmentRequirements.append(EquipmentRequirement{
            QUuid::createUuid(),
            text(row.category),
            text(row.item),
            row.quantity,
            text(row.suppliedBy),
            text(row.notes),
            itemID(row.linkedItem),
        });
    for (const NoteBlueprint& note : blueprint.notes)
        project.notes.append(ProjectNote{QUuid::createUuid(), text(note.title), text(note.body)});

    project.exportSettings = ExportSettings{PaperSize::a4, true, true, true, true};
    project.groups.clear();
    // With no manifest entries, preflight can recognise an item's asset only through the known
    // identifiers passed to it.
    project.assetManifest.clear();
    return project;
}

} // namespace rivora
