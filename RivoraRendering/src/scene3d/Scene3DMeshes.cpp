#include "Scene3DMeshes.h"

#include <QVector2D>

#include <algorithm>
#include <cmath>

namespace rivora::scene3d {

namespace {

constexpr float pi = float(M_PI);

void addVertex(Mesh& mesh, QVector3D p, QVector3D n, float u, float v)
{
    mesh.vertices.push_back({{p.x(), p.y(), p.z()}, {n.x(), n.y(), n.z()}, {u, v}});
}

// Quad grid of `columns` × `rows` vertices starting at `first`, row-major.
void addGridIndices(Mesh& mesh, std::uint32_t first, int columns, int rows, bool flip)
{
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const std::uint32_t a = first + std::uint32_t(r * columns + c);
            const std::uint32_t b = a + 1;
            const std::uint32_t d = a + std::uint32_t(columns);
            const std::uint32_t e = d + 1;
            if (flip)
                mesh.indices.insert(mesh.indices.end(), {a, e, b, a, d, e});
            else
                mesh.indices.insert(mesh.indices.end(), {a, b, e, a, e, d});
        }
    }
}

// Coordinates across one side of a box: the flat middle and the rounded
// bands at each end. A face holds the half of each rounded edge next to it
// (up to 45 degrees), so it takes half of the edge's segments.
std::vector<float> boxSamples(float half, float chamfer, int segments)
{
    std::vector<float> values;
    if (chamfer <= 0) return {-half, half};
    const int steps = (segments + 1) / 2;
    for (int k = 0; k <= steps; ++k)
        values.push_back(-half + chamfer * float(k) / float(steps));
    for (int k = 0; k <= steps; ++k)
        values.push_back(half - chamfer + chamfer * float(k) / float(steps));
    return values;
}

Mesh boxMesh(const Scene3DGeometry& g)
{
    Mesh mesh;
    const QVector3D half(g.width / 2, g.height / 2, g.length / 2);
    const float r = std::clamp(g.chamferRadius, 0.0f, std::min({half.x(), half.y(), half.z()}));
    const int segments = std::max(1, g.chamferSegments);
    const QVector3D inner = half - QVector3D(r, r, r);
    // Each face: the axis it faces along, its sign, and the two axes across it.
    struct Face {
        int axis, u, v;
        float sign;
    };
    static constexpr Face faces[] = {{0, 2, 1, 1},  {0, 2, 1, -1}, {1, 0, 2, 1},
                                     {1, 0, 2, -1}, {2, 0, 1, 1},  {2, 0, 1, -1}};
    for (const Face& f : faces) {
        const std::vector<float> us = boxSamples(half[f.u], r, segments);
        const std::vector<float> vs = boxSamples(half[f.v], r, segments);
        const auto first = std::uint32_t(mesh.vertices.size());
        for (size_t j = 0; j < vs.size(); ++j) {
            for (size_t i = 0; i < us.size(); ++i) {
                QVector3D v;
                v[f.axis] = f.sign * half[f.axis];
                v[f.u] = us[i];
                v[f.v] = vs[j];
                QVector3D p = v;
                QVector3D n;
                n[f.axis] = f.sign;
                if (r > 0) {
                    const QVector3D c(std::clamp(v.x(), -inner.x(), inner.x()),
                                      std::clamp(v.y(), -inner.y(), inner.y()),
                                      std::clamp(v.z(), -inner.z(), inner.z()));
                    n = (v - c).normalized();
                    p = c + n * r;
                }
                const float u = half[f.u] > 0 ? (us[i] / half[f.u] + 1) / 2 : 0.5f;
                const float t = half[f.v] > 0 ? 1 - (vs[j] / half[f.v] + 1) / 2 : 0.5f;
                addVertex(mesh, p, n, u, t);
            }
        }
        // Winding: u × v points along the face normal for the positive faces
        // of the chosen axis orders, so flip the negative ones.
        QVector3D eu, ev, en;
        eu[f.u] = 1;
        ev[f.v] = 1;
        en[f.axis] = f.sign;
        const bool outward = QVector3D::dotProduct(QVector3D::crossProduct(eu, ev), en) > 0;
        addGridIndices(mesh, first, int(us.size()), int(vs.size()), !outward);
    }
    return mesh;
}

