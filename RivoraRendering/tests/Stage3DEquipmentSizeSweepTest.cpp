// Every stand, accessory, furniture, display, person, amplifier, staging and
// device model keeps its primitives finite and non-negative for any profile
// height and support height, the missing and unusable ones included.

#include "EquipmentModelFixtures.h"

namespace rivora {
namespace {

using namespace fixtures;

struct Builder {
    const char* family;
    double (Stage3DModels::*build)(Scene3DNode*, const StageSymbolProfile&);
    QStringList variants;
};

QList<Builder> builders()
{
    auto words = [](const char* list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };
    return {
        {"equipment.instrument-stand", &Stage3DModels::addInstrumentStandModel,
         words(
             "mic-stand short-boom-mic-stand-left round-base-mic-stand x-keyboard-stand z-keyboard-stand "
             "column-keyboard-stand keyboard-stand footstool clip-on violin multiple-trumpet trombone peg")},
        {"equipment.accessory", &Stage3DModels::addAccessoryModel,
         words(
             "rf-helical rf-paddle music-stand double-music-stand table percussion-tray facade stick-holder "
             "mallet-holder shock-mount neck-holder music-stand-light contact-pickup clamp")},
        {"equipment.furniture", &Stage3DModels::addFurnitureModel, words("drum-throne stool")},
        {"equipment.display", &Stage3DModels::addDisplayModel, words("floor-confidence video-screen")},
        {"equipment.person", &Stage3DModels::addPersonModel,
         words("standing seated wheelchair drummer keyboardist dancer conductor seated-director "
               "seated-guitarist with-instrument-bass with-instrument-violin with-instrument")},
        {"equipment.amplifier", &Stage3DModels::addAmplifierModel,
         words("combo bass-head stack full-stack head-stack cabinet rotary isolation-box")},
        {"equipment.staging", &Stage3DModels::addStagingModel,
         words("rug choir-riser curved-choir-riser guardrail handrail acoustic-screen shield enclosed-seven "
               "three")},
        {"equipment.playback", &Stage3DModels::addPlaybackModel,
         words("advance-footswitch dual-computer laptop computer tablet phone click metronome interface "
               "rack-computer")},
    };
}

TEST(Stage3DEquipmentModelSizes, PrimitivesStayFiniteAndNonNegative)
{
    const double heights[] = {-1, -0.5, 0, 0.01, 0.1, 0.25, 0.5, 1, 2, 5, nan, infinity, -infinity};
    const std::optional<double> supports[] = {std::nullopt, -1.0, 0.0, 0.03, 0.6, 5.0, nan, infinity};
    const qint64 counts[] = {0, 40};
    for (const Builder& b : builders()) {
        for (const QString& variant : b.variants) {
            for (const double height : heights) {
                for (const std::optional<double>& support : supports) {
                    for (const qint64 count : counts) {
                        Stage3DModels kit;
                        Scene3DNode node(QStringLiteral("model"));
                        StageSymbolProfile profile =
                            equipmentProfile(QLatin1String(b.family), variant, height, support);
                        profile.count = count;
                        profile.outputs = count;
                        const double top = (kit.*b.build)(&node, profile);
                        const QStringList faults = unusablePrimitives(node);
                        if (!std::isfinite(top) || !faults.isEmpty() || node.children().empty())
                            ADD_FAILURE() << b.family << ' ' << qPrintable(variant) << " height " << height
                                          << " support " << (support ? *support : -999) << " count " << count
                                          << " returns " << top << ": " << qPrintable(faults.join(u"; "));
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace rivora
