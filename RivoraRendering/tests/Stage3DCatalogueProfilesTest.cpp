// The catalogue expansion profiles the library ships: every one of them
// reaches a model of its own in the 3D preview, standing in its footprint.

#include "ModelContactSheet.h"
#include "Scene3DFixtures.h"

#include <RivoraCatalog/StageCatalogExpansion.h>
#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/RivoraTemplate.h>
#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DModels.h>
#include <RivoraRendering/Stage3DScene.h>
#include <RivoraRendering/Stage3DSnapshot.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QFile>

#include <cmath>

namespace rivora {
namespace {

using namespace fixtures;

// The item as the scene holds it: an item node scaled by its footprint in
// metres, the model node below it.
struct BuiltItem {
    Scene3DNode root;
    Scene3DNode* item = nullptr;
    Scene3DNode* model = nullptr;
    Stage3DModelResult result;
};

std::unique_ptr<BuiltItem> build(Stage3DModels& kit, const StageSymbolProfile& profile, bool withProfile)
{
    const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(profile.assetID);
    auto built = std::make_unique<BuiltItem>();
    const PlotItem item = catalogItem(profile.assetID, QUuid::createUuid(), {0, 0});
    built->item = built->root.addChild(QStringLiteral("item"));
    built->item->scale = QVector3D(float(item.size.width / 1000), 1, float(item.size.height / 1000));
    built->model = built->item->addChild(QStringLiteral("model"));
    const std::optional<BuiltInSymbolShape> shape = d ? std::optional(d->shape) : std::nullopt;
    built->result = withProfile ? kit.addModel(built->model, item, shape)
                                : kit.addModelWithoutProfile(built->model, item, shape);
    return built;
}

TEST(Stage3DCatalogueProfiles, EveryShippedProfileGetsItsOwnModelInItsFootprint)
{
    const QList<StageSymbolProfile>& profiles = StageCatalogExpansion::profiles();
    ASSERT_FALSE(profiles.isEmpty());
    for (const StageSymbolProfile& profile : profiles) {
        SCOPED_TRACE(qPrintable(profile.assetID + QStringLiteral(" ") + profile.family + QStringLiteral(" ") +
                                profile.variant));
        ASSERT_TRUE(SymbolCatalog::descriptor(profile.assetID));
        Stage3DModels kit;
        // The profile's own model answers, not the later steps of the factory.
        Scene3DNode direct;
        const bool byProfile =
            kit.addInstrumentModel(&direct, profile) || kit.addEquipmentModel(&direct, profile).has_value();
        EXPECT_TRUE(byProfile);

        const std::unique_ptr<BuiltItem> built = build(kit, profile, true);
        EXPECT_TRUE(built->result.handled);
        EXPECT_TRUE(std::isfinite(built->result.height) && built->result.height > 0) << built->result.height;
        const auto bounds = Stage3DModels::instrumentModelBounds(built->root);
        ASSERT_TRUE(bounds);
        const auto [lo, hi] = *bounds;
        // Within the footprint; small parts (a seated player's knees, a
        // handle, a shield's foot) may reach a few centimetres past it.
        constexpr float reach = 0.04f;
        const float halfWidth = built->item->scale.x() / 2 + reach;
        const float halfDepth = built->item->scale.z() / 2 + reach;
        EXPECT_GE(lo.x(), -halfWidth);
        EXPECT_LE(hi.x(), halfWidth);
        EXPECT_GE(lo.z(), -halfDepth);
        EXPECT_LE(hi.z(), halfDepth);
        // Standing on the floor: nothing below it, and its lowest part (a
        // shoe sole, a rubber foot) at most a couple of centimetres above.
        EXPECT_GE(lo.y(), -0.005f);
        EXPECT_LE(lo.y(), 0.025f);
    }
}

// The shipped profiles side by side with what the same symbols got before
// they had one, for people to compare.
TEST(GLStage3DCatalogueProfiles, BeforeAndAfterSheetsOfEveryProfiledSymbol)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    for (const bool instruments : {true, false}) {
        QList<ContactSheetRow> rows;
        constexpr int symbolsPerRow = 6;
        for (const StageSymbolProfile& profile : StageCatalogExpansion::profiles()) {
            if (profile.family.startsWith(QStringLiteral("instrument.")) != instruments) continue;
            const QString family = profile.family.section(u'.', 1);
            if (rows.isEmpty() || rows.last().title.section(u' ', 0, 0) != family ||
                rows.last().cells.size() >= 2 * symbolsPerRow)
                rows.append({family, {}});
            for (const bool withProfile : {false, true}) {
                rows.last().cells.append(
                    {profile.name + (withProfile ? QStringLiteral(" · now") : QStringLiteral(" · before")),
                     [profile, withProfile](Stage3DModels& kit, Scene3DNode* node) -> std::optional<double> {
                         const std::optional<SymbolDescriptor> d = SymbolCatalog::descriptor(profile.assetID);
                         const PlotItem item = catalogItem(profile.assetID, QUuid::createUuid(), {0, 0});
                         const std::optional<BuiltInSymbolShape> shape =
                             d ? std::optional(d->shape) : std::nullopt;
                         const Stage3DModelResult result =
                             withProfile ? kit.addModel(node, item, shape)
                                         : kit.addModelWithoutProfile(node, item, shape);
                         if (!result.handled) return std::nullopt;
                         return result.height;
                     },
                     QSizeF(profile.width, profile.depth)});
            }
        }
        const QImage sheet =
            drawModelContactSheet(instruments ? QStringLiteral("Instrument profiles: before and now")
                                              : QStringLiteral("Equipment profiles: before and now"),
                                  rows, QSize(180, 180));
        ASSERT_FALSE(sheet.isNull());
        EXPECT_TRUE(writeContactSheet(sheet, instruments
                                                 ? QStringLiteral("catalogue-profiles-instruments.png")
                                                 : QStringLiteral("catalogue-profiles-equipment.png")));
    }
}

TEST(GLStage3DCatalogueProfiles, TheFivePieceBandTemplateShowsItsModels)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    for (const RivoraTemplate& entry : RivoraTemplate::all()) {
        if (entry.id() != RivoraTemplateID::fivePieceBand) continue;
        Stage3DScene scene(entry.project(), {});
        Stage3DCamera camera;
        camera.reset(scene.project().stage.audienceEdge);
        camera.apply(scene, 1600.0 / 1000, 1000);
        const QImage image = Stage3DSnapshot::image(scene, QSizeF(1600, 1000), false);
        ASSERT_FALSE(image.isNull());
        QFile file(testOutputPath(QStringLiteral("stage3d-five-piece-band.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Stage3DSnapshot::pngData(image));
        return;
    }
    FAIL() << "no five-piece band template";
}

} // namespace
} // namespace rivora
