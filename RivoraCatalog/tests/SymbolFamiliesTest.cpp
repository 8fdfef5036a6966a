/*
 * Checks the generated family symbols against a written-out table, and the two helpers that turn a
 * listed name into an identifier part and a drawing shape. The main test walks the generated list
 * and the table side by side, so position matters as much as content. Category and kind are not in
 * the table rows; they are looked up from the start of each identifier through a second, smaller
 * table. The remaining tests cover distinct identifiers, the slug rules and the precedence between
 * shape rules, using names that the catalogue itself does not contain where the listed ones would
 * not show the rule.
 */
#include "SymbolFamilies.h"

#include <RivoraCatalog/SymbolCatalog.h>

#include <gtest/gtest.h>

#include <QSet>

namespace rivora {
namespace {

using S = BuiltInSymbolShape;

// One expected symbol, holding just the values that can differ between members of a family.
// Category and kind are shared by a whole family and come from FamilyTraits instead. Rows have to
// stand in catalogue order, because the test pairs row i with generated symbol i and never
// searches by identifier.
struct FamilyRow {
    // Full identifier, made of "tvl.", the family key, the slug of the list name and ".v1". For
    // example, "Drum Riser 2.4x2.4m" in staging.riser gives
    // "tvl.staging.riser.drum-riser-2-4x2-4m.v1". It is read as Latin-1, so a row with characters
    // beyond that range would need a different conversion in the test.
    const char* id;
    // The name the identifier is derived from. It is normally also the display name and default
    // label, but the two keyboardist roles depart from that, and the test handles them by
    // identifier rather than through an extra column.
    const char* listName;
    // Expected shape, written out for each row instead of being computed with inferredShape(), so
    // that a change in the shape rules shows up here as a difference. Members of one family may
    // have different shapes: "Sidefill Left" is a sidefill among the wedges.
    BuiltInSymbolShape shape;
    // Default width in stage units; the riser named 2x2m has 2000 here, so a metre in a name
    // corresponds to 1000.
    double width;
    // Default height in the same units. Sizes mostly follow the family, with single exceptions
    // that are easy to lose in an edit: the wireless transmitter is 180 by 120, while its
    // neighbours in audio.io are 550 by 380.
    double height;
};

// Every generated symbol, in catalogue order, as the family lists define it.
const FamilyRow familyTable[] = {
    {"tvl.audio.mic.lead-vocal-mic.v1", "Lead Vocal Mic", S::vocalMicStraight, 500, 900},
    {"tvl.audio.mic.backing-vocal-mic.v1", "Backing Vocal Mic", S::vocalMicBoomRight, 500, 900},
    {"tvl.audio.mic.guest-vocal-mic.v1", "Guest Vocal Mic", S::vocalMicBoomLeft, 500, 900},
    {"tvl.audio.mic.talkback-mic.v1", "Talkback Mic", S::handheldMic, 500, 900},
    {"tvl.audio.mic.announce-mic.v1", "Announce Mic", S::handheldMic, 500, 900},
    {"tvl.audio.mic.kick-in-mic.v1", "Kick In Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.kick-out-mic.v1", "Kick Out Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.snare-top-mic.v1", "Snare Top Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.snare-bottom-mic.v1", "Snare Bottom Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.rack-tom-mic.v1", "Rack Tom Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.floor-tom-mic.v1", "Floor Tom Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.hi-hat-mic.v1", "Hi-Hat Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.ride-mic.v1", "Ride Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.overhead-left-mic.v1", "Overhead Left Mic", S::micOverhead, 500, 900},
    {"tvl.audio.mic.overhead-right-mic.v1", "Overhead Right Mic", S::micOverhead, 500, 900},
    {"tvl.audio.mic.mono-overhead-mic.v1", "Mono Overhead Mic", S::micOverhead, 500, 900},
    {"tvl.audio.mic.drum-room-mic.v1", "Drum Room Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.percussion-mic.v1", "Percussion Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.conga-mic.v1", "Conga Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.bongo-mic.v1", "Bongo Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.guitar-cab-mic.v1", "Guitar Cab Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.bass-cab-mic.v1", "Bass Cab Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.leslie-top-mic.v1", "Leslie Top Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.leslie-bottom-mic.v1", "Leslie Bottom Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.acoustic-guitar-mic.v1", "Acoustic Guitar Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.upright-bass-mic.v1", "Upright Bass Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.piano-low-mic.v1", "Piano Low Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.piano-high-mic.v1", "Piano High Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.strings-spot-mic.v1", "Strings Spot Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.brass-spot-mic.v1", "Brass Spot Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.woodwind-spot-mic.v1", "Woodwind Spot Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.choir-left-mic.v1", "Choir Left Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.choir-right-mic.v1", "Choir Right Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.audience-left-mic.v1", "Audience Left Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.audience-right-mic.v1", "Audience Right Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.ambience-left-mic.v1", "Ambience Left Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.ambience-right-mic.v1", "Ambience Right Mic", S::micBoom, 500, 900},
    {"tvl.audio.mic.boundary-mic.v1", "Boundary Mic", S::boundaryMic, 500, 900},
    {"tvl.audio.mic.shotgun-mic.v1", "Shotgun Mic", S::shotgunMic, 500, 900},
    {"tvl.audio.mic.stereo-bar-mic.v1", "Stereo Bar Mic", S::micOverhead, 500, 900},
    {"tvl.audio.mic.straight-vocal-mic.v1", "Straight Vocal Mic", S::vocalMicStraight, 500, 900},
    {"tvl.audio.mic.instrumentalist-vocal-mic-left.v1", "Instrumentalist Vocal Mic Left", S::vocalMicBoomLeft,
     500, 900},
    {"tvl.audio.mic.instrumentalist-vocal-mic-right.v1", "Instrumentalist Vocal Mic Right",
     S::vocalMicBoomRight, 500, 900},
    {"tvl.audio.mic-stand.round-base-mic-stand.v1", "Round Base Mic Stand", S::micStandRoundBase, 600, 900},
    {"tvl.audio.mic-stand.tripod-mic-stand.v1", "Tripod Mic Stand", S::micStandTripod, 600, 900},
    {"tvl.audio.mic-stand.boom-mic-stand-left.v1", "Boom Mic Stand Left", S::micStandBoomLeft, 600, 900},
    {"tvl.audio.mic-stand.boom-mic-stand-right.v1", "Boom Mic Stand Right", S::micStandBoomRight, 600, 900},
    {"tvl.audio.mic-stand.short-boom-mic-stand-left.v1", "Short Boom Mic Stand Left",
     S::micStandShortBoomLeft, 700, 520},
    {"tvl.audio.mic-stand.short-boom-mic-stand-right.v1", "Short Boom Mic Stand Right",
     S::micStandShortBoomRight, 700, 520},
    {"tvl.audio.monitor.vocal-wedge.v1", "Vocal Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.guitar-wedge.v1", "Guitar Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.bass-wedge.v1", "Bass Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.keyboard-wedge.v1", "Keyboard Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.drum-wedge.v1", "Drum Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.percussion-wedge.v1", "Percussion Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.acoustic-wedge.v1", "Acoustic Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.brass-wedge.v1", "Brass Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.strings-wedge.v1", "Strings Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.conductor-wedge.v1", "Conductor Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.downstage-left-wedge.v1", "Downstage Left Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.downstage-center-wedge.v1", "Downstage Center Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.downstage-right-wedge.v1", "Downstage Right Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.upstage-left-wedge.v1", "Upstage Left Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.upstage-right-wedge.v1", "Upstage Right Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.drum-sub.v1", "Drum Sub", S::sidefill, 900, 650},
    {"tvl.audio.monitor.sidefill-left.v1", "Sidefill Left", S::sidefill, 900, 650},
    {"tvl.audio.monitor.sidefill-right.v1", "Sidefill Right", S::sidefill, 900, 650},
    {"tvl.audio.monitor.rear-fill.v1", "Rear Fill", S::sidefill, 900, 650},
    {"tvl.audio.monitor.cue-wedge.v1", "Cue Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.tech-wedge.v1", "Tech Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.spare-wedge.v1", "Spare Wedge", S::wedge, 900, 650},
    {"tvl.audio.monitor.front-fill-left.v1", "Front Fill Left", S::frontFill, 900, 650},
    {"tvl.audio.monitor.front-fill-center.v1", "Front Fill Center", S::frontFill, 900, 650},
    {"tvl.audio.monitor.front-fill-right.v1", "Front Fill Right", S::frontFill, 900, 650},
    {"tvl.audio.iem.lead-vocal-iem.v1", "Lead Vocal IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.backing-vocal-iem.v1", "Backing Vocal IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.guitar-iem.v1", "Guitar IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.bass-iem.v1", "Bass IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.keyboard-iem.v1", "Keyboard IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.drum-iem.v1", "Drum IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.percussion-iem.v1", "Percussion IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.music-director-iem.v1", "Music Director IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.conductor-iem.v1", "Conductor IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.guest-iem.v1", "Guest IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.wireless-iem-rack.v1", "Wireless IEM Rack", S::inEar, 450, 550},
    {"tvl.audio.iem.hardwired-iem-pack.v1", "Hardwired IEM Pack", S::inEar, 450, 550},
    {"tvl.audio.iem.spare-iem-pack.v1", "Spare IEM Pack", S::inEar, 450, 550},
    {"tvl.audio.iem.cue-iem.v1", "Cue IEM", S::inEar, 450, 550},
    {"tvl.audio.iem.talkback-iem.v1", "Talkback IEM", S::inEar, 450, 550},
    {"tvl.audio.io.passive-di.v1", "Passive DI", S::diBox, 550, 380},
    {"tvl.audio.io.active-di.v1", "Active DI", S::diBox, 550, 380},
    {"tvl.audio.io.stereo-di.v1", "Stereo DI", S::diBox, 550, 380},
    {"tvl.audio.io.laptop-di.v1", "Laptop DI", S::diBox, 550, 380},
    {"tvl.audio.io.keyboard-di.v1", "Keyboard DI", S::diBox, 550, 380},
    {"tvl.audio.io.bass-di.v1", "Bass DI", S::diBox, 550, 380},
    {"tvl.audio.io.acoustic-di.v1", "Acoustic DI", S::diBox, 550, 380},
    {"tvl.audio.io.reamp-box.v1", "Reamp Box", S::diBox, 550, 380},
    {"tvl.audio.io.isolation-transformer.v1", "Isolation Transformer", S::diBox, 550, 380},
    {"tvl.audio.io.mic-splitter.v1", "Mic Splitter", S::stageBox, 550, 380},
    {"tvl.audio.io.analog-stagebox.v1", "Analog Stagebox", S::stageBox, 550, 380},
    {"tvl.audio.io.digital-stagebox.v1", "Digital Stagebox", S::stageBox, 550, 380},
    {"tvl.audio.io.network-audio-node.v1", "Network Audio Node", S::networkNode, 550, 380},
    {"tvl.audio.io.playback-interface.v1", "Playback Interface", S::diBox, 550, 380},
    {"tvl.audio.io.usb-audio-interface.v1", "USB Audio Interface", S::diBox, 550, 380},
    {"tvl.audio.io.word-clock-unit.v1", "Word Clock Unit", S::networkNode, 550, 380},
    {"tvl.audio.io.rf-antenna-splitter.v1", "RF Antenna Splitter", S::stageBox, 550, 380},
    {"tvl.audio.io.wireless-receiver.v1", "Wireless Receiver", S::equipmentRack, 550, 380},
    {"tvl.audio.io.wireless-transmitter.v1", "Wireless Transmitter", S::equipmentRack, 180, 120},
    {"tvl.audio.io.press-feed-box.v1", "Press Feed Box", S::diBox, 550, 380},
    {"tvl.backline.amp.small-guitar-combo.v1", "Small Guitar Combo", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.medium-guitar-combo.v1", "Medium Guitar Combo", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.large-guitar-combo.v1", "Large Guitar Combo", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.stereo-guitar-combo.v1", "Stereo Guitar Combo", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.guitar-head.v1", "Guitar Head", S::ampHead, 1000, 800},
    {"tvl.backline.amp.guitar-1x12-cabinet.v1", "Guitar 1x12 Cabinet", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.guitar-2x12-cabinet.v1", "Guitar 2x12 Cabinet", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.guitar-4x12-cabinet.v1", "Guitar 4x12 Cabinet", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.guitar-full-stack.v1", "Guitar Full Stack", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.guitar-half-stack.v1", "Guitar Half Stack", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.small-bass-combo.v1", "Small Bass Combo", S::bassAmp, 1000, 800},
    {"tvl.backline.amp.large-bass-combo.v1", "Large Bass Combo", S::bassAmp, 1000, 800},
    {"tvl.backline.amp.bass-head.v1", "Bass Head", S::ampHead, 1000, 800},
    {"tvl.backline.amp.bass-1x15-cabinet.v1", "Bass 1x15 Cabinet", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.bass-2x10-cabinet.v1", "Bass 2x10 Cabinet", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.bass-4x10-cabinet.v1", "Bass 4x10 Cabinet", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.bass-8x10-cabinet.v1", "Bass 8x10 Cabinet", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.bass-full-stack.v1", "Bass Full Stack", S::speakerCabinet, 1000, 800},
    {"tvl.backline.amp.acoustic-amp.v1", "Acoustic Amp", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.keyboard-amp.v1", "Keyboard Amp", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.rotary-speaker.v1", "Rotary Speaker", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.modeling-amp.v1", "Modeling Amp", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.practice-amp.v1", "Practice Amp", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.amp-isolation-box.v1", "Amp Isolation Box", S::guitarAmp, 1000, 800},
    {"tvl.backline.amp.spare-guitar-amp.v1", "Spare Guitar Amp", S::guitarAmp, 1000, 800},
    {"tvl.backline.rig.guitar-pedalboard.v1", "Guitar Pedalboard", S::pedalboard, 900, 700},
    {"tvl.backline.rig.bass-pedalboard.v1", "Bass Pedalboard", S::pedalboard, 900, 700},
    {"tvl.backline.rig.vocal-pedalboard.v1", "Vocal Pedalboard", S::pedalboard, 900, 700},
    {"tvl.backline.rig.keyboard-pedalboard.v1", "Keyboard Pedalboard", S::pedalboard, 900, 700},
    {"tvl.backline.rig.midi-foot-controller.v1", "MIDI Foot Controller", S::pedalboard, 900, 700},
    {"tvl.backline.rig.guitar-rack.v1", "Guitar Rack", S::equipmentRack, 900, 700},
    {"tvl.backline.rig.bass-rack.v1", "Bass Rack", S::equipmentRack, 900, 700},
    {"tvl.backline.rig.playback-rack.v1", "Playback Rack", S::equipmentRack, 900, 700},
    {"tvl.backline.rig.wireless-rack.v1", "Wireless Rack", S::equipmentRack, 900, 700},
    {"tvl.backline.rig.iem-rack.v1", "IEM Rack", S::equipmentRack, 900, 700},
    {"tvl.backline.rig.drum-hardware-case.v1", "Drum Hardware Case", S::equipmentRack, 1200, 600},
    {"tvl.backline.rig.guitar-boat.v1", "Guitar Boat", S::equipmentRack, 1800, 650},
    {"tvl.backline.rig.bass-boat.v1", "Bass Boat", S::equipmentRack, 1800, 700},
    {"tvl.backline.rig.keyboard-stand-single.v1", "Keyboard Stand Single", S::riser, 900, 700},
    {"tvl.backline.rig.keyboard-stand-double.v1", "Keyboard Stand Double", S::riser, 900, 700},
    {"tvl.backline.rig.keyboard-stand-triple.v1", "Keyboard Stand Triple", S::riser, 900, 700},
    {"tvl.backline.rig.laptop-stand.v1", "Laptop Stand", S::riser, 900, 700},
    {"tvl.backline.rig.music-stand.v1", "Music Stand", S::musicStand, 900, 700},
    {"tvl.backline.rig.tablet-stand.v1", "Tablet Stand", S::riser, 900, 700},
    {"tvl.backline.rig.instrument-workstation.v1", "Instrument Workstation", S::equipmentRack, 900, 700},
    {"tvl.backline.rig.guitar-stand-single.v1", "Guitar Stand Single", S::riser, 900, 700},
    {"tvl.backline.rig.guitar-stand-triple.v1", "Guitar Stand Triple", S::riser, 1000, 600},
    {"tvl.backline.rig.guitar-stand-five.v1", "Guitar Stand Five", S::riser, 1500, 600},
    {"tvl.backline.rig.cello-stand.v1", "Cello Stand", S::riser, 900, 700},
    {"tvl.backline.rig.saxophone-stand.v1", "Saxophone Stand", S::riser, 900, 700},
    {"tvl.backline.rig.drum-shield.v1", "Drum Shield", S::equipmentRack, 2400, 900},
    {"tvl.backline.rig.drum-rug.v1", "Drum Rug", S::table, 2400, 1800},
    {"tvl.backline.rig.amp-stand.v1", "Amp Stand", S::equipmentRack, 700, 550},
    {"tvl.backline.rig.keyboard-sustain-pedal.v1", "Keyboard Sustain Pedal", S::pedalboard, 300, 450},
    {"tvl.backline.rig.keyboard-expression-pedal.v1", "Keyboard Expression Pedal", S::pedalboard, 300, 450},
    {"tvl.backline.rig.laptop-computer.v1", "Laptop Computer", S::equipmentRack, 450, 350},
    {"tvl.backline.rig.guitar-multi-effects-processor.v1", "Guitar Multi-Effects Processor", S::pedalboard,
     750, 400},
    {"tvl.instrument.drums.four-piece-drum-kit.v1", "Four-Piece Drum Kit", S::drumKit, 2200, 1800},
    {"tvl.instrument.drums.five-piece-drum-kit.v1", "Five-Piece Drum Kit", S::drumKit, 2200, 1800},
    {"tvl.instrument.drums.six-piece-drum-kit.v1", "Six-Piece Drum Kit", S::drumKit, 2200, 1800},
    {"tvl.instrument.drums.compact-drum-kit.v1", "Compact Drum Kit", S::jazzDrumKit, 2200, 1800},
    {"tvl.instrument.drums.electronic-drum-kit.v1", "Electronic Drum Kit", S::electronicDrums, 2200, 1800},
    {"tvl.instrument.drums.hybrid-drum-kit.v1", "Hybrid Drum Kit", S::electronicDrums, 2200, 1800},
    {"tvl.instrument.drums.cocktail-drum-kit.v1", "Cocktail Drum Kit", S::jazzDrumKit, 2200, 1800},
    {"tvl.instrument.drums.left-handed-drum-kit.v1", "Left-Handed Drum Kit", S::drumKit, 2200, 1800},
    {"tvl.instrument.drums.double-kick-drum-kit.v1", "Double Kick Drum Kit", S::drumKit, 2200, 1800},
    {"tvl.instrument.drums.jazz-drum-kit.v1", "Jazz Drum Kit", S::jazzDrumKit, 2200, 1800},
    {"tvl.instrument.drums.concert-bass-drum.v1", "Concert Bass Drum", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.snare-drum.v1", "Snare Drum", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.floor-tom.v1", "Floor Tom", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.rack-tom-pair.v1", "Rack Tom Pair", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.timpani-pair.v1", "Timpani Pair", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.timpani-set.v1", "Timpani Set", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.cajon.v1", "Cajon", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.djembe.v1", "Djembe", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.congas-pair.v1", "Congas Pair", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.bongos.v1", "Bongos", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.timbales.v1", "Timbales", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.vibraphone.v1", "Vibraphone", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.marimba.v1", "Marimba", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.glockenspiel.v1", "Glockenspiel", S::percussion, 2200, 1800},
    {"tvl.instrument.drums.tubular-bells.v1", "Tubular Bells", S::percussion, 2200, 1800},
    {"tvl.instrument.keys.stage-piano.v1", "Stage Piano", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.digital-piano.v1", "Digital Piano", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.grand-piano.v1", "Grand Piano", S::grandPiano, 1500, 650},
    {"tvl.instrument.keys.baby-grand-piano.v1", "Baby Grand Piano", S::grandPiano, 1500, 650},
    {"tvl.instrument.keys.upright-piano.v1", "Upright Piano", S::uprightPiano, 1500, 650},
    {"tvl.instrument.keys.synthesizer.v1", "Synthesizer", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.workstation-keyboard.v1", "Workstation Keyboard", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.organ-keyboard.v1", "Organ Keyboard", S::organ, 1500, 650},
    {"tvl.instrument.keys.midi-controller.v1", "MIDI Controller", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.compact-keyboard.v1", "Compact Keyboard", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.two-tier-keyboard-rig.v1", "Two-Tier Keyboard Rig", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.three-tier-keyboard-rig.v1", "Three-Tier Keyboard Rig", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.keytar.v1", "Keytar", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.accordion.v1", "Accordion", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.harmonium.v1", "Harmonium", S::organ, 1500, 650},
    {"tvl.instrument.keys.celesta.v1", "Celesta", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.electric-piano.v1", "Electric Piano", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.clavinet.v1", "Clavinet", S::organ, 1500, 650},
    {"tvl.instrument.keys.sampler.v1", "Sampler", S::keyboard, 1500, 650},
    {"tvl.instrument.keys.keyboard-controller.v1", "Keyboard Controller", S::keyboard, 1500, 650},
    {"tvl.instrument.strings.electric-guitar.v1", "Electric Guitar", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.acoustic-guitar.v1", "Acoustic Guitar", S::acousticGuitar, 650, 1200},
    {"tvl.instrument.strings.twelve-string-guitar.v1", "Twelve-String Guitar", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.classical-guitar.v1", "Classical Guitar", S::acousticGuitar, 650, 1200},
    {"tvl.instrument.strings.baritone-guitar.v1", "Baritone Guitar", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.electric-bass.v1", "Electric Bass", S::bassGuitar, 650, 1200},
    {"tvl.instrument.strings.five-string-bass.v1", "Five-String Bass", S::bassGuitar, 650, 1200},
    {"tvl.instrument.strings.six-string-bass.v1", "Six-String Bass", S::bassGuitar, 650, 1200},
    {"tvl.instrument.strings.upright-bass.v1", "Upright Bass", S::uprightBass, 650, 1200},
    {"tvl.instrument.strings.ukulele.v1", "Ukulele", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.mandolin.v1", "Mandolin", S::acousticGuitar, 650, 1200},
    {"tvl.instrument.strings.banjo.v1", "Banjo", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.lap-steel.v1", "Lap Steel", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.pedal-steel.v1", "Pedal Steel", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.violin.v1", "Violin", S::violin, 650, 1200},
    {"tvl.instrument.strings.viola.v1", "Viola", S::violin, 650, 1200},
    {"tvl.instrument.strings.cello.v1", "Cello", S::cello, 650, 1200},
    {"tvl.instrument.strings.harp.v1", "Harp", S::harp, 650, 1200},
    {"tvl.instrument.strings.electric-violin.v1", "Electric Violin", S::violin, 650, 1200},
    {"tvl.instrument.strings.electric-cello.v1", "Electric Cello", S::cello, 650, 1200},
    {"tvl.instrument.strings.oud.v1", "Oud", S::acousticGuitar, 650, 1200},
    {"tvl.instrument.strings.sitar.v1", "Sitar", S::acousticGuitar, 650, 1200},
    {"tvl.instrument.strings.bouzouki.v1", "Bouzouki", S::acousticGuitar, 650, 1200},
    {"tvl.instrument.strings.dobro.v1", "Dobro", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.resonator-guitar.v1", "Resonator Guitar", S::electricGuitar, 650, 1200},
    {"tvl.instrument.strings.nylon-string-acoustic-guitar.v1", "Nylon-String Acoustic Guitar",
     S::acousticGuitar, 650, 1200},
    {"tvl.instrument.strings.electric-upright-bass.v1", "Electric Upright Bass", S::uprightBass, 650, 1700},
    {"tvl.instrument.percussion.tambourine.v1", "Tambourine", S::percussion, 350, 350},
    {"tvl.instrument.percussion.handpan.v1", "Handpan", S::percussion, 550, 550},
    {"tvl.instrument.percussion.tabla-pair.v1", "Tabla Pair", S::percussion, 900, 650},
    {"tvl.instrument.percussion.gong.v1", "Gong", S::percussion, 1000, 1200},
    {"tvl.instrument.percussion.steel-pan.v1", "Steel Pan", S::percussion, 800, 900},
    {"tvl.instrument.percussion.xylophone.v1", "Xylophone", S::percussion, 1500, 700},
    {"tvl.instrument.dj.dj-controller.v1", "DJ Controller", S::dj, 1200, 650},
    {"tvl.instrument.dj.dj-turntable.v1", "DJ Turntable", S::dj, 500, 500},
    {"tvl.instrument.wind.trumpet.v1", "Trumpet", S::brass, 550, 1000},
    {"tvl.instrument.wind.trombone.v1", "Trombone", S::brass, 550, 1000},
    {"tvl.instrument.wind.french-horn.v1", "French Horn", S::brass, 550, 1000},
    {"tvl.instrument.wind.tuba.v1", "Tuba", S::brass, 550, 1000},
    {"tvl.instrument.wind.soprano-saxophone.v1", "Soprano Saxophone", S::saxophone, 550, 1000},
    {"tvl.instrument.wind.alto-saxophone.v1", "Alto Saxophone", S::saxophone, 550, 1000},
    {"tvl.instrument.wind.tenor-saxophone.v1", "Tenor Saxophone", S::saxophone, 550, 1000},
    {"tvl.instrument.wind.baritone-saxophone.v1", "Baritone Saxophone", S::saxophone, 550, 1000},
    {"tvl.instrument.wind.flute.v1", "Flute", S::flute, 550, 1000},
    {"tvl.instrument.wind.piccolo.v1", "Piccolo", S::flute, 550, 1000},
    {"tvl.instrument.wind.clarinet.v1", "Clarinet", S::flute, 550, 1000},
    {"tvl.instrument.wind.bass-clarinet.v1", "Bass Clarinet", S::flute, 550, 1000},
    {"tvl.instrument.wind.oboe.v1", "Oboe", S::flute, 550, 1000},
    {"tvl.instrument.wind.bassoon.v1", "Bassoon", S::flute, 550, 1000},
    {"tvl.instrument.wind.harmonica.v1", "Harmonica", S::flute, 550, 1000},
    {"tvl.instrument.wind.recorder.v1", "Recorder", S::flute, 550, 1000},
    {"tvl.instrument.wind.bagpipes.v1", "Bagpipes", S::flute, 550, 1000},
    {"tvl.instrument.wind.didgeridoo.v1", "Didgeridoo", S::flute, 550, 1000},
    {"tvl.instrument.wind.melodica.v1", "Melodica", S::flute, 550, 1000},
    {"tvl.instrument.wind.ewi-controller.v1", "EWI Controller", S::flute, 550, 1000},
    {"tvl.people.role.lead-vocalist.v1", "Lead Vocalist", S::performer, 700, 700},
    {"tvl.people.role.backing-vocalist.v1", "Backing Vocalist", S::performer, 700, 700},
    {"tvl.people.role.guitarist.v1", "Guitarist", S::performer, 700, 700},
    {"tvl.people.role.bassist.v1", "Bassist", S::performer, 700, 700},
    {"tvl.people.role.keyboardist.v1", "Keyboardist", S::performer, 700, 700},
    {"tvl.people.role.standing-keyboardist.v1", "Standing Keyboardist", S::performer, 1000, 1000},
    {"tvl.people.role.drummer.v1", "Drummer", S::drummer, 700, 700},
    {"tvl.people.role.percussionist.v1", "Percussionist", S::drummer, 700, 700},
    {"tvl.people.role.music-director.v1", "Music Director", S::conductor, 700, 700},
    {"tvl.people.role.conductor.v1", "Conductor", S::conductor, 700, 700},
    {"tvl.people.role.dj.v1", "DJ", S::dj, 700, 700},
    {"tvl.people.role.playback-tech.v1", "Playback Tech", S::dj, 700, 700},
    {"tvl.people.role.guitar-tech.v1", "Guitar Tech", S::performer, 700, 700},
    {"tvl.people.role.drum-tech.v1", "Drum Tech", S::performer, 700, 700},
    {"tvl.people.role.stage-manager.v1", "Stage Manager", S::performer, 700, 700},
    {"tvl.people.role.guest-performer.v1", "Guest Performer", S::performer, 700, 700},
    {"tvl.people.role.dancer.v1", "Dancer", S::performer, 700, 700},
    {"tvl.people.role.choir-member.v1", "Choir Member", S::performer, 700, 700},
    {"tvl.people.role.string-player.v1", "String Player", S::performer, 700, 700},
    {"tvl.people.role.brass-player.v1", "Brass Player", S::performer, 700, 700},
    {"tvl.people.role.woodwind-player.v1", "Woodwind Player", S::performer, 700, 700},
    {"tvl.staging.riser.drum-riser-2x2m.v1", "Drum Riser 2x2m", S::riser, 2000, 2000},
    {"tvl.staging.riser.drum-riser-2-4x2-4m.v1", "Drum Riser 2.4x2.4m", S::riser, 2400, 2400},
    {"tvl.staging.riser.drum-riser-3x2m.v1", "Drum Riser 3x2m", S::riser, 3000, 2000},
    {"tvl.staging.riser.keyboard-riser.v1", "Keyboard Riser", S::riser, 2000, 1000},
    {"tvl.staging.riser.percussion-riser.v1", "Percussion Riser", S::riser, 2000, 1000},
    {"tvl.staging.riser.choir-riser-small.v1", "Choir Riser Small", S::riser, 2000, 1000},
    {"tvl.staging.riser.choir-riser-medium.v1", "Choir Riser Medium", S::riser, 2000, 1000},
    {"tvl.staging.riser.choir-riser-large.v1", "Choir Riser Large", S::riser, 2000, 1000},
    {"tvl.staging.riser.conductor-podium.v1", "Conductor Podium", S::riser, 2000, 1000},
    {"tvl.staging.riser.dj-riser.v1", "DJ Riser", S::riser, 2000, 1000},
    {"tvl.staging.riser.rolling-riser.v1", "Rolling Riser", S::riser, 2000, 1000},
    {"tvl.staging.riser.stage-extension.v1", "Stage Extension", S::riser, 2000, 1000},
    {"tvl.staging.riser.b-stage.v1", "B-Stage", S::riser, 2000, 1000},
    {"tvl.staging.riser.camera-riser.v1", "Camera Riser", S::riser, 2000, 1000},
    {"tvl.staging.riser.tech-riser.v1", "Tech Riser", S::riser, 2000, 1000},
    {"tvl.staging.riser.stair-unit.v1", "Stair Unit", S::stairs, 2000, 1000},
    {"tvl.staging.riser.ramp-unit.v1", "Ramp Unit", S::ramp, 2000, 1000},
    {"tvl.staging.riser.stage-left-wing.v1", "Stage Left Wing", S::riser, 2000, 1000},
    {"tvl.staging.riser.stage-right-wing.v1", "Stage Right Wing", S::riser, 2000, 1000},
    {"tvl.staging.riser.upstage-platform.v1", "Upstage Platform", S::riser, 2000, 1000},
    {"tvl.staging.furniture.backless-stool.v1", "Backless Stool", S::stool, 800, 800},
    {"tvl.staging.furniture.tall-stool.v1", "Tall Stool", S::stool, 800, 800},
    {"tvl.staging.furniture.piano-bench.v1", "Piano Bench", S::chair, 900, 650},
    {"tvl.staging.furniture.drum-throne.v1", "Drum Throne", S::stool, 800, 800},
    {"tvl.staging.furniture.chair.v1", "Chair", S::chair, 800, 800},
    {"tvl.staging.furniture.armchair.v1", "Armchair", S::chair, 800, 800},
    {"tvl.staging.furniture.sofa.v1", "Sofa", S::chair, 2200, 900},
    {"tvl.staging.furniture.small-table.v1", "Small Table", S::table, 800, 800},
    {"tvl.staging.furniture.large-table.v1", "Large Table", S::table, 800, 800},
    {"tvl.staging.furniture.dj-table.v1", "DJ Table", S::table, 800, 800},
    {"tvl.staging.furniture.road-case-table.v1", "Road Case Table", S::table, 800, 800},
    {"tvl.staging.furniture.lectern.v1", "Lectern", S::musicStand, 800, 800},
    {"tvl.staging.furniture.music-stand.v1", "Music Stand", S::musicStand, 800, 800},
    {"tvl.staging.furniture.wardrobe-rack.v1", "Wardrobe Rack", S::chair, 1500, 650},
    {"tvl.staging.furniture.prop-table.v1", "Prop Table", S::table, 800, 800},
    {"tvl.staging.furniture.water-station.v1", "Water Station", S::table, 800, 800},
    {"tvl.staging.furniture.towel-station.v1", "Towel Station", S::table, 800, 800},
    {"tvl.staging.furniture.instrument-table.v1", "Instrument Table", S::table, 800, 800},
    {"tvl.staging.furniture.laptop-table.v1", "Laptop Table", S::table, 800, 800},
    {"tvl.staging.furniture.production-desk.v1", "Production Desk", S::table, 800, 800},
    {"tvl.utility.power.13a-power-drop.v1", "13A Power Drop", S::powerDrop, 500, 500},
    {"tvl.utility.power.16a-power-drop.v1", "16A Power Drop", S::powerDrop, 500, 500},
    {"tvl.utility.power.32a-power-drop.v1", "32A Power Drop", S::powerDrop, 500, 500},
    {"tvl.utility.power.63a-power-drop.v1", "63A Power Drop", S::powerDrop, 500, 500},
    {"tvl.utility.power.120v-power-drop.v1", "120V Power Drop", S::powerDrop, 500, 500},
    {"tvl.utility.power.230v-power-drop.v1", "230V Power Drop", S::powerDrop, 500, 500},
    {"tvl.utility.power.three-phase-power.v1", "Three-Phase Power", S::powerDrop, 500, 500},
    {"tvl.utility.power.clean-audio-power.v1", "Clean Audio Power", S::powerDrop, 500, 500},
    {"tvl.utility.power.backline-power.v1", "Backline Power", S::powerDrop, 500, 500},
    {"tvl.utility.power.lighting-power.v1", "Lighting Power", S::powerDrop, 500, 500},
    {"tvl.utility.power.power-distro.v1", "Power Distro", S::powerDrop, 500, 500},
    {"tvl.utility.power.ups.v1", "UPS", S::powerDrop, 500, 500},
    {"tvl.utility.power.extension-reel.v1", "Extension Reel", S::powerDrop, 500, 500},
    {"tvl.utility.power.power-strip.v1", "Power Strip", S::powerDrop, 500, 500},
    {"tvl.utility.power.transformer.v1", "Transformer", S::powerDrop, 500, 500},
    {"tvl.utility.production.cable-ramp.v1", "Cable Ramp", S::cableRamp, 650, 500},
    {"tvl.utility.production.cable-loom.v1", "Cable Loom", S::stageBox, 650, 500},
    {"tvl.utility.production.audio-multicore.v1", "Audio Multicore", S::stageBox, 650, 500},
    {"tvl.utility.production.network-drop.v1", "Network Drop", S::networkNode, 650, 500},
    {"tvl.utility.production.video-drop.v1", "Video Drop", S::stageBox, 650, 500},
    {"tvl.utility.production.comms-drop.v1", "Comms Drop", S::networkNode, 650, 500},
    {"tvl.utility.production.intercom-beltpack.v1", "Intercom Beltpack", S::networkNode, 650, 500},
    {"tvl.utility.production.talkback-station.v1", "Talkback Station", S::stageBox, 650, 500},
    {"tvl.utility.production.clock-display.v1", "Clock Display", S::display, 650, 500},
    {"tvl.utility.production.setlist-position.v1", "Setlist Position", S::stageBox, 650, 500},
    {"tvl.utility.production.tape-mark.v1", "Tape Mark", S::stageBox, 650, 500},
    {"tvl.utility.production.danger-zone.v1", "Danger Zone", S::stageBox, 650, 500},
    {"tvl.utility.production.keep-clear-zone.v1", "Keep Clear Zone", S::stageBox, 650, 500},
    {"tvl.utility.production.fire-exit.v1", "Fire Exit", S::stageBox, 650, 500},
    {"tvl.utility.production.stage-entrance.v1", "Stage Entrance", S::stageBox, 650, 500},
    {"tvl.utility.production.stage-exit.v1", "Stage Exit", S::stageBox, 650, 500},
    {"tvl.utility.production.camera-position.v1", "Camera Position", S::camera, 650, 500},
    {"tvl.utility.production.teleprompter.v1", "Teleprompter", S::camera, 650, 500},
    {"tvl.utility.production.confidence-monitor.v1", "Confidence Monitor", S::display, 650, 500},
    {"tvl.utility.production.video-monitor.v1", "Video Monitor", S::display, 650, 500},
};

// What all symbols under one identifier prefix have in common. Keeping it apart from the rows
// means that a family's category or kind is stated once, and a symbol generated into the wrong
// family fails even if its shape and size are right.
struct FamilyTraits {
    // Start of the identifier, including "tvl." and the closing dot. The dot is what keeps
    // "tvl.audio.mic." from also matching "tvl.audio.mic-stand." identifiers, which have a hyphen
    // at that place.
    const char* prefix;
    // Catalogue group expected for the prefix. Several prefixes can share one, as the five audio
    // families do.
    SymbolCategory category;
    // Item kind expected for the prefix. It does not follow from the category: within audio,
    // microphones, stands, monitors and I/O boxes have different kinds, while monitors and in-ear
    // packs share one.
    PlotItemKind kind;
};

// No prefix here is the start of another, so at most one row can match an identifier and the order
// of the rows does not affect the result. The single "tvl.instrument." row stands for the drums,
// keys, strings, percussion, dj and wind families, which agree in category and kind. If one of
// them ever needs its own kind, that row has to be split, or the more specific prefix has to be
// placed before the general one, because the search stops at the first match.
const FamilyTraits familyTraits[] = {
    {"tvl.audio.mic.", SymbolCategory::audio, PlotItemKind::microphone},
    {"tvl.audio.mic-stand.", SymbolCategory::audio, PlotItemKind::custom},
    {"tvl.audio.monitor.", SymbolCategory::audio, PlotItemKind::monitor},
    {"tvl.audio.iem.", SymbolCategory::audio, PlotItemKind::monitor},
    {"tvl.audio.io.", SymbolCategory::audio, PlotItemKind::power},
    {"tvl.backline.amp.", SymbolCategory::backline, PlotItemKind::amplifier},
    {"tvl.backline.rig.", SymbolCategory::backline, PlotItemKind::custom},
    {"tvl.instrument.", SymbolCategory::instruments, PlotItemKind::instrument},
    {"tvl.people.role.", SymbolCategory::people, PlotItemKind::performer},
    {"tvl.staging.riser.", SymbolCategory::staging, PlotItemKind::riser},
    {"tvl.staging.furniture.", SymbolCategory::staging, PlotItemKind::furniture},
    {"tvl.utility.power.", SymbolCategory::utility, PlotItemKind::power},
    {"tvl.utility.production.", SymbolCategory::utility, PlotItemKind::custom},
};

// Finds the expected category and kind by testing each prefix in turn and returning the first that
// fits. "tvl.backline.rig.guitar-boat.v1" passes over the audio and amp rows and stops at
// "tvl.backline.rig.", giving backline and custom. The comparison is case-sensitive. The pointer
// refers to the static table, so it stays valid and the caller must not free it.
const FamilyTraits* traitsOf(const QString& id)
{
    // "tvl.audio.mic." is a prefix of no other family key than itself, since
    // the key ends at a dot.
    for (const FamilyTraits& traits : familyTraits)
        if (id.startsWith(QLatin1String(traits.prefix))) return &traits;
    // Reached when no family prefix fits, for example with the base identifier
    // "tvl.audio.wedge.v1", whose third part is not a family key. Callers have to check for null
    // before reading the traits.
    return nullptr;
}

// Compares every field of each generated symbol with what the two tables and the two keyboardist
// exceptions predict. Take the sofa: its row gives the chair shape and 2200 by 900, its prefix
// "tvl.staging.furniture." gives staging and furniture, and both name and label must be "Sofa".
// Adding a generated symbol therefore needs a row at the matching position, and also new totals in
// the tests that state them as numbers.
TEST(SymbolFamiliesTest, EveryGeneratedSymbolMatchesTheFamilyLists)
{
    const QList<SymbolDescriptor>& generated = SymbolCatalog::familyDescriptors();
    // Has to be fatal: the loop runs to the size of the generated list and uses the same index in
    // the table, so a longer list would read past the table's end. The cast gives both sides the
    // same signed type, since std::size returns an unsigned one.
    ASSERT_EQ(generated.size(), qsizetype(std::size(familyTable)));
    // Pairs by position, which makes the order of the catalogue part of the check. Two swapped
    // symbols fail at both places, although the set of identifiers is unchanged.
    for (qsizetype i = 0; i < generated.size(); ++i) {
        const FamilyRow& row = familyTable[i];
        const SymbolDescriptor& d = generated[i];
        // Adds the expected identifier to each failure reported within this pass of the loop.
        // Without it, a wrong size or kind would be reported with no hint of which of the 362 rows
        // it belongs to.
        SCOPED_TRACE(row.id);
        // Checked first but not fatal, so when the order has shifted the remaining fields are
        // still compared, and the later failures in the same pass are then likely to be
        // consequences of this one.
        EXPECT_EQ(d.id, QString::fromLatin1(row.id));
        // The extra text names the shape that was generated, because an enum value would otherwise
        // be printed in a form that is hard to read.
        EXPECT_EQ(d.shape, row.shape) << qPrintable(rawValue(d.shape));
        // The parentheses around the braces are required. The preprocessor does not treat braces
        // as grouping, so the comma between width and height would otherwise split this into a
        // third macro argument.
        EXPECT_EQ(d.defaultSize, (StageSize{row.width, row.height}));
        // Uses the generated identifier, not the row's, so category and kind are judged against
        // the family the symbol really claims to be in.
        const FamilyTraits* traits = traitsOf(d.id);
        // Fatal because the next lines read through the pointer. It leaves the whole test, not
        // just this pass, so the symbols after an identifier with an unknown prefix are not
        // compared in that run.
        ASSERT_NE(traits, nullptr);
        EXPECT_EQ(d.category, traits->category);
        EXPECT_EQ(d.kind, traits->kind);
        // This symbol is listed as "Keyboardist" and its identifier is built from that, yet it is
        // shown as "Seated Keyboardist". The identifier must not follow the display name: a slug
        // of the shown name would give "seated-keyboardist" and change the key under which the
        // symbol is found.
        if (d.id == QLatin1String("tvl.people.role.keyboardist.v1")) {
            EXPECT_EQ(d.name, QStringLiteral("Seated Keyboardist"));
            // The label differs from the name as well, so for this symbol neither text can be
            // taken from the table row.
            EXPECT_EQ(d.defaultLabel, QStringLiteral("Keys (Seated)"));
        } else if (d.id == QLatin1String("tvl.people.role.standing-keyboardist.v1")) {
            // Here the name does equal the list name, and only the label departs from it. The row
            // would serve for the name, but both texts are spelled out to sit beside the seated
            // variant.
            EXPECT_EQ(d.name, QStringLiteral("Standing Keyboardist"));
            EXPECT_EQ(d.defaultLabel, QStringLiteral("Keys (Standing)"));
        } else {
            // In the ordinary case one listed string serves twice, as the name and as the default
            // label. A symbol that gets its own label needs a branch of its own above, as the
            // keyboardists have.
            EXPECT_EQ(d.name, QString::fromLatin1(row.listName));
            EXPECT_EQ(d.defaultLabel, QString::fromLatin1(row.listName));
        }
    }
}

// Lookup returns the first entry with a given identifier, so a repeated one would leave the later
// symbol unreachable. The test rules this out within the families and between families and base
// symbols. Equal names are allowed: "Electric Guitar" exists as
// "tvl.instrument.electric-guitar.v1" in the base list and as
// "tvl.instrument.strings.electric-guitar.v1" in a family, and the family part keeps the two
// apart.
TEST(SymbolFamiliesTest, IdentifiersAreDistinctAndDoNotRepeatBaseSymbols)
{
    // A set keeps one copy of equal strings, so its final size gives the number of distinct
    // identifiers.
    QSet<QString> ids;
    for (const SymbolDescriptor& d : SymbolCatalog::familyDescriptors())
        ids.insert(d.id);
    // 362 is the number of generated symbols, the 376 built-in ones less the 14 base symbols. One
    // repeated identifier among them would leave 361 here, while the size check against the table
    // could still pass if the table repeated it too.
    EXPECT_EQ(ids.size(), 362);
    // The first 14 built-in entries are the base symbols. If the base list grows, this count has
    // to grow with it, or the new base symbols go unchecked and only the family symbols after them
    // are skipped.
    for (const SymbolDescriptor& d : SymbolCatalog::builtIn().mid(0, 14))
        EXPECT_FALSE(ids.contains(d.id)) << qPrintable(d.id);
}

// The slug becomes part of a symbol's identifier, so any change in these results would change
// identifiers. The rules seen in the cases: letters are lowered, each run of other characters
// becomes a single hyphen, and hyphens at either end are dropped. "  (Lead)  Vocal -- Mic.  "
// shows all of this: the opening blanks and bracket vanish, the bracket and blanks after "Lead"
// become one hyphen, and the closing dot and blanks leave nothing behind.
TEST(SymbolFamiliesTest, SlugCollapsesEverythingButLettersMarksAndDigits)
{
    const std::pair<QString, QString> cases[] = {
        {"Hi-Hat Mic", "hi-hat-mic"},
        {"Drum Riser 2.4x2.4m", "drum-riser-2-4x2-4m"},
        {"Guitar 1x12 Cabinet", "guitar-1x12-cabinet"},
        {"13A Power Drop", "13a-power-drop"},
        {"Guitar Multi-Effects Processor", "guitar-multi-effects-processor"},
        {"  (Lead)  Vocal -- Mic.  ", "lead-vocal-mic"},
        {"---", ""},
        {"", ""},
        // Letters and marks of any script stay; accents are kept, not stripped.
        {QStringLiteral("Caf\u00E9 Cr\u00E8me"), QStringLiteral("caf\u00E9-cr\u00E8me")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("cafe\u0301")},
        {QStringLiteral("\u00C9TAGE"), QStringLiteral("\u00E9tage")},
        {QStringLiteral("\u0391\u039B\u03A6\u0391 \u03B2"),
         QStringLiteral("\u03B1\u03BB\u03C6\u03B1-\u03B2")},
        {QStringLiteral("Mic\u00B2 \u2167"), QStringLiteral("mic\u00B2-\u2177")},
        // Symbols and punctuation outside ASCII are separators too.
        {QStringLiteral("Fire\u2014Exit \u2605 Sign"), QStringLiteral("fire-exit-sign")},
        // A letter outside the basic plane is one scalar, not two separators.
        {QStringLiteral("Drum \U0001D400"), QStringLiteral("drum-\U0001D400")},
    };
    // Compares QStrings unit by unit, so a slug that merely looks the same, with an accent
    // composed or split differently, fails. The name is added to the message because the slug
    // alone may be empty.
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(SymbolCatalog::slug(name), slug) << qPrintable(name);
}

// Many names contain the key words of several shapes, and the order of the rules decides which one
// wins. These cases use such names on purpose. Most do not occur in the catalogue, so the table
// test would not notice two rules trading places. A new rule placed too early can change shapes
// for existing symbols, which makes a case with both key words worth adding along with it.
TEST(SymbolFamiliesTest, ShapeRulesFollowTheirOrder)
{
    // One call to inferredShape() and its expected result. Sizes and identifiers play no part,
    // since the shape depends only on the name and the family passed in.
    struct Case {
        // Symbol name as it would stand in a family list, before any slug is made; letter case
        // must not matter, as the upper-case vocal mic and the lower-case "dj" show.
        const char* name;
        // Family key without the leading "tvl." and without a closing dot, unlike the prefixes in
        // familyTraits. The same word can lead to different shapes in different families, so the
        // key is needed along with the name.
        const char* family;
        // Shape of the rule that has to win. Where two key words compete, the losing one would
        // give a different value, so a wrong order cannot pass unnoticed.
        BuiltInSymbolShape shape;
    };
    // "Lead Vocal Mic" has its own shape, but with "Spare" added it falls back to the general boom
    // mic. "Tripod Mic Stand Right" likewise misses the tripod rule and is decided by "Right".
    // Elsewhere two key words compete: "Wireless Splitter" could be a rack like "Wireless
    // Receiver", but the splitter rule wins; "Bass Head Cabinet" is a head before it is a cabinet;
    // "Stair Ramp" is stairs. "DJ Assistant" stays a performer, because for people "DJ" must be
    // the whole name. "Network Camera Monitor" holds three key words, and the network one comes
    // first.
    const Case cases[] = {
        // Whole-name rules do not match longer names.
        {"Lead Vocal Mic Spare", "audio.mic", S::micBoom},
        {"LEAD VOCAL MIC", "audio.mic", S::vocalMicStraight},
        {"Tripod Mic Stand Right", "audio.mic-stand", S::micStandBoomRight},
        {"Overhead Boundary Mic", "audio.mic", S::boundaryMic},
        {"Short Stand Right", "audio.mic-stand", S::micStandShortBoomRight},
        {"Wireless Splitter", "audio.io", S::stageBox},
        {"Bass Head Cabinet", "backline.amp", S::ampHead},
        {"Pedal Rack", "backline.rig", S::pedalboard},
        {"Music Stand Rack", "backline.rig", S::equipmentRack},
        {"Electronic Jazz Drum Kit", "instrument.drums", S::electronicDrums},
        {"Upright Piano Grand", "instrument.keys", S::grandPiano},
        {"Bass Cello", "instrument.strings", S::bassGuitar},
        {"Saxophone Horn", "instrument.wind", S::saxophone},
        {"dj", "people.role", S::dj},
        {"DJ Assistant", "people.role", S::performer},
        {"Stair Ramp", "staging.riser", S::stairs},
        {"Throne Table", "staging.furniture", S::stool},
        {"Network Camera Monitor", "utility.production", S::networkNode},
    };
    // Prints name and family on failure, as both are needed to tell which rule list was used. The
    // check is not fatal, so one run shows every case affected by a reordered rule.
    for (const Case& c : cases)
        EXPECT_EQ(SymbolCatalog::inferredShape(QString::fromLatin1(c.name), QString::fromLatin1(c.family)),
                  c.shape)
            << c.name << " in " << c.family;
}

} // namespace
} // namespace rivora
