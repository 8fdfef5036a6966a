// Layout values and size checks of the 3D export image that need no drawing.

#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DSnapshot.h>

namespace rivora {
namespace {

using namespace fixtures;
using Error = Stage3DSnapshot::SnapshotError;

// Checks how the 3D export image derives its layout from a requested size, and how it fails when
// no image can be made. Refusals are tried on a scene holding one highlighted item, which must
// come through unchanged. The last test covers the error type itself.
TEST(Stage3DSnapshotLayout, ValuesFollowTheWidth)
{
    struct Case {
        QSizeF size;
        bool share;
        double font;
        int columns;
        double columnWidth, caption;
    };
    // The font is width / 120 but at least 12, with one column per full 400 of width and at least
    // one. Columns split the width less 48: 800 gives (800 - 48) / 2 = 376, while 799 stays at one
    // column of 751.
    const Case cases[] = {
        {{2400, 1500}, false, 20, 6, 392, 112}, {{2400, 1500}, true, 20, 6, 392, 142},
        {{320, 240}, false, 12, 1, 272, 68},    {{799, 600}, false, 12, 1, 751, 68},
        {{800, 600}, true, 12, 2, 376, 86},     {{4096, 4096}, false, 4096 / 120.0, 10, 404.8, 192},
    };
    for (const Case& c : cases) {
        const Stage3DSnapshot::Layout l = Stage3DSnapshot::layout(c.size, c.share);
        EXPECT_DOUBLE_EQ(l.fontSize, c.font) << c.size.width();
        EXPECT_EQ(l.columns, c.columns) << c.size.width();
        EXPECT_DOUBLE_EQ(l.columnWidth, c.columnWidth) << c.size.width();
        EXPECT_DOUBLE_EQ(l.captionHeight, c.caption) << c.size.width();
    }
}

TEST(Stage3DSnapshotLayout, SizesOutsideTheLimitsAreRefusedBeforeDrawing)
{
    RivoraProject project = emptyStage(8000, 6000);
    const QUuid id = addItem(project, QStringLiteral("feedface"), {0, 0}).id;
    Stage3DScene scene(project, {});
    scene.highlight(id);
    // Each size leaves the range 320 x 240 to 4096 x 4096 on at least one side. Comparisons with
    // NaN are false, so it can slip past plain "too small" or "too large" checks.
    for (const QSizeF size : {QSizeF(319, 240), QSizeF(320, 239), QSizeF(4096, 4097), QSizeF(4097, 4096),
                              QSizeF(qQNaN(), 300), QSizeF(-1, -1)}) {
        try {
            Stage3DSnapshot::image(scene, size, false);
            ADD_FAILURE() << size.width() << "x" << size.height();
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), Error::Code::unavailable);
        }
        EXPECT_EQ(scene.highlightedItem(), id);
    }
    const Error unavailable(Error::Code::unavailable);
    EXPECT_TRUE(unavailable.message().startsWith(QStringLiteral("The 3D image could not be rendered.")));
    EXPECT_TRUE(unavailable.message().contains(QStringLiteral("OpenGL")));
    EXPECT_THROW(Stage3DSnapshot::pngData(QImage()), Error);
}

TEST(Stage3DSnapshotLayout, ItsFailuresAreTheProgramsErrorsWithTheirMessage)
{
    for (const Error::Code code : {Error::Code::unavailable, Error::Code::legendTooLarge}) {
        try {
            // Catching by base reference requires public derivation from RivoraError.
            throw Error(code);
        } catch (const RivoraError& error) {
            EXPECT_EQ(error.userMessage(), Error(code).message());
            EXPECT_EQ(QString::fromUtf8(error.what()), Error(code).message());
        }
    }
}

} // namespace
} // namespace rivora
