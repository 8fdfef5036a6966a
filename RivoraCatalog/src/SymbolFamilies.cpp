/*
 * Generates a large share of the catalogue from lists of names. familyGroups holds the lists, and
 * familyDescriptors walks them once, giving each name an identifier made from its family key and
 * slug, a size, and a shape that inferredShape reads from the words in the name. A name therefore
 * decides both the identifier that projects store and the way the symbol looks and turns. The
 * finished list keeps the order of the groups and is cached, after the labels of two keyboardist
 * entries have been adjusted.
 */
#include "SymbolFamilies.h"

#include "CatalogText.h"

#include <initializer_list>

namespace rivora::SymbolCatalog {

namespace {

// Replaces the group's default size for a single name. The name must match an entry of the group
// exactly, including case; an exception that matches nothing has no effect and raises no error.
struct SizeException {
    QString name;
    StageSize size;
};

// One list of names that share a family key, category, kind and default size.
struct FamilyGroup {
    // Becomes the middle part of each identifier and selects the block of rules in inferredShape.
    // Two groups may share a key to give their names different default sizes, as audio.mic-stand
    // does with 600 x 900 and 700 x 520. Names under a shared key must still differ in their
    // slugs, or lookups would find only the first.
    QString family;
    SymbolCategory category;
    PlotItemKind kind;
    // Plan width and height in millimetres, used for each name without an exception below.
    StageSize defaultSize;
    QStringList names;
    QList<SizeException> sizeExceptions;
};

// The order of groups and names is the order of the generated list. A new name needs a look at
// inferredShape as well, because a word inside it can select a shape that was meant for other
// names. A new family key needs its own block there, or its symbols get the neutral shape.
QList<FamilyGroup> familyGroups()
{
    // Saved projects, templates and the example project store the identifiers
    // generated from these names: a name must never change once shipped.
    return {
        {"audio.mic",
         SymbolCategory::audio,
         PlotItemKind::microphone,
         {500, 900},
         {
             "Lead Vocal Mic",
             "Backing Vocal Mic",
             "Guest Vocal Mic",
             "Talkback Mic",
             "Announce Mic",
             "Kick In Mic",
             "Kick Out Mic",
             "Snare Top Mic",
             "Snare Bottom Mic",
             "Rack Tom Mic",
             "Floor Tom Mic",
             "Hi-Hat Mic",
             "Ride Mic",
             "Overhead Left Mic",
             "Overhead Right Mic",
             "Mono Overhead Mic",
             "Drum Room Mic",
             "Percussion Mic",
             "Conga Mic",
             "Bongo Mic",
             "Guitar Cab Mic",
             "Bass Cab Mic",
             "Leslie Top Mic",
             "Leslie Bottom Mic",
             "Acoustic Guitar Mic",
             "Upright Bass Mic",
             "Piano Low Mic",
             "Piano High Mic",
             "Strings Spot Mic",
             "Brass Spot Mic",
             "Woodwind Spot Mic",
             "Choir Left Mic",
             "Choir Right Mic",
             "Audience Left Mic",
             "Audience Right Mic",
             "Ambience Left Mic",
             "Ambience Right Mic",
             "Boundary Mic",
             "Shotgun Mic",
             "Stereo Bar Mic",
             "Straight Vocal Mic",
             "Instrumentalist Vocal Mic Left",
             "Instrumentalist Vocal Mic Right",
         },
         {}},
        {"audio.mic-stand",
         SymbolCategory::audio,
         PlotItemKind::custom,
         {600, 900},
         {
             "Round Base Mic Stand",
             "Tripod Mic Stand",
             "Boom Mic Stand Left",
             "Boom Mic Stand Right",
         },
         {}},
        {"audio.mic-stand",
         SymbolCategory::audio,
         PlotItemKind::custom,
         {700, 520},
         {
             "Short Boom Mic Stand Left",
             "Short Boom Mic Stand Right",
         },
         {}},
        {"audio.monitor",
         SymbolCategory::audio,
         PlotItemKind::monitor,
         {900, 650},
         {
             "Vocal Wedge",
             "Guitar Wedge",
             "Bass Wedge",
             "Keyboard Wedge",
             "Drum Wedge",
             "Percussion Wedge",
             "Acoustic Wedge",
             "Brass Wedge",
             "Strings Wedge",
             "Conductor Wedge",
             "Downstage Left Wedge",
             "Downstage Center Wedge",
             "Downstage Right Wedge",
             "Upstage Left Wedge",
             "Upstage Right Wedge",
             "Drum Sub",
             "Sidefill Left",
             "Sidefill Right",
             "Rear Fill",
             "Cue Wedge",
             "Tech Wedge",
             "Spare Wedge",
             "Front Fill Left",
             "Front Fill Center",
             "Front Fill Right",
         },
         {}},
        {"audio.iem",
         SymbolCategory::audio,
         PlotItemKind::monitor,
         {450, 550},
         {
             "Lead Vocal IEM",
             "Backing Vocal IEM",
             "Guitar IEM",
             "Bass IEM",
             "Keyboard IEM",
             "Drum IEM",
             "Percussion IEM",
             "Music Director IEM",
             "Conductor IEM",
             "Guest IEM",
             "Wireless IEM Rack",
             "Hardwired IEM Pack",
             "Spare IEM Pack",
             "Cue IEM",
             "Talkback IEM",
         },
         {}},
        {"audio.io",
         SymbolCategory::audio,
         PlotItemKind::power,
         {550, 380},
         {
             "Passive DI",
             "Active DI",
             "Stereo DI",
             "Laptop DI",
             "Keyboard DI",
             "Bass DI",
             "Acoustic DI",
             "Reamp Box",
             "Isolation Transformer",
             "Mic Splitter",
             "Analog Stagebox",
             "Digital Stagebox",
             "Network Audio Node",
             "Playback Interface",
             "USB Audio Interface",
             "Word Clock Unit",
             "RF Antenna Splitter",
             "Wireless Receiver",
             "Wireless Transmitter",
             "Press Feed Box",
         },
         {{"Wireless Transmitter", {180, 120}}}},
        {"backline.amp",
         SymbolCategory::backline,
         PlotItemKind::amplifier,
         {1000, 800},
         {
             "Small Guitar Combo", "Medium Guitar Combo", "Large Guitar Combo",  "Stereo Guitar Combo",
             "Guitar Head",        "Guitar 1x12 Cabinet", "Guitar 2x12 Cabinet", "Guitar 4x12 Cabinet",
             "Guitar Full Stack",  "Guitar Half Stack",   "Small Bass Combo",    "Large Bass Combo",
             "Bass Head",          "Bass 1x15 Cabinet",   "Bass 2x10 Cabinet",   "Bass 4x10 Cabinet",
             "Bass 8x10 Cabinet",  "Bass Full Stack",     "Acoustic Amp",        "Keyboard Amp",
             "Rotary Speaker",     "Modeling Amp",        "Practice Amp",        "Amp Isolation Box",
             "Spare Guitar Amp",
         },
         {}},
        {"backline.rig",
         SymbolCategory::backline,
         PlotItemKind::custom,
         {900, 700},
         {
             "Guitar Pedalboard",
             "Bass Pedalboard",
             "Vocal Pedalboard",
             "Keyboard Pedalboard",
             "MIDI Foot Controller",
             "Guitar Rack",
             "Bass Rack",
             "Playback Rack",
             "Wireless Rack",
             "IEM Rack",
             "Drum Hardware Case",
             "Guitar Boat",
             "Bass Boat",
             "Keyboard Stand Single",
             "Keyboard Stand Double",
             "Keyboard Stand Triple",
             "Laptop Stand",
             "Music Stand",
             "Tablet Stand",
             "Instrument Workstation",
             "Guitar Stand Single",
             "Guitar Stand Triple",
             "Guitar Stand Five",
             "Cello Stand",
             "Saxophone Stand",
             "Drum Shield",
             "Drum Rug",
             "Amp Stand",
             "Keyboard Sustain Pedal",
             "Keyboard Expression Pedal",
             "Laptop Computer",
             "Guitar Multi-Effects Processor",
         },
         {{"Drum Hardware Case", {1200, 600}},
          {"Guitar Boat", {1800, 650}},
          {"Bass Boat", {1800, 700}},
          {"Guitar Stand Triple", {1000, 600}},
          {"Guitar Stand Five", {1500, 600}},
          {"Drum Shield", {2400, 900}},
          {"Drum Rug", {2400, 1800}},
          {"Amp Stand", {700, 550}},
          {"Keyboard Sustain Pedal", {300, 450}},
          {"Keyboard Expression Pedal", {300, 450}},
          {"Laptop Computer", {450, 350}},
          {"Guitar Multi-Effects Processor", {750, 400}}}},
        {"instrument.drums",
         SymbolCategory::instruments,
         PlotItemKind::instrument,
         {2200, 1800},
         {
             "Four-Piece Drum Kit",
             "Five-Piece Drum Kit",
             "Six-Piece Drum Kit",
             "Compact Drum Kit",
             "Electronic Drum Kit",
             "Hybrid Drum Kit",
             "Cocktail Drum Kit",
             "Left-Handed Drum Kit",
             "Double Kick Drum Kit",
             "Jazz Drum Kit",
             "Concert Bass Drum",
             "Snare Drum",
             "Floor Tom",
             "Rack Tom Pair",
             "Timpani Pair",
             "Timpani Set",
             "Cajon",
             "Djembe",
             "Congas Pair",
             "Bongos",
             "Timbales",
             "Vibraphone",
             "Marimba",
             "Glockenspiel",
             "Tubular Bells",
         },
         {}},
        {"instrument.keys",
         SymbolCategory::instruments,
         PlotItemKind::instrument,
         {1500, 650},
         {
             "Stage Piano",
             "Digital Piano",
             "Grand Piano",
             "Baby Grand Piano",
             "Upright Piano",
             "Synthesizer",
             "Workstation Keyboard",
             "Organ Keyboard",
             "MIDI Controller",
             "Compact Keyboard",
             "Two-Tier Keyboard Rig",
             "Three-Tier Keyboard Rig",
             "Keytar",
             "Accordion",
             "Harmonium",
             "Celesta",
             "Electric Piano",
             "Clavinet",
             "Sampler",
             "Keyboard Controller",
         },
         {}},
        {"instrument.strings",
         SymbolCategory::instruments,
         PlotItemKind::instrument,
         {650, 1200},
         {
             "Electric Guitar",
             "Acoustic Guitar",
             "Twelve-String Guitar",
             "Classical Guitar",
             "Baritone Guitar",
             "Electric Bass",
             "Five-String Bass",
             "Six-String Bass",
             "Upright Bass",
             "Ukulele",
             "Mandolin",
             "Banjo",
             "Lap Steel",
             "Pedal Steel",
             "Violin",
             "Viola",
             "Cello",
             "Harp",
             "Electric Violin",
             "Electric Cello",
             "Oud",
             "Sitar",
             "Bouzouki",
             "Dobro",
             "Resonator Guitar",
             "Nylon-String Acoustic Guitar",
             "Electric Upright Bass",
         },
         {{"Electric Upright Bass", {650, 1700}}}},
        {"instrument.percussion",
         SymbolCategory::instruments,
         PlotItemKind::instrument,
         {700, 700},
         {
             "Tambourine",
             "Handpan",
             "Tabla Pair",
             "Gong",
             "Steel Pan",
             "Xylophone",
         },
         {{"Tambourine", {350, 350}},
          {"Handpan", {550, 550}},
          {"Tabla Pair", {900, 650}},
          {"Gong", {1000, 1200}},
          {"Steel Pan", {800, 900}},
          {"Xylophone", {1500, 700}}}},
        {"instrument.dj",
         SymbolCategory::instruments,
         PlotItemKind::instrument,
         {800, 600},
         {
             "DJ Controller",
             "DJ Turntable",
         },
         {{"DJ Controller", {1200, 650}}, {"DJ Turntable", {500, 500}}}},
        {"instrument.wind",
         SymbolCategory::instruments,
         PlotItemKind::instrument,
         {550, 1000},
         {
             "Trumpet",
             "Trombone",
             "French Horn",
             "Tuba",
             "Soprano Saxophone",
             "Alto Saxophone",
             "Tenor Saxophone",
             "Baritone Saxophone",
             "Flute",
             "Piccolo",
             "Clarinet",
             "Bass Clarinet",
             "Oboe",
             "Bassoon",
             "Harmonica",
             "Recorder",
             "Bagpipes",
             "Didgeridoo",
             "Melodica",
             "EWI Controller",
         },
         {}},
        {"people.role",
         SymbolCategory::people,
         PlotItemKind::performer,
         {700, 700},
         {
             "Lead Vocalist",
             "Backing Vocalist",
             "Guitarist",
             "Bassist",
             "Keyboardist",
             "Standing Keyboardist",
             "Drummer",
             "Percussionist",
             "Music Director",
             "Conductor",
             "DJ",
             "Playback Tech",
             "Guitar Tech",
             "Drum Tech",
             "Stage Manager",
             "Guest Performer",
             "Dancer",
             "Choir Member",
             "String Player",
             "Brass Player",
             "Woodwind Player",
         },
         {{"Standing Keyboardist", {1000, 1000}}}},
        {"staging.riser",
         SymbolCategory::staging,
         PlotItemKind::riser,
         {2000, 1000},
         {
             "Drum Riser 2x2m",
             "Drum Riser 2.4x2.4m",
             "Drum Riser 3x2m",
             "Keyboard Riser",
             "Percussion Riser",
             "Choir Riser Small",
             "Choir Riser Medium",
             "Choir Riser Large",
             "Conductor Podium",
             "DJ Riser",
             "Rolling Riser",
             "Stage Extension",
             "B-Stage",
             "Camera Riser",
             "Tech Riser",
             "Stair Unit",
             "Ramp Unit",
             "Stage Left Wing",
             "Stage Right Wing",
             "Upstage Platform",
         },
         {{"Drum Riser 2x2m", {2000, 2000}},
          {"Drum Riser 2.4x2.4m", {2400, 2400}},
          {"Drum Riser 3x2m", {3000, 2000}}}},
        {"staging.furniture",
         SymbolCategory::staging,
         PlotItemKind::furniture,
         {800, 800},
         {
             "Backless Stool",  "Tall Stool",    "Piano Bench",      "Drum Throne",   "Chair",
             "Armchair",        "Sofa",          "Small Table",      "Large Table",   "DJ Table",
             "Road Case Table", "Lectern",       "Music Stand",      "Wardrobe Rack", "Prop Table",
             "Water Station",   "Towel Station", "Instrument Table", "Laptop Table",  "Production Desk",
         },
         {{"Sofa", {2200, 900}}, {"Wardrobe Rack", {1500, 650}}, {"Piano Bench", {900, 650}}}},
        {"utility.power",
         SymbolCategory::utility,
         PlotItemKind::power,
         {500, 500},
         {
             "13A Power Drop",
             "16A Power Drop",
             "32A Power Drop",
             "63A Power Drop",
             "120V Power Drop",
             "230V Power Drop",
             "Three-Phase Power",
             "Clean Audio Power",
             "Backline Power",
             "Lighting Power",
             "Power Distro",
             "UPS",
             "Extension Reel",
             "Power Strip",
             "Transformer",
         },
         {}},
        {"utility.production",
         SymbolCategory::utility,
         PlotItemKind::custom,
         {650, 500},
         {
             "Cable Ramp", "Cable Loom",        "Audio Multicore",  "Network Drop",       "Video Drop",
             "Comms Drop", "Intercom Beltpack", "Talkback Station", "Clock Display",      "Setlist Position",
             "Tape Mark",  "Danger Zone",       "Keep Clear Zone",  "Fire Exit",          "Stage Entrance",
             "Stage Exit", "Camera Position",   "Teleprompter",     "Confidence Monitor", "Video Monitor",
         },
         {}},
    };
}

// Looks for substrings, not whole words, and respects case, so both the text and the needles have
// to be in lower case. A short needle reaches far: stand is found in every kind of stand, and also
// inside longer words.
bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles)
        if (text.contains(QLatin1String(needle))) return true;
    return false;
}

