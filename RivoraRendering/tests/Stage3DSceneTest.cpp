// The 3D scene of a project as plain data: deck, grid, items, legend,
// markers, framing, highlight and hit resolution. No OpenGL.

#include "Scene3DFixtures.h"
#include "scene3d/Scene3DImages.h"

#include <TarveloTestSupport/ImageFixtures.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QThread>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Item nodes and highlight rings carry this form of the identifier, upper case and without braces,
// and markers put "marker-" before it. The tests depend on the exact spelling when they compare
// names.
QString nodeName(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Grid lines along z (one per x position) and along x.
std::pair<QList<float>, QList<float>> gridLines(const Stage3DScene& scene)
{
    const Scene3DNode* grid = scene.root().childNode(QStringLiteral("stage-grid"));
    // The lists keep the order of the grid's children, and the line count test relies on that
    // order being ascending when it takes the first, second and last entries.
    std::pair<QList<float>, QList<float>> lines;
    for (const auto& line : grid->children()) {
        // A line that is narrower in x than in z runs along z, so its x position is the one that
        // tells it from its neighbours.
        if (line->geometry->width < line->geometry->length)
            lines.first.append(line->position.x());
        else
            lines.second.append(line->position.z());
    }
    return lines;
}

TEST(Stage3DScene, GridStepsAndLineCounts)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width, depth, spacing;
        qsizetype acrossX, acrossZ;
        double step;
    };
    // Sizes are in millimetres and steps in metres. At 6200 the last line falls at -3.1 + 6.0 =
    // 2.9, short of the edge at 3.1. At 30000 a sixtieth is 500 mm, which overrides the spacing of
    // 100. In the last row adding up 0.3 must not lose the eleventh line to rounding.
    const Case cases[] = {
        {6000, 4000, 500, 13, 9, 0.5}, // both edges hit exactly
        {6200, 4000, 500, 13, 9, 0.5}, // far edge not a multiple: no line there
        {6000, 4000, 0, 25, 17, 0.25}, // no spacing: at least 0.25 m
        {6000, 4000, -300, 25, 17, 0.25}, {6000, 4000, nan, 25, 17, 0.25},
        {6000, 4000, 100, 25, 17, 0.25},  // finer than the floor
        {30000, 12000, 100, 61, 25, 0.5}, // a sixtieth of the larger side
        {3000, 3000, 300, 11, 11, 0.3},   // ten steps of a step that is not exact in binary
    };
    for (const Case& c : cases) {
        const Stage3DScene scene(emptyStage(c.width, c.depth, c.spacing), {});
        const auto [xs, zs] = gridLines(scene);
        EXPECT_EQ(xs.size(), c.acrossX) << c.width << " " << c.spacing;
        EXPECT_EQ(zs.size(), c.acrossZ) << c.depth << " " << c.spacing;
        ASSERT_GE(xs.size(), 2);
        EXPECT_NEAR(xs[1] - xs[0], c.step, 1e-5);
        // Dividing by 2000 halves the width and turns millimetres into metres, since the stage is
        // centred on the origin: 6000 gives -3.
        EXPECT_NEAR(xs.first(), -c.width / 2000, 1e-5);
        EXPECT_LE(xs.last(), c.width / 2000 + 1e-5);
    }
    const Stage3DScene scene(emptyStage(6000, 4000), {});
    // The grid node exists from the start but is hidden until showGrid(true), so a new scene shows
    // no grid.
    EXPECT_TRUE(scene.root().childNode(QStringLiteral("stage-grid"))->hidden);
}

// Switching changes the hidden flag of existing nodes rather than adding or removing them, so
// pointers to the grid and the markers stay usable across calls.
TEST(Stage3DScene, ShowGridAndLabelsToggleTheirNodes)
{
    RivoraProject project = emptyStage(6000, 4000);
    addItem(project, QStringLiteral("tvl.audio.wedge.v1"), {0, 0});
    Stage3DScene scene(project, {});
    scene.showGrid(true);
    EXPECT_FALSE(scene.root().childNode(QStringLiteral("stage-grid"))->hidden);
    scene.showGrid(false);
    EXPECT_TRUE(scene.root().childNode(QStringLiteral("stage-grid"))->hidden);
    scene.showLabels(false);
    EXPECT_FALSE(scene.labelsVisible());
    EXPECT_TRUE(scene.labels().first()->hidden);
    scene.showLabels(true);
    EXPECT_FALSE(scene.labels().first()->hidden);
}

