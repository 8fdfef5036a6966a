#pragma once

// Helpers of the equipment model tests: profiles, node look-ups and the
// check that every primitive of a model has a usable size.

#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace rivora::fixtures {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();

inline StageSymbolProfile equipmentProfile(const QString& family, const QString& variant, double height,
                                           std::optional<double> supportHeight = std::nullopt)
{
    StageSymbolProfile p;
    p.family = family;
    p.variant = variant;
    p.height = height;
    p.width = 600;
    p.depth = 600;
    p.supportHeight = supportHeight;
    return p;
}

// Nodes of the tree below `root` (not `root`) that the predicate accepts,
// depth first in child order.
inline QList<const Scene3DNode*> collectNodes(const Scene3DNode& root,
                                              const std::function<bool(const Scene3DNode&)>& accept)
{
    QList<const Scene3DNode*> found;
    for (const auto& child : root.children()) {
        if (accept(*child)) found.append(child.get());
        found.append(collectNodes(*child, accept));
    }
    return found;
}

inline QList<const Scene3DNode*> shapesOf(const Scene3DNode& root, Scene3DShape shape)
{
    return collectNodes(root,
                        [shape](const Scene3DNode& n) { return n.geometry && n.geometry->shape == shape; });
}

inline QList<const Scene3DNode*> shapesOf(const Scene3DNode& root, Scene3DShape shape, const QColor& color)
{
    return collectNodes(root, [&](const Scene3DNode& n) {
        return n.geometry && n.geometry->shape == shape && !n.geometry->materials.isEmpty() &&
               n.geometry->materials.first()->diffuse == color;
    });
}

inline QList<const Scene3DNode*> namedWithPrefix(const Scene3DNode& root, const QString& prefix)
{
    return collectNodes(root, [&](const Scene3DNode& n) { return n.name.startsWith(prefix); });
}

inline QColor colorOf(const Scene3DNode* node)
{
    return node && node->geometry && !node->geometry->materials.isEmpty()
               ? node->geometry->materials.first()->diffuse
               : QColor();
}

// The centre of a node in the space of the tree's root.
inline QVector3D centreOf(const Scene3DNode* node)
{
    return node->convertPosition(QVector3D(), nullptr);
}

// Every primitive below `root` has finite, non-negative sizes and a finite
// placement; the failures are listed for the message.
inline QStringList unusablePrimitives(const Scene3DNode& root)
{
    QStringList faults;
    auto finite = [](const QVector3D& v) {
        return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
    };
    const auto nodes = collectNodes(root, [](const Scene3DNode&) { return true; });
    for (const Scene3DNode* n : nodes) {
        const QString who = n->name.isEmpty() ? QStringLiteral("(unnamed)") : n->name;
        if (!finite(n->position) || !finite(n->scale) || !std::isfinite(n->orientation.scalar()) ||
            !finite(n->orientation.vector()))
            faults << who + QStringLiteral(": placement");
        if (n->scale.x() < 0 || n->scale.y() < 0 || n->scale.z() < 0)
            faults << who + QStringLiteral(": scale");
        if (!n->geometry) continue;
        const Scene3DGeometry& g = *n->geometry;
        for (const float size : {g.width, g.height, g.length, g.chamferRadius, g.radius, g.topRadius,
                                 g.bottomRadius, g.pipeRadius})
            if (!std::isfinite(size) || size < 0) {
                faults << who + QStringLiteral(": size ") + QString::number(size);
                break;
            }
        if (g.materials.size() != 1) faults << who + QStringLiteral(": materials");
    }
    return faults;
}

} // namespace rivora::fixtures
