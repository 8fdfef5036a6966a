#pragma once

// Small helpers shared by the instrument model builders of the traditional
// and bowed strings, harps, winds, percussion, electronics and DJ families.

#include <RivoraRendering/Scene3DNode.h>

#include <QString>

#include <cmath>

namespace rivora::instrumentparts {

inline constexpr double pi = M_PI;

// A point given in doubles, as the builders write their coordinates.
inline QVector3D v(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

// Names `node` and hands it back, so a part can be made and named in one go.
inline Scene3DNode* named(Scene3DNode* node, const QString& name)
{
    if (node) node->name = name;
    return node;
}

// `prefix` followed by the index in plain decimal.
inline QString indexed(const QString& prefix, qint64 index)
{
    return prefix + QString::number(index);
}

// Turns a part a quarter turn about x, so an upright disc faces +z.
inline Scene3DNode* facingFront(Scene3DNode* node)
{
    node->setEulerAngles(float(pi / 2), 0, 0);
    return node;
}

} // namespace rivora::instrumentparts
