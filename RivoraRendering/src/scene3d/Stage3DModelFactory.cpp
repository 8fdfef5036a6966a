// The model factory: which procedural model stands for a plot item, and the
// few models the factory builds itself.

#include "Stage3DFactorySteps.h"

#include <RivoraCatalog/SymbolArtwork.h>
#include <RivoraRendering/Stage3DModels.h>
#include <RivoraRendering/Stage3DScene.h>

#include <QPainter>
#include <QSet>

#include <cmath>

namespace rivora {

namespace {

// Chooses the model that stands for a plot item and reports whether a specific one was built,
// together with its height. Unless the slug is a floor marking, addModel first offers the item's
// profile to the instrument and then the equipment builders. Whatever remains goes through
// addModelWithoutProfile, an ordered chain where the first step to claim the item ends the search
// and a plain plate closes it. The small builders below add parts to the node they are given, and
// several heights are constants in the chain that must agree with that geometry.
const QStringList floorMarkingSlugs = {
    QStringLiteral("setlist-position"), QStringLiteral("tape-mark"), QStringLiteral("danger-zone"),
    QStringLiteral("keep-clear-zone"),  QStringLiteral("fire-exit"), QStringLiteral("stage-entrance"),
    QStringLiteral("stage-exit"),
};

// These slugs go to addKeyboardFamilyModel, but only after the strings and wind steps have
// declined them.
const QSet<QString> keyboardFamilySlugs = {
    QStringLiteral("accordion"),
    QStringLiteral("harmonium"),
    QStringLiteral("celesta"),
    QStringLiteral("keytar"),
};

// The instruments allowed to reach addShapeModel. An instrument that no earlier step claims and
// that is absent here gets the plate, even if it has a shape.
const QSet<QString> shapeModelInstrumentSlugs = {
    QStringLiteral("drums"),
    QStringLiteral("four-piece-drum-kit"),
    QStringLiteral("five-piece-drum-kit"),
    QStringLiteral("six-piece-drum-kit"),
    QStringLiteral("left-handed-drum-kit"),
    QStringLiteral("double-kick-drum-kit"),
    QStringLiteral("compact-drum-kit"),
    QStringLiteral("jazz-drum-kit"),
    QStringLiteral("electronic-drum-kit"),
    QStringLiteral("hybrid-drum-kit"),
    QStringLiteral("keyboard"),
    QStringLiteral("stage-piano"),
    QStringLiteral("digital-piano"),
    QStringLiteral("synthesizer"),
    QStringLiteral("workstation-keyboard"),
    QStringLiteral("midi-controller"),
    QStringLiteral("compact-keyboard"),
    QStringLiteral("electric-piano"),
    QStringLiteral("keyboard-controller"),
    QStringLiteral("organ-keyboard"),
    QStringLiteral("clavinet"),
    QStringLiteral("upright-piano"),
    QStringLiteral("grand-piano"),
    QStringLiteral("baby-grand-piano"),
    QStringLiteral("acoustic-guitar"),
    QStringLiteral("classical-guitar"),
    QStringLiteral("nylon-string-acoustic-guitar"),
    QStringLiteral("electric-guitar"),
    QStringLiteral("baritone-guitar"),
    QStringLiteral("twelve-string-guitar"),
    QStringLiteral("electric-bass"),
    QStringLiteral("five-string-bass"),
    QStringLiteral("six-string-bass"),
};

QImage floorMarkingImage(const QString& assetID)
{
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the clear must come before any drawing; it also
    // keeps the area around the symbol see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // If the painter could not start on the image, drawing is skipped and the image is returned as
    // it is.
    if (painter.isActive()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The 8 pixel border on each side (512 - 2 * 8 = 496) keeps smoothed edges from being cut
        // off at the image's rim.
        SymbolArtworkRenderer::draw(assetID, QRectF(8, 8, 496, 496), painter, SymbolRenderIntent::canvas);
    }
    return image;
}

} // namespace

namespace scene3d {

// Fits a riser model to the height set for the item and returns the new height. A model 0.5 high
// for a riser of 0.8 gives a factor of 1.6 and a result of 0.8.
double stretchRiserModel(Scene3DNode* modelNode, double modelHeight, double riserHeight)
{
    // A model without a usable height gives no factor rather than an
    // unbounded, undefined or flipping one.
    if (!(std::isfinite(modelHeight) && modelHeight > 0 && std::isfinite(riserHeight) && riserHeight > 0))
        return modelHeight;
    const double factor = riserHeight / modelHeight;
    if (!modelNode->children().empty()) {
        // Only the last child is stretched, so the riser must be the newest one on the node.
        // Multiplying keeps any y scale it already had.
        Scene3DNode* last = modelNode->children().back().get();
        last->scale.setY(float(last->scale.y() * factor));
    }
    return modelHeight * factor;
}

} // namespace scene3d

Stage3DModelResult Stage3DModels::addModel(Scene3DNode* modelNode, const PlotItem& item,
                                           std::optional<BuiltInSymbolShape> shape)
{
    // Floor markings skip the profile lookup, so they end up as flat markings even when a profile
    // exists for them.
    if (!floorMarkingSlugs.contains(assetSlug(item.assetID))) {
        if (const std::optional<StageSymbolProfile> profile = StageCatalogExpansion::profile(item.assetID)) {
            // An empty result means the builder declined, so the equipment builders are asked
            // next; if they decline too, control falls through to the steps without a profile.
            if (const std::optional<double> h = addInstrumentModel(modelNode, *profile)) return {true, *h};
            if (const std::optional<double> h = addEquipmentModel(modelNode, *profile)) {
                if (!Stage3DScene::isRiser(item)) return {true, *h};
                // The stretch must follow directly on the equipment builder, before another child
                // is added to the node.
                return {true, scene3d::stretchRiserModel(modelNode, *h, Stage3DScene::riserHeight(item))};
            }
        }
    }
    return addModelWithoutProfile(modelNode, item, shape);
}

Stage3DModelResult Stage3DModels::addModelWithoutProfile(Scene3DNode* modelNode, const PlotItem& item,
                                                         std::optional<BuiltInSymbolShape> shape)
{
    const QString& assetID = item.assetID;
    const QString slug = assetSlug(assetID);

    if (floorMarkingSlugs.contains(slug)) {
        addFloorMarking(modelNode, assetID, slug);
        // The same 0.012 at which addFloorMarking places its plane; keep the two equal.
        return {true, 0.012};
    }

    if (const std::optional<double> h = addAssetModel(modelNode, assetID)) return {true, *h};
    // This returns whatever the percussion builder answers, so an item with the percussion shape
    // never reaches the slug tests below. An empty shape compares unequal and goes on.
    if (shape == BuiltInSymbolShape::percussion) return addPercussionModelBySlug(modelNode, slug);

    if (slug == QLatin1String("cocktail-drum-kit")) {
        addCocktailDrumKit(modelNode);
        return {true, 1.15};
    }
    if (slug == QLatin1String("sampler")) {
        addSampler(modelNode);
        return {true, 0.17};
    }
    if (slug == QLatin1String("laptop-computer")) {
        addLaptop(modelNode);
        // The height is the screen's upper edge in addLaptop, 0.33 + 0.58 / 2 = 0.62. A change to
        // the builder's size needs the same change here.
        return {true, 0.62};
    }
    if (slug == QLatin1String("two-tier-keyboard-rig")) return {true, addKeyboardRig(modelNode, 2, slug)};
    if (slug == QLatin1String("three-tier-keyboard-rig")) return {true, addKeyboardRig(modelNode, 3, slug)};
    // The prefix alone does not claim the item: if the builder declines the slug, the search goes
    // on with the steps below.
    if (assetID.startsWith(QLatin1String("tvl.instrument.strings.")))
        if (const std::optional<double> h = addStringsModel(modelNode, slug)) return {true, *h};
    if (assetID.startsWith(QLatin1String("tvl.instrument.wind.")))
        if (const std::optional<double> h = addWindModelBySlug(modelNode, slug)) return {true, *h};
    if (keyboardFamilySlugs.contains(slug)) return {true, addKeyboardFamilyModel(modelNode, slug)};
    // Unlike the strings and wind steps, this one claims every slug under its prefix, since
    // addDJTable has a default form.
    if (assetID.startsWith(QLatin1String("tvl.instrument.dj."))) {
        addDJTable(modelNode, slug);
        return {true, 0.21};
    }
    // Instruments that no step above claims keep the plate unless their slug
    // is one drawn by shape.
    if (!assetID.startsWith(QLatin1String("tvl.instrument.")) || shapeModelInstrumentSlugs.contains(slug)) {
        // Both a missing shape and a shape builder that declines lead on to the plate.
        if (shape)
            if (const std::optional<Stage3DModelResult> result = addShapeModel(modelNode, item, *shape, slug))
                return *result;
    }
    return addFallbackPlate(modelNode);
}

// The last resort: a square slab centred at half its thickness so that it rests on the floor. The
// false flag tells the caller that no specific model was found.
Stage3DModelResult Stage3DModels::addFallbackPlate(Scene3DNode* modelNode)
{
    addBox(modelNode, QColor::fromRgbF(0.73f, 0.54f, 0.27f, 1), 1, 0.06, 1, 0, 0.03, 0);
    return {false, 0.06};
}

void Stage3DModels::addFloorMarking(Scene3DNode* modelNode, const QString& assetID, const QString& slug)
{
    auto m = std::make_shared<Scene3DMaterial>();
    m->diffuseImage = floorMarkingImage(assetID);
    // Constant lighting shows the image in its own colours, whatever the scene's lights do.
    m->lighting = Scene3DLighting::constant;
    m->doubleSided = true;
    Scene3DNode* plane = modelNode->addChild(QStringLiteral("floor-mark.") + slug);
    plane->geometry = Scene3DGeometry::makePlane(0.98f, 0.98f, m);
    plane->setEulerAngles(float(-M_PI / 2), 0, 0);
    // The small lift keeps the plane from flickering against a floor at the same height.
    plane->position = QVector3D(0, 0.012f, 0);
    plane->castsShadow = false;
}

// Builds the drum around the group's origin, so the caller places the group at the drum's centre,
// not at its base.
void Stage3DModels::addDrum(Scene3DNode* group, double radius, double height, const QColor& headColor)
{
    addCylinder(group, shell, radius, height, {});
    // One pass for the bottom and one for the top, mirrored by the sign. Each head is slightly
    // narrower than the shell and stands a little proud of it, with the hoop around the rim.
    for (const double s : {-1.0, 1.0}) {
        addCylinder(group, headColor, 0.96 * radius, 0.01, QVector3D(0, float(s * (height / 2 + 0.003)), 0));
        addTorus(group, chrome, radius, 0.009, QVector3D(0, float(s * height / 2), 0));
    }
    for (int k = 0; k < 6; ++k) {
        // Six rods at steps of 60 degrees, centred on the shell's surface so that their outer half
        // shows.
        const double a = k * M_PI / 3;
        addCylinder(group, chrome, 0.009, 0.78 * height,
                    QVector3D(float(radius * std::sin(a)), 0, float(radius * std::cos(a))));
    }
}

void Stage3DModels::addCocktailDrumKit(Scene3DNode* modelNode)
{
    Scene3DNode* main = modelNode->addChild();
    // With a height of 0.88 the drum spans 0.09 to 0.97, clear of the floor. The two thin legs
    // added last run from the floor to 0.4 and overlap it, so it does not appear to hover.
    main->position = QVector3D(0, 0.53f, 0.1f);
    addDrum(main, 0.28, 0.88, QColor::fromRgbF(0.81f, 0.81f, 0.81f, 1));
    Scene3DNode* small = modelNode->addChild();
    small->position = QVector3D(-0.32f, 0.85f, -0.18f);
    addDrum(small, 0.14, 0.13, QColor::fromRgbF(0.81f, 0.81f, 0.81f, 1));
    // The stand and the bronze cone share x, z and the height 1.12; move them together.
    addTripodStand(modelNode, 0.32f, -0.18f, 1.12f, 0.16f);
    addCone(modelNode, bronze, 0.04, 0.17, 0.025, QVector3D(0.32f, 1.12f, -0.18f));
    addBox(modelNode, chrome, 0.025, 0.4, 0.025, -0.22, 0.2, 0.24, 0.025 / 3);
    addBox(modelNode, chrome, 0.025, 0.4, 0.025, 0.22, 0.2, 0.24, 0.025 / 3);
}

void Stage3DModels::addSampler(Scene3DNode* modelNode)
{
    addBox(modelNode, charcoal, 1, 0.12, 0.9, 0, 0.08, 0);
    // The pads span x from -0.39 to 0.32, just short of the black strip that starts at 0.325, and
    // sit on the body's top at 0.14.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            addBox(modelNode, shell, 0.14, 0.02, 0.14, -0.32 + 0.19 * column, 0.15, -0.25 + 0.18 * row);
    addBox(modelNode, black, 0.13, 0.015, 0.28, 0.39, 0.15, -0.16, 0.005);
    modelNode->name = QStringLiteral("instrument.sampler");
}

void Stage3DModels::addLaptop(Scene3DNode* modelNode)
{
    addBox(modelNode, chrome, 1, 0.04, 0.9, 0, 0.02, 0);
    addBox(modelNode, black, 0.85, 0.005, 0.4, 0, 0.045, -0.04);
    addBox(modelNode, charcoal, 1, 0.58, 0.025, 0, 0.33, 0.43);
    // The panel lies 0.0025 in front of the lid's face, on the keyboard side, so the two surfaces
    // do not coincide.
    addBox(modelNode, shell, 0.9, 0.48, 0.006, 0, 0.33, 0.412, 0.002);
}

void Stage3DModels::addDJTable(Scene3DNode* modelNode, const QString& slug)
{
    addBox(modelNode, charcoal, 1, 0.12, 1, 0, 0.07, 0);
    if (slug == QLatin1String("dj-turntable")) {
        // Three discs of shrinking radius are stacked upwards, so each lower one stays visible as
        // a ring.
        addCylinder(modelNode, chrome, 0.33, 0.02, QVector3D(-0.1f, 0.14f, 0));
        addCylinder(modelNode, black, 0.3, 0.012, QVector3D(-0.1f, 0.16f, 0));
        addCylinder(modelNode, ivory, 0.075, 0.005, QVector3D(-0.1f, 0.17f, 0));
        // The two tubes of the arm meet at (0.32, 0.19, 0.19); moving that joint means changing
        // both calls.
        addTube(modelNode, chrome, QVector3D(0.36f, 0.19f, -0.34f), QVector3D(0.32f, 0.19f, 0.19f), 0.012);
        addTube(modelNode, chrome, QVector3D(0.32f, 0.19f, 0.19f), QVector3D(0.15f, 0.19f, 0.29f), 0.012);
        return;
    }
    // Any other slug gets this form: two platters with a pair of sliders between them, each cap
    // raised above its track.
    addCylinder(modelNode, chrome, 0.16, 0.035, QVector3D(-0.3f, 0.15f, 0));
    addCylinder(modelNode, chrome, 0.16, 0.035, QVector3D(0.3f, 0.15f, 0));
    for (const double x : {-0.08, 0.08}) {
        addBox(modelNode, black, 0.035, 0.012, 0.42, x, 0.15, 0, 0.004);
        addBox(modelNode, ivory, 0.065, 0.02, 0.055, x, 0.17, 0.04, 0.02 / 3);
    }
}

} // namespace rivora
