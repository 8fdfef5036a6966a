// Key rows, stage keyboards, the clavinet, organs, the pedalboard, the grand
// piano and the harpsichord, checked on the node tree.

#include "InstrumentModelFixtures.h"
#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>

namespace rivora {
namespace {

using namespace fixtures;

TEST(Stage3DKeyRow, KeysStartOnCWithBlackKeysOnTheWhiteKeyBoundaries)
{
    struct Case {
        int keys, white, black;
    };
    const Case cases[] = {{0, 0, 0},    {-5, 0, 0},   {1, 1, 0},    {2, 1, 1},    {12, 7, 5},
                          {60, 35, 25}, {61, 36, 25}, {88, 51, 37}, {108, 63, 45}};
    Stage3DModels kit;
    for (const Case& c : cases) {
        Scene3DNode parent;
        kit.addKeyRow(&parent, c.keys, 0.9, 0.115, -0.19, 0.34, QStringLiteral("keyboard"));
        EXPECT_EQ(indexedCount(parent, QStringLiteral("keyboard.white-key.")), c.white) << c.keys;
        EXPECT_EQ(indexedCount(parent, QStringLiteral("keyboard.black-key.")), c.black) << c.keys;
        EXPECT_EQ(int(parent.children().size()), c.white + c.black) << c.keys;
        if (c.white == 0) continue;

        // Added in index order: white, black, white, black, white, white …
        const double w = 0.9 / c.white;
        const Scene3DNode* first = parent.children().front().get();
        EXPECT_EQ(first->name, QStringLiteral("keyboard.white-key.0"));
        EXPECT_TRUE(near(first->position, {float(-0.45 + 0.5 * w), 0.115f, -0.19f}));
        EXPECT_FLOAT_EQ(first->geometry->width, float(0.94 * w));
        EXPECT_FLOAT_EQ(first->geometry->height, 0.014f);
        EXPECT_FLOAT_EQ(first->geometry->length, 0.34f);
        EXPECT_FLOAT_EQ(first->geometry->chamferRadius, 0.001f);
        EXPECT_EQ(first->geometry->materials.front(), kit.material(kit.ivory));
        const Scene3DNode* last =
            parent.childNode(QStringLiteral("keyboard.white-key.") + QString::number(c.white - 1));
        ASSERT_NE(last, nullptr);
        EXPECT_NEAR(last->position.x() + last->geometry->width / 2, 0.45 - 0.03 * w, 1e-5);
        if (c.black == 0) continue;
        const Scene3DNode* sharp = parent.children()[1].get();
        EXPECT_EQ(sharp->name, QStringLiteral("keyboard.black-key.0"));
        EXPECT_TRUE(near(sharp->position, {float(-0.45 + w), 0.137f, float(-0.19 + 0.2 * 0.34)}));
        EXPECT_FLOAT_EQ(sharp->geometry->width, float(0.58 * w));
        EXPECT_FLOAT_EQ(sharp->geometry->height, 0.025f);
        EXPECT_FLOAT_EQ(sharp->geometry->length, float(0.59 * 0.34));
        EXPECT_EQ(sharp->geometry->materials.front(), kit.material(kit.black));
    }
}

TEST(Stage3DKeyRow, EveryOctaveRepeatsTheBlackKeyPattern)
{
    Stage3DModels kit;
    Scene3DNode parent;
    kit.addKeyRow(&parent, 88, 0.9, 0.93, -0.205, 0.1, QStringLiteral("keyboard"));
    const double w = 0.9 / 51;
    // Black keys of the second octave sit after white keys 8, 9, 11, 12, 13.
    const int boundaries[] = {8, 9, 11, 12, 13};
    for (int j = 0; j < 5; ++j) {
        const QVector3D p =
            partPosition(parent, QStringLiteral("keyboard.black-key.") + QString::number(5 + j));
        EXPECT_NEAR(p.x(), -0.45 + boundaries[j] * w, 1e-6) << j;
        EXPECT_NEAR(p.y(), 0.952, 1e-6);
        EXPECT_NEAR(p.z(), -0.185, 1e-6);
    }
    // Starting on C, key 87 is a D sharp: the row ends on a black key.
    EXPECT_EQ(parent.children().back()->name.toStdString(), "keyboard.black-key.36");
}

} // namespace
} // namespace rivora
