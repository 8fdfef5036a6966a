#pragma once

// The model kit: palette, shared materials and the primitives every
// procedural model of the 3D preview is built from, plus the model factory
// that picks the model of a plot item.
//
// Model space: a model is built below the model node of its item. x and z are
// footprint units (the footprint spans -0.5 … 0.5; the scene scales the node
// by the item's drawn width and depth), y is metres above the surface the
// item stands on. Every builder reports its model's height in metres.

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraCatalog/SymbolDescriptor.h>
#include <RivoraCore/PlotItem.h>
#include <RivoraRendering/Scene3DNode.h>

#include <QHash>
#include <QPointF>

#include <limits>
#include <optional>
#include <vector>

namespace rivora {

// What the model factory made of an item.
struct Stage3DModelResult {
    bool handled = false; // false: the fallback plate, covered by a schematic tile
    double height = 0;    // metres above the model node's origin

    bool operator==(const Stage3DModelResult&) const = default;
};

class Stage3DModels final {
public:
    Stage3DModels();
    Stage3DModels(const Stage3DModels&) = delete;
    Stage3DModels& operator=(const Stage3DModels&) = delete;

    // The palette.
    const QColor charcoal;
    const QColor black;
    const QColor chrome;
    const QColor ivory;
    const QColor shell;
    const QColor wood;
    const QColor bronze;

    // One shared material per distinct colour (equal components share).
    Scene3DMaterialRef material(const QColor& color);
    int cachedMaterialCount() const { return int(m_materials.size()); }
    // The speaker-grille material with its dot pattern, made on first use.
    Scene3DMaterialRef grille();

    // A closed outline through the points in order (empty for no points).
    static QPainterPath polygonPath(const QList<QPointF>& points);

    // A chamfered box centred at (x, y, z), chamfer radius
    // min(smallest side / 3, maxChamfer).
    Scene3DNode* addBox(Scene3DNode* parent, const QColor& color, double width, double height, double length,
                        double x, double y, double z, double maxChamfer = 0.012);
    // A cylinder of `radius` from p to q (24 sides); nothing for p == q.
    Scene3DNode* addTube(Scene3DNode* parent, const QColor& color, const QVector3D& p, const QVector3D& q,
                         double radius);
    // An upright cylinder, cone, sphere or torus centred at `at`.
    Scene3DNode* addCylinder(Scene3DNode* parent, const QColor& color, double radius, double height,
                             const QVector3D& at);
    Scene3DNode* addCone(Scene3DNode* parent, const QColor& color, double topRadius, double bottomRadius,
                         double height, const QVector3D& at);
    Scene3DNode* addSphere(Scene3DNode* parent, const QColor& color, double radius, const QVector3D& at);
    Scene3DNode* addTorus(Scene3DNode* parent, const QColor& color, double ringRadius, double pipeRadius,
                          const QVector3D& at, int pipeSegments = 6, int ringSegments = 24);
    // An outline in the x–y plane extruded `depth` along z (centred), the
    // edges of its front and back rounded by `chamfer`.
    Scene3DNode* addExtrusion(Scene3DNode* parent, const QColor& color, const QPainterPath& outline,
                              double depth, double chamfer = 0);

    // Tripod stand: column at (x, z) up to `height`, three legs spread by
    // `legSpread` footprint units.
    void addTripodStand(Scene3DNode* parent, float x, float z, float height, float legSpread);
    // Four caster wheels at (±x, ±z).
    void addCasterWheels(Scene3DNode* parent, double x, double z);
    // A rectangle of square tubes at height y (chrome when no colour).
    void addRailFrame(Scene3DNode* parent, std::optional<QColor> color, double y, double width, double depth);
    // A padded bar with two upturned prongs.
    void addNeckYoke(Scene3DNode* parent, double x, double y, double z, double width);

    // The model factory: builds the model of `item` below `modelNode`.
    Stage3DModelResult addModel(Scene3DNode* modelNode, const PlotItem& item,
                                std::optional<BuiltInSymbolShape> shape);
    // The factory's steps after the catalogue profile: the models an item
    // gets from its identifier and shape alone (floor markings, backline
    // rigs, the models by slug and by shape, else the fallback plate).
    Stage3DModelResult addModelWithoutProfile(Scene3DNode* modelNode, const PlotItem& item,
                                              std::optional<BuiltInSymbolShape> shape);
    // The plate of an item no builder claims: (false, 0.06).
    Stage3DModelResult addFallbackPlate(Scene3DNode* modelNode);