// A surface of revolution about y through the profile points (radius, y)
// with their normals in the (radius, y) plane.
struct ProfilePoint {
    float radius, y, normalRadius, normalY, v;
};

void addLathe(Mesh& mesh, const std::vector<ProfilePoint>& profile, int segments)
{
    const auto first = std::uint32_t(mesh.vertices.size());
    const int columns = segments + 1;
    for (const ProfilePoint& p : profile) {
        for (int i = 0; i <= segments; ++i) {
            const float a = 2 * pi * float(i) / float(segments);
            const float s = std::sin(a), c = std::cos(a);
            addVertex(mesh, QVector3D(p.radius * s, p.y, p.radius * c),
                      QVector3D(p.normalRadius * s, p.normalY, p.normalRadius * c).normalized(),
                      float(i) / float(segments), p.v);
        }
    }
    // Profile runs top to bottom; rows of increasing angle wind outward.
    addGridIndices(mesh, first, columns, int(profile.size()), false);
}

void addDisc(Mesh& mesh, float radius, float y, bool up, int segments)
{
    if (radius <= 0) return;
    const auto centre = std::uint32_t(mesh.vertices.size());
    const QVector3D n(0, up ? 1 : -1, 0);
    addVertex(mesh, QVector3D(0, y, 0), n, 0.5f, 0.5f);
    for (int i = 0; i <= segments; ++i) {
        const float a = 2 * pi * float(i) / float(segments);
        addVertex(mesh, QVector3D(radius * std::sin(a), y, radius * std::cos(a)), n, 0.5f + std::sin(a) / 2,
                  0.5f + std::cos(a) / 2);
    }
    for (int i = 0; i < segments; ++i) {
        const std::uint32_t a = centre + 1 + std::uint32_t(i);
        if (up)
            mesh.indices.insert(mesh.indices.end(), {centre, a, a + 1});
        else
            mesh.indices.insert(mesh.indices.end(), {centre, a + 1, a});
    }
}

Mesh coneMesh(float top, float bottom, float height, int segments)
{
    Mesh mesh;
    const float h = height / 2;
    // Side normal of a frustum: perpendicular to the slanted side.
    const float slope = height > 0 ? (bottom - top) / height : 0;
    const float nr = 1, ny = slope;
    addLathe(mesh, {{top, h, nr, ny, 0}, {bottom, -h, nr, ny, 1}}, segments);
    addDisc(mesh, top, h, true, segments);
    addDisc(mesh, bottom, -h, false, segments);
    return mesh;
}

Mesh sphereMesh(float radius, float cylinderHeight, int segments)
{
    // Two hemispheres of `radius` apart by `cylinderHeight` (0 for a sphere).
    Mesh mesh;
    const int rings = 8;
    std::vector<ProfilePoint> profile;
    const float h = cylinderHeight / 2;
    const float total = cylinderHeight + 2 * radius;
    for (int k = 0; k <= rings; ++k) {
        const float a = pi / 2 * float(k) / float(rings); // 0 at the pole
        const float y = h + radius * std::cos(a);
        profile.push_back(
            {radius * std::sin(a), y, std::sin(a), std::cos(a), total > 0 ? (h + radius - y) / total : 0});
    }
    for (int k = 0; k <= rings; ++k) {
        const float a = pi / 2 + pi / 2 * float(k) / float(rings);
        const float y = -h + radius * std::cos(a);
        profile.push_back(
            {radius * std::sin(a), y, std::sin(a), std::cos(a), total > 0 ? (h + radius - y) / total : 1});
    }
    addLathe(mesh, profile, segments);
    return mesh;
}

