// Cables lying on the floor and power distribution.

#include "Stage3DEquipmentParts.h"

#include <RivoraRendering/Stage3DModels.h>

#include <algorithm>

namespace rivora {

using equipment::at;

// Builds either a single coiled cable with two ends or, for multicores and looms, a bundle fanning
// out to a row of plugs. Lengths along x and z are fractions of the footprint; heights are metres.
double Stage3DModels::addCableModel(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString& v = profile.variant;
    const auto has = [&v](const char* keyword) { return v.contains(QLatin1String(keyword)); };
    const bool multicore = has("multicore");

    if (!multicore && !has("cable-loom")) {
        for (int i = 0; i < 4; ++i)
            addTorus(node, black, 0.27 + 0.05 * i, 0.005, at(0, 0.008 + 0.001 * i, 0), 24)->name =
                QStringLiteral("cable.coil.%1").arg(i);
        addSegment(node, black, {}, at(-0.35, 0.009, 0.2), at(-0.25, 0.009, 0.44), 0.004);
        addSegment(node, black, {}, at(0.34, 0.009, -0.2), at(0.25, 0.009, -0.44), 0.004);
        for (int k = 0; k < 2; ++k) {
            // These are the far ends of the two tails above, so positions here and there must
            // change together.
            const double x = k == 0 ? 0.25 : -0.25;
            const double z = k == 0 ? -0.44 : 0.44;
            const QString name = QStringLiteral("cable.connector.%1").arg(k);
            if (has("usb") || has("network")) {
                addBox(node, chrome, 0.11, 0.015, 0.15, x, 0.01, z)->name = name;
                // Flat plugs are complete at this point; the round body and tip below are for the
                // other cables.
                continue;
            }
            addLyingCylinder(node, charcoal, at(0.11, 0.16, 0.015), at(x, 0.012, z))->name = name;
            if (has("ts-") || has("trs-"))
                addLyingCylinder(node, chrome, at(0.04, 0.09, 0.006),
                                 at(x, 0.012, z + (k == 0 ? -0.04 : 0.04)));
        }
        return 0.028;
    }

    // A count below 2 is taken as unspecified and replaced by 8 channels for a multicore or 4 for
    // a loom. Larger counts stop at 16.
    const int n = profile.count < 2 ? (multicore ? 8 : 4) : int(std::min<qint64>(profile.count, 16));
    if (multicore) {
        for (int i = 0; i < 3; ++i)
            addTorus(node, black, 0.25 + 0.04 * i, 0.012, at(0, 0.017 + 0.002 * i, -0.1), 24)->name =
                QStringLiteral("cable.multicore-trunk.%1").arg(i);
        addSegment(node, black, {}, at(0.28, 0.022, 0.01), at(0, 0.022, 0.26), 0.015);
        addBox(node, charcoal, 0.1, 0.035, 0.13, 0, 0.023, 0.26)->name =
            QStringLiteral("cable.multicore-strain-relief");
    } else {
        for (int i = 0; i < n; ++i)
            addTorus(node, black, 0.3, 0.004, at((i - (n - 1) / 2.0) * 0.018, 0.008 + 0.005 * (i % 4), -0.1),
                     24)
                ->name = QStringLiteral("cable.loom-wire.%1").arg(i);
        // At 0.61 deep it spans the whole ring of radius 0.3, both centred on z = -0.1.
        addBox(node, charcoal, 0.07, 0.012, 0.61, 0, 0.029, -0.1)->name = QStringLiteral("cable.loom-strap");
    }
    // The channels fan out to a row of connectors at the front.
    for (int j = 0; j < n; ++j) {
        const double x = -0.42 + 0.84 * (j + 0.5) / n;
        Scene3DNode* channel = node->addChild(QStringLiteral("cable.bundle-channel.%1").arg(j));
        // Multicore channels all start inside the strain relief, whose front is at z = 0.325. Loom
        // channels start side by side, already partly spread.
        addSegment(channel, black, {}, multicore ? at(0, 0.024, 0.3) : at(0.6 * x, 0.024, 0.08),
                   at(x, 0.012, 0.4), 0.004);
        // The width follows the channel count to keep plugs apart: 16 channels are 0.0525 apart
        // and their plugs 0.039 wide.
        addLyingCylinder(channel, charcoal, at(std::min(0.62 / n, 0.065), 0.1, 0.017), at(x, 0.015, 0.44))
            ->name = QStringLiteral("cable.bundle-connector.%1").arg(j);
        // Its front end reaches z = 0.5, the edge of the footprint, so a longer tip would stick
        // out.
        addLyingCylinder(channel, chrome, at(std::min(0.52 / n, 0.055), 0.018, 0.014), at(x, 0.015, 0.491));
    }
    return 0.05;
}

// Three shapes share this method: a reel, an adapter and an outlet box. The reel is tested first
// and returns early; the variant is lowercased, so keywords match in any case.
double Stage3DModels::addPowerModel(Scene3DNode* node, const StageSymbolProfile& profile)
{
    const QString v = profile.variant.toLower();
    const auto has = [&v](const char* keyword) { return v.contains(QLatin1String(keyword)); };

    if (has("extension-reel")) {
        // Drawn at true size: divisions by the footprint give metres after
        // the scene's scaling.
        const double W = boundedMetres(profile.width / 1000, 0.1);
        const double Dp = boundedMetres(profile.depth / 1000, 0.1);
        // The drum's diameter follows the footprint width up to 0.37 m: a width of 0.4 gives 0.34,
        // a width of 0.5 the full 0.37.
        const double D = std::min(0.85 * W, 0.37);
        // Leaves 45 mm between the flanges and the floor. Y is the axle height on which the spool,
        // flanges and outlets are centred.
        const double Y = D / 2 + 0.045;
        const float T = float(Y) + 0.38f * float(D);
        for (const float x : {-0.37f, 0.37f}) {
            const QVector3D apex(0.7f * x, T, -0.15f);
            addSegment(node, chrome, {}, QVector3D(x, 0.025f, -0.3f), apex, 0.017);
            addSegment(node, chrome, {}, QVector3D(x, 0.025f, 0.31f), apex, 0.017);
            addBox(node, black, 0.12, 0.035, 0.17, x, 0.02, 0.31);
        }
        addLyingCylinder(node, chrome, at(0.03 / W, 0.28 / Dp, 0.03), at(0, Y, 0));
        addLyingCylinder(node, black, at(0.73 * D / W, 0.13 / Dp, 0.73 * D), at(0, Y, 0))->name =
            QStringLiteral("power.extension-reel.spool");
        for (int k = 0; k < 2; ++k) {
            const double side = k == 0 ? -1 : 1;
            const double z = side * 0.076 / Dp;
            addLyingCylinder(node, shell, at(D / W, 0.014 / Dp, D), at(0, Y, z))->name =
                QStringLiteral("power.extension-reel.flange.%1").arg(k);
            // Pushed 6 mm further out than the flange, so that it shows in front of it rather than
            // being buried.
            addLyingCylinder(node, charcoal, at(0.8 * D / W, 0.016 / Dp, 0.8 * D),
                             at(0, Y, z + side * 0.006 / Dp));
        }
        for (int j = 0; j < 4; ++j) {
            // The outlets form a square grid 60 mm either side of the axle, on the +z face only. x
            // stays in metres until it is divided by W.
            const double x = j % 2 == 0 ? -0.06 : 0.06;
            const double y = j < 2 ? Y - 0.06 : Y + 0.06;
            addLyingCylinder(node, black, at(0.053 / W, 0.02 / Dp, 0.053), at(x / W, y, 0.092 / Dp))->name =
                QStringLiteral("power.extension-reel.outlet.%1").arg(j);
            for (const double dx : {-0.011, 0.011})
                addLyingCylinder(node, ivory, at(0.006 / W, 0.003 / Dp, 0.006),
                                 at((x + dx) / W, y, 0.105 / Dp));
        }
        for (const double x : {-0.2, 0.2})
            addSegment(node, chrome, {}, at(x, Y + 0.35 * D, -0.15), at(x, D + 0.08, -0.15), 0.014);
        addBox(node, black, 0.44, 0.035, 0.1, 0, D + 0.08, -0.15)->name =
            QStringLiteral("power.extension-reel.handle");
        addSegment(node, black, {}, at(0.3, 0.035, 0.07), at(0.4, 0.012, 0.38), 0.006);
        // The handle's top is at D + 0.0975, just below this height.
        return D + 0.105;
    }

    const bool distro = has("distro");
    // Tested before the outlets, so a variant with both an adapter keyword and distro is built as
    // an adapter.
    const bool adapter = has("adapter") || has("supply") || has("battery");
    const double H = boundedMetres(profile.height, 0.045, 0.18, 0.18);
    addBox(node, charcoal, 0.94, 0.85 * H, 0.9, 0, 0.45 * H, 0)->name =
        QString::fromLatin1(adapter ? "power.adapter" : "power.distribution-box");

    if (adapter) {
        if (has("usb")) {
            for (const double x : {-0.22, 0.22})
                addBox(node, black, 0.16, 0.013, 0.025, x, 0.45 * H, 0.46)->name =
                    QStringLiteral("power.usb-output");
            // A USB adapter ends here, without the two cords and the disc given to the others.
            return H + 0.01;
        }
        addSegment(node, black, {}, at(-0.44, H / 2, 0), at(-0.48, 0.01, 0.34), 0.004);
        addSegment(node, black, {}, at(0.44, H / 2, 0), at(0.48, 0.01, -0.34), 0.004);
        addCylinder(node, shell, 0.025, 0.003, at(0.26, 0.88 * H, -0.25));
        if (has("battery")) {
            for (const double x : {-0.15, -0.05, 0.05, 0.15})
                addBox(node, shell, 0.065, 0.003, 0.045, x, 0.89 * H, 0);
        }
        return H + 0.01;
    }

    // Outlets on top in two columns, an inlet at the back of a distro.
    const int n = distro ? 6 : 4;
    for (int i = 0; i < n; ++i) {
        const double x = i % 2 == 0 ? -0.22 : 0.22;
        // The integer division i / 2 puts two outlets in each row. Six outlets give rows at z =
        // -0.24, 0 and 0.24, four give -0.18 and 0.18.
        const double z = -0.36 + 0.72 * ((i / 2) + 0.5) / (n / 2);
        addCylinder(node, black, 0.13, 0.004, at(x, 0.89 * H, z))->name =
            QStringLiteral("power.outlet.%1").arg(i);
        for (const double dx : {-0.045, 0.045})
            addCylinder(node, chrome, 0.017, 0.002, at(x + dx, 0.92 * H, z));
    }
    if (distro) addJack(node, QStringLiteral("power.inlet"), 0, H / 2, -0.46, 0.12, -1);
    return H + 0.01;
}

} // namespace rivora