    // Models from the catalogue expansion profile; nothing when the profile
    // has no model of that kind.
    std::optional<double> addInstrumentModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);
    std::optional<double> addEquipmentModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);

    // --- Instrument models: fitting, rods and post stands, drum kits, keyboards, organs, pianos, guitars ---

    // Instrument models are built under a fresh node "instrument." + variant
    // in free metre units (y up, floor at y 0, the player on the -z side);
    // addInstrumentModel then shrinks x and z to at most 0.98 of the
    // footprint, scales y to the profile's height, centres the model and
    // rests it on y 0.

    // Box around every primitive below `modelNode` (each primitive's own box
    // mapped through the transforms between them), in `modelNode`'s space
    // without its own transform; nothing when no node below has geometry.
    static std::optional<std::pair<QVector3D, QVector3D>> instrumentModelBounds(const Scene3DNode& modelNode);
    // Scales and places `modelNode` as addInstrumentModel does and returns
    // the height: `profileHeight` when it is finite and positive, else the
    // built height but at least 0.05. Nothing (the node untouched) when the
    // node has no children or its bounds are missing, flat or not finite.
    static std::optional<double> fitInstrumentModel(Scene3DNode& modelNode, double profileHeight);

    // A rod of `radius` between two points (single precision, 24 sides),
    // named `name` (empty: unnamed). Nothing at zero length; returns the rod.
    Scene3DNode* addSegment(Scene3DNode* parent, const QColor& color, const QString& name,
                            const QVector3D& from, const QVector3D& to, double radius);
    // A floor stand named `name`: a chrome post at (x, z) from y 0.04 up to
    // `height` (".post"), three splayed legs with pads `legSpread` from it,
    // the first towards +z, and a collar. Returns the stand node.
    Scene3DNode* addPostStand(Scene3DNode* parent, const QString& name, double x, double z, double height,
                              double legSpread);

    // Guitars and basses of the families "instrument.electric-guitar",
    // "instrument.acoustic-guitar", "instrument.bass" and
    // "instrument.portuguese-guitar", upright on a display stand.
    void addGuitarModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);
    // A drum kit of `count` pieces (4…9) with the variant's keywords.
    void addDrumKitModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);
    // One separately placed drum part; false (nothing added) for a variant
    // it does not know.
    bool addDrumComponentModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);
    // A bass-drum pedal at floor position (x, z), single or double; returns
    // the pedal node.
    Scene3DNode* addKickPedal(Scene3DNode* parent, bool doublePedal, double x, double z);
    // Keyboards, organs, pianos and the other keyed instruments; false
    // (nothing added) for a variant it does not know.
    bool addKeysModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);
    // The X stand of a stage keyboard, support arms at `height`.
    void addKeyboardXStand(Scene3DNode* parent, double height);
    // A row of `keys` keys starting on C across `span` (centred on x 0):
    // white keys "<prefix>.white-key.<k>" of length `whiteLength` centred at
    // height `y` and depth `z`, black keys "<prefix>.black-key.<b>" on the
    // boundaries between them. Nothing for fewer than one key.
    void addKeyRow(Scene3DNode* parent, int keys, double span, double y, double z, double whiteLength,
                   const QString& prefix);

    // --- end of the first group of instrument models ---

    // --- Instrument models: traditional and bowed strings, harps, winds, percussion, electronics, DJ ---

    // Folk and traditional string instruments chosen by the profile's variant;
    // repeated parts follow its string count (1 … 96; 6 when it gives none).
    // Every variant gets a model, so the answer is always true.
    bool addTraditionalStringsModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);
    // A violin-family instrument upright in the x–y plane with its bow beside
    // it; at most eight of `strings` are drawn, none for 0 or fewer. Always true.
    bool addBowedStringsModel(Scene3DNode* modelNode, const QString& variant, int strings);
    // The concert pedal harp, or the lever harp when `lever`. Always true.
    bool addHarpModel(Scene3DNode* modelNode, bool lever);
    // Brass, woodwinds and the wind controller; false, with nothing added,
    // for a variant that has no model here.
    bool addWindModel(Scene3DNode* modelNode, const QString& variant);
    // Rods through consecutive points (bronze without a colour), the rod
    // ending at point i named name + "." + i (from 1); zero-length rods are
    // skipped and nothing is drawn for fewer than two points.
    void addPolyline(Scene3DNode* parent, std::optional<QColor> color, const QString& name,
                     const QList<QVector3D>& points, double radius);
    // An upright drum under a new node `name`: shell (conga barrel, goblet or
    // straight), head at `height`, hoops and ten tension rods or cords.
    void addTensionedDrum(Scene3DNode* parent, const QString& name, bool conga, bool goblet, bool roped,
                          double radius, double height);
    // A frame drum added directly to `node`: frame, membrane and rim, with
    // jingles, crossbar and tipper or snare wires by variant.
    void addFrameDrum(Scene3DNode* node, const QString& variant);
    // Hand drums, shakers, bells, blocks, thumb pianos and percussion
    // stations chosen by the exact variant; false, with nothing added, for
    // any other variant.
    bool addPercussionModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);
    // The theremin on its post stand. Always true.
    bool addThereminModel(Scene3DNode* modelNode);
    // Accordion, bandoneon ("bandoneon") or concertina ("concertina"); any
    // other variant is drawn as an accordion. Always true.
    bool addBellowsModel(Scene3DNode* modelNode, const QString& variant);
    // Table-top synthesizers, drum machines, grooveboxes and clip grids by
    // exact variant; false, with nothing added, for any other variant.
    bool addElectronicInstrumentModel(Scene3DNode* modelNode, const QString& variant);
    // One DJ deck at full size: a turntable, or a media player.
    void addDJDeck(Scene3DNode* parent, bool turntable);
    // A DJ mixer with `channels` strips, clamped to 2 … 6.
    void addDJMixer(Scene3DNode* parent, qint64 channels);
    // A media player, a mixer, a standalone DJ system or a DJ rig on a table
    // (every variant it does not otherwise know). Always true.
    bool addDJModel(Scene3DNode* modelNode, const StageSymbolProfile& profile);

    // --- end of the second group of instrument models ---

    // --- Equipment models: microphones, DI and stage boxes, pedals, processors, in-ears, mixers, cables,
    // power ---

    // A length read from a profile, made safe for the builders: `missing`
    // (the lower bound when not given) when the value is NaN or infinite,
    // else the value clamped to low … high. std::max and std::clamp pass a
    // NaN through or keep it depending on argument order; this never does.
    static double boundedMetres(double value, double low,
                                double high = std::numeric_limits<double>::infinity(),
                                std::optional<double> missing = std::nullopt);

    // The families addEquipmentModel builds, in the order they are tried.
    static QStringList equipmentFamilies();

    // Equipment models are built for a unit footprint (x and z in fractions
    // of it, y in metres) and report their own height; parts that must keep
    // a real size divide by the footprint's width or depth in metres.

    // Stereo pairs, goosenecks, pencil, large-diaphragm, ribbon, boundary,
    // body-worn and handheld microphones, chosen by keywords of the
    // lower-cased variant; width and depth are the footprint in metres.
    double addMicrophoneModel(Scene3DNode* node, const QString& variant, double height, double width,
                              double depth);
    // A DI box, load box or DI preamp with one jack per input and output.
    double addDIBoxModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // A splitter or stage box with a socket grid on top.
    double addPatchBoxModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // Stompboxes, pedalboards, expression and sustain pedals; floor units
    // and pedal power supplies go on to the processor and power builders.
    double addPedalModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // A floor unit with footswitches or a rack unit with display and knobs.
    double addProcessorModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // A transmitter rack, or a bodypack receiver and earpieces.
    double addInEarMonitorModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // Headphones of the given height (metres).
    double addHeadphonesModel(Scene3DNode* node, double height);
    // A disc base, a mast and a cradle at the given height (metres).
    double addHeadphoneStandModel(Scene3DNode* node, double height);
    // A personal monitor mixer, mute switch or tactile transducer, on a
    // tripod ("mount.floor-support") when the profile gives a support height.
    double addPersonalMonitorModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // A coiled cable, a multicore or a cable loom lying on the floor.
    double addCableModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // An extension reel, an adapter or supply, or a distribution box.
    double addPowerModel(Scene3DNode* node, const StageSymbolProfile& profile);

    // --- end of the first group of equipment models ---

    // --- Equipment models: stands, accessories, furniture, people, amplifiers, staging, devices ---

    // Empty microphone stands, keyboard stands, footstools, clip-on
    // holders, cradle stands and peg stands.
    double addInstrumentStandModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // Antennas and music stands on tripods, support surfaces, booth facades,
    // stick cups, shock mounts, neck holders, stand lights, contact pickups
    // and instrument clamps.
    double addAccessoryModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // A drum throne or a stool.
    double addFurnitureModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // A floor confidence monitor or a video screen on a tripod.
    double addDisplayModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // A standing or seated figure, in a wheelchair or posed, facing +z.
    double addPersonModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // The instrument a figure holds with its body at height y: a guitar or
    // bass, a violin with its bow, or else a brass tube with a bell.
    void addHeldInstrument(Scene3DNode* node, const QString& variant, double y);
    // Combos, heads, cabinets, stacks, rotary and isolation cabinets.
    double addAmplifierModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // Rugs, choir risers, rails, acoustic screens and drum shields.
    double addStagingModel(Scene3DNode* node, const StageSymbolProfile& profile);
    // Playback computers, tablets, click generators and audio interfaces
    // (families "equipment.playback" and "equipment.device").
    double addPlaybackModel(Scene3DNode* node, const StageSymbolProfile& profile);

    // --- end of the second group of equipment models ---

    // Loudspeaker, amplifier or rack cabinet facing +z; returns its height.
    double addCabinetModel(Scene3DNode* modelNode, BuiltInSymbolShape shape);
    // Keyboard, grand piano, upright piano or organ; a stage keyboard keeps
    // its device under "mount.device" and its stand under
    // "mount.floor-support". Returns the height.
    double addKeyboardModel(Scene3DNode* parent, BuiltInSymbolShape shape);
    // The frame that carries the upper tiers of a keyboard rig.
    void addKeyboardRigFrame(Scene3DNode* floorSupport, Scene3DNode* device, int tiers);
    // An acoustic drum kit, or an electronic one for electronicDrums, with
    // cymbals, throne and pedal; the drummer sits at -z. Returns 1.24.
    double addDrumKit(Scene3DNode* modelNode, BuiltInSymbolShape shape);
    // A guitar-like instrument standing upright, front toward +z, optionally
    // on a tripod stand; returns 1.4.
    double addStringInstrument(Scene3DNode* parent, BuiltInSymbolShape shape, bool onStand);

    // Backline rigs, stands, staging furniture and devices chosen by their
    // whole asset identifier, built under a node "equipment." + slug; nothing
    // (and nothing added) for any other identifier.
    std::optional<double> addAssetModel(Scene3DNode* parent, const QString& assetID);
    // The identifiers addAssetModel builds, in the order they are tested.
    static QStringList assetModelIdentifiers();

    // Bowed, plucked and steel string instruments and the harp under an
    // instrument node "instrument." + slug; nothing for any other slug.
    std::optional<double> addStringsModel(Scene3DNode* modelNode, const QString& slug);
    // Saxophones, brass, woodwinds, key blocks and bagpipes. Names the model
    // node "instrument." + slug whether or not the slug has a model.
    std::optional<double> addWindModelBySlug(Scene3DNode* modelNode, const QString& slug);
    // Percussion chosen by slug; names the model node "instrument." + slug
    // and lays the fallback plate (not handled) for a slug it does not know.
    Stage3DModelResult addPercussionModelBySlug(Scene3DNode* modelNode, const QString& slug);
    // Accordion, harmonium, celesta or keytar; names the node
    // "instrument." + slug and returns the height.
    double addKeyboardFamilyModel(Scene3DNode* modelNode, const QString& slug);
    // Cylinders through consecutive points (bronze unless a colour is
    // given); nothing for fewer than two points.
    void addTube(Scene3DNode* parent, const QList<QVector3D>& points, double radius,
                 std::optional<QColor> color = std::nullopt);

    // The second-to-last non-empty component of the identifier split at ".".
    static QString assetSlug(const QString& assetID);

