#pragma once

#include <RivoraCore/RivoraProject.h>

namespace rivora {

// The literal contents of a ready-made project (the example and the
// templates). Rows name their plot item by its 1-based position in items.
struct ItemBlueprint {
    const char* label;
    PlotItemKind kind;
    const char* assetID;
    double x;
    double y;
    double width;
    double height;
    double rotationDegrees;
};

struct InputBlueprint {
    qint64 channel;
    const char* source;
    const char* microphoneOrDI;
    const char* stand;
    bool phantomPower;
    const char* notes;
    qsizetype item;
};

struct MixBlueprint {
    qint64 number;
    const char* name;
    const char* type;
    const char* outputPatch;
    const char* notes;
    qsizetype item;
};

struct EquipmentBlueprint {
    const char* category;
    const char* item;
    qint64 quantity;
    const char* suppliedBy;
    const char* notes;
    qsizetype linkedItem;
};

struct NoteBlueprint {
    const char* title;
    const char* body;
};

struct ProjectBlueprint {
    const char* title;
    const char* artist;
    const char* venue;
    const char* contactEmail;
    const char* stageName;
    double stageWidth;
    double stageDepth;
    std::initializer_list<ItemBlueprint> items;
    std::initializer_list<InputBlueprint> inputs;
    std::initializer_list<MixBlueprint> mixes;
    std::initializer_list<EquipmentBlueprint> equipment;
    std::initializer_list<NoteBlueprint> notes;
};

// Builds the project with fresh identifiers for the layer, every item, row
// and note, and the current time as creation and modification date. All
// items lie on one "Stage" layer with the usual defaults.
RivoraProject buildProject(const ProjectBlueprint& blueprint);

} // namespace rivora
