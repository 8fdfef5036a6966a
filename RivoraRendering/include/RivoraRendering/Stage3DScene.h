#pragma once

// The 3D scene of one project: deck, hidden grid, every item of the visible
// layers at its elevation with a procedural model or a schematic tile,
// numbered markers, the audience label and strip, a camera and three lights.
// Built once per project value; afterwards only the highlight, the grid and
// the markers change.

#include <RivoraCore/RivoraProject.h>
#include <RivoraRendering/Scene3DNode.h>
#include <RivoraRendering/Stage3DModels.h>

#include <QHash>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rivora {

namespace scene3d {
class SupportIndex;
}

class Stage3DScene final {
public:
    // One numbered line of the equipment legend.
    struct LegendEntry {
        QUuid id;
        int number = 0; // 1-based position among all of the project's items
        QString title;
        bool schematic = false;

        const QUuid& identifier() const { return id; }
        QString text() const;
        bool operator==(const LegendEntry&) const = default;
    };

    static const QString assumptions;
    static const QString elevationNote;

    // Told, from the thread that builds the scene, how many of the `total`
    // visible items are built so far; answering false stops the build.
    using Progress = std::function<bool(qsizetype built, qsizetype total)>;

    // Builds the whole scene. `embeddedAssets` maps a manifest entry's file
    // name to the image bytes. Never fails. The node tree is plain values, so
    // a scene may be built on any thread and handed to another.
    Stage3DScene(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets);
    // The same, reporting its progress after each item. A build that
    // `progress` stopped leaves a scene that is not complete and is only to
    // be thrown away.
    Stage3DScene(const RivoraProject& project, const EmbeddedAssetFiles& embeddedAssets,
                 const Progress& progress);
    Stage3DScene(const Stage3DScene&) = delete;
    Stage3DScene& operator=(const Stage3DScene&) = delete;
    ~Stage3DScene();

    // The root of the node tree and its background colour.
    Scene3DNode& root() { return *m_root; }
    const Scene3DNode& root() const { return *m_root; }
    QColor background() const { return m_background; }
    // The camera node; placed only by Stage3DCamera.
    Scene3DNode* camera() const { return m_camera; }

    // False when the build was stopped part-way.
    bool isComplete() const { return m_complete; }
    int fallbackCount() const { return m_fallbackCount; }
    const QHash<QUuid, Scene3DNode*>& itemNodes() const { return m_itemNodes; }
    const QList<Scene3DNode*>& labels() const { return m_labels; }
    const QList<LegendEntry>& legend() const { return m_legend; }
    bool labelsVisible() const { return m_labelsVisible; }
    std::optional<QUuid> highlightedItem() const { return m_highlightedItem; }
    // The ring drawn around the highlighted item, if any.
    const Scene3DNode* highlightRing() const { return m_highlightRing; }
    const RivoraProject& project() const { return m_project; }

    double framingRadius() const { return m_framingRadius; }
    QVector3D framingCenter() const { return m_framingCenter; }
    std::pair<QVector3D, QVector3D> framingBounds() const { return m_framingBounds; }
    const QList<QVector3D>& framingPoints() const { return m_framingPoints; }

    // Rings an item (nothing clears the ring).
    void highlight(std::optional<QUuid> id);
    void showGrid(bool visible);
    void showLabels(bool visible);
    // The item a node (a model part, tile, marker or ring) belongs to.
    std::optional<QUuid> itemID(const Scene3DNode* node) const;

    // --- Elevation and supports (also used by the inspector) ---

    static bool isRiser(const PlotItem& item);
    // Metres: a usable riserHeightMillimeters, else the catalogue support
    // height, else 0.4.
    static double riserHeight(const PlotItem& item);
    static std::optional<double> supportSurfaceHeight(const PlotItem& item);
    static std::optional<double> supportSurfaceHeight(const PlotItem& item, const StagePoint& point);
    // The highest riser surface under the item's centre.
    static double elevation(const PlotItem& item, const QList<PlotItem>& risers);
    static bool hasValidExplicitSupport(const PlotItem& item, const QList<PlotItem>& items);
    static double placementElevation(const PlotItem& item, const QList<PlotItem>& items);
    // Caps in metres of a model's width and depth.
    static std::pair<double, double> modelFootprintLimit(const QString& assetID);
    static bool shouldUseMountedModel(const PlotItem& item, const QList<PlotItem>& items);
    // Drops a device model onto the support it stands on and removes its own
    // floor stand; returns how far the device was raised, or nothing.
    static std::optional<double> mountDevice(Scene3DNode* modelNode);

    // A camera-facing text plate of the given height (metres).
    static std::unique_ptr<Scene3DNode> makeTextLabelNode(const QString& text, const QColor& color,
                                                          double height);
    // The same plate for a number, laid out of a plate and digit pictures
    // that every number label shares. It holds a few bytes instead of a
    // picture, but draws a few more pixels.
    static std::unique_ptr<Scene3DNode> makeNumberLabelNode(int number, const QColor& color, double height);
    // From this many items on, markers are number labels of shared pictures:
    // one picture each would take hundreds of megabytes in a large plot.
    static constexpr qsizetype sharedMarkerPicturesFrom = 1000;
    // From this many items on, a model whose parts are merged whole keeps
    // only the merged triangles, not the parts' nodes: dozens of nodes for
    // each item, which no frame of the preview reads.
    static constexpr qsizetype mergedPartsOnlyFrom = 1000;

    // Items of a large plot are built in ranges of about this many, at most
    // this many ranges, on several threads.
    static constexpr qsizetype itemsPerBuildRange = 500;
    static constexpr qsizetype maximumBuildRanges = 16;

private:
    struct BuiltModel;
    struct Tiles;
    BuiltModel buildModel(const PlotItem& item, const scene3d::SupportIndex& supports, Stage3DModels& kit,
                          Tiles& tiles, const EmbeddedAssetFiles& embeddedAssets, bool keepParts) const;

    std::unique_ptr<Scene3DNode> m_root;
    Scene3DNode* m_camera = nullptr;
    QColor m_background;
    bool m_complete = false;
    int m_fallbackCount = 0;
    QHash<QUuid, Scene3DNode*> m_itemNodes;
    QList<Scene3DNode*> m_labels;
    QList<LegendEntry> m_legend;
    bool m_labelsVisible = true;
    std::optional<QUuid> m_highlightedItem;
    Scene3DNode* m_highlightRing = nullptr;
    RivoraProject m_project;
    double m_framingRadius = 1;
    QVector3D m_framingCenter;
    std::pair<QVector3D, QVector3D> m_framingBounds;
    QList<QVector3D> m_framingPoints;
    QColor m_dark;
    QColor m_teal;
    std::unique_ptr<Stage3DModels> m_models;
    std::vector<std::unique_ptr<Stage3DModels>> m_rangeModels; // of the item ranges after the first
    Scene3DNode* m_grid = nullptr;
};

} // namespace rivora
