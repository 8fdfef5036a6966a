/*
 * Builds the parts of stage models as child nodes made from simple shapes. Each shape function
 * fills in a Scene3DGeometry description and passes it to cachedGeometry, which keeps one shared
 * geometry per description and colour, with the material that material() keeps for that colour.
 * Stands, wheels, frames and yokes are assembled from those shapes. The caches fill on use and
 * have no lock, so one Stage3DModels must not be used by two threads at once.
 */
#include <RivoraRendering/Stage3DModels.h>

#include <QPainter>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace rivora {

namespace {

QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white), 1);
}

// The key packs 16 bits per channel, alpha included, so colours that differ only in opacity get
// separate materials and geometries.
quint64 colorKey(const QColor& color)
{
    return quint64(color.toRgb().rgba64());
}

// A new child of `parent` showing `geometry` at `at` in the parent's space.
Scene3DNode* addNode(Scene3DNode* parent, std::shared_ptr<Scene3DGeometry> geometry, const QVector3D& at)
{
    Scene3DNode* node = parent->addChild();
    node->geometry = std::move(geometry);
    node->position = at;
    return node;
}

} // namespace

Stage3DModels::Stage3DModels()
    : charcoal(QColor::fromRgbF(0.105f, 0.12f, 0.14f, 1)), black(grey(0.055)),
      chrome(QColor::fromRgbF(0.62f, 0.67f, 0.70f, 1)), ivory(QColor::fromRgbF(0.91f, 0.91f, 0.86f, 1)),
      shell(QColor::fromRgbF(0.23f, 0.38f, 0.39f, 1)), wood(QColor::fromRgbF(0.56f, 0.31f, 0.13f, 1)),
      bronze(QColor::fromRgbF(0.71f, 0.50f, 0.20f, 1))
{
}

// One material per colour, made on first request and then shared, so a change to it shows on every
// part of that colour. The finish follows from the colour alone: chrome and bronze get the strong
// specular, and only chrome the higher shininess.
Scene3DMaterialRef Stage3DModels::material(const QColor& color)
{
    const quint64 key = colorKey(color);
    if (const auto it = m_materials.constFind(key); it != m_materials.constEnd()) return *it;
    auto m = std::make_shared<Scene3DMaterial>();
    m->diffuse = color;
    m->lighting = Scene3DLighting::blinn;
    m->doubleSided = true;
    const bool shiny = key == colorKey(chrome) || key == colorKey(bronze);
    m->specular = grey(shiny ? 0.7 : 0.12);
    m->shininess = key == colorKey(chrome) ? 0.65 : 0.22;
    m_materials.insert(key, m);
    return m;
}

// Made once and then shared. The 128-pixel square holds 16 rows of 16 dots, 8 pixels apart, with
// odd rows moved 3 pixels; the last dot of such a row ends at 120 + 3 + 4 = 127, still inside the
// image.
Scene3DMaterialRef Stage3DModels::grille()
{
    if (m_grille) return m_grille;
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(grey(0.16));
    {
        // The inner block ends the painter before the image is copied into the material. If
        // painting cannot start, the material is made without dots.
        QPainter painter(&image);
        if (painter.isActive()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(grey(0.055));
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i)
                    painter.drawEllipse(QRectF(8 * i + (j % 2 ? 3 : 0), 8 * j, 4, 4));
        }
    }
    m_grille = std::make_shared<Scene3DMaterial>();
    m_grille->diffuseImage = image;
    m_grille->lighting = Scene3DLighting::blinn;
    m_grille->specular = grey(0.2);
    m_grille->shininess = 0.16;
    m_grille->doubleSided = true;
    return m_grille;
}

QPainterPath Stage3DModels::polygonPath(const QList<QPointF>& points)
{
    QPainterPath path;
    if (points.isEmpty()) return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.closeSubpath();
    return path;
}

// Nodes with the same description and colour share one geometry, so editing it through one node
// changes the others. What differs between nodes belongs in their position, orientation or scale.
std::shared_ptr<Scene3DGeometry> Stage3DModels::cachedGeometry(const Scene3DGeometry& description,
                                                               const QColor& color)
{
    QString key = description.meshKey();
    key += QLatin1Char('#');
    key += QString::number(colorKey(color), 16);
    auto& slot = m_geometries[key];
    if (!slot) {
        slot = std::make_shared<Scene3DGeometry>(description);
        // material() inserts into m_materials, not m_geometries, so the reference `slot` stays
        // valid during this call.
        slot->materials = {material(color)};
    }
    return slot;
}

Scene3DNode* Stage3DModels::addBox(Scene3DNode* parent, const QColor& color, double width, double height,
                                   double length, double x, double y, double z, double maxChamfer)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::box;
    g.width = float(width);
    g.height = float(height);
    g.length = float(length);
    // The chamfer is a third of the shortest side but at most maxChamfer, which keeps bevels from
    // meeting on thin parts: a 0.012 rail with a limit of 0.003 gets min(0.004, 0.003) = 0.003.
    g.chamferRadius = float(std::min(std::min({width, height, length}) / 3, maxChamfer));
    g.chamferSegments = 2;
    return addNode(parent, cachedGeometry(g, color), QVector3D(float(x), float(y), float(z)));
}

