#pragma once

// The 3D preview of one document: a window over the document window with the
// orbit view, viewpoints, markers and grid, the equipment legend, and the
// image exports (PNG file and a PNG share image on the clipboard). It never
// edits the document.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace rivora {
class RivoraDocument;
}

namespace tarvelo {

class Stage3DLegendView;
class Stage3DOrbitView;
class Stage3DPreviewController;

class Stage3DPreviewView final : public QDialog {
    Q_OBJECT

public:
    static inline const QString errorTitle = QStringLiteral("Couldn’t Export 3D View");
    static inline const QString copiedNote = QStringLiteral("Image copied · paste to share");
    static inline const QString pngMimeType = QStringLiteral("image/png");

    explicit Stage3DPreviewView(rivora::RivoraDocument& document, QWidget* parent = nullptr);
    ~Stage3DPreviewView() override;

    // Opens the preview of the document as a window-modal sheet of `parent`,
    // deleted when closed.
    static Stage3DPreviewView* present(rivora::RivoraDocument& document, QWidget* parent);

    Stage3DPreviewController& controller() { return *m_controller; }
    // Null when no OpenGL context can be made here.
    Stage3DOrbitView* orbitView() const;
    Stage3DLegendView& legendView() { return *m_legend; }
    QToolButton& viewpointButton() { return *m_viewpointButton; }
    QCheckBox& markersToggle() { return *m_markers; }
    QCheckBox& gridToggle() { return *m_grid; }
    QToolButton& statusButton() { return *m_statusButton; }
    QPushButton& saveButton() { return *m_saveButton; }
    QPushButton& copyButton() { return *m_copyButton; }
    QLabel& shareStatusLabel() { return *m_shareStatus; }

    // Asks where to save; an empty answer cancels. Tests replace it.
    std::function<QString(const QString& suggestedName)> askSavePath;
    // Shows an export error. Tests replace it.
    std::function<void(const QString& message)> showError;

    void saveImage();
    void copyShareImage();

private:
    void refreshViewpointLabel();
    void refreshStatus();
    void refreshExportButtons();
    void showAbout();

    rivora::RivoraDocument& m_document;
    Stage3DPreviewController* m_controller = nullptr;
    QPointer<Stage3DOrbitView> m_orbitView;
    Stage3DLegendView* m_legend = nullptr;
    QToolButton* m_viewpointButton = nullptr;
    QCheckBox* m_markers = nullptr;
    QCheckBox* m_grid = nullptr;
    QToolButton* m_statusButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_shareStatus = nullptr;
};

} // namespace tarvelo