// Fixes the numbers that place the camera for a stage of 12 by 8 m. The margins differ by purpose:
// 0.7 m around the framing points, 0.8 m around the bounds and 1 m a side in the radius.
TEST(Stage3DScene, DeckAndFramingOfAnEmptyStage)
{
    const Stage3DScene scene(emptyStage(12000, 8000), {});
    const Scene3DGeometry& slab = *scene.root().children()[0]->geometry;
    EXPECT_FLOAT_EQ(slab.width, 12);
    EXPECT_FLOAT_EQ(slab.height, 0.16f);
    EXPECT_FLOAT_EQ(slab.length, 8);
    EXPECT_FLOAT_EQ(slab.chamferRadius, 0.025f);
    // The slab is 0.16 thick with its centre at -0.08, so its top is at y = 0, the level from
    // which item heights are measured.
    EXPECT_TRUE(near(scene.root().children()[0]->position, {0, -0.08f, 0}));
    const Scene3DGeometry& surface = *scene.root().children()[1]->geometry;
    // The surface is 5 mm smaller than the slab in both directions, which matters for tiny stages
    // in the next test.
    EXPECT_FLOAT_EQ(surface.width, 11.995f);
    EXPECT_FLOAT_EQ(surface.length, 7.995f);

    EXPECT_EQ(scene.framingPoints().size(), 4);
    EXPECT_TRUE(near(scene.framingPoints()[0], {-6.7f, 0, -4.7f}));
    EXPECT_TRUE(near(scene.framingPoints()[3], {6.7f, 0, 4.7f}));
    EXPECT_TRUE(near(scene.framingCenter(), {0, 0.45f, 0}));
    EXPECT_TRUE(near(scene.framingBounds().first, {-6.8f, -0.16f, -4.8f}));
    EXPECT_TRUE(near(scene.framingBounds().second, {6.8f, 2.3f, 4.8f}));
    // Half the diagonal of a box of 14 by 10 by 1.8 m, about 8.65. Thirty times that is about 259,
    // which is why the far plane stays at its minimum of 500 below.
    EXPECT_NEAR(scene.framingRadius(), 0.5 * std::sqrt(14.0 * 14 + 10.0 * 10 + 1.8 * 1.8), 1e-9);
    EXPECT_EQ(scene.camera()->lens->zFar, 500); // 30 × radius stays below the floor
    EXPECT_EQ(scene.camera()->lens->fieldOfView, 42);
    EXPECT_TRUE(scene.legend().isEmpty());
    EXPECT_EQ(scene.fallbackCount(), 0);

    // A huge stage moves the far plane out with the framing radius.
    const Stage3DScene huge(emptyStage(60000, 40000), {});
    // For 60 by 40 m the radius is about 37.5 and thirty times that about 1124, so here the radius
    // decides and not the minimum.
    EXPECT_NEAR(huge.camera()->lens->zFar, 30 * huge.framingRadius(), 1e-9);
}

// Subtracting the inset from 3 by 2 mm would give -2 and -3 mm. Sizes have to be limited at zero
// before they reach the geometry, and the chamfer radius likewise.
TEST(Stage3DScene, AStageSmallerThanTheSurfaceInsetGivesNoNegativeSize)
{
    const Stage3DScene scene(emptyStage(3, 2), {}); // millimetres: smaller than the 5 mm inset
    const Scene3DGeometry& surface = *scene.root().children()[1]->geometry;
    EXPECT_GE(surface.width, 0);
    EXPECT_GE(surface.length, 0);
    const Scene3DGeometry& slab = *scene.root().children()[0]->geometry;
    EXPECT_GE(slab.chamferRadius, 0);
}

// The item lies at x = 7 m, beyond the stage edge at 6 m, so it must widen the view by itself. It
// adds the eight corners of its box to the four points of the stage.
TEST(Stage3DScene, ItemsAreFramedAndBoundedByTheirDrawnSize)
{
    RivoraProject project = emptyStage(12000, 8000);
    // The reference points into the project's list, so nothing may be appended while it is in use.
    // Size and rotation must be set before the scene is built, because the scene reads them in its
    // constructor.
    PlotItem& kit = project.items.emplace_back(
        catalogItem(QStringLiteral("feedface"), project.layers.first().id, {7000, 1000}));
    kit.size = {2000, 1000};
    kit.rotationDegrees = 90;
    const Stage3DScene scene(project, {});
    ASSERT_EQ(scene.framingPoints().size(), 4 + 8);
    // Half the diagonal, about 1.118 m, covers the item at every rotation. With the margin of 0.8
    // the bound is at about 8.92.
    const double r = std::hypot(2000, 1000) / 2000;
    EXPECT_NEAR(scene.framingBounds().second.x(), 7 + r + 0.8, 1e-5);
    // Corners turned by 90°: dx = -1.3 along x becomes -1.3 along z.
    EXPECT_TRUE(near(scene.framingPoints()[4], {7 + 0.8f, 0, 1 - 1.3f}));
    EXPECT_NEAR(scene.framingPoints()[5].y(), 0.06 + 0.45, 1e-5); // the plate's height on top
}