Mesh torusMesh(float ring, float pipe, int ringSegments, int pipeSegments)
{
    Mesh mesh;
    const int columns = pipeSegments + 1;
    for (int i = 0; i <= ringSegments; ++i) {
        const float a = 2 * pi * float(i) / float(ringSegments);
        const QVector3D out(std::sin(a), 0, std::cos(a));
        for (int j = 0; j <= pipeSegments; ++j) {
            const float b = 2 * pi * float(j) / float(pipeSegments);
            const QVector3D n = out * std::cos(b) + QVector3D(0, std::sin(b), 0);
            addVertex(mesh, out * ring + n * pipe, n, float(i) / float(ringSegments),
                      float(j) / float(pipeSegments));
        }
    }
    addGridIndices(mesh, 0, columns, ringSegments + 1, true);
    return mesh;
}

Mesh planeMesh(float width, float height)
{
    Mesh mesh;
    const QVector3D n(0, 0, 1);
    addVertex(mesh, QVector3D(-width / 2, height / 2, 0), n, 0, 0);
    addVertex(mesh, QVector3D(width / 2, height / 2, 0), n, 1, 0);
    addVertex(mesh, QVector3D(-width / 2, -height / 2, 0), n, 0, 1);
    addVertex(mesh, QVector3D(width / 2, -height / 2, 0), n, 1, 1);
    mesh.indices = {0, 2, 3, 0, 3, 1};
    return mesh;
}

double signedArea(const QPolygonF& polygon)
{
    double area = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        area += a.x() * b.y() - b.x() * a.y();
    }
    return area / 2;
}

// Unit normals of the edges of a counter-clockwise polygon (edge i runs from
// point i to point i + 1), pointing out of it: the edge turned clockwise.
std::vector<QVector2D> edgeNormals(const QPolygonF& polygon)
{
    std::vector<QVector2D> normals;
    normals.reserve(size_t(polygon.size()));
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % polygon.size()];
        normals.push_back(QVector2D(float(b.y() - a.y()), float(a.x() - b.x())).normalized());
    }
    return normals;
}

// How far each point moves outward when every edge moves out by one: along
// the bisector of its edges' normals, longer at sharp corners (capped, so
// that a hairpin turn does not throw the point far away).
std::vector<QVector2D> miters(const std::vector<QVector2D>& normals)
{
    constexpr float longest = 4;
    std::vector<QVector2D> result(normals.size());
    for (size_t i = 0; i < normals.size(); ++i) {
        const QVector2D before = normals[(i + normals.size() - 1) % normals.size()];
        const QVector2D after = normals[i];
        if (before.isNull() || after.isNull()) {
            result[i] = before.isNull() ? after : before;
            continue;
        }
        const float cosine = QVector2D::dotProduct(before, after);
        const QVector2D m = (before + after) / std::max(1 + cosine, 1 / (longest * longest));
        result[i] = m.length() > longest ? m.normalized() * longest : m;
    }
    return result;
}

// The outline drawn in by `by`: each point along its miter. Next to a sharp
// corner that would turn short edges (of a flattened curve) round, and the
// drawn-in outline would fold over itself: the two ends of such an edge meet
// half-way instead, as often as it takes, so that those edges shrink to
// nothing as they do on a true inset. The points stay one for one with the
// outline's.
QPolygonF insetOutline(const QPolygonF& polygon, const std::vector<QVector2D>& miter, float by)
{
    QPolygonF inset(polygon.size());
    for (qsizetype i = 0; i < polygon.size(); ++i)
        inset[i] = polygon[i] - QPointF(double(miter[size_t(i)].x() * by), double(miter[size_t(i)].y() * by));
    if (by <= 0) return inset;
    for (qsizetype pass = 0; pass < polygon.size(); ++pass) {
        bool folded = false;
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const qsizetype j = (i + 1) % polygon.size();
            const QPointF edge = polygon[j] - polygon[i];
            const QPointF drawnIn = inset[j] - inset[i];
            if (QPointF::dotProduct(edge, drawnIn) < 0) {
                inset[i] = inset[j] = (inset[i] + inset[j]) / 2;
                folded = true;
            }
        }
        if (!folded) break;
    }
    return inset;
}

