// The model kit (materials, primitives, part builders), the factory's own
// steps, and the node tree and meshes under them.

#include "Scene3DFixtures.h"
#include "scene3d/Scene3DMeshes.h"
#include "scene3d/Stage3DFactorySteps.h"

#include <RivoraRendering/Stage3DModels.h>

#include <QSet>

#include <cmath>
#include <limits>

namespace rivora {
namespace {

using namespace fixtures;

// Pins down the numbers and sharing rules of the model kit, the factory steps, the node tree and
// the mesh builder. A kit hangs nodes with geometry below a parent that the test owns; the checks
// then read the tree, or pass a geometry on to the mesh builder and measure its vertices.
// Materials and geometries are cached in the kit, so checks for sharing compare pointers from one
// kit, while table cases build a new kit each. Several checks find a part by its child index, so
// they depend on the order in which parts are added. Parts are counted by recursion, the starting
// node included.
int countShapes(const Scene3DNode& node, Scene3DShape shape)
{
    int n = node.geometry && node.geometry->shape == shape ? 1 : 0;
    for (const auto& child : node.children())
        n += countShapes(*child, shape);
    return n;
}

TEST(Stage3DModelKit, EqualColoursShareOneMaterial)
{
    Stage3DModels kit;
    const auto a = kit.material(QColor::fromRgbF(0.2f, 0.3f, 0.4f, 1));
    const auto b = kit.material(QColor::fromRgbF(0.2f, 0.3f, 0.4f, 1));
    // Compares pointers, not contents: the second request has to return the cached object, which
    // is why the count stays at one.
    EXPECT_EQ(a, b);
    EXPECT_EQ(kit.cachedMaterialCount(), 1);
    EXPECT_EQ(a->specular, QColor::fromRgbF(0.12f, 0.12f, 0.12f, 1));
    EXPECT_DOUBLE_EQ(a->shininess, 0.22);
    EXPECT_TRUE(a->doubleSided);
    EXPECT_EQ(a->lighting, Scene3DLighting::blinn);

    const auto chrome = kit.material(QColor::fromRgbF(0.62f, 0.67f, 0.70f, 1)); // equal in value to chrome
    // The cache goes by colour value, so a colour built from the same numbers gets chrome's
    // material and its brighter finish.
    EXPECT_EQ(chrome, kit.material(kit.chrome));
    EXPECT_EQ(chrome->specular, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1));
    EXPECT_DOUBLE_EQ(chrome->shininess, 0.65);
    const auto bronze = kit.material(kit.bronze);
    EXPECT_EQ(bronze->specular, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1));
    // Bronze takes the bright specular of chrome but keeps the ordinary shininess of 0.22, so the
    // two properties are chosen separately.
    EXPECT_DOUBLE_EQ(bronze->shininess, 0.22);
    // One plain colour, chrome and bronze; the repeated requests added nothing.
    EXPECT_EQ(kit.cachedMaterialCount(), 3);

    const auto grille = kit.grille();
    // The grille is kept as well, outside the count of colour materials: a second call gives back
    // the same object.
    EXPECT_EQ(grille, kit.grille());
    EXPECT_EQ(grille->diffuseImage.size(), QSize(128, 128));
    EXPECT_EQ(kit.cachedMaterialCount(), 3); // the grille is not a colour material
    // Background grey with darker dots on an 8-point pitch.
    EXPECT_LT(qGray(grille->diffuseImage.pixel(2, 2)), qGray(grille->diffuseImage.pixel(6, 6)));
}

