#include "preview3d/Stage3DPreviewController.h"

#include "preview3d/Stage3DHitTest.h"
#include "preview3d/Stage3DPreviewRules.h"

#include <RivoraRendering/Stage3DSnapshot.h>

#include <algorithm>

namespace tarvelo {

using rivora::Stage3DScene;
using rivora::Stage3DSnapshot::SnapshotError;

Stage3DPreviewController::Stage3DPreviewController(QObject* parent) : QObject(parent) {}

Stage3DPreviewController::~Stage3DPreviewController() = default;

void Stage3DPreviewController::setView(QWidget* view)
{
    m_view = view;
}

void Stage3DPreviewController::update(const rivora::RivoraProject& project,
                                      const rivora::EmbeddedAssetFiles& embeddedAssets)
{
    if (m_model && m_model->project() == project) return;
    const bool firstBuild = !m_model;
    m_model = std::make_unique<Stage3DScene>(project, embeddedAssets);
    m_itemBounds = preview3d::itemBounds(*m_model);
    m_model->showLabels(m_labelsVisible);
    m_model->showGrid(m_gridVisible);
    m_fallbackCount = m_model->fallbackCount();
    Q_EMIT fallbackCountChanged();
    m_legend = m_model->legend();
    Q_EMIT legendChanged();
    if (m_selectedItem && std::none_of(m_legend.cbegin(), m_legend.cend(),
                                       [this](const auto& entry) { return entry.id == *m_selectedItem; })) {
        m_selectedItem.reset();
        Q_EMIT selectionChanged();
    }
    if (m_hoveredItem) {
        m_hoveredItem.reset();
        Q_EMIT hoverChanged();
    }
    refreshHighlight();
    if (firstBuild) m_orbit.setViewpoint(Viewpoint::perspective, project.stage.audienceEdge);
    Q_EMIT modelChanged();
    applyCamera();
}

std::optional<QSizeF> Stage3DPreviewController::viewSize() const
{
    if (!m_view) return std::nullopt;
    return QSizeF(m_view->size());
}

void Stage3DPreviewController::redisplay()
{
    Q_EMIT displayChanged();
    if (m_view) m_view->update();
}

void Stage3DPreviewController::applyCamera()
{
    if (!m_model) return;
    const QSizeF size = preview3d::framingSize(viewSize());
    m_orbit.apply(*m_model, preview3d::aspectRatio(size), size.height());
    redisplay();
}

void Stage3DPreviewController::refreshHighlight()
{
    if (m_model) m_model->highlight(highlightTarget());
    redisplay();
}

void Stage3DPreviewController::setHoveredItem(std::optional<QUuid> id)
{
    if (id == m_hoveredItem) return;
    m_hoveredItem = id;
    Q_EMIT hoverChanged();
    refreshHighlight();
}

void Stage3DPreviewController::selectItem(std::optional<QUuid> id)
{
    m_selectedItem = id;
    Q_EMIT selectionChanged();
    refreshHighlight();
}

void Stage3DPreviewController::setLabelsVisible(bool visible)
{
    m_labelsVisible = visible;
    if (!visible) {
        m_selectedItem.reset();
        m_hoveredItem.reset();
        Q_EMIT selectionChanged();
        Q_EMIT hoverChanged();
    }
    if (m_model) m_model->showLabels(visible);
    redisplay();
}

void Stage3DPreviewController::setGridVisible(bool visible)
{
    m_gridVisible = visible;
    if (m_model) m_model->showGrid(visible);
    redisplay();
}

void Stage3DPreviewController::setViewpoint(std::optional<Viewpoint> viewpoint)
{
    m_viewpoint = viewpoint;
    Q_EMIT viewpointChanged();
}

void Stage3DPreviewController::chooseViewpoint(Viewpoint viewpoint)
{
    if (!m_model) return;
    m_orbit.setViewpoint(viewpoint, m_model->project().stage.audienceEdge);
    setViewpoint(viewpoint);
    applyCamera();
}

void Stage3DPreviewController::resetCamera()
{
    chooseViewpoint(Viewpoint::perspective);
}

void Stage3DPreviewController::zoom(double factor)
{
    m_orbit.zoom = preview3d::clampedZoom(m_orbit.zoom, factor);
    applyCamera();
}

void Stage3DPreviewController::orbitBy(double dx, double dy)
{
    m_orbit.orbit(dx, dy);
    setViewpoint(std::nullopt);
    applyCamera();
}

std::optional<QUuid> Stage3DPreviewController::itemAt(QPointF point) const
{
    if (!m_model || !m_model->labelsVisible()) return std::nullopt;
    const auto ray = preview3d::cameraRay(*m_model, point, preview3d::framingSize(viewSize()));
    if (!ray) return std::nullopt;
    return preview3d::hitItem(m_itemBounds, *ray);
}

QSizeF Stage3DPreviewController::captureSize() const
{
    return preview3d::captureSize(viewSize());
}

QImage Stage3DPreviewController::captureImage(bool shareBranding)
{
    if (!m_model) throw SnapshotError(SnapshotError::Code::unavailable);
    applyCamera();
    return rivora::Stage3DSnapshot::image(*m_model, captureSize(), shareBranding);
}

} // namespace tarvelo
