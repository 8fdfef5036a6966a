/*
 * Paints a stage plot from its own copies of the project and asset files, which setProject
 * replaces and paintEvent hands to the StageRenderer.
 */
#include "shell/PlotPreviewView.h"

#include <RivoraRendering/StageRenderer.h>

#include <QPainter>

namespace tarvelo {

PlotPreviewView::PlotPreviewView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plotPreview"));
    // Qt no longer clears the background first, so paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotPreviewView::setProject(const rivora::RivoraProject& project,
                                 const rivora::EmbeddedAssetFiles& assets)
{
    // Setting equal content again costs a comparison but no repaint.
    if (project == m_project && assets == m_assets) return;
    m_project = project;
    m_assets = assets;
    update();
}

void PlotPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    rivora::StageRenderOptions options;
    options.drawWorkspace = true;
    options.drawHeader = true;
    options.drawSelection = false;
    options.zoomFactor = 1;
    options.handleStyle = rivora::SelectionHandleStyle::standard();
    rivora::StageRenderer::draw(m_project, painter, QRectF(rect()), m_assets, {},
                                rivora::RenderCoordinateSystem::topLeft, options);
}

} // namespace tarvelo
