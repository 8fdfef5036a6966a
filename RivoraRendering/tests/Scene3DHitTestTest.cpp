// A ray meets a node tree where the renderer draws it: merged parts as their
// triangles (also once their nodes are let go), other shapes as their
// meshes, camera-facing plates at their drawn size, hidden nodes not at all.

#include "scene3d/Scene3DMergedParts.h"

#include <RivoraRendering/Scene3DHitTest.h>

#include <gtest/gtest.h>

namespace rivora {
namespace {

Scene3DMaterialRef plain()
{
    return std::make_shared<Scene3DMaterial>();
}

Scene3DNode* addBox(Scene3DNode& parent, QVector3D size, QVector3D at)
{
    Scene3DNode* node = parent.addChild();
    node->geometry = Scene3DGeometry::makeBox(size.x(), size.y(), size.z(), 0, plain());
    node->position = at;
    return node;
}

// Looking from +z down the z axis.
Scene3DRay rayAt(float x, float y)
{
    return {{x, y, 10}, {0, 0, -20}};
}

TEST(Scene3DHitTest, MergedPartsAreMetWhereTheyAreDrawnWhetherTheirNodesAreKeptOrLetGo)
{
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo);
        Scene3DNode root;
        // A stand of two legs and a top, a wall behind it and a ring before the wall.
        Scene3DNode* stand = root.addChild(QStringLiteral("stand"));
        addBox(*stand, {0.05f, 1, 0.05f}, {-0.5f, 0.5f, 0});
        addBox(*stand, {0.05f, 1, 0.05f}, {0.5f, 0.5f, 0});
        addBox(*stand, {1.05f, 0.05f, 0.05f}, {0, 1, 0});
        scene3d::mergeStaticParts(*stand);
        ASSERT_TRUE(stand->mergedParts);
        if (letGo) {
            ASSERT_TRUE(scene3d::dropMergedDescendants(*stand));
            ASSERT_TRUE(stand->children().empty());
        }
        Scene3DNode* wall = addBox(root, {4, 4, 0.1f}, {0, 0, -2});
        Scene3DNode* ring = root.addChild();
        ring->geometry = Scene3DGeometry::makeTorus(0.3f, 0.03f, plain());
        ring->position = {3, 0, 0};
        ring->setEulerAngles(float(M_PI / 2), 0, 0); // facing the ray

        const QMatrix4x4 turn;
        const auto hit = [&](float x, float y) {
            return scene3d::hitTest(root, QMatrix4x4(), rayAt(x, y), turn);
        };
        const struct {
            float x, y;
            const Scene3DNode* node;
            float distance; // of a ray of length 20 from z = 10
        } cases[] = {
            {0.5f, 0.5f, stand, (10 - 0.025f) / 20}, // a leg
            {0, 1, stand, (10 - 0.025f) / 20},       // the top
            {0, 0.5f, wall, (10 + 1.95f) / 20},      // between the legs
            {1.2f, 0.5f, wall, (10 + 1.95f) / 20},   // beside the stand
            {3.3f, 0, ring, (10 - 0.03f) / 20},      // the ring
            {3, 0, nullptr, 0},                      // the ring's hole, beside the wall
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
            const std::optional<Scene3DHit> found = hit(c.x, c.y);
            ASSERT_EQ(found.has_value(), c.node != nullptr);
            if (!found) continue;
            EXPECT_EQ(found->node, c.node);
            EXPECT_NEAR(found->distance, c.distance, 2e-3);
            EXPECT_FALSE(found->onTop);
        }
        // Hidden nodes, and all below them, are not met.
        stand->hidden = true;
        EXPECT_EQ(hit(0.5f, 0.5f)->node, wall);
        wall->hidden = true;
        EXPECT_EQ(hit(0.5f, 0.5f), std::nullopt);
        // Nor what lies behind a hit handed in.
        stand->hidden = false;
        const Scene3DHit nearer{ring, 0.1f, false};
        EXPECT_EQ(scene3d::hitTest(root, QMatrix4x4(), rayAt(0.5f, 0.5f), turn, nearer), std::nullopt);
    }
}

TEST(Scene3DHitTest, ACameraFacingPlateIsMetAtItsDrawnSizeAndOverAllWhenItIgnoresDepth)
{
    for (const bool readsDepth : {true, false}) {
        SCOPED_TRACE(readsDepth);
        Scene3DNode root;
        // A camera off the z axis looking at the origin, and the ray from it through the origin.
        Scene3DNode* camera = root.addChild();
        camera->lens = Scene3DLens{};
        camera->position = {6, 3, 8};
        camera->look({0, 0, 0});
        const QMatrix4x4 turn = scene3d::billboardRotation(*camera);
        const QVector3D right = turn.mapVector({1, 0, 0}), up = turn.mapVector({0, 1, 0});

        // A plate 0.4 x 0.2 drawn at twice its size, at the origin.
        Scene3DNode* plate = root.addChild();
        auto material = plain();
        material->readsFromDepthBuffer = readsDepth;
        plate->geometry = Scene3DGeometry::makePlane(0.4f, 0.2f, material);
        plate->billboard = true;
        plate->scale = {2, 2, 2};
        const auto through = [&](QVector3D point) {
            return scene3d::hitTest(root, QMatrix4x4(), {camera->position, (point - camera->position) * 2},
                                    turn);
        };
        for (const QVector3D& inside : {0.39f * right + 0.19f * up, -0.39f * right - 0.19f * up})
            EXPECT_EQ(through(inside)->node, plate);
        for (const QVector3D& outside : {0.41f * right, 0.21f * up})
            EXPECT_EQ(through(outside), std::nullopt);

        // A box between the camera and the plate hides it unless the plate ignores depth.
        Scene3DNode* box = addBox(root, {0.1f, 0.1f, 0.1f}, camera->position * 0.5f);
        const std::optional<Scene3DHit> found = through({0, 0, 0});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->node, readsDepth ? box : plate);
        EXPECT_EQ(found->onTop, !readsDepth);
    }
}

} // namespace
} // namespace rivora
