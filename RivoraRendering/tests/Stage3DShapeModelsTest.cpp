// Models chosen by shape and identifier: what the factory builds for each
// catalogue symbol, with its height, names and parts, within its footprint.

#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <QRegularExpression>

namespace rivora {
namespace {

using namespace fixtures;
using Shape = BuiltInSymbolShape;

struct Built {
    std::unique_ptr<Scene3DNode> model = std::make_unique<Scene3DNode>();
    Stage3DModelResult result;
};

Built build(Stage3DModels& kit, const QString& assetID)
{
    Built b;
    PlotItem item = catalogItem(assetID, QUuid::createUuid(), {});
    const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(assetID);
    b.result = kit.addModel(b.model.get(), item, d ? std::optional(d->shape) : std::nullopt);
    return b;
}

int countNamed(const Scene3DNode& node, const QRegularExpression& pattern)
{
    int n = 0;
    for (const auto& child : node.children())
        n += (pattern.match(child->name).hasMatch() ? 1 : 0) + countNamed(*child, pattern);
    return n;
}

int countShapes(const Scene3DNode& node, Scene3DShape shape)
{
    int n = node.geometry && node.geometry->shape == shape ? 1 : 0;
    for (const auto& child : node.children())
        n += countShapes(*child, shape);
    return n;
}

TEST(Stage3DShapeModels, ModelsByShapeAndIdentifier)
{
    struct Part {
        const char* pattern; // a regular expression over node names
        int count;
    };
    struct Case {
        const char* assetID;
        bool handled;
        double height;
        const char* modelName; // the model node's own name, or "" for none
        std::vector<Part> parts;
    };
    const std::vector<Case> cases = {
        {"tvl.audio.microphone.v1", true, 1.46, "", {}},        // micStraight
        {"tvl.audio.mic.floor-tom-mic.v1", true, 1.46, "", {}}, // micBoom
        {"tvl.audio.iem.v1", true, 0.16, "", {}},               // inEar: floor box
        {"tvl.audio.wedge.v1", true, 0.43, "", {}},
        {"tvl.backline.guitar-amp.v1", true, 0.89, "", {}},
        {"tvl.backline.bass-amp.v1", true, 0.89, "", {}},
        {"tvl.instrument.drums.v1", true, 1.24, "", {}},
        {"tvl.instrument.keyboard.v1",
         true,
         1.1,
         "",
         {{"^keyboard-body$", 1},
          {"^mount\\.device$", 1},
          {"^mount\\.floor-support$", 1},
          {"^keyboard\\.white-key\\.([0-9]|1[0-9]|2[0-7])$", 28}}},
        {"tvl.instrument.keys.two-tier-keyboard-rig.v1",
         true,
         1.42,
         "instrument.two-tier-keyboard-rig",
         {{"^keyboard\\.rig-floor-stand$", 1},
          {"^keyboard\\.rig-tier-device\\.[01]$", 2},
          {"^keyboard\\.rig\\.upper-arms\\.1$", 1},
          {"^keyboard\\.rig\\.upper-arms\\.", 1},
          {"^keyboard\\.rig\\.arm\\.(left|right)$", 2},
          {"^keyboard\\.rig\\.pad\\.(left|right)\\.[01]$", 4},
          {"^keyboard\\.rig\\.rear-brace\\.(left|right)$", 2},
          {"^keyboard\\.rig\\.upright\\.(left|right)$", 2},
          {"^keyboard\\.white-key\\.", 56}}},
        {"tvl.instrument.keys.three-tier-keyboard-rig.v1",
         true,
         1.74,
         "instrument.three-tier-keyboard-rig",
         {{"^keyboard\\.rig-floor-stand$", 1},
          {"^keyboard\\.rig-tier-device\\.[012]$", 3},
          {"^keyboard\\.rig\\.upper-arms\\.[12]$", 2},
          {"^keyboard\\.rig\\.pad\\.", 8},
          {"^mount\\.floor-support$", 1},
          {"^keyboard\\.white-key\\.", 84}}},
        {"tvl.instrument.keys.sampler.v1", true, 0.17, "instrument.sampler", {}},
        {"tvl.instrument.electric-guitar.v1", true, 1.4, "", {}},
        {"tvl.instrument.acoustic-guitar.v1", true, 1.4, "", {}},
        {"tvl.people.performer.v1", true, 1.75, "", {}},
        {"tvl.people.role.dj.v1", true, 1.75, "", {}},
        {"tvl.staging.riser.v1", true, 0.4, "", {}},
        {"tvl.staging.stool.v1", true, 0.51, "", {}},
        {"tvl.staging.furniture.chair.v1", true, 0.98, "", {}},
        {"tvl.staging.furniture.armchair.v1", false, 0.06, "", {}}, // a chair whose slug is not "chair"
        {"tvl.staging.furniture.small-table.v1", true, 0.79, "", {}},
        {"tvl.backline.rig.drum-rug.v1", false, 0.06, "", {}}, // a table that is a rug
        {"tvl.staging.furniture.music-stand.v1", true, 1.52, "", {}},
        {"tvl.staging.furniture.lectern.v1", false, 0.06, "", {}},
        {"tvl.utility.production.teleprompter.v1", false, 0.06, "", {}},
        {"tvl.backline.rig.laptop-computer.v1", true, 0.62, "", {}},
        {"tvl.instrument.drums.cocktail-drum-kit.v1", true, 1.15, "", {}},
        {"tvl.instrument.dj.dj-controller.v1", true, 0.21, "", {}},
        {"tvl.utility.di.v1", true, 0.16, "", {}},
        {"tvl.utility.power.v1", true, 0.16, "", {}},
        {"0123456789abcdef", false, 0.06, "", {}}, // a custom image
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const Built b = build(kit, QLatin1String(c.assetID));
        EXPECT_EQ(b.result.handled, c.handled) << c.assetID;
        EXPECT_NEAR(b.result.height, c.height, 1e-9) << c.assetID;
        EXPECT_EQ(b.model->name, QLatin1String(c.modelName)) << c.assetID;
        for (const Part& part : c.parts)
            EXPECT_EQ(countNamed(*b.model, QRegularExpression(QLatin1String(part.pattern))), part.count)
                << c.assetID << " " << part.pattern;
    }
}

// Every model of the catalogue stands on y = 0 and keeps within its
// footprint, with a small allowance for chamfers and tube radii.
TEST(Stage3DShapeModels, EveryCatalogueModelStandsInItsFootprint)
{
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn()) {
        Stage3DModels kit;
        const Built b = build(kit, d.id);
        const auto box = b.model->boundingBox();
        ASSERT_TRUE(box) << qPrintable(d.id);
        // The bass drum's hoop, stretched with its oval face, dips 15 mm.
        EXPECT_GE(box->first.y(), -0.015f) << qPrintable(d.id);
        EXPECT_GT(b.result.height, 0) << qPrintable(d.id);
        // A keyboard rig's frame stands behind its keyboards, its uprights
        // at z 0.56 and their braces a little further.
        const float reach = d.id.contains(QLatin1String("keyboard-rig")) ? 0.62f : 0.53f;
        for (const float value : {box->first.x(), box->second.x(), box->first.z(), box->second.z()})
            EXPECT_LE(std::abs(value), reach) << qPrintable(d.id);
    }
}

TEST(Stage3DShapeModels, CountedPartsArePlacedFromTheirIndex)
{
    Stage3DModels kit;
    // Keyboard keys: 28 white, 20 black, the last white key at -0.44 + 27 × 0.032.
    const Built keys = build(kit, QStringLiteral("tvl.instrument.keyboard.v1"));
    const Scene3DNode* last = keys.model->childNode(QStringLiteral("keyboard.white-key.27"));
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->position.x(), float(-0.44 + 27 * 0.032));
    const Scene3DNode* device = keys.model->childNode(QStringLiteral("mount.device"));
    int black = 0;
    for (const auto& part : device->children())
        if (part->geometry && part->geometry->width == 0.018f) ++black;
    EXPECT_EQ(black, 20);

