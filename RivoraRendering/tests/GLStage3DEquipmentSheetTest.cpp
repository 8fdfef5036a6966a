// A contact sheet of the stand, accessory, furniture, display, person,
// amplifier, staging and device models: a row per builder, each model
// enlarged or shrunk to fill its cell, for people to look at. The suite name
// starts with "GL": the test command runs it under xvfb-run.

#include "EquipmentModelCases.h"
#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DModels.h>
#include <RivoraRendering/Stage3DScene.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QFile>

#include <algorithm>

namespace rivora {
namespace {

using namespace fixtures;

// Lays the cases out as a grid on a stage sized to fit it, builds each model under its own scaled
// footprint node and writes one image as a PNG. Neighbouring cases with the same label share a
// row. The checks cover only that an image comes out, that every case got a model and that the
// file opens; how the models look is left to the viewer.
TEST(GLStage3DEquipmentModels, ContactSheetOfTheSecondGroup)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    QList<QList<StageSymbolProfile>> rows;
    QString lastLabel;
    for (const EquipmentCase& sample : secondEquipmentGroupCases()) {
        // A label that comes back after another one starts a new row. The isEmpty() test
        // guarantees a row for last() even if the first label is empty.
        if (rows.isEmpty() || sample.label != lastLabel) rows.append(QList<StageSymbolProfile>());
        rows.last().append(sample.profile);
        lastLabel = sample.label;
    }
    qsizetype columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    const double cell = 2.0; // metres
    RivoraProject project =
        emptyStage(double(columns) * cell * 1000, double(rows.size()) * cell * 1000, 1000);
    Stage3DScene scene(project, {});
    Stage3DModels kit;
    int built = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const StageSymbolProfile& profile = rows[r][c];
            const double width = profile.width / 1000;
            const double depth = profile.depth / 1000;
            Scene3DNode* cellNode = scene.root().addChild();
            // Centres the grid on the origin: with 4 columns, x runs from -3 to 3 metres.
            cellNode->position = QVector3D(float((double(c) - double(columns) / 2 + 0.5) * cell), 0,
                                           float((double(r) - double(rows.size()) / 2 + 0.5) * cell));
            Scene3DNode* footprint = cellNode->addChild();
            const double height = std::max(profile.height, 0.3);
            // A largest side of 0.7 m gives a fill of 2, so 1.4 m in a 2 m cell. Sides above 2.8 m
            // stop at 0.5.
            const double fill = std::clamp(1.4 / std::max({width, depth, height}), 0.5, 6.0);
            footprint->scale = QVector3D(float(width * fill), float(fill), float(depth * fill));
            if (kit.addEquipmentModel(footprint, profile)) ++built;
        }
    }
    Stage3DCamera camera;
    camera.setViewpoint(Stage3DCamera::Viewpoint::perspective, AudienceEdge::bottom);
    camera.yaw = 0;
    camera.pitch = 0.85;
    camera.zoom = 0.9;
    camera.apply(scene, 2400.0 / 1600, 1600);
    const QImage image = Stage3DSnapshot::image(scene, QSizeF(2400, 1600), false);
    ASSERT_FALSE(image.isNull());
    // Not fatal, so the sheet is still written when a model is missing.
    EXPECT_EQ(built, int(secondEquipmentGroupCases().size()));
    QFile file(testOutputPath(QStringLiteral("stage3d-equipment-stands-to-devices.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Stage3DSnapshot::pngData(image));
}

} // namespace
} // namespace rivora
