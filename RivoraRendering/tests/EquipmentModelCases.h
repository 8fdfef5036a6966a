/*
 * Supplies sample equipment profiles, builds models from them and inspects the resulting node
 * trees. equipmentProfile turns positional arguments into a profile, and the two group functions
 * list labelled cases, which equipmentCases joins in order. buildEquipment takes a profile and the
 * caller's kit, attaches the model to a fresh parent and returns both, so that parts can be looked
 * up by name. partsInColor and expectSoundPrimitives walk such a tree recursively. No state is
 * kept between calls, but a BuiltEquipment has to outlive the node pointers taken from it.
 */
#pragma once

// Sample profiles of the equipment families and checks that every model
// built from them is sound, shared by the equipment model tests and the
// contact sheet.

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraRendering/Scene3DNode.h>
#include <RivoraRendering/Stage3DModels.h>

#include <QList>
#include <QString>

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace rivora::fixtures {

// Pairs a profile with the label that groups it. The equipment sheet starts a new row whenever the
// label differs from the previous case's, so cases with one label have to stay together: a "di"
// case between two "microphone" cases would give two microphone rows.
struct EquipmentCase {
    QString label; // a row of the contact sheet
    StageSymbolProfile profile;
};

// Width and depth are in millimetres, height and supportHeight in metres: a standing person is
// 500, 400, 1.75. Trailing arguments are positional, so 300, 200, 0.1, 12, 0, 0, 1.1 sets count
// 12, no inputs or outputs and a support height of 1.1. Leaving supportHeight out keeps the
// optional empty, which is not the same as passing 0.
inline StageSymbolProfile equipmentProfile(const QString& family, const QString& variant, double width,
                                           double depth, double height, qint64 count = 0, qint64 inputs = 0,
                                           qint64 outputs = 0, std::optional<double> supportHeight = {})
{
    StageSymbolProfile p;
    // The ID depends on the variant alone, so profiles with one variant but different families or
    // sizes share an ID.
    p.assetID = QStringLiteral("tvl.test.") + variant;
    p.family = QStringLiteral("equipment.") + family;
    p.variant = variant;
    p.width = width;
    p.depth = depth;
    p.height = height;
    p.count = count;
    p.inputs = inputs;
    p.outputs = outputs;
    p.supportHeight = supportHeight;
    return p;
}

// Microphones, DI and stage boxes, pedals, processors, in-ears, mixers,
// cables and power: each builder with the variants that take its other paths.
inline QList<EquipmentCase> firstEquipmentGroupCases()
{
    using C = EquipmentCase;
    // The numbers after the height are count, inputs and outputs. The digital-stage-box with 0,
    // 32, 16 has 32 inputs and 16 outputs, while the pedalboard's lone 5 is a count. Variants go
    // into the profile unchanged, including the capitals in ORTF-stereo-pair and
    // Multi-Effects-Board, so changing their case changes what is tested.
    return {
        C{"microphone", equipmentProfile("microphone", "dynamic-vocal", 220, 80, 0.07)},
        C{"microphone", equipmentProfile("microphone", "ORTF-stereo-pair", 500, 400, 1.6)},
        C{"microphone", equipmentProfile("microphone", "xy-stereo-pair", 500, 400, 1.6)},
        C{"microphone", equipmentProfile("microphone", "ms-stereo-pair", 500, 400, 1.6)},
        C{"microphone", equipmentProfile("microphone", "spaced-pair", 500, 400, 1.6)},
        C{"microphone", equipmentProfile("microphone", "gooseneck-lectern", 200, 300, 0.3)},
        C{"microphone", equipmentProfile("microphone", "small-diaphragm-condenser", 80, 250, 0.04)},
        C{"microphone", equipmentProfile("microphone", "large-diaphragm-condenser", 120, 120, 0.3)},
        C{"microphone", equipmentProfile("microphone", "ribbon", 120, 120, 0.3)},
        C{"microphone", equipmentProfile("microphone", "flat-guitar-cabinet", 150, 100, 0.15)},
        C{"microphone", equipmentProfile("microphone", "boundary", 200, 200, 0.05)},
        C{"microphone", equipmentProfile("microphone", "headset", 200, 200, 0.06)},
        C{"microphone", equipmentProfile("microphone", "lavalier", 100, 100, 0.06)},
        C{"microphone", equipmentProfile("microphone", "shotgun", 80, 400, 0.06)},
        C{"microphone", equipmentProfile("microphone", "wireless-handheld", 80, 250, 0.07)},
        C{"microphone", equipmentProfile("microphone", "compact-instrument", 80, 150, 0.07)},
        C{"di", equipmentProfile("di", "passive", 120, 140, 0.06, 0, 1, 1)},
        C{"di", equipmentProfile("di", "stereo-active-load-box-preamp", 200, 160, 0.09, 0, 2, 2)},
        C{"patch", equipmentProfile("patch", "three-way-split", 480, 300, 0.2, 0, 8, 0)},
        C{"patch", equipmentProfile("patch", "digital-stage-box", 480, 300, 0.3, 0, 32, 16)},
        C{"patch", equipmentProfile("patch", "multicore-box", 400, 300, 0.15, 0, 12, 4)},
        C{"pedal", equipmentProfile("pedal", "overdrive", 75, 120, 0.06)},
        C{"pedal", equipmentProfile("pedal", "tuner-loop-station-talkbox", 200, 150, 0.06)},
        C{"pedal", equipmentProfile("pedal", "pedalboard", 600, 320, 0.1, 5)},
        C{"pedal", equipmentProfile("pedal", "expression", 120, 280, 0.08)},
        C{"pedal", equipmentProfile("pedal", "sustain", 100, 250, 0.05)},
        C{"pedal", equipmentProfile("pedal", "Multi-Effects-Board", 500, 250, 0.08, 6)},
        C{"pedal", equipmentProfile("pedal", "power-supply", 150, 90, 0.05)},
        C{"processor", equipmentProfile("processor", "floor-modeler", 500, 260, 0.08, 5)},
        C{"processor", equipmentProfile("processor", "rack-reverb", 480, 300, 0.045, 4)},
        C{"iem", equipmentProfile("iem", "transmitter-rack", 480, 400, 0.2, 3)},
        C{"iem", equipmentProfile("iem", "wireless-bodypack", 120, 120, 0.1)},
        C{"iem", equipmentProfile("iem", "hardwired-pack", 120, 120, 0.1)},
        C{"iem", equipmentProfile("iem", "in-ear-earphones", 100, 100, 0.03)},
        C{"headphones", equipmentProfile("headphones", "closed-back", 200, 200, 0.25)},
        C{"headphones", equipmentProfile("headphones", "desk-stand", 150, 150, 0.3)},
        C{"personal-monitor",
          equipmentProfile("personal-monitor", "sixteen-channel", 300, 200, 0.1, 12, 0, 0, 1.1)},
        C{"personal-monitor",
          equipmentProfile("personal-monitor", "eight-channel-headphone-amplifier", 300, 200, 0.09)},
        C{"personal-monitor", equipmentProfile("personal-monitor", "mute-footswitch", 150, 150, 0.06)},
        C{"personal-monitor", equipmentProfile("personal-monitor", "tactile-transducer", 250, 250, 0.08)},
        C{"cable", equipmentProfile("cable", "trs-patch-cable", 400, 400, 0.03)},
        C{"cable", equipmentProfile("cable", "usb-cable", 400, 400, 0.03)},
        C{"cable", equipmentProfile("cable", "stage-multicore", 800, 600, 0.05, 12)},
        C{"cable", equipmentProfile("cable", "cable-loom", 700, 600, 0.05, 6)},
        C{"power", equipmentProfile("power", "extension-reel", 300, 250, 0.35)},
        C{"power", equipmentProfile("power", "battery-adapter", 120, 80, 0.04)},
        C{"power", equipmentProfile("power", "usb-supply", 120, 80, 0.04)},
        C{"power", equipmentProfile("power", "distro", 400, 300, 0.15)},
    };
}

// Stands, accessories, furniture, people, amplifiers, staging and devices.
inline QList<EquipmentCase> secondEquipmentGroupCases()
{
    using C = EquipmentCase;
    // Support height is the ninth argument, so three zeros stand before it: x-keyboard-stand has
    // height 0.8 and support height 0.88, while z-keyboard-stand, on the same footprint, leaves it
    // unset.
    return {
        C{"instrument-stand", equipmentProfile("instrument-stand", "mic-stand", 500, 500, 1.5)},
        C{"instrument-stand",
          equipmentProfile("instrument-stand", "short-boom-mic-stand-left", 500, 500, 0.6)},
        C{"instrument-stand", equipmentProfile("instrument-stand", "round-base-mic-stand", 400, 400, 1.4)},
        C{"instrument-stand",
          equipmentProfile("instrument-stand", "x-keyboard-stand", 1000, 450, 0.8, 0, 0, 0, 0.88)},
        C{"instrument-stand", equipmentProfile("instrument-stand", "z-keyboard-stand", 1000, 450, 0.8)},
        C{"instrument-stand",
          equipmentProfile("instrument-stand", "column-keyboard-stand", 1000, 450, 0.8, 0, 0, 0, 0.9)},
        C{"instrument-stand", equipmentProfile("instrument-stand", "footstool", 300, 250, 0.2)},
        C{"instrument-stand", equipmentProfile("instrument-stand", "clip-on", 150, 150, 0.15)},
        C{"instrument-stand", equipmentProfile("instrument-stand", "violin-stand", 350, 350, 0.8)},
        C{"instrument-stand", equipmentProfile("instrument-stand", "multiple-trumpet-stand", 500, 400, 0.5)},
        C{"instrument-stand", equipmentProfile("instrument-stand", "trombone-stand", 400, 400, 0.8)},
        C{"instrument-stand", equipmentProfile("instrument-stand", "woodwind-peg", 300, 300, 0.5)},
        C{"accessory", equipmentProfile("accessory", "rf-helical-antenna", 500, 500, 1.8)},
        C{"accessory", equipmentProfile("accessory", "rf-paddle-antenna", 500, 500, 1.8)},
        C{"accessory", equipmentProfile("accessory", "music-stand", 500, 450, 1.1)},
        C{"accessory", equipmentProfile("accessory", "double-music-stand", 900, 450, 1.1)},
        C{"accessory", equipmentProfile("accessory", "percussion-table", 600, 450, 0.8, 0, 0, 0, 0.85)},
        C{"accessory", equipmentProfile("accessory", "booth-facade", 1800, 600, 1.2)},
        C{"accessory", equipmentProfile("accessory", "mallet-holder", 150, 150, 0.4)},
        C{"accessory", equipmentProfile("accessory", "shock-mount", 120, 120, 0.1)},
        C{"accessory", equipmentProfile("accessory", "neck-holder", 200, 200, 0.1)},
        C{"accessory", equipmentProfile("accessory", "music-stand-light", 300, 150, 0.2)},
        C{"accessory", equipmentProfile("accessory", "contact-pickup", 40, 40, 0.02)},
        C{"accessory", equipmentProfile("accessory", "instrument-clamp", 100, 100, 0.1)},
        C{"furniture", equipmentProfile("furniture", "drum-throne", 450, 450, 0.6)},
        C{"furniture", equipmentProfile("furniture", "stool", 400, 400, 0.7)},
        C{"display", equipmentProfile("display", "floor-confidence", 600, 400, 0.5)},
        C{"display", equipmentProfile("display", "video-screen", 600, 300, 1.5)},
        C{"person", equipmentProfile("person", "standing", 500, 400, 1.75)},
        C{"person", equipmentProfile("person", "dancer", 600, 400, 1.75)},
        C{"person", equipmentProfile("person", "conductor", 500, 400, 1.75)},
        C{"person", equipmentProfile("person", "seated", 550, 700, 1.4, 0, 0, 0, 0.47)},
        C{"person", equipmentProfile("person", "wheelchair", 700, 900, 1.4)},
        C{"person", equipmentProfile("person", "drummer", 550, 700, 1.4)},
        C{"person", equipmentProfile("person", "seated-guitarist", 550, 700, 1.4)},
        C{"person", equipmentProfile("person", "with-instrument-bass", 500, 500, 1.75)},
        C{"person", equipmentProfile("person", "with-instrument-violin", 500, 500, 1.75)},
        C{"person", equipmentProfile("person", "with-instrument", 500, 500, 1.75)},
        C{"amplifier", equipmentProfile("amplifier", "guitar-combo", 600, 300, 0.5, 2)},
        C{"amplifier", equipmentProfile("amplifier", "bass-head", 600, 300, 0.25)},
        C{"amplifier", equipmentProfile("amplifier", "bass-cabinet", 600, 400, 0.8, 4)},
        C{"amplifier", equipmentProfile("amplifier", "head-stack", 750, 360, 1.3, 4)},
        C{"amplifier", equipmentProfile("amplifier", "full-stack", 750, 360, 1.9, 8)},
        C{"amplifier", equipmentProfile("amplifier", "rotary-speaker", 550, 550, 1.0)},
        C{"amplifier", equipmentProfile("amplifier", "isolation-box", 600, 600, 0.6)},
        C{"staging", equipmentProfile("staging", "stage-rug", 2000, 1500, 0.01)},
        C{"staging", equipmentProfile("staging", "choir-riser", 1800, 1200, 0.6)},
        C{"staging", equipmentProfile("staging", "curved-choir-riser", 1800, 1200, 0.6)},
        C{"staging", equipmentProfile("staging", "guardrail", 1500, 100, 1.0)},
        C{"staging", equipmentProfile("staging", "acoustic-screen", 1200, 300, 1.2)},
        C{"staging", equipmentProfile("staging", "drum-shield", 2000, 1500, 1.6)},
        C{"staging", equipmentProfile("staging", "seven-enclosed-shield", 2000, 2000, 1.8)},
        C{"playback", equipmentProfile("playback", "advance-footswitch", 150, 120, 0.06)},
        C{"playback", equipmentProfile("playback", "dual-computer", 700, 300, 0.3)},
        C{"playback", equipmentProfile("playback", "click-generator", 150, 150, 0.05)},
        C{"playback", equipmentProfile("playback", "audio-interface", 300, 200, 0.05, 0, 0, 6)},
        C{"device", equipmentProfile("device", "laptop", 340, 240, 0.02)},
        C{"device", equipmentProfile("device", "tablet", 250, 180, 0.01)},
    };
}

// The label changes from power to instrument-stand where the two groups meet, so no sheet row runs
// across the seam. The list is built anew on each call.
inline QList<EquipmentCase> equipmentCases()
{
    return firstEquipmentGroupCases() + secondEquipmentGroupCases();
}

// A parent and the model the equipment dispatcher attached to it.
struct BuiltEquipment {
    // Owns the tree. The node sits on the heap, so moving a BuiltEquipment leaves model and
    // earlier part pointers valid; the unique_ptr also rules out copies.
    std::unique_ptr<Scene3DNode> parent = std::make_unique<Scene3DNode>(QStringLiteral("item"));
    std::optional<double> height;
    Scene3DNode* model = nullptr; // null when nothing was attached

    // A missing model and a missing part both come back as null, so look at model first to tell
    // them apart.
    const Scene3DNode* part(const QString& name) const { return model ? model->childNode(name) : nullptr; }
    // Where the origin of the named part lies in the model's space.
    QVector3D at(const QString& name) const
    {
        const Scene3DNode* node = part(name);
        if (!node) {
            // Records a failure and carries on, because the fatal ASSERT macros can't be used in a
            // function that returns a value. The caller gets the zero vector, so its own
            // comparisons may fail as well; this message is the one to read first.
            ADD_FAILURE() << "no part " << qPrintable(name);
            return {};
        }
        // The empty vector is the node's own origin. Converting it takes in the transforms of the
        // groups in between, where node->position would only be relative to the direct parent.
        return node->convertPosition({}, model);
    }
};

// Starts from a new parent each time, so models built with the same kit don't mix and a child
// found here belongs to this call.
inline BuiltEquipment buildEquipment(Stage3DModels& kit, const StageSymbolProfile& profile)
{
    BuiltEquipment b;
    b.height = kit.addEquipmentModel(b.parent.get(), profile);
    // back() on an empty list is undefined, hence the check. If the call attached more than one
    // node, the last is taken as the model.
    if (!b.parent->children().empty()) b.model = b.parent->children().back().get();
    return b;
}

// Nodes below `root` drawn in `color`.
inline int partsInColor(Stage3DModels& kit, const Scene3DNode& root, const QColor& color)
{
    const Scene3DMaterialRef material = kit.material(color);
    int n = 0;
    // Starts at the children, so root itself is not counted even when drawn in the colour. A group
    // without geometry adds nothing but is still descended into: one holding two matching parts
    // yields 2.
    for (const auto& child : root.children()) {
        // Only the first material slot counts. value(0) gives a default-constructed reference on
        // an empty list, where at(0) would be out of range.
        if (child->geometry && child->geometry->materials.value(0) == material) ++n;
        n += partsInColor(kit, *child, color);
    }
    return n;
}

// Every size a primitive is drawn with, and every placement, is a finite
// number; sizes are not negative.
inline void expectSoundPrimitives(const Scene3DNode& node, const QString& context)
{
    // Infinity passes v >= 0, so isfinite has to stand beside it; NaN fails both. Zero passes, so
    // a size left at 0 is accepted.
    const auto sound = [](float v) { return std::isfinite(v) && v >= 0; };
    const auto finite = [](const QVector3D& v) {
        return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
    };
    // Group nodes without geometry skip the size check but still go through the placement checks
    // and the recursion.
    if (const auto& g = node.geometry) {
        // All eight fields are checked without asking which of them the shape uses, so a NaN in
        // any one is reported. A new size field has to be added here by hand.
        const float sizes[] = {g->width,  g->height,    g->length,       g->chamferRadius,
                               g->radius, g->topRadius, g->bottomRadius, g->pipeRadius};
        // EXPECT lets the walk go on after a bad size, so one run lists the other faulty fields
        // and nodes too.
        for (const float size : sizes)
            EXPECT_TRUE(sound(size)) << qPrintable(context) << " node '" << qPrintable(node.name) << "' "
                                     << qPrintable(g->meshKey());
    }
    EXPECT_TRUE(finite(node.position)) << qPrintable(context) << " node '" << qPrintable(node.name) << "'";
    // A negative scale, as used for mirroring, fails here; a scale of 0 passes.
    EXPECT_TRUE(sound(node.scale.x()) && sound(node.scale.y()) && sound(node.scale.z()))
        << qPrintable(context) << " node '" << qPrintable(node.name) << "' scale";
    // Tests the components only for NaN and infinity, not the length, so a quaternion that isn't
    // normalized passes.
    const QVector4D q = node.orientation.toVector4D();
    EXPECT_TRUE(std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w()))
        << qPrintable(context) << " node '" << qPrintable(node.name) << "' orientation";
    // The node itself was checked above, so one call on a parent or model covers its whole tree.
    // context goes down unchanged and names the case in each message.
    for (const auto& child : node.children())
        expectSoundPrimitives(*child, context);
}

} // namespace rivora::fixtures
