#pragma once

#include "editing/EditorActions.h"
#include "editor/ExportPreviewView.h"

#include <RivoraCore/RivoraProject.h>
#include <RivoraExport/RivoraExporter.h>

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace tarvelo {

class EditorSession;
class Preferences;

// The export framework's save panels and printing as the editor calls them.
// Each throws what the framework throws: RivoraExportError::cancelled() for
// a dismissed panel, another RivoraExportError when the data cannot be made,
// ExportWriteError when the file cannot be written.
struct ExportPanelOperations {
    std::function<void(const rivora::RivoraProject&, const rivora::EmbeddedAssetFiles&, int dpi,
                       QWidget* parent)>
        savePNG;
    std::function<void(const rivora::RivoraProject&, const rivora::EmbeddedAssetFiles&, int dpi,
                       QWidget* parent)>
        saveJPEG;
    std::function<void(const rivora::RivoraProject&, QWidget* parent)> saveInputCSV;
    std::function<void(const rivora::RivoraProject&, QWidget* parent)> saveMonitorCSV;
    std::function<void(const rivora::RivoraProject&, const rivora::EmbeddedAssetFiles&, QWidget* parent)>
        printProject;
    ExportPreviewView::SaveOperation savePDFData;

    // The real panels of the export framework.
    static ExportPanelOperations standard();
};

// The editor's side of exporting: the Export menu, the PDF commands that
// open the export preview sheet, the image and CSV exports that run a save
// panel, and printing. A finished export is announced through the
// session's `exportCompleted`; a failure shows in the window's
// "Operation Failed" alert; a dismissed panel ends silently. No export
// changes the document, except that a saved PDF stores its choices in the
// project as one undo step.
class EditorExports final : public QObject {
    Q_OBJECT

public:
    EditorExports(EditorSession& session, QWidget& window, Preferences& preferences,
                  QObject* parent = nullptr);
    ~EditorExports() override;

    void setPanelOperations(ExportPanelOperations operations) { m_operations = std::move(operations); }

    // Fills `menu` with the Export menu's items, enabled by the current project.
    void fillExportMenu(QMenu& menu);
    // A menu whose items are built afresh each time it opens.
    QMenu* makeExportMenu(QWidget* parent);
    // Adds the export closures to the window's menu actions.
    void publish(EditorActions& actions);

    // Ends text editing in the active window, then opens a fresh sheet.
    void presentExportPreview(rivora::RivoraExporter::PDFContent content);
    const std::optional<ExportPreviewRequest>& exportPreview() const { return m_exportPreview; }
    // The sheet shown for the current request, if any.
    ExportPreviewView* exportPreviewView() const { return m_sheet; }
    ExportPreviewView* makeExportPreview(const ExportPreviewRequest& request);
    // Stores the sheet's choices in the project ("Save Export Choices") and
    // announces the PDF export.
    void saveExportChoices(const rivora::ExportSettings& settings);
    // A sheet over `parent` (the 3D preview) for the project and images of a
    // capture, with `image` as an extra page, the project's paper and all four
    // lists. A saved PDF is announced like the editor's own, but its choices
    // are not stored in the project. Not yet shown.
    ExportPreviewView* makePresentationExport(const rivora::RivoraProject& project,
                                              const rivora::EmbeddedAssetFiles& assets, const QImage& image,
                                              QWidget* parent);

    // Each starts its export on the next turn of the event loop, which reads
    // the document as it is then.
    void exportPNG(int dpi);
    void exportJPEG(int dpi);
    void exportInputCSV();
    void exportMonitorCSV();
    // Shows the print dialog at once.
    void printDocument();

    // Runs one export and reports how it ended.
    void runExport(const QString& format, const std::function<void()>& operation);

Q_SIGNALS:
    void exportPreviewChanged();

private:
    void startExport(const QString& format, std::function<void()> operation);
    // Shows a failure of an export or printing; a dismissed panel is silent.
    // Returns whether the operation ended normally.
    bool runReportingFailure(const std::function<void()>& operation);

    EditorSession& m_session;
    QWidget& m_window;
    Preferences& m_preferences;
    ExportPanelOperations m_operations;
    std::optional<ExportPreviewRequest> m_exportPreview;
    QPointer<ExportPreviewView> m_sheet;
};

} // namespace tarvelo