// Numbers follow the position in the project, so items that are not drawn use one up: the visible
// entries are 1, 3 and 5. Hiding a layer therefore does not renumber the others.
TEST(Stage3DScene, LegendNumbersCountAllItemsAndTitlesFallBack)
{
    RivoraProject project = emptyStage(12000, 8000);
    PlotLayer hidden;
    hidden.id = QUuid::createUuid();
    hidden.name = QStringLiteral("Hidden");
    hidden.isVisible = false;
    project.layers.append(hidden);
    const QUuid visible = project.layers.first().id;
    // Returns the identifier and not a reference, because a later append may move the list's
    // items.
    auto add = [&](const QString& assetID, const QUuid& layer, const QString& label) {
        PlotItem i = catalogItem(assetID, layer, {0, 0}, label);
        project.items.append(i);
        return i.id;
    };
    const QUuid a = add(QStringLiteral("tvl.instrument.dj.dj-turntable.v1"), visible, QString());
    add(QStringLiteral("tvl.audio.wedge.v1"), hidden.id, QStringLiteral("Hidden wedge"));
    const QUuid c = add(QStringLiteral("0123456789abcdef"), visible, QStringLiteral("   "));
    // An item whose layer does not exist is treated like one on a hidden layer: it is left out of
    // the legend and the nodes but still takes number 4.
    add(QStringLiteral("tvl.audio.wedge.v1"), QUuid::createUuid(), QStringLiteral("No layer"));
    const QUuid e =
        add(QStringLiteral("tvl.instrument.dj.dj-turntable.v1"), visible, QStringLiteral("  Mix 1 "));
    const Stage3DScene scene(project, {});

    // A label that is empty or blank gives way to the catalogue title, or to "Custom symbol" for
    // an unknown asset. A label with text keeps its spaces, so trimming serves the test for
    // blankness and not the result.
    const QList<Stage3DScene::LegendEntry> expected{
        {a, 1, QStringLiteral("DJ Turntable"), false},
        {c, 3, QStringLiteral("Custom symbol"), true},
        {e, 5, QStringLiteral("  Mix 1 "), false},
    };
    EXPECT_EQ(scene.legend(), expected);
    EXPECT_EQ(scene.legend()[1].text(), QStringLiteral("Custom symbol \u00b7 schematic"));
    EXPECT_EQ(scene.fallbackCount(), 1);
    EXPECT_EQ(scene.itemNodes().size(), 3);
    EXPECT_EQ(scene.labels().size(), 3);
    EXPECT_EQ(scene.labels()[1]->name, QStringLiteral("marker-") + nodeName(c));
    // Markers read the depth buffer and so can be covered by models in front of them, unlike the
    // audience label.
    EXPECT_TRUE(scene.labels()[1]->geometry->materials.first()->readsFromDepthBuffer);
}

// An item node carries place and turn, and its first child carries scale and flips. Keeping them
// apart means that a flip mirrors the model without moving it or changing its direction of turn.
TEST(Stage3DScene, ItemNodesCarryPlaceTurnScaleAndFlips)
{
    RivoraProject project = emptyStage(12000, 8000);
    PlotItem riser =
        catalogItem(QStringLiteral("tvl.staging.riser.v1"), project.layers.first().id, {0, -2000});
    riser.size = {4000, 2000};
    riser.riserHeightMillimeters = 600;
    project.items.append(riser);
    // The cajon is placed within the riser's footprint, x from -2 to 2 and z from -3 to -1, which
    // is what lifts it by the riser's 600 mm.
    PlotItem cajon = catalogItem(QStringLiteral("tvl.instrument.drums.cajon.v1"), project.layers.first().id,
                                 {1000, -2000});
    cajon.size = {1000, 1000};
    cajon.rotationDegrees = 30;
    cajon.isFlippedHorizontally = true;
    project.items.append(cajon);
    PlotItem kit =
        catalogItem(QStringLiteral("tvl.instrument.drums.v1"), project.layers.first().id, {0, 2000});
    kit.size = {3000, 2000};
    kit.isFlippedVertically = true;
    project.items.append(kit);
    const Stage3DScene scene(project, {});

    const Scene3DNode* cajonNode = scene.itemNodes().value(cajon.id);
    ASSERT_NE(cajonNode, nullptr);
    EXPECT_EQ(cajonNode->name, nodeName(cajon.id));
    EXPECT_TRUE(near(cajonNode->position, {1, 0.6f, -2})); // on the riser
    // A positive rotation turns x towards positive z: 30° takes (1, 0, 0) to about (0.866, 0,
    // 0.5). The y rotation is easily given the wrong sign, and this check would show it.
    EXPECT_TRUE(near(cajonNode->orientation.rotatedVector({1, 0, 0}),
                     {float(std::cos(M_PI / 6)), 0, float(std::sin(M_PI / 6))}));
    const Scene3DNode* cajonScale = cajonNode->children().front().get();
    // The size of 1 m is limited to 0.45 first, and the horizontal flip then makes x negative. The
    // vertical scale stays at 1.
    EXPECT_TRUE(near(cajonScale->scale, {-0.45f, 1, 0.45f})); // capped, then flipped

    const Scene3DNode* kitScale = scene.itemNodes().value(kit.id)->children().front().get();
    // A vertical flip on the plan mirrors z in the scene, because the plan's second axis lies
    // along z.
    EXPECT_TRUE(near(kitScale->scale, {3, 1, -2})); // no cap for a drum kit
    // The marker stands over the model, ignoring flips.
    const Scene3DNode* marker = scene.labels()[2];
    EXPECT_NEAR(marker->position.x(), 0, 1e-6);
    EXPECT_NEAR(marker->position.z(), 2, 1e-6);
}

