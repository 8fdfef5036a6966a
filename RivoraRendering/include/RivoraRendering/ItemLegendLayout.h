#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace rivora {

// Geometry of label placement: candidate positions around a symbol, the
// choice among them and the leader line. Works on rectangles only.
namespace ItemLegendLayout {

// The side of the symbol on which a label lies.
enum class Side { below, above, right, left };

struct Candidate {
    QRectF rect;
    Side side = Side::below;
    // True only for the first candidate: centred directly below at the nearest distance.
    bool isPreferred = false;

    bool operator==(const Candidate&) const = default;
};

// The unrotated rectangle of the riser a symbol stands on, with its rotation.
struct HostFootprint {
    QRectF rect;
    qreal rotationDegrees = 0;

    // Whether `point`, turned back about the rectangle's centre, lies inside or on its edge.
    bool contains(const QPointF& point) const;
};

struct LeaderLine {
    QPointF start; // on the symbol's edge
    QPointF end;   // on the label's edge

    bool operator==(const LeaderLine&) const = default;
};

struct Placement {
    QRectF rect;
    std::optional<LeaderLine> leaderLine;

    bool operator==(const Placement&) const = default;
};

// Distance rings tried around a symbol.
constexpr int ringCount = 12;
// Candidates per ring: five offsets on each of the four sides.
constexpr int candidatesPerRing = 20;
constexpr int candidateCount = ringCount * candidatesPerRing;

// The 240 candidate rectangles around `around`, nearest rings first.
QList<Candidate> candidates(const QRectF& around, const QSizeF& labelSize, qreal gap);

// The line from the symbol's edge facing the label to the label's edge facing the symbol.
LeaderLine leaderLine(Side side, const QRectF& itemRect, const QRectF& labelRect);

// Chooses the label rectangle for a symbol: inside `bounds` (inset by 2), on
// the host footprint when one is given, free of the obstacles when possible
// and otherwise overlapping them least. Never fails.
Placement placement(const QRectF& itemRect, const QSizeF& labelSize, const QRectF& bounds, qreal gap,
                    const std::optional<HostFootprint>& hostFootprint, const QList<QRectF>& obstacles);

} // namespace ItemLegendLayout

} // namespace rivora
