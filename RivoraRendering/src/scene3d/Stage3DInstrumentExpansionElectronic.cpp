// The theremin, the bellows instruments and the table-top electronic
// instruments of the keys family.

#include "Stage3DInstrumentExpansionParts.h"

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

using namespace instrumentparts;

// Builds the theremin, the bellows instruments and the table-top electronics as primitive parts
// under the given node. The theremin has a single form, while the bellows builder treats a variant
// it doesn't recognise as a full-size accordion and still succeeds. The electronic builder is the
// strict one: it returns false for an unknown variant before adding anything. There, one housing
// is shared, the modular case and the clip grid finish early, and the remaining three devices go
// on to a common display and knob row.
bool Stage3DModels::addThereminModel(Scene3DNode* n)
{
    addPostStand(n, QStringLiteral("theremin.stand"), 0, 0, 0.78, 0.35);
    named(addBox(n, wood, 0.76, 0.12, 0.46, 0, 0.85, 0, 0.012), QStringLiteral("theremin.cabinet"));
    // The antenna starts at y 0.89, a little below the cabinet's top face at 0.91, so no gap shows
    // at its base.
    addSegment(n, chrome, QStringLiteral("theremin.pitch-antenna"), v(0.31, 0.89, 0), v(0.31, 1.44, 0),
               0.009);
    // A horizontal loop squeezed to an ellipse beside the cabinet's left end.
    named(addRingPart(n, chrome, 0.15, 0.008, v(-0.44, 0.86, 0)), QStringLiteral("theremin.volume-antenna"))
        ->scale = QVector3D(1, 1, 0.6f);
    for (const double x : {-0.18, -0.05, 0.08})
        addCylinder(n, black, 0.018, 0.02, v(x, 0.92, -0.12));
    return true;
}

bool Stage3DModels::addBellowsModel(Scene3DNode* n, const QString& variant)
{
    const bool concertina = variant == QLatin1String("concertina");
    const bool bandoneon = variant == QLatin1String("bandoneon");
    // This is the height of the instrument, and the vertical placement of the parts below derives
    // from it. Bodies are centred on w / 2, so an end block w tall stands exactly on y 0.
    const double w = concertina ? 0.35 : bandoneon ? 0.42 : 0.66;

    named(addBox(n, charcoal, 0.39, 0.82 * w, 0.57, 0, w / 2, 0, 0.012),
          QStringLiteral("accordion.bellows-core"));
    // The folds are taller and deeper than the core, which shows only in the gaps between them.
    // Eleven at a pitch of 0.038 run from x -0.19 to 0.19.
    for (int i = 0; i < 11; ++i)
        named(addBox(n, i % 2 == 0 ? wood : black, 0.014, 0.89 * w, 0.62, -0.19 + 0.038 * i, w / 2, 0, 0.012),
              indexed(QStringLiteral("accordion.bellows-fold."), i));

    const int buttons = concertina ? 3 : 5;
    for (const double side : {-0.34, 0.34}) {
        if (concertina) {
            // A six-sided prism; its corners reach below y 0, which the fit
            // to the footprint takes care of.
            Scene3DGeometry prism;
            // A cylinder with six radial segments is a hexagonal prism. The quarter turn about z
            // lays its axis along x, so its flat ends face sideways.
            prism.shape = Scene3DShape::cylinder;
            prism.radius = 0.25f;
            prism.height = 0.18f;
            prism.radialSegments = 6;
            named(addShapedPart(n, prism, wood, v(side, w / 2, 0)),
                  QStringLiteral("concertina.hexagonal-end"))
                ->setEulerAngles(0, 0, float(pi / 2));
        } else {
            named(addBox(n, bandoneon ? wood : black, 0.24, w, 0.64, side, w / 2, 0, 0.012),
                  QStringLiteral("accordion.end-block"));
        }
        // Rows are spread evenly from y 0.06 to w - 0.06, whatever their number. For the
        // concertina that gives 0.06, 0.175 and 0.29. At z 0.326 the buttons are sunk slightly
        // into the end block's front face at 0.32.
        for (int r = 0; r < buttons; ++r)
            for (int c = 0; c < buttons; ++c)
                named(facingFront(addCylinder(
                          n, ivory, 0.012, 0.014,
                          v(side - 0.072 + 0.036 * c, 0.06 + r * (w - 0.12) / (buttons - 1), 0.326))),
                      QStringLiteral("accordion.button"));
        addSegment(n, black, QStringLiteral("accordion.hand-strap"), v(side - 0.09, 0.1, -0.34),
                   v(side + 0.09, w - 0.1, -0.34), 0.017);
    }
    return true;
}

