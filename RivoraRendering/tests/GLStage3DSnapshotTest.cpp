// Drawing the 3D scene with OpenGL. The suite names start with "GL": the
// test command runs them under xvfb-run.

#include "Scene3DFixtures.h"

#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QFile>

namespace rivora {
namespace {

using namespace fixtures;

TEST(GLStage3DSnapshot, ExampleProjectIsWrittenForPeopleToLookAt)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    Stage3DScene scene(RivoraProject::example(), {});
    Stage3DCamera camera;
    camera.reset(scene.project().stage.audienceEdge);
    camera.apply(scene, 2400.0 / 1500, 1500);
    const QImage image = Stage3DSnapshot::image(scene, QSizeF(2400, 1500), true);
    ASSERT_FALSE(image.isNull());
    QFile file(testOutputPath(QStringLiteral("stage3d-example.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Stage3DSnapshot::pngData(image));
}

} // namespace
} // namespace rivora
