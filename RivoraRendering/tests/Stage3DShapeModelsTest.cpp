// Models chosen by shape and identifier: what the factory builds for each
// catalogue symbol, with its height, names and parts, within its footprint.

#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <QRegularExpression>

#include <QtMath>

#include <functional>
#include <utility>

namespace rivora {
namespace {

using namespace fixtures;
using Shape = BuiltInSymbolShape;

// Each test here follows one path: a factory kit adds a model to an empty root node, and the test
// then walks the finished tree and checks node names, geometry, positions and the reported height.
// Built holds both halves of that outcome, the tree it owns and the factory's answer. Raw node
// pointers taken from the tree, by name or through partsWhere, stay valid only while the owning
// Built or root node lives.
struct Built {
    std::unique_ptr<Scene3DNode> model = std::make_unique<Scene3DNode>();
    Stage3DModelResult result;
};

// Builds one model the way a catalogue item would get it: the descriptor supplies the shape, and
// the item supplies the identifier. An identifier without a descriptor goes in with no shape, so
// the factory has to decide from the identifier alone.
Built build(Stage3DModels& kit, const QString& assetID)
{
    Built b;
    // The second argument is a layer's ID, as the project test at the end shows. A random one is
    // enough here because the factory gets the item alone, with no project to look the layer up
    // in.
    PlotItem item = catalogItem(assetID, QUuid::createUuid(), {});
    const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(assetID);
    // The shape is wrapped in std::optional so that both arms of the conditional have a common
    // type; a bare shape and std::nullopt have none. The factory gets a plain pointer and Built
    // keeps ownership, which moves to the caller on return without the node changing its address.
    b.result = kit.addModel(b.model.get(), item, d ? std::optional(d->shape) : std::nullopt);
    return b;
}

// Counts matching nodes at any depth below the given node, but never the node itself, so a name
// carried by the model's root has to be checked separately. The pattern may match anywhere in a
// name unless it is anchored: "tier" counts every name containing that word, while
// "^di\\.enclosure$" counts only the exact name.
int countNamed(const Scene3DNode& node, const QRegularExpression& pattern)
{
    int n = 0;
    // Each child adds 1 for its own name plus the total from its subtree, so a matching node
    // inside another matching node counts as well. A node without children ends the recursion with
    // 0.
    for (const auto& child : node.children())
        n += (pattern.match(child->name).hasMatch() ? 1 : 0) + countNamed(*child, pattern);
    return n;
}

// Every part below `node` whose geometry matches.
std::vector<const Scene3DNode*> partsWhere(const Scene3DNode& node,
                                           const std::function<bool(const Scene3DGeometry&)>& match)
{
    // Results come in depth-first order, each node ahead of its own descendants. The starting node
    // is left out, as in countNamed, so geometry set directly on a model's root would not be
    // found.
    std::vector<const Scene3DNode*> found;
    for (const auto& child : node.children()) {
        if (child->geometry && match(*child->geometry)) found.push_back(child.get());
        // The search goes on below every child, whether or not it matched or has geometry, because
        // named group nodes can hold the parts that are wanted.
        const std::vector<const Scene3DNode*> below = partsWhere(*child, match);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// The width is compared exactly, without a tolerance, so the argument must be the very float the
// factory stores. That is why the sofa row further down computes 0.67 / 3 - 0.012 in double and
// converts only the result to float.
std::function<bool(const Scene3DGeometry&)> boxOfWidth(float width)
{
    // The width is captured by value because the returned function is stored in the case tables
    // and runs long after this call has ended.
    return [width](const Scene3DGeometry& g) { return g.shape == Scene3DShape::box && g.width == width; };
}

// Serves for any shape described by a radius; the tests use it with cylinders and spheres. Shape
// and radius must both match, exactly, so a sphere and a cylinder of the same radius are never
// mixed up.
std::function<bool(const Scene3DGeometry&)> roundOfRadius(Scene3DShape shape, float radius)
{
    return [shape, radius](const Scene3DGeometry& g) { return g.shape == shape && g.radius == radius; };
}

// Unlike countNamed and partsWhere, this count includes the node it is called on. Nodes without
// geometry add nothing themselves, but their children are still visited.
int countShapes(const Scene3DNode& node, Scene3DShape shape)
{
    int n = node.geometry && node.geometry->shape == shape ? 1 : 0;
    for (const auto& child : node.children())
        n += countShapes(*child, shape);
    return n;
}

// Runs the whole route from identifier to model, so each row fixes which source wins: a catalogue
// profile, a model chosen by identifier or slug, the plain shape, or the fallback plate. A change
// in that order of choice shows up here as a wrong height or a missing part name.
TEST(Stage3DShapeModels, ModelsByShapeAndIdentifier)
{
    // One expectation about names below the model's root. A count of 0 is a real check too: it
    // proves that a part from another variant was not drawn, as with "clamp" on the laptop stand
    // and "tray" on the tablet stand.
    struct Part {
        const char* pattern; // a regular expression over node names
        int count;
    };
    // One identifier with the answer it must get. The parts may be left empty, and then only the
    // flag, the height and the root's name are checked.
    struct Case {
        const char* assetID;
        // False marks the fallback: in the rows below it always goes with the height 0.06 of the
        // plate that stands in for a model.
        bool handled;
        double height;
        const char* modelName; // the model node's own name, or "" for none
        std::vector<Part> parts;
    };
    // The doubled backslash reaches the regular expression as one, which makes the dot literal.
    // Patterns ending in a dot count a whole numbered series: 36 white keys belong to a 61-key
    // keyboard, while the rigs' 56 and 84 come to 28 for each of two and three tiers. Paired
    // patterns pin down indices: on the two-tier rig "upper-arms.1" and "upper-arms." both count
    // 1, so index 1 is the only one and the lowest tier has no upper arms.
    const std::vector<Case> cases = {
        {"tvl.audio.microphone.v1", true, 1.46, "", {}},        // micStraight
        {"tvl.audio.mic.floor-tom-mic.v1", true, 1.46, "", {}}, // micBoom
        {"tvl.audio.iem.v1", true, 0.27, "", {{"^iem\\.beltpack$", 1}}}, // its profile: a bodypack
        {"tvl.audio.wedge.v1", true, 0.43, "", {}},
        {"tvl.backline.guitar-amp.v1", true, 0.56, "", {{"^cabinet\\.grille\\.0$", 1}}}, // combo
        {"tvl.backline.bass-amp.v1", true, 0.66, "", {{"^amplifier\\.control-head$", 1}}},
        {"tvl.instrument.drums.v1", true, 1.24, "", {}},
        // A keyboard with a catalogue profile is the profile's stage
        // keyboard of 61 keys, not the keyboard drawn by shape.
        {"tvl.instrument.keyboard.v1",
         true,
         1.1,
         "",
         {{"^instrument\\.keyboard-61-keys$", 1},
          {"^keyboard-body$", 0},
          {"^keyboard\\.housing$", 1},
          {"^mount\\.device$", 1},
          {"^mount\\.floor-support$", 1},
          {"^keyboard\\.white-key\\.", 36}}},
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
        // The sampler's catalogue profile draws a groovebox.
        {"tvl.instrument.keys.sampler.v1",
         true,
         0.17,
         "",
         {{"^instrument\\.groovebox$", 1}, {"^electronic\\.pad\\.3\\.3$", 1}}},
        {"tvl.instrument.electric-guitar.v1", true, 1.4, "", {}},
        {"tvl.instrument.acoustic-guitar.v1", true, 1.4, "", {}},
        {"tvl.people.performer.v1", true, 1.75, "", {}},
        {"tvl.people.role.dj.v1", true, 1.75, "", {}},
        {"tvl.staging.riser.v1", true, 0.4, "", {}},
        {"tvl.staging.stool.v1", true, 0.5, "", {{"^furniture\\.stool-seat$", 1}}},
        {"tvl.staging.furniture.chair.v1", true, 0.98, "", {}},
        {"tvl.staging.furniture.small-table.v1", true, 0.79, "", {}},
        {"tvl.staging.furniture.music-stand.v1", true, 1.3, "", {{"^accessory\\.music-desk\\.0$", 1}}},
        {"tvl.backline.rig.laptop-computer.v1", true, 0.29, "", {{"^device\\.laptop-display$", 1}}},
        {"tvl.instrument.drums.cocktail-drum-kit.v1", true, 1.15, "", {}},
        // The DJ controller's profile draws the standalone DJ system.
        {"tvl.instrument.dj.dj-controller.v1",
         true,
         0.15,
         "",
         {{"^instrument\\.standalone-dj-system$", 1}, {"^dj-system\\.jog-wheel$", 2}}},
        {"tvl.utility.di.v1", true, 0.095, "", {{"^di\\.enclosure$", 1}}},
        {"tvl.utility.power.v1", true, 0.11, "", {{"^power\\.distribution-box$", 1}}},
        // Rigs, stands, furniture and devices chosen by identifier.
        {"tvl.audio.io.wireless-receiver.v1",
         true,
         0.41,
         "",
         {{"^equipment\\.wireless-receiver$", 1}, {"^receiver\\.enclosure$", 1}}},
        {"tvl.audio.io.wireless-transmitter.v1",
         true,
         0.31,
         "",
         {{"^equipment\\.wireless-transmitter$", 1},
          {"^transmitter\\.bodypack$", 1},
          {"^transmitter\\.belt-clip$", 1}}},
        {"tvl.backline.rig.keyboard-stand-single.v1",
         true,
         0.96,
         "",
         {{"^equipment\\.keyboard-stand-single$", 1}, {"^keyboard-stand\\.tier\\.0$", 1}, {"tier", 1}}},
        {"tvl.backline.rig.keyboard-stand-double.v1",
         true,
         1.26,
         "",
         {{"^keyboard-stand\\.tier\\.[01]$", 2}}},
        {"tvl.backline.rig.keyboard-stand-triple.v1",
         true,
         1.56,
         "",
         {{"^equipment\\.keyboard-stand-triple$", 1}, {"^keyboard-stand\\.tier\\.[012]$", 3}}},
        {"tvl.backline.rig.guitar-stand-single.v1", true, 0.88, "", {{"^guitar-stand\\.slot\\.0$", 1}}},
        {"tvl.backline.rig.cello-stand.v1", true, 1.2, "", {{"^cello-stand\\.cradle$", 1}, {"slot", 0}}},
        {"tvl.backline.rig.saxophone-stand.v1",
         true,
         0.7,
         "",
         {{"^saxophone-stand\\.cradle$", 1}, {"^saxophone-stand\\.bell-cup$", 1}}},
        {"tvl.backline.rig.guitar-stand-triple.v1", true, 0.85, "", {{"^guitar-stand\\.slot\\.[012]$", 3}}},
        {"tvl.backline.rig.guitar-stand-five.v1", true, 0.85, "", {{"^guitar-stand\\.slot\\.[0-4]$", 5}}},
        {"tvl.backline.rig.laptop-stand.v1",
         true,
         1.27,
         "",
         {{"^laptop-stand\\.ventilated-tray$", 1}, {"clamp", 0}}},
        {"tvl.backline.rig.tablet-stand.v1",
         true,
         1.47,
         "",
         {{"^tablet-stand\\.empty-clamp$", 1}, {"tray", 0}}},
        {"tvl.backline.rig.amp-stand.v1", true, 0.82, "", {{"^equipment\\.amp-stand$", 1}}},
        {"tvl.backline.rig.drum-hardware-case.v1", true, 0.61, "", {{"^hardware-case\\.trunk$", 1}}},
        {"tvl.backline.rig.guitar-boat.v1", true, 1.35, "", {{"^boat\\.slot\\.[0-3]$", 4}}},
        {"tvl.backline.rig.bass-boat.v1", true, 1.59, "", {{"^boat\\.slot\\.[0-2]$", 3}}},
        {"tvl.backline.rig.drum-rug.v1", true, 0.02, "", {{"^staging\\.rug$", 1}}},
        {"tvl.backline.rig.drum-shield.v1", true, 1.69, "", {{"^staging\\.shield-panel\\.[0-5]$", 6}}},
        {"tvl.backline.rig.instrument-workstation.v1",
         true,
         1.26,
         "",
         {{"^workstation\\.(pedal-shelf|rack-bay|mixer|laptop-tray)$", 4}}},
        {"tvl.staging.furniture.piano-bench.v1", true, 0.58, "", {{"^piano-bench\\.cushion$", 1}}},
        {"tvl.staging.furniture.armchair.v1", true, 0.86, "", {{"^armchair\\.seat\\.0$", 1}, {"seat", 1}}},
        {"tvl.staging.furniture.sofa.v1", true, 0.86, "", {{"^sofa\\.seat\\.[012]$", 3}, {"seat", 3}}},
        {"tvl.staging.furniture.lectern.v1",
         true,
         1.2,
         "",
         {{"^lectern\\.column$", 1}, {"^lectern\\.reading-surface$", 1}}},
        {"tvl.staging.furniture.wardrobe-rack.v1", true, 1.72, "", {{"^wardrobe-rack\\.hanger\\.[0-4]$", 5}}},
        {"tvl.utility.production.teleprompter.v1",
         true,
         1.52,
         "",
         {{"^equipment\\.teleprompter$", 1},
          {"^teleprompter\\.(monitor|beam-splitter|hood)$", 3},
          {"^mount\\.", 0}}},
        // Strings chosen by slug, each under its instrument node.
        {"tvl.instrument.strings.harp.v1", true, 1.76, "", {{"^instrument\\.harp$", 1}}},
        {"tvl.instrument.strings.lap-steel.v1", true, 0.16, "", {{"^instrument\\.lap-steel$", 1}}},
        {"tvl.instrument.strings.pedal-steel.v1", true, 0.89, "", {{"^instrument\\.pedal-steel$", 1}}},
        {"tvl.instrument.strings.violin.v1", true, 0.65, "", {{"^instrument\\.violin$", 1}}},
        {"tvl.instrument.strings.viola.v1", true, 0.65, "", {{"^instrument\\.viola$", 1}}},
        {"tvl.instrument.strings.electric-violin.v1",
         true,
         0.65,
         "",
         {{"^instrument\\.electric-violin$", 1}}},
        {"tvl.instrument.strings.cello.v1", true, 1.25, "", {{"^instrument\\.cello$", 1}}},
        {"tvl.instrument.strings.electric-cello.v1", true, 1.25, "", {{"^instrument\\.electric-cello$", 1}}},
        {"tvl.instrument.strings.upright-bass.v1", true, 1.85, "", {{"^instrument\\.upright-bass$", 1}}},
        {"tvl.instrument.strings.electric-upright-bass.v1",
         true,
         1.85,
         "",
         {{"^instrument\\.electric-upright-bass$", 1}}},
        {"tvl.instrument.strings.ukulele.v1", true, 0.77, "", {{"^instrument\\.ukulele$", 1}}},
        {"tvl.instrument.strings.dobro.v1", true, 1.4, "", {{"^instrument\\.dobro$", 1}}},
        {"tvl.instrument.strings.resonator-guitar.v1",
         true,
         1.4,
         "",
         {{"^instrument\\.resonator-guitar$", 1}}},
        {"tvl.instrument.strings.banjo.v1", true, 1.05, "", {{"^instrument\\.banjo$", 1}}},
        {"tvl.instrument.strings.oud.v1", true, 1.05, "", {{"^instrument\\.oud$", 1}}},
        {"tvl.instrument.strings.mandolin.v1", true, 0.7, "", {{"^instrument\\.mandolin$", 1}}},
        {"tvl.instrument.strings.bouzouki.v1", true, 1.05, "", {{"^instrument\\.bouzouki$", 1}}},
        {"tvl.instrument.strings.sitar.v1", true, 1.3, "", {{"^instrument\\.sitar$", 1}}},
        // A guitar under the strings prefix is drawn from its catalogue profile.
        {"tvl.instrument.strings.acoustic-guitar.v1",
         true,
         1.4,
         "",
         {{"^instrument\\.acoustic-guitar$", 1}, {"^guitar\\.acoustic-body$", 1}}},
        // An unknown strings slug: no instrument node, and the plate.
        {"tvl.instrument.strings.zither.v1", false, 0.06, "", {{"^instrument\\.", 0}}},
        // Winds: the model node itself carries the instrument's name.
        {"tvl.instrument.wind.soprano-saxophone.v1", true, 0.65, "instrument.soprano-saxophone", {}},
        {"tvl.instrument.wind.alto-saxophone.v1", true, 0.65, "instrument.alto-saxophone", {}},
        {"tvl.instrument.wind.tenor-saxophone.v1", true, 0.82, "instrument.tenor-saxophone", {}},
        {"tvl.instrument.wind.baritone-saxophone.v1", true, 1.05, "instrument.baritone-saxophone", {}},
        // Winds with a catalogue profile are drawn from it, under a node of their own.
        {"tvl.instrument.wind.trumpet.v1",
         true,
         0.38,
         "",
         {{"^instrument\\.trumpet$", 1}, {"^wind\\.valve\\.", 3}}},
        {"tvl.instrument.wind.trombone.v1",
         true,
         0.38,
         "",
         {{"^instrument\\.trombone$", 1}, {"^trombone\\.slide\\.", 4}}},
        {"tvl.instrument.wind.french-horn.v1", true, 0.68, "instrument.french-horn", {}},
        {"tvl.instrument.wind.tuba.v1",
         true,
         1.1,
         "",
         {{"^instrument\\.tuba$", 1}, {"^wind\\.upright-bell$", 1}}},
        {"tvl.instrument.wind.harmonica.v1", true, 0.11, "instrument.harmonica", {}},
        {"tvl.instrument.wind.melodica.v1", true, 0.11, "instrument.melodica", {}},
        {"tvl.instrument.wind.ewi-controller.v1",
         true,
         0.7,
         "",
         {{"^instrument\\.ewi-controller$", 1}, {"^ewi\\.touch-key\\.", 8}}},
        {"tvl.instrument.wind.bagpipes.v1", true, 1.2, "instrument.bagpipes", {}},
        {"tvl.instrument.wind.flute.v1",
         true,
         0.82,
         "",
         {{"^instrument\\.flute$", 1}, {"^wind\\.key\\.", 11}}},
        {"tvl.instrument.wind.piccolo.v1", true, 0.45, "instrument.piccolo", {}},
        {"tvl.instrument.wind.clarinet.v1", true, 0.82, "instrument.clarinet", {}},
        {"tvl.instrument.wind.bass-clarinet.v1", true, 0.82, "instrument.bass-clarinet", {}},
        {"tvl.instrument.wind.oboe.v1", true, 0.82, "instrument.oboe", {}},
        {"tvl.instrument.wind.bassoon.v1",
         true,
         1.35,
         "",
         {{"^instrument\\.bassoon$", 1}, {"^bassoon\\.key\\.", 21}}},
        {"tvl.instrument.wind.recorder.v1", true, 0.82, "instrument.recorder", {}},
        {"tvl.instrument.wind.didgeridoo.v1", true, 1.35, "instrument.didgeridoo", {}},
        // An unknown wind slug keeps the name but gets the plate.
        {"tvl.instrument.wind.shakuhachi.v1", false, 0.06, "instrument.shakuhachi", {}},
        // Percussion chosen by slug.
        {"tvl.instrument.drums.cajon.v1",
         true,
         0.5,
         "instrument.cajon",
         {{"^cajon\\.(body|tapa|sound-hole)$", 3}}},
        {"tvl.instrument.drums.congas-pair.v1", true, 0.85, "instrument.congas-pair", {}},
        {"tvl.instrument.drums.djembe.v1", true, 0.65, "instrument.djembe", {}},
        {"tvl.instrument.drums.bongos.v1", true, 0.31, "instrument.bongos", {}},
        {"tvl.instrument.percussion.tabla-pair.v1", true, 0.31, "instrument.tabla-pair", {}},
        {"tvl.instrument.drums.snare-drum.v1", true, 0.74, "instrument.snare-drum", {}},
        {"tvl.instrument.drums.floor-tom.v1", true, 0.87, "instrument.floor-tom", {}},
        {"tvl.instrument.drums.rack-tom-pair.v1", true, 0.80, "instrument.rack-tom-pair", {}},
        {"tvl.instrument.drums.timbales.v1", true, 0.74, "instrument.timbales", {}},
        {"tvl.instrument.drums.concert-bass-drum.v1", true, 1.44, "instrument.concert-bass-drum", {}},
        {"tvl.instrument.drums.timpani-pair.v1", true, 0.88, "instrument.timpani-pair", {}},
        {"tvl.instrument.drums.timpani-set.v1", true, 0.88, "instrument.timpani-set", {}},
        {"tvl.instrument.drums.vibraphone.v1", true, 1.01, "instrument.vibraphone", {}},
        {"tvl.instrument.drums.marimba.v1", true, 1.01, "instrument.marimba", {}},
        {"tvl.instrument.drums.glockenspiel.v1", true, 0.84, "instrument.glockenspiel", {}},
        {"tvl.instrument.percussion.xylophone.v1", true, 1.01, "instrument.xylophone", {}},
        {"tvl.instrument.drums.tubular-bells.v1", true, 1.83, "instrument.tubular-bells", {}},
        {"tvl.instrument.percussion.gong.v1", true, 1.83, "instrument.gong", {}},
        // The tambourine's profile draws a riq: a frame drum with jingles.
        {"tvl.instrument.percussion.tambourine.v1",
         true,
         0.1,
         "",
         {{"^instrument\\.riq$", 1}, {"^frame-drum\\.jingle\\.", 12}}},
        {"tvl.instrument.percussion.handpan.v1", true, 0.32, "instrument.handpan", {}},
        {"tvl.instrument.percussion.steel-pan.v1", true, 1.02, "instrument.steel-pan", {}},
        // The accordion family.
        {"tvl.instrument.keys.accordion.v1",
         true,
         0.54,
         "",
         {{"^instrument\\.accordion$", 1}, {"^accordion\\.button$", 50}}},
        {"tvl.instrument.keys.keytar.v1", true, 0.16, "instrument.keytar", {}},
        {"tvl.instrument.keys.harmonium.v1", true, 0.38, "instrument.harmonium", {}},
        {"tvl.instrument.keys.celesta.v1", true, 0.97, "instrument.celesta", {}},
        {"0123456789abcdef", false, 0.06, "", {}}, // a custom image
    };
    for (const Case& c : cases) {
        // A new kit for each row keeps the rows independent, so no result can depend on which
        // models were built earlier in the table.
        Stage3DModels kit;
        const Built b = build(kit, QLatin1String(c.assetID));
        // These are EXPECT checks so that one wrong row does not hide the ones after it; the
        // streamed identifier tells which row failed.
        EXPECT_EQ(b.result.handled, c.handled) << c.assetID;
        // The tolerance is far below float precision near 1, about 1e-7. The reported height
        // therefore has to stay a double all the way; passing it through a float would break most
        // of these rows.
        EXPECT_NEAR(b.result.height, c.height, 1e-9) << c.assetID;
        // An expected "" also accepts a name that was never set, since Qt treats a null string and
        // an empty one as equal. It still fails when a model names its root although the row says
        // the name belongs on a node below.
        EXPECT_EQ(b.model->name, QLatin1String(c.modelName)) << c.assetID;
        // The root is not part of these counts. Winds drawn by slug therefore state their name in
        // modelName, while those drawn from a profile state it as a pattern for a child node.
        for (const Part& part : c.parts)
            EXPECT_EQ(countNamed(*b.model, QRegularExpression(QLatin1String(part.pattern))), part.count)
                << c.assetID << " " << part.pattern;
    }
}

// Every model of the catalogue stands on y = 0 and keeps within its
// footprint, with a small allowance for chamfers and tube radii.
TEST(Stage3DShapeModels, EveryCatalogueModelStandsInItsFootprint)
{
    // Goes through the catalogue itself and not through a list kept here, so a newly added symbol
    // is held to these limits without any change to the test.
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn()) {
        Stage3DModels kit;
        const Built b = build(kit, d.id);
        const auto box = b.model->boundingBox();
        // The box is optional and is dereferenced below, so a model without any extent has to stop
        // here. ASSERT ends the whole test, so symbols later in the catalogue are then not
        // checked.
        ASSERT_TRUE(box) << qPrintable(d.id);
        // The bass drum's hoop, stretched with its oval face, dips 15 mm.
        // Round bodies drawn about their centre sink a little further: the
        // concert bass drum's oval face and hoop, the banjo's rim, the oud's
        // deeper bowl.
        const QHash<QString, float> sinks = {
            {QStringLiteral("concert-bass-drum"), 0.05f},
            {QStringLiteral("banjo"), 0.03f},
            {QStringLiteral("oud"), 0.06f},
        };
        // The table is keyed by slug, and a slug not listed gets the general 15 mm. The limit is
        // the negated value: the banjo may reach down to y = -0.03, but a model that falls back to
        // the default fails below -0.015.
        EXPECT_GE(box->first.y(), -sinks.value(Stage3DModels::assetSlug(d.id), 0.015f)) << qPrintable(d.id);
        EXPECT_GT(b.result.height, 0) << qPrintable(d.id);
        // A keyboard rig's frame stands behind its keyboards, its uprights
        // at z 0.56 and their braces a little further; the triple keyboard
        // stand's top tier sits 0.2 further back, its arms reaching -0.55.
        // A seated figure's shoes reach 0.55 to the front.
        const std::optional<StageSymbolProfile> profile = StageCatalogExpansion::profile(d.id);
        // A symbol without a profile is not a figure; the check for presence must come first
        // because the family is read through the optional.
        const bool figure = profile && profile->family == QLatin1String("equipment.person");
        // The first condition that holds decides. The || binds tighter than the ?:, so seated
        // figures and the triple keyboard stand share the limit 0.56, and everything that is
        // neither a rig nor one of these gets 0.53.
        const float reach = d.id.contains(QLatin1String("keyboard-rig"))                      ? 0.62f
                            : d.id.contains(QLatin1String("keyboard-stand-triple")) || figure ? 0.56f
                                                                                              : 0.53f;
        // Both ends of the box are tested on x and z through their absolute value, so a model has
        // to keep within the same distance of the origin on all four sides. Height has no upper
        // limit here.
        for (const float value : {box->first.x(), box->second.x(), box->first.z(), box->second.z()})
            EXPECT_LE(std::abs(value), reach) << qPrintable(d.id);
    }
}

// Calls the builder methods directly and so bypasses the catalogue. This matters for the keyboard:
// through its identifier it would come out as the profile's 61-key instrument, not the 48 keys
// counted here.
TEST(Stage3DShapeModels, CountedPartsArePlacedFromTheirIndex)
{
    Stage3DModels kit;
    // Keyboard keys of the keyboard drawn by shape: 28 white, 20 black, the
    // last white key at -0.44 + 27 × 0.032.
    Scene3DNode keys;
    EXPECT_NEAR(kit.addKeyboardModel(&keys, Shape::keyboard), 1.1, 1e-9);
    // Indices start at 0, so key 27 is the twenty-eighth and last white one.
    const Scene3DNode* last = keys.childNode(QStringLiteral("keyboard.white-key.27"));
    // ASSERT and not EXPECT, because the next check reads through the pointer.
    ASSERT_NE(last, nullptr);
    // The expected place is -0.44 + 0.864 = 0.424. It is worked out in double and converted once,
    // which keeps it within the few units of rounding that EXPECT_FLOAT_EQ allows.
    EXPECT_FLOAT_EQ(last->position.x(), float(-0.44 + 27 * 0.032));
    const Scene3DNode* device = keys.childNode(QStringLiteral("mount.device"));
    int black = 0;
    // Black keys are recognised by their exact width of 0.018 and looked for only directly under
    // the device node. Another direct part of that width would be counted as a key, and keys moved
    // into a group of their own would be missed.
    for (const auto& part : device->children())
        if (part->geometry && part->geometry->width == 0.018f) ++black;
    EXPECT_EQ(black, 20);

    // Rack: seven panels, the topmost centred at 1.12.
    Scene3DNode rack;
    EXPECT_NEAR(kit.addCabinetModel(&rack, Shape::equipmentRack), 1.39, 1e-12);
    // Starting from 0 is enough because the panels lie above the floor. If none were found, top
    // would stay 0 and fail against 1.12.
    float top = 0;
    int panels = 0;
    // Panels are told apart by width and length together, so a change to either size in the rack
    // model empties this count and needs the same change here.
    for (const auto& part : rack.children())
        if (part->geometry && part->geometry->width == 0.88f && part->geometry->length == 0.018f) {
            ++panels;
            top = std::max(top, part->position.y());
        }
    EXPECT_EQ(panels, 7);
    EXPECT_FLOAT_EQ(top, 1.12f);
    // The rack comes from the same method as the speakers and amplifiers, but must not get the
    // torus rings those have.
    EXPECT_EQ(countShapes(rack, Scene3DShape::torus), 0);

    // Guitar: twelve frets placed from their index.
    Scene3DNode guitar;
    kit.addStringInstrument(&guitar, Shape::electricGuitar, false);
    int frets = 0;
    float lastFret = 0;
    // A fret is any direct part exactly 0.004 high. Twelve frets have indices 0 to 11, which puts
    // the highest at 0.68 + 0.045 × 11 = 1.175.
    for (const auto& part : guitar.children())
        if (part->geometry && part->geometry->height == 0.004f) {
            ++frets;
            lastFret = std::max(lastFret, part->position.y());
        }
    EXPECT_EQ(frets, 12);
    EXPECT_FLOAT_EQ(lastFret, float(0.68 + 0.045 * 11));
}

// Counted parts of the slug and identifier models: their number and where
// the last one lies, computed from the index.
TEST(Stage3DShapeModels, CountedSlugModelPartsFollowTheirIndex)
{
    // Describes a group of parts by geometry and not by name, with the number expected and, if an
    // axis is given, where the outermost one lies. Count and last position together catch both a
    // wrong number of steps and a wrong spacing.
    struct Case {
        const char* assetID;
        std::function<bool(const Scene3DGeometry&)> match;
        int count;
        int axis;         // 0 x, 1 y, 2 z of the last part's position; -1 none
        double lastValue; // that coordinate of the part furthest along it
    };
    // Positions written as sums keep the start, the step and the last index visible: 14 fret marks
    // end at -0.36 + 0.052 × 13 = 0.316. Seats share a width of 0.67, so the middle of the sofa's
    // third seat is 0.67 / 3 × 2.5 - 0.335, about 0.223, and the armchair's single seat lands on
    // 0. The bassoon has 21 keys but only reaches step 11, so its keys do not each have a height
    // of their own. Rows with count 0 prove that a variant lacks a part.
    const Case cases[] = {
        // Steel guitar from its profile: six strings up to z 0.12, fourteen
        // fret marks, the last at x 0.316.
        {"tvl.instrument.strings.lap-steel.v1", roundOfRadius(Scene3DShape::cylinder, 0.002f), 6, 2, 0.12},
        {"tvl.instrument.strings.lap-steel.v1", boxOfWidth(0.004f), 14, 0, -0.36 + 0.052 * 13},
        {"tvl.instrument.strings.sitar.v1", boxOfWidth(0.045f), 10, 1, 0.65 + 0.065 * 9}, // side pegs
        {"tvl.instrument.strings.harp.v1", roundOfRadius(Scene3DShape::cylinder, 0.0015f), 32, -1, 0},
        {"tvl.instrument.strings.cello.v1", roundOfRadius(Scene3DShape::cylinder, 0.011f), 1, -1,
         0}, // end pin
        {"tvl.instrument.strings.viola.v1", roundOfRadius(Scene3DShape::cylinder, 0.01f), 0, -1, 0},
        // The dobro's profile draws a resonator guitar: seven slats up to 0.46.
        {"tvl.instrument.strings.dobro.v1", boxOfWidth(0.25f), 7, 1, 0.46},
        {"tvl.instrument.strings.ukulele.v1", boxOfWidth(0.24f), 0, -1, 0},
        // Saxophone keys 0.28 … 0.76; woodwind keys by body length.
        {"tvl.instrument.wind.alto-saxophone.v1", roundOfRadius(Scene3DShape::sphere, 0.028f), 7, 1, 0.76},
        {"tvl.instrument.wind.piccolo.v1", roundOfRadius(Scene3DShape::sphere, 0.019f), 2, 1, 0.21},
        {"tvl.instrument.wind.clarinet.v1", roundOfRadius(Scene3DShape::sphere, 0.019f), 8, 1, 0.63},
        {"tvl.instrument.wind.bassoon.v1", roundOfRadius(Scene3DShape::cylinder, 0.014f), 21, 1,
         0.25 + 0.07 * 11},
        {"tvl.instrument.wind.bassoon.v1", roundOfRadius(Scene3DShape::cylinder, 0.009f), 3, -1, 0}, // bocal
        {"tvl.instrument.wind.bass-clarinet.v1", roundOfRadius(Scene3DShape::cylinder, 0.015f), 2, -1, 0},
        {"tvl.instrument.wind.didgeridoo.v1", roundOfRadius(Scene3DShape::cylinder, 0.015f), 0, -1, 0},
        {"tvl.instrument.wind.flute.v1",
         [](const Scene3DGeometry& g) { return g.shape == Scene3DShape::cone; }, 0, -1, 0},
        {"tvl.instrument.wind.trumpet.v1", // valve casings
         [](const Scene3DGeometry& g) {
             // Radius alone does not decide here: a casing must also be 0.18 high, so cylinders of
             // the same radius but another length stay out of the count.
             return g.shape == Scene3DShape::cylinder && g.radius == 0.023f && g.height == 0.18f;
         },
         3, 2, 0.11},
        {"tvl.instrument.wind.trombone.v1", roundOfRadius(Scene3DShape::cylinder, 0.02f), 4, -1, 0}, // slide
        {"tvl.instrument.wind.melodica.v1", boxOfWidth(0.04f), 12, 0, -0.38 + 0.065 * 11},
        // Percussion.
        {"tvl.instrument.drums.marimba.v1", boxOfWidth(0.042f), 18 + 13, -1, 0},
        {"tvl.instrument.drums.marimba.v1", roundOfRadius(Scene3DShape::cylinder, 0.015f), 18, 0, 0.4},
        {"tvl.instrument.percussion.xylophone.v1", roundOfRadius(Scene3DShape::cylinder, 0.015f), 0, -1, 0},
        {"tvl.instrument.drums.timpani-set.v1",
         [](const Scene3DGeometry& g) { return g.shape == Scene3DShape::cone; }, 4, 0, 0.375},
        {"tvl.instrument.drums.tubular-bells.v1", roundOfRadius(Scene3DShape::cylinder, 0.025f), 12, 0, 0.39},
        {"tvl.instrument.drums.djembe.v1", roundOfRadius(Scene3DShape::cylinder, 0.008f), 12, -1, 0},
        {"tvl.instrument.percussion.tambourine.v1", roundOfRadius(Scene3DShape::cylinder, 0.052f), 12, -1, 0},
        {"tvl.instrument.percussion.steel-pan.v1", roundOfRadius(Scene3DShape::cylinder, 0.07f), 8, -1, 0},
        {"tvl.instrument.drums.cajon.v1", roundOfRadius(Scene3DShape::cylinder, 0.009f), 6, -1, 0},
        // Accordion family.
        {"tvl.instrument.keys.accordion.v1", boxOfWidth(0.014f), 11, 0, 0.19}, // bellows folds
        {"tvl.instrument.keys.accordion.v1", roundOfRadius(Scene3DShape::cylinder, 0.012f), 50, 1,
         0.6}, // buttons
        {"tvl.instrument.keys.keytar.v1", boxOfWidth(0.032f), 18, 0, -0.42 + 0.035 * 17},
        {"tvl.instrument.keys.harmonium.v1", boxOfWidth(0.82f), 7, 2, 0.39},
        {"tvl.instrument.keys.harmonium.v1", boxOfWidth(0.045f), 0, -1, 0},
        {"tvl.instrument.keys.celesta.v1", boxOfWidth(0.045f), 4, -1, 0},
        {"tvl.instrument.keys.celesta.v1", boxOfWidth(0.82f), 0, -1, 0},
        {"tvl.instrument.keys.celesta.v1", boxOfWidth(0.033f), 25, 1, 0.92},
        // Rigs and furniture.
        {"tvl.staging.furniture.wardrobe-rack.v1", roundOfRadius(Scene3DShape::cylinder, 0.011f), 7, 2, 0.33},
        {"tvl.staging.furniture.sofa.v1", boxOfWidth(float(0.67 / 3 - 0.012)), 6, 0, 0.67 / 3 * 2.5 - 0.335},
        {"tvl.staging.furniture.armchair.v1", boxOfWidth(float(0.67 - 0.012)), 2, 0, 0},
        {"tvl.backline.rig.keyboard-stand-single.v1", roundOfRadius(Scene3DShape::cylinder, 0.024f), 1, -1,
         0},
        {"tvl.backline.rig.keyboard-stand-double.v1", roundOfRadius(Scene3DShape::cylinder, 0.024f), 3, -1,
         0},
        {"tvl.backline.rig.guitar-stand-five.v1", boxOfWidth(0.025f), 10, 0, 0.35 + 0.055},
        // Drum shield: six open panels of four frame rods each.
        {"tvl.backline.rig.drum-shield.v1", roundOfRadius(Scene3DShape::cylinder, 0.006f), 24, -1, 0},
    };
    for (const Case& c : cases) {
        Stage3DModels kit;
        const Built b = build(kit, QLatin1String(c.assetID));
        // The pointers refer into the tree owned by b, so they must not be kept beyond this pass
        // of the loop.
        const std::vector<const Scene3DNode*> parts = partsWhere(*b.model, c.match);
        EXPECT_EQ(int(parts.size()), c.count) << c.assetID;
        // Without an axis only the number matters. With no parts there is nothing to measure, and
        // going on would compare the starting value -1e9 and add a second, misleading failure to
        // the count's own.
        if (c.axis < 0 || parts.empty()) continue;
        // Starts far below any real coordinate, so the greatest one is found even when all parts
        // lie on the negative side.
        float last = -1e9f;
        // Compares the position stored on each part, with no conversion to the root's coordinates.
        // Moving parts under a group node with an offset would change these numbers although the
        // model looks the same.
        for (const Scene3DNode* part : parts)
            last = std::max(last, part->position[c.axis]);
        // Positions are floats while the expected value is computed in double, hence a wider
        // tolerance than the one used for heights.
        EXPECT_NEAR(last, c.lastValue, 1e-5) << c.assetID;
    }
    // Instruments whose catalogue profile now draws them keep their models
    // by slug for the items that have none.
    struct SlugCase {
        // The slug methods have different names and return types, so each row carries a small
        // function that calls the right one and checks its answer where there is one to check.
        std::function<void(Stage3DModels&, Scene3DNode*, const QString&)> build;
        const char* slug;
        std::function<bool(const Scene3DGeometry&)> match;
        int count;
        int axis;
        double lastValue;
    };
    // ASSERT only returns from the function it stands in, and that function must return void.
    // Inside this lambda it ends the call and not the test, so a refused slug fails here and then
    // again at the part count.
    const auto strings = [](Stage3DModels& k, Scene3DNode* n, const QString& slug) {
        ASSERT_TRUE(k.addStringsModel(n, slug));
    };
    const auto wind = [](Stage3DModels& k, Scene3DNode* n, const QString& slug) {
        ASSERT_TRUE(k.addWindModelBySlug(n, slug));
    };
    // Has no check of its own: if the slug drew nothing, the counts of folds, keys and buttons
    // would fail.
    const auto accordion = [](Stage3DModels& k, Scene3DNode* n, const QString& slug) {
        k.addKeyboardFamilyModel(n, slug);
    };
    // The numbers differ on purpose from the rows above for the same instruments, which shows that
    // two separate models exist: by slug the harp has 22 strings against 32 from the profile, and
    // the tambourine 16 discs against 12. The topmost accordion key lies at 0.06 + 0.032 × 13 =
    // 0.476.
    const SlugCase slugCases[] = {
        // Steel guitar: six strings, fifteen fret marks, the last at 0.37.
        {strings, "lap-steel", roundOfRadius(Scene3DShape::cylinder, 0.002f), 6, 2, 0.1},
        {strings, "lap-steel", boxOfWidth(0.004f), 15, 0, 0.37},
        {strings, "sitar", boxOfWidth(0.11f), 8, 1, 1.02},
        {strings, "harp", roundOfRadius(Scene3DShape::cylinder, 0.0018f), 22, -1, 0},
        {strings, "cello", roundOfRadius(Scene3DShape::cylinder, 0.01f), 1, -1, 0}, // end pin
        {wind, "bassoon", roundOfRadius(Scene3DShape::sphere, 0.019f), 15, 1, 1.12},
        {wind, "bassoon", roundOfRadius(Scene3DShape::cylinder, 0.015f), 2, -1, 0}, // crook
        {wind, "trumpet", roundOfRadius(Scene3DShape::cylinder, 0.018f), 3, 2, 0.12},
        {wind, "trombone", roundOfRadius(Scene3DShape::cylinder, 0.018f), 3, -1, 0}, // slide
        {[](Stage3DModels& k, Scene3DNode* n, const QString& slug) {
             // The percussion method answers with a result and not an optional, because even an
             // unknown slug gives it something to lay down, the plate. The handled flag is what
             // separates the two outcomes.
             EXPECT_TRUE(k.addPercussionModelBySlug(n, slug).handled);
         },
         "tambourine", roundOfRadius(Scene3DShape::cylinder, 0.06f), 16, -1, 0},
        {accordion, "accordion", boxOfWidth(0.018f), 12, 0, 0.22},
        {accordion, "accordion", boxOfWidth(0.19f), 14, 1, 0.06 + 0.032 * 13},
        {accordion, "accordion", roundOfRadius(Scene3DShape::sphere, 0.013f), 21, 1, 0.41},
    };
    // Here the node is filled without addModel, so no descriptor or profile has a say and only the
    // slug decides what is drawn.
    for (const SlugCase& c : slugCases) {
        Stage3DModels slugKit;
        Scene3DNode node;
        c.build(slugKit, &node, QLatin1String(c.slug));
        const std::vector<const Scene3DNode*> parts = partsWhere(node, c.match);
        EXPECT_EQ(int(parts.size()), c.count) << c.slug;
        if (c.axis < 0 || parts.empty()) continue;
        float last = -1e9f;
        for (const Scene3DNode* part : parts)
            last = std::max(last, part->position[c.axis]);
        EXPECT_NEAR(last, c.lastValue, 1e-5) << c.slug;
    }

    // The dobro drawn by slug keeps its four cover slats.
    Stage3DModels kit;
    Scene3DNode dobro;
    ASSERT_TRUE(kit.addStringsModel(&dobro, QStringLiteral("dobro")));
    // The width of 0.24 sets these apart from the profile's resonator guitar, whose seven slats
    // are 0.25 wide.
    const std::vector<const Scene3DNode*> slats = partsWhere(dobro, boxOfWidth(0.24f));
    ASSERT_EQ(slats.size(), 4u);
    float top = -1e9f;
    for (const Scene3DNode* slat : slats)
        top = std::max(top, slat->position.y());
    EXPECT_NEAR(top, 0.47, 1e-5);
}

// Fixes how each lookup turns down a name it does not know. They differ: percussion still names
// the node and lays a plate, while strings and whole identifiers return nothing and leave no
// children, so the node can still be filled in another way.
TEST(Stage3DShapeModels, SlugModelsAnswerOnlyExactSlugs)
{
    Stage3DModels kit;
    // Percussion: a near miss keeps the name and lays the plate.
    Scene3DNode cajon;
    // Slugs are case-sensitive, so a capital letter is enough to miss. The expected value stands
    // in parentheses because the macro would otherwise split its braces at the comma.
    EXPECT_EQ(kit.addPercussionModelBySlug(&cajon, QStringLiteral("Cajon")),
              (Stage3DModelResult{false, 0.06}));
    // The name is made from the slug as given, with its capital letter, and does not depend on a
    // model being found.
    EXPECT_EQ(cajon.name, QStringLiteral("instrument.Cajon"));
    EXPECT_EQ(cajon.children().size(), 1u);
    // Strings: an unknown slug adds nothing at all.
    Scene3DNode strings;
    // The trailing space shows that slugs are not trimmed before they are compared.
    EXPECT_FALSE(kit.addStringsModel(&strings, QStringLiteral("cello ")).has_value());
    EXPECT_TRUE(strings.children().empty());
    // Any slug with "saxophone" is a saxophone.
    Scene3DNode sax;
    // The slug is not among the saxophones listed in the first test, yet it gets a model with the
    // same 0.65 height as the alto. The same figure is the node's vertical scale, so the height
    // comes from stretching a common body.
    EXPECT_EQ(kit.addWindModelBySlug(&sax, QStringLiteral("c-melody-saxophone")), 0.65);
    EXPECT_FLOAT_EQ(sax.scale.y(), 0.65f);
    // Identifiers compare whole and exact.
    for (const char* id : {"tvl.backline.rig.Amp-stand.v1", "tvl.backline.rig.amp-stand.v2",
                           " tvl.backline.rig.amp-stand.v1", "deadbeef"}) {
        // The four identifiers miss in different ways: a capital letter, another version, a
        // leading space, and a string that is no catalogue name at all. A fresh node for each lets
        // the check for children speak for that identifier alone.
        Scene3DNode node;
        EXPECT_FALSE(kit.addAssetModel(&node, QLatin1String(id)).has_value()) << id;
        EXPECT_TRUE(node.children().empty()) << id;
    }
    // A fixed number, so adding or removing a model chosen by identifier has to be matched here.
    EXPECT_EQ(Stage3DModels::assetModelIdentifiers().size(), 25);
    // Shape conditions that fail take the plate.
    struct Refused {
        const char* assetID;
        Shape shape;
    };
    // Giving a shape is not enough for these items. With identifiers like these, addModel still
    // answers handled false and the plate's height, so the shape is weighed together with the
    // identifier.
    for (const Refused r :
         {Refused{"tvl.x.bench.v1", Shape::chair}, Refused{"tvl.x.drum-rug.v2", Shape::table},
          Refused{"tvl.x.lectern.v2", Shape::musicStand}, Refused{"tvl.x.teleprompter.v2", Shape::camera}}) {
        Scene3DNode node;
        // Only the identifier is set; everything else keeps its default, so the outcome rests on
        // the identifier and the shape passed beside it.
        PlotItem item;
        item.assetID = QLatin1String(r.assetID);
        EXPECT_EQ(kit.addModel(&node, item, r.shape), (Stage3DModelResult{false, 0.06})) << r.assetID;
    }
}

TEST(Stage3DShapeModels, RigPartsSitWhereTheirVariantPutsThem)
{
    Stage3DModels kit;
    const Built triple = build(kit, QStringLiteral("tvl.backline.rig.keyboard-stand-triple.v1"));
    // The tiers rise by 0.3 from 0.88, giving 0.88, 1.18 and 1.48. The heights expected for the
    // single, double and triple stands, 0.96, 1.26 and 1.56, each lie 0.08 above the top tier, so
    // changing the step means changing those as well.
    for (int i = 0; i < 3; ++i) {
        // A const Built still hands out a non-const node through its unique_ptr; as_const makes
        // the lookup run on a const node.
        const Scene3DNode* tier =
            std::as_const(*triple.model).childNode(QStringLiteral("keyboard-stand.tier.%1").arg(i));
        ASSERT_NE(tier, nullptr) << i;
        EXPECT_NEAR(tier->position.y(), 0.88 + 0.3 * i, 1e-6);
    }
    const Built lectern = build(kit, QStringLiteral("tvl.staging.furniture.lectern.v1"));
    const Scene3DNode* surface =
        std::as_const(*lectern.model).childNode(QStringLiteral("lectern.reading-surface"));
    ASSERT_NE(surface, nullptr);
    // Qt returns Euler angles in degrees, so the x angle is converted before it is compared. The
    // reading surface leans by -0.22 radians, about 12.6 degrees.
    EXPECT_NEAR(qDegreesToRadians(surface->orientation.toEulerAngles().x()), -0.22, 1e-5);
    // The guitar case: electric and acoustic guitars in turn; the bass case basses.
    Scene3DNode guitars, basses;
    kit.addAssetModel(&guitars, QStringLiteral("tvl.backline.rig.guitar-boat.v1"));
    kit.addAssetModel(&basses, QStringLiteral("tvl.backline.rig.bass-boat.v1"));
    // The whole case hangs under one equipment node. The slots are looked up from the root all the
    // same, which works because childNode also searches below the direct children.
    EXPECT_EQ(guitars.children().size(), 1u);
    EXPECT_EQ(guitars.children()[0]->name, QStringLiteral("equipment.guitar-boat"));
    // Takes the scale of a slot's third child, which is the instrument, so the order in which a
    // slot's parts are added matters. A missing slot gives the zero vector, which fails the
    // comparisons below.
    auto slotScale = [](const Scene3DNode& root, int i) {
        const Scene3DNode* slot = root.childNode(QStringLiteral("boat.slot.%1").arg(i));
        return slot ? slot->children().at(2)->scale : QVector3D();
    };
    // Index 3 is the last of the guitar case's four slots and index 2 the last of the bass case's
    // three, so the scale is checked at the end of each row.
    EXPECT_FLOAT_EQ(slotScale(guitars, 3).y(), 0.75f);
    EXPECT_FLOAT_EQ(slotScale(basses, 2).y(), 0.92f);
    // Acoustic guitars have the deeper hollow body.
    auto bodyDepth = [](const Scene3DNode& root, int i) {
        const Scene3DNode* slot = root.childNode(QStringLiteral("boat.slot.%1").arg(i));
        for (const auto& part : slot->children().at(2)->children())
            if (part->geometry && part->geometry->shape == Scene3DShape::extrusion)
                return part->geometry->length;
        return 0.0f;
    };
    // Even slots hold one kind of guitar and odd slots the other, so 0 and 1 must differ while 0
    // and 2 agree. The first check would also fail if no body were found, as both depths would
    // then be 0.
    EXPECT_NE(bodyDepth(guitars, 0), bodyDepth(guitars, 1));
    EXPECT_EQ(bodyDepth(guitars, 0), bodyDepth(guitars, 2));
}

TEST(Stage3DShapeModels, CabinetsRisersAndStandsFollowTheirDimensions)
{
    // Expected values for a cabinet drawn purely by its shape. They need not agree with the
    // catalogue: the guitar amplifier is 0.89 high here, but 0.56 through its identifier, where a
    // combo is drawn.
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
        // Every ring must have the given radius, so on the two larger cabinets both speakers are
        // checked and not just the first one found.
        for (const auto& part : node.children()) {
            if (part->geometry && part->geometry->shape == Scene3DShape::torus) {
                EXPECT_NEAR(part->geometry->radius, c.ringRadius, 1e-6);
            }
        }
    }

    // The input is in millimetres, the expected sizes in metres. Deck and legs add up to the full
    // height, 0.05 + 0.05 = 0.1 and 0.075 + 0.325 = 0.4, and the skirt is half as high as the
    // deck.
    struct Riser {
        double millimetres, deck, legs, skirt;
    };
    for (const Riser r : {Riser{100, 0.05, 0.05, 0.025}, Riser{400, 0.075, 0.325, 0.0375}}) {
        Stage3DModels kit;
        PlotItem riser = catalogItem(QStringLiteral("tvl.staging.riser.v1"), {}, {});
        // Overrides the height on the item itself, which shows that the riser follows the item and
        // not a fixed size of its shape.
        riser.riserHeightMillimeters = r.millimetres;
        Scene3DNode node;
        const Stage3DModelResult result = kit.addModel(&node, riser, Shape::riser);
        EXPECT_NEAR(result.height, r.millimetres / 1000, 1e-12);
        // Parts are picked by their place in the list: the deck first, then a leg, and the skirt
        // last. Adding parts in another order breaks these checks even when the riser looks the
        // same.
        EXPECT_NEAR(node.children()[0]->geometry->height, r.deck, 1e-6);
        EXPECT_NEAR(node.children()[1]->geometry->height, r.legs, 1e-6);
        EXPECT_NEAR(node.children().back()->geometry->height, r.skirt, 1e-6);
        // Compares the drawn geometry with the reported height. Items placed on the riser would
        // float or sink if the two drifted apart.
        EXPECT_NEAR(node.boundingBox()->second.y(), r.millimetres / 1000, 1e-5);
    }

    // A boom stand's microphone is 0.1 higher and 0.44 further toward +z.
    auto micHead = [](Shape shape) {
        Stage3DModels kit;
        Scene3DNode node;
        // The item has no identifier, so the shape alone decides what is built.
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
    // The legs are the only boxes a tripod stand has, so counting boxes tells the two bases apart.
    EXPECT_EQ(countShapes(tripod, Scene3DShape::box), 3);
    EXPECT_EQ(countShapes(round, Scene3DShape::box), 0);
}

// Compares the three kits drawn by shape with one another, mostly by counting primitive shapes,
// because their parts are not looked up by name here.
TEST(Stage3DShapeModels, DrumKitsShareCymbalsAndStands)
{
    Stage3DModels kit;
    Scene3DNode acoustic, jazz, electronic;
    EXPECT_EQ(kit.addDrumKit(&acoustic, Shape::drumKit), 1.24);
    EXPECT_EQ(kit.addDrumKit(&jazz, Shape::jazzDrumKit), 1.24);
    EXPECT_EQ(kit.addDrumKit(&electronic, Shape::electronicDrums), 1.24);
    // Only the number of nodes is compared, so the jazz kit may differ in its sizes but not in how
    // many parts it has.
    EXPECT_EQ(acoustic.descendantCount(), jazz.descendantCount());
    // Five tripods (snare, three cymbals, throne) against four: three feet each.
    auto feet = [](const Scene3DNode& node) {
        // A foot is a box exactly 0.045 wide directly under the kit. Three to a tripod gives 5 × 3
        // = 15 for the acoustic kit and 4 × 3 = 12 for the electronic one.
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
    // Two rings for each of five drums and two for each of three cymbals, 16 in all.
    EXPECT_EQ(countShapes(acoustic, Scene3DShape::torus), 5 * 2 + 3 * 2);
}

// Checks the whole scene and not a single model, because only the scene knows both the keyboard
// and the table that carries it. A second keyboard standing on the floor serves as the comparison.
TEST(Stage3DShapeModels, AKeyboardOnATableDropsItsStand)
{
    RivoraProject project = emptyStage(8000, 6000);
    // The reference points into the project's list, and a later append may move the list's
    // contents. That is why the table's ID is copied out before anything else is added.
    PlotItem& table = project.items.emplace_back(catalogItem(
        QStringLiteral("tvl.staging.furniture.small-table.v1"), project.layers.first().id, {0, 0}));
    const QUuid tableID = table.id;
    PlotItem keyboard =
        catalogItem(QStringLiteral("tvl.instrument.keyboard.v1"), project.layers.first().id, {0, 0});
    // The link to the table is what puts the keyboard on it; sharing the position 0, 0 is not the
    // condition being tested.
    keyboard.supportItemID = tableID;
    // The list stores a copy, and the local item is kept so that its ID can be used to find the
    // node later.
    project.items.append(keyboard);
    PlotItem loose =
        catalogItem(QStringLiteral("tvl.instrument.keyboard.v1"), project.layers.first().id, {2000, 0});
    project.items.append(loose);
    // The scene is built only after all three items are in the project. The labels are read by
    // index below, 1 for the mounted keyboard and 2 for the loose one, so the order of the appends
    // matters.
    const Stage3DScene scene(project, {});

    const Scene3DNode* mounted = scene.itemNodes().value(keyboard.id);
    // 0.79 is the height of the small table, as the first test expects it, so the keyboard's
    // origin rests on the table's top.
    EXPECT_NEAR(mounted->position.y(), 0.79, 1e-6);
    EXPECT_EQ(mounted->childNode(QStringLiteral("mount.floor-support")), nullptr);
    // The device's origin is converted into the keyboard's own coordinates, so 0 means that it has
    // come down to the item's base, where the stand's feet would otherwise be.
    EXPECT_NEAR(mounted->childNode(QStringLiteral("mount.device"))->convertPosition({}, mounted).y(), 0,
                1e-5);
    // The marker sits over the device, not over the dropped stand. The
    // profile's stage keyboard is built 1.0895 high (the tops of its black
    // keys) with its device at 0.94, and fitted to the profile's 1.1 m.
    EXPECT_NEAR(scene.labels()[1]->position.y(), 0.79 + (1.1 - 0.94 * 1.1 / 1.0895) + 0.18, 1e-5);

    const Scene3DNode* standing = scene.itemNodes().value(loose.id);
    // The loose keyboard comes from the same symbol, so its stand being present proves that the
    // support link, and not the model, removed the other one.
    EXPECT_NE(standing->childNode(QStringLiteral("mount.floor-support")), nullptr);
    // On the floor the marker uses the full height, 1.1 + 0.18 = 1.28. The mounted keyboard's
    // marker sits lower, at about 0.79 + 0.151 + 0.18 = 1.121, because only the device's own
    // height counts there.
    EXPECT_NEAR(scene.labels()[2]->position.y(), 1.1 + 0.18, 1e-5);
}

} // namespace
} // namespace rivora
