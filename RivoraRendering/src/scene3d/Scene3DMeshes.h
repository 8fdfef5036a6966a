#pragma once

// Triangle meshes of the primitives, made on the CPU from a geometry's
// parameters.

#include <RivoraRendering/Scene3DNode.h>

#include <QPolygonF>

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

} // namespace rivora::scene3d
