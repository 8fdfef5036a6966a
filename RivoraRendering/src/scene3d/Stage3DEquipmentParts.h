#pragma once

// Small helpers of the equipment model builders.

#include <QVector3D>

namespace rivora::equipment {

// A model-space point from double-precision coordinates; rods and parts are
// placed in single precision.
inline QVector3D at(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

} // namespace rivora::equipment
