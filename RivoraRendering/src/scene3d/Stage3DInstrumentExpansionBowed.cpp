// The violin family with its bow, and the pedal and lever harps.

#include "Stage3DInstrumentExpansionParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>

namespace rivora {

using namespace instrumentparts;

// Builds in its own units and leaves the final size to the later fit. The variant tests are
// independent, so an electric cello gets both the open frame and the endpin. No variant is
// refused: the result is true for every input.
bool Stage3DModels::addBowedStringsModel(Scene3DNode* n, const QString& variant, int strings)
{
    const bool electric = variant.contains(QLatin1String("electric"));
    const bool gamba = variant == QLatin1String("viola-da-gamba");
    const bool endpin = variant.contains(QLatin1String("cello")) || variant.contains(QLatin1String("bass"));

    if (!electric) {
        // The outline runs down one side and back up the other, mirrored about x = 0, with the
        // waist at 0.15 either side at y = 0.38. Changing a point on one side needs the same
        // change on the other.
        QPainterPath outline;
        outline.moveTo(0, 0.09);
        outline.cubicTo(-0.29, 0.07, -0.4, 0.17, -0.3, 0.27);
        outline.lineTo(-0.15, 0.38);
        outline.lineTo(-0.28, 0.51);
        outline.cubicTo(-0.31, 0.64, -0.13, 0.66, 0, 0.64);
        outline.cubicTo(0.13, 0.66, 0.31, 0.64, 0.28, 0.51);
        outline.lineTo(0.15, 0.38);
        outline.lineTo(0.3, 0.27);
        outline.cubicTo(0.4, 0.17, 0.29, 0.07, 0, 0.09);
        outline.closeSubpath();
        named(addExtrusion(n, wood, outline, 0.15), QStringLiteral("bowed.resonant-body"));
        for (const double s : {-1.0, 1.0})
            addSegment(n, black, QStringLiteral("bowed.f-hole"), v(0.15 * s, 0.26, 0.083),
                       v(0.12 * s, 0.48, 0.083), 0.012);
    } else {
        // These points describe one half of the frame, and s mirrors them. Both ends lie on x = 0,
        // so the two halves meet. Each rod joins point k - 1 to point k, hence the start at 1, and
        // only the first rod on each side carries the name.
        const double frame[][2] = {{0, 0.1}, {0.22, 0.24}, {0.13, 0.42}, {0.22, 0.54}, {0, 0.64}};
        for (const double s : {-1.0, 1.0})
            for (int k = 1; k < 5; ++k)
                addSegment(n, charcoal, k == 1 ? QStringLiteral("bowed.open-frame") : QString(),
                           v(frame[k - 1][0] * s, frame[k - 1][1], 0), v(frame[k][0] * s, frame[k][1], 0),
                           0.022);
        named(addBox(n, wood, 0.12, 0.55, 0.11, 0, 0.37, 0, 0.012), QStringLiteral("bowed.electric-core"));
    }
    named(addBox(n, black, 0.065, 0.48, 0.035, 0, 0.72, 0.1, 0.035 / 3), QStringLiteral("bowed.fingerboard"));
    named(addBox(n, ivory, 0.15, 0.036, 0.045, 0, 0.31, 0.12, 0.012), QStringLiteral("bowed.bridge"));
    named(addBox(n, black, 0.075, 0.14, 0.025, 0, 0.19, 0.105, 0.025 / 3), QStringLiteral("bowed.tailpiece"));
    named(facingFront(addRingPart(n, wood, 0.043, 0.017, v(0, 1.02, 0.08))), QStringLiteral("bowed.scroll"));

    // However many strings, they span the same 0.046 across the fingerboard.
    const int count = std::clamp(strings, 0, 8);
    // A single string would otherwise give zero gaps and a division by zero below. With a count of
    // zero the loop does not run, so the value is unused.
    const int gaps = strings == 1 ? 1 : count - 1;
    for (int i = 0; i < count; ++i) {
        // The product is already a double when it is divided, so no integer rounding occurs. Four
        // strings give x of -0.023, -0.0077, 0.0077 and 0.023.
        const double x = -0.023 + 0.046 * i / gaps;
        addSegment(n, chrome, indexed(QStringLiteral("bowed.string."), i), v(x, 0.14, 0.15), v(x, 1.01, 0.13),
                   0.0015);
    }
    // The frets run from y = 0.6 to 0.87 at z = 0.128, just behind the strings, which slope from
    // about 0.139 to 0.133 over that stretch.
    if (gamba)
        for (int k = 0; k < 7; ++k)
            named(addBox(n, ivory, 0.065, 0.004, 0.007, 0, 0.6 + 0.045 * k, 0.128, 0),
                  indexed(QStringLiteral("gamba.tied-fret."), k));
    // These four stay the same whatever the string count.
    for (const double y : {0.94, 0.98})
        for (const double x : {-0.07, 0.07})
            addCylinder(n, black, 0.019, 0.015, v(x, y, 0.07));
    // The bow is part of the model and reaches further in x than the body, so it counts in the
    // measured bounds and shifts the fitted centre away from the body's axis.
    addSegment(n, wood, QStringLiteral("bowed.bow-stick"), v(0.38, 0.09, 0.12), v(0.38, 1.03, 0.12), 0.008);
    addSegment(n, ivory, QStringLiteral("bowed.bow-hair"), v(0.36, 0.12, 0.12), v(0.36, 1.01, 0.12), 0.003);
    // The endpin reaches below the body, so once fitted its tip is on the
    // floor and the body stands lifted by its length.
    if (endpin) addSegment(n, chrome, QStringLiteral("bowed.endpin"), v(0, -0.08, 0), v(0, 0.1, 0), 0.011);
    return true;
}

// Column, neck and soundboard share their end points at the two upper corners, so moving one
// corner means editing two segments. The flag changes only the small fittings added last, and the
// result is true for both kinds.
bool Stage3DModels::addHarpModel(Scene3DNode* n, bool lever)
{
    // The lever harp stands on the same base, which keeps its name.
    named(addBox(n, wood, 0.82, 0.08, 0.67, 0, 0.04, 0, 0.012), QStringLiteral("harp.pedal-base"));
    addSegment(n, wood, QStringLiteral("harp.column"), v(-0.35, 0.08, 0), v(-0.35, 1.7, 0), 0.045);
    addSegment(n, wood, QStringLiteral("harp.neck"), v(-0.35, 1.7, 0), v(0.4, 1.24, 0), 0.055);
    addSegment(n, wood, QStringLiteral("harp.soundboard"), v(0.4, 1.24, 0), v(-0.18, 0.12, 0), 0.09);
    for (int i = 0; i < 32; ++i) {
        // Dividing by 31.0 makes t run from exactly 0 to 1 over the 32 strings and avoids integer
        // division.
        const double t = i / 31.0;
        // Both ends move with t, so the strings shorten along the neck: the first spans y = 0.17
        // to 1.65, the last only 1.17 to 1.23. Every seventh, from index 0, takes the shell
        // colour.
        addSegment(n, i % 7 == 0 ? shell : ivory, indexed(QStringLiteral("harp.string."), i),
                   v(0.68 * t - 0.32, 1.65 - 0.42 * t, 0.02), v(0.53 * t - 0.18, t + 0.17, 0.02), 0.0015);
    }
    if (!lever) {
        for (int j = 0; j < 7; ++j)
            named(addBox(n, chrome, 0.055, 0.025, 0.16, -0.27 + 0.09 * j, 0.055, 0.33, 0.025 / 3),
                  indexed(QStringLiteral("harp.pedal."), j));
    } else {
        // The 18 levers are spaced on their own, not one per string. They descend from (-0.29,
        // 1.63) to (0.33, 1.23), close to the line of the string tops and slightly in front of it.
        for (int k = 0; k < 18; ++k)
            named(addBox(n, chrome, 0.015, 0.025, 0.028, -0.29 + 0.62 * k / 17, 1.63 - 0.4 * k / 17, 0.04,
                         0.005),
                  indexed(QStringLiteral("harp.sharping-lever."), k));
    }
    return true;
}

} // namespace rivora