// The ring is an extra child of the root, so its presence is read from the number of children. The
// sequence matters, because each step starts from the highlight that the previous one left.
TEST(Stage3DScene, HighlightRingsOnlyShownItems)
{
    RivoraProject project = emptyStage(12000, 8000);
    const QUuid wedge = addItem(project, QStringLiteral("tvl.audio.wedge.v1"), {1000, 500}).id;
    Stage3DScene scene(project, {});
    const int children = int(scene.root().children().size());

    scene.highlight(wedge);
    EXPECT_EQ(scene.highlightedItem(), wedge);
    ASSERT_EQ(int(scene.root().children().size()), children + 1);
    const Scene3DNode* ring = scene.root().children().back().get();
    EXPECT_EQ(ring->name, nodeName(wedge));
    EXPECT_EQ(ring->geometry->shape, Scene3DShape::torus);
    // The radius is half the diagonal of the wedge's 900 by 650 mm, about 0.555 m. The minimum of
    // 0.25 applies to small items, which would otherwise get a ring too tight to see.
    EXPECT_NEAR(ring->geometry->radius, std::max(std::hypot(900, 650) / 2000, 0.25), 1e-6);
    EXPECT_TRUE(near(ring->position, {1, 0.08f, 0.5f}));
    // The ring bears the item's name, so a hit on the ring resolves to the same item as a hit on
    // the model.
    EXPECT_EQ(scene.itemID(ring), wedge);

    scene.highlight(QUuid::createUuid()); // not an item node: clears
    EXPECT_EQ(scene.highlightedItem(), std::nullopt);
    EXPECT_EQ(int(scene.root().children().size()), children);

    scene.highlight(wedge);
    scene.showLabels(false); // hiding markers drops the highlight
    EXPECT_EQ(scene.highlightedItem(), std::nullopt);
    EXPECT_EQ(int(scene.root().children().size()), children);
    scene.highlight(wedge); // stored, but no ring while markers are hidden
    EXPECT_EQ(scene.highlightedItem(), wedge);
    EXPECT_EQ(int(scene.root().children().size()), children);
    // Showing the markers again does not bring the ring back by itself; a caller that wants it has
    // to call highlight again.
    scene.showLabels(true);
    EXPECT_EQ(int(scene.root().children().size()), children);
}

// A hit lands on some part deep in a model, and the item is found by going up through its parents.
// Nodes that belong to no item, such as the deck and the root, give no result.
TEST(Stage3DScene, HitNodesResolveToTheirItem)
{
    RivoraProject project = emptyStage(12000, 8000);
    const QUuid wedge = addItem(project, QStringLiteral("tvl.audio.wedge.v1"), {0, 0}).id;
    const Stage3DScene scene(project, {});
    const Scene3DNode* item = scene.itemNodes().value(wedge);
    const Scene3DNode* part = item;
    while (!part->children().empty())
        part = part->children().front().get();
    // Makes sure that the walk went below the item node, since the next check would otherwise test
    // nothing more than the item itself.
    EXPECT_NE(part, item);
    EXPECT_EQ(scene.itemID(part), wedge);
    EXPECT_EQ(scene.itemID(scene.labels().first()), wedge);
    EXPECT_EQ(scene.itemID(scene.root().children()[0].get()), std::nullopt); // the deck
    EXPECT_EQ(scene.itemID(&scene.root()), std::nullopt);
    // The name has the form of an item's, but the node is not in the scene. The form of a name
    // alone must not be enough to resolve.
    Scene3DNode stray(nodeName(QUuid::createUuid()));
    EXPECT_EQ(scene.itemID(&stray), std::nullopt);
}

// The strip lies on the edge itself and the label 0.55 m outside it: with a depth of 8 m the edge
// is at 4 and the label at 4.55. The top of the plan is negative z.
TEST(Stage3DScene, AudienceLabelAndStripSitOnTheAudienceEdge)
{
    struct Case {
        AudienceEdge edge;
        QVector3D label, strip;
        float stripWidth, stripLength;
    };
    const Case cases[] = {
        {AudienceEdge::top, {0, 0.1f, -4.55f}, {0, 0.012f, -4}, 12, 0.028f},
        {AudienceEdge::bottom, {0, 0.1f, 4.55f}, {0, 0.012f, 4}, 12, 0.028f},
        {AudienceEdge::right, {6.55f, 0.1f, 0}, {6, 0.012f, 0}, 0.028f, 8},
        {AudienceEdge::left, {-6.55f, 0.1f, 0}, {-6, 0.012f, 0}, 0.028f, 8},
    };
    for (const Case& c : cases) {
        RivoraProject project = emptyStage(12000, 8000);
        project.stage.audienceEdge = c.edge;
        const Stage3DScene scene(project, {});
        const auto& nodes = scene.root().children();
        // After deck, surface and grid: the label, then the strip.
        const Scene3DNode& label = *nodes[3];
        // The positions 3 and 4 hold because the stage is empty. With items, their nodes and
        // markers come directly after the grid and push these two back.
        const Scene3DNode& strip = *nodes[4];
        EXPECT_TRUE(label.billboard);
        // The label is drawn without regard to depth, so models standing at the edge do not cover
        // it.
        EXPECT_FALSE(label.geometry->materials.first()->readsFromDepthBuffer);
        EXPECT_TRUE(near(label.position, c.label)) << int(c.edge);
        EXPECT_TRUE(near(strip.position, c.strip)) << int(c.edge);
        EXPECT_FLOAT_EQ(strip.geometry->width, c.stripWidth);
        EXPECT_FLOAT_EQ(strip.geometry->length, c.stripLength);
    }
}

