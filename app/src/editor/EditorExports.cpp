/*
 * Runs the exports and printing of one editor window, offered both as a menu and as a set of
 * actions that lead to the same methods. Image and CSV exports wait for the next turn of the event
 * loop, run a save operation and announce completion only if it returns without an exception. PDF
 * exports open a preview sheet instead, whose callback stores the chosen settings and announces
 * the export. Project and assets are read from the session when an export runs, not when the menu
 * is built.
 */
#include "editor/EditorExports.h"

#include "editing/FailureMessage.h"
#include "session/EditorSession.h"

#include <RivoraExport/RivoraExportPanel.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace tarvelo {

using namespace rivora;
using PDFContent = RivoraExporter::PDFContent;

// The lambdas capture nothing and receive project, assets and parent widget on each call, so one
// set of operations serves any project.
ExportPanelOperations ExportPanelOperations::standard()
{
    ExportPanelOperations operations;
    operations.savePNG = [](const RivoraProject& project, const EmbeddedAssetFiles& assets, int dpi,
                            QWidget* parent) { RivoraExportPanel::savePNG(project, assets, dpi, parent); };
    operations.saveJPEG = [](const RivoraProject& project, const EmbeddedAssetFiles& assets, int dpi,
                             QWidget* parent) { RivoraExportPanel::saveJPEG(project, assets, dpi, parent); };
    operations.saveInputCSV = [](const RivoraProject& project, QWidget* parent) {
        RivoraExportPanel::saveInputCSV(project, parent);
    };
    operations.saveMonitorCSV = [](const RivoraProject& project, QWidget* parent) {
        RivoraExportPanel::saveMonitorCSV(project, parent);
    };
    operations.printProject = [](const RivoraProject& project, const EmbeddedAssetFiles& assets,
                                 QWidget* parent) {
        RivoraExportPanel::printProject(project, assets, parent);
    };
    operations.savePDFData = [](const QByteArray& data, const QString& name, QWidget* parent) {
        RivoraExportPanel::savePDFData(data, name, parent);
    };
    return operations;
}

// Session, window and preferences are kept as references and must outlive this object.
EditorExports::EditorExports(EditorSession& session, QWidget& window, Preferences& preferences,
                             QObject* parent)
    : QObject(parent), m_session(session), m_window(window), m_preferences(preferences),
      m_operations(ExportPanelOperations::standard())
{
}

EditorExports::~EditorExports()
{
    // The sheet is created with the window as its parent, not this object, so it has to be deleted
    // here. With no sheet open the pointer is null and delete does nothing.
    delete m_sheet;
}

void EditorExports::fillExportMenu(QMenu& menu)
{
    // The menu is filled again each time it opens, so the earlier entries have to go first or they
    // would appear twice.
    menu.clear();
    const RivoraProject& project = m_session.project();
    const bool hasInputs = !project.inputs.isEmpty();
    // Adds one entry and ties its click to this object, so the connection ends when this object
    // does. The inner lambda also drops the checked flag that triggered carries, which act does
    // not take.
    const auto add = [this](QMenu& into, const QString& title, bool enabled, std::function<void()> act) {
        QAction* action = into.addAction(title);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [act = std::move(act)] { act(); });
        return action;
    };
    add(menu, QStringLiteral("Stage Plot Only PDF\u2026"), true,
        [this] { presentExportPreview(PDFContent::rivoraOnly); });
    add(menu, QStringLiteral("Stage Plot + Input List PDF\u2026"), hasInputs,
        [this] { presentExportPreview(PDFContent::rivoraWithInputList); });
    // Enabled as soon as the project has inputs, monitor mixes, equipment or notes; one of them is
    // enough.
    add(menu, QStringLiteral("Stage Plot + All Production Data PDF\u2026"), m_session.hasProductionData(),
        [this] { presentExportPreview(PDFContent::rivoraWithProductionData); });
    menu.addSeparator();
    QMenu* png = menu.addMenu(QStringLiteral("PNG Image"));
    QMenu* jpeg = menu.addMenu(QStringLiteral("JPEG Image"));
    // Each resolution gets an entry in both submenus. The value is captured by copy, because the
    // loop variable is gone by the time an entry is clicked.
    for (const int dpi : {72, 150, 300}) {
        add(*png, QStringLiteral("%1 dpi\u2026").arg(dpi), true, [this, dpi] { exportPNG(dpi); });
        add(*jpeg, QStringLiteral("%1 dpi\u2026").arg(dpi), true, [this, dpi] { exportJPEG(dpi); });
    }
    menu.addSeparator();
    add(menu, QStringLiteral("Input List CSV\u2026"), hasInputs, [this] { exportInputCSV(); });
    add(menu, QStringLiteral("Monitor Mixes CSV\u2026"), !project.monitorMixes.isEmpty(),
        [this] { exportMonitorCSV(); });
    menu.addSeparator();
    add(menu, QStringLiteral("Print\u2026"), true, [this] { printDocument(); });
}