// The cylinder is made upright with the distance from p to q as its height, moved to their
// midpoint, and turned from +Y to their direction.
Scene3DNode* Stage3DModels::addTube(Scene3DNode* parent, const QColor& color, const QVector3D& p,
                                    const QVector3D& q, double radius)
{
    const QVector3D d = q - p;
    // Coinciding points have no direction; the negated test also catches NaN. The caller then gets
    // null and no node is added.
    if (!(d.lengthSquared() > 0)) return nullptr;
    Scene3DGeometry g;
    g.shape = Scene3DShape::cylinder;
    g.radius = float(radius);
    g.height = d.length();
    g.radialSegments = 24;
    Scene3DNode* node = addNode(parent, cachedGeometry(g, color), (p + q) / 2);
    node->orientation = QQuaternion::rotationTo(QVector3D(0, 1, 0), d.normalized());
    return node;
}

Scene3DNode* Stage3DModels::addCylinder(Scene3DNode* parent, const QColor& color, double radius,
                                        double height, const QVector3D& at)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::cylinder;
    g.radius = float(radius);
    g.height = float(height);
    return addNode(parent, cachedGeometry(g, color), at);
}

Scene3DNode* Stage3DModels::addCone(Scene3DNode* parent, const QColor& color, double topRadius,
                                    double bottomRadius, double height, const QVector3D& at)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::cone;
    g.topRadius = float(topRadius);
    g.bottomRadius = float(bottomRadius);
    g.height = float(height);
    return addNode(parent, cachedGeometry(g, color), at);
}

Scene3DNode* Stage3DModels::addSphere(Scene3DNode* parent, const QColor& color, double radius,
                                      const QVector3D& at)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::sphere;
    g.radius = float(radius);
    return addNode(parent, cachedGeometry(g, color), at);
}

Scene3DNode* Stage3DModels::addTorus(Scene3DNode* parent, const QColor& color, double ringRadius,
                                     double pipeRadius, const QVector3D& at, int pipeSegments,
                                     int ringSegments)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::torus;
    g.radius = float(ringRadius);
    g.pipeRadius = float(pipeRadius);
    g.radialSegments = ringSegments;
    g.pipeSegments = pipeSegments;
    return addNode(parent, cachedGeometry(g, color), at);
}

Scene3DNode* Stage3DModels::addExtrusion(Scene3DNode* parent, const QColor& color,
                                         const QPainterPath& outline, double depth, double chamfer)
{
    Scene3DGeometry g;
    g.shape = Scene3DShape::extrusion;
    g.outline = outline;
    g.length = float(depth);
    g.chamferRadius = float(chamfer);
    return addNode(parent, cachedGeometry(g, color), QVector3D());
}

// The legs stand a third of a turn apart, the first toward +z. With a spread of 0.4 the second
// foot lies at x + 0.346, z - 0.2. The pads are 0.028 high and centred at 0.014, so the stand
// rests on y = 0.
void Stage3DModels::addTripodStand(Scene3DNode* parent, float x, float z, float height, float legSpread)
{
    addTube(parent, chrome, QVector3D(x, 0.04f, z), QVector3D(x, height, z), 0.012);
    for (const float a : {0.0f, 2.094f, 4.189f}) {
        const float fx = x + legSpread * std::sin(a);
        const float fz = z + legSpread * std::cos(a);
        addTube(parent, chrome, QVector3D(x, 0.22f, z), QVector3D(fx, 0.025f, fz), 0.014);
        addBox(parent, black, 0.045, 0.028, 0.045, fx, 0.014, fz, 0.028 / 3);
    }
}

// Wheel radius and centre height are both 0.055, so the wheels touch y = 0; the quarter turn about
// Z lays their axis along X. The hub is 0.005 longer than the wheel and so shows on both sides.
// The housings end at 0.11 + 0.0325 = 0.1425.
void Stage3DModels::addCasterWheels(Scene3DNode* parent, double x, double z)
{
    constexpr float quarterTurn = float(M_PI / 2);
    for (const double cx : {-x, x}) {
        for (const double cz : {-z, z}) {
            addBox(parent, chrome, 0.055, 0.065, 0.055, cx, 0.11, cz, 0.012);
            const QVector3D at(float(cx), 0.055f, float(cz));
            addCylinder(parent, black, 0.055, 0.035, at)->setEulerAngles(0, 0, quarterTurn);
            addCylinder(parent, chrome, 0.015, 0.04, at)->setEulerAngles(0, 0, quarterTurn);
        }
    }
}

// The bars are centred on the edges of the rectangle, so the frame reaches 0.006 beyond it on each
// side.
void Stage3DModels::addRailFrame(Scene3DNode* parent, std::optional<QColor> color, double y, double width,
                                 double depth)
{
    const QColor c = color.value_or(chrome);
    addBox(parent, c, 0.012, 0.012, depth, -width / 2, y, 0, 0.003);
    addBox(parent, c, 0.012, 0.012, depth, width / 2, y, 0, 0.003);
    addBox(parent, c, width, 0.012, 0.012, 0, y, -depth / 2, 0.003);
    addBox(parent, c, width, 0.012, 0.012, 0, y, depth / 2, 0.003);
}

void Stage3DModels::addNeckYoke(Scene3DNode* parent, double x, double y, double z, double width)
{
    const float fy = float(y);
    const float fz = float(z);
    addTube(parent, black, QVector3D(float(x - width / 2), fy, fz), QVector3D(float(x + width / 2), fy, fz),
            0.022);
    for (const double end : {x - width / 2, x + width / 2})
        addTube(parent, black, QVector3D(float(end), fy, fz), QVector3D(float(end), fy + 0.055f, fz + 0.1f),
                0.024);
}

// Takes the part before the last: "a.b.c" gives "b". Empty parts are dropped first, so "a..c"
// gives "a"; fewer than two parts give an empty string.
QString Stage3DModels::assetSlug(const QString& assetID)
{
    const QStringList parts = assetID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return parts.size() < 2 ? QString() : parts[parts.size() - 2];
}

} // namespace rivora