// Makes a one-page PDF in memory. The byte array is declared before the buffer and the writer, so
// it outlives both while they write into it.
QByteArray pdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(400, 300), QPageSize::Point));
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 100, 100), Qt::red);
    // Ending the painter completes the PDF. Returning the bytes before this would give a truncated
    // document.
    painter.end();
    return bytes;
}

// Eight items share four digests, which cover the possible outcomes: an image, a PDF page, bytes
// that are not an image, and an entry with no bytes at all.
TEST(Stage3DScene, EmbeddedTilesAreCheckedDecodedOncePerDigestAndScaledDown)
{
    RivoraProject project = emptyStage(12000, 8000);
    const QString big = QStringLiteral("b").repeated(64);
    const QString pdf = QStringLiteral("c").repeated(64);
    const QString broken = QStringLiteral("d").repeated(64);
    const QString missing = QStringLiteral("e").repeated(64);
    project.assetManifest = {
        {big, QStringLiteral("big.png"), QStringLiteral("image/png"), 0},
        {pdf, QStringLiteral("page.pdf"), QStringLiteral("application/pdf"), 0},
        {broken, QStringLiteral("broken.png"), QStringLiteral("image/png"), 0},
        {missing, QStringLiteral("missing.png"), QStringLiteral("image/png"), 0},
    };
    const EmbeddedAssetFiles files{
        {QStringLiteral("big.png"), testing::pngImage(2000, 1000, Qt::blue)},
        {QStringLiteral("page.pdf"), pdfBytes()},
        {QStringLiteral("broken.png"), QByteArray("not an image")},
    };
    // Images and PDF pages are added in turn and take the positions 0 to 5; the broken one follows
    // at 6 and the missing one at 7. The checks below find the tiles by these positions.
    for (int i = 0; i < 3; ++i) {
        addItem(project, big, {-3000.0 + i * 1000, 0});
        addItem(project, pdf, {-3000.0 + i * 1000, 2000});
    }
    addItem(project, broken, {3000, 0});
    addItem(project, missing, {3000, 2000});

    // The counter runs on across scenes, so the test compares it before and after instead of
    // expecting an absolute value.
    const int before = scene3d::embeddedTileDecodeCount();
    const Stage3DScene scene(project, files);
    EXPECT_EQ(scene3d::embeddedTileDecodeCount() - before, 2); // one per digest that passes the check
    // Embedded artwork counts as schematic whether or not its tile could be made, so all eight
    // items are included.
    EXPECT_EQ(scene.fallbackCount(), 8);

    auto tileOf = [&](int index) {
        return scene.itemNodes()
            .value(project.items[index].id)
            ->childNode(QStringLiteral("schematic-artwork"));
    };
    for (int i = 0; i < 6; ++i) {
        const Scene3DNode* tile = tileOf(i);
        ASSERT_NE(tile, nullptr) << i;
        const QImage& image = tile->geometry->materials.first()->diffuseImage;
        EXPECT_LE(std::max(image.width(), image.height()), scene3d::maximumTileSide) << i;
        EXPECT_FALSE(image.isNull());
        EXPECT_FLOAT_EQ(tile->geometry->width, 0.94f);
        EXPECT_NEAR(tile->position.y(), 0.065, 1e-6);
    }
    // The longer side goes from 2000 to 512 and the shorter by the same factor from 1000 to 256,
    // so the proportions are kept.
    EXPECT_EQ(tileOf(0)->geometry->materials.first()->diffuseImage.size(), QSize(512, 256));
    EXPECT_EQ(tileOf(6), nullptr); // fails the check: no tile, still counted
    EXPECT_EQ(tileOf(7), nullptr); // no bytes and no catalogue artwork
}

// The height in the scene is given and the width follows from the picture, so the text is not
// stretched. A picture 96 points wide at a height of 0.19 would give 0.19 × 96 / 48 = 0.38.
TEST(Stage3DScene, TextLabelsAreCameraFacingPlatesOfTheGivenHeight)
{
    const auto node = Stage3DScene::makeTextLabelNode(QStringLiteral("12"), Qt::black, 0.19);
    const QImage& image = node->geometry->materials.first()->diffuseImage;
    // The picture may hold several pixels per point, so its size is divided by the device pixel
    // ratio before comparing. Without that the result would depend on the ratio used for drawing.
    const double pointWidth = image.width() / image.devicePixelRatio();
    EXPECT_DOUBLE_EQ(image.height() / image.devicePixelRatio(), 48);
    EXPECT_NEAR(node->geometry->width, 0.19 * pointWidth / 48, 1e-6);
    EXPECT_FLOAT_EQ(node->geometry->height, 0.19f);
    EXPECT_TRUE(node->billboard);
    EXPECT_EQ(node->renderingOrder, 100);
    EXPECT_FALSE(node->castsShadow);
    // The label has no name of its own; the scene names a marker after its item, which is how hits
    // on it are resolved.
    EXPECT_TRUE(node->name.isEmpty());
    const auto longer = Stage3DScene::makeTextLabelNode(QStringLiteral("x").repeated(100), Qt::black, 0.19);
    const auto capped = Stage3DScene::makeTextLabelNode(QStringLiteral("x").repeated(48), Qt::black, 0.19);
    EXPECT_FLOAT_EQ(longer->geometry->width, capped->geometry->width); // first 48 characters only
}