    // Rack: seven panels, the topmost centred at 1.12.
    Scene3DNode rack;
    EXPECT_NEAR(kit.addCabinetModel(&rack, Shape::equipmentRack), 1.39, 1e-12);
    float top = 0;
    int panels = 0;
    for (const auto& part : rack.children())
        if (part->geometry && part->geometry->width == 0.88f && part->geometry->length == 0.018f) {
            ++panels;
            top = std::max(top, part->position.y());
        }
    EXPECT_EQ(panels, 7);
    EXPECT_FLOAT_EQ(top, 1.12f);
    EXPECT_EQ(countShapes(rack, Scene3DShape::torus), 0);

    // Guitar: twelve frets placed from their index.
    Scene3DNode guitar;
    kit.addStringInstrument(&guitar, Shape::electricGuitar, false);
    int frets = 0;
    float lastFret = 0;
    for (const auto& part : guitar.children())
        if (part->geometry && part->geometry->height == 0.004f) {
            ++frets;
            lastFret = std::max(lastFret, part->position.y());
        }
    EXPECT_EQ(frets, 12);
    EXPECT_FLOAT_EQ(lastFret, float(0.68 + 0.045 * 11));
}

TEST(Stage3DShapeModels, CabinetsRisersAndStandsFollowTheirDimensions)
{
    struct Cabinet {
        Shape shape;
        double height;
        int rings;
        float ringRadius;
    };
    const Cabinet cabinets[] = {
        {Shape::frontFill, 0.44, 1, 0.104f}, {Shape::ampHead, 0.44, 1, 0.104f},
        {Shape::guitarAmp, 0.89, 1, 0.221f}, {Shape::speaker, 1.39, 2, 0.24f},
        {Shape::sidefill, 1.39, 2, 0.24f},
    };
    for (const Cabinet& c : cabinets) {
        Stage3DModels kit;
        Scene3DNode node;
        EXPECT_NEAR(kit.addCabinetModel(&node, c.shape), c.height, 1e-12);
        EXPECT_EQ(countShapes(node, Scene3DShape::torus), c.rings);
        for (const auto& part : node.children()) {
            if (part->geometry && part->geometry->shape == Scene3DShape::torus) {
                EXPECT_NEAR(part->geometry->radius, c.ringRadius, 1e-6);
            }
        }
    }

    struct Riser {
        double millimetres, deck, legs, skirt;
    };
    for (const Riser r : {Riser{100, 0.05, 0.05, 0.025}, Riser{400, 0.075, 0.325, 0.0375}}) {
        Stage3DModels kit;
        PlotItem riser = catalogItem(QStringLiteral("tvl.staging.riser.v1"), {}, {});
        riser.riserHeightMillimeters = r.millimetres;
        Scene3DNode node;
        const Stage3DModelResult result = kit.addModel(&node, riser, Shape::riser);
        EXPECT_NEAR(result.height, r.millimetres / 1000, 1e-12);
        EXPECT_NEAR(node.children()[0]->geometry->height, r.deck, 1e-6);
        EXPECT_NEAR(node.children()[1]->geometry->height, r.legs, 1e-6);
        EXPECT_NEAR(node.children().back()->geometry->height, r.skirt, 1e-6);
        EXPECT_NEAR(node.boundingBox()->second.y(), r.millimetres / 1000, 1e-5);
    }

    // A boom stand's microphone is 0.1 higher and 0.44 further toward +z.
    auto micHead = [](Shape shape) {
        Stage3DModels kit;
        Scene3DNode node;
        kit.addModel(&node, PlotItem{}, shape);
        for (const auto& part : node.children())
            if (part->geometry && part->geometry->shape == Scene3DShape::sphere) return part->position;
        return QVector3D();
    };
    const QVector3D straight = micHead(Shape::micStraight);
    const QVector3D boom = micHead(Shape::micBoom);
    EXPECT_NEAR(boom.y() - straight.y(), 0.1, 1e-5);
    EXPECT_NEAR(boom.z() - straight.z(), 0.44, 1e-5);

    // Tripods: micStandTripod on three legs, micStandRoundBase on a disc.
    Stage3DModels kit;
    Scene3DNode tripod, round;
    kit.addModel(&tripod, PlotItem{}, Shape::micStandTripod);
    kit.addModel(&round, PlotItem{}, Shape::micStandRoundBase);
    EXPECT_EQ(countShapes(tripod, Scene3DShape::box), 3);
    EXPECT_EQ(countShapes(round, Scene3DShape::box), 0);
}