TEST(Stage3DModelKit, BoxChamferIsAThirdOfTheSmallestSideAtMost)
{
    struct Case {
        // The last two fields are the limit passed in and the chamfer expected back.
        double w, h, l, maxChamfer, chamfer;
    };
    // The smaller of the limit and a third of the smallest side wins. A side of 0.03 allows 0.01,
    // which is below the limit of 0.012; with a limit of 0.005 the limit decides. A third of the
    // unit cube is far above 0.012, so the limit holds there too, and a flat box with a side of 0
    // gets no chamfer.
    const Case cases[] = {
        {0.5, 0.03, 0.8, 0.012, 0.01},
        {0.5, 0.03, 0.8, 0.005, 0.005},
        {1, 1, 1, 0.012, 0.012},
        {0.5, 0, 1, 0.012, 0},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        Scene3DNode parent;
        Scene3DNode* box = kit.addBox(&parent, kit.wood, c.w, c.h, c.l, 1, 2, 3, c.maxChamfer);
        EXPECT_NEAR(box->geometry->chamferRadius, c.chamfer, 1e-7);
        EXPECT_EQ(box->geometry->chamferSegments, 2);
        EXPECT_TRUE(near(box->position, {1, 2, 3}));
        // Boxes come back unnamed; code that wants to find one by name has to name it itself.
        EXPECT_TRUE(box->name.isEmpty());
        EXPECT_EQ(box->geometry->materials.first(), kit.material(kit.wood));
    }
}

TEST(Stage3DModelKit, TubesRunBetweenTheirEnds)
{
    Stage3DModels kit;
    Scene3DNode parent;
    const QVector3D p(0.1f, 0.2f, 0.3f), q(0.5f, 1.0f, -0.2f);
    Scene3DNode* tube = kit.addTube(&parent, kit.chrome, p, q, 0.02);
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(tube->geometry->radialSegments, 24);
    // The ends differ by (0.4, 0.8, -0.5), so the length is the root of 1.05, about 1.025.
    EXPECT_NEAR(tube->geometry->height, (q - p).length(), 1e-6);
    // A cylinder stands along its own y axis, centred on its origin. Mapping half its height up
    // and down therefore gives the two ends, and also shows that the top is at q and the bottom at
    // p.
    EXPECT_TRUE(near(tube->localTransform().map({0, tube->geometry->height / 2, 0}), q));
    EXPECT_TRUE(near(tube->localTransform().map({0, -tube->geometry->height / 2, 0}), p));
    // Ends that coincide give no direction to turn the tube to, so the result is null and no child
    // is added. Callers that use the returned node must allow for this.
    EXPECT_EQ(kit.addTube(&parent, kit.chrome, p, p, 0.02), nullptr);
    EXPECT_EQ(parent.children().size(), 1u);
    // Equal parts share one geometry (one mesh drawn many times).
    Scene3DNode* again =
        kit.addTube(&parent, kit.chrome, p + QVector3D(1, 0, 0), q + QVector3D(1, 0, 0), 0.02);
    // Moving both ends by the same offset keeps length and radius, so only the node's transform
    // differs and the geometry pointer is the same.
    EXPECT_EQ(again->geometry, tube->geometry);
}

TEST(Stage3DModelKit, TripodStandHasAColumnThreeLegsAndFeet)
{
    struct Case {
        float height;
        int cylinders;
        // Lowest and highest point of the column; not read when the column is left out.
        float columnBottom, columnTop;
    };
    // The column runs between 0.04 and the stand's height. At a height of 0.04 it has no length
    // and is dropped, which leaves the three legs as the only cylinders. At 0.02 its top lies
    // below its usual bottom, and it still spans 0.02 to 0.04.
    const Case cases[] = {{1.2f, 4, 0.04f, 1.2f}, {0.04f, 3, 0, 0}, {0.02f, 4, 0.02f, 0.04f}};
    for (const Case& c : cases) {
        Stage3DModels kit;
        Scene3DNode parent;
        kit.addTripodStand(&parent, 0.1f, -0.2f, c.height, 0.3f);
        EXPECT_EQ(countShapes(parent, Scene3DShape::cylinder), c.cylinders) << c.height;
        EXPECT_EQ(countShapes(parent, Scene3DShape::box), 3) << c.height;
        if (c.cylinders == 4) {
            // The column is the first part added, so with four cylinders it is the front child.
            const Scene3DNode& column = *parent.children().front();
            const auto box = column.boundingBox();
            ASSERT_TRUE(box);
            // Below a height of 0.04 the column's ends may be swapped, so the checks take the
            // lower and higher of the two instead of trusting the local direction.
            const float bottom = column.localTransform().map({0, -column.geometry->height / 2, 0}).y();
            const float top = column.localTransform().map({0, column.geometry->height / 2, 0}).y();
            EXPECT_NEAR(std::min(bottom, top), c.columnBottom, 1e-5) << c.height;
            EXPECT_NEAR(std::max(bottom, top), c.columnTop, 1e-5) << c.height;
        }
    }
    // The first foot stands toward +z of the column.
    Stage3DModels kit;
    Scene3DNode parent;
    kit.addTripodStand(&parent, 0, 0, 1, 0.3f);
    // Child 2 is the first foot, after the column at child 0. Its distance from the column equals
    // the spread of 0.3 passed in.
    const Scene3DNode& firstFoot = *parent.children()[2];
    EXPECT_TRUE(near(firstFoot.position, {0, 0.014f, 0.3f}));
}