// An outline extruded along z. A chamfer rounds the edges of the front and
// back faces with a quarter circle: the faces are the outline drawn in by
// the chamfer, and the sides reach the full outline that far behind them.
Mesh extrusionMesh(const Scene3DGeometry& g)
{
    Mesh mesh;
    const float front = g.length / 2;
    const QRectF box = g.outline.controlPointRect();
    auto uv = [&](const QPointF& p) {
        return std::pair{box.width() > 0 ? float((p.x() - box.left()) / box.width()) : 0.f,
                         box.height() > 0 ? float((box.bottom() - p.y()) / box.height()) : 0.f};
    };
    // Qt flattens curves to about half a unit of the space it is given;
    // outlines in metres are flattened at a scale that keeps them within a
    // millimetre of their curves.
    constexpr qreal flattening = 500;
    for (QPolygonF polygon : g.outline.toSubpathPolygons(QTransform::fromScale(flattening, flattening))) {
        for (QPointF& p : polygon)
            p /= flattening;
        if (polygon.size() > 1 && polygon.first() == polygon.last()) polygon.removeLast();
        if (polygon.size() < 3) continue;
        if (signedArea(polygon) < 0) std::reverse(polygon.begin(), polygon.end());
        const std::vector<QVector2D> normals = edgeNormals(polygon);
        const std::vector<QVector2D> miter = miters(normals);
        // No deeper than half the depth.
        const float chamfer = std::clamp(g.chamferRadius, 0.0f, front);
        const int steps = chamfer > 0 ? std::max(1, g.chamferSegments) : 0;

        const QPolygonF face = insetOutline(polygon, miter, chamfer);
        const std::vector<std::uint32_t> triangles = triangulate(face);
        for (const float z : {front, -front}) {
            const auto first = std::uint32_t(mesh.vertices.size());
            const QVector3D n(0, 0, z >= 0 ? 1 : -1);
            for (const QPointF& p : face) {
                const auto [u, v] = uv(p);
                addVertex(mesh, QVector3D(float(p.x()), float(p.y()), z), n, u, v);
            }
            for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
                if (z >= 0)
                    mesh.indices.insert(mesh.indices.end(), {first + triangles[t], first + triangles[t + 1],
                                                             first + triangles[t + 2]});
                else
                    mesh.indices.insert(mesh.indices.end(), {first + triangles[t], first + triangles[t + 2],
                                                             first + triangles[t + 1]});
            }
        }

        // Around the outline, from the back face to the front: the back
        // chamfer's quarter circle, the side, the front chamfer's quarter
        // circle. Each row: how far it is drawn in, its z, and how far its
        // normal leans towards z (as an angle from the side's normal).
        struct Row {
            float in, z, lean;
            QPolygonF outline;
        };
        std::vector<Row> rows;
        for (int k = steps; k >= 0; --k) {
            const float a = steps > 0 ? pi / 2 * float(k) / float(steps) : 0;
            rows.push_back({chamfer * (1 - std::cos(a)), -(front - chamfer + chamfer * std::sin(a)), -a, {}});
        }
        for (int k = 0; k <= steps; ++k) {
            const float a = steps > 0 ? pi / 2 * float(k) / float(steps) : 0;
            rows.push_back({chamfer * (1 - std::cos(a)), front - chamfer + chamfer * std::sin(a), a, {}});
        }
        for (Row& row : rows)
            row.outline = insetOutline(polygon, miter, row.in);
        // One flat strip per edge, rounded only across the chamfers.
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QVector2D side = normals[size_t(i)];
            if (side.isNull()) continue;
            const qsizetype j = (i + 1) % polygon.size();
            const auto first = std::uint32_t(mesh.vertices.size());
            for (size_t r = 0; r < rows.size(); ++r) {
                const QVector3D n(side.x() * std::cos(rows[r].lean), side.y() * std::cos(rows[r].lean),
                                  std::sin(rows[r].lean));
                const float v = 1 - float(r) / float(rows.size() - 1);
                for (const qsizetype k : {i, j}) {
                    const QPointF p = rows[r].outline[k];
                    addVertex(mesh, QVector3D(float(p.x()), float(p.y()), rows[r].z), n, k == i ? 0 : 1, v);
                }
            }
            // Rows run from the back towards the front; the outline runs
            // counter-clockwise, so (a, b) along it with the row in front
            // winds outward.
            for (std::uint32_t r = 0; r + 1 < std::uint32_t(rows.size()); ++r) {
                const std::uint32_t a0 = first + 2 * r, b0 = a0 + 1, a1 = a0 + 2, b1 = a0 + 3;
                mesh.indices.insert(mesh.indices.end(), {a1, a0, b0, a1, b0, b1});
            }
        }
    }
    return mesh;
}

} // namespace

