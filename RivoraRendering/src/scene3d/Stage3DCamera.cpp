/*
 * Keeps the orbit state of a 3D stage view (yaw, pitch, zoom, projection) and turns it into a
 * camera placement. Presets, dragging and zooming edit only that state; the scene does not move
 * until apply() fits its framing points to the viewport and writes the camera node. Labels are
 * rescaled in the same call, so it has to run again after the state or the viewport changes.
 */
#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DScene.h>

#include <algorithm>
#include <cmath>

namespace rivora {

QString Stage3DCamera::rawValue(Viewpoint viewpoint)
{
    switch (viewpoint) {
    case Viewpoint::perspective:
        return QStringLiteral("Perspective");
    case Viewpoint::audience:
        return QStringLiteral("Audience");
    case Viewpoint::overhead:
        return QStringLiteral("Top view");
    }
    return {};
}

std::optional<Stage3DCamera::Viewpoint> Stage3DCamera::viewpointNamed(const QString& rawValue)
{
    for (const Viewpoint v : allViewpoints)
        if (Stage3DCamera::rawValue(v) == rawValue) return v;
    return std::nullopt;
}

void Stage3DCamera::setViewpoint(Viewpoint v, AudienceEdge audience)
{
    viewpoint = v;
    isOrthographic = v == Viewpoint::overhead;
    switch (audience) {
    case AudienceEdge::top:
        yaw = M_PI + 0.3;
        break;
    case AudienceEdge::right:
        yaw = M_PI / 2 + 0.3;
        break;
    case AudienceEdge::bottom:
        yaw = 0.3;
        break;
    case AudienceEdge::left:
        yaw = -M_PI / 2 + 0.3;
        break;
    }
    pitch = 0.6;
    zoom = 1;
    if (v == Viewpoint::audience) {
        // Cancels the 0.3 rad sideways turn, so the audience view faces its edge squarely: bottom
        // ends at yaw 0.
        yaw -= 0.3;
        pitch = 0.2;
    } else if (v == Viewpoint::overhead) {
        yaw = 0;
        // Stopping just short of vertical keeps the view direction from being parallel to the up
        // vector given to look().
        pitch = M_PI / 2 - 0.001;
    }
}

void Stage3DCamera::orbit(double dx, double dy)
{
    viewpoint = std::nullopt;
    yaw -= dx * 0.008;
    pitch = std::min(std::max(pitch + dy * 0.008, 0.12), 1.48);
}

void Stage3DCamera::magnify(double delta)
{
    zoom = std::min(std::max(zoom * std::exp(-delta), minimumZoom), maximumZoom);
}

void Stage3DCamera::apply(Stage3DScene& scene, double aspectRatio, double viewportHeight) const
{
    const QVector3D c = scene.framingCenter();
    const double a = std::max(aspectRatio, 0.1);
    const double t = std::tan(21 * M_PI / 180);
    const double sinYaw = std::sin(yaw), cosYaw = std::cos(yaw);
    const double sinPitch = std::sin(pitch), cosPitch = std::cos(pitch);
    double dist = 1;
    double half = 1;
    for (const QVector3D& p : scene.framingPoints()) {
        const double dx = p.x() - c.x(), dy = p.y() - c.y(), dz = p.z() - c.z();
        const double along = sinYaw * dx + cosYaw * dz;
        const double u = std::abs(cosYaw * dx - sinYaw * dz);
        const double v = std::abs(cosPitch * dy - sinPitch * along);
        const double w = cosPitch * along + sinPitch * dy;
        half = std::max({half, u / a, v});
        // A point w nearer the camera than the centre needs that much extra distance. With v = 1,
        // w = 2 and t ≈ 0.384, the camera must stand about 2 + 2.6 = 4.6 away.
        dist = std::max(dist, w + std::max(u / (a * t), v / t));
    }
    dist *= 1.06;
    half *= 1.08;

    Scene3DNode* cameraNode = scene.camera();
    if (!cameraNode->lens) cameraNode->lens = Scene3DLens{};
    cameraNode->lens->usesOrthographicProjection = isOrthographic;
    cameraNode->lens->orthographicScale = half * zoom;
    const QVector3D direction(float(sinYaw * cosPitch), float(sinPitch), float(cosYaw * cosPitch));
    cameraNode->position = c + float(dist * zoom) * direction;
    cameraNode->look(c, QVector3D(0, 1, 0));

    const QMatrix4x4 toCamera = cameraNode->worldTransform().inverted();
    const double perPoint = 32 / std::max(viewportHeight, 1.0) / 0.19;
    for (Scene3DNode* label : scene.labels()) {
        // Depth is measured with the camera's new transform, so the labels have to come after the
        // placement above.
        const double z = toCamera.map(label->convertPosition(QVector3D(), nullptr)).z();
        const double k = isOrthographic ? half * zoom : std::max(-z, 0.01) * t;
        const float s = float(k * perPoint);
        label->scale = QVector3D(s, s, s);
    }
}

} // namespace rivora
