#pragma once

// The heavy plot that the 3D benchmarks draw: 300 items of the models with
// the most parts (50 drum kits, 50 grand pianos, 100 stage boxes with 64
// inputs and 64 outputs, 100 microphones). Needs RivoraRendering's own
// sources on the include path.

#include "scene3d/Scene3DMergedParts.h"

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraRendering/Scene3DNode.h>
#include <RivoraRendering/Stage3DModels.h>
#include <RivoraRendering/Stage3DScene.h>

#include <memory>

namespace benchsupport {

inline rivora::RivoraProject heavyProject()
{
    int columns = 0;
    rivora::RivoraProject project =
        rivora::fixtures::gridStageProject(QStringLiteral("Heavy 300"), 300, columns);
    const QUuid layer = project.layers.first().id;
    for (int i = 0; i < 300; ++i) {
        const double x = -project.stage.size.width / 2 + 600 + (i % columns) * 1200;
        const double y = -project.stage.size.height / 2 + 600 + (i / columns) * 1200;
        const char* id = i < 50    ? "tvl.instrument.drums.five-piece-drum-kit.v1"
                         : i < 100 ? "tvl.instrument.keys.grand-piano.v1"
                         : i < 200 ? "tvl.audio.io.digital-stagebox.v1"
                                   : "tvl.audio.mic.talkback-mic.v1";
        rivora::PlotItem item = rivora::fixtures::catalogItem(QLatin1String(id), layer, {x, y});
        item.size = {std::min(item.size.width, 1100.0), std::min(item.size.height, 1100.0)};
        item.rotationDegrees = (i % 4) * 90;
        project.items.append(item);
    }
    return project;
}

// Gives the stage boxes of a scene built from heavyProject() their 64 inputs
// and 64 outputs.
inline void addHeavySockets(rivora::Stage3DScene& scene)
{
    std::optional<rivora::StageSymbolProfile> box =
        rivora::StageCatalogExpansion::profile(QStringLiteral("tvl.audio.io.digital-stagebox.v1"));
    if (!box) return;
    box->inputs = 64;
    box->outputs = 64;
    rivora::Stage3DModels kit;
    for (const rivora::PlotItem& item : scene.project().items) {
        if (item.assetID != box->assetID) continue;
        rivora::Scene3DNode* scaleNode = scene.itemNodes().value(item.id)->children().front().get();
        rivora::Scene3DNode* modelNode = scaleNode->children().front().get();
        while (!modelNode->children().empty())
            modelNode->children().back()->removeFromParent();
        kit.addPatchBoxModel(modelNode, *box);
        rivora::scene3d::mergeStaticParts(*modelNode);
    }
}

inline std::unique_ptr<rivora::Stage3DScene> heavyScene(const rivora::RivoraProject& project)
{
    auto scene = std::make_unique<rivora::Stage3DScene>(project, rivora::EmbeddedAssetFiles{});
    addHeavySockets(*scene);
    return scene;
}

} // namespace benchsupport