// Compares the whole text. It serves names whose words also occur in other names, where a
// substring test would catch too much.
bool isAnyOf(const QString& text, std::initializer_list<const char*> candidates)
{
    for (const char* candidate : candidates)
        if (text == QLatin1String(candidate)) return true;
    return false;
}

} // namespace

// Identifiers are built through this function, so a change to the slug rule would change
// identifiers that saved projects already hold, just as renaming an entry would.
QString slug(const QString& name)
{
    return catalogtext::slug(name);
}

// Picks the shape by trying rules from top to bottom, and the first match wins, so within a family
// the narrower words must come before the broader ones. Each family block ends in an unconditional
// return, which keeps a name from reaching the rules of another family. The shape also feeds
// rotation, plan drawing and support height in SymbolDescriptor, so moving a rule can change more
// than the picture.
BuiltInSymbolShape inferredShape(const QString& name, const QString& family)
{
    using S = BuiltInSymbolShape;
    // The needles and candidates below are written in lower case, so the name is lowered once
    // here. The family key is compared as it is.
    const QString n = catalogtext::lowercased(name);
    const auto has = [&](std::initializer_list<const char*> needles) { return containsAny(n, needles); };
    const auto is = [&](std::initializer_list<const char*> candidates) { return isAnyOf(n, candidates); };

    // The key is compared as a whole, so audio.mic does not catch audio.mic-stand.
    if (family == QLatin1String("audio.mic")) {
        if (has({"boundary"})) return S::boundaryMic;
        if (has({"shotgun"})) return S::shotgunMic;
        if (has({"overhead", "stereo bar"})) return S::micOverhead;
        if (has({"talkback", "announce"})) return S::handheldMic;
        // Whole names are compared because "vocal mic" is also part of the backing, guest and
        // instrumentalist names, which get boom shapes below.
        if (is({"lead vocal mic", "straight vocal mic"})) return S::vocalMicStraight;
        // The long phrase is needed: a test for "right" alone would also take Choir Right Mic and
        // Audience Right Mic, which belong to the general boom shape.
        if (is({"backing vocal mic"}) || has({"instrumentalist vocal mic right"}))
            return S::vocalMicBoomRight;
        if (is({"guest vocal mic"}) || has({"instrumentalist vocal mic left"})) return S::vocalMicBoomLeft;
        // Microphones without a special word end here, such as Kick In Mic or Piano Low Mic.
        return S::micBoom;
    }
    if (family == QLatin1String("audio.mic-stand")) {
        if (has({"round base"})) return S::micStandRoundBase;
        if (is({"tripod mic stand"})) return S::micStandTripod;
        // The short stands must be tested before the plain "right" below, or Short Boom Mic Stand
        // Right would get the shape of the long boom.
        if (has({"short"}) && has({"right"})) return S::micStandShortBoomRight;
        if (has({"short"})) return S::micStandShortBoomLeft;
        if (has({"right"})) return S::micStandBoomRight;
        // Left is not tested by word: whatever has not matched by now is taken as a left boom.
        return S::micStandBoomLeft;
    }
    if (family == QLatin1String("audio.monitor")) {
        // The needle is "drum sub" and not "drum", so that Drum Wedge still becomes a wedge.
        // Sidefill Left and Sidefill Right share one shape.
        if (has({"sidefill", "rear fill", "drum sub"})) return S::sidefill;
        if (has({"front fill"})) return S::frontFill;
        return S::wedge;
    }
    if (family == QLatin1String("audio.iem")) return S::inEar;
    if (family == QLatin1String("audio.io")) {
        // Splitters count as stage boxes, so RF Antenna Splitter lands here together with Mic
        // Splitter and both stageboxes.
        if (has({"stagebox", "splitter"})) return S::stageBox;
        if (has({"network", "word clock"})) return S::networkNode;
        // Takes Wireless Receiver and Wireless Transmitter. The remaining names, such as Reamp Box
        // or Playback Interface, share the DI box shape with the real DIs.
        if (has({"wireless", "rack"})) return S::equipmentRack;
        return S::diBox;
    }
    if (family == QLatin1String("backline.amp")) {
        // The form of the unit comes before the instrument: Bass Head must become a head and Bass
        // 4x10 Cabinet a cabinet before the test for "bass" sees them. Small Bass Combo passes
        // both tests and becomes a bass amp.
        if (has({"head"})) return S::ampHead;
        if (has({"cabinet", "stack"})) return S::speakerCabinet;
        if (has({"bass"})) return S::bassAmp;
        // Also the shape for amplifiers that name no guitar, such as Keyboard Amp and Rotary
        // Speaker.
        return S::guitarAmp;
    }
    if (family == QLatin1String("backline.rig")) {
        // "pedal" covers the pedalboards as well as the single sustain and expression pedals.
        // These names need no size rule here, since their smaller sizes come from the group's
        // exceptions.
        if (has({"pedal", "foot controller", "multi-effects"})) return S::pedalboard;
        if (has({"rack"})) return S::equipmentRack;
        // Must precede the general "stand" test below, which would turn a music stand into a riser
        // shape.
        if (has({"music stand"})) return S::musicStand;
        // This shape keeps the rug from turning with the audience. supportHeightMeters excludes
        // the rug by its identifier, so it does not inherit the height of a table.
        if (has({"drum rug"})) return S::table;
        // Amp Stand has to be caught before the general "stand" test. The other two names would
        // reach the same shape at the end of the block.
        if (has({"drum shield", "amp stand", "laptop computer"})) return S::equipmentRack;
        // Keyboard, laptop, tablet and instrument stands borrow the riser shape. They are still
        // not drawn as riser plans, because usesTopDownRiserPlan also asks for the riser kind and
        // this group has the custom kind.
        if (has({"stand"})) return S::riser;
        return S::equipmentRack;
    }
    if (family == QLatin1String("instrument.drums")) {
        // The special kits come first because their names also contain "drum kit": Hybrid Drum Kit
        // would otherwise get the standard kit.
        if (has({"electronic", "hybrid"})) return S::electronicDrums;
        if (has({"jazz", "compact", "cocktail"})) return S::jazzDrumKit;
        if (has({"drum kit"})) return S::drumKit;
        // Single drums and mallet instruments end here, for example Snare Drum, Cajon and Marimba.
        // All four shapes of this block have a facing correction of 180 degrees, so the choice
        // among them does not affect the default rotation.
        return S::percussion;
    }
    if (family == QLatin1String("instrument.keys")) {
        // Matches both Grand Piano and Baby Grand Piano. Stage Piano, Digital Piano and Electric
        // Piano contain none of the tested words and become keyboards.
        if (has({"grand"})) return S::grandPiano;
        if (has({"upright piano"})) return S::uprightPiano;
        if (has({"organ", "clavinet", "harmonium"})) return S::organ;
        return S::keyboard;
    }
    if (family == QLatin1String("instrument.strings")) {
        // Must come before the test for "bass", which Upright Bass and Electric Upright Bass
        // contain as well. Electric Bass and Five-String Bass go on to the bass guitar.
        if (has({"upright bass"})) return S::uprightBass;
        if (has({"bass"})) return S::bassGuitar;
        // The bowed instruments are recognised by their own word, so Electric Cello and Electric
        // Violin get the same shapes as the acoustic ones. "electric" itself is not tested.
        if (has({"cello"})) return S::cello;
        if (has({"violin", "viola"})) return S::violin;
        if (has({"harp"})) return S::harp;
        if (has({"acoustic", "classical", "mandolin", "oud", "sitar", "bouzouki"})) return S::acousticGuitar;
        // The family's general shape, reached by Electric Guitar and Baritone Guitar, and by Lap
        // Steel, whose name has no guitar in it.
        return S::electricGuitar;
    }
    // The names in this family are not examined: they share one shape and differ by the sizes in
    // the group's exceptions, from 350 x 350 for Tambourine to 1500 x 700 for Xylophone.
    if (family == QLatin1String("instrument.percussion")) return S::percussion;
    if (family == QLatin1String("instrument.dj")) return S::dj;
    if (family == QLatin1String("instrument.wind")) {
        if (has({"saxophone"})) return S::saxophone;
        // "horn" is what catches French Horn. The woodwinds that are not saxophones, such as
        // Clarinet and Oboe, go on to the flute shape.
        if (has({"trumpet", "trombone", "horn", "tuba"})) return S::brass;
        return S::flute;
    }
    if (family == QLatin1String("people.role")) {
        // The full word "drummer" keeps Drum Tech out, which becomes a standing performer like
        // Guitar Tech.
        if (has({"drummer", "percussionist"})) return S::drummer;
        // The two letters are compared as the whole name, since they are too short for a safe
        // substring test. Playback Tech shares this shape.
        if (is({"dj"}) || has({"playback"})) return S::dj;
        if (has({"conductor", "music director"})) return S::conductor;
        return S::performer;
    }
    if (family == QLatin1String("staging.riser")) {
        // Stairs and ramps leave the riser shape here although their kind stays riser, so
        // usesTopDownRiserPlan is false for them and they are drawn from artwork. The other names
        // in this family get the plan drawing.
        if (has({"stair"})) return S::stairs;
        if (has({"ramp"})) return S::ramp;
        return S::riser;
    }
    if (family == QLatin1String("staging.furniture")) {
        // "throne" adds Drum Throne to the stools. Stools and tables do not turn with the
        // audience, while chairs and music stands do.
        if (has({"stool", "throne"})) return S::stool;
        // "station" brings in Water Station and Towel Station. Unless a record or a slug gives
        // another height, this shape also sets a support height of 0.79. DJ Table gets it too, but
        // turns with the audience through a rule on its identifier.
        if (has({"table", "desk", "station"})) return S::table;
        if (has({"stand", "lectern"})) return S::musicStand;
        // Takes in the seats and whatever else is left: Sofa, Piano Bench and Wardrobe Rack end
        // here beside Chair and Armchair.
        return S::chair;
    }
    // One shape for the whole family, from single drops to Power Distro and UPS; it does not turn
    // with the audience.
    if (family == QLatin1String("utility.power")) return S::powerDrop;
    if (family == QLatin1String("utility.production")) {
        // The full phrase keeps Cable Loom out, which gets the general shape of the block.
        if (has({"cable ramp"})) return S::cableRamp;
        if (has({"network", "comms", "intercom"})) return S::networkNode;
        if (has({"camera", "teleprompter"})) return S::camera;
        // Clock Display, Confidence Monitor and Video Monitor match here. This shape has a facing
        // correction of 180 degrees, unlike the others in the block.
        if (has({"monitor", "display"})) return S::display;
        // Floor marks and exits share this shape, for example Tape Mark, Danger Zone and Fire
        // Exit. It does not turn with the audience.
        return S::stageBox;
    }
    // Only the families above are generated; any other key keeps the
    // catalogue's neutral shape.
    return S::equipmentRack;
}

