// Parts of the instrument models that the kit's shape helpers do not make.

#include <RivoraRendering/Stage3DModels.h>

namespace rivora {

// The geometry is taken by value, so clearing its materials leaves the caller's copy intact, and
// the colour passed here goes to the cache with it. The new node has no name; callers that need
// one set it on the result.
Scene3DNode* Stage3DModels::addShapedPart(Scene3DNode* parent, Scene3DGeometry geometry, const QColor& color,
                                          const QVector3D& at)
{
    geometry.materials.clear();
    Scene3DNode* node = parent->addChild();
    node->geometry = cachedGeometry(geometry, color);
    node->position = at;
    return node;
}

Scene3DNode* Stage3DModels::addRingPart(Scene3DNode* parent, const QColor& color, double ringRadius,
                                        double pipeRadius, const QVector3D& at)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::torus;
    g.radius = float(ringRadius);
    g.pipeRadius = float(pipeRadius);
    g.radialSegments = 32;
    g.pipeSegments = 6;
    // Only the position is set, so a caller wanting the ring turned must rotate the returned node.
    return addShapedPart(parent, g, color, at);
}

} // namespace rivora
