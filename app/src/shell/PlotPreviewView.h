#pragma once

#include <RivoraCore/RivoraProject.h>

#include <QWidget>

namespace tarvelo {

// A read-only picture of a whole stage plot: workspace, header, stage, grid,
// symbols and labels, fitted into the widget.
class PlotPreviewView final : public QWidget {
    Q_OBJECT

public:
    explicit PlotPreviewView(QWidget* parent = nullptr);

    void setProject(const rivora::RivoraProject& project, const rivora::EmbeddedAssetFiles& assets);
    const rivora::RivoraProject& project() const { return m_project; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    rivora::RivoraProject m_project;
    rivora::EmbeddedAssetFiles m_assets;
};

} // namespace tarvelo
