// Keyboards, organs, pianos and the key rows they share.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

bool Stage3DModels::addKeysModel(Scene3DNode*, const StageSymbolProfile&)
{
    return false;
}

void Stage3DModels::addKeyboardXStand(Scene3DNode*, double) {}

void Stage3DModels::addKeyRow(Scene3DNode* parent, int keys, double span, double y, double z,
                              double whiteLength, const QString& prefix)
{
    if (keys < 1) return;
    const auto isBlack = [](int i) {
        const int step = i % 12;
        return step == 1 || step == 3 || step == 6 || step == 8 || step == 10;
    };
    int whiteCount = 0;
    for (int i = 0; i < keys; ++i)
        whiteCount += isBlack(i) ? 0 : 1;
    const double left = -span / 2;
    const double pitch = span / whiteCount;
    const QString whiteName = prefix + QStringLiteral(".white-key.");
    const QString blackName = prefix + QStringLiteral(".black-key.");
    int white = 0;
    int black = 0;
    for (int i = 0; i < keys; ++i) {
        if (isBlack(i)) {
            // On the boundary between the white keys before and after it.
            addBox(parent, this->black, 0.58 * pitch, 0.025, 0.59 * whiteLength, left + white * pitch,
                   y + 0.022, z + 0.2 * whiteLength, 0.001)
                ->name = blackName + QString::number(black);
            ++black;
        } else {
            addBox(parent, ivory, 0.94 * pitch, 0.014, whiteLength, left + (white + 0.5) * pitch, y, z, 0.001)
                ->name = whiteName + QString::number(white);
            ++white;
        }
    }
}

} // namespace rivora
