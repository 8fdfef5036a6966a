#pragma once

// Small helpers of the equipment model builders.

#include <RivoraRendering/Stage3DModels.h>

#include <QLatin1String>
#include <QString>
#include <QVector3D>

namespace rivora::equipment {

// A model-space point from double-precision coordinates; rods and parts are
// placed in single precision.
inline QVector3D at(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

// The lowest height the staging models are built at.
inline constexpr double lowestStagingHeight = 0.02;

// A sphere of radius 0.5 stretched to `size` (width, height, depth).
inline Scene3DNode* addEllipsoid(Stage3DModels& kit, Scene3DNode* parent, const QColor& color,
                                 const QVector3D& size, const QVector3D& centre)
{
    Scene3DNode* node = kit.addSphere(parent, color, 0.5, centre);
    node->scale = size;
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
