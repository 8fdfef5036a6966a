/*
 * Shows a modal sheet that turns a project into a PDF, previews it and saves it. A change to the
 * paper, the included tables or the 3D page ends in generatePDF, which drops the current PDF,
 * shows the progress page and starts the job; pdfFinished then fills the preview and enables
 * saving. The settings members are the truth and the controls only mirror them, through
 * syncControls with signals blocked. Errors from the job and from saving share one alert. Saved
 * preferences are kept as JSON bytes under a single key, and loading them takes the same path as a
 * change by hand.
 */
#include "editor/ExportPreviewView.h"

#include "editing/FailureMessage.h"
#include "editing/Preferences.h"
#include "theme/FailureAlert.h"
#include "theme/ShellStyle.h"

#include <RivoraCore/JsonCoding.h>
#include <RivoraExport/PdfExportJob.h>
#include <RivoraExport/RivoraExportPanel.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvelo {

using namespace rivora;

namespace {

// A small drawn check mark, optionally in a ring, in the text colour of `palette`.
QPixmap checkmarkIcon(const QColor& color, bool inCircle, int side = 14)
{
    // Twice the pixels for sharp edges on dense screens: a side of 14 gives a 28 by 28 pixmap.
    // With the device pixel ratio set, the painter still works in units of 0 to 14.
    const qreal ratio = 2;
    QPixmap pixmap(int(side * ratio), int(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, inCircle ? 1.3 : 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const qreal s = side;
    if (inCircle) painter.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    // The ring needs more room around the tick. For a side of 14 the inset is 3.92 inside the ring
    // and 1.68 without it.
    const qreal inset = inCircle ? s * 0.28 : s * 0.12;
    QPainterPath tick;
    // Three points scaled to the side: left end, low corner, right end. Without a ring and with a
    // side of 14 they are (1.68, 7.28), (5.88, 11.2) and (12.32, 2.24).
    tick.moveTo(inset, s * 0.52);
    tick.lineTo(s * 0.42, s - inset - (inCircle ? 0 : s * 0.08));
    tick.lineTo(s - inset, inset + (inCircle ? 0 : s * 0.04));
    painter.drawPath(tick);
    return pixmap;
}

// An icon followed by a text, as one row.
QWidget* iconRow(const QPixmap& icon, const QString& text, QWidget* parent, QLabel** textLabel = nullptr)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* image = new QLabel(row);
    image->setPixmap(icon);
    layout->addWidget(image);
    auto* label = new QLabel(text, row);
    // Plain text keeps Qt from reading markup into the string.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addStretch(1);
    // Hands the label out so the caller can restyle it; the row still owns it.
    if (textLabel) *textLabel = label;
    return row;
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the WindowText colour, so fading that colour fades the line.
    // The palette is read once, when the line is made.
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.18);
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

// The widget's own text colour at 60 percent opacity, so it suits light and dark palettes alike.
// It is taken at the time of the call and does not follow later palette changes.
QColor secondaryColor(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

} // namespace

// Each richer content includes the poorer one. With rivoraWithInputList only the input list starts
// switched on, with rivoraWithProductionData all four tables do, and with other contents none
// does.
ExportSettings initialExportSettings(PaperSize paperSize, RivoraExporter::PDFContent content)
{
    const bool all = content == RivoraExporter::PDFContent::rivoraWithProductionData;
    const bool inputs = all || content == RivoraExporter::PDFContent::rivoraWithInputList;
    return ExportSettings{paperSize, inputs, all, all, all};
}

// ---- PDFPreview -------------------------------------------------------------

PDFPreview::PDFPreview(QWidget* parent) : QPdfView(parent)
{
    setObjectName(QStringLiteral("pdfPreview"));
    setAccessibleName(QStringLiteral("PDF export preview"));
    setPageMode(QPdfView::PageMode::MultiPage);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
}

PDFPreview::~PDFPreview()
{
    // The document is a child of this view and is destroyed only in the base class destructors.
    // Detaching it here makes the view let go while it is still whole.
    setDocument(nullptr);
}

void PDFPreview::setData(const QByteArray& data)
{
    // The same bytes again leave the document alone, so the reader's zoom and scroll position
    // survive.
    if (m_data && *m_data == data) return;
    m_data = data;
    // The document reads from the buffer for as long as it is shown, so the
    // old pair goes only once the view has let go of it.
    QPdfDocument* oldDocument = m_pdf;
    QBuffer* oldBuffer = m_buffer;
    // The buffer must be open before load, and it must live as long as the document. Both are
    // children of the view, which frees the last pair.
    m_buffer = new QBuffer(this);
    m_buffer->setData(data);
    m_buffer->open(QIODevice::ReadOnly);
    m_pdf = new QPdfDocument(this);
    m_pdf->load(m_buffer);
    setDocument(m_pdf);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // A new document is read from its first page.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // The document goes before the buffer it reads from.
    delete oldDocument;
    delete oldBuffer;
}

// Gives 0 until a document has loaded, and also for one that failed to load, so callers need no
// check of their own.
int PDFPreview::pageCount() const
{
    if (!m_pdf || m_pdf->status() != QPdfDocument::Status::Ready) return 0;
    return m_pdf->pageCount();
}

// ---- ExportPreviewView ------------------------------------------------------

ExportPreviewView::ExportPreviewView(RivoraProject project, EmbeddedAssetFiles assets,
                                     QImage presentationImage,
                                     std::function<void(const ExportSettings&)> onSaved,
                                     ExportSettings settings, Preferences& preferences, QWidget* parent)
    : QDialog(parent), m_project(std::move(project)), m_assets(std::move(assets)),
      m_presentationImage(std::move(presentationImage)), m_onSaved(std::move(onSaved)),
      m_preferences(preferences),
      m_save([](const QByteArray& data, const QString& name, QWidget* panelParent) {
          RivoraExportPanel::savePDFData(data, name, panelParent);
      }),
      m_settings(settings), m_job(new PdfExportJob(this))
{
    setObjectName(QStringLiteral("exportPreviewView"));
    setWindowTitle(QStringLiteral("Export Preview"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(940, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The three parts create the widgets that the sync methods and generatePDF use without a null
    // check, so they must be built before those calls.
    layout->addWidget(makeHeader());
    layout->addWidget(divider(Qt::Horizontal, this));
    layout->addWidget(makePreviewArea(), 1);
    layout->addWidget(divider(Qt::Horizontal, this));
    layout->addWidget(makeFooter());

    // Connected before generatePDF starts the job below, so that no result is missed.
    connect(m_job, &PdfExportJob::finished, this, &ExportPreviewView::pdfFinished);
    connect(m_job, &PdfExportJob::failed, this, &ExportPreviewView::showError);
    connect(m_job, &PdfExportJob::progress, this, [this](int done, int total) {
        // A total of 0 becomes 1, because a range of 0 to 0 would turn the bar back into a busy
        // indicator. The value is capped too, since QProgressBar ignores one beyond its maximum: 5
        // of 4 is shown as 4 of 4.
        m_progress->setRange(0, std::max(total, 1));
        m_progress->setValue(std::min(done, std::max(total, 1)));
    });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        // Keeps the Use Saved Preferences button right when the stored value changes elsewhere
        // while this sheet is open.
        if (key == savedSettingsKey) syncSavedPreferencesRow();
    });

    syncControls();
    syncPageCount();
    syncSavedPreferencesRow();
    generatePDF();
}

ExportPreviewView::~ExportPreviewView() = default;

// A title of Tour with revision 3 gives Tour-r3. No file extension is added here.
QString ExportPreviewView::suggestedFileName(const ProjectMetadata& metadata)
{
    return metadata.title + QStringLiteral("-r") + metadata.revision;
}

QByteArray ExportPreviewView::encodeSavedSettings(const ExportSettings& settings)
{
    // The style must match the one in decodeSavedSettings, which reads these bytes back.
    return encodeJsonData(settings, JsonStyle::compact);
}

// Bytes that do not decode give no settings instead of an exception, so a damaged or outdated
// value cannot stop the sheet. Only JSON errors are handled this way; others pass through.
std::optional<ExportSettings> ExportPreviewView::decodeSavedSettings(const QByteArray& data)
{
    try {
        return decodeJsonData<ExportSettings>(data, JsonStyle::compact);
    } catch (const JsonCodingError&) {
        return std::nullopt;
    }
}

QWidget* ExportPreviewView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* title = new QLabel(QStringLiteral("Export Preview"), header);
    QFont font = title->font();
    // Scaled from the platform's font rather than fixed, so a 10 point font gives a 15.5 point
    // title.
    font.setPointSizeF(font.pointSizeF() * 1.55);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch(1);
    m_pageCountLabel = new QLabel(header);
    m_pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
    QPalette palette = m_pageCountLabel->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(m_pageCountLabel));
    m_pageCountLabel->setPalette(palette);
    layout->addWidget(m_pageCountLabel);
    return header;
}

QWidget* ExportPreviewView::makeSettingsPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("exportSettingsPanel"));
    // 235 for the content plus the 20 point margins on both sides, 275 in all.
    panel->setFixedWidth(235 + 40);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* paperRow = new QWidget(panel);
    auto* paperLayout = new QHBoxLayout(paperRow);
    paperLayout->setContentsMargins(0, 0, 0, 0);
    auto* paperLabel = new QLabel(QStringLiteral("Paper"), paperRow);
    paperLayout->addWidget(paperLabel);
    m_paper = new QComboBox(paperRow);
    m_paper->setObjectName(QStringLiteral("paperPicker"));
    m_paper->setAccessibleName(QStringLiteral("Paper"));
    // syncControls selects by position, with A4 at 0 and US Letter at 1, so the order here must
    // match it. The handler below reads the paper size from the item's data instead.
    m_paper->addItem(QStringLiteral("A4"), QVariant::fromValue(int(PaperSize::a4)));
    m_paper->addItem(QStringLiteral("US Letter"), QVariant::fromValue(int(PaperSize::letter)));
    paperLabel->setBuddy(m_paper);
    paperLayout->addWidget(m_paper, 1);
    layout->addWidget(paperRow);
    // Connected only after the items are added: the first addItem moves the index from -1 to 0,
    // which would run setSettings before the check boxes exist.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        ExportSettings next = m_settings;
        next.paperSize = PaperSize(m_paper->itemData(index).toInt());
        setSettings(next);
    });

    auto* heading = new QLabel(QStringLiteral("Include in PDF"), panel);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    heading->setFont(headline);
    layout->addWidget(heading);

    // The plot page is always part of the PDF.
    layout->addWidget(
        iconRow(checkmarkIcon(ShellStyle::accent(), false), QStringLiteral("Stage plot"), panel));

    // Builds one check box that changes one flag. The flag is chosen by a plain function pointer,
    // which the inner lambda copies, because the outer captures by reference end with this method
    // while the connection lives on.
    const auto makeToggle = [&](const char* name, const QString& title, bool available,
                                void (*apply)(ExportSettings&, bool)) {
        auto* toggle = new QCheckBox(title, panel);
        toggle->setObjectName(QLatin1String(name));
        // A table without entries has its box greyed out, but its flag keeps its value and still
        // shows in the box.
        toggle->setEnabled(available);
        layout->addWidget(toggle);
        connect(toggle, &QCheckBox::toggled, this, [this, apply](bool on) {
            // Works on a copy, so setSettings can compare it with the current settings and see
            // whether anything changed.
            ExportSettings next = m_settings;
            apply(next, on);
            setSettings(next);
        });
        return toggle;
    };

    // The box exists only when there is a captured image. Without one m_presentation stays null,
    // which syncControls allows for.
    if (!m_presentationImage.isNull()) {
        auto* group = new QWidget(panel);
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(2);
        m_presentation = new QCheckBox(QStringLiteral("3D presentation"), group);
        m_presentation->setObjectName(QStringLiteral("presentationToggle"));
        groupLayout->addWidget(m_presentation);
        QLabel* note =
            ShellStyle::makeCaption(QStringLiteral("Adds the captured view on a separate page."), group);
        note->setWordWrap(true);
        groupLayout->addWidget(note);
        layout->addWidget(group);
        // The 3D page is not part of ExportSettings, so it has its own setter and is not stored
        // with the saved preferences.
        connect(m_presentation, &QCheckBox::toggled, this, &ExportPreviewView::setIncludePresentation);
    }

    m_inputList = makeToggle("inputListToggle", QStringLiteral("Input list"), !m_project.inputs.isEmpty(),
                             [](ExportSettings& s, bool on) { s.includeInputList = on; });
    m_monitorMixes =
        makeToggle("monitorMixesToggle", QStringLiteral("Monitor mixes"), !m_project.monitorMixes.isEmpty(),
                   [](ExportSettings& s, bool on) { s.includeMonitorMixes = on; });
    m_equipment =
        makeToggle("equipmentToggle", QStringLiteral("Equipment"), !m_project.equipmentRequirements.isEmpty(),
                   [](ExportSettings& s, bool on) { s.includeEquipment = on; });
    m_notes = makeToggle("notesToggle", QStringLiteral("Production notes"), !m_project.notes.isEmpty(),
                         [](ExportSettings& s, bool on) { s.includeNotes = on; });

    layout->addWidget(divider(Qt::Horizontal, panel));

    auto* save = new QPushButton(QStringLiteral("Save These Preferences"), panel);
    save->setObjectName(QStringLiteral("savePreferencesButton"));
    // In a dialog an auto-default button takes over the Enter key while it has the focus. Turning
    // this off here and on the other side buttons keeps Enter for Save PDF.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &ExportPreviewView::savePreferences);
    layout->addWidget(save);
    m_useSaved = new QPushButton(QStringLiteral("Use Saved Preferences"), panel);
    m_useSaved->setObjectName(QStringLiteral("useSavedPreferencesButton"));
    m_useSaved->setAutoDefault(false);
    connect(m_useSaved, &QPushButton::clicked, this, &ExportPreviewView::loadSavedPreferences);
    layout->addWidget(m_useSaved);

    QLabel* savedText = nullptr;
    // The row is made once and only shown or hidden later, by syncSavedPreferencesRow.
    m_savedRow = iconRow(checkmarkIcon(secondaryColor(panel), true, 12), QStringLiteral("Preferences saved"),
                         panel, &savedText);
    m_savedRow->setObjectName(QStringLiteral("preferencesSavedRow"));
    QFont caption = savedText->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    savedText->setFont(caption);
    QPalette palette = savedText->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(savedText));
    savedText->setPalette(palette);
    layout->addWidget(m_savedRow);
    layout->addStretch(1);
    return panel;
}

