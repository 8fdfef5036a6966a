/*
 * Turns a template identifier into a complete project, a title, a summary and an icon name. Three
 * projects are written as tables and handed to buildProject, while the fourth is the example
 * project under new metadata. RivoraTemplate::all() walks through the identifiers, builds each
 * project with templateProject and keeps the finished list for later calls. A new identifier needs
 * a case in each of the four switches, since without one it gets empty texts and a blank document.
 */
#include <RivoraCore/RivoraTemplate.h>

#include "ProjectBlueprint.h"

namespace rivora {

namespace {

using enum PlotItemKind;

// The last number of an input, mix or equipment row is the place of an item in the item list,
// counted from 1. "Acoustic Guitar" ends in 2 and belongs to ACOUSTIC, and the wedge mix ends in 4
// and belongs to MIX 1. Adding or removing an item in the middle shifts the places after it, so
// those numbers must be changed as well.
RivoraProject soloAcousticProject()
{
    // The 8000 and 6000 are the stage size in millimetres, which summary() repeats as "8 × 6 m".
    // That text is typed by hand and has to follow a change made here.
    return buildProject(ProjectBlueprint{
        "Solo Acoustic — Venue Advance",
        "Artist Name",
        "",
        "",
        "Main Stage",
        8000,
        6000,
        {
            {"ARTIST", performer, "tvl.people.performer.v1", 0, -350, 700, 700, 180},
            {"ACOUSTIC", instrument, "tvl.instrument.acoustic-guitar.v1", -850, -50, 650, 1200, 180},
            {"VOCAL", microphone, "tvl.audio.microphone.v1", 0, -1050, 500, 900, 180},
            {"MIX 1", monitor, "tvl.audio.wedge.v1", 0, -2150, 900, 650, 180},
            {"ACTIVE DI", power, "tvl.utility.di.v1", -1250, -700, 500, 350, 0},
            {"POWER", power, "tvl.utility.power.v1", -2700, -200, 500, 500, 0},
        },
        {
            {1, "Acoustic Guitar", "Active DI", "", true, "Post pedalboard", 2},
            {2, "Lead Vocal", "Beta 58A", "Tall boom", false, "", 3},
        },
        {
            {1, "Artist", "Wedge", "Out 1", "Vocal forward, acoustic guitar", 4},
        },
        {
            {"Audio", "Active DI box", 1, "Venue", "With ground lift", 5},
            {"Power", "230 V power", 1, "Venue", "Stage left", 6},
        },
        {
            {"Advance",
             "Please confirm the vocal microphone, DI, wedge, and a clear centre-stage performance area."},
        },
    });
}

// Several rows may point to one item: inputs 1 to 6 are the drum microphones and all end in 1, the
// DRUMS item. The drum rug points there too.
RivoraProject powerTrioProject()
{
    // The three wedges stand at places 6, 7 and 8, which the mixes name in the same order. The
    // power row asks for a quantity of 2 but links to the single POWER item at place 9.
    return buildProject(ProjectBlueprint{
        "Power Trio — Festival Stage",
        "Band Name",
        "",
        "",
        "Festival Stage",
        10000,
        7000,
        {
            {"DRUMS", instrument, "tvl.instrument.drums.v1", 0, 2100, 2200, 1800, 360},
            {"BASS AMP", amplifier, "tvl.backline.bass-amp.v1", -3200, 1500, 1000, 850, 180},
            {"GUITAR AMP", amplifier, "tvl.backline.guitar-amp.v1", 3200, 1500, 1000, 700, 180},
            {"BASS VOCAL", microphone, "tvl.audio.microphone.v1", -2500, -1100, 500, 900, 180},
            {"GUITAR VOCAL", microphone, "tvl.audio.microphone.v1", 2500, -1100, 500, 900, 180},
            {"MIX 1", monitor, "tvl.audio.wedge.v1", -2500, -2350, 900, 650, 180},
            {"MIX 2", monitor, "tvl.audio.wedge.v1", 2500, -2350, 900, 650, 180},
            {"MIX 3", monitor, "tvl.audio.wedge.v1", 0, 650, 900, 650, 180},
            {"POWER", power, "tvl.utility.power.v1", -4100, 0, 500, 500, 0},
        },
        {
            {1, "Kick", "Beta 52A", "Short boom", false, "", 1},
            {2, "Snare", "SM57", "Clip", false, "", 1},
            {3, "Rack Tom", "e904", "Clip", false, "", 1},
            {4, "Floor Tom", "e904", "Clip", false, "", 1},
            {5, "Overhead L", "C451", "Tall boom", true, "", 1},
            {6, "Overhead R", "C451", "Tall boom", true, "", 1},
            {7, "Bass", "Active DI", "", true, "Pre-EQ", 2},
            {8, "Guitar", "e906", "Short boom", false, "", 3},
            {9, "Bass Vocal", "Beta 58A", "Tall boom", false, "", 4},
            {10, "Guitar Vocal", "Beta 58A", "Tall boom", false, "", 5},
        },
        {
            {1, "Bass / Vocal", "Wedge", "Out 1", "Bass vocal, guitar vocal, kick", 6},
            {2, "Guitar / Vocal", "Wedge", "Out 2", "Guitar vocal, bass vocal, kick", 7},
            {3, "Drums", "Wedge", "Out 3", "Both vocals, bass, guitar", 8},
        },
        {
            {"Staging", "Drum rug", 1, "Venue", "Minimum 2 × 2 m", 1},
            {"Power", "Clean backline power", 2, "Venue", "Stage left and right", 9},
        },
        {
            {"Changeover", "Allow 20 minutes from clear stage to line check."},
        },
    });
}

// Stereo sources take two input rows that share one item: Playback L and R both end in 4, Keys L
// and R both in 3. A stereo in-ear mix stays one row and names a pair of outputs, such as "Out
// 1/2".
RivoraProject electronicDuoProject()
{
    // Places 1 and 2 are the performers. No row links to them, yet they still count, so KEYS is
    // place 3 and the first vocal microphone is place 5.
    return buildProject(ProjectBlueprint{
        "Electronic Duo — Stereo Playback",
        "Act Name",
        "",
        "",
        "Main Stage",
        10000,
        7000,
        {
            {"PERFORMER 1", performer, "tvl.people.performer.v1", -1600, -250, 700, 700, 180},
            {"PERFORMER 2", performer, "tvl.people.performer.v1", 1600, -250, 700, 700, 180},
            {"KEYS", instrument, "tvl.instrument.keyboard.v1", -1600, 750, 1500, 650, 360},
            {"PLAYBACK L/R", power, "tvl.utility.di.v1", 1600, 750, 700, 450, 0},
            {"VOCAL 1", microphone, "tvl.audio.microphone.v1", -1600, -1200, 500, 900, 180},
            {"VOCAL 2", microphone, "tvl.audio.microphone.v1", 1600, -1200, 500, 900, 180},
            {"IEM 1", monitor, "tvl.audio.iem.v1", -2600, -1700, 450, 550, 0},
            {"IEM 2", monitor, "tvl.audio.iem.v1", 2600, -1700, 450, 550, 0},
            {"CLEAN POWER", power, "tvl.utility.power.v1", 0, 1600, 500, 500, 0},
        },
        {
            {1, "Playback L", "Stereo DI", "", true, "", 4},
            {2, "Playback R", "Stereo DI", "", true, "", 4},
            {3, "Keys L", "Active DI", "", true, "", 3},
            {4, "Keys R", "Active DI", "", true, "", 3},
            {5, "Vocal 1", "Beta 58A", "Tall boom", false, "", 5},
            {6, "Vocal 2", "Beta 58A", "Tall boom", false, "", 6},
        },
        {
            {1, "Performer 1", "IEM", "Out 1/2", "Stereo playback, keys, both vocals", 7},
            {2, "Performer 2", "IEM", "Out 3/4", "Stereo playback, keys, both vocals", 8},
        },
        {
            {"Audio", "Stereo DI box", 2, "Venue", "Playback and keys", 4},
            {"Power", "Clean 230 V power", 2, "Venue", "Centre stage", 9},
        },
        {
            {"Playback", "Playback is delivered at line level on balanced left and right outputs."},
        },
    });
}

// The example plot under the band template's own title; everything outside
// the metadata stays as the example has it.
RivoraProject fivePieceBandProject()
{
    RivoraProject project = RivoraProject::example();
    // This is a reference into the project returned below. With a copy, the assignments that
    // follow would be lost.
    ProjectMetadata& metadata = project.metadata;
    metadata.title = QStringLiteral("Five-Piece Band — Festival Main Stage");
    metadata.artist = QStringLiteral("Band Name");
    // Fields not touched in this function, such as the revision and the event date, keep the
    // values of the example.
    metadata.venue.clear();
    metadata.contactEmail.clear();
    metadata.preparedBy = QStringLiteral("Production");
    // The example's own dates are replaced, so the document counts as created now. The clock is
    // read twice, so modifiedAt can be slightly later than createdAt.
    metadata.createdAt = QDateTime::currentDateTimeUtc();
    metadata.modifiedAt = QDateTime::currentDateTimeUtc();
    return project;
}

} // namespace

// The short name of the template, which differs from the title stored in its project: "Solo
// Acoustic" here, "Solo Acoustic — Venue Advance" in the metadata.
QString title(RivoraTemplateID id)
{
    // The switch has no default label, so compilers that check enum switches can warn when a new
    // identifier has no case. The empty string after it is for a value outside the enumeration.
    switch (id) {
    case RivoraTemplateID::soloAcoustic:
        return QStringLiteral("Solo Acoustic");
    case RivoraTemplateID::powerTrio:
        return QStringLiteral("Power Trio");
    case RivoraTemplateID::electronicDuo:
        return QStringLiteral("Electronic Duo");
    case RivoraTemplateID::fivePieceBand:
        return QStringLiteral("Five-Piece Band");
    }
    return {};
}

// These sentences repeat facts from the projects, such as "three mixes" for the power trio.
// Nothing derives them, so a change to a project's tables must be carried over by hand.
QString summary(RivoraTemplateID id)
{
    switch (id) {
    case RivoraTemplateID::soloAcoustic:
        return QStringLiteral("Vocal, acoustic guitar, DI, wedge, inputs, and a compact 8 × 6 m stage.");
    case RivoraTemplateID::powerTrio:
        return QStringLiteral("Drums, bass, guitar, three mixes, and a practical festival input list.");
    case RivoraTemplateID::electronicDuo:
        return QStringLiteral("Stereo playback, two performers, IEMs, vocal inputs, and clean power.");
    case RivoraTemplateID::fivePieceBand:
        return QStringLiteral(
            "A complete festival-ready plot with 11 inputs, three mixes, and production notes.");
    }
    return {};
}

// The results are symbol names in the style of SF Symbols, not file paths, so the caller has to
// resolve them to an image.
QString systemImage(RivoraTemplateID id)
{
    switch (id) {
    case RivoraTemplateID::soloAcoustic:
        return QStringLiteral("music.mic");
    case RivoraTemplateID::powerTrio:
        return QStringLiteral("guitars");
    case RivoraTemplateID::electronicDuo:
        return QStringLiteral("waveform.path.ecg");
    case RivoraTemplateID::fivePieceBand:
        return QStringLiteral("person.3.fill");
    }
    return {};
}

// The project is built anew on each call, so the caller may edit the result without touching the
// list kept by RivoraTemplate::all().
RivoraProject RivoraProject::templateProject(RivoraTemplateID id)
{
    switch (id) {
    case RivoraTemplateID::soloAcoustic:
        return soloAcousticProject();
    case RivoraTemplateID::powerTrio:
        return powerTrioProject();
    case RivoraTemplateID::electronicDuo:
        return electronicDuoProject();
    case RivoraTemplateID::fivePieceBand:
        return fivePieceBandProject();
    }
    // Not a RivoraTemplateID case: start from the blank document.
    return newDocument();
}

const QList<RivoraTemplate>& RivoraTemplate::all()
{
    // A local static is initialised once, on the first call, and C++ guards that step when several
    // threads arrive together. The projects therefore date from that first call: the creation date
    // of the five-piece band doesn't advance on later calls.
    static const QList<RivoraTemplate> templates = [] {
        QList<RivoraTemplate> list;
        // Room for the four identifiers of today. This just saves reallocations, so a fifth would
        // still be appended correctly.
        list.reserve(4);
        // The order of allCases decides the order of the list.
        for (RivoraTemplateID id : allCases<RivoraTemplateID>())
            list.append(RivoraTemplate(id, RivoraProject::templateProject(id)));
        return list;
    }();
    // The reference stays valid until the static objects are destroyed at program exit, and all
    // callers share the one list.
    return templates;
}

} // namespace rivora