const QList<SymbolDescriptor>& familyDescriptors()
{
    // The list is built by the first call and then kept, so the returned reference stays good for
    // later callers. Initialising a local static is thread-safe in C++, so no lock is needed.
    static const QList<SymbolDescriptor> descriptors = [] {
        QList<SymbolDescriptor> list;
        for (const FamilyGroup& group : familyGroups()) {
            for (const QString& name : group.names) {
                // Wireless Transmitter starts from its group's 550 x 380 and ends with 180 x 120.
                // The loop does not stop at a match, so the last of several exceptions for one
                // name would count.
                StageSize size = group.defaultSize;
                for (const SizeException& exception : group.sizeExceptions)
                    if (exception.name == name) size = exception.size;
                // Standing Keyboardist in people.role becomes
                // tvl.people.role.standing-keyboardist.v1. The name is passed twice because it
                // also serves as the default label.
                list.append(SymbolDescriptor{QStringLiteral("tvl.") + group.family + QLatin1Char('.') +
                                                 slug(name) + QStringLiteral(".v1"),
                                             name, group.category, group.kind,
                                             inferredShape(name, group.family), size, name});
            }
            // Runs after the group's entries have been appended, since it searches the list for
            // them by identifier. The identifier and shape were already derived from the table's
            // name and are not affected by the changes.
            if (group.family == QLatin1String("people.role")) {
                for (SymbolDescriptor& d : list) {
                    if (d.id == QLatin1String("tvl.people.role.keyboardist.v1")) {
                        // The new name is set here and not in the table, because Seated
                        // Keyboardist there would generate another identifier and saved projects
                        // would no longer find the symbol.
                        d.name = QStringLiteral("Seated Keyboardist");
                        d.defaultLabel = QStringLiteral("Keys (Seated)");
                    } else if (d.id == QLatin1String("tvl.people.role.standing-keyboardist.v1")) {
                        // Only the label changes; the name in the table already tells this entry
                        // from the seated one.
                        d.defaultLabel = QStringLiteral("Keys (Standing)");
                    }
                }
            }
        }
        return list;
    }();
    return descriptors;
}

} // namespace rivora::SymbolCatalog
