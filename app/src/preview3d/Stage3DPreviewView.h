#pragma once

// The 3D preview of one document: a window over the document window with the
// orbit view, viewpoints, markers and grid, the equipment legend, and the
// image exports (a PDF with the image as an extra page, a PNG file and a PNG
// share image on the clipboard). It never edits the document.

#include <RivoraCore/RivoraProject.h>

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace rivora {
class RivoraDocument;
}

namespace tarvelo {

class EditorSession;

class Stage3DLegendView;
class Stage3DOrbitView;
class Stage3DPreviewController;

// A 3D image waiting in the PDF export sheet, with the project and images of
// the moment it was taken.
struct PresentationCapture {
    QUuid id;
    QImage image;
    rivora::RivoraProject project;
    rivora::EmbeddedAssetFiles assets;
};

class Stage3DPreviewView final : public QDialog {
    Q_OBJECT

public:
    static inline const QString errorTitle = QStringLiteral("Couldn’t Export 3D View");
    static inline const QString copiedNote = QStringLiteral("Image copied · paste to share");
    static inline const QString pngMimeType = QStringLiteral("image/png");
    static inline const QString buildingNote = QStringLiteral("Building the 3D view\u2026");
    // While the full frame is on its way, with how far it got (%1, percent).
    static inline const QString drawingNote = QStringLiteral("Drawing the 3D view\u2026 %1%");
    // An export waiting for the full frame: %1 its button's text.
    static inline const QString waitingNote = QStringLiteral("%1 waits for the full frame\u2026");
    static inline const QString waitingButtonText = QStringLiteral("Waiting\u2026");

    static inline const QString pngFormat = QStringLiteral("png");
    static inline const QString shareImageCopiedEvent = QStringLiteral("share_image_copied");

    // Makes, without showing it, the PDF export sheet for a capture over
    // `parent`. The editor that opens the preview supplies it.
    using PDFExportFactory = std::function<QDialog*(const PresentationCapture& capture, QWidget* parent)>;

    explicit Stage3DPreviewView(EditorSession& session, PDFExportFactory makePDFExport = {},
                                QWidget* parent = nullptr);
    ~Stage3DPreviewView() override;

    // Opens the preview of the document as a window-modal sheet of `parent`,
    // deleted when closed.
    static Stage3DPreviewView* present(EditorSession& session, PDFExportFactory makePDFExport,
                                       QWidget* parent);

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
    QPushButton& pdfButton() { return *m_pdfButton; }
    QLabel& shareStatusLabel() { return *m_shareStatus; }
    // Says what the view is doing until its full frame is drawn.
    QLabel& drawingStatusLabel() { return *m_drawingStatus; }
    // Shown in place of the view while a large plot's scene is built.
    QWidget& buildProgressPage() { return *m_buildPage; }
    QProgressBar& buildProgressBar() { return *m_buildProgress; }

    // Asks where to save; an empty answer cancels. Tests replace it.
    std::function<QString(const QString& suggestedName)> askSavePath;
    // Shows an export error. Tests replace it.
    std::function<void(const QString& message)> showError;

    // Each captures the view on the thread pool, the window showing that it
    // exports meanwhile, and then acts on the image.
    void saveImage();
    void copyShareImage();
    // Captures the view and opens the PDF export sheet with it as an extra page.
    void openPDFExport();
    // Closing the window (Back to 2D, Escape) drops an export asked for or
    // under way: nothing is saved or copied, and no panel comes afterwards.
    void done(int result) override;

    // Whether a capture of an export is under way.
    bool isExporting() const;
    // Says, over the window, that it exports while a capture takes a while;
    // the window takes input meanwhile, so that it can be closed.
    QProgressDialog* exportNote() const;

    // What the export buttons do: an export captures what the window shows
    // once its full frame is there. Asked for before, it waits for it, and
    // its button and the status say so; a later request replaces it.
    enum class Export { png, share, pdf };
    void requestExport(Export what);
    std::optional<Export> pendingExport() const { return m_pendingExport; }
    // Whether the window shows the full frame of the current project.
    bool isFrameReady() const;
    // The capture shown in the open PDF export sheet, if any.
    const std::optional<PresentationCapture>& pdfImage() const { return m_pdfImage; }
    QDialog* pdfExportSheet() const { return m_pdfSheet; }

Q_SIGNALS:
    // A PNG file of the view was written ("png").
    void exportCompleted(const QString& format);
    // The share image went to the clipboard; `dedupeKey` names the milestone.
    void shareImageCopied(const QString& dedupeKey);

private:
    void refreshViewpointLabel();
    void refreshStatus();
    void refreshExportButtons();
    void refreshBuildProgress();
    void refreshDrawingStatus();
    void runPendingExport();
    void runExport(Export what);
    void capture(bool shareBranding, bool encodePNG,
                 std::function<void(const QImage&, const QByteArray&)> then);
    void showPDFExport(PresentationCapture capture);
    QPushButton* exportButton(Export what) const;
    void showAbout();

    EditorSession& m_session;
    Stage3DPreviewController* m_controller = nullptr;
    QPointer<Stage3DOrbitView> m_orbitView;
    Stage3DLegendView* m_legend = nullptr;
    QToolButton* m_viewpointButton = nullptr;
    QCheckBox* m_markers = nullptr;
    QCheckBox* m_grid = nullptr;
    QToolButton* m_statusButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_pdfButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_shareStatus = nullptr;
    QLabel* m_drawingStatus = nullptr;
    std::optional<Export> m_pendingExport;
    QStackedWidget* m_stagePages = nullptr;
    QWidget* m_buildPage = nullptr;
    QProgressBar* m_buildProgress = nullptr;
    PDFExportFactory m_makePDFExport;
    std::optional<PresentationCapture> m_pdfImage;
    QPointer<QDialog> m_pdfSheet;
    QPointer<QProgressDialog> m_exportNote;
};

} // namespace tarvelo
