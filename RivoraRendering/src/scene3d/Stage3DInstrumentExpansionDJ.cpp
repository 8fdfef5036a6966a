// DJ decks and mixers, and the DJ family built from them: a lone player or
// mixer, the standalone system and the rigs on a table.

#include "Stage3DInstrumentExpansionParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>

namespace rivora {

using namespace instrumentparts;

// Builds DJ gear from boxes, cylinders and segments hung under the node passed in. The choice of
// model comes from the profile's variant, and the deck and mixer builders double as parts: the
// standalone system reuses the mixer, and the rig reuses both. Deck and mixer are drawn nearly one
// unit wide around their own origin, so a larger set places them through a child node whose
// position and scale fit them into their slot. Changing a size in either builder therefore also
// changes the sets that contain it.
void Stage3DModels::addDJDeck(Scene3DNode* n, bool turntable)
{
    named(addBox(n, charcoal, 0.91, 0.12, 0.92, 0, 0.07, 0, 0.012),
          turntable ? QStringLiteral("turntable.plinth") : QStringLiteral("cdj.housing"));
    // The platter moves left and the jog wheel moves back to clear their neighbours. The platter
    // reaches x -0.06 + 0.34 = 0.28, just short of the tonearm post's edge at 0.285, and the jog
    // wheel ends at z 0.16, before the display bezel begins at 0.17.
    const double cx = turntable ? -0.06 : 0;
    const double cz = turntable ? 0 : -0.09;
    named(addCylinder(n, chrome, turntable ? 0.34 : 0.25, 0.027, v(cx, 0.145, cz)),
          turntable ? QStringLiteral("turntable.platter") : QStringLiteral("cdj.jog-wheel"));
    addCylinder(n, black, turntable ? 0.31 : 0.21, 0.009, v(cx, 0.165, cz));
    addCylinder(n, ivory, 0.057, 0.005, v(cx, 0.174, cz));

    if (turntable) {
        addCylinder(n, chrome, 0.045, 0.1, v(0.33, 0.17, 0.29));
        addSegment(n, chrome, QStringLiteral("turntable.tonearm"), v(0.33, 0.22, 0.29), v(0.31, 0.22, -0.19),
                   0.012);
        // This starts at the exact point where the tonearm segment ends, which makes the two read
        // as one bent arm. Its far end lies over the cartridge, so all three positions must move
        // together.
        addSegment(n, chrome, {}, v(0.31, 0.22, -0.19), v(0.15, 0.22, -0.28), 0.012);
        named(addBox(n, black, 0.045, 0.022, 0.05, 0.15, 0.21, -0.29, 0.022 / 3),
              QStringLiteral("turntable.cartridge"));
    } else {
        named(addBox(n, black, 0.46, 0.015, 0.22, -0.08, 0.145, 0.28, 0.005),
              QStringLiteral("cdj.display-bezel"));
        named(addBox(n, shell, 0.4, 0.005, 0.17, -0.08, 0.157, 0.28, 0.005 / 3),
              QStringLiteral("cdj.display"));
        for (int i = 0; i < 4; ++i)
            named(addBox(n, shell, 0.1, 0.014, 0.045, -0.29 + 0.15 * i, 0.145, -0.35, 0.014 / 3),
                  indexed(QStringLiteral("cdj.cue-pad."), i));
        for (const double z : {-0.22, -0.08})
            addCylinder(n, ivory, 0.035, 0.015, v(-0.34, 0.146, z));
    }
    named(addBox(n, black, 0.013, 0.005, 0.46, 0.35, 0.14, -0.06, 0.005 / 3),
          QStringLiteral("dj.pitch-fader-track"));
    named(addBox(n, chrome, 0.055, 0.015, 0.055, 0.35, 0.151, -0.04, 0.005),
          QStringLiteral("dj.pitch-fader"));
}

void Stage3DModels::addDJMixer(Scene3DNode* n, qint64 channels)
{
    named(addBox(n, charcoal, 0.94, 0.12, 0.94, 0, 0.07, 0, 0.012), QStringLiteral("dj-mixer.housing"));
    // The lower bound of 2 also protects the division by count - 1 below. A profile count of 0 or
    // 1 gives two channels, and 9 gives six.
    const int count = int(std::clamp<qint64>(channels, 2, 6));
    for (int c = 0; c < count; ++c) {
        // The outer channels always sit at ±0.32.
        const double x = -0.32 + 0.64 * c / (count - 1);
        // The strip only groups a channel's parts. It gets no position of its own, so x is added
        // to each part instead.
        Scene3DNode* strip = n->addChild(indexed(QStringLiteral("dj-mixer.channel."), c));
        addCylinder(strip, ivory, 0.023, 0.025, v(x, 0.148, 0.3));
        for (int k = 1; k <= 3; ++k)
            addCylinder(strip, chrome, 0.023, 0.025, v(x, 0.148, 0.3 - 0.11 * k));
        addBox(strip, black, 0.013, 0.005, 0.28, x, 0.136, -0.21, 0.005 / 3);
        named(addBox(strip, ivory, 0.055, 0.018, 0.038, x, 0.149, -0.2, 0.006),
              indexed(QStringLiteral("dj-mixer.channel-fader."), c));
        // Five small lamps run beside the fader from z -0.02 to 0.10, the first three in one
        // colour and the last two in another.
        for (int i = 0; i < 5; ++i)
            addBox(strip, i < 3 ? shell : wood, 0.018, 0.004, 0.019, x + 0.04, 0.138, -0.02 + 0.03 * i,
                   0.004 / 3);
    }
    addBox(n, black, 0.46, 0.005, 0.014, 0, 0.137, -0.4, 0.005 / 3);
    named(addBox(n, chrome, 0.045, 0.02, 0.065, 0.05, 0.15, -0.4, 0.02 / 3),
          QStringLiteral("dj-mixer.crossfader"));
}

bool Stage3DModels::addDJModel(Scene3DNode* n, const StageSymbolProfile& profile)
{
    const QString& variant = profile.variant;
    if (variant == QLatin1String("media-player-cdj"))
        addDJDeck(n, false);
    else if (variant.startsWith(QLatin1String("dj-mixer-")))
        addDJMixer(n, profile.count);
    else if (variant == QLatin1String("standalone-dj-system"))
        addStandaloneDJSystem(n);
    else
        addDJRig(n, variant);
    return true;
}

void Stage3DModels::addStandaloneDJSystem(Scene3DNode* n)
{
    named(addBox(n, charcoal, 0.98, 0.1, 0.8, 0, 0.06, 0, 0.012), QStringLiteral("dj-system.housing"));
    for (const double x : {-0.32, 0.32}) {
        named(addCylinder(n, chrome, 0.145, 0.025, v(x, 0.125, -0.05)),
              QStringLiteral("dj-system.jog-wheel"));
        addCylinder(n, black, 0.12, 0.009, v(x, 0.145, -0.05));
        for (int i = 0; i < 4; ++i)
            addBox(n, shell, 0.047, 0.012, 0.045, x - 0.095 + 0.062 * i, 0.122, -0.29, 0.004);
    }
    // The reused mixer is squeezed to 0.94 * 0.24, about 0.23 wide, to fit between the jog wheels,
    // whose inner edges are at x ±0.175. Its housing top lands at 0.04 + 0.65 * 0.13 = 0.1245,
    // just above the system housing at 0.11, so its controls stay visible.
    Scene3DNode* mixer = n->addChild(QStringLiteral("dj-system.mixer"));
    mixer->position = v(0, 0.04, 0);
    mixer->scale = QVector3D(0.24f, 0.65f, 0.63f);
    addDJMixer(mixer, 2);
    named(addBox(n, shell, 0.3, 0.014, 0.17, 0, 0.145, 0.27, 0.014 / 3),
          QStringLiteral("dj-system.central-display"));
}

void Stage3DModels::addDJRig(Scene3DNode* n, const QString& variant)
{
    Scene3DNode* support = n->addChild(QStringLiteral("mount.floor-support"));
    named(addBox(support, black, 0.98, 0.055, 0.91, 0, 0.87, 0, 0.012), QStringLiteral("dj-rig.tabletop"));
    for (const double x : {-0.44, 0.44})
        for (const double z : {-0.36, 0.36})
            addCylinder(support, chrome, 0.021, 0.83, v(x, 0.435, z));

    Scene3DNode* device = n->addChild(QStringLiteral("mount.device"));
    // Players and mixer are placed relative to this node, which lifts them just clear of the
    // tabletop's upper face at 0.8975.
    device->position = v(0, 0.91, 0);
    const bool turntable = variant == QLatin1String("turntable-dj-rig");
    const bool four = variant == QLatin1String("four-player-dj-rig");
    // Both layouts leave the middle free for the mixer. With four players the decks are about
    // 0.164 wide, so the inner pair stops at x ±0.118 and the mixer at about ±0.085.
    const QList<double> xs = four ? QList<double>{-0.38, -0.2, 0.2, 0.38} : QList<double>{-0.3, 0.3};
    const float deckScale = four ? 0.18f : 0.33f;
    for (qsizetype i = 0; i < xs.size(); ++i) {
        Scene3DNode* player = device->addChild(indexed(QStringLiteral("dj-rig.player."), i));
        player->position = v(xs[i], 0, 0);
        player->scale = QVector3D(deckScale, 1, 0.82f);
        addDJDeck(player, turntable);
    }
    Scene3DNode* mixer = device->addChild(QStringLiteral("dj-rig.mixer"));
    mixer->scale = QVector3D(four ? 0.18f : 0.24f, 1, 0.82f);
    // One channel per player, so two or four, both within the range the mixer accepts.
    addDJMixer(mixer, xs.size());
}

} // namespace rivora
