// The orbit camera: presets, orbit and zoom limits, and framing the scene.

#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DCamera.h>

#include <cmath>

namespace rivora {
namespace {

using namespace fixtures;
using Viewpoint = Stage3DCamera::Viewpoint;

// The edge sets a base yaw: 0 for bottom, pi / 2 for right, pi for top and -pi / 2 for left. The
// perspective preset adds 0.3 to it, the audience preset uses it as it is, and the overhead preset
// ignores it.
TEST(Stage3DCamera, PresetsFollowTheAudienceEdge)
{
    struct Case {
        Viewpoint viewpoint;
        AudienceEdge edge;
        double yaw, pitch;
        bool orthographic;
    };
    const double pi = M_PI;
    const Case cases[] = {
        {Viewpoint::perspective, AudienceEdge::top, pi + 0.3, 0.6, false},
        {Viewpoint::perspective, AudienceEdge::right, pi / 2 + 0.3, 0.6, false},
        {Viewpoint::perspective, AudienceEdge::bottom, 0.3, 0.6, false},
        {Viewpoint::perspective, AudienceEdge::left, -pi / 2 + 0.3, 0.6, false},
        {Viewpoint::audience, AudienceEdge::top, pi, 0.2, false},
        {Viewpoint::audience, AudienceEdge::bottom, 0, 0.2, false},
        {Viewpoint::audience, AudienceEdge::left, -pi / 2, 0.2, false},
        {Viewpoint::overhead, AudienceEdge::top, 0, pi / 2 - 0.001, true},
        {Viewpoint::overhead, AudienceEdge::right, 0, pi / 2 - 0.001, true},
    };
    for (const Case& c : cases) {
        Stage3DCamera camera;
        // Zoom and angles are disturbed first, so the checks show that a preset replaces the
        // earlier state instead of adding to it.
        camera.zoom = 3;
        camera.orbit(10, 10);
        camera.setViewpoint(c.viewpoint, c.edge);
        EXPECT_NEAR(camera.yaw, c.yaw, 1e-12) << int(c.viewpoint) << " " << int(c.edge);
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-12);
        EXPECT_EQ(camera.zoom, 1);
        EXPECT_EQ(camera.isOrthographic, c.orthographic);
        EXPECT_EQ(camera.viewpoint, c.viewpoint);
    }
    Stage3DCamera camera;
    EXPECT_EQ(camera.viewpoint, Viewpoint::perspective);
    // A new camera starts at 0.65, not at the 0.6 that the perspective preset sets.
    EXPECT_EQ(camera.pitch, 0.65);
    camera.setViewpoint(Viewpoint::overhead, AudienceEdge::top);
    camera.reset(AudienceEdge::left);
    EXPECT_EQ(camera.viewpoint, Viewpoint::perspective);
    EXPECT_FALSE(camera.isOrthographic);
}

TEST(Stage3DCamera, ViewpointNames)
{
    QStringList names;
    for (const Viewpoint v : Stage3DCamera::allViewpoints)
        names.append(Stage3DCamera::rawValue(v));
    EXPECT_EQ(names, (QStringList{"Perspective", "Audience", "Top view"}));
    // The names work in both directions, and the lookup is exact: a different case finds nothing.
    EXPECT_EQ(Stage3DCamera::viewpointNamed(QStringLiteral("Top view")), Viewpoint::overhead);
    EXPECT_EQ(Stage3DCamera::viewpointNamed(QStringLiteral("top view")), std::nullopt);
}

// Orbiting changes both angles by 0.008 radians per unit of drag. A dy of 10 takes the pitch from
// 0.65 to 0.73, and a dx of 100 turns the yaw by -0.8. Only the pitch is limited, to 0.12 through
// 1.48.
TEST(Stage3DCamera, OrbitAndMagnifyClamp)
{
    struct OrbitCase {
        double dy, pitch;
    };
    for (const OrbitCase c : {OrbitCase{1000, 1.48}, OrbitCase{-1000, 0.12}, OrbitCase{10, 0.73}}) {
        Stage3DCamera camera;
        camera.setViewpoint(Viewpoint::overhead, AudienceEdge::bottom);
        // The overhead pitch of almost pi / 2 lies above the orbit limit, so a pitch inside the
        // range is set by hand to make the small step measurable.
        camera.pitch = 0.65;
        camera.orbit(100, c.dy);
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-12) << c.dy;
        EXPECT_NEAR(camera.yaw, -0.8, 1e-12);
        // After an orbit the view no longer matches a preset, so none is reported.
        EXPECT_EQ(camera.viewpoint, std::nullopt);
        EXPECT_TRUE(camera.isOrthographic); // kept until a preset is chosen
    }
    Stage3DCamera camera;
    for (int i = 0; i < 2000; ++i)
        camera.orbit(-100, 0);
    EXPECT_NEAR(camera.yaw, 1600, 1e-6); // not wrapped

    struct ZoomCase {
        double delta, zoom;
    };
    // Zoom is multiplied by exp(-delta) and held between 0.4 and 4: log 2 halves it, while -10 and
    // 10 run into the limits.
    for (const ZoomCase c : {ZoomCase{-10, 4}, ZoomCase{10, 0.4}, ZoomCase{std::log(2.0), 0.5}}) {
        Stage3DCamera z;
        z.magnify(c.delta);
        EXPECT_NEAR(z.zoom, c.zoom, 1e-12) << c.delta;
    }
}

