#pragma once

// Small helpers shared by the stand, accessory, furniture, person,
// amplifier, staging and device models.

#include <RivoraRendering/Stage3DModels.h>

#include <QLatin1String>
#include <QString>
#include <QVector3D>

#include <algorithm>
#include <cmath>

namespace rivora::equipment {

inline QVector3D point(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

// The lowest height the staging models are built at.
inline constexpr double lowestStagingHeight = 0.02;

// `value` when it is a finite number of at least `floor`, else `floor`:
// a missing (NaN) or infinite height never reaches a primitive.
inline double atLeast(double value, double floor)
{
    return std::isfinite(value) ? std::max(value, floor) : floor;
}

// A rod of `radius` from `from` to `to`; nothing when the two coincide.
inline void addRod(Stage3DModels& kit, Scene3DNode* parent, const QColor& color, const QVector3D& from,
                   const QVector3D& to, double radius)
{
    kit.addTube(parent, color, from, to, radius);
}

// A sphere of radius 0.5 stretched to `size` (width, height, depth).
inline Scene3DNode* addEllipsoid(Stage3DModels& kit, Scene3DNode* parent, const QColor& color,
                                 const QVector3D& size, const QVector3D& at)
{
    Scene3DNode* node = kit.addSphere(parent, color, 0.5, at);
    node->scale = size;
    return node;
}

// A cylinder of radius 0.5 and height 1 stretched by `scale`, then turned so
// that its axis points to the front (+z).
inline Scene3DNode* addFrontDisc(Stage3DModels& kit, Scene3DNode* parent, const QColor& color,
                                 const QVector3D& scale, const QVector3D& at)
{
    Scene3DNode* node = kit.addCylinder(parent, color, 0.5, 1, at);
    node->scale = scale;
    node->setEulerAngles(float(M_PI / 2), 0, 0);
    return node;
}

// The lower-cased variant of a profile and its substring tests.
class VariantWords {
public:
    explicit VariantWords(const QString& variant) : m_text(variant.toLower()) {}
    bool has(const char* word) const { return m_text.contains(QLatin1String(word)); }
    bool is(const char* word) const { return m_text == QLatin1String(word); }
    bool startsWith(const char* word) const { return m_text.startsWith(QLatin1String(word)); }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace rivora::equipment