// A number's label from its plate and digit pictures, as the renderer lays
// them over each other: the pictures' pixels over the plate's.
QImage composed(const scene3d::NumberLabel& label)
{
    // Plates are shared between labels, so the digits are painted on a copy and the shared picture
    // stays as it was.
    QImage image = label.plate.copy();
    QPainter painter(&image);
    for (const Scene3DImagePiece& digit : label.digits)
        painter.drawImage(digit.at, digit.image);
    return image;
}

// Compares a label put together from plate and digits with the same number drawn in one go. The
// numbers cover one to nine digits and repeated ones such as 11 and 111, where spacing errors
// would add up.
TEST(Stage3DScene, NumberLabelsAreTheirWholePictureFromAFewSharedOnes)
{
    const QColor colour(30, 40, 50);
    for (const int number : {0, 7, 10, 11, 47, 111, 1000, 4096, 19999, 123456789}) {
        const scene3d::NumberLabel label = scene3d::numberLabel(number, colour);
        const QImage whole = scene3d::labelImage(QString::number(number), colour);
        // Equal sizes must be established first, because the loop below reads both pictures at the
        // same coordinates.
        ASSERT_EQ(label.plate.size(), whole.size()) << number;
        ASSERT_EQ(label.digits.size(), QString::number(number).size()) << number;
        const QImage pieces = composed(label);
        int largest = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y), b = pieces.pixel(x, y);
                // Keeps the largest difference of any colour channel or alpha over the whole
                // picture. Blending the pieces rounds a second time, so a difference of up to 2 is
                // accepted, while a digit out of place would give far more.
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(largest, 2) << number;
        // Digit pictures share one size (one texture page), and each is a
        // small part of the plate, which the renderer draws them over.
        for (const Scene3DImagePiece& digit : label.digits) {
            EXPECT_EQ(digit.image.size(), label.digits.first().image.size()) << number;
            EXPECT_LT(digit.image.width() * digit.image.height(), 48 * 30) << number;
            EXPECT_TRUE(QRect(QPoint(0, 0), label.plate.size()).contains(QRect(digit.at, digit.image.size())))
                << number;
        }
    }

    // Two thousand markers take a few dozen pictures, and a marker node
    // carries its digits over the plate.
    QSet<qint64> pictures;
    for (int number = 1; number <= 2000; ++number) {
        const scene3d::NumberLabel label = scene3d::numberLabel(number, colour);
        // The cache key is the same for pictures that share their data, so the set counts distinct
        // pictures and not labels. Drawing a plate anew for each number would already add 2000
        // keys.
        pictures.insert(label.plate.cacheKey());
        for (const Scene3DImagePiece& digit : label.digits)
            pictures.insert(digit.image.cacheKey());
    }
    EXPECT_LT(pictures.size(), 120);
    const auto node = Stage3DScene::makeNumberLabelNode(2000, colour, 0.19);
    const auto whole = Stage3DScene::makeTextLabelNode(QStringLiteral("2000"), colour, 0.19);
    // One overlay is kept for each digit, so "2000" has four although its three zeros look the
    // same.
    EXPECT_EQ(node->geometry->materials.first()->overlays.size(), 4);
    EXPECT_TRUE(whole->geometry->materials.first()->overlays.isEmpty());
    EXPECT_FLOAT_EQ(node->geometry->width, whole->geometry->width);
    EXPECT_TRUE(node->billboard);
}

// A plot of many items takes shared pictures for its markers; a smaller
// one a picture per marker, which draws fewer pixels.
TEST(Stage3DScene, MarkersOfALargePlotShareTheirPictures)
{
    // Tests the number of items just below the limit and the limit itself, so a change from "at
    // least" to "more than" would be noticed. The first and last markers show that one choice
    // holds for the whole plot.
    for (const qsizetype count :
         {Stage3DScene::sharedMarkerPicturesFrom - 1, Stage3DScene::sharedMarkerPicturesFrom}) {
        RivoraProject project = emptyStage(40000, 40000);
        for (qsizetype i = 0; i < count; ++i)
            addItem(project, QStringLiteral("feedface"),
                    {-19000.0 + double(i % 40) * 950, -19000.0 + double(i / 40) * 950});
        const Stage3DScene scene(project, {});
        ASSERT_EQ(scene.labels().size(), count);
        for (const Scene3DNode* label : {scene.labels().first(), scene.labels().last()})
            EXPECT_EQ(label->geometry->materials.first()->overlays.isEmpty(),
                      count < Stage3DScene::sharedMarkerPicturesFrom)
                << count;
    }
}