QMenu* EditorExports::makeExportMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Export"), parent);
    menu->setObjectName(QStringLiteral("exportMenu"));
    // Refilling just before the menu shows brings the enabled states up to date with the project.
    // The direct call below gives the menu its entries before it is first opened.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillExportMenu(*menu); });
    fillExportMenu(*menu);
    return menu;
}

// The functions look at the session when they are called, but the three flags at the end are a
// snapshot. They have to be published again after a change to inputs, mixes or other production
// data.
void EditorExports::publish(EditorActions& actions)
{
    actions.exportRivoraPDF = [this] { presentExportPreview(PDFContent::rivoraOnly); };
    actions.exportRivoraWithInputListPDF = [this] { presentExportPreview(PDFContent::rivoraWithInputList); };
    actions.exportFullProductionPDF = [this] { presentExportPreview(PDFContent::rivoraWithProductionData); };
    actions.exportPNG = [this](int dpi) { exportPNG(dpi); };
    actions.exportJPEG = [this](int dpi) { exportJPEG(dpi); };
    actions.exportInputCSV = [this] { exportInputCSV(); };
    actions.exportMonitorCSV = [this] { exportMonitorCSV(); };
    actions.printDocument = [this] { printDocument(); };
    const RivoraProject& project = m_session.project();
    actions.canExportInputList = !project.inputs.isEmpty();
    actions.canExportMonitorMixes = !project.monitorMixes.isEmpty();
    actions.canExportProductionData = m_session.hasProductionData();
}

