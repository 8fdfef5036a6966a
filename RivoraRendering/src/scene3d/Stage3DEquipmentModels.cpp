// The equipment models: the dispatcher that picks a family builder by the
// profile's family, the headphone stand it builds itself, and the small
// parts the builders share.

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>
#include <numbers>

namespace rivora {

namespace {

// Turns a stage symbol profile into a 3D model. addEquipmentModel looks up the profile's family in
// familyTable, lets the matching entry build onto a fresh node, then hangs that node under the
// caller's node and passes the builder's height back. An empty result means that nothing was built
// and the caller's node is unchanged. EquipmentContext carries the profile with two values
// prepared once per build. The later functions are a height guard, a headphone stand and jack
// parts that builders call on the same Stage3DModels object.
struct EquipmentContext {
    // Borrowed, not copied: the context must not outlive the profile handed to addEquipmentModel,
    // so a builder must not keep it after returning.
    const StageSymbolProfile& profile;
    // Read by the microphone and headphones entries; the others pass the whole profile on and so
    // work from the variant as stored.
    QString variant; // lower-cased
    double height;   // at least 0.02
};

using EquipmentBuilder = double (*)(Stage3DModels&, Scene3DNode*, const EquipmentContext&);

// One row of the dispatch table. equipmentFamilies reads the same rows, so a new row is both
// buildable and listed without further changes.
struct EquipmentFamily {
    // A view that owns no text, so it has to point at a literal or something else that lives as
    // long as the table.
    QLatin1String family;
    // A plain function pointer, which a lambda converts to only while it captures nothing;
    // whatever a builder needs must come through its three parameters.
    EquipmentBuilder build;
};

// Tried in this order; a family must equal its key exactly.
const EquipmentFamily familyTable[] = {
    {QLatin1String("equipment.microphone"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         // The microphone builder gets loose numbers instead of the profile, with width and depth
         // divided by 1000 on the way and height already bounded.
         return kit.addMicrophoneModel(node, c.variant, c.height, c.profile.width / 1000,
                                       c.profile.depth / 1000);
     }},
    {QLatin1String("equipment.di"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addDIBoxModel(node, c.profile);
     }},
    {QLatin1String("equipment.patch"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addPatchBoxModel(node, c.profile);
     }},
    {QLatin1String("equipment.pedal"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addPedalModel(node, c.profile);
     }},
    {QLatin1String("equipment.processor"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addProcessorModel(node, c.profile);
     }},
    {QLatin1String("equipment.iem"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addInEarMonitorModel(node, c.profile);
     }},
    {QLatin1String("equipment.headphones"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         // The test runs on the lower-cased variant, so "Stand" and "stand" both choose the stand.
         // Either builder gets the bounded height, which is 0.02 for a profile without a usable
         // one.
         return c.variant.contains(QLatin1String("stand")) ? kit.addHeadphoneStandModel(node, c.height)
                                                           : kit.addHeadphonesModel(node, c.height);
     }},
    {QLatin1String("equipment.personal-monitor"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addPersonalMonitorModel(node, c.profile);
     }},
    {QLatin1String("equipment.playback"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addPlaybackModel(node, c.profile);
     }},
    {QLatin1String("equipment.device"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         // Shares the playback builder. The family then matters only for the node's name, and the
         // variant decides the shape.
         return kit.addPlaybackModel(node, c.profile);
     }},
    {QLatin1String("equipment.cable"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addCableModel(node, c.profile);
     }},
    {QLatin1String("equipment.power"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addPowerModel(node, c.profile);
     }},
    {QLatin1String("equipment.instrument-stand"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addInstrumentStandModel(node, c.profile);
     }},
    {QLatin1String("equipment.accessory"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addAccessoryModel(node, c.profile);
     }},
    {QLatin1String("equipment.furniture"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addFurnitureModel(node, c.profile);
     }},
    {QLatin1String("equipment.person"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addPersonModel(node, c.profile);
     }},
    {QLatin1String("equipment.amplifier"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addAmplifierModel(node, c.profile);
     }},
    {QLatin1String("equipment.display"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addDisplayModel(node, c.profile);
     }},
    {QLatin1String("equipment.staging"),
     [](Stage3DModels& kit, Scene3DNode* node, const EquipmentContext& c) {
         return kit.addStagingModel(node, c.profile);
     }},
};

} // namespace

// Limits a measurement to the range from low to high. A NaN or infinite value gives missing if
// there is one, otherwise low; missing is returned as it is, without being limited. With low 0 and
// missing 0.47, a value of -0.1 gives 0 while NaN gives 0.47.
double Stage3DModels::boundedMetres(double value, double low, double high, std::optional<double> missing)
{
    // Has to come before the comparisons: NaN compares false with everything and would pass
    // through the next line unchanged. It also means that an infinite value never becomes high.
    if (!std::isfinite(value)) return missing.value_or(low);
    return value < low ? low : (value > high ? high : value);
}

std::optional<double> Stage3DModels::addEquipmentModel(Scene3DNode* modelNode,
                                                       const StageSymbolProfile& profile)
{
    // Families outside equipment leave before the table is walked and give the same empty result
    // as an equipment family without an entry.
    if (!profile.family.startsWith(QLatin1String("equipment."))) return std::nullopt;
    for (const EquipmentFamily& entry : familyTable) {
        if (profile.family != entry.family) continue;
        // The node keeps the variant as the catalogue spells it; the builders
        // that test keywords case-insensitively get the lower-cased copy.
        auto node = std::make_unique<Scene3DNode>(profile.family + QLatin1Char('.') + profile.variant);
        const EquipmentContext context{profile, profile.variant.toLower(),
                                       boundedMetres(profile.height, 0.02)};
        // The model is built while its node is still detached. If a builder throws, the unique_ptr
        // frees the half-built tree and modelNode has gained nothing.
        const double height = entry.build(*this, node.get(), context);
        // Ownership passes to modelNode here and node is null afterwards, so the build has to come
        // first.
        modelNode->addChild(std::move(node));
        return height;
    }
    return std::nullopt;
}

// Lists the families in table order, straight from the rows the dispatcher searches, so the two
// cannot drift apart.
QStringList Stage3DModels::equipmentFamilies()
{
    QStringList families;
    for (const EquipmentFamily& entry : familyTable)
        families.append(entry.family);
    return families;
}

// Base, mast and cradle from the floor up. For a height of 0.3 the mast is 0.25 long and centred
// at 0.15, and the cradle is centred at 0.275. At 0.04 the mast would have a length of -0.01 and
// is left out.
double Stage3DModels::addHeadphoneStandModel(Scene3DNode* node, double height)
{
    addCylinder(node, charcoal, 0.41, 0.025, QVector3D(0, 0.015f, 0));
    // A stand too low for its base and cradle has no mast between them.
    if (height - 0.05 > 0)
        addCylinder(node, chrome, 0.025, height - 0.05, QVector3D(0, float(height / 2), 0));
    addBox(node, black, 0.62, 0.045, 0.18, 0, height - 0.025, 0)->name =
        QStringLiteral("headphone-stand.cradle");
    return height;
}

// Makes a cylinder whose axis runs along z. The quarter turn about x carries the cylinder's own y
// axis onto z, so size holds the width in x, the length along z in y and the upright height in z.
Scene3DNode* Stage3DModels::addLyingCylinder(Scene3DNode* parent, const QColor& color, const QVector3D& size,
                                             const QVector3D& at)
{
    // Radius 0.5 and length 1 make a cylinder one unit across and long, so the scale set next is
    // the finished size.
    Scene3DNode* node = addCylinder(parent, color, 0.5, 1, at);
    node->scale = size;
    node->setEulerAngles(float(std::numbers::pi / 2), 0, 0);
    return node;
}

// Builds a jack in three layers along z. The sign of outward chooses the side it faces: 1 stacks
// the layers toward +z, -1 toward -z.
void Stage3DModels::addJack(Scene3DNode* parent, const QString& name, double x, double y, double z,
                            double width, double outward)
{
    const auto fx = float(x);
    const auto fy = float(y);
    addLyingCylinder(parent, chrome, QVector3D(float(width), 0.018f, 0.02f), QVector3D(fx, fy, float(z)))
        ->name = name;
    // Must reach past the chrome body to be seen. The body ends 0.009 from z, while this one is
    // 0.022 long, centred 0.009 out, and ends at 0.020.
    addLyingCylinder(parent, black, QVector3D(float(0.71 * width), 0.022f, 0.014f),
                     QVector3D(fx, fy, float(z + 0.009 * outward)));
    // The two small discs sit at a fixed 0.02 either side of the centre and do not follow width,
    // so a very narrow jack would leave them outside its rim.
    for (const double dx : {-0.02, 0.02})
        addLyingCylinder(parent, chrome, QVector3D(0.015f, 0.004f, 0.003f),
                         QVector3D(float(x + dx), fy, float(z + 0.024 * outward)));
}

} // namespace rivora
