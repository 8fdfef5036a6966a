/*
 * Supplies fixed model values, so that tests get the same ids, dates and project on every run.
 * fullProject() takes its ids and dates from the two small helpers, and its parts refer to one
 * another through those ids: items to layers, inputs, mixes and equipment to items. Whoever
 * changes the number of an id must change it wherever it is referred to as well.
 */
#pragma once

#include <RivoraCore/RivoraProject.h>

#include <QTimeZone>

namespace rivora::testing {

// Writes n as twelve hexadecimal digits at the end of the id: 10 ends in 00000000000a and 30 in
// 00000000001e. Different non-negative numbers therefore give different ids.
inline QUuid fixedUuid(int n)
{
    return QUuid(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 16, QLatin1Char('0')));
}

// A time in March 2026, so day must lie between 1 and 31. UTC keeps it independent of the
// machine's time zone: fixedDate(21, 20) is 20:30:15 on the 21st.
inline QDateTime fixedDate(int day, int hour = 12)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 30, 15), QTimeZone::utc());
}

// A project that uses every field, every optional present somewhere and absent
// elsewhere, and every enumeration away from its first case. Dates have whole
// seconds so that the ISO 8601 form carries them exactly.
inline RivoraProject fullProject()
{
    RivoraProject p;
    p.schemaVersion = 1;
    p.minimumReaderVersion = 1;
    p.metadata = ProjectMetadata{QStringLiteral("Summer Tour"),
                                 QStringLiteral("Die Ärzte"),
                                 QStringLiteral("Arena / Hall B"),
                                 fixedDate(21, 20),
                                 QStringLiteral("PM"),
                                 QStringLiteral("pm@example.org"),
                                 QStringLiteral("3b"),
                                 fixedDate(1),
                                 fixedDate(2)};
    // Both fractions are exact in binary, so they can be compared without a tolerance.
    p.stage = StageDefinition{
        QStringLiteral("Main"), StageSize{14000.5, 9000.25}, AudienceEdge::left, 250, false, true};
    p.layers = {PlotLayer{fixedUuid(1), QStringLiteral("Stage"), true, false, 0},
                PlotLayer{fixedUuid(2), QStringLiteral("Backline"), false, true, -3}};
    // The rotations include 0.1, which has no exact binary form, and 1e-9, which is usually
    // written with an exponent. The last label holds quotes, a backslash and a character outside
    // Latin-1, which test escaping and encoding.
    p.items = {
        PlotItem{fixedUuid(10), PlotItemKind::riser, QStringLiteral("tvl.staging.riser-8x8.v1"),
                 StagePoint{-1200.5, 300.125}, StageSize{2440, 2440}, -12.5, true, false, fixedUuid(1),
                 fixedUuid(30), true, QStringLiteral("Drum riser"), 400.0, std::nullopt, 0.0,
                 PlotItemStyle{QStringLiteral("#FF8800"), false, 1.25}},
        PlotItem{fixedUuid(11), PlotItemKind::instrument, QStringLiteral("tvl.instrument.drums.v1"),
                 StagePoint{-1200, 300}, StageSize{1800, 1500}, 0.1, false, true, fixedUuid(2), std::nullopt,
                 false, QString(), std::nullopt, fixedUuid(10), 400.0, PlotItemStyle{std::nullopt, true, 1}},
        PlotItem{fixedUuid(12), PlotItemKind::custom,
                 QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
                 StagePoint{0, 0}, StageSize{500, 250}, 1e-9, false, false, fixedUuid(1), std::nullopt, false,
                 QStringLiteral("Logo \"quoted\" \\ / ✓"), std::nullopt, std::nullopt, std::nullopt,
                 PlotItemStyle{std::nullopt, true, 0.5}},
    };
    // The second group has no members, so an empty list has to be kept as well.
    p.groups = {PlotGroup{fixedUuid(30), QStringLiteral("Group 1"), {fixedUuid(10), fixedUuid(11)}},
                PlotGroup{fixedUuid(31), QStringLiteral("Empty"), {}}};
    p.inputs = {InputChannel{fixedUuid(40), 1, QStringLiteral("Kick"), QStringLiteral("Beta 91A"),
                             QStringLiteral("none"), true, QStringLiteral("inside"), fixedUuid(11)},
                InputChannel{fixedUuid(41), std::nullopt, QString(), QString(), QString(), false, QString(),
                             std::nullopt}};
    p.monitorMixes = {
        MonitorMix{fixedUuid(50), 3, QStringLiteral("Drums"), QStringLiteral("Wedge"),
                   QStringLiteral("Aux 3"), QStringLiteral("kick, vox"), fixedUuid(11)},
        MonitorMix{fixedUuid(51), std::nullopt, QString(), QString(), QString(), QString(), std::nullopt}};
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A quantity that
    // passes through a double on its way comes back as a different number.
    p.equipmentRequirements = {EquipmentRequirement{fixedUuid(60), QStringLiteral("Audio"),
                                                    QStringLiteral("Drum riser"), -2, QStringLiteral("Venue"),
                                                    QString(), fixedUuid(10)},
                               EquipmentRequirement{fixedUuid(61), QString(), QString(), 9007199254740993LL,
                                                    QString(), QString(), std::nullopt}};
    p.notes = {ProjectNote{fixedUuid(70), QString(), QString()},
               ProjectNote{fixedUuid(71), QStringLiteral("Power"), QStringLiteral("2 × 16 A\nstage left")}};
    p.exportSettings = ExportSettings{PaperSize::letter, false, true, false, true};
    // The digest is the asset id of the custom item above, fixedUuid(12); the two texts must stay
    // equal.
    p.assetManifest = {
        AssetManifestEntry{QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
                           QStringLiteral("0123456789abcdef.png"), QStringLiteral("image/png"), 123456}};
    return p;
}

} // namespace rivora::testing
