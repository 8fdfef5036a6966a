// Every stand, accessory, furniture, display, person, amplifier, staging and
// device model keeps its primitives finite and non-negative for any support
// height and count a profile carries, the missing and unusable ones included.

#include "EquipmentModelFixtures.h"

namespace rivora {
namespace {

using namespace fixtures;

TEST(Stage3DEquipmentModelSizes, SoundForAnySupportHeightAndCount)
{
    const double heights[] = {-1, 0, 0.1, 1, nan};
    const std::optional<double> supports[] = {std::nullopt, -1.0, 0.0, 0.03, 0.6, 5.0, nan, infinity};
    const qint64 counts[] = {-1, 40};
    for (const EquipmentCase& sample : secondEquipmentGroupCases()) {
        for (const double height : heights) {
            for (const std::optional<double>& support : supports) {
                for (const qint64 count : counts) {
                    StageSymbolProfile profile = sample.profile;
                    profile.height = height;
                    profile.supportHeight = support;
                    profile.count = profile.inputs = profile.outputs = count;
                    Stage3DModels kit;
                    Scene3DNode parent;
                    const QString context =
                        QStringLiteral("%1 %2 at %3 on %4, count %5")
                            .arg(profile.family, profile.variant)
                            .arg(height)
                            .arg(support ? QString::number(*support) : QStringLiteral("none"))
                            .arg(count);
                    const std::optional<double> top = kit.addEquipmentModel(&parent, profile);
                    ASSERT_TRUE(top.has_value()) << qPrintable(context);
                    EXPECT_TRUE(std::isfinite(*top) && *top > 0) << qPrintable(context) << " " << *top;
                    expectSoundPrimitives(parent, context);
                }
            }
        }
    }
}

} // namespace
} // namespace rivora
