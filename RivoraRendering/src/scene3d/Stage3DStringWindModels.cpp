// Bowed, plucked and steel string instruments and the harp, chosen by the
// slug of identifiers under "tvl.instrument.strings.", and the saxophones,
// brass, woodwinds, key blocks and bagpipes under "tvl.instrument.wind.".

#include "Stage3DFactorySteps.h"

#include <RivoraRendering/Stage3DModels.h>

#include <cmath>

namespace rivora {

namespace {

constexpr float pi = float(M_PI);

QVector3D v(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

// A slug must be in one of these lists to be built at all. Bowed ones share the body at the end of
// addStringsModel, where one that is neither violin, viola nor cello gets the height 1.85.
const QStringList bowedSlugs = {
    QStringLiteral("violin"),
    QStringLiteral("viola"),
    QStringLiteral("electric-violin"),
    QStringLiteral("cello"),
    QStringLiteral("electric-cello"),
    QStringLiteral("upright-bass"),
    QStringLiteral("electric-upright-bass"),
};
const QStringList pluckedSlugs = {
    QStringLiteral("mandolin"), QStringLiteral("oud"),
    QStringLiteral("sitar"),    QStringLiteral("bouzouki"),
    QStringLiteral("ukulele"),  QStringLiteral("banjo"),
    QStringLiteral("dobro"),    QStringLiteral("resonator-guitar"),
};
const QStringList otherStringSlugs = {QStringLiteral("harp"), QStringLiteral("lap-steel"),
                                      QStringLiteral("pedal-steel")};

const QStringList woodwindSlugs = {
    QStringLiteral("flute"),         QStringLiteral("piccolo"),    QStringLiteral("clarinet"),
    QStringLiteral("bass-clarinet"), QStringLiteral("oboe"),       QStringLiteral("bassoon"),
    QStringLiteral("recorder"),      QStringLiteral("didgeridoo"),
};

// A quarter turn about x, in radians, brings an upright axis to lie along z, so discs, rings and
// bells face the front.
void standOnEdge(Scene3DNode* node)
{
    node->setEulerAngles(pi / 2, 0, 0);
}

} // namespace

namespace scene3d {

// Counts up from the first bound and includes the second only when it is hit exactly. stride(0, 1,
// 0.25) gives five values ending in 1, while stride(0.28, 0.78, 0.08) gives seven ending at 0.76.
// A start above the end gives none.
QList<double> stride(double from, double through, double by)
{
    QList<double> values;
    // A zero or negative step, or an endless range, could keep the loop from ending; the negated
    // test also catches NaN.
    if (!(by > 0) || !std::isfinite(from) || !std::isfinite(through)) return values;
    for (int k = 0;; ++k) {
        // Computed from k with one rounding; adding the step repeatedly would let the errors pile
        // up.
        const double value = std::fma(double(k), by, from);
        if (value < through) {
            values.append(value);
        } else {
            if (value == through) values.append(value);
            break;
        }
    }
    return values;
}

} // namespace scene3d

// Joins consecutive points, so six points make five tubes and fewer than two make none.
// Neighbouring tubes share a point and therefore meet at the bends. Without a colour they are
// bronze.
void Stage3DModels::addTube(Scene3DNode* parent, const QList<QVector3D>& points, double radius,
                            std::optional<QColor> color)
{
    for (qsizetype i = 1; i < points.size(); ++i)
        addTube(parent, color.value_or(bronze), points[i - 1], points[i], radius);
}

// ---- Strings ----

std::optional<double> Stage3DModels::addStringsModel(Scene3DNode* modelNode, const QString& slug)
{
    const bool bowed = bowedSlugs.contains(slug);
    const bool plucked = pluckedSlugs.contains(slug);
    // Unknown slugs leave before the child is added, so modelNode stays untouched. Known ones are
    // built in that child, and the scaling below stretches it rather than modelNode.
    if (!bowed && !plucked && !otherStringSlugs.contains(slug)) return std::nullopt;
    Scene3DNode* n = modelNode->addChild(QStringLiteral("instrument.") + slug);

    if (slug == QLatin1String("harp")) {
        addTube(n, wood, v(-0.36, 0.06, 0), v(-0.36, 1.7, 0), 0.045);
        addTube(n, wood, v(-0.36, 1.7, 0), v(0.38, 1.2, 0), 0.05);
        addTube(n, wood, v(0.38, 1.2, 0), v(-0.22, 0.12, 0), 0.1);
        // b runs from 0 to 21/22, so the strings stop short of the corner where neck and body
        // meet. The first rises from 0.16 to 1.65, the last only from about 1.10 to 1.20.
        for (int i = 0; i < 22; ++i) {
            const float b = float(i) / 22.0f;
            addTube(n, ivory, QVector3D(-0.2f + 0.54f * b, 0.16f + 0.98f * b, 0),
                    QVector3D(-0.33f + 0.69f * b, 1.65f - 0.47f * b, 0), 0.0018);
        }
        addBox(n, wood, 0.8, 0.08, 0.8, 0, 0.04, 0);
        return 1.76;
    }

    if (slug == QLatin1String("lap-steel") || slug == QLatin1String("pedal-steel")) {
        const bool pedal = slug == QLatin1String("pedal-steel");
        // Height of the board's centre, from which the strings and bars are placed too. At 0.07
        // the board lies near the floor, at 0.8 it needs the legs below.
        const double e = pedal ? 0.8 : 0.07;
        addBox(n, wood, 0.98, 0.1, 0.75, 0, e, 0);
        addBox(n, black, 0.87, 0.012, 0.27, 0, e + 0.056, 0, 0.004);
        for (const double z : scene3d::stride(-0.1, 0.1, 0.04))
            addTube(n, chrome, v(-0.43, e + 0.067, z), v(0.43, e + 0.067, z), 0.002);
        for (const double x : scene3d::stride(-0.4, 0.4, 0.055))
            addBox(n, ivory, 0.004, 0.005, 0.25, x, e + 0.063, 0, 0.004 / 3);
        if (pedal) {
            for (const double x : {-0.43, 0.43}) {
                // The legs are e long and centred at e / 2, so they run from the floor to 0.8 and
                // end inside the board, whose underside is at 0.75.
                addBox(n, chrome, 0.025, e, 0.025, x, e / 2, -0.27, 0.025 / 3);
                addBox(n, chrome, 0.025, e, 0.025, x, e / 2, 0.27, 0.025 / 3);
            }
            for (const double x : {-0.2, 0.0, 0.2}) {
                addBox(n, chrome, 0.09, 0.025, 0.3, x, 0.025, 0.1, 0.025 / 3);
                addTube(n, chrome, v(x, 0.04, 0.1), v(x, 0.74, 0.1), 0.008);
            }
        }
        return e + 0.09;
    }

    if (slug == QLatin1String("ukulele")) {
        addStringInstrument(n, BuiltInSymbolShape::acousticGuitar, true);
        // Only the height shrinks; width and depth stay a guitar's. The 0.77 returned is 0.55
        // times the 1.4 of the unscaled body below, so these numbers change together.
        n->scale.setY(0.55f);
        return 0.77;
    }

    if (slug == QLatin1String("dobro") || slug == QLatin1String("resonator-guitar")) {
        addStringInstrument(n, BuiltInSymbolShape::acousticGuitar, true);
        standOnEdge(addCylinder(n, chrome, 0.19, 0.015, v(0, 0.39, 0.115)));
        for (const double y : {0.32, 0.37, 0.42, 0.47})
            addBox(n, black, 0.24, 0.012, 0.005, 0, y, 0.13, 0.005 / 3);
        return 1.4;
    }

    if (plucked) {
        const bool oud = slug == QLatin1String("oud");
        if (slug == QLatin1String("banjo")) {
            standOnEdge(addCylinder(n, ivory, 0.34, 0.12, v(0, 0.33, 0)));
            standOnEdge(addTorus(n, chrome, 0.34, 0.018, v(0, 0.33, 0.07)));
        } else {
            addSphere(n, wood, 0.35, v(0, 0.34, 0))->scale = QVector3D(1, oud ? 1.15f : 0.95f, 0.5f);
            standOnEdge(addCylinder(n, black, oud ? 0.065 : 0.055, 0.01, v(0, 0.4, 0.18)));
        }
        // foot + neck must equal head, or the neck would miss the head: 0.58 + 0.28 = 0.86 for the
        // oud, 0.53 + 0.51 = 1.04 for the others.
        const double neck = oud ? 0.28 : 0.51;
        const double foot = oud ? 0.58 : 0.53;
        const double head = oud ? 0.86 : 1.04;
        addBox(n, wood, 0.09, neck, 0.045, 0, foot + neck / 2, 0);
        addBox(n, black, 0.078, neck, 0.009, 0, foot + neck / 2, 0.03, 0.003);
        addBox(n, wood, 0.13, 0.15, 0.07, 0, head + 0.05, 0);
        for (const float x : {-0.027f, -0.016f, -0.005f, 0.005f, 0.016f, 0.027f})
            addTube(n, chrome, QVector3D(x, 0.18f, 0.19f), QVector3D(x, float(head) + 0.1f, 0.04f), 0.0015);
        if (slug == QLatin1String("sitar"))
            for (const double y : scene3d::stride(0.6, 1.02, 0.06))
                addBox(n, ivory, 0.11, 0.015, 0.03, 0.09, y, 0, 0.005);
        const double h = slug == QLatin1String("mandolin") ? 0.7
                         : slug == QLatin1String("sitar")  ? 1.3
                                                           : 1.05;
        // The divisor matches the longer neck, whose head ends at 1.04 + 0.05 + 0.075 = 1.165. A
        // mandolin is scaled by 0.7 / 1.16, about 0.6, in height only.
        n->scale.setY(float(h / 1.16));
        return h;
    }

    // Bowed: built 1.08 high, then stretched to the instrument's height.
    const bool violinLike = slug.contains(QLatin1String("violin")) || slug == QLatin1String("viola");
    const bool celloLike = slug.contains(QLatin1String("cello"));
    // One closed outline from the bottom centre up the left side and down the right, drawn in at
    // the waist. The halves mirror each other, so a changed point needs its counterpart changed.
    QPainterPath body;
    body.moveTo(0, 0.12);
    body.cubicTo(-0.3, 0.12, -0.42, 0.19, -0.34, 0.3);
    body.lineTo(-0.16, 0.38);
    body.lineTo(-0.3, 0.48);
    body.cubicTo(-0.36, 0.6, -0.12, 0.62, 0, 0.61);
    body.cubicTo(0.12, 0.62, 0.36, 0.6, 0.3, 0.48);
    body.lineTo(0.16, 0.38);
    body.lineTo(0.34, 0.3);
    body.cubicTo(0.42, 0.19, 0.3, 0.12, 0, 0.12);
    body.closeSubpath();
    addExtrusion(n, slug.startsWith(QLatin1String("electric")) ? charcoal : wood, body, 0.2);
    addBox(n, black, 0.07, 0.38, 0.035, 0, 0.7, 0.13, 0.035 / 3);
    addBox(n, wood, 0.1, 0.15, 0.07, 0, 0.92, 0.1);
    standOnEdge(addTorus(n, wood, 0.044, 0.018, v(0, 1.015, 0.1)));
    addBox(n, ivory, 0.15, 0.035, 0.025, 0, 0.32, 0.14, 0.025 / 3);
    addBox(n, black, 0.07, 0.13, 0.015, 0, 0.2, 0.14, 0.005);
    for (const double x : {-0.16, 0.16})
        addTube(n, black, v(x, 0.28, 0.106), v(0.8 * x, 0.45, 0.106), 0.012);
    for (const double x : {-0.026, -0.009, 0.009, 0.026})
        addTube(n, chrome, v(x, 0.16, 0.16), v(x, 0.98, 0.16), 0.0015);
    addTube(n, wood, v(0.42, 0.1, 0.15), v(0.42, 0.96, 0.15), 0.009);
    // The body starts at 0.12, so this pin reaches from the floor into it.
    if (!violinLike) addTube(n, chrome, v(0, 0, 0), v(0, 0.13, 0), 0.01);
    const double h = violinLike ? 0.65 : celloLike ? 1.25 : 1.85;
    // The divisor comes from the top of the ring, 1.015 + 0.044 + 0.018 = 1.077. A bass is
    // stretched by 1.85 / 1.08, about 1.71, and a violin shrunk to about 0.6; the bow beside the
    // body scales along.
    n->scale.setY(float(h / 1.08));
    return h;
}

// ---- Winds ----

std::optional<double> Stage3DModels::addWindModelBySlug(Scene3DNode* n, const QString& slug)
{
    // Unlike the strings, the winds are built straight into the given node, so name and scale are
    // set on it. The name is set before the slug is matched and stays even when the answer is
    // nullopt.
    n->name = QStringLiteral("instrument.") + slug;

    if (slug.contains(QLatin1String("saxophone"))) {
        if (slug == QLatin1String("soprano-saxophone")) {
            addTube(n, {v(0, 0.08, 0), v(0, 0.76, 0)}, 0.045);
            addCone(n, bronze, 0.04, 0.15, 0.18, v(0, 0.09, 0));
        } else {
            addTube(n,
                    {v(0, 0.98, 0), v(-0.12, 0.87, 0), v(-0.12, 0.22, 0), v(0.03, 0.11, 0), v(0.23, 0.23, 0),
                     v(0.23, 0.42, 0.12)},
                    0.045);
            standOnEdge(addCone(n, bronze, 0.15, 0.025, 0.2, v(0.23, 0.46, 0.19)));
            // A dark disc of 0.87 times the bell's radius, at 0.19 + 0.2 / 2 + 0.003 = 0.293, lies
            // just in front of the cone's mouth and makes the bell look hollow.
            standOnEdge(addCylinder(n, black, 0.1305, 0.007, v(0.23, 0.46, 0.293)));
        }
        for (const double y : scene3d::stride(0.28, 0.78, 0.08))
            addSphere(n, ivory, 0.028, v(-0.07, y, 0.05));
        const double h = slug == QLatin1String("baritone-saxophone") ? 1.05
                         : slug == QLatin1String("tenor-saxophone")  ? 0.82
                                                                     : 0.65;
        // The bent body is built about 1 high, so the height serves as the scale too: a tenor's
        // top point comes to 0.98 * 0.82, about 0.8.
        n->scale.setY(float(h));
        return h;
    }

    if (slug == QLatin1String("trumpet") || slug == QLatin1String("trombone")) {
        const bool trumpet = slug == QLatin1String("trumpet");
        const double bell = trumpet ? 0.13 : 0.17;
        // Lies flat with the whole tube at y = 0.18, which holds the trombone's 0.17 bell just
        // 0.01 above the floor.
        addTube(n,
                {v(-0.34, 0.18, -0.34), v(-0.34, 0.18, 0.27), v(0.05, 0.18, 0.27), v(0.05, 0.18, -0.22),
                 v(0.27, 0.18, -0.22), v(0.27, 0.18, 0.3)},
                0.025);
        standOnEdge(addCone(n, bronze, bell, 0.025, 0.2, v(0.27, 0.18, 0.34)));
        standOnEdge(addCylinder(n, black, 0.87 * bell, 0.007, v(0.27, 0.18, 0.443)));
        if (trumpet) {
            for (const double z : {-0.12, 0.0, 0.12})
                addCylinder(n, chrome, 0.018, 0.17, v(-0.04, 0.24, z));
        } else {
            addTube(n,
                    {v(-0.34, 0.18, 0.27), v(-0.34, 0.18, 0.46), v(-0.15, 0.18, 0.46), v(-0.15, 0.18, -0.34)},
                    0.018, chrome);
        }
        return 0.38;
    }

    if (slug == QLatin1String("french-horn")) {
        // The rings share a centre; the largest reaches down to 0.34 - 0.31 - 0.015 = 0.015 and up
        // to 0.665, within the 0.68 returned.
        for (const double ring : {0.19, 0.25, 0.31})
            standOnEdge(addTorus(n, bronze, ring, 0.015, v(0, 0.34, 0)));
        standOnEdge(addCone(n, bronze, 0.2, 0.025, 0.2, v(0.26, 0.24, 0.19)));
        standOnEdge(addCylinder(n, black, 0.174, 0.007, v(0.26, 0.24, 0.293)));
        return 0.68;
    }

    if (slug == QLatin1String("tuba")) {
        addTube(n, {v(-0.24, 0.72, 0), v(-0.24, 0.15, 0), v(0, 0.08, 0), v(0.25, 0.2, 0), v(0.25, 0.84, 0)},
                0.085);
        addCone(n, bronze, 0.23, 0.075, 0.32, v(0.25, 0.92, 0));
        addCylinder(n, black, 0.21, 0.008, v(0.25, 1.084, 0));
        for (const double x : {-0.12, 0.0, 0.12})
            addTube(n, {v(x, 0.35, 0.12), v(x, 0.65, 0.12)}, 0.022, chrome);
        return 1.1;
    }

    if (slug == QLatin1String("harmonica") || slug == QLatin1String("melodica") ||
        slug == QLatin1String("ewi-controller")) {
        const bool harmonica = slug == QLatin1String("harmonica");
        const bool melodica = slug == QLatin1String("melodica");
        const double width = melodica || harmonica ? 0.9 : 0.2;
        const double length = harmonica ? 0.35 : 0.9;
        addBox(n, harmonica ? chrome : charcoal, width, 0.08, length, 0, 0.045, 0);
        for (int i = 0; i < 12; ++i)
            addBox(n, melodica ? ivory : black, 0.04, 0.008, 0.16, -0.38 + 0.065 * i, 0.09, 0, 0.008 / 3);
        return 0.11;
    }

    if (slug == QLatin1String("bagpipes")) {
        addSphere(n, shell, 0.31, v(0, 0.31, 0))->scale.setZ(0.65f);
        // w sets both the sideways spread and the height, so the tops rise from 0.67 through 0.92
        // to 1.17.
        for (const double w : {-0.25, 0.0, 0.25})
            addTube(n, {v(w / 2, 0.5, 0), v(w, w + 0.92, 0)}, 0.025, wood);
        addTube(n, {v(0.2, 0.32, 0), v(0.35, 0.07, 0.15)}, 0.025, wood);
        return 1.2;
    }

    if (woodwindSlugs.contains(slug)) {
        const bool didgeridoo = slug == QLatin1String("didgeridoo");
        const bool metal = slug == QLatin1String("flute") || slug == QLatin1String("piccolo");
        const double length = slug == QLatin1String("piccolo")                 ? 0.35
                              : slug == QLatin1String("bassoon") || didgeridoo ? 1.25
                                                                               : 0.72;
        addTube(n, {v(0, 0.035, 0), v(0, length, 0)}, didgeridoo ? 0.065 : 0.027, metal ? chrome : wood);
        if (!didgeridoo && !metal) addCone(n, wood, 0.025, 0.08, 0.1, v(0, 0.06, 0));
        // Stops 0.07 short of the top: at length 0.72 that is eight beads from 0.14 to 0.63. On
        // the didgeridoo they lie inside the tube, as 0.032 + 0.019 = 0.051 is less than its
        // radius of 0.065.
        for (const double y : scene3d::stride(0.14, length - 0.07, 0.07))
            addSphere(n, metal ? chrome : black, 0.019, v(0, y, 0.032));
        if (slug == QLatin1String("bassoon") || slug == QLatin1String("bass-clarinet"))
            addTube(n, {v(0, length, 0), v(0.13, length + 0.07, 0), v(0.23, length + 0.02, 0)}, 0.015,
                    chrome);
        // The extra 0.1 leaves room for the bent pipe, which rises 0.07 above the tube.
        return length + 0.1;
    }
    return std::nullopt;
}

} // namespace rivora
