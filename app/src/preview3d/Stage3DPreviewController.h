#pragma once

// The model object of the 3D preview window: the scene built from the last
// project value, the window's own orbit camera, the marker and grid flags,
// and the selection and hover that the view and the legend share. It never
// edits the document.

#include "preview3d/Stage3DHitTest.h"

#include <RivoraCore/RivoraProject.h>
#include <RivoraRendering/Stage3DCamera.h>
#include <RivoraRendering/Stage3DScene.h>

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvelo {

class Stage3DPreviewController final : public QObject {
    Q_OBJECT

public:
    using Viewpoint = rivora::Stage3DCamera::Viewpoint;

    explicit Stage3DPreviewController(QObject* parent = nullptr);
    ~Stage3DPreviewController() override;

    const QList<rivora::Stage3DScene::LegendEntry>& legend() const { return m_legend; }
    std::optional<QUuid> selectedItem() const { return m_selectedItem; }
    std::optional<QUuid> hoveredItem() const { return m_hoveredItem; }
    // Hover wins over selection wherever one item is singled out.
    std::optional<QUuid> highlightTarget() const { return m_hoveredItem ? m_hoveredItem : m_selectedItem; }
    int fallbackCount() const { return m_fallbackCount; }
    std::optional<Viewpoint> viewpoint() const { return m_viewpoint; }
    rivora::Stage3DScene* model() const { return m_model.get(); }
    // The scene for drawing on another thread, which keeps it while it draws.
    std::shared_ptr<const rivora::Stage3DScene> sharedModel() const { return m_model; }
    rivora::Stage3DCamera& orbit() { return m_orbit; }
    bool labelsVisible() const { return m_labelsVisible; }
    bool gridVisible() const { return m_gridVisible; }

    // The widget that shows the scene; framing and capture use its size.
    void setView(QWidget* view);
    QWidget* view() const { return m_view; }

    // Plots of more items than this are built on the thread pool, the window
    // staying responsive and showing the progress; smaller ones at once.
    static constexpr qsizetype backgroundBuildItems = 200;

    // Rebuilds the scene when the project differs from the scene's project
    // (and from the one being built). A large plot's scene is built in the
    // background and replaces the current one once it is complete; a newer
    // project drops the build of an older one.
    void update(const rivora::RivoraProject& project, const rivora::EmbeddedAssetFiles& embeddedAssets);
    // Whether a scene is being built in the background, and how far it got.
    bool isBuilding() const { return bool(m_build); }
    qsizetype builtItems() const;
    qsizetype buildItems() const;
    void applyCamera();
    void refreshHighlight();
    void setHoveredItem(std::optional<QUuid> id);
    void selectItem(std::optional<QUuid> id);
    void setLabelsVisible(bool visible);
    void setGridVisible(bool visible);
    void chooseViewpoint(Viewpoint viewpoint);
    void resetCamera();
    void zoom(double factor);
    // Orbits by a drag of (dx, dy) points; the view is then a custom one.
    void orbitBy(double dx, double dy);
    // The item under a point of the view; nothing while markers are hidden.
    std::optional<QUuid> itemAt(QPointF point) const;

    // The export image of the current view; throws Stage3DSnapshot::SnapshotError.
    QImage captureImage(bool shareBranding);
    QSizeF captureSize() const;

    // An export image made on the thread pool, with its PNG bytes when they
    // were asked for, or the message of what went wrong.
    struct Captured {
        QImage image;
        QByteArray png;
        QString error;
    };
    // Starts making the export image of the current view on the thread pool;
    // `done` gets it on this thread, unless the controller goes first. Until
    // then the scene is left as it is: a change of the camera, markers, grid
    // or highlight meanwhile is kept and given to the scene, and drawn, once
    // the image is made. A newer project's scene is installed as ever.
    void capture(bool shareBranding, bool encodePNG, std::function<void(Captured)> done);
    // Also while the capture waits for the view's drawing under way, or for
    // another window's full frame (see Stage3DDrawingTurns).
    bool isCapturing() const { return m_capturing != nullptr || m_captureAfterView != nullptr; }
    // Drops the capture asked for: its `done` is never called. One waiting
    // for the view's drawing never starts; one under way stops at the
    // renderer's next piece, the scene kept as it is for it until then. The
    // controller's end drops its capture too.
    void dropCapture();

    // The view draws the scene on another thread, one drawing at a time:
    // while one is under way nothing may change the scene. Changes meanwhile
    // are kept, and given to the scene (and drawn) once the view lets go; the
    // view hears of them at once through displayChanged, so that it can stop
    // what it draws. A capture asked for meanwhile starts then.
    void setHeldByView(bool held);
    bool isHeldByView() const { return m_heldByView; }
    // A view that goes while its drawing is under way lets go of the scene
    // once that drawing ends, without waiting for it.
    void letGoAfter(const QFuture<void>& drawing);

Q_SIGNALS:
    void legendChanged();
    void selectionChanged();
    void hoverChanged();
    void fallbackCountChanged();
    void viewpointChanged();
    void modelChanged();
    // The scene or its camera changed; the view draws again.
    void displayChanged();
    // A background build started or ended (`isBuilding`), or got further.
    void buildingChanged();
    void buildProgressChanged();
    // A capture started or ended (`isCapturing`).
    void capturingChanged();
    // The scene is wanted on this thread at once: the view ends the drawing
    // it has under way (connected directly).
    void sceneWantedNow();

private:
    struct Build;
    void install(std::shared_ptr<rivora::Stage3DScene> scene, std::vector<preview3d::NodeBounds> bounds);
    // Whether a capture draws the scene shown, or the view draws it: nothing
    // may change it then.
    bool isHeldByCapture() const { return m_capturing && m_capturing == m_model; }
    bool isSceneHeld() const { return m_heldByView || isHeldByCapture(); }
    void endCapture();
    // Starts a capture that waited, if any: it waits again when it must.
    void startWaitingCapture();
    // Gives the scene what changed while it was held, once nothing holds it.
    void catchUp();
    void stopBuild();
    void endBuild();
    std::optional<QSizeF> viewSize() const;
    void redisplay();
    // Sets the scene's camera node for the view's size, drawing nothing.
    void frameCamera();
    void setViewpoint(std::optional<Viewpoint> viewpoint);

    QList<rivora::Stage3DScene::LegendEntry> m_legend;
    std::optional<QUuid> m_selectedItem;
    std::optional<QUuid> m_hoveredItem;
    int m_fallbackCount = 0;
    std::optional<Viewpoint> m_viewpoint = Viewpoint::perspective;
    // Shared with a capture that draws it on the thread pool.
    std::shared_ptr<rivora::Stage3DScene> m_model;
    // The scene a capture under way draws, and whether changes wait for it.
    std::shared_ptr<rivora::Stage3DScene> m_capturing;
    bool m_sceneBehind = false;
    bool m_heldByView = false;
    bool m_highlightTaken = false;
    // A capture asked for while the view held the scene or another window
    // had the renderer's turn.
    std::function<void()> m_captureAfterView;
    // Who gets the image of the capture under way, unless it was dropped,
    // and the flag that stops its drawing.
    std::function<void(Captured)> m_captureDone;
    std::shared_ptr<std::atomic<bool>> m_captureStopped;
    // The background build under way, if any.
    std::shared_ptr<Build> m_build;
    QTimer* m_progressTimer = nullptr;
    // Ends a build whose scene was installed, in a turn of the event loop
    // of its own: the window then shows the view in place of the progress,
    // which sets up its drawing. Installing the scene of 20,000 items and
    // that together held the window 90-115 ms.
    QTimer* m_buildEnd = nullptr;
    // The boxes of the items and scenery of `m_model` for hit testing.
    std::vector<preview3d::NodeBounds> m_nodeBounds;
    rivora::Stage3DCamera m_orbit;
    QPointer<QWidget> m_view;
    bool m_labelsVisible = true;
    bool m_gridVisible = false;
};

} // namespace tarvelo