// A large plot is built in ranges on several threads: the tree, legend and
// markers are what one pass in project order gives, progress is told on the
// building thread, and stopping part-way leaves an incomplete scene.
TEST(Stage3DScene, ALargePlotBuiltOnSeveralThreadsIsTheTreeOfOnePass)
{
    const QString assets[] = {QStringLiteral("tvl.instrument.dj.dj-turntable.v1"),
                              QStringLiteral("tvl.audio.wedge.v1"), QStringLiteral("0123456789abcdef")};
    // The extra 7 keep the count from being a multiple of the range size, so the ranges cannot all
    // come out at exactly that size.
    const qsizetype count = 3 * Stage3DScene::itemsPerBuildRange + 7; // three ranges
    RivoraProject project = emptyStage(40000, 40000);
    // The three assets take turns, which makes every item with i % 3 == 2 schematic, and every
    // fifth item has its own label. Both rules are used again below to work out the expected
    // legend.
    for (qsizetype i = 0; i < count; ++i)
        addItem(project, assets[i % 3], {-19000.0 + double(i % 40) * 950, -19000.0 + double(i / 40) * 950},
                i % 5 == 0 ? QStringLiteral("Item %1").arg(i) : QString());

    QList<QThread*> reportedOn;
    qsizetype lastReport = -1;
    bool increasing = true;
    // The callback writes to plain local variables without a lock. That is sound because it runs
    // on the building thread, which the check of the recorded threads confirms. Returning true
    // lets the build go on.
    const Stage3DScene scene(project, {}, [&](qsizetype built, qsizetype total) {
        reportedOn.append(QThread::currentThread());
        // Equal reports in a row are accepted, but a step back or a different total is not. The
        // flag gathers the result, so that one check after the build is enough.
        increasing = increasing && built >= lastReport && total == count;
        lastReport = built;
        return true;
    });
    ASSERT_TRUE(scene.isComplete());
    EXPECT_TRUE(increasing);
    EXPECT_EQ(lastReport, count);
    EXPECT_TRUE(std::all_of(reportedOn.cbegin(), reportedOn.cend(),
                            [](QThread* thread) { return thread == QThread::currentThread(); }));

    // Each item's node, then its marker, in project order, after the deck,
    // its surface and the grid.
    const auto& children = scene.root().children();
    // Three fixed nodes and two for each item are the minimum, which makes the indexing below
    // valid. The audience label and strip come after them.
    ASSERT_GE(children.size(), size_t(3 + 2 * count));
    ASSERT_EQ(scene.legend().size(), count);
    int schematic = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = nodeName(project.items[i].id);
        // Item i has its node at 3 + 2i and its marker directly after it, so item 2 is found at 7
        // and 8. Ranges joined in the order they finished would break this.
        ASSERT_EQ(children[size_t(3 + 2 * i)]->name, name) << i;
        ASSERT_EQ(children[size_t(4 + 2 * i)]->name, QStringLiteral("marker-") + name) << i;
        ASSERT_EQ(scene.legend()[i].number, i + 1);
        ASSERT_EQ(scene.legend()[i].schematic, i % 3 == 2) << i;
        schematic += i % 3 == 2;
    }
    EXPECT_EQ(scene.fallbackCount(), schematic);

    // A second build gives the same models: the same merged parts, parts
    // and place for every item.
    const Stage3DScene again(project, {});
    // Thread timing can differ between the two builds, so comparing them shows results that depend
    // on it.
    for (qsizetype i = 0; i < count; ++i) {
        const Scene3DNode* one = scene.itemNodes().value(project.items[i].id);
        const Scene3DNode* other = again.itemNodes().value(project.items[i].id);
        ASSERT_EQ(one->descendantCount(), other->descendantCount()) << i;
        ASSERT_EQ(one->position, other->position) << i;
        // Goes from the item through its scale node to the model, which is where the merged parts
        // are kept.
        const Scene3DNode* model = one->children().front()->children().front().get();
        const Scene3DNode* otherModel = other->children().front()->children().front().get();
        ASSERT_EQ(model->mergedParts, otherModel->mergedParts) << i;
    }

    // Markers made on every thread share one set of pictures: one plate for
    // each width, whichever range the marker was made in.
    QHash<int, qint64> plates;
    for (const Scene3DNode* label : scene.labels()) {
        const QImage& plate = label->geometry->materials.first()->diffuseImage;
        // For a width not met before, the lookup returns the plate's own key and the check passes.
        // Later plates of that width must then have the same key.
        const qint64 first = plates.value(plate.width(), plate.cacheKey());
        ASSERT_EQ(first, plate.cacheKey()) << label->name.toStdString();
        plates.insert(plate.width(), first);
    }

    // Stopped half-way: an incomplete scene, whatever the helpers had begun.
    const Stage3DScene stopped(project, {}, [&](qsizetype built, qsizetype) { return built < count / 2; });
    // The callback agrees to go on until half of the items are built and then returns false.
    // Callers have to check isComplete before they use such a scene.
    EXPECT_FALSE(stopped.isComplete());
}

