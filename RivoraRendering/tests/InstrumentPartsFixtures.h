#pragma once

// Helpers of the family model tests: building one family into a fresh model
// node and reading its parts back (names, shapes, colours, rod ends).

#include <RivoraRendering/Stage3DModels.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace rivora::fixtures {

inline std::unique_ptr<Scene3DNode> modelNode()
{
    return std::make_unique<Scene3DNode>(QStringLiteral("instrument.test"));
}

inline StageSymbolProfile familyProfile(const QString& variant, qint64 strings = 0, qint64 count = 0)
{
    StageSymbolProfile p;
    p.variant = variant;
    p.strings = strings;
    p.count = count;
    p.height = 1;
    return p;
}

// Every node below `root` that has geometry and matches.
inline QList<const Scene3DNode*> partsWhere(const Scene3DNode& root,
                                            const std::function<bool(const Scene3DNode&)>& match)
{
    QList<const Scene3DNode*> found;
    for (const auto& child : root.children()) {
        if (child->geometry && match(*child)) found.append(child.get());
        found += partsWhere(*child, match);
    }
    return found;
}

inline int countNamed(const Scene3DNode& root, const QString& name)
{
    return int(root.childNodes(name).size());
}

inline const Scene3DGeometry& geometryOf(const Scene3DNode* node)
{
    static const Scene3DGeometry none;
    return node && node->geometry ? *node->geometry : none;
}

inline QColor colourOf(const Scene3DNode* node)
{
    const Scene3DGeometry& g = geometryOf(node);
    return g.materials.isEmpty() ? QColor() : g.materials.front()->diffuse;
}

inline bool isBox(const Scene3DNode& n, float w, float h, float l)
{
    const Scene3DGeometry& g = *n.geometry;
    return g.shape == Scene3DShape::box && qFuzzyCompare(g.width, w) && qFuzzyCompare(g.height, h) &&
           qFuzzyCompare(g.length, l);
}

// Cylinders (rods included) of the radius below `root`.
inline QList<const Scene3DNode*> cylindersOfRadius(const Scene3DNode& root, float radius)
{
    return partsWhere(root, [radius](const Scene3DNode& p) {
        return p.geometry->shape == Scene3DShape::cylinder && qFuzzyCompare(p.geometry->radius, radius);
    });
}

// Boxes of the size below `root`.
inline QList<const Scene3DNode*> boxesOfSize(const Scene3DNode& root, float w, float h, float l)
{
    return partsWhere(root, [=](const Scene3DNode& p) { return isBox(p, w, h, l); });
}

// The two end points of a rod, in the space of the rod's parent.
inline std::pair<QVector3D, QVector3D> rodEnds(const Scene3DNode* rod)
{
    const QVector3D half = rod->orientation.rotatedVector(QVector3D(0, geometryOf(rod).height / 2, 0));
    return {rod->position - half, rod->position + half};
}

inline bool near3(const QVector3D& a, const QVector3D& b, float tolerance = 1e-4f)
{
    return (a - b).length() <= tolerance;
}

} // namespace rivora::fixtures
