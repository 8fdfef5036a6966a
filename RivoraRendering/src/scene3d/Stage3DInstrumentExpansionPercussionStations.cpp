// Thumb pianos, the steel tongue drum and the percussion rack and table.

#include "Stage3DInstrumentExpansionParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>

namespace rivora {

using namespace instrumentparts;

// Builds two tuned instruments, the thumb piano and the steel tongue drum, and a percussion
// station that is either a rack or a table. The instruments are plain part lists whose tines and
// tongues are placed by formula. The station first builds its support, then adds the same cowbell,
// block and tambourine to either form, borrowing the bell and frame drum builders at reduced
// scale.
void Stage3DModels::addThumbPiano(Scene3DNode* n)
{
    named(addBox(n, wood, 0.57, 0.13, 0.71, 0, 0.08, 0, 0.012), QStringLiteral("thumb-piano.soundbox"));
    named(addCylinder(n, black, 0.105, 0.006, v(0, 0.15, 0.15)), QStringLiteral("thumb-piano.soundhole"));
    // Seventeen tines from z -0.23 towards the player's +z, the longest in the middle.
    for (int i = 0; i < 17; ++i) {
        // The middle tine, i = 8, is 0.2 + 0.23 = 0.43 long. The outermost ones, eight steps away,
        // lose the whole 0.23 and are 0.2. The centre at length / 2 - 0.23 then lines up all the
        // back ends, so the bridge at z -0.2 crosses every tine.
        const double length = 0.2 + 0.23 * (1 - 0.125 * std::abs(i - 8));
        named(addBox(n, chrome, 0.019, 0.009, length, -0.24 + 0.03 * i, 0.17, length / 2 - 0.23, 0.012),
              indexed(QStringLiteral("thumb-piano.tine."), i));
    }
    named(addBox(n, chrome, 0.54, 0.026, 0.02, 0, 0.18, -0.2, 0.012), QStringLiteral("thumb-piano.bridge"));
}

void Stage3DModels::addTongueDrum(Scene3DNode* n)
{
    named(addSphere(n, shell, 0.43, v(0, 0.19, 0)), QStringLiteral("tongue-drum.shell"))->scale =
        QVector3D(1, 0.42f, 1);
    for (int i = 0; i < 8; ++i) {
        const double a = i * pi / 4;
        Scene3DNode* tongue =
            addBox(n, charcoal, 0.075, 0.005, 0.16, 0.23 * std::sin(a), 0.365, 0.23 * std::cos(a), 0.025);
        // Turning by the same angle that placed the tongue points its long side outwards from the
        // centre, like a spoke.
        tongue->setEulerAngles(0, float(a), 0);
        tongue->name = indexed(QStringLiteral("tongue-drum.tongue."), i);
    }
}

void Stage3DModels::addPercussionStation(Scene3DNode* n, bool table)
{
    if (!table) {
        for (const double x : {-0.42, 0.42})
            addPostStand(n, QStringLiteral("percussion-rack.leg"), x, 0, 0.94, 0.17);
        addSegment(n, chrome, QStringLiteral("percussion-rack.crossbar"), v(-0.42, 0.93, 0), v(0.42, 0.93, 0),
                   0.025);
    } else {
        // The legs end at y 0.85, inside the top, which spans 0.83 to 0.89.
        for (const double x : {-0.42, 0.42})
            for (const double z : {-0.3, 0.3})
                addSegment(n, chrome, {}, v(x, 0.02, z), v(x, 0.85, z), 0.023);
        named(addBox(n, charcoal, 0.98, 0.06, 0.78, 0, 0.86, 0, 0.012),
              QStringLiteral("percussion-table.padded-top"));
    }
    // These heights serve both supports, so a change to the table's height or the crossbar's
    // affects all three instruments.
    addBellGroup(n, QStringLiteral("percussion-rack.cowbell"), v(-0.27, 0.89, 0), 0.4f);
    named(addBox(n, shell, 0.2, 0.09, 0.18, 0.07, 0.96, 0, 0.012),
          QStringLiteral("percussion-rack.jam-block"));
    Scene3DNode* tambourine = n->addChild(QStringLiteral("percussion-rack.tambourine"));
    tambourine->position = v(0.31, 0.92, 0);
    // The frame drum is built at full size with a radius of 0.4, and this reduces it to 0.12.
    tambourine->scale = QVector3D(0.3f, 0.3f, 0.3f);
    addFrameDrum(tambourine, QStringLiteral("tambourine"));
    // The clave and shaker are loose pieces that need a surface under them, so the rack ends here.
    if (!table) return;
    addSegment(n, wood, QStringLiteral("percussion-table.clave"), v(-0.25, 0.92, -0.24), v(0.25, 0.92, -0.15),
               0.016);
    named(addCylinder(n, chrome, 0.06, 0.2, v(0.15, 1.0, 0.24)), QStringLiteral("percussion-table.shaker"));
}

} // namespace rivora