bool Stage3DModels::addElectronicInstrumentModel(Scene3DNode* n, const QString& variant)
{
    auto is = [&variant](const char* key) { return variant == QLatin1String(key); };
    const bool modular = is("modular-synthesizer-case");
    const bool grid = is("clip-launch-grid");
    const bool drumMachine = is("drum-machine");
    const bool groovebox = is("groovebox");
    const bool synthesizer = is("desktop-synthesizer");
    // The check comes before the housing is added, so a refused variant leaves the node untouched.
    if (!(modular || grid || drumMachine || groovebox || synthesizer)) return false;

    // The housing's top face is at 0.18 for the modular case and at 0.10 for the others. The
    // heights of the controls below are written for one or the other.
    named(addBox(n, charcoal, 0.96, modular ? 0.16 : 0.08, 0.9, 0, modular ? 0.1 : 0.06, 0, 0.012),
          QStringLiteral("electronic.housing"));

    if (modular) {
        for (int i = 0; i < 8; ++i) {
            const double x = -0.42 + 0.12 * i;
            named(addBox(n, i % 3 == 0 ? black : chrome, 0.112, 0.008, 0.8, x, 0.19, 0, 0.012),
                  indexed(QStringLiteral("modular.module."), i));
            for (int k = 0; k < 3; ++k)
                named(addCylinder(n, black, 0.023, 0.026, v(x, 0.21, -0.23 + 0.15 * k)),
                      QStringLiteral("modular.knob"));
            for (const double z : {0.22, 0.32})
                named(addCylinder(n, black, 0.013, 0.01, v(x, 0.202, z)),
                      QStringLiteral("modular.patch-jack"));
        }
        // Each cable rises to a peak and then drops to the mirrored position -d, so the cables
        // cross. The first goes from x -0.36 over -0.28 to 0.36.
        for (int i = 0; i < 5; ++i) {
            const double d = -0.36 + 0.15 * i;
            const QColor color = i % 2 == 0 ? shell : wood;
            addSegment(n, color, QStringLiteral("modular.patch-cable"), v(d, 0.21, 0.31),
                       v(d + 0.08, 0.29, 0.11), 0.004);
            addSegment(n, color, {}, v(d + 0.08, 0.29, 0.11), v(-d, 0.21, 0.21), 0.004);
        }
        // Leaving here matters: the display and knobs at the end sit at y 0.11 to 0.12, which
        // would be inside this taller housing.
        return true;
    }
    if (grid) {
        // Every fifth diagonal is lit.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                named(addBox(n, (r + c) % 5 == 0 ? ivory : shell, 0.084, 0.012, 0.084, -0.36 + 0.103 * c,
                             0.11, -0.36 + 0.103 * r, 0.012),
                      indexed(QStringLiteral("clip-grid.pad."), 8 * r + c));
        // The pads already cover the area where the shared display and knobs would go.
        return true;
    }
    if (synthesizer) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 7; ++c)
                named(addCylinder(n, chrome, 0.026, 0.028, v(-0.36 + 0.12 * c, 0.12, -0.27 + 0.18 * r)),
                      QStringLiteral("synth.knob"));
    } else {
        // Only the drum machine and the groovebox get here. Dividing by cols - 1 spreads either
        // layout over x -0.35 to 0.35: eight columns are 0.1 apart and four about 0.233. The
        // groovebox's last row ends at z 0.20, before the display begins at 0.23.
        const int rows = drumMachine ? 2 : 4;
        const int cols = drumMachine ? 8 : 4;
        const double width = drumMachine ? 0.078 : 0.13;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                named(addBox(n, r % 2 == 0 ? shell : ivory, width, 0.013, 0.12, -0.35 + 0.7 * c / (cols - 1),
                             0.11, -0.28 + 0.14 * r, 0.012),
                      QStringLiteral("electronic.pad.%1.%2").arg(r).arg(c));
    }
    named(addBox(n, shell, 0.22, 0.008, 0.12, 0.2, 0.11, 0.29, 0.012), QStringLiteral("electronic.display"));
    for (int i = 0; i < 5; ++i)
        addCylinder(n, chrome, 0.022, 0.026, v(-0.35 + 0.11 * i, 0.12, 0.29));
    return true;
}

} // namespace rivora