TEST(Stage3DShapeModels, DrumKitsShareCymbalsAndStands)
{
    Stage3DModels kit;
    Scene3DNode acoustic, jazz, electronic;
    EXPECT_EQ(kit.addDrumKit(&acoustic, Shape::drumKit), 1.24);
    EXPECT_EQ(kit.addDrumKit(&jazz, Shape::jazzDrumKit), 1.24);
    EXPECT_EQ(kit.addDrumKit(&electronic, Shape::electronicDrums), 1.24);
    EXPECT_EQ(acoustic.descendantCount(), jazz.descendantCount());
    // Five tripods (snare, three cymbals, throne) against four: three feet each.
    auto feet = [](const Scene3DNode& node) {
        int n = 0;
        for (const auto& part : node.children())
            if (part->geometry && part->geometry->shape == Scene3DShape::box &&
                part->geometry->width == 0.045f) {
                ++n;
            }
        return n;
    };
    EXPECT_EQ(feet(acoustic), 15);
    EXPECT_EQ(feet(electronic), 12);
    EXPECT_EQ(countShapes(acoustic, Scene3DShape::cone), 3);
    EXPECT_EQ(countShapes(electronic, Scene3DShape::cone), 3);
    EXPECT_EQ(countShapes(electronic, Scene3DShape::torus), 0); // no shells, no cymbal rings
    EXPECT_EQ(countShapes(acoustic, Scene3DShape::torus), 5 * 2 + 3 * 2);
}