TEST(Stage3DModelKit, RailFrameCasterWheelsAndNeckYoke)
{
    Stage3DModels kit;
    Scene3DNode frame;
    // With no colour given the rails fall back to chrome, which the material check below confirms.
    kit.addRailFrame(&frame, std::nullopt, 0.5, 0.8, 0.4);
    ASSERT_EQ(frame.children().size(), 4u);
    EXPECT_FLOAT_EQ(frame.children()[0]->geometry->length, 0.4f); // along z: the depth
    EXPECT_FLOAT_EQ(frame.children()[2]->geometry->width, 0.8f);  // along x: the width
    EXPECT_FLOAT_EQ(frame.children()[2]->geometry->chamferRadius, 0.003f);
    EXPECT_EQ(frame.children()[0]->geometry->materials.first(), kit.material(kit.chrome));

    Scene3DNode wheels;
    // The two numbers are distances from the centre, not full sizes: the wheel checked below sits
    // at -0.4 and -0.3.
    kit.addCasterWheels(&wheels, 0.4, 0.3);
    EXPECT_EQ(wheels.children().size(), 12u);
    const Scene3DNode& wheel = *wheels.children()[1];
    EXPECT_TRUE(near(wheel.position, {-0.4f, 0.055f, -0.3f}));
    // A cylinder's axis is its local y, so the wheel has to be turned on its side for the axle to
    // lie along x.
    EXPECT_TRUE(near(wheel.orientation.rotatedVector({0, 1, 0}), {-1, 0, 0})); // axle along x

    Scene3DNode yoke;
    kit.addNeckYoke(&yoke, 0, 1, 0.1, 0.2);
    ASSERT_EQ(yoke.children().size(), 3u);
    const auto box = yoke.boundingBox();
    ASSERT_TRUE(box);
    // A yoke placed at height 1 tops out near 1.079. The tolerance of 0.01 leaves room for the
    // slope and thickness of the parts.
    EXPECT_NEAR(box->second.y(), 1 + 0.055 + 0.024, 0.01);
}

TEST(Stage3DModelKit, PolygonPathsAreClosed)
{
    // No points must give an empty path, not a path with a stray start at the origin.
    EXPECT_TRUE(Stage3DModels::polygonPath({}).isEmpty());
    const QPainterPath one = Stage3DModels::polygonPath({QPointF(1, 2)});
    EXPECT_EQ(one.currentPosition(), QPointF(1, 2));
    const QPainterPath triangle = Stage3DModels::polygonPath({{0, 0}, {1, 0}, {0, 1}});
    EXPECT_EQ(triangle.elementCount(), 4); // move, two lines, close back to the start
    EXPECT_EQ(QPointF(triangle.elementAt(3)), QPointF(0, 0));
}

