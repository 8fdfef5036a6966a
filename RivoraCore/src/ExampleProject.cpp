/*
 * Holds the contents of the built-in example project as one literal and passes it to buildProject,
 * which turns it into a RivoraProject. The values are positional, so their order has to follow the
 * members of ProjectBlueprint.
 */
#include <RivoraCore/RivoraProject.h>

#include "ProjectBlueprint.h"

namespace rivora {

RivoraProject RivoraProject::example()
{
    using enum PlotItemKind;
    // The last number in each input, monitor mix and equipment row matches the one-based place of
    // a symbol in the first list: Kick has 1 for DRUMS, Bass has 2 for BASS AMP, the Lead Vocal
    // mix has 7 for MIX 2, and the clean power requirement has 9 for CLEAN POWER. Inserting,
    // removing or reordering symbols shifts these places, so the numbers in the three later lists
    // must be changed along with them. Adding a symbol at the end leaves them as they are.
    return buildProject(ProjectBlueprint{
        "Example — Festival Main Stage",
        "The Example Band",
        "Summer Arena",
        "production@example.com",
        "Main Stage",
        12000,
        8000,
        {
            {"DRUMS", instrument, "tvl.instrument.drums.v1", 0, 2300, 2200, 1800, 360},
            {"BASS AMP", amplifier, "tvl.backline.bass-amp.v1", -4100, 1800, 1000, 850, 180},
            {"GUITAR AMP", amplifier, "tvl.backline.guitar-amp.v1", 4100, 1800, 1000, 700, 180},
            {"KEYS", instrument, "tvl.instrument.keyboard.v1", -3600, -250, 1500, 650, 360},
            {"LEAD VOCAL", microphone, "tvl.audio.microphone.v1", 0, -1400, 500, 900, 180},
            {"MIX 1", monitor, "tvl.audio.wedge.v1", -3300, -2600, 900, 650, 192},
            {"MIX 2", monitor, "tvl.audio.wedge.v1", 0, -2800, 900, 650, 180},
            {"MIX 3", monitor, "tvl.audio.wedge.v1", 3300, -2600, 900, 650, 168},
            {"CLEAN POWER", power, "tvl.utility.power.v1", -5100, -100, 500, 500, 0},
        },
        {
            {1, "Kick", "Beta 52A", "Short boom", false, "Inside port", 1},
            {2, "Snare", "SM57", "Clip", false, "Top", 1},
            {3, "Rack Tom", "e904", "Clip", false, "", 1},
            {4, "Floor Tom", "e904", "Clip", false, "", 1},
            {5, "Overhead L", "C451", "Tall boom", true, "", 1},
            {6, "Overhead R", "C451", "Tall boom", true, "", 1},
            {7, "Bass", "Active DI", "", true, "Pre-EQ", 2},
            {8, "Guitar", "e906", "Short boom", false, "", 3},
            {9, "Keys L", "Active DI", "", true, "", 4},
            {10, "Keys R", "Active DI", "", true, "", 4},
            {11, "Lead Vocal", "Beta 58A", "Tall boom", false, "", 5},
        },
        {
            {1, "Keys", "Wedge", "Out 1", "Keys and lead vocal", 6},
            {2, "Lead Vocal", "Wedge", "Out 2", "Lead vocal, keys, guitar", 7},
            {3, "Guitar", "Wedge", "Out 3", "Guitar, vocal, kick", 8},
        },
        {
            {"Audio", "Active DI box", 3, "Venue", "With ground lift", 4},
            {"Staging", "Drum rug", 1, "Venue", "Minimum 2 × 2 m", 1},
            {"Power", "Clean 230 V power", 2, "Venue", "Stage left", 9},
        },
        {
            {"Advance Notes",
             "Please confirm stage dimensions, console model, and local backline before show day."},
            {"Soundcheck", "Allow 45 minutes after the stage is fully patched and line checked."},
        },
    });
}

} // namespace rivora