QWidget* ExportPreviewView::makePreviewArea()
{
    auto* area = new QWidget(this);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSettingsPanel());
    layout->addWidget(divider(Qt::Vertical, area));

    // The order of the pages matters: generatePDF switches to 0, the progress page, and
    // pdfFinished to 1, the preview.
    m_previewStack = new QStackedWidget(area);
    m_previewStack->setObjectName(QStringLiteral("previewStack"));
    auto* preparing = new QWidget(m_previewStack);
    preparing->setObjectName(QStringLiteral("preparingPDF"));
    auto* preparingLayout = new QVBoxLayout(preparing);
    preparingLayout->addStretch(1);
    m_progress = new QProgressBar(preparing);
    m_progress->setObjectName(QStringLiteral("pdfProgress"));
    // A range of 0 to 0 shows a busy bar until the first progress report sets a real one.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(220);
    preparingLayout->addWidget(m_progress, 0, Qt::AlignHCenter);
    auto* preparingText = new QLabel(QStringLiteral("Preparing PDF\u2026"), preparing);
    preparingLayout->addWidget(preparingText, 0, Qt::AlignHCenter);
    preparingLayout->addStretch(1);
    m_previewStack->addWidget(preparing);
    m_preview = new PDFPreview(m_previewStack);
    m_previewStack->addWidget(m_preview);
    layout->addWidget(m_previewStack, 1);
    return area;
}

