#pragma once

// Triangle meshes of the primitives, made on the CPU from a geometry's
// parameters.

#include <RivoraRendering/Scene3DNode.h>

#include <QMatrix4x4>
#include <QPolygonF>
#include <QVector3D>

#include <cstdint>
#include <vector>

namespace rivora::scene3d {

struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices; // triangles, counter-clockwise seen from outside
};

Mesh buildMesh(const Scene3DGeometry& geometry);

// Triangles (as index triples into `polygon`) covering a simple polygon of
// either winding; collinear and repeated points are tolerated.
std::vector<std::uint32_t> triangulate(const QPolygonF& polygon);

// Where a camera-facing node lies: its place and size kept, the camera's
// turn taken. Drawing and hit testing place it alike.
inline QMatrix4x4 facingCamera(const QMatrix4x4& world, const QMatrix4x4& cameraTurn)
{
    const QVector3D place = world.column(3).toVector3D();
    const QVector3D size(world.column(0).toVector3D().length(), world.column(1).toVector3D().length(),
                         world.column(2).toVector3D().length());
    QMatrix4x4 facing;
    facing.translate(place);
    facing *= cameraTurn;
    facing.scale(size);
    return facing;
}

} // namespace rivora::scene3d
