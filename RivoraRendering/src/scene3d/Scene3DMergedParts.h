#pragma once

// A model's plain opaque parts merged into one triangle list with the
// material in each vertex, so that the model is one draw however many parts
// it has; coarser copies drop small parts and sides of round parts for when
// the model is small on screen. Equal subtrees share one merged object.

#include <RivoraRendering/Scene3DNode.h>

#include <QVector3D>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace rivora {

struct Scene3DMergedParts {
    struct Vertex {
        float position[3];
        float normal[3]; // not normalised: the parts' normal matrices applied
        float material;  // index into `materials`
    };
    // A material as the renderer's uniforms take it.
    struct Material {
        float diffuse[4];  // opaque colour; alpha holds the flags below
        float specular[4]; // colour; alpha holds the exponent
        bool operator==(const Material&) const = default;
    };
    static constexpr int constantFlag = 1;
    static constexpr int doubleSidedFlag = 2;
    // More materials than this in one subtree leave it unmerged.
    static constexpr int maximumMaterials = 48;

    struct Level {
        std::vector<Vertex> vertices;
        std::vector<std::uint32_t> indices;
        // Largest deviation from the full-detail shape, in the holder's space.
        float error = 0;
    };

    std::vector<Level> levels; // [0] is full detail; later ones are coarser
    std::vector<Material> materials;
    QVector3D center; // bounding sphere in the holder's space
    float radius = 0;
    QVector3D low, high; // box around the parts in the holder's space
    int parts = 0;

    // The level to draw when one unit of the holder's space covers
    // `pixelsPerUnit` pixels, so that no deviation exceeds `pixelThreshold`.
    int level(float pixelsPerUnit, float pixelThreshold) const;
};

namespace scene3d {

// Whether the renderer draws this node as part of its holder's merged parts
// (plain, opaque, depth-tested, not turned to the camera).
bool isMergeable(const Scene3DNode& node);

// Merges the mergeable nodes below `holder` (not hidden, in its space) and
// sets `holder.mergedParts`; subtrees equal in every drawn respect share one
// object for as long as any scene holds it. Nothing is set when no node below
// is mergeable.
void mergeStaticParts(Scene3DNode& holder);

// Destroys the nodes below `holder` when its merged parts stand for all of
// them (none hidden, nothing else drawn) and says whether it did. The
// renderer then draws the merged triangles at every detail, and the box of
// the parts takes their place in `boundingBox()`. A large scene lets them go
// this way: a model's parts are dozens of nodes, which the preview does not
// read once they are merged.
bool dropMergedDescendants(Scene3DNode& holder);

} // namespace scene3d

} // namespace rivora