void EditorExports::presentExportPreview(PDFContent content)
{
    // Ends the editing of a text field first, so that what was typed is in
    // the project the sheet exports.
    if (QWidget* active = QApplication::activeWindow())
        if (QWidget* focus = active->focusWidget()) focus->clearFocus();

    if (m_sheet) {
        // A newer request replaces the sheet that is open.
        ExportPreviewView* old = m_sheet;
        // The pointer is cleared and the signals are cut before close, because closing a dialog
        // emits finished and the handler below would answer it. With that handler cut off, the old
        // sheet has to be scheduled for deletion here.
        m_sheet = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    // Each request gets a fresh identifier, even for the same content, so the finished handler can
    // tell its own sheet's request from a later one.
    m_exportPreview = ExportPreviewRequest{QUuid::createUuid(), content};
    ExportPreviewView* sheet = makeExportPreview(*m_exportPreview);
    m_sheet = sheet;
    const QUuid id = m_exportPreview->id;
    connect(sheet, &QDialog::finished, this, [this, sheet, id] {
        // Only the sheet of the current request may clear the state; a sheet that has been
        // replaced leaves the newer one alone.
        if (m_exportPreview && m_exportPreview->id == id) {
            m_exportPreview.reset();
            m_sheet = nullptr;
            Q_EMIT exportPreviewChanged();
        }
        // Deleted later rather than at once, because this code runs inside a signal of the sheet
        // itself.
        sheet->deleteLater();
    });
    // open returns right away and leaves the sheet modal to its window. The request is already
    // stored, so listeners of the signal below find it.
    sheet->open();
    Q_EMIT exportPreviewChanged();
}

ExportPreviewView* EditorExports::makeExportPreview(const ExportPreviewRequest& request)
{
    const RivoraProject& project = m_session.project();
    auto* sheet = new ExportPreviewView(
        project, m_session.embeddedAssets(), QImage(),
        [exports = QPointer<EditorExports>(this)](const ExportSettings& settings) {
            if (exports) exports->saveExportChoices(settings);
        },
        initialExportSettings(project.exportSettings.paperSize, request.content), m_preferences, &m_window);
    sheet->setSaveOperation(m_operations.savePDFData);
    return sheet;
}

// Builds a preview for a project and image given by the caller, who also has to open it, as it is
// not recorded in m_sheet. The four flags are all on, and the callback only announces the export:
// the chosen settings are not written to the session's project.
ExportPreviewView* EditorExports::makePresentationExport(const RivoraProject& project,
                                                         const EmbeddedAssetFiles& assets,
                                                         const QImage& image, QWidget* parent)
{
    const ExportSettings settings{project.exportSettings.paperSize, true, true, true, true};
    auto* sheet = new ExportPreviewView(
        project, assets, image,
        [session = QPointer<EditorSession>(&m_session)](const ExportSettings&) {
            if (session) session->reportExportCompleted(QStringLiteral("pdf_production"));
        },
        settings, m_preferences, parent);
    sheet->setSaveOperation(m_operations.savePDFData);
    return sheet;
}

void EditorExports::saveExportChoices(const ExportSettings& settings)
{
    // One undo step for every saved PDF, also when the choices are the same.
    RivoraProject project = m_session.project();
    project.exportSettings = settings;
    m_session.perform(DocumentCommand::replaceProject(project), QStringLiteral("Save Export Choices"));
    m_session.reportExportCompleted(QStringLiteral("pdf_production"));
}

// The zero timer lets the click handler return before a panel opens. With this object as context,
// the export is dropped if the object is destroyed before the timer fires.
void EditorExports::startExport(const QString& format, std::function<void()> operation)
{
    QTimer::singleShot(0, this,
                       [this, format, operation = std::move(operation)] { runExport(format, operation); });
}

void EditorExports::exportPNG(int dpi)
{
    // Session and window are reached through this inside the lambda, so the image shows the
    // project as it is when the operation runs.
    startExport(QStringLiteral("png"), [this, dpi] {
        m_operations.savePNG(m_session.project(), m_session.embeddedAssets(), dpi, &m_window);
    });
}

void EditorExports::exportJPEG(int dpi)
{
    startExport(QStringLiteral("jpeg"), [this, dpi] {
        m_operations.saveJPEG(m_session.project(), m_session.embeddedAssets(), dpi, &m_window);
    });
}

void EditorExports::exportInputCSV()
{
    startExport(QStringLiteral("csv_inputs"),
                [this] { m_operations.saveInputCSV(m_session.project(), &m_window); });
}

void EditorExports::exportMonitorCSV()
{
    startExport(QStringLiteral("csv_monitors"),
                [this] { m_operations.saveMonitorCSV(m_session.project(), &m_window); });
}

// Runs at once instead of through startExport, and calls runReportingFailure directly, so a
// failure is still shown.
void EditorExports::printDocument()
{
    // Printing completes no export milestone.
    runReportingFailure(
        [this] { m_operations.printProject(m_session.project(), m_session.embeddedAssets(), &m_window); });
}

// The format is announced only after the operation has returned normally; a cancelled or failed
// one announces nothing.
void EditorExports::runExport(const QString& format, const std::function<void()>& operation)
{
    if (runReportingFailure(operation)) m_session.reportExportCompleted(format);
}

// Turns exceptions into messages and a plain result: true for a normal return, false for a caught
// exception. Handlers are tried from top to bottom, so the general one stands last and leaves the
// export errors their own user messages.
bool EditorExports::runReportingFailure(const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (const RivoraExportError& error) {
        // Cancelling arrives as an exception too. It shows no message but still gives false, so a
        // cancelled export is not counted as completed.
        if (error != RivoraExportError::cancelled()) m_session.reportFailure(error.userMessage());
    } catch (const ExportWriteError& error) {
        m_session.reportFailure(error.userMessage());
    } catch (const std::exception& error) {
        m_session.reportFailure(failureMessage(error));
    }
    return false;
}

} // namespace tarvelo
