// DI boxes, splitters and stage boxes: low boxes filling the footprint on
// four feet, with their jacks or a socket grid.

#include "Stage3DEquipmentParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>
#include <cmath>

namespace rivora {

using equipment::at;

// Sizes along x and z are fractions of the footprint, while y is in metres. The variant's keywords
// are independent, so one box can carry several kinds of trim.
double Stage3DModels::addDIBoxModel(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString& v = profile.variant;
    const double hb = boundedMetres(profile.height, 0.055, 0.16);
    const bool stereo = v.contains(QLatin1String("stereo"));
    // A stereo box shows at least two inputs even if the profile gives fewer; eight is the limit
    // for both rows.
    const int ni = int(std::clamp<qint64>(profile.inputs, stereo ? 2 : 1, 8));
    const int no = int(std::clamp<qint64>(profile.outputs, 1, 8));

    for (const double x : {-0.39, 0.39})
        for (const double z : {-0.36, 0.36})
            addBox(node, black, 0.09, 0.016, 0.09, x, 0.008, z);
    // The underside lies at 0.014, 2 mm below the top of the feet, so no gap shows between them.
    addBox(node, charcoal, 0.96, hb - 0.012, 0.92, 0, hb / 2 + 0.008, 0)->name =
        QStringLiteral("di.enclosure");

    // Inputs on the front face, outputs on the back.
    const double y = 0.55 * hb;
    // Each jack sits in the middle of an equal share of the width: two inputs land at x = -0.18
    // and 0.18. Their size shrinks once there are more than five, to 0.075 for eight.
    for (int k = 0; k < ni; ++k)
        addJack(node, QStringLiteral("di.input.%1").arg(k), -0.36 + 0.72 * (k + 0.5) / ni, y, 0.47,
                std::min(0.6 / ni, 0.12), 1);
    for (int k = 0; k < no; ++k)
        addJack(node, QStringLiteral("di.output.%1").arg(k), -0.36 + 0.72 * (k + 0.5) / no, y, -0.47,
                std::min(0.6 / no, 0.12), -1);

    for (const double x : {-0.25, 0.25})
        addBox(node, black, 0.1, 0.006, 0.07, x, hb + 0.008, 0.12, 0.002);
    if (v.contains(QLatin1String("active")))
        addCylinder(node, shell, 0.023, 0.003, at(0.28, hb + 0.01, -0.25));
    if (v.contains(QLatin1String("load-box"))) {
        for (int j = 0; j < 10; ++j)
            addBox(node, black, 0.035, 0.028, 0.55, 0.07 * j - 0.32, hb + 0.019, -0.03)->name =
                QStringLiteral("di.load-box-heatsink");
    }
    if (v.contains(QLatin1String("preamp"))) {
        for (const double x : {-0.24, 0.0, 0.24})
            addCylinder(node, black, 0.038, 0.02, at(x, hb + 0.018, -0.18));
        addCylinder(node, chrome, 0.045, 0.025, at(0, hb + 0.02, 0.28))->name =
            QStringLiteral("di.preamp-footswitch");
    }
    for (const double x : {-0.39, 0.39})
        for (const double z : {-0.37, 0.37})
            addCylinder(node, chrome, 0.018, 0.002, at(x, hb + 0.004, z));
    // Clears the tallest trim, the heatsink fins, which end at hb + 0.033.
    return hb + 0.04;
}

double Stage3DModels::addPatchBoxModel(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString& v = profile.variant;
    const double hb = boundedMetres(profile.height, 0.1);
    const int ni = int(std::clamp<qint64>(profile.inputs, 1, 64));
    int no = 0;
    // A stated output count takes precedence; the variant's name is consulted only when there is
    // none, and may leave the box with inputs alone.
    if (profile.outputs >= 1)
        no = int(std::min<qint64>(profile.outputs, 64));
    else if (v.contains(QLatin1String("three-way")))
        no = 3;
    else if (v.contains(QLatin1String("two-way")))
        no = 2;
    const int n = ni + no;
    // Aims at a roughly square grid: 16 inputs and 8 outputs make 24 sockets, hence 5 columns and
    // 5 rows. The upper limit of 8 columns makes large boxes grow in rows instead.
    const int columns = std::clamp(int(std::ceil(std::sqrt(double(n)))), 2, 8);
    const int rows = (n + columns - 1) / columns;

    for (const double x : {-0.39, 0.39})
        for (const double z : {-0.36, 0.36})
            addBox(node, black, 0.09, 0.016, 0.09, x, 0.008, z);
    addBox(node, charcoal, 0.96, hb - 0.02, 0.92, 0, hb / 2 + 0.01, 0)->name =
        QStringLiteral("patch.enclosure");

    // Inputs first, filled row by row.
    for (int j = 0; j < n; ++j) {
        const double x = -0.41 + 0.82 * ((j % columns) + 0.5) / columns;
        const double z = -0.36 + 0.72 * ((j / columns) + 0.5) / rows;
        // Output names start again at 0: with 16 inputs, socket 16 is patch.output.0.
        addCylinder(node, chrome, std::min(0.32 / columns, 0.055), 0.004, at(x, hb + 0.004, z))->name =
            j < ni ? QStringLiteral("patch.input.%1").arg(j) : QStringLiteral("patch.output.%1").arg(j - ni);
        // Lies higher than the chrome disc and is smaller, so a chrome rim stays visible around
        // it.
        addCylinder(node, black, std::min(0.23 / columns, 0.04), 0.005, at(x, hb + 0.008, z));
    }

    const double m = 0.55 * hb;
    for (const double x : {-0.43, 0.43})
        addBox(node, black, 0.035, m, 0.22, x, m, 0);

    // Digital and network trim takes precedence, so a box that is also named multicore gets no
    // cable stub.
    if (v.contains(QLatin1String("digital")) || v.contains(QLatin1String("network"))) {
        addBox(node, shell, 0.16, 0.025, 0.012, 0.24, 0.6 * hb, 0.471, 0.004);
        addBox(node, black, 0.13, 0.025, 0.012, -0.24, 0.6 * hb, 0.471, 0.004);
    } else if (v.contains(QLatin1String("multicore"))) {
        addSegment(node, black, {}, at(0, hb / 2, -0.45), at(0.34, 0.025, -0.48), 0.025);
    }
    return hb + 0.015;
}

} // namespace rivora