TEST(Stage3DModelFactory, AssetSlugs)
{
    struct Case {
        const char* id;
        const char* slug;
    };
    // The slug is the last but one of the dot-separated parts, with empty parts skipped. "a..b."
    // leaves a and b, so the slug is a; an ID with fewer than two parts has no slug.
    const Case cases[] = {
        {"tvl.instrument.drums.v1", "drums"}, {"a..b.", "a"}, {"digest", ""}, {"", ""}, {"x.y", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stage3DModels::assetSlug(QLatin1String(c.id)), QLatin1String(c.slug)) << c.id;
}

TEST(Stage3DModelFactory, FactoryStepsBeforeTheShapeModels)
{
    struct Case {
        const char* assetID;
        bool handled;
        double height;
        const char* namedNode; // a node the model must hold, or the model node's name
    };
    const Case cases[] = {
        {"tvl.staging.marking.tape-mark.v1", true, 0.012, "floor-mark.tape-mark"},
        {"x.fire-exit.v1", true, 0.012, "floor-mark.fire-exit"},
        {"tvl.instrument.cocktail-drum-kit.v1", true, 1.15, nullptr},
        {"tvl.instrument.sampler.v1", true, 0.17, "instrument.sampler"},
        {"tvl.instrument.laptop-computer.v1", true, 0.62, nullptr},
        {"tvl.instrument.dj.dj-turntable.v1", true, 0.21, nullptr},
        // The DJ controller's catalogue profile draws the standalone DJ system.
        {"tvl.instrument.dj.dj-controller.v1", true, 0.15, "instrument.standalone-dj-system"},
        {"deadbeef", false, 0.06, nullptr},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        Scene3DNode model;
        PlotItem item = catalogItem(QLatin1String(c.assetID), QUuid::createUuid(), {});
        const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(item.assetID);
        // An ID without a descriptor passes no shape, so the factory has to decide from the asset
        // ID alone.
        const Stage3DModelResult result =
            kit.addModel(&model, item, d ? std::optional(d->shape) : std::nullopt);
        // An unhandled asset still gets a drawn model, about 0.06 tall: the bounds below are
        // required for that case as well.
        EXPECT_EQ(result.handled, c.handled) << c.assetID;
        EXPECT_DOUBLE_EQ(result.height, c.height) << c.assetID;
        if (c.namedNode) {
            const QString name = QLatin1String(c.namedNode);
            EXPECT_TRUE(model.name == name || model.childNode(name)) << c.assetID;
        }
        const auto box = model.boundingBox();
        ASSERT_TRUE(box) << c.assetID;
        // The reported height is the nominal one. Drawn parts may end up to 0.035 above or below
        // it, but none may reach below the floor by more than rounding.
        EXPECT_NEAR(box->second.y(), c.height, 0.035) << c.assetID;
        EXPECT_GE(box->first.y(), -1e-4) << c.assetID;
    }
}

TEST(Stage3DModelFactory, CocktailKitParts)
{
    Stage3DModels kit;
    Scene3DNode model;
    // No shape is given, so the asset ID by itself has to select the cocktail kit.
    kit.addModel(&model, catalogItem(QStringLiteral("tvl.instrument.cocktail-drum-kit.v1"), {}, {}),
                 std::nullopt);
    // Two drums with two hoops each make the four tori.
    EXPECT_EQ(countShapes(model, Scene3DShape::torus), 4);                 // two hoops per drum
    EXPECT_EQ(countShapes(model, Scene3DShape::cone), 1);                  // the cymbal
    EXPECT_EQ(countShapes(model, Scene3DShape::cylinder), 2 + 4 + 12 + 4); // shells, heads, rods, tripod
    EXPECT_TRUE(near(model.children()[0]->position, {0, 0.53f, 0.1f}));
}

// The stretch divides by the height the model was built to, so a riser
// always ends at its own height, and an unusable height never scales.
TEST(Stage3DModelFactory, RiserModelsStretchFromTheirBuiltHeightToTheRisers)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double riser, built, height, scaleY;
    };
    // The scale is riser over built, so 0.8 over 0.4 gives 2 and 0.6 over 1.2 gives 0.5. If the
    // built height is zero, negative or infinite, or the riser is zero or not a number, the built
    // height comes back unchanged and the scale stays 1.
    const Case cases[] = {
        {0.8, 0.4, 0.8, 2},   {0.4, 0.4, 0.4, 1}, {0.6, 1.2, 0.6, 0.5}, {0.6, 0, 0, 1},
        {0.6, -0.2, -0.2, 1}, {0.6, inf, inf, 1}, {0, 0.5, 0.5, 1},     {nan, 0.5, 0.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.riser << " over " << c.built);
        Scene3DNode model;
        // A bystander: only the child added last may be stretched, and the check at the end of the
        // loop expects this one to keep its scale of 1.
        model.addChild();
        Scene3DNode* last = model.addChild();
        // The built height goes in before the riser's, the reverse of the order in the table.
        const double h = scene3d::stretchRiserModel(&model, c.built, c.riser);
        EXPECT_DOUBLE_EQ(h, c.height);
        EXPECT_FLOAT_EQ(last->scale.y(), float(c.scaleY));
        EXPECT_TRUE(std::isfinite(last->scale.y()) && last->scale.y() > 0);
        EXPECT_FLOAT_EQ(model.children().front()->scale.y(), 1);
    }
    Scene3DNode empty;
    // With no child to stretch, the riser's own height is returned.
    EXPECT_DOUBLE_EQ(scene3d::stretchRiserModel(&empty, 0.5, 0.8), 0.8);
}