// Projects the framing points the way a renderer would and requires them to land inside the view.
// The two turntables near opposite corners widen the scene, and the aspect of 0.5 makes the width
// the tighter limit. One scene serves all combinations, so each apply must fully replace the
// camera placement left by the one before.
TEST(Stage3DCamera, ApplyKeepsEveryFramingPointInView)
{
    RivoraProject project = emptyStage(12000, 8000);
    addItem(project, QStringLiteral("tvl.instrument.dj.dj-turntable.v1"), {5500, 3500});
    addItem(project, QStringLiteral("tvl.instrument.dj.dj-turntable.v1"), {-5500, -3500});
    Stage3DScene scene(project, {});
    for (const AudienceEdge edge :
         {AudienceEdge::top, AudienceEdge::right, AudienceEdge::bottom, AudienceEdge::left}) {
        for (const Viewpoint v : Stage3DCamera::allViewpoints) {
            for (const double aspect : {0.5, 1.6, 3.0}) {
                Stage3DCamera camera;
                camera.setViewpoint(v, edge);
                camera.apply(scene, aspect, 800);
                const Scene3DNode& node = *scene.camera();
                EXPECT_EQ(node.lens->usesOrthographicProjection, v == Viewpoint::overhead);
                const QMatrix4x4 view = node.worldTransform().inverted();
                QMatrix4x4 projection;
                if (node.lens->usesOrthographicProjection) {
                    // The orthographic scale is half the visible height, so it is used on both
                    // sides of zero, and the aspect ratio widens it for x.
                    const float h = float(node.lens->orthographicScale);
                    projection.ortho(-h * float(aspect), h * float(aspect), -h, h, 0.02f, 500);
                } else {
                    projection.perspective(42, float(aspect), 0.02f, 500);
                }
                for (const QVector3D& p : scene.framingPoints()) {
                    const QVector3D ndc = projection.map(view.map(p));
                    EXPECT_LE(std::abs(ndc.x()), 1.0f) << int(edge) << " " << int(v) << " " << aspect;
                    EXPECT_LE(std::abs(ndc.y()), 1.0f) << int(edge) << " " << int(v) << " " << aspect;
                }
                // The camera looks at the framing centre.
                const QVector3D forward = node.orientation.rotatedVector({0, 0, -1});
                const QVector3D toCentre = (scene.framingCenter() - node.position).normalized();
                // A dot product of 0.9999 allows a deviation of about 0.8 degrees.
                EXPECT_GT(QVector3D::dotProduct(forward, toCentre), 0.9999f);
            }
        }
    }
}

TEST(Stage3DCamera, ApplyScalesMarkersToAConstantScreenSize)
{
    RivoraProject project = emptyStage(12000, 8000);
    addItem(project, QStringLiteral("tvl.instrument.dj.dj-turntable.v1"), {0, 0});
    Stage3DScene scene(project, {});
    Stage3DCamera camera;
    camera.reset(AudienceEdge::bottom);
    camera.apply(scene, 1.6, 800);
    const Scene3DNode* label = scene.labels().first();
    const QVector3D inCamera = scene.camera()->worldTransform().inverted().map(label->position);
    // The camera looks along its negative z axis, so -z is the depth of the label. Depth times the
    // tangent of 21 degrees, half the 42-degree field of view, is half the visible height there,
    // and the label grows with it: a depth of 10 gives a scale of about 0.81, a depth of 20 about
    // 1.62.
    const double expected = -inCamera.z() * std::tan(21 * M_PI / 180) * 32 / 800 / 0.19;
    EXPECT_NEAR(label->scale.x(), expected, 1e-5);
    EXPECT_EQ(label->scale.x(), label->scale.z());

    camera.zoom = 2; // twice as far away: twice the size, same on screen
    // The label pointer is kept across the calls, so apply must rescale the existing node and not
    // build a new one.
    camera.apply(scene, 1.6, 800);
    const QVector3D farther = scene.camera()->worldTransform().inverted().map(label->position);
    EXPECT_NEAR(label->scale.y(), -farther.z() * std::tan(21 * M_PI / 180) * 32 / 800 / 0.19, 1e-5);
    // Asks for more than 1.5 times instead of exactly 2, since the zoom scales the distance to the
    // framing centre and the label need not lie there.
    EXPECT_GT(label->scale.y(), expected * 1.5);

    camera.setViewpoint(Viewpoint::overhead, AudienceEdge::bottom);
    camera.apply(scene, 1.6, 0.5); // a viewport below one point counts as one
    // Without perspective the depth has no influence, and the orthographic scale itself is the
    // half height. Dividing by 1 instead of 800 makes the result far larger, hence the wider
    // tolerance.
    EXPECT_NEAR(label->scale.x(), scene.camera()->lens->orthographicScale * 32 / 1 / 0.19, 1e-4);
}

TEST(Stage3DCamera, AnEmptySceneStillFramesTheDeck)
{
    Stage3DScene scene(emptyStage(200, 200), {});
    Stage3DCamera camera;
    camera.zoom = 0.4;
    camera.reset(AudienceEdge::bottom);
    // Set again after the reset, because choosing a preset puts the zoom back to 1.
    camera.zoom = 0.4;
    camera.apply(scene, 0, 600); // an aspect ratio of 0 counts as 0.1
    // Even for a tiny stage the distance has a lower bound that follows the zoom, here 1.06 * 0.4
    // = 0.424. The orthographic scale has its own, 0.432, and is filled in although the camera is
    // in perspective.
    EXPECT_GE((scene.camera()->position - scene.framingCenter()).length(), 1.06f * 0.4f - 1e-5f);
    EXPECT_GE(scene.camera()->lens->orthographicScale, 1.08 * 0.4 - 1e-9);
}

} // namespace
} // namespace rivora
