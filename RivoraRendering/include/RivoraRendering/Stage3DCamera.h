#pragma once

// The orbit camera of the 3D preview: yaw, pitch and zoom around the
// scene's framing centre, viewpoint presets per audience side, and the
// placement of the scene's camera node so that the whole stage is in view.

#include <RivoraCore/StageDefinition.h>

#include <QString>

#include <array>
#include <optional>

namespace rivora {

class Stage3DScene;

class Stage3DCamera final {
public:
    enum class Viewpoint { perspective, audience, overhead };

    static constexpr std::array<Viewpoint, 3> allViewpoints{Viewpoint::perspective, Viewpoint::audience,
                                                            Viewpoint::overhead};
    // "Perspective", "Audience", "Top view".
    static QString rawValue(Viewpoint viewpoint);
    static std::optional<Viewpoint> viewpointNamed(const QString& rawValue);

    double yaw = 0;      // radians about the vertical; 0 looks from the plan's bottom edge
    double pitch = 0.65; // radians above the deck plane
    double zoom = 1;     // distance and orthographic scale factor, 0.4 … 4
    std::optional<Viewpoint> viewpoint = Viewpoint::perspective; // the last preset; none after orbiting
    bool isOrthographic = false;

    void setViewpoint(Viewpoint viewpoint, AudienceEdge audience);
    void reset(AudienceEdge audience) { setViewpoint(Viewpoint::perspective, audience); }
    // Drag deltas in view points.
    void orbit(double dx, double dy);
    // A magnification gesture's delta.
    void magnify(double delta);
    // Places the scene's camera node for a view of this aspect ratio (width
    // over height) and height in points, and sizes the marker labels.
    void apply(Stage3DScene& scene, double aspectRatio, double viewportHeight) const;

    static constexpr double minimumZoom = 0.4;
    static constexpr double maximumZoom = 4;
};

} // namespace rivora
