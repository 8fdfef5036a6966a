/*
 * Draws a symbol shape as a one-colour pictogram fitted to a rectangle. The entry point maps a
 * design square of 100 by 100 units, origin in the centre and y growing downwards, onto the
 * rectangle; a switch then issues the strokes and fills of the shape, with part functions for what
 * several shapes share. Drawing goes through one helper that remembers which pen and brush it last
 * set on the painter, so nothing else may change those while it is in use. The riser leaves this
 * path early and goes to its own renderer.
 */
#include <RivoraCatalog/ProfessionalSymbolRenderer.h>

#include <RivoraCatalog/RiserPlanRenderer.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace rivora {
namespace {

// Pen widths in design units, so they grow with the symbol: at 2.15, an upright line is 4.3 wide
// in a rectangle 200 wide.
constexpr double standardLineWidth = 2.15;
// Thinner because the two long lines of the bow lie about 3.1 units apart: at 1.55 some 1.5 units
// stay clear between them, at the standard width about 0.9.
constexpr double bowLineWidth = 1.55;

// The drawing primitives of the pictograms, in design units. Strokes and fills
// use the one colour; the painter is switched between stroking (pen, no brush)
// and filling (brush, no pen) only when the next primitive needs the other.
class LineArt {
public:
    // Sets pen and brush at once, so the painter must be saved beforehand if the caller's settings
    // are to survive. The painter is held by reference and must outlive the instance.
    LineArt(QPainter& painter, const QColor& color)
        : m_painter(painter), m_color(color),
          m_pen(color, standardLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
    {
        // A cosmetic pen would keep its width whatever the scale; this one must follow the
        // painter's transformation.
        m_pen.setCosmetic(false);
        useStroke();
    }

    // ---- Strokes ----

    void line(double x1, double y1, double x2, double y2)
    {
        useStroke();
        m_painter.drawLine(QLineF(x1, y1, x2, y2));
    }

    // The brush is off while stroking, so the polygon drawn for a closed shape is an outline too;
    // `closed` just adds the side from the last point back to the first.
    void polyline(std::initializer_list<QPointF> points, bool closed)
    {
        useStroke();
        if (closed)
            m_painter.drawPolygon(points.begin(), int(points.size()));
        else
            m_painter.drawPolyline(points.begin(), int(points.size()));
    }

    // Relies on the brush being off: with a brush set, the painter would also fill an open path,
    // such as the cable of the in-ear symbol, as if it were closed.
    void stroke(const QPainterPath& path)
    {
        useStroke();
        m_painter.drawPath(path);
    }

    // x and y are the upper left corner of the bounding box, as for box and dot; the variants
    // ending in At take the centre instead.
    void ring(double x, double y, double w, double h)
    {
        useStroke();
        m_painter.drawEllipse(QRectF(x, y, w, h));
    }
    void ringAt(double cx, double cy, double w, double h) { ring(cx - w / 2, cy - h / 2, w, h); }

    void box(double x, double y, double w, double h, double radius)
    {
        useStroke();
        m_painter.drawRoundedRect(QRectF(x, y, w, h), radius, radius);
    }

    // The radius is half the width, so the half-round ends sit at top and bottom and h should be
    // no less than w: 14 by 25 gives radius 7 and straight sides 11 long.
    void capsule(double x, double y, double w, double h) { box(x, y, w, h, w / 2); }

    // A capsule of w × h centred on (cx, cy), turned by `angle` radians.
    void rotatedCapsule(double w, double h, double cx, double cy, double angle)
    {
        scoped([&] {
            // Moving the origin first and turning second makes the capsule turn about its own
            // centre. In the other order the centre itself would swing round the old origin.
            m_painter.translate(cx, cy);
            rotate(angle);
            capsule(-w / 2, -h / 2, w, h);
        });
    }

    // Two rings and a filled centre in fixed proportion to the diameter: 44 gives rings of 44 and
    // 27.72 and a dot of 7.92.
    void driver(double diameter, double cx, double cy)
    {
        ringAt(cx, cy, diameter, diameter);
        ringAt(cx, cy, 0.63 * diameter, 0.63 * diameter);
        dotAt(cx, cy, 0.18 * diameter, 0.18 * diameter);
    }

    void drum(double diameter, double cx, double cy)
    {
        ringAt(cx, cy, diameter, diameter);
        ringAt(cx, cy, 0.72 * diameter, 0.72 * diameter);
    }

    // A width of 32 gives an ellipse 13.44 high; the dot in the middle stays 4 across whatever the
    // width.
    void cymbal(double width, double cx, double cy)
    {
        ringAt(cx, cy, width, 0.42 * width);
        dotAt(cx, cy, 4, 4);
    }

    // ---- Fills ----

    void dot(double x, double y, double w, double h)
    {
        // With the pen off the ellipse ends at its box, whereas a ring of the same box reaches
        // half a line width further out.
        useFill();
        m_painter.drawEllipse(QRectF(x, y, w, h));
    }
    void dotAt(double cx, double cy, double w, double h) { dot(cx - w / 2, cy - h / 2, w, h); }

    void filledRect(double x, double y, double w, double h)
    {
        useFill();
        m_painter.drawRect(QRectF(x, y, w, h));
    }

    // ---- Saved states ----

    template <class Draw> void scaled(double sx, double sy, Draw&& draw)
    {
        scoped([&] {
            // The pen is scaled along with the shape: at 0.86 a standard line becomes about 1.85
            // units wide. Unequal factors also make upright and level lines differ in width.
            m_painter.scale(sx, sy);
            draw();
        });
    }

    // Turns about the current origin, which is the centre of the symbol unless an outer scope has
    // moved it. Positive angles turn clockwise, as y grows downwards.
    template <class Draw> void rotated(double angle, Draw&& draw)
    {
        scoped([&] {
            rotate(angle);
            draw();
        });
    }

    // Flips about x = 0, which lets the right-hand boom stands reuse the left-hand drawing: an arm
    // ending at (-37, -31) then ends at (37, -31).
    template <class Draw> void mirrored(Draw&& draw) { scaled(-1, 1, draw); }

    template <class Draw> void withLineWidth(double width, Draw&& draw)
    {
        scoped([&] {
            m_pen.setWidthF(width);
            // useStroke returns early when already stroking, so the changed pen must be set here
            // to take effect. While filling it must stay off, or the fills would get an outline;
            // the next useStroke then picks it up.
            if (m_mode == Mode::stroke) m_painter.setPen(m_pen);
            draw();
        });
    }

private:
    // `none` stands for a painter whose pen and brush have not been set yet; it makes the first
    // useStroke, in the constructor, do its work.
    enum class Mode { none, stroke, fill };

    void useStroke()
    {
        // This shortcut holds only while m_mode agrees with the painter, which is why saves and
        // restores go through scoped.
        if (m_mode == Mode::stroke) return;
        m_painter.setPen(m_pen);
        m_painter.setBrush(Qt::NoBrush);
        m_mode = Mode::stroke;
    }

    void useFill()
    {
        if (m_mode == Mode::fill) return;
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_color);
        m_mode = Mode::fill;
    }