std::vector<std::uint32_t> triangulate(const QPolygonF& input)
{
    std::vector<std::uint32_t> result;
    const qsizetype n = input.size();
    if (n < 3) return result;
    std::vector<std::uint32_t> remaining(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        remaining[size_t(i)] = std::uint32_t(i);
    const bool counterClockwise = signedArea(input) >= 0;
    auto cross = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const QPointF& p = input[a];
        const QPointF& q = input[b];
        const QPointF& r = input[c];
        const double z = (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
        return counterClockwise ? z : -z;
    };
    // Points on the border of a candidate ear block it too: a reflex corner
    // lying on the ear's diagonal would otherwise be cut off.
    auto inside = [&](std::uint32_t p, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (input[p] == input[a] || input[p] == input[b] || input[p] == input[c]) return false;
        return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
    };
    size_t guard = 0;
    while (remaining.size() > 3 && guard < remaining.size()) {
        bool clipped = false;
        for (size_t i = 0; i < remaining.size(); ++i) {
            const std::uint32_t a = remaining[(i + remaining.size() - 1) % remaining.size()];
            const std::uint32_t b = remaining[i];
            const std::uint32_t c = remaining[(i + 1) % remaining.size()];
            if (cross(a, b, c) <= 0) continue; // reflex or flat corner
            bool ear = true;
            for (const std::uint32_t p : remaining) {
                if (p == a || p == b || p == c) continue;
                if (inside(p, a, b, c)) {
                    ear = false;
                    break;
                }
            }
            if (!ear) continue;
            result.insert(result.end(), {a, b, c});
            remaining.erase(remaining.begin() + std::ptrdiff_t(i));
            clipped = true;
            break;
        }
        if (!clipped) {
            // Only flat or tangled corners are left: drop a flat one (it adds
            // no area), or fan out the rest.
            bool dropped = false;
            for (size_t i = 0; i < remaining.size(); ++i) {
                const std::uint32_t a = remaining[(i + remaining.size() - 1) % remaining.size()];
                const std::uint32_t c = remaining[(i + 1) % remaining.size()];
                if (std::abs(cross(a, remaining[i], c)) < 1e-12) {
                    remaining.erase(remaining.begin() + std::ptrdiff_t(i));
                    dropped = true;
                    break;
                }
            }
            if (!dropped) ++guard;
            if (!dropped) {
                for (size_t i = 1; i + 1 < remaining.size(); ++i)
                    result.insert(result.end(), {remaining[0], remaining[i], remaining[i + 1]});
                return result;
            }
        }
    }
    if (remaining.size() == 3 && cross(remaining[0], remaining[1], remaining[2]) != 0)
        result.insert(result.end(), {remaining[0], remaining[1], remaining[2]});
    return result;
}

Mesh buildMesh(const Scene3DGeometry& g)
{
    // The mesh as the geometry gives it: its segments and its chamfer. The
    // coarser levels of a model ask for fewer of each themselves.
    const int segments = std::max(3, g.radialSegments);
    switch (g.shape) {
    case Scene3DShape::box:
        return boxMesh(g);
    case Scene3DShape::cylinder:
        return coneMesh(g.radius, g.radius, g.height, segments);
    case Scene3DShape::cone:
        return coneMesh(g.topRadius, g.bottomRadius, g.height, segments);
    case Scene3DShape::sphere:
        return sphereMesh(g.radius, 0, segments);
    case Scene3DShape::capsule:
        return sphereMesh(g.radius, std::max(0.0f, g.height - 2 * g.radius), segments);
    case Scene3DShape::torus:
        return torusMesh(g.radius, g.pipeRadius, segments, std::max(3, g.pipeSegments));
    case Scene3DShape::plane:
        return planeMesh(g.width, g.height);
    case Scene3DShape::extrusion:
        return extrusionMesh(g);
    }
    return {};
}

} // namespace rivora::scene3d
