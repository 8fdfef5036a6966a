// Curved outlines drawn in metres keep their curves, and mirrored models
// are lit like the originals.

#include "ModelContactSheet.h"
#include "scene3d/Scene3DMeshes.h"

#include <cmath>

namespace rivora {
namespace {

using namespace fixtures;

TEST(Scene3DMeshCurves, CurvedOutlinesInMetresStayWithinAMillimetreOfTheirCurve)
{
    // A circle of radius 0.1 from four cubic arcs.
    constexpr double r = 0.1;
    constexpr double k = 0.5522847498 * r;
    QPainterPath circle;
    circle.moveTo(r, 0);
    circle.cubicTo(r, k, k, r, 0, r);
    circle.cubicTo(-k, r, -r, k, -r, 0);
    circle.cubicTo(-r, -k, -k, -r, 0, -r);
    circle.cubicTo(k, -r, r, -k, r, 0);
    circle.closeSubpath();
    const scene3d::Mesh mesh = scene3d::buildMesh(*Scene3DGeometry::makeExtrusion(circle, 0.02f, nullptr));

    std::vector<double> angles;
    for (const scene3d::MeshVertex& v : mesh.vertices) {
        if (v.normal[2] < 0.99f) continue; // front face only
        const double radius = std::hypot(v.position[0], v.position[1]);
        EXPECT_NEAR(radius, r, 1e-4);
        angles.push_back(std::atan2(v.position[1], v.position[0]));
    }
    std::sort(angles.begin(), angles.end());
    angles.erase(std::unique(angles.begin(), angles.end(), [](double a, double b) { return b - a < 1e-9; }),
                 angles.end());
    ASSERT_GT(angles.size(), 16u);
    angles.push_back(angles.front() + 2 * M_PI);
    // A chord of angle a lies r (1 - cos(a/2)) inside the circle at most.
    for (size_t i = 0; i + 1 < angles.size(); ++i)
        EXPECT_LE(r * (1 - std::cos((angles[i + 1] - angles[i]) / 2)), 0.001) << i;
}

TEST(GLScene3DMirroring, MirroredModelsAreLitLikeTheirOriginals)
{
    TARVELO_REQUIRE_OPENGL_OR_SKIP(Stage3DSnapshot::isRenderingAvailable());
    const auto boxCell = [](float xScale) {
        ContactSheetCell cell;
        cell.caption = xScale < 0 ? QStringLiteral("mirrored") : QStringLiteral("original");
        cell.build = [xScale](Stage3DModels& kit, Scene3DNode* node) -> std::optional<double> {
            node->scale = QVector3D(xScale, 1, 1);
            kit.addBox(node, kit.shell, 0.6, 0.6, 0.6, 0, 0.3, 0);
            return 0.6;
        };
        return cell;
    };
    const QImage sheet = drawModelContactSheet(
        QStringLiteral("Mirroring"), {ContactSheetRow{QStringLiteral("box"), {boxCell(1), boxCell(-1)}}});
    ASSERT_FALSE(sheet.isNull());
    writeContactSheet(sheet, QStringLiteral("scene3d-mirroring.png"));
    // The same pixels of both cells: the box's top, front and right faces.
    const int top = 44;
    for (const QPoint p : {QPoint(140, 90), QPoint(120, 170), QPoint(175, 150)}) {
        const QColor a = sheet.pixelColor(200 + p.x(), top + p.y());
        const QColor b = sheet.pixelColor(200 + 280 + p.x(), top + p.y());
        EXPECT_NEAR(a.red(), b.red(), 3) << p.x() << "," << p.y();
        EXPECT_NEAR(a.green(), b.green(), 3) << p.x() << "," << p.y();
        EXPECT_NEAR(a.blue(), b.blue(), 3) << p.x() << "," << p.y();
        EXPECT_LT(a.lightness(), 220) << "not the box " << p.x() << "," << p.y();
    }
}

} // namespace
} // namespace rivora