private:
    void addFloorMarking(Scene3DNode* modelNode, const QString& assetID, const QString& slug);
    void addCocktailDrumKit(Scene3DNode* modelNode);
    void addSampler(Scene3DNode* modelNode);
    void addLaptop(Scene3DNode* modelNode);
    void addDJTable(Scene3DNode* modelNode, const QString& slug);
    // A drum of the given shell: heads, hoops and six tension rods.
    void addDrum(Scene3DNode* group, double radius, double height, const QColor& headColor);
    // The models chosen by shape; nothing when the shape's condition fails.
    std::optional<Stage3DModelResult> addShapeModel(Scene3DNode* modelNode, const PlotItem& item,
                                                    BuiltInSymbolShape shape, const QString& slug);
    double addMicrophoneOnStand(Scene3DNode* node, BuiltInSymbolShape shape);
    double addFloorBox(Scene3DNode* node, bool pedalboard);
    double addWedge(Scene3DNode* node);
    double addPerson(Scene3DNode* node);
    double addRiserDeck(Scene3DNode* node, double riserHeight);
    double addStairs(Scene3DNode* node);
    double addRamp(Scene3DNode* node);
    double addStandDevice(Scene3DNode* node, BuiltInSymbolShape shape);
    double addStool(Scene3DNode* node);
    double addChairOrTable(Scene3DNode* node, bool chair);
    void addKeys(Scene3DNode* parent, double level, double below);
    double addKeyboardRig(Scene3DNode* modelNode, int tiers, const QString& slug);
    std::shared_ptr<Scene3DGeometry> cachedGeometry(const Scene3DGeometry& description, const QColor& color);

    // --- private helpers of the first group of instrument models ---

    // Calls the builder of the profile's family; false when the family has
    // none here or its builder declines.
    bool buildInstrumentFamily(Scene3DNode* modelNode, const StageSymbolProfile& profile);
    // Keyed instruments. The clavinet and the stage keyboard keep their
    // stand under "mount.floor-support" and the instrument under
    // "mount.device".
    void addClavinet(Scene3DNode* modelNode);
    void addStageKeyboard(Scene3DNode* modelNode, int keys);
    void addDualManualOrgan(Scene3DNode* modelNode);
    void addOrganPedalboard(Scene3DNode* modelNode);
    // The wing outline of the grand piano's case and lid, in the x–y plane.
    static QPainterPath grandPianoOutline();
    void addGrandPiano(Scene3DNode* modelNode, bool harpsichord, bool openLid);

    // A tensioned drum around its node's y axis: shell, heads and hoops,
    // an optional port between heads and lugs, and eight lugs.
    struct DrumShell {
        DrumShell(double r, double d, const QColor& head, const QColor& shellColour)
            : radius(r), depth(d), headColor(head), shellColor(shellColour)
        {
        }
        double radius = 0;
        double depth = 0;
        QColor headColor;
        QColor shellColor;
        bool bottomHead = true;
        double portRadius = 0; // no port when 0
        QVector3D portAt;
    };
    Scene3DNode* addDrumShell(Scene3DNode* parent, const QString& name, const QVector3D& at,
                              const DrumShell& drum);
    // Three thin bronze rings on a cymbal of `radius`.
    void addLatheRings(Scene3DNode* parent, double radius, const QVector3D& at);
    void addElectronicDrumKit(Scene3DNode* layout);
    void addAcousticDrums(Scene3DNode* layout, int pieces, bool doubleKick, bool hybrid, bool small);
    void addEmptyCymbalStand(Scene3DNode* modelNode, bool boom);
    void addLoneCymbal(Scene3DNode* modelNode, const QString& variant);
    void addTomSet(Scene3DNode* modelNode, bool rototoms, bool octobans);
    void addDrumModule(Scene3DNode* modelNode, bool sampling);

    // What a guitar or bass profile asks for.
    struct GuitarFlags {
        bool bass = false;
        bool portuguese = false;
        bool resonator = false;
        bool acoustic = false;
        bool hollow = false;
        bool cutaway = false;
        bool headless = false;
        bool doubleNeck = false;
        bool fretless = false;
        int strings = 6;      // 1…16
        double depth = 0.045; // body thickness
    };
    static GuitarFlags guitarFlags(const StageSymbolProfile& profile);
    void addGuitarNeck(Scene3DNode* modelNode, const GuitarFlags& flags, int index, double x, int strings);
    void addGuitarDisplayStand(Scene3DNode* modelNode, const GuitarFlags& flags,
                               const std::vector<double>& necks);

    // --- private helpers of the second group of instrument models ---

    // A node showing `geometry` in `color` at `at`, for parts the kit's
    // shape helpers do not cover (capsules, tori of 32 × 6 segments, prisms).
    Scene3DNode* addShapedPart(Scene3DNode* parent, Scene3DGeometry geometry, const QColor& color,
                               const QVector3D& at);
    // A torus of 32 ring and 6 pipe segments lying flat at `at`.
    Scene3DNode* addRingPart(Scene3DNode* parent, const QColor& color, double ringRadius, double pipeRadius,
                             const QVector3D& at);
    void addHurdyGurdy(Scene3DNode* n, int strings);
    void addMountainDulcimer(Scene3DNode* n, int strings);
    void addBoxZither(Scene3DNode* n, const QString& variant, int strings);
    void addSteelGuitar(Scene3DNode* n, const QString& variant, int strings);
    void addKora(Scene3DNode* n);
    void addErhu(Scene3DNode* n);
    void addLute(Scene3DNode* n, const QString& variant, int strings);
    void addFlaredBell(Scene3DNode* n, const QVector3D& centre, double wideRadius, double length);
    void addSousaphone(Scene3DNode* n);
    void addUprightBrass(Scene3DNode* n);
    void addTrombone(Scene3DNode* n, bool bass);
    void addTrumpet(Scene3DNode* n, bool flugelhorn);
    void addWindController(Scene3DNode* n);
    void addBassoon(Scene3DNode* n);
    void addPanFlute(Scene3DNode* n);
    void addContrabassoon(Scene3DNode* n);
    void addFluteOrReed(Scene3DNode* n, const QString& variant);
    void addCongaDrum(Scene3DNode* n, const QString& variant);
    void addBrazilianDrum(Scene3DNode* n, const QString& variant);
    void addBarrelDrums(Scene3DNode* n, const QString& variant);
    void addClayDrum(Scene3DNode* n, bool sidePort);
    void addBerimbau(Scene3DNode* n);
    void addTubeShaker(Scene3DNode* n, bool rainstick);
    void addEggShaker(Scene3DNode* n);
    void addMaracas(Scene3DNode* n);
    void addCabasa(Scene3DNode* n);
    void addScraper(Scene3DNode* n, bool guiro);
    void addWashboard(Scene3DNode* n);
    // A tapered bell, mouth up, in a new group node `group` at `at` scaled by `scale`.
    void addBellGroup(Scene3DNode* n, const QString& group, const QVector3D& at, float scale);
    void addClaves(Scene3DNode* n);
    void addAgogo(Scene3DNode* n);
    void addBlocks(Scene3DNode* n, const QString& variant);
    void addTriangle(Scene3DNode* n);
    void addCastanets(Scene3DNode* n);
    void addBarChimes(Scene3DNode* n);
    void addVibraslap(Scene3DNode* n);
    void addFlexatone(Scene3DNode* n);
    void addThumbPiano(Scene3DNode* n);
    void addTongueDrum(Scene3DNode* n);
    void addPercussionStation(Scene3DNode* n, bool table);
    void addStandaloneDJSystem(Scene3DNode* n);
    void addDJRig(Scene3DNode* n, const QString& variant);

    // --- private helpers of the first group of equipment models ---

    // A unit cylinder (radius 0.5, height 1) turned to lie along z and
    // scaled to `size`: width along x, length along z, thickness along y.
    Scene3DNode* addLyingCylinder(Scene3DNode* parent, const QColor& color, const QVector3D& size,
                                  const QVector3D& at);
    // A jack on a face of a box at depth z: plate of width `width` (named
    // `name`), socket and two screws stepping outwards along `outward` (±1).
    void addJack(Scene3DNode* parent, const QString& name, double x, double y, double z, double width,
                 double outward);

    // --- private helpers of the second group of equipment models ---

    double addAudioInterface(Scene3DNode* node, double height, qint64 outputs);

    QHash<quint64, Scene3DMaterialRef> m_materials;
    QHash<QString, std::shared_ptr<Scene3DGeometry>> m_geometries;
    Scene3DMaterialRef m_grille;
};

} // namespace rivora