TEST(Scene3DNode, TreeSpacesAndBounds)
{
    Scene3DNode root;
    Scene3DNode* a = root.addChild(QStringLiteral("a"));
    a->position = {1, 0, 0};
    // A quarter turn about y carries a's +z axis onto the root's +x. So b, one unit along z inside
    // a, ends up at x = 1 + 1 = 2.
    a->setEulerAngles(0, float(M_PI / 2), 0);
    Scene3DNode* b = a->addChild(QStringLiteral("b"));
    b->position = {0, 0, 1};
    b->scale = {2, 2, 2};
    b->geometry = Scene3DGeometry::makeBox(1, 1, 1, 0, nullptr);
    // A null target stands for the space of the whole tree. The next check goes the other way,
    // from the root's space back to b's origin.
    EXPECT_TRUE(near(b->convertPosition({}, nullptr), {2, 0, 0}));
    EXPECT_TRUE(near(root.convertPosition({2, 0, 0}, b), {}));
    EXPECT_EQ(root.childNode(QStringLiteral("b")), b);
    EXPECT_EQ(root.childNode(QStringLiteral("c")), nullptr);
    // The root itself is not counted.
    EXPECT_EQ(root.descendantCount(), 2);
    const auto box = root.boundingBox();
    ASSERT_TRUE(box);
    // The unit box doubled by b's scale reaches 1 to each side of (2, 0, 0), hence x from 1 to 3.
    EXPECT_TRUE(near(box->first, {1, -1, -1}));
    EXPECT_TRUE(near(box->second, {3, 1, 1}));

    // Ownership passes to the caller, and b goes along with its parent. The raw pointer a stays
    // usable only as long as this holder lives.
    std::unique_ptr<Scene3DNode> removed = a->removeFromParent();
    EXPECT_EQ(removed.get(), a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_TRUE(root.children().empty());
    // A tree without geometry has no bounds at all, which differs from a box of zero size.
    EXPECT_FALSE(root.boundingBox());
}

// Changes the geometry it is given and returns the same one, so pass a freshly made geometry: a
// shared one would change for its other users too.
std::shared_ptr<Scene3DGeometry> chamfered(std::shared_ptr<Scene3DGeometry> g, float chamfer = 0.012f)
{
    g->chamferRadius = chamfer;
    return g;
}

QVector3D positionOf(const scene3d::MeshVertex& v)
{
    return {v.position[0], v.position[1], v.position[2]};
}

TEST(Scene3DMeshes, PrimitivesCoverTheirBounds)
{
    // Covers sharp and chamfered boxes and extrusions; the outline with the point (0.5, 0.4) is
    // concave, so its faces cannot be filled as a simple fan.
    std::vector<std::shared_ptr<Scene3DGeometry>> shapes{
        Scene3DGeometry::makeBox(1, 0.5f, 0.25f, 0.05f, nullptr),
        Scene3DGeometry::makeBox(1, 0.5f, 0.25f, 0, nullptr),
        Scene3DGeometry::makeCylinder(0.3f, 1, nullptr),
        Scene3DGeometry::makeCone(0, 0.4f, 0.6f, nullptr),
        Scene3DGeometry::makeSphere(0.5f, nullptr),
        Scene3DGeometry::makeTorus(0.5f, 0.1f, nullptr),
        Scene3DGeometry::makeCapsule(0.1f, 0.8f, nullptr),
        Scene3DGeometry::makePlane(2, 1, nullptr),
        Scene3DGeometry::makeExtrusion(
            Stage3DModels::polygonPath({{0, 0}, {1, 0}, {1, 1}, {0.5f, 0.4f}, {0, 1}}), 0.2f, nullptr),
        chamfered(Scene3DGeometry::makeExtrusion(
            Stage3DModels::polygonPath({{0, 0}, {1, 0}, {1, 1}, {0.5f, 0.4f}, {0, 1}}), 0.2f, nullptr)),
    };
    for (const auto& g : shapes) {
        const scene3d::Mesh mesh = scene3d::buildMesh(*g);
        ASSERT_FALSE(mesh.indices.empty()) << qPrintable(g->meshKey());
        EXPECT_EQ(mesh.indices.size() % 3, 0u);
        // Starts inside out, so that the first vertex replaces both corners.
        QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (const scene3d::MeshVertex& v : mesh.vertices) {
            const QVector3D p(v.position[0], v.position[1], v.position[2]);
            lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
            hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
            EXPECT_NEAR(QVector3D(v.normal[0], v.normal[1], v.normal[2]).length(), 1, 1e-4);
        }
        // Indices refer to this mesh's own vertices; one past the end would read outside the
        // buffer when drawn.
        for (const std::uint32_t i : mesh.indices)
            EXPECT_LT(i, mesh.vertices.size());
        // The bounds come from the geometry and the extremes from its vertices. Both must agree
        // within 0.001, so a mesh that falls short fails just like one that sticks out.
        const auto [blo, bhi] = g->bounds();
        EXPECT_TRUE(near(lo, blo, 1e-3f)) << qPrintable(g->meshKey());
        EXPECT_TRUE(near(hi, bhi, 1e-3f)) << qPrintable(g->meshKey());
    }
}

// A mesh is the geometry as given, however small: all its sides, and its
// chamfer with the segments asked for.
TEST(Scene3DMeshes, SmallPartsKeepTheirSidesAndChamfers)
{
    // A thin rod: every side of its rim, evenly round.
    struct Round {
        std::shared_ptr<Scene3DGeometry> geometry;
        float radius;
        // Number of distinct directions expected around the rim.
        int sides;
    };
    const Round rounds[] = {{Scene3DGeometry::makeCylinder(0.012f, 0.5f, nullptr), 0.012f, 24},
                            {Scene3DGeometry::makeCylinder(0.05f, 0.5f, nullptr), 0.05f, 24},
                            {Scene3DGeometry::makeCone(0.01f, 0.02f, 0.3f, nullptr), 0.02f, 24}};
    for (const Round& c : rounds) {
        QSet<int> angles; // around y, in tenths of a degree
        const scene3d::Mesh mesh = scene3d::buildMesh(*c.geometry);
        for (const scene3d::MeshVertex& v : mesh.vertices) {
            const QVector3D p = positionOf(v);
            // Keeps only vertices on the rim of the expected radius. This drops cap centres and,
            // for the cone, the narrow end of 0.01.
            if (std::abs(std::hypot(p.x(), p.z()) - c.radius) > 1e-6f) continue;
            // Adding a full turn before the remainder makes negative angles positive: -90 degrees
            // becomes -900 + 3600 = 2700. Vertices repeated at the seam or between cap and side
            // fall on the same number, so the set counts each direction once.
            angles.insert(int(std::lround(std::atan2(p.x(), p.z()) * 1800 / M_PI + 3600)) % 3600);
        }
        EXPECT_EQ(angles.size(), c.sides) << qPrintable(c.geometry->meshKey());
    }

    // A small box with a chamfer of 0.012 and two segments: each rounded
    // edge passes through 45 degrees, and no corner is square.
    const auto box = Scene3DGeometry::makeBox(0.1f, 0.05f, 0.2f, 0.012f, nullptr);
    const scene3d::Mesh boxMesh = scene3d::buildMesh(*box);
    const float r = 0.012f, half = 0.025f;
    // The rounding is centred at (0.038, 0.013). At 45 degrees it moves 0.012 × 0.7071, about
    // 0.0085, along both axes, to roughly (0.0465, 0.0215).
    const QVector3D edgeMiddle(0.05f - r + r * float(M_SQRT1_2), half - r + r * float(M_SQRT1_2), 0);
    bool throughMiddle = false;
    for (const scene3d::MeshVertex& v : boxMesh.vertices) {
        const QVector3D p = positionOf(v);
        // z is dropped, so a vertex anywhere along the edge counts.
        throughMiddle |= near(QVector3D(p.x(), p.y(), 0), edgeMiddle, 1e-5f);
        // A vertex at full width and full height at once would mean that the edge was left square.
        EXPECT_FALSE(std::abs(p.x()) > 0.05f - 1e-6f && std::abs(p.y()) > half - 1e-6f);
    }
    EXPECT_TRUE(throughMiddle);
    // Two segments per rounded edge: three rows along each edge band, so
    // 3 × 3 quads a face.
    EXPECT_EQ(boxMesh.indices.size(), 6u * 9 * 6);

    // An extruded square with a chamfer: its faces drawn in by the chamfer,
    // its sides at the full outline up to the chamfer's depth.
    const auto square = chamfered(Scene3DGeometry::makeExtrusion(
        Stage3DModels::polygonPath({{-0.2, -0.2}, {0.2, -0.2}, {0.2, 0.2}, {-0.2, 0.2}}), 0.1f, nullptr));
    float faceReach = 0, sideDepth = 0;
    for (const scene3d::MeshVertex& v : scene3d::buildMesh(*square).vertices) {
        const QVector3D p = positionOf(v);
        // Vertices on the front or back plane tell how far the faces reach, 0.2 - 0.012 = 0.188.
        // Vertices at full width tell how deep the straight sides go, 0.05 - 0.012 = 0.038.
        if (std::abs(std::abs(p.z()) - 0.05f) < 1e-6f) faceReach = std::max(faceReach, std::abs(p.x()));
        if (std::abs(std::abs(p.x()) - 0.2f) < 1e-6f) sideDepth = std::max(sideDepth, std::abs(p.z()));
    }
    EXPECT_NEAR(faceReach, 0.2f - 0.012f, 1e-5f);
    EXPECT_NEAR(sideDepth, 0.05f - 0.012f, 1e-5f);
}

TEST(Scene3DMeshes, ConcaveOutlinesTriangulateToTheirArea)
{
    struct Case {
        QPolygonF polygon;
        double area;
    };
    // Areas by hand: the notch takes a triangle of 1 out of a square of 4, in either direction
    // round the outline. The L is a 3 × 1 bar with a 1 × 2 bar on top.
    const Case cases[] = {
        {QPolygonF({{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}), 3},         // notch
        {QPolygonF({{0, 2}, {1, 1}, {2, 2}, {2, 0}, {0, 0}}), 3},         // clockwise
        {QPolygonF({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}), 2},         // collinear point
        {QPolygonF({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}), 5}, // L shape
    };
    for (const Case& c : cases) {
        // The result is a flat list of indices into the polygon, three to a triangle.
        const std::vector<std::uint32_t> t = scene3d::triangulate(c.polygon);
        double area = 0;
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            const QPointF a = c.polygon[t[i]], b = c.polygon[t[i + 1]], d = c.polygon[t[i + 2]];
            // Half the absolute cross product, so the winding of a triangle does not matter.
            // Filling the notch would raise the sum above the expected area, and leaving out a
            // triangle would lower it.
            area += std::abs((b.x() - a.x()) * (d.y() - a.y()) - (b.y() - a.y()) * (d.x() - a.x())) / 2;
        }
        EXPECT_NEAR(area, c.area, 1e-9);
    }
}

} // namespace
} // namespace rivora