TEST(Stage3DShapeModels, AKeyboardOnATableDropsItsStand)
{
    RivoraProject project = emptyStage(8000, 6000);
    PlotItem& table = project.items.emplace_back(catalogItem(
        QStringLiteral("tvl.staging.furniture.small-table.v1"), project.layers.first().id, {0, 0}));
    const QUuid tableID = table.id;
    PlotItem keyboard =
        catalogItem(QStringLiteral("tvl.instrument.keyboard.v1"), project.layers.first().id, {0, 0});
    keyboard.supportItemID = tableID;
    project.items.append(keyboard);
    PlotItem loose =
        catalogItem(QStringLiteral("tvl.instrument.keyboard.v1"), project.layers.first().id, {2000, 0});
    project.items.append(loose);
    const Stage3DScene scene(project, {});

    const Scene3DNode* mounted = scene.itemNodes().value(keyboard.id);
    EXPECT_NEAR(mounted->position.y(), 0.79, 1e-6);
    EXPECT_EQ(mounted->childNode(QStringLiteral("mount.floor-support")), nullptr);
    EXPECT_NEAR(mounted->childNode(QStringLiteral("mount.device"))->convertPosition({}, mounted).y(), 0,
                1e-5);
    // The marker sits over the device, not over the dropped stand.
    EXPECT_NEAR(scene.labels()[1]->position.y(), 0.79 + (1.1 - 0.91) + 0.18, 1e-5);

    const Scene3DNode* standing = scene.itemNodes().value(loose.id);
    EXPECT_NE(standing->childNode(QStringLiteral("mount.floor-support")), nullptr);
    EXPECT_NEAR(scene.labels()[2]->position.y(), 1.1 + 0.18, 1e-5);
}

} // namespace
} // namespace rivora
