#pragma once

#include <RivoraCore/PlotItem.h>
#include <RivoraCore/StageDefinition.h>

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace rivora {

// The sections of the symbol library, in the order they are shown. The raw
// value is also the section title.
enum class SymbolCategory { audio, backline, instruments, people, staging, utility };

template <> struct RawValueEnum<SymbolCategory> {
    static constexpr std::array<std::pair<SymbolCategory, const char*>, 6> cases{{
        {SymbolCategory::audio, "Audio"},
        {SymbolCategory::backline, "Backline"},
        {SymbolCategory::instruments, "Instruments"},
        {SymbolCategory::people, "People"},
        {SymbolCategory::staging, "Staging"},
        {SymbolCategory::utility, "Utility"},
    }};
};

// The drawing shapes of built-in symbols, in their fixed order. The raw value
// of each case is its name.
enum class BuiltInSymbolShape {
    microphone,
    micStraight,
    micBoom,
    micOverhead,
    vocalMicStraight,
    vocalMicBoomLeft,
    vocalMicBoomRight,
    micStandRoundBase,
    micStandTripod,
    micStandBoomLeft,
    micStandBoomRight,
    micStandShortBoomLeft,
    micStandShortBoomRight,
    handheldMic,
    boundaryMic,
    shotgunMic,
    wedge,
    sidefill,
    frontFill,
    inEar,
    speaker,
    guitarAmp,
    bassAmp,
    ampHead,
    speakerCabinet,
    pedalboard,
    equipmentRack,
    drumKit,
    jazzDrumKit,
    electronicDrums,
    percussion,
    keyboard,
    grandPiano,
    uprightPiano,
    organ,
    acousticGuitar,
    electricGuitar,
    bassGuitar,
    uprightBass,
    violin,
    cello,
    harp,
    brass,
    saxophone,
    flute,
    performer,
    drummer,
    dj,
    conductor,
    riser,
    stairs,
    ramp,
    diBox,
    stageBox,
    powerDrop,
    cableRamp,
    networkNode,
    camera,
    display,
    stool,
    chair,
    table,
    musicStand,
};

template <> struct RawValueEnum<BuiltInSymbolShape> {
    static constexpr std::array<std::pair<BuiltInSymbolShape, const char*>, 63> cases{{
        {BuiltInSymbolShape::microphone, "microphone"},
        {BuiltInSymbolShape::micStraight, "micStraight"},
        {BuiltInSymbolShape::micBoom, "micBoom"},
        {BuiltInSymbolShape::micOverhead, "micOverhead"},
        {BuiltInSymbolShape::vocalMicStraight, "vocalMicStraight"},
        {BuiltInSymbolShape::vocalMicBoomLeft, "vocalMicBoomLeft"},
        {BuiltInSymbolShape::vocalMicBoomRight, "vocalMicBoomRight"},
        {BuiltInSymbolShape::micStandRoundBase, "micStandRoundBase"},
        {BuiltInSymbolShape::micStandTripod, "micStandTripod"},
        {BuiltInSymbolShape::micStandBoomLeft, "micStandBoomLeft"},
        {BuiltInSymbolShape::micStandBoomRight, "micStandBoomRight"},
        {BuiltInSymbolShape::micStandShortBoomLeft, "micStandShortBoomLeft"},
        {BuiltInSymbolShape::micStandShortBoomRight, "micStandShortBoomRight"},
        {BuiltInSymbolShape::handheldMic, "handheldMic"},
        {BuiltInSymbolShape::boundaryMic, "boundaryMic"},
        {BuiltInSymbolShape::shotgunMic, "shotgunMic"},
        {BuiltInSymbolShape::wedge, "wedge"},
        {BuiltInSymbolShape::sidefill, "sidefill"},
        {BuiltInSymbolShape::frontFill, "frontFill"},
        {BuiltInSymbolShape::inEar, "inEar"},
        {BuiltInSymbolShape::speaker, "speaker"},
        {BuiltInSymbolShape::guitarAmp, "guitarAmp"},
        {BuiltInSymbolShape::bassAmp, "bassAmp"},
        {BuiltInSymbolShape::ampHead, "ampHead"},
        {BuiltInSymbolShape::speakerCabinet, "speakerCabinet"},
        {BuiltInSymbolShape::pedalboard, "pedalboard"},
        {BuiltInSymbolShape::equipmentRack, "equipmentRack"},
        {BuiltInSymbolShape::drumKit, "drumKit"},
        {BuiltInSymbolShape::jazzDrumKit, "jazzDrumKit"},
        {BuiltInSymbolShape::electronicDrums, "electronicDrums"},
        {BuiltInSymbolShape::percussion, "percussion"},
        {BuiltInSymbolShape::keyboard, "keyboard"},
        {BuiltInSymbolShape::grandPiano, "grandPiano"},
        {BuiltInSymbolShape::uprightPiano, "uprightPiano"},
        {BuiltInSymbolShape::organ, "organ"},
        {BuiltInSymbolShape::acousticGuitar, "acousticGuitar"},
        {BuiltInSymbolShape::electricGuitar, "electricGuitar"},
        {BuiltInSymbolShape::bassGuitar, "bassGuitar"},
        {BuiltInSymbolShape::uprightBass, "uprightBass"},
        {BuiltInSymbolShape::violin, "violin"},
        {BuiltInSymbolShape::cello, "cello"},
        {BuiltInSymbolShape::harp, "harp"},
        {BuiltInSymbolShape::brass, "brass"},
        {BuiltInSymbolShape::saxophone, "saxophone"},
        {BuiltInSymbolShape::flute, "flute"},
        {BuiltInSymbolShape::performer, "performer"},
        {BuiltInSymbolShape::drummer, "drummer"},
        {BuiltInSymbolShape::dj, "dj"},
        {BuiltInSymbolShape::conductor, "conductor"},
        {BuiltInSymbolShape::riser, "riser"},
        {BuiltInSymbolShape::stairs, "stairs"},
        {BuiltInSymbolShape::ramp, "ramp"},
        {BuiltInSymbolShape::diBox, "diBox"},
        {BuiltInSymbolShape::stageBox, "stageBox"},
        {BuiltInSymbolShape::powerDrop, "powerDrop"},
        {BuiltInSymbolShape::cableRamp, "cableRamp"},
        {BuiltInSymbolShape::networkNode, "networkNode"},
        {BuiltInSymbolShape::camera, "camera"},
        {BuiltInSymbolShape::display, "display"},
        {BuiltInSymbolShape::stool, "stool"},
        {BuiltInSymbolShape::chair, "chair"},
        {BuiltInSymbolShape::table, "table"},
        {BuiltInSymbolShape::musicStand, "musicStand"},
    }};
};

inline size_t qHash(SymbolCategory value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}
inline size_t qHash(BuiltInSymbolShape value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

// One placeable symbol of the catalogue. `id` is the asset identifier that a
// plot item created from it stores in `assetID`.
struct SymbolDescriptor {
    QString id;
    QString name;
    SymbolCategory category = SymbolCategory::audio;
    PlotItemKind kind = PlotItemKind::custom;
    BuiltInSymbolShape shape = BuiltInSymbolShape::microphone;
    StageSize defaultSize;
    QString defaultLabel;

    // The two choir risers that only the expansion resource can bring; they
    // are drawn from artwork, not as a riser plan.
    bool isTieredChoirRiser() const;
    // Drawn as a riser seen from above instead of artwork or the vector shape.
    bool usesTopDownRiserPlan() const;

    // The aliases of this symbol's expansion profile, if it has one.
    QStringList searchAliases() const;
    // Whether the symbol passes a library search for the given text.
    bool matches(const QString& search) const;

    // Whether the symbol turns to face the audience.
    bool followsAudienceOrientation() const;
    // 180 for symbols whose drawing faces away from the audience, else 0.
    double artworkFacingCorrectionDegrees() const;
    // Rotation in degrees of a newly placed symbol for the audience side.
    double defaultRotation(AudienceEdge facing) const;
    // Change of rotation of a placed symbol when the audience side changes.
    double rotationAdjustment(AudienceEdge from, AudienceEdge to) const;
    // Height in metres of the top surface other items can stand on in 3D.
    std::optional<double> supportHeightMeters() const;

    bool operator==(const SymbolDescriptor&) const = default;
};

size_t qHash(const SymbolDescriptor& descriptor, size_t seed = 0) noexcept;

// The rotation in degrees that a symbol following the audience gets for the
// audience side, before its facing correction.
double audienceEdgeAngle(AudienceEdge edge);

} // namespace rivora
