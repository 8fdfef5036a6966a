#pragma once

// Helpers of the equipment model tests: profiles, node look-ups and the
// check that every primitive of a model has a usable size.

#include "EquipmentModelCases.h"
#include "Scene3DFixtures.h"

#include <RivoraRendering/Stage3DModels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace rivora::fixtures {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();

// A profile of family "equipment." + `family` on a 600 mm square footprint.
inline StageSymbolProfile profileAt(const QString& family, const QString& variant, double height,
                                    std::optional<double> supportHeight = std::nullopt)
{
    return equipmentProfile(family, variant, 600, 600, height, 0, 0, 0, supportHeight);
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

} // namespace rivora::fixtures