// The box around the geometry of every node below `item`, each part's box
// carried into the item's space at once.
std::optional<std::pair<QVector3D, QVector3D>> partsBox(const Scene3DNode& item)
{
    // Stays empty when no node below the item has geometry, so a missing box can be told from one
    // of no size.
    std::optional<std::pair<QVector3D, QVector3D>> box;
    // The inverse of the item's world transform takes world coordinates back into the item's own
    // space, so place and turn of the item drop out of the comparison.
    const QMatrix4x4 toItem = item.worldTransform().inverted();
    // A std::function is used because the lambda calls itself, which it does through the captured
    // variable.
    std::function<void(const Scene3DNode&)> visit = [&](const Scene3DNode& node) {
        for (const auto& child : node.children()) {
            if (child->geometry) {
                const auto [low, high] = child->geometry->bounds();
                // One matrix leads from the part straight to the item. Boxing again at each level
                // in between would enlarge the box wherever a part is turned.
                const QMatrix4x4 m = toItem * child->worldTransform();
                // The three bits of i choose low or high for x, y and z: i = 5 takes high x, low y
                // and high z. All eight corners are needed, because a rotation can make any of
                // them the outermost.
                for (int i = 0; i < 8; ++i) {
                    const QVector3D p = m.map(QVector3D(
                        i & 1 ? high.x() : low.x(), i & 2 ? high.y() : low.y(), i & 4 ? high.z() : low.z()));
                    // The box starts at the first corner and not at the origin, which would
                    // otherwise be included even if no part reaches it.
                    if (!box) box = std::make_pair(p, p);
                    box->first = QVector3D(std::min(box->first.x(), p.x()), std::min(box->first.y(), p.y()),
                                           std::min(box->first.z(), p.z()));
                    box->second =
                        QVector3D(std::max(box->second.x(), p.x()), std::max(box->second.y(), p.y()),
                                  std::max(box->second.z(), p.z()));
                }
            }
            visit(*child);
        }
    };
    visit(item);
    return box;
}

// From a size on, a model whose parts are merged whole keeps the merged
// triangles alone: the parts' nodes are dozens for each item. The item's box,
// which picks it under the pointer, is still the box around its parts.
TEST(Stage3DScene, ALargePlotKeepsTheMergedPartsOfItsModelsInsteadOfTheirNodes)
{
    // The large plot has just enough items for the limit, and the small one is a copy without the
    // last item. Both therefore hold the same identifiers, and the items can be compared one by
    // one across the limit.
    const RivoraProject large = profileFestivalProject(int(Stage3DScene::mergedPartsOnlyFrom));
    RivoraProject small = large;
    small.items.removeLast();
    const Stage3DScene withParts(small, {});
    const Stage3DScene merged(large, {});
    ASSERT_TRUE(withParts.isComplete() && merged.isComplete());

    int dropped = 0;
    for (const PlotItem& item : small.items) {
        const Scene3DNode* kept = withParts.itemNodes().value(item.id);
        const Scene3DNode* one = merged.itemNodes().value(item.id);
        ASSERT_TRUE(kept && one);
        const Scene3DNode* model = one->children().front()->children().front().get();
        const Scene3DNode* keptModel = kept->children().front()->children().front().get();
        // The merged parts must be the same on both sides of the limit: the limit decides whether
        // the part nodes are kept, not how the model is merged.
        ASSERT_EQ(model->mergedParts, keptModel->mergedParts) << item.assetID.toStdString();
        const auto box = one->boundingBox();
        // The box has to exist even for a model without child nodes, since picking depends on it.
        ASSERT_TRUE(box) << item.assetID.toStdString();
        // Empty here but not in the small plot means that the part nodes were dropped. A model
        // that has no children in either plot goes to the other branch and must match there.
        if (model->children().empty() && !keptModel->children().empty()) {
            ++dropped;
            const auto expected = partsBox(*kept);
            ASSERT_TRUE(expected);
            // The two boxes are calculated along different paths, from merged triangles and from
            // the parts, so a small tolerance is allowed for rounding.
            EXPECT_TRUE(near(box->first, expected->first, 1e-4f) &&
                        near(box->second, expected->second, 1e-4f))
                << item.assetID.toStdString();
        } else {
            // Parts that are drawn apart stay, and with them the model's tree.
            EXPECT_EQ(one->descendantCount(), kept->descendantCount()) << item.assetID.toStdString();
            EXPECT_EQ(box, kept->boundingBox()) << item.assetID.toStdString();
        }
    }
    // Guards against a test that passes because nothing was dropped: more than half of the items
    // must have gone through the first branch.
    EXPECT_GT(dropped, small.items.size() / 2);
    // The saving is measured over the whole tree, markers and stage included, and the larger plot
    // must still have less than a quarter of the smaller one's nodes.
    EXPECT_LT(merged.root().descendantCount(), withParts.root().descendantCount() / 4);
}

} // namespace
} // namespace rivora
