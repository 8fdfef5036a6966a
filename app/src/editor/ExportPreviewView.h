#pragma once

#include <RivoraCore/RivoraProject.h>
#include <RivoraExport/RivoraExporter.h>

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QPdfView>
#include <QUuid>

#include <functional>
#include <optional>

class QBuffer;
class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QPdfDocument;

namespace rivora {
class PdfExportJob;
}

namespace tarvelo {

class Preferences;

// One request to show the PDF export preview; a fresh id per request, so
// asking again while a sheet is open presents a fresh one.
struct ExportPreviewRequest {
    QUuid id;
    rivora::RivoraExporter::PDFContent content = rivora::RivoraExporter::PDFContent::rivoraOnly;
};

// The choices a sheet opened from the editor starts with: the project's
// paper and the lists the command names (none, the input list, all four).
rivora::ExportSettings initialExportSettings(rivora::PaperSize paperSize,
                                             rivora::RivoraExporter::PDFContent content);

// Shows the pages of a PDF one below the other, scaled to the view's width.
// Handing it the bytes it already shows does nothing, so the reader's scroll
// position and zoom survive; new bytes load a new document at the automatic
// scale.
class PDFPreview final : public QPdfView {
    Q_OBJECT

public:
    explicit PDFPreview(QWidget* parent = nullptr);
    ~PDFPreview() override;

    void setData(const QByteArray& data);
    // The bytes last handed over, if any.
    const std::optional<QByteArray>& data() const { return m_data; }
    // Pages of the loaded document; 0 when it could not be read as a PDF.
    int pageCount() const;

private:
    std::optional<QByteArray> m_data;
    QBuffer* m_buffer = nullptr;
    QPdfDocument* m_pdf = nullptr;
};

// The sheet in which every PDF of the plot is made: paper and list choices
// on the left, the live preview of the resulting PDF on the right, "Save
// PDF…" below. Each change of the choices makes the PDF anew on a worker
// thread; the newest request wins and older results are dropped. One set of
// choices can be kept as the user's preference for later sheets.
class ExportPreviewView final : public QDialog {
    Q_OBJECT

public:
    // The saved choices: compact JSON of ExportSettings.
    static inline const QString savedSettingsKey = QStringLiteral("export.savedPDFSettings.v1");

    // Writes the PDF under a proposed name; throws RivoraExportError
    // (cancelled() for a dismissed panel) or ExportWriteError.
    using SaveOperation =
        std::function<void(const QByteArray& data, const QString& suggestedName, QWidget* parent)>;

    ExportPreviewView(rivora::RivoraProject project, rivora::EmbeddedAssetFiles assets,
                      QImage presentationImage, std::function<void(const rivora::ExportSettings&)> onSaved,
                      rivora::ExportSettings settings, Preferences& preferences, QWidget* parent = nullptr);
    ~ExportPreviewView() override;

    // The proposed file name before cleaning: title, "-r", revision.
    static QString suggestedFileName(const rivora::ProjectMetadata& metadata);
    static QByteArray encodeSavedSettings(const rivora::ExportSettings& settings);
    // Every member must be present with its type; anything else gives none.
    static std::optional<rivora::ExportSettings> decodeSavedSettings(const QByteArray& data);

    const rivora::ExportSettings& settings() const { return m_settings; }
    // The image of the extra presentation page; null when the sheet has none.
    const QImage& presentationImage() const { return m_presentationImage; }
    // A different value updates the controls and makes the PDF anew.
    void setSettings(const rivora::ExportSettings& settings);
    bool includePresentation() const { return m_includePresentation; }
    void setIncludePresentation(bool include);

    // The PDF for the current choices; none while it is being made or after a failure.
    const std::optional<QByteArray>& pdfData() const { return m_pdfData; }
    int pageCount() const { return m_pageCount; }
    // The text of the error alert while it is shown.
    const std::optional<QString>& error() const { return m_error; }
    bool savedPreferences() const { return m_savedPreferences; }
    PDFPreview& preview() const { return *m_preview; }

    void setSaveOperation(SaveOperation save) { m_save = std::move(save); }

    void generatePDF();
    void savePDF();
    void savePreferences();
    void loadSavedPreferences();

Q_SIGNALS:
    // The PDF became ready or was cleared for a new one.
    void pdfDataChanged();

private:
    QWidget* makeHeader();
    QWidget* makeSettingsPanel();
    QWidget* makePreviewArea();
    QWidget* makeFooter();
    void syncControls();
    void syncPageCount();
    void syncSavedPreferencesRow();
    bool hasStoredPreferences() const;
    void pdfFinished(const QByteArray& pdf);
    void showError(const QString& message);

    rivora::RivoraProject m_project;
    rivora::EmbeddedAssetFiles m_assets;
    QImage m_presentationImage;
    std::function<void(const rivora::ExportSettings&)> m_onSaved;
    Preferences& m_preferences;
    SaveOperation m_save;

    rivora::ExportSettings m_settings;
    std::optional<QByteArray> m_pdfData;
    std::optional<QString> m_error;
    int m_pageCount = 0;
    bool m_savedPreferences = false;
    bool m_includePresentation = true;

    rivora::PdfExportJob* m_job;
    QLabel* m_pageCountLabel = nullptr;
    QComboBox* m_paper = nullptr;
    QCheckBox* m_presentation = nullptr;
    QCheckBox* m_inputList = nullptr;
    QCheckBox* m_monitorMixes = nullptr;
    QCheckBox* m_equipment = nullptr;
    QCheckBox* m_notes = nullptr;
    QPushButton* m_useSaved = nullptr;
    QWidget* m_savedRow = nullptr;
    QStackedWidget* m_previewStack = nullptr;
    QProgressBar* m_progress = nullptr;
    PDFPreview* m_preview = nullptr;
    QPushButton* m_saveButton = nullptr;
    QMessageBox* m_alert = nullptr;
};

} // namespace tarvelo