    // QPainter takes degrees, the callers give radians: -0.12 comes to about -6.9 degrees.
    void rotate(double radians) { m_painter.rotate(radians * 180 / std::numbers::pi); }

    // Runs `draw` between a save and a restore of the painter, and brings our
    // own record of the painter's pen and mode back with it.
    template <class Draw> void scoped(Draw&& draw)
    {
        // Copied before `draw` runs, since it may change both. Otherwise a scope entered while
        // stroking and ending with a dot would leave m_mode at fill after restore has brought the
        // stroking pen back, and the next dot would come out as a ring.
        const Mode mode = m_mode;
        const QPen pen = m_pen;
        // Saves and restores pair up, so scopes can be nested, as when a mirrored stand draws a
        // rotated capsule.
        m_painter.save();
        draw();
        m_painter.restore();
        m_mode = mode;
        m_pen = pen;
    }

    QPainter& m_painter;
    QColor m_color;
    QPen m_pen;
    Mode m_mode = Mode::none;
};

// ---- Shared parts --------------------------------------------------------------

void microphone(LineArt& a)
{
    a.capsule(-7, -46, 14, 25);
    a.line(0, -20, 0, 29);
    a.ring(-23, 26, 46, 15);
    a.line(-15, 34, 15, 34);
    for (double y : {-44, -40, -36})
        a.line(-5, y, 5, y);
}

// The tripod of the boom stands.
void boomTripod(LineArt& a)
{
    // Hub and feet are given by corner: the foot at (-32, 43), 6 by 4, has its centre at (-29,
    // 45), just where the leg ends. A moved leg needs its foot moved too.
    a.dot(-3.5, 29, 7, 7);
    a.line(0, 32, -29, 45);
    a.line(0, 32, 29, 45);
    a.line(0, 32, 0, 48);
    a.dot(-32, 43, 6, 4);
    a.dot(26, 43, 6, 4);
}

// Mast, joint, arm with counterweight and clamp of the tall boom stands.
void tallBoomArmLeft(LineArt& a)
{
    a.line(0, 33, 0, 18);
    // The joint's centre is (0, 18), where mast, arm and counterweight rod meet; moving it means
    // changing those three lines as well.
    a.dot(-4, 14, 8, 8);
    a.line(0, 18, -37, -31);
    a.line(0, 18, 31, 39);
    a.box(29, 34, 13, 8, 3);
    a.box(-5, 25, 10, 8, 3);
}

void vocalMicBoomLeft(LineArt& a)
{
    tallBoomArmLeft(a);
    // Centred close to the arm's end at (-37, -31) and turned about 35.5 degrees clockwise, so its
    // top leans to the right, across the arm.
    a.rotatedCapsule(13, 24, -38.5, -32, 0.62);
    boomTripod(a);
}

void micStandBoomLeft(LineArt& a)
{
    tallBoomArmLeft(a);
    a.box(-41, -36, 9, 9, 3);
    a.line(-39, -38, -45, -43);
    boomTripod(a);
}

void micStandShortBoomLeft(LineArt& a)
{
    a.line(0, 33, 0, 8);
    // The joint sits at (0, 8), ten units higher than in tallBoomArmLeft, and the arm is shorter,
    // ending at (-34, -15).
    a.dot(-4, 4, 8, 8);
    a.line(0, 8, -34, -15);
    a.line(0, 8, 25, 25);
    a.box(23, 20, 13, 8, 3);
    a.box(-5, 15, 10, 8, 3);
    a.box(-38, -20, 9, 9, 3);
    a.line(-36, -22, -42, -27);
    boomTripod(a);
}

// Mast, clip and height clamp of the straight stands.
void standMast(LineArt& a)
{
    // The mast stops at y = 30 and leaves the foot to the caller, whose base or hub starts higher
    // than that, so the two overlap.
    a.line(0, 30, 0, -35);
    a.box(-4, -38, 8, 10, 3);
    a.box(-5, -7, 10, 9, 3);
}

void ampCabinetAndGrille(LineArt& a)
{
    a.box(-44, -38, 88, 76, 5);
    a.box(-36, -25, 72, 53, 3);
}

void ampKnobs(LineArt& a)
{
    // Seven knobs from x = -28 to 27.8. Their height of -31.6 is about the middle of the strip
    // between the cabinet top at -38 and the grille top at -25, so it depends on
    // ampCabinetAndGrille.
    for (int k = 0; k <= 6; ++k)
        a.dotAt(-28 + 9.3 * k, -31.6, 2.8, 2.8);
}

void drumKit(LineArt& a, bool withFloorTom)
{
    a.drum(44, 0, 17);
    a.drum(26, -22, -8);
    a.drum(26, 22, -8);
    if (withFloorTom) a.drum(28, 34, 24);
    a.cymbal(32, -36, -27);
    a.cymbal(34, 36, -29);
    a.cymbal(26, 0, -38);
    a.line(-36, -11, -36, 9);
    a.line(36, -12, 36, 7);
}

void jazzDrumKit(LineArt& a)
{
    // Shrinks about the centre of the symbol, so positions move as well: the large drum at (0,
    // 17), 44 across, lands at (0, 14.62), 37.84 across.
    a.scaled(0.86, 0.86, [&] { drumKit(a, false); });
}

// Key lines and black keys of a keyboard manual whose keybed starts at `top`.
void manualKeys(LineArt& a, double top, double height, double blackKeyHeight)
{
    // The horizontal positions are fixed and fit a keybed from x = -39 to 39, so callers can vary
    // only its height and place in y. Key lines run from -29 to 19.5, black keys from -34 to 31.
    for (int k = 0; k <= 5; ++k) {
        const double x = -29 + 9.7 * k;
        a.line(x, top, x, top + height);
    }
    // A loop of its own, so the painter changes from stroking to filling once instead of at each
    // key.
    for (int k = 0; k <= 6; ++k)
        a.filledRect(-34 + 10 * k, top, 5, blackKeyHeight);
}

QPainterPath acousticGuitarBody()
{
    // The right half repeats the left in reverse order with opposite x, so a change to one curve
    // needs its mirror image in the partner: (-27, 19) goes with (27, 19).
    QPainterPath path(QPointF(0, 8));
    path.cubicTo(-9, 5, -19, 8, -27, 19);
    path.cubicTo(-38, 26, -36, 39, -25, 43);
    path.cubicTo(-17, 51, -8, 49, 0, 47);
    path.cubicTo(8, 49, 17, 51, 25, 43);
    path.cubicTo(36, 39, 38, 26, 27, 19);
    path.cubicTo(19, 8, 9, 5, 0, 8);
    path.closeSubpath();
    return path;
}

QPainterPath electricGuitarBody()
{
    // The two halves differ here, so there is no partner curve to keep in step. The outline starts
    // at (0, 8) like the acoustic body, and the shared neck, ending at y = 10, overlaps either by
    // two units.
    QPainterPath path(QPointF(0, 8));
    path.cubicTo(-8, 8, -13, 4, -20, 10);
    path.cubicTo(-30, 6, -29, 18, -19, 23);
    path.cubicTo(-28, 27, -33, 32, -29, 37);
    path.cubicTo(-27, 47, -13, 50, -3, 47);
    path.cubicTo(10, 50, 24, 48, 27, 38);
    path.cubicTo(36, 31, 31, 22, 20, 20);
    path.cubicTo(28, 15, 34, 11, 29, 7);
    path.cubicTo(20, 4, 10, 10, 0, 8);
    path.closeSubpath();
    return path;
}

void guitarStrings(LineArt& a)
{
    a.line(-3, -31, -3, 41);
    a.line(3, -31, 3, 41);
}

void guitarNeckAndHeadstock(LineArt& a)
{
    a.box(-5, -34, 10, 44, 2);
    a.polyline({{-8, -34}, {8, -34}, {6, -47}, {-6, -47}}, true);
}

void electricPickupsAndKnob(LineArt& a)
{
    a.box(-12, 17, 24, 6, 1);
    a.box(-12, 30, 24, 6, 1);
    a.dot(14, 25, 5, 5);
}

// Body, neck, peg box, scroll, strings, bridge, tailpiece and f-holes of the
// violin family, then its chin rest or, for the cello, its end pin.
void violinFamily(LineArt& a, bool chinRest)
{
    // Mirrored halves, as in the acoustic guitar body. The curves meet in sharp corners at (-13,
    // 15) and (13, 15), which form the waist.
    QPainterPath body(QPointF(0, -12));
    body.cubicTo(-10, -12, -21, -9, -25, -2);
    body.cubicTo(-34, 4, -27, 13, -13, 15);
    body.cubicTo(-20, 17, -31, 19, -31, 28);
    body.cubicTo(-34, 39, -19, 47, 0, 45);
    body.cubicTo(19, 47, 34, 39, 31, 28);
    body.cubicTo(31, 19, 20, 17, 13, 15);
    body.cubicTo(27, 13, 34, 4, 25, -2);
    body.cubicTo(21, -9, 10, -12, 0, -12);
    body.closeSubpath();
    a.stroke(body);
    a.box(-4.5, -38, 9, 47, 2);
    a.polyline({{-6, -38}, {6, -38}, {5, -46}, {-5, -46}}, true);
    a.ring(-3, -49, 6, 6);
    a.line(-2, -35, -2, 37);
    a.line(2, -35, 2, 37);
    a.line(-13, 17, 13, 17);
    a.polyline({{-7, 22}, {7, 22}, {5, 40}, {-5, 40}}, true);
    QPainterPath leftHole(QPointF(-17, 5));
    leftHole.cubicTo(-24, 11, -10, 20, -17, 27);
    a.stroke(leftHole);
    QPainterPath rightHole(QPointF(17, 5));
    rightHole.cubicTo(24, 11, 10, 20, 17, 27);
    a.stroke(rightHole);
    // The end pin runs down to y = 50, the bottom edge of the design square, so the cello has no
    // room for a vertical scale above 1.
    if (chinRest)
        a.ring(10, 32, 13, 7);
    else
        a.line(0, 45, 0, 50);
}

// Callers draw the bow outside their scaled block, so it has the same size and place beside the
// violin and the cello.
void bow(LineArt& a)
{
    a.withLineWidth(bowLineWidth, [&] {
        a.line(33, -43, 23, 44);
        a.line(36, -42, 26, 45);
        a.box(21, 38, 8, 8, 1.5);
    });
}

// ---- The shapes ------------------------------------------------------------------

void drawShape(BuiltInSymbolShape shape, LineArt& a)
{
    using S = BuiltInSymbolShape;
    // There is no default, so compilers that check switches over enums can report a shape left out
    // here; a value without a case draws nothing. Cases that declare a path have their own braces,
    // as C++ forbids jumping past an initialisation to a later label.
    switch (shape) {
    case S::microphone:
    case S::micStraight:
        microphone(a);
        break;
    case S::micBoom:
        // This stand has its own coordinates, with feet at y = 44, one unit above those of
        // boomTripod; a change there does not reach it.
        a.dot(-3.5, 29, 7, 7);
        a.line(0, 32, 0, -5);
        a.line(-6, -5, 29, -34);
        a.line(-6, -5, -19, 7);
        a.box(-24, 4, 10, 7, 3);
        a.rotatedCapsule(13, 23, 31.5, -32.5, -0.72);
        a.line(0, 32, -29, 44);
        a.line(0, 32, 29, 44);
        a.line(0, 32, 0, 47);
        a.dot(-32, 42, 6, 4);
        a.dot(26, 42, 6, 4);
        break;
    case S::micOverhead:
        a.dot(-3.5, 32, 7, 7);
        a.line(0, 35, 0, -30);
        a.line(-13, -30, 34, -30);
        a.box(-23, -34, 11, 8, 3);
        a.capsule(29, -31, 11, 25);
        a.line(0, 35, -28, 45);
        a.line(0, 35, 28, 45);
        a.line(0, 35, 0, 48);
        break;
    case S::vocalMicStraight:
        a.dot(-21, 25, 42, 17);
        a.ring(-16, 29, 32, 9);
        a.line(0, 29, 0, -23);
        a.box(-4, -25, 8, 8, 3);
        a.capsule(-7, -46, 14, 24);
        for (double y : {-45, -41, -37})
            a.line(-5, y, 5, y);
        break;
    case S::vocalMicBoomLeft:
        vocalMicBoomLeft(a);
        break;
    case S::vocalMicBoomRight:
        a.mirrored([&] { vocalMicBoomLeft(a); });
        break;
    case S::micStandRoundBase:
        standMast(a);
        a.dot(-22, 25, 44, 17);
        a.ring(-16, 29, 32, 9);
        break;
    case S::micStandTripod:
        standMast(a);
        a.dot(-3.5, 27, 7, 7);
        a.line(0, 31, -28, 45);
        a.line(0, 31, 28, 45);
        a.line(0, 31, 0, 48);
        a.dot(-31, 43, 6, 4);
        a.dot(25, 43, 6, 4);
        break;
    case S::micStandBoomLeft:
        micStandBoomLeft(a);
        break;
    case S::micStandBoomRight:
        a.mirrored([&] { micStandBoomLeft(a); });
        break;
    case S::micStandShortBoomLeft:
        micStandShortBoomLeft(a);
        break;
    case S::micStandShortBoomRight:
        a.mirrored([&] { micStandShortBoomLeft(a); });
        break;
    case S::handheldMic:
        // About 33 degrees anticlockwise, so the top of the capsule, laid out upright, leans to
        // the left.
        a.rotated(-0.58, [&] {
            a.capsule(-8, -38, 16, 70);
            a.line(-7, -18, 7, -18);
            a.line(-6, -12, 6, -12);
        });
        break;
    case S::boundaryMic:
        a.polyline({{-38, 23}, {-28, -20}, {28, -20}, {38, 23}}, true);
        a.line(-28, 12, 28, 12);
        for (double x : {-18, -9, 0, 9, 18})
            a.dotAt(x, -3.2, 3.6, 3.6);
        break;
    case S::shotgunMic:
        a.rotated(-0.12, [&] {
            a.box(-43, -10, 76, 20, 8);
            a.line(33, -6, 45, -6);
            a.line(33, 6, 45, 6);
            // Written as -5.0 beside 1.2 because a braced list in a loop needs a single element
            // type.
            for (double y : {-5.0, 1.2})
                for (double x : {-30, -18, -6, 6, 18})
                    a.box(x, y, 7, 3.8, 2);
        });
        // Outside the rotated block, so the stand stays upright under the tilted microphone.
        a.polyline({{-16, 8}, {-11, 19}, {12, 19}, {17, 6}}, false);
        a.line(0, 19, 0, 34);
        a.line(0, 34, -24, 45);
        a.line(0, 34, 24, 45);
        break;
    case S::wedge:
        a.polyline({{-44, 32}, {-35, -29}, {34, -23}, {44, 32}}, true);
        // Shares the upper corners (-35, -29) and (34, -23) with the cabinet outline, so both must
        // be moved together.
        a.polyline({{-35, -29}, {34, -23}, {27, 20}, {-29, 20}}, true);
        a.driver(36, 0, -1);
        a.line(-30, 26, 30, 26);
        break;
    case S::sidefill:
        a.box(-38, -44, 76, 88, 5);
        a.driver(40, 0, -19);
        a.driver(24, 0, 24);
        a.line(-29, 3, 29, 3);
        break;
    case S::frontFill:
        a.box(-44, -24, 88, 48, 8);
        a.driver(26, -20, 0);
        a.driver(26, 20, 0);
        break;
    case S::inEar: {
        a.box(-31, -39, 62, 78, 8);
        a.box(-22, -21, 44, 31, 3);
        a.line(-18, 19, 18, 19);
        a.line(20, -39, 34, -48);
        a.line(34, -48, 40, -35);
        QPainterPath cable(QPointF(-31, 2));
        cable.cubicTo(-42, 9, -46, 26, -44, 39);
        a.stroke(cable);
        a.ring(-49, 34, 12, 9);
        break;
    }
    case S::speaker:
        a.box(-36, -44, 72, 88, 6);
        a.driver(44, 0, 12);
        a.driver(18, 0, -25);
        break;
    case S::guitarAmp:
        ampCabinetAndGrille(a);
        a.driver(30, -18, 4);
        a.driver(30, 18, 4);
        ampKnobs(a);
        break;
    case S::bassAmp:
        ampCabinetAndGrille(a);
        ampKnobs(a);
        a.driver(44, 0, 2);
        a.box(-27, 26, 54, 5, 2);
        break;
    case S::ampHead:
        a.box(-45, -25, 90, 50, 5);
        a.line(-35, -9, 35, -9);
        for (double x : {-30, -18, -6, 6, 18, 30})
            a.ringAt(x, 6, 6, 6);
        a.box(-20, -35, 40, 10, 4);
        break;
    case S::speakerCabinet:
        a.box(-42, -43, 84, 86, 4);
        a.driver(30, -20, -21);
        a.driver(30, 20, -21);
        a.driver(30, -20, 21);
        a.driver(30, 20, 21);
        a.line(-31, 0, 31, 0);
        break;
    case S::pedalboard:
        a.polyline({{-45, 32}, {-38, -31}, {38, -31}, {45, 32}}, true);
        for (double y : {-24, 2})
            for (double x : {-33, -8, 17}) {
                a.box(x, y, 16, 18, 2);
                // Centred across the 16 wide box and three units above its middle: the box at
                // (-33, -24) gets its dot at (-25, -18).
                a.dotAt(x + 8, y + 9 - 3, 4, 4);
            }
        break;
    case S::equipmentRack:
        a.box(-38, -45, 76, 90, 4);
        for (int unit = 0; unit < 5; ++unit) {
            // The units start at -34, -17.75, -1.5, 14.75 and 31; with a height of 12 the last
            // ends at 43, inside the frame's edge at 45.
            const double y = -34 + 16.25 * unit;
            a.box(-30, y, 60, 12, 2);
            a.dotAt(21, y + 6, 4, 4);
            a.line(-22, y + 6, 8, y + 6);
        }
        break;
    case S::drumKit:
        drumKit(a, true);
        break;
    case S::jazzDrumKit:
        jazzDrumKit(a);
        break;
    case S::electronicDrums:
        for (const QPointF& corner :
             {QPointF(-36, -25), QPointF(-11, -32), QPointF(14, -25), QPointF(-28, 4), QPointF(6, 4)})
            a.box(corner.x(), corner.y(), 22, 16, 5);
        a.cymbal(24, -36, 29);
        a.cymbal(24, 36, 29);
        a.line(-37, 39, -27, 20);
        a.line(37, 39, 27, 20);
        a.polyline({{-34, 38}, {0, 45}, {34, 38}}, false);
        break;
    case S::percussion:
        a.ring(-38, -34, 34, 68);
        a.ring(4, -34, 34, 68);
        a.ring(-34, -30, 26, 13);
        a.ring(8, -30, 26, 13);
        a.line(-21, 34, -29, 45);
        a.line(-21, 34, -13, 45);
        a.line(21, 34, 13, 45);
        a.line(21, 34, 29, 45);
        break;
    case S::keyboard:
        a.box(-47, -35, 94, 70, 4);
        a.box(-39, -24, 78, 48, 1);
        // The black keys take 0.57 of the keybed height: 27.36 of 48 here, 13.68 of 24 for the
        // organ.
        manualKeys(a, -24, 48, 27.36);
        a.line(-35, 29, 35, 29);
        break;
    case S::grandPiano: {
        QPainterPath outline(QPointF(-43, -37));
        outline.lineTo(7, -37);
        outline.cubicTo(29, -35, 43, -25, 43, -3);
        outline.cubicTo(43, 19, 34, 38, 22, 40);
        outline.lineTo(-43, 40);
        outline.closeSubpath();
        a.stroke(outline);
        a.box(-42, -36, 23, 75, 1);
        // The keyboard stands on end at the left, so its key lines run level, from y = -27 to 29.
        for (int k = 0; k <= 7; ++k)
            a.line(-42, -27 + 8 * k, -19, -27 + 8 * k);
        a.line(-13, -28, 25, 29);
        a.line(-5, -29, 31, 18);
        a.dot(8, 3, 7, 7);
        break;
    }
    case S::uprightPiano:
        a.box(-44, -35, 88, 70, 4);
        a.box(-37, -28, 74, 34, 2);
        a.line(-31, -19, 31, -19);
        a.line(-31, -10, 31, -10);
        a.box(-38, 10, 76, 19, 1);
        // Seven lines cut the 76 wide keybed into eight equal keys of 9.5, the first at -38 + 9.5
        // = -28.5.
        for (int k = 0; k <= 6; ++k)
            a.line(-28.5 + 9.5 * k, 10, -28.5 + 9.5 * k, 29);
        for (int k = 0; k <= 6; ++k)
            a.filledRect(-33 + 9.5 * k, 10, 5, 11);
        a.dot(-35, 35, 6, 5);
        a.dot(29, 35, 6, 5);
        break;
    case S::organ:
        a.box(-47, -35, 94, 70, 4);
        for (double top : {-29, 5}) {
            a.box(-39, top, 78, 24, 1);
            manualKeys(a, top, 24, 13.68);
        }
        a.line(-35, 29, 35, 29);
        break;
    case S::acousticGuitar:
        a.rotated(-0.12, [&] {
            a.stroke(acousticGuitarBody());
            guitarNeckAndHeadstock(a);
            a.ring(-8, 20, 16, 16);
            guitarStrings(a);
        });
        break;
    case S::electricGuitar:
        a.rotated(-0.12, [&] {
            a.stroke(electricGuitarBody());
            guitarNeckAndHeadstock(a);
            electricPickupsAndKnob(a);
            guitarStrings(a);
        });
        break;
    case S::bassGuitar:
        a.rotated(-0.12, [&] {
            a.stroke(electricGuitarBody());
            // The lower end stays at y = 10 as in guitarNeckAndHeadstock, but the top is at -43
            // instead of -34, which leaves a headstock four units high.
            a.box(-5, -43, 10, 53, 2);
            a.polyline({{-8, -43}, {8, -43}, {6, -47}, {-6, -47}}, true);
            for (double y : {-44, -37}) {
                a.line(-6, y, -12, y - 2);
                a.line(6, y, 12, y - 2);
                a.dotAt(-12, y - 2, 4, 4);
                a.dotAt(12, y - 2, 4, 4);
            }
            electricPickupsAndKnob(a);
            guitarStrings(a);
        });
        break;
    case S::uprightBass:
        a.scaled(0.8, 1, [&] {
            QPainterPath body(QPointF(0, -8));
            body.cubicTo(-12, -8, -21, -2, -28, 5);
            body.cubicTo(-41, 15, -39, 31, -30, 35);
            body.cubicTo(-21, 48, -9, 48, 0, 46);
            body.cubicTo(9, 48, 21, 48, 30, 35);
            body.cubicTo(39, 31, 41, 15, 28, 5);
            body.cubicTo(21, -2, 12, -8, 0, -8);
            body.closeSubpath();
            a.stroke(body);
            a.box(-5, -40, 10, 34, 2);
            a.polyline({{-7, -40}, {7, -40}, {5, -48}, {-5, -48}}, true);
            a.line(0, -38, 0, 43);
            a.line(-14, 17, -20, 27);
            a.line(14, 17, 20, 27);
        });
        break;
    case S::violin:
        // Narrowed more than the cello, which also leaves room for the bow at the right: the body
        // point at x = 31 lands at 23.56, against 27.28 for the cello.
        a.scaled(0.76, 0.92, [&] { violinFamily(a, true); });
        bow(a);
        break;
    case S::cello:
        a.scaled(0.88, 1, [&] { violinFamily(a, false); });
        bow(a);
        break;
    case S::harp: {
        a.polyline({{-36, 42}, {-25, -40}, {36, 42}}, true);
        QPainterPath neck(QPointF(-25, -40));
        neck.cubicTo(15, -30, 34, 3, 36, 42);
        a.stroke(neck);
        // The string tops step down with the neck, from (-17, -37.25) to (18, 6.5), while the
        // lower ends stay at y = 37.
        for (int k = 0; k <= 5; ++k)
            a.line(-17 + 7 * k, -37.25 + 8.75 * k, -17 + 7 * k, 37);
        a.box(-42, 40, 84, 7, 3);
        break;
    }
    case S::brass: {
        a.box(-46, -5, 9, 10, 3);
        a.line(-37, 0, 17, 0);
        a.line(-32, -7, 17, -7);
        QPainterPath loop(QPointF(-27, 0));
        loop.cubicTo(-18, 23, 1, 22, 10, 18);
        loop.lineTo(17, 8);
        a.stroke(loop);
        // x is the left edge of a valve 6 wide. Stem and cap are centred on x + 3, so the cap, 7
        // wide, begins at x - 0.5.
        for (double x : {-18, -6, 6}) {
            a.box(x, -13, 6, 20, 1);
            a.line(x + 3, -13, x + 3, -23);
            a.dot(x - 0.5, -27, 7, 5);
        }
        a.polyline({{17, -12}, {44, -28}, {44, 28}, {17, 12}}, true);
        a.line(17, -7, 17, 7);
        break;
    }
    case S::saxophone: {
        a.box(-4, -47, 25, 7, 3);
        QPainterPath outer(QPointF(-3, -42));
        outer.cubicTo(-16, -43, -17, -36, -16, -29);
        outer.cubicTo(-11, -12, -24, 14, -12, 25);
        outer.cubicTo(-6, 42, 9, 44, 19, 35);
        a.stroke(outer);
        QPainterPath inner(QPointF(4, -35));
        inner.cubicTo(0, -12, -12, 12, -5, 25);
        inner.cubicTo(0, 33, 9, 35, 18, 29);
        a.stroke(inner);
        a.polyline({{17, 22}, {45, 15}, {37, 43}, {18, 36}}, true);
        for (double y : {-20.0, -10.75, -1.5, 7.75, 17.0})
            a.dot(-12, y, 5, 5);
        a.line(-5, -14, 11, -8);
        a.line(-4, 3, 13, 9);
        break;
    }
    case S::flute:
        // The tube and its holes are laid out level and turned as a whole, which keeps the hole
        // positions a plain row from x = -25 to 29.
        a.rotated(-0.56, [&] {
            a.box(-45, -5, 90, 10, 5);
            for (int k = 0; k <= 6; ++k)
                a.ringAt(-25 + 9 * k, 0, 4.6, 4.6);
            a.line(-34, -10, -34, 10);
            a.line(36, -8, 44, -15);
        });
        break;
    case S::performer: {
        a.dot(-12, -43, 24, 24);
        QPainterPath shoulders(QPointF(-30, -3));
        shoulders.cubicTo(-18, -23, 18, -23, 30, -3);
        a.stroke(shoulders);
        a.box(-18, -5, 36, 36, 12);
        a.line(-13, 30, -23, 45);
        a.line(13, 30, 23, 45);
        break;
    }
    case S::drummer:
        jazzDrumKit(a);
        // Placed by hand on the shrunken kit: the head's centre (0, 15) lies close to that of the
        // large drum at (0, 14.62), so a new scale in jazzDrumKit would part them.
        a.dot(-8, 7, 16, 16);
        a.line(-4, 18, -19, 30);
        a.line(4, 18, 19, 30);
        break;
    case S::dj:
        a.box(-45, -18, 90, 54, 4);
        a.driver(26, -25, 8);
        a.driver(26, 25, 8);
        a.box(-8, -7, 16, 30, 2);
        a.dot(-9, -44, 18, 18);
        a.line(-16, -24, -29, -10);
        a.line(16, -24, 29, -10);
        break;
    case S::conductor:
        a.dot(-10, -44, 20, 20);
        a.box(-15, -21, 30, 38, 10);
        a.line(-12, -12, -30, -27);
        a.line(-30, -27, -40, -18);
        a.line(12, -12, 30, -27);
        a.line(30, -27, 38, -19);
        a.dot(-43, -21, 6, 6);
        a.dot(35, -22, 6, 6);
        a.line(38, -19, 46, -46);
        a.polyline({{-27, 10}, {27, 10}, {21, 31}, {-21, 31}}, true);
        a.line(-15, 18, 15, 18);
        a.line(0, 31, 0, 39);
        a.line(-18, 46, 0, 39);
        a.line(18, 46, 0, 39);
        break;
    case S::riser:
        // Handed to the riser plan renderer before any of this is set up.
        break;
    case S::stairs:
        a.box(-42, -40, 84, 80, 2);
        for (double y : {-24, -8, 8, 24})
            a.line(-42, y, 42, y);
        a.line(-31, -40, -31, 40);
        a.line(31, -40, 31, 40);
        break;
    case S::ramp:
        a.polyline({{-44, 34}, {30, -38}, {44, -24}, {-30, 44}}, true);
        a.line(-32, 31, 31, -30);
        a.line(-41, 22, 22, -40);
        a.polyline({{29, -38}, {44, -24}, {44, 31}}, false);
        break;
    case S::diBox:
        a.box(-40, -28, 80, 56, 5);
        a.ringAt(-24, 0, 14, 14);
        a.ringAt(24, 0, 14, 14);
        a.line(-12, 0, 12, 0);
        for (double x : {-10, 0, 10})
            a.dot(x - 1.7, -20, 3.4, 3.4);
        a.line(-29, 28, -29, 36);
        a.line(29, 28, 29, 36);
        break;
    case S::stageBox:
        a.box(-43, -34, 86, 68, 5);
        for (double y : {-17, 0, 17})
            for (double x : {-29.0, -14.5, 0.0, 14.5, 29.0})
                a.ringAt(x, y, 6.4, 6.4);
        a.line(-31, 28, 31, 28);
        break;
    case S::powerDrop:
        a.ring(-43, -43, 86, 86);
        a.polyline({{4, -34}, {-18, 3}, {3, 3}, {-5, 35}, {23, -8}, {1, -8}}, false);
        a.ring(-32, -32, 64, 64);
        break;
    case S::cableRamp:
        a.polyline({{-46, 29}, {-37, -26}, {37, -26}, {46, 29}}, true);
        for (double x : {-32, -18, -4, 10, 24})
            a.line(x, -26, x + 8, 29);
        a.line(-39, 12, 39, 12);
        break;
    case S::networkNode:
        a.box(-42, -31, 84, 62, 5);
        // Here x and y are corners, not centres: the last column runs from 21 to 33 and so
        // balances the first, which starts at -33.
        for (double y : {-17, 4})
            for (double x : {-33, -15, 3, 21})
                a.box(x, y, 12, 10, 1);
        a.line(-23, 31, -23, 42);
        a.line(23, 31, 23, 42);
        a.dot(-5, 22, 4, 4);
        a.dot(3, 22, 4, 4);
        break;
    case S::camera:
        a.box(-35, -26, 58, 43, 5);
        a.polyline({{23, -16}, {43, -27}, {43, 5}, {23, -5}}, true);
        a.driver(22, -6, -5);
        a.line(-6, 17, -6, 29);
        a.line(-6, 29, -28, 45);
        a.line(-6, 29, 16, 45);
        a.line(-6, 29, -6, 47);
        break;
    case S::display:
        a.box(-44, -37, 88, 65, 5);
        a.box(-36, -29, 72, 49, 2);
        a.line(0, 28, 0, 39);
        a.line(-21, 40, 21, 40);
        break;
    case S::stool:
        a.ring(-29, -24, 58, 48);
        a.ring(-19, -15, 38, 30);
        // Three legs 120 degrees apart; with y downwards, -90 points up. Each runs from an ellipse
        // of radii 20 and 17, just outside the inner ring, to one of 42 and 39: at 30 degrees,
        // from about (17.3, 8.5) to (36.4, 19.5).
        for (double degrees : {-90, 30, 150}) {
            const double c = std::cos(degrees * std::numbers::pi / 180);
            const double s = std::sin(degrees * std::numbers::pi / 180);
            a.line(20 * c, 17 * s, 42 * c, 39 * s);
            a.dotAt(42 * c, 39 * s, 6, 4);
        }
        break;
    case S::chair:
        a.box(-31, -24, 62, 57, 6);
        a.box(-35, -43, 70, 18, 6);
        a.line(-31, 27, -40, 44);
        a.line(31, 27, 40, 44);
        a.line(-31, -18, -40, -33);
        a.line(31, -18, 40, -33);
        break;
    case S::table:
        a.box(-44, -34, 88, 68, 6);
        a.box(-35, -25, 70, 50, 3);
        // Corners of dots 7 across, whose centres lie 34.5 and 24.5 from the middle, near the
        // corners of the inner box.
        for (const QPointF& corner : {QPointF(-38, -28), QPointF(31, -28), QPointF(-38, 21), QPointF(31, 21)})
            a.dot(corner.x(), corner.y(), 7, 7);
        break;
    case S::musicStand:
        a.polyline({{-31, -35}, {31, -35}, {24, -3}, {-24, -3}}, true);
        a.line(0, -3, 0, 31);
        a.line(-21, 42, 0, 31);
        a.line(21, 42, 0, 31);
        a.line(-16, -25, 16, -25);
        break;
    }
}

} // namespace

// Stretches the symbol to the rectangle without keeping its proportions. For a rectangle at (10,
// 20) of 200 by 100, the centre is (110, 70) and the scales are 2 and 1, so the design point (-50,
// -50) lands on (10, 20). No clip is set here.
void ProfessionalSymbolRenderer::draw(BuiltInSymbolShape shape, const QRectF& rect, QPainter& painter,
                                      const QColor& color)
{
    // Written so that NaN sizes count as empty too.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    if (shape == BuiltInSymbolShape::riser) {
        // Passed on before the painter is moved and scaled, so that renderer gets the caller's
        // rectangle and coordinate system unchanged.
        RiserPlanRenderer::draw(rect, painter, color);
        return;
    }

    // Must come before LineArt, whose constructor already changes pen and brush; the restore at
    // the end gives the caller back those and its transformation.
    painter.save();
    // Translate before scale: the centre is in the caller's units, and scaling first would
    // multiply it as well.
    painter.translate(rect.center());
    painter.scale(rect.width() / 100, rect.height() / 100);
    LineArt art(painter, color);
    drawShape(shape, art);
    painter.restore();
}

} // namespace rivora