QWidget* ExportPreviewView::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel);
    layout->addStretch(1);
    m_saveButton = new QPushButton(QStringLiteral("Save PDF\u2026"), footer);
    m_saveButton->setObjectName(QStringLiteral("savePDFButton"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &ExportPreviewView::savePDF);
    layout->addWidget(m_saveButton);
    return footer;
}

void ExportPreviewView::syncControls()
{
    // Signals stay blocked while the controls are set. Otherwise a changed control would call
    // setSettings, which calls this method again in the middle of its run.
    const QSignalBlocker paper(m_paper);
    m_paper->setCurrentIndex(m_settings.paperSize == PaperSize::letter ? 1 : 0);
    const std::pair<QCheckBox*, bool> toggles[] = {{m_inputList, m_settings.includeInputList},
                                                   {m_monitorMixes, m_settings.includeMonitorMixes},
                                                   {m_equipment, m_settings.includeEquipment},
                                                   {m_notes, m_settings.includeNotes},
                                                   {m_presentation, m_includePresentation}};
    for (const auto& [toggle, on] : toggles) {
        // Null for the 3D box when the sheet was opened without an image.
        if (!toggle) continue;
        const QSignalBlocker block(toggle);
        toggle->setChecked(on);
    }
}

void ExportPreviewView::syncPageCount()
{
    // Only a count of 1 takes the singular, so 0 reads as 0 pages.
    m_pageCountLabel->setText(QStringLiteral("%1 %2")
                                  .arg(m_pageCount)
                                  .arg(m_pageCount == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
}

bool ExportPreviewView::hasStoredPreferences() const
{
    // Looks at the type alone, since savePreferences stores a byte array. Whether the bytes decode
    // is found out in loadSavedPreferences.
    return m_preferences.value(savedSettingsKey).typeId() == QMetaType::QByteArray;
}

void ExportPreviewView::syncSavedPreferencesRow()
{
    // The button also works with preferences stored before this sheet was opened, while the row
    // only confirms a save made in this one.
    m_useSaved->setEnabled(m_savedPreferences || hasStoredPreferences());
    m_savedRow->setVisible(m_savedPreferences);
}

void ExportPreviewView::setSettings(const ExportSettings& settings)
{
    if (settings == m_settings) {
        // Nothing to generate, but the controls are still set from the settings in case one of
        // them has drifted.
        syncControls();
        return;
    }
    // The new settings are stored first, because both calls below read them from the member.
    m_settings = settings;
    syncControls();
    generatePDF();
}

void ExportPreviewView::setIncludePresentation(bool include)
{
    if (include == m_includePresentation) return;
    m_includePresentation = include;
    syncControls();
    generatePDF();
}

void ExportPreviewView::generatePDF()
{
    // Dropped before the job starts, so savePDF cannot write a PDF that no longer matches the
    // settings. The page count and the preview keep their old content until the new PDF arrives.
    m_pdfData.reset();
    m_saveButton->setEnabled(false);
    m_progress->setRange(0, 0);
    m_previewStack->setCurrentIndex(0);
    Q_EMIT pdfDataChanged();

    // The chosen settings go into a copy, so the sheet's project keeps the export settings it came
    // with.
    RivoraProject copy = m_project;
    copy.exportSettings = m_settings;
    // Which tables follow the plot is up to the include flags alone; the
    // command that opened the sheet only chose their starting values.
    m_job->start(copy, m_assets, RivoraExporter::PDFContent::rivoraWithProductionData,
                 m_includePresentation ? m_presentationImage : QImage());
}

void ExportPreviewView::pdfFinished(const QByteArray& pdf)
{
    // The preview has to load the bytes first, since the page count is read from its document.
    m_preview->setData(pdf);
    m_pdfData = pdf;
    m_pageCount = m_preview->pageCount();
    syncPageCount();
    m_previewStack->setCurrentIndex(1);
    m_saveButton->setEnabled(true);
    // Emitted last, so a listener finds the new PDF, the count and the enabled button already in
    // place.
    Q_EMIT pdfDataChanged();
}

void ExportPreviewView::showError(const QString& message)
{
    m_error = message;
    // At most one alert is open. A further error replaces its text instead of stacking a second
    // one on top.
    if (!m_alert) {
        m_alert = makeFailureAlert(this, QStringLiteral("Couldn\u2019t Export PDF"), message);
        m_alert->setObjectName(QStringLiteral("exportPDFFailedAlert"));
        m_alert->setWindowModality(Qt::WindowModal);
        // However the alert is closed, the error is gone with it.
        connect(m_alert, &QDialog::finished, this, [this] {
            m_error.reset();
            // The alert is still sending its finished signal here, so it is deleted later rather
            // than at once. Clearing the pointer lets the next error make a new alert.
            if (m_alert) m_alert->deleteLater();
            m_alert = nullptr;
        });
        // Returns at once instead of waiting for an answer, so the code after a showError call
        // runs while the alert is still open.
        m_alert->open();
    } else {
        m_alert->setText(message);
    }
}

void ExportPreviewView::savePDF()
{
    // There is no PDF while one is being generated.
    if (!m_pdfData) return;
    try {
        m_save(*m_pdfData, suggestedFileName(m_project.metadata), this);
    } catch (const RivoraExportError& error) {
        // Cancelling the save panel is not an error: the sheet stays open without a message. Any
        // other failure is shown and also leaves the sheet open for another try.
        if (error != RivoraExportError::cancelled()) showError(error.userMessage());
        return;
    } catch (const ExportWriteError& error) {
        showError(error.userMessage());
        return;
    } catch (const std::exception& error) {
        showError(failureMessage(error));
        return;
    }
    // Reached only when the save did not throw. The caller gets the settings that were used before
    // the sheet closes.
    if (m_onSaved) m_onSaved(m_settings);
    accept();
}

void ExportPreviewView::savePreferences()
{
    const QByteArray data = encodeSavedSettings(m_settings);
    // An empty encoding is not stored, so preferences saved earlier stay as they are.
    if (data.isEmpty()) return;
    m_preferences.setValue(savedSettingsKey, data);
    m_savedPreferences = true;
    // The flag is set only after the value is stored, so the row is brought up to date here and
    // not left to the preferences' changed signal.
    syncSavedPreferencesRow();
}

void ExportPreviewView::loadSavedPreferences()
{
    const QVariant stored = m_preferences.value(savedSettingsKey);
    if (stored.typeId() != QMetaType::QByteArray) return;
    // Bytes that cannot be decoded leave the current settings alone. Otherwise all of them are
    // replaced, the paper size too, and setSettings generates a new PDF only if something differs.
    if (const std::optional<ExportSettings> settings = decodeSavedSettings(stored.toByteArray()))
        setSettings(*settings);
}

} // namespace tarvelo
