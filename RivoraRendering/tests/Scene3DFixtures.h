#pragma once

// Helpers of the 3D scene tests.

#include <TarveloTestSupport/RenderFixtures.h>

#include <RivoraRendering/Scene3DNode.h>
#include <RivoraRendering/Stage3DScene.h>

#include <QDir>
#include <gtest/gtest.h>

namespace rivora::fixtures {

// A project on a stage of the given size (millimetres) with one visible layer.
inline RivoraProject emptyStage(double width, double height, double gridSpacing = 500)
{
    RivoraProject project = RivoraProject::newDocument();
    project.stage.size = {width, height};
    project.stage.gridSpacingMillimeters = gridSpacing;
    project.stage.audienceEdge = AudienceEdge::bottom;
    return project;
}

inline const PlotItem& addItem(RivoraProject& project, const QString& assetID, StagePoint position,
                               const QString& label = {})
{
    project.items.append(catalogItem(assetID, project.layers.first().id, position, label));
    return project.items.last();
}

inline bool near(const QVector3D& a, const QVector3D& b, float tolerance = 1e-4f)
{
    return (a - b).length() <= tolerance;
}

inline QString testOutputPath(const QString& fileName)
{
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    return QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + fileName;
}

} // namespace rivora::fixtures

// The test command runs OpenGL tests on an X display of their own and sets
// TARVELO_REQUIRE_OPENGL: there a missing context fails the test. Run by hand
// without a display, they are skipped with the reason.
#define TARVELO_REQUIRE_OPENGL_OR_SKIP(available)                                                            \
    do {                                                                                                     \
        if (!(available)) {                                                                                  \
            if (qEnvironmentVariableIsSet("TARVELO_REQUIRE_OPENGL"))                                         \
                FAIL() << "No OpenGL 3.3 context could be made although the test command asks for one";      \
            GTEST_SKIP() << "No OpenGL 3.3 context here: run under `xvfb-run -a` with QT_QPA_PLATFORM=xcb";  \
        }                                                                                                    \
    } while (false)
