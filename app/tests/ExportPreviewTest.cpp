/*
 * Exercises exporting through the assembled editor and through its separate parts: menus, queued
 * runs, the preview sheet, stored preferences and the PDF page view. Windows and sheets are real
 * and work on generated projects, while the save panels are replaced by functions that record the
 * call and then return or throw a chosen outcome. Much of the work finishes through the event
 * loop, so a typical test triggers an action, checks the state straight after it, and then
 * processes events or waits before it checks the result. Tests that need settings make a temporary
 * store of their own, so choices don't pass between tests.
 */
#include "AssembledEditor.h"
#include "ProgramTestSupport.h"

#include "editor/EditorExports.h"
#include "editor/EditorRootView.h"
#include "editor/ExportPreviewView.h"
#include "session/EditorSession.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/TarveloApp.h"
#include "shell/TarveloCommands.h"

#include <RivoraCore/JsonCoding.h>
#include <RivoraDocument/RivoraDocument.h>
#include <RivoraExport/RivoraExportPanel.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUndoStack>

using namespace rivora;
using namespace tarvelo;
using tarvelo::testing::TemporarySettings;
using PDFContent = RivoraExporter::PDFContent;

namespace {

// A project with the given number of rows in each production list; enough
// rows make every list fill pages of its own.
RivoraProject projectWithLists(int inputs, int mixes, int equipment, int notes)
{
    // The title and revision are fixed because the saving tests expect the file name built from
    // them, "Spring Tour-r3".
    RivoraProject project = RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("Spring Tour");
    project.metadata.revision = QStringLiteral("3");
    // Counting starts at 1, so a count of 0 skips the loop and leaves that list empty. The menu
    // and toggle tests depend on this to get disabled entries.
    for (int i = 1; i <= inputs; ++i)
        project.inputs.append(InputChannel{QUuid::createUuid(), i, QStringLiteral("Source %1").arg(i),
                                           QStringLiteral("SM58"), QStringLiteral("Tall boom"), i % 3 == 0,
                                           QStringLiteral("Note %1").arg(i), std::nullopt});
    for (int i = 1; i <= mixes; ++i)
        project.monitorMixes.append(MonitorMix{QUuid::createUuid(), i, QStringLiteral("Mix %1").arg(i),
                                               QStringLiteral("Wedge"), QStringLiteral("Aux %1").arg(i),
                                               QStringLiteral("More vocals"), std::nullopt});
    // The quantity cycles without ever reaching zero: rows 1 to 5 get 2, 3, 4, 1 and 2.
    for (int i = 1; i <= equipment; ++i)
        project.equipmentRequirements.append(EquipmentRequirement{
            QUuid::createUuid(), QStringLiteral("Backline"), QStringLiteral("Amplifier %1").arg(i), 1 + i % 4,
            QStringLiteral("Venue"), QStringLiteral("Needs power"), std::nullopt});
    // Repeating the sentence six times makes every note a paragraph, so a moderate number of notes
    // is enough to add pages.
    for (int i = 1; i <= notes; ++i)
        project.notes.append(ProjectNote{QUuid::createUuid(), QStringLiteral("Note %1").arg(i),
                                         QStringLiteral("Load in through the side door. ").repeated(6)});
    return project;
}

// Keeps the event loop running until the sheet holds a PDF, and returns false after 20 seconds, so
// callers wrap it in ASSERT_TRUE. It returns at once if a PDF is already there. Waiting after a
// changed choice therefore works only because the sheet drops its old PDF during the change
// itself, which EachListToggleChangesThePageCount checks.
bool waitForPDF(const ExportPreviewView& sheet)
{
    return QTest::qWaitFor([&] { return sheet.pdfData().has_value(); }, 20000);
}

// Counts pages by parsing the bytes again with QPdfDocument, which gives a figure independent of
// the one the sheet or page view reports. Bytes that don't load as a PDF count as 0 pages.
int pagesOf(const QByteArray& pdf)
{
    // The buffer is declared before the document so that it is destroyed after it, since the
    // document reads from it. The data has to be set before opening, because QBuffer ignores
    // setData while it is open.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : 0;
}

// Searches the top level of the menu only. A submenu is matched by its title as well, and the
// result is then the action that opens it, so callers reach the submenu through menu(). Returns
// null when nothing matches.
QAction* findItem(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
        if (QMenu* sub = action->menu(); sub && sub->title() == text) return action;
    }
    return nullptr;
}

QImage presentationImage()
{
    // QImage leaves new pixels uninitialised, so the fill is what gives the image defined content.
    // What matters to the sheet is that the image isn't null, since that makes the presentation
    // switch appear.
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image;
}

// A sheet over a project, with settings of its own and a recorded save.
struct SheetFixture {
    // Declaration order matters here: the preferences are made from the temporary settings, so
    // those must be constructed first and destroyed last.
    TemporarySettings settingsFiles;
    std::unique_ptr<Preferences> preferences = settingsFiles.make();
    // Gets one entry for each successful save, holding the settings the sheet had at that moment.
    // Cancelled and failed saves must leave it unchanged.
    QList<ExportSettings> saved;

    // Builds a sheet whose save callback appends to this fixture's list. The callback holds the
    // fixture's address, so the fixture must outlive the sheet and must not move; tests declare it
    // first. With the default null image the sheet has no presentation switch.
    std::unique_ptr<ExportPreviewView> make(const RivoraProject& project, const ExportSettings& settings,
                                            const QImage& image = {})
    {
        return std::make_unique<ExportPreviewView>(
            project, EmbeddedAssetFiles{}, image, [this](const ExportSettings& s) { saved.append(s); },
            settings, *preferences);
    }
};

} // namespace

// ---- The Export menu --------------------------------------------------------

TEST(ExportMenu, ItemsFollowTheProjectsLists)
{
    // One project and the enabled state expected for the four entries that depend on its lists.
    // The other entries are expected to be enabled in every case, even for a blank project.
    struct Case {
        const char* name;
        RivoraProject project;
        bool inputListPDF, productionPDF, inputCSV, monitorCSV;
    };
    // One filled list at a time shows which entry depends on which list. Notes or equipment alone
    // enable just the production PDF, while inputs enable the input list PDF, the production PDF
    // and the input CSV. The monitor CSV needs monitor mixes.
    const Case cases[] = {
        {"blank", RivoraProject::newDocument(), false, false, false, false},
        {"notes only", projectWithLists(0, 0, 0, 1), false, true, false, false},
        {"equipment only", projectWithLists(0, 0, 1, 0), false, true, false, false},
        {"inputs only", projectWithLists(2, 0, 0, 0), true, true, true, false},
        {"all lists", projectWithLists(2, 1, 1, 1), true, true, true, true},
    };
    TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentWindow* window = app.documents().newDocument(c.project);
        auto* editor = qobject_cast<EditorRootView*>(window->editorView());
        ASSERT_NE(editor, nullptr);

        // The editor's own Export menu.
        std::unique_ptr<QMenu> menu(programtest::exportsOf(editor).makeExportMenu(nullptr));
        const std::pair<const char*, bool> expected[] = {
            {"Stage Plot Only PDF\u2026", true},
            {"Stage Plot + Input List PDF\u2026", c.inputListPDF},
            {"Stage Plot + All Production Data PDF\u2026", c.productionPDF},
            {"PNG Image", true},
            {"JPEG Image", true},
            {"Input List CSV\u2026", c.inputCSV},
            {"Monitor Mixes CSV\u2026", c.monitorCSV},
            {"Print\u2026", true},
        };
        for (const auto& [text, enabled] : expected) {
            QAction* item = findItem(*menu, QString::fromUtf8(text));
            ASSERT_NE(item, nullptr) << text;
            EXPECT_EQ(item->isEnabled(), enabled) << text;
        }
        // The lookups here are used without a null check because the loop above has already
        // asserted that both entries exist.
        for (const char* submenu : {"PNG Image", "JPEG Image"}) {
            QMenu* sub = findItem(*menu, QString::fromLatin1(submenu))->menu();
            QStringList titles;
            for (QAction* action : sub->actions()) {
                titles.append(action->text());
                EXPECT_TRUE(action->isEnabled());
            }
            EXPECT_EQ(titles, (QStringList{QStringLiteral("72 dpi\u2026"), QStringLiteral("150 dpi\u2026"),
                                           QStringLiteral("300 dpi\u2026")}));
        }
        // An exact total also catches an extra entry, which looking up the expected texts one by
        // one would miss.
        EXPECT_EQ(menu->actions().size(), 11) << "eight items and three separators";

        // The same rules reach the program's menu bar.
        TarveloCommands* commands = app.commandsFor(*window);
        ASSERT_NE(commands, nullptr);
        EXPECT_TRUE(commands->action(QStringLiteral("exportStagePlotPDFAction"))->isEnabled());
        EXPECT_EQ(commands->action(QStringLiteral("exportInputListPDFAction"))->isEnabled(), c.inputListPDF);
        EXPECT_EQ(commands->action(QStringLiteral("exportProductionPDFAction"))->isEnabled(),
                  c.productionPDF);
        EXPECT_EQ(commands->action(QStringLiteral("exportInputCSVAction"))->isEnabled(), c.inputCSV);
        EXPECT_EQ(commands->action(QStringLiteral("exportMonitorCSVAction"))->isEnabled(), c.monitorCSV);
        EXPECT_TRUE(commands->action(QStringLiteral("printAction"))->isEnabled());
        EXPECT_TRUE(commands->exportPNGMenu()->isEnabled());
        EXPECT_TRUE(commands->exportJPEGMenu()->isEnabled());
        window->close();
    }
}

// Keeps one menu object across an edit. The input CSV entry starts disabled in a blank project,
// one input row is added through the session, and the entry must then be enabled without the menu
// being rebuilt.
TEST(ExportMenu, EnablingFollowsTheProjectWhenTheMenuOpensAgain)
{
    TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};
    DocumentWindow* window = app.documents().newDocument(RivoraProject::newDocument());
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    std::unique_ptr<QMenu> menu(programtest::exportsOf(editor).makeExportMenu(nullptr));
    EXPECT_FALSE(findItem(*menu, QStringLiteral("Input List CSV\u2026"))->isEnabled());

    programtest::sessionOf(editor).perform(
        DocumentCommand::replaceInputs(projectWithLists(1, 0, 0, 0).inputs), QStringLiteral("Edit Inputs"));
    // Emitting aboutToShow by hand stands for the user opening the menu again, so the test needs
    // no popup on screen.
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(findItem(*menu, QStringLiteral("Input List CSV\u2026"))->isEnabled());
    EXPECT_TRUE(app.commandsFor(*window)->action(QStringLiteral("exportInputCSVAction"))->isEnabled());
    // The edit above changed the project, so the document is marked saved before its window
    // closes.
    window->markSaved();
    window->close();
}

// ---- Image, CSV and print runs ----------------------------------------------

namespace {

// Holds an export object with a session and a bare parent widget, without the application around
// them. The members depend on each other in declaration order: the session takes the undo stack,
// the exports take the session, window and preferences, and the spies attach to the session.
// Reordering them would pass objects that aren't constructed yet. The project has 3 inputs and 2
// mixes, numbers the tests below expect.
struct RunFixture : ::testing::Test {
    TemporarySettings settingsFiles;
    std::unique_ptr<Preferences> preferences = settingsFiles.make();
    QUndoStack undo;
    EditorSession session{
        std::make_unique<RivoraDocument>(projectWithLists(3, 2, 0, 0), EmbeddedAssetFiles{}, false), &undo};
    QWidget window;
    EditorExports exports{session, window, *preferences};
    QSignalSpy failures{&session, &EditorSession::failed};
    QSignalSpy completed{&session, &EditorSession::exportCompleted};

    // Collects the first argument of each exportCompleted signal in the order of emission, so one
    // comparison checks how many exports completed and which formats they had.
    QStringList completedFormats() const
    {
        QStringList formats;
        for (const QList<QVariant>& call : completed)
            formats.append(call.at(0).toString());
        return formats;
    }
};

} // namespace

// Runs every outcome against every export kind, 4 by 4, so 16 runs. A normal return must report
// completion, a cancelled panel must stay silent, and the other two errors must report one failure
// with the expected text and no completion.
TEST_F(RunFixture, EachExportReportsHowItEnded)
{
    // An outcome is the function called inside the replaced panel, and it ends the run either by
    // returning or by throwing.
    struct Case {
        const char* name;
        std::function<void()> outcome;
        std::optional<QString> failure; // none: silent
        bool completes;
    };
    // The write error is given the full path "/x/plot.png", but the message is expected to show
    // only the file name, "plot.png".
    const Case cases[] = {
        {"written", [] {}, std::nullopt, true},
        {"panel dismissed", [] { throw RivoraExportError::cancelled(); }, std::nullopt, false},
        {"not encodable", [] { throw RivoraExportError::cannotEncodeImage(); },
         QStringLiteral("The image could not be encoded."), false},
        {"not writable",
         [] { throw ExportWriteError(QStringLiteral("/x/plot.png"), QStringLiteral("Disk full")); },
         QStringLiteral("The file \u201Cplot.png\u201D could not be written: Disk full"), false},
    };
    // Pairs the format name expected in exportCompleted with a function that installs a panel
    // replacement for the given outcome and starts that export.
    struct Export {
        const char* format;
        std::function<void(std::function<void()>)> start;
    };
    QStringList calls;
    const Export exportsToRun[] = {
        {"png",
         [&](std::function<void()> outcome) {
             ExportPanelOperations ops;
             // The outcome is captured by copy because it is a parameter of the surrounding
             // lambda, which has returned by the time the event loop runs the panel. A reference
             // would dangle. The call list and window live for the whole test, so references to
             // them are fine.
             ops.savePNG = [&, outcome](const RivoraProject&, const EmbeddedAssetFiles&, int dpi,
                                        QWidget* parent) {
                 calls.append(QStringLiteral("png %1").arg(dpi));
                 EXPECT_EQ(parent, &window);
                 outcome();
             };
             exports.setPanelOperations(ops);
             exports.exportPNG(150);
         }},
        {"jpeg",
         [&](std::function<void()> outcome) {
             ExportPanelOperations ops;
             ops.saveJPEG = [&, outcome](const RivoraProject&, const EmbeddedAssetFiles&, int dpi, QWidget*) {
                 calls.append(QStringLiteral("jpeg %1").arg(dpi));
                 outcome();
             };
             exports.setPanelOperations(ops);
             exports.exportJPEG(300);
         }},
        {"csv_inputs",
         [&](std::function<void()> outcome) {
             ExportPanelOperations ops;
             // Recording the row count shows that the panel received the session's project: 3
             // inputs here, and 2 mixes for the monitor export.
             ops.saveInputCSV = [&, outcome](const RivoraProject& project, QWidget*) {
                 calls.append(QStringLiteral("inputs %1").arg(project.inputs.size()));
                 outcome();
             };
             exports.setPanelOperations(ops);
             exports.exportInputCSV();
         }},
        {"csv_monitors",
         [&](std::function<void()> outcome) {
             ExportPanelOperations ops;
             ops.saveMonitorCSV = [&, outcome](const RivoraProject& project, QWidget*) {
                 calls.append(QStringLiteral("mixes %1").arg(project.monitorMixes.size()));
                 outcome();
             };
             exports.setPanelOperations(ops);
             exports.exportMonitorCSV();
         }},
    };
    // Matched to the exports by index, so both lists must keep the same order. The resolutions are
    // the values passed to exportPNG and exportJPEG above.
    const QStringList expectedCalls{QStringLiteral("png 150"), QStringLiteral("jpeg 300"),
                                    QStringLiteral("inputs 3"), QStringLiteral("mixes 2")};
    for (const Case& c : cases) {
        for (qsizetype e = 0; e < std::ssize(exportsToRun); ++e) {
            const Export& run = exportsToRun[e];
            SCOPED_TRACE(std::string(c.name) + " " + run.format);
            // The call list and both spies collect across all 16 runs, so they are emptied before
            // each one to make the counts below apply to a single run.
            calls.clear();
            failures.clear();
            completed.clear();
            run.start(c.outcome);
            // The menu action returns before the panel runs.
            EXPECT_TRUE(calls.isEmpty());
            // Runs the queued export. The panel replacement, the handling of its exception and the
            // resulting signals are all expected to be done when this returns.
            QCoreApplication::processEvents();
            EXPECT_EQ(calls, QStringList{expectedCalls.at(e)});
            if (c.failure) {
                ASSERT_EQ(failures.size(), 1);
                EXPECT_EQ(failures.at(0).at(0).toString(), *c.failure);
            } else {
                EXPECT_TRUE(failures.isEmpty());
            }
            EXPECT_EQ(completedFormats(),
                      c.completes ? QStringList{QString::fromLatin1(run.format)} : QStringList{});
            EXPECT_EQ(undo.count(), 0) << "no export changes the document";
        }
    }
}

// The export is requested while the title is still "Spring Tour" and the rename follows before
// events are processed. Seeing "Renamed" in the panel proves that the project is read when the
// queued run starts and not copied at the request.
TEST_F(RunFixture, ExportsReadTheProjectWhenTheyRun)
{
    QString exportedTitle;
    ExportPanelOperations ops;
    ops.savePNG = [&](const RivoraProject& project, const EmbeddedAssetFiles&, int, QWidget*) {
        exportedTitle = project.metadata.title;
    };
    exports.setPanelOperations(ops);
    exports.exportPNG(72);
    ProjectMetadata metadata = session.project().metadata;
    metadata.title = QStringLiteral("Renamed");
    session.replaceMetadata(metadata);
    QCoreApplication::processEvents();
    EXPECT_EQ(exportedTitle, QStringLiteral("Renamed"));
}

TEST_F(RunFixture, CancellingThenSavingRecordsOnlyTheSave)
{
    // Captured by reference, so changing the flag later switches the installed operation from
    // cancelling to succeeding without installing it again.
    bool cancel = true;
    ExportPanelOperations ops;
    ops.savePNG = [&](const RivoraProject&, const EmbeddedAssetFiles&, int, QWidget*) {
        if (cancel) throw RivoraExportError::cancelled();
    };
    exports.setPanelOperations(ops);
    exports.exportPNG(72);
    QCoreApplication::processEvents();
    EXPECT_TRUE(completed.isEmpty());
    cancel = false;
    exports.exportPNG(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(completedFormats(), QStringList{QStringLiteral("png")});
    EXPECT_TRUE(failures.isEmpty());
}

// Printing calls its operation directly, unlike the file exports, which wait for the event loop.
// The three calls succeed, are cancelled and fail in turn; just the last may reach the failure
// signal, and none may emit exportCompleted.
TEST_F(RunFixture, PrintingNeverCompletesAnExportButShowsItsFailure)
{
    int printed = 0;
    // The print operation holds this variable by reference, so assigning a new function changes
    // what the next print call does.
    std::function<void()> outcome = [] {};
    ExportPanelOperations ops;
    ops.printProject = [&](const RivoraProject&, const EmbeddedAssetFiles&, QWidget*) {
        ++printed;
        outcome();
    };
    exports.setPanelOperations(ops);
    exports.printDocument();
    EXPECT_EQ(printed, 1) << "printing runs at once";
    outcome = [] { throw RivoraExportError::cancelled(); };
    exports.printDocument();
    EXPECT_TRUE(failures.isEmpty());
    outcome = [] { throw RivoraExportError::cannotCreateDocument(); };
    exports.printDocument();
    // Events are processed before the final counts so that a signal arriving late from any of the
    // three calls would be included.
    QCoreApplication::processEvents();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(), QStringLiteral("The export document could not be created."));
    EXPECT_TRUE(completed.isEmpty());
}

// Uses the real file writer with a failing path and follows the error up to the message box of the
// window, where the tests above stop at the session's signal.
TEST(ExportRuns, AWriteErrorShowsTheSystemsReasonInTheWindowsAlert)
{
    TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};
    DocumentWindow* window = app.documents().newDocument(projectWithLists(2, 0, 0, 0));
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    QTemporaryDir directory;
    // The temporary directory exists but its "missing-folder" doesn't, so creating the file fails
    // without relying on permissions.
    const QString unwritable = directory.filePath(QStringLiteral("missing-folder/inputs.csv"));
    ExportPanelOperations ops;
    ops.saveInputCSV = [&](const RivoraProject& project, QWidget*) {
        RivoraExportPanel::writeAtomically(RivoraExporter::inputListCSV(project), unwritable);
    };
    programtest::exportsOf(editor).setPanelOperations(ops);
    QSignalSpy completed(&programtest::sessionOf(editor), &EditorSession::exportCompleted);

    QString title;
    QString text;
    // The handler is registered before the export starts so that it is in place when the alert
    // opens. It copies the texts out and then accepts the box, which closes the modal dialog and
    // lets the test go on.
    tarvelo::testing::onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    window->editorActions().exportInputCSV();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 60000));
    EXPECT_EQ(title, QStringLiteral("Operation Failed"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("The file \u201Cinputs.csv\u201D could not be written: ")))
        << text.toStdString();
    // The reason comes from the system and its wording varies, so the test asks only for some text
    // after the fixed part.
    EXPECT_GT(text.size(), QStringLiteral("The file \u201Cinputs.csv\u201D could not be written: ").size())
        << "the system's reason follows";
    EXPECT_TRUE(completed.isEmpty());
    window->close();
}

// ---- Opening the sheet from the editor ----------------------------------------

TEST(ExportPreviewFromEditor, CommandsOpenAFreshSheetWithTheirStartingChoices)
{
    TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};
    RivoraProject project = projectWithLists(2, 1, 1, 1);
    // Letter paper is set on the project so that the starting choices below show the paper coming
    // from the project, while the list flags come from the chosen command.
    project.exportSettings.paperSize = PaperSize::letter;
    DocumentWindow* window = app.documents().newDocument(project);
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    EditorExports& exports = programtest::exportsOf(editor);

    // The flags in the settings stand for input list, monitor mixes, equipment and notes, in that
    // order after the paper size.
    struct Case {
        std::function<void()> command;
        PDFContent content;
        ExportSettings start;
    };
    const EditorActions actions = window->editorActions();
    const Case cases[] = {
        {actions.exportRivoraPDF, PDFContent::rivoraOnly, {PaperSize::letter, false, false, false, false}},
        {actions.exportRivoraWithInputListPDF,
         PDFContent::rivoraWithInputList,
         {PaperSize::letter, true, false, false, false}},
        {actions.exportFullProductionPDF,
         PDFContent::rivoraWithProductionData,
         {PaperSize::letter, true, true, true, true}},
    };
    // Starts as a null id, so the first comparison also checks that a real id was assigned. Later
    // rounds check that every command makes a new one, although the sheet from the round before is
    // still open.
    QUuid previous;
    for (const Case& c : cases) {
        c.command();
        ASSERT_TRUE(exports.exportPreview().has_value());
        EXPECT_EQ(exports.exportPreview()->content, c.content);
        EXPECT_NE(exports.exportPreview()->id, previous);
        previous = exports.exportPreview()->id;
        ExportPreviewView* sheet = exports.exportPreviewView();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->settings(), c.start);
    }
    // Choosing the same command again replaces the open sheet with a fresh one.
    QPointer<ExportPreviewView> first = exports.exportPreviewView();
    actions.exportFullProductionPDF();
    EXPECT_NE(exports.exportPreview()->id, previous);
    EXPECT_NE(exports.exportPreviewView(), first.data());

    // Cancel closes it without touching the document.
    QPushButton* cancel =
        exports.exportPreviewView()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    cancel->click();
    EXPECT_FALSE(exports.exportPreview().has_value());
    EXPECT_EQ(window->undoStack().count(), 0);
    window->close();
}

// Types into a line edit placed in the inspector and then opens the sheet, which must take the
// focus away and make the field report the end of editing. An edit still in progress would
// otherwise not be committed when the preview opens.
TEST(ExportPreviewFromEditor, OpeningTheSheetEndsTextEditingFirst)
{
    TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};
    DocumentWindow* window = app.documents().newDocument(RivoraProject::newDocument());
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    auto* field = new QLineEdit;
    editor->setInspector(field);
    programtest::workspaceOf(editor).setInspectorVisible(true);
    window->show();
    window->activateWindow();
    // Keyboard focus needs an active window, so the test waits for activation before it focuses
    // the field and types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 60000));
    QTest::keyClicks(field, "Lead");
    // The spy is attached after typing, so it counts only what opening the sheet causes. The typed
    // text matters too, since QLineEdit may report editingFinished on focus loss only if its
    // content has changed.
    QSignalSpy finished(field, &QLineEdit::editingFinished);

    programtest::exportsOf(editor).presentExportPreview(PDFContent::rivoraOnly);
    EXPECT_GE(finished.size(), 1);
    EXPECT_FALSE(field->hasFocus());
    window->close();
}

// Saves twice through the sheet and then undoes both. Each save must close the sheet, store its
// choices in the project as one undo step and report one completed export.
TEST(ExportPreviewFromEditor, SavingStoresTheChoicesAsOneUndoStepAndRecordsTheExport)
{
    TemporarySettings settings;
    TarveloApp app{settings.makeAnswered()};
    DocumentWindow* window = app.documents().newDocument(projectWithLists(2, 1, 1, 1));
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    EditorExports& exports = programtest::exportsOf(editor);
    QString suggested;
    // Starts from the standard operations and replaces only the PDF save, so the rest of the
    // sheet's work, including making the PDF, stays real.
    ExportPanelOperations ops = ExportPanelOperations::standard();
    ops.savePDFData = [&](const QByteArray& data, const QString& name, QWidget*) {
        EXPECT_TRUE(data.startsWith("%PDF"));
        suggested = name;
    };
    exports.setPanelOperations(ops);
    QSignalSpy completed(&programtest::sessionOf(editor), &EditorSession::exportCompleted);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The sheet must start again from the command's choices and not from those stored by the
        // previous round. Round 1 stores equipment as on; if round 2 opened with that, the click
        // below would switch it off and the expected settings would no longer match.
        exports.presentExportPreview(PDFContent::rivoraWithInputList);
        ExportPreviewView* sheet = exports.exportPreviewView();
        ASSERT_TRUE(waitForPDF(*sheet));
        sheet->findChild<QCheckBox*>(QStringLiteral("equipmentToggle"))->click();
        // The click discards the PDF and the sheet won't save without one, so the new PDF has to
        // be ready before the save button is pressed.
        ASSERT_TRUE(waitForPDF(*sheet));
        sheet->findChild<QPushButton*>(QStringLiteral("savePDFButton"))->click();

        EXPECT_FALSE(exports.exportPreview().has_value()) << "a saved sheet closes";
        EXPECT_EQ(suggested, QStringLiteral("Spring Tour-r3"));
        // The same choices a second time still make an undo step of their own.
        EXPECT_EQ(window->undoStack().count(), round);
        EXPECT_EQ(window->undoStack().undoText(), QStringLiteral("Save Export Choices"));
        EXPECT_EQ(window->document().project().exportSettings,
                  (ExportSettings{PaperSize::a4, true, false, true, false}));
        ASSERT_EQ(completed.size(), round);
        // The sheet was opened for the input list, but with equipment switched on the export is
        // reported as a production PDF. The format follows the final choices, not the command that
        // opened the sheet.
        EXPECT_EQ(completed.last().at(0).toString(), QStringLiteral("pdf_production"));
    }
    // Two saves made two steps, so two undos must lead back to the default settings.
    window->undoStack().undo();
    window->undoStack().undo();
    EXPECT_EQ(window->document().project().exportSettings, ExportSettings{});
    window->markSaved();
    window->close();
}

// ---- The sheet ----------------------------------------------------------------

TEST(ExportPreviewSheet, EachListToggleChangesThePageCount)
{
    SheetFixture f;
    const RivoraProject project = projectWithLists(80, 60, 80, 30);
    auto sheet = f.make(project, initialExportSettings(PaperSize::a4, PDFContent::rivoraOnly));
    auto* count = sheet->findChild<QLabel*>(QStringLiteral("pageCountLabel"));
    // No events have been processed since the sheet was made, so a finished PDF can't have arrived
    // yet. The label uses the singular for exactly one page, as the check after the wait shows.
    EXPECT_EQ(count->text(), QStringLiteral("0 pages")) << "before the first PDF is ready";
    auto* save = sheet->findChild<QPushButton*>(QStringLiteral("savePDFButton"));
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(waitForPDF(*sheet));
    EXPECT_EQ(sheet->pageCount(), 1);
    EXPECT_EQ(count->text(), QStringLiteral("1 page"));
    EXPECT_TRUE(save->isEnabled());

    int previous = sheet->pageCount();
    for (const char* name : {"inputListToggle", "monitorMixesToggle", "equipmentToggle", "notesToggle"}) {
        SCOPED_TRACE(name);
        auto* toggle = sheet->findChild<QCheckBox*>(QString::fromLatin1(name));
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isEnabled());
        toggle->click();
        EXPECT_FALSE(sheet->pdfData().has_value()) << "the old PDF is gone while the new one is made";
        EXPECT_FALSE(save->isEnabled());
        ASSERT_TRUE(waitForPDF(*sheet));
        EXPECT_GT(sheet->pageCount(), previous);
        EXPECT_EQ(count->text(), QStringLiteral("%1 pages").arg(sheet->pageCount()));
        // Compares the sheet's own count with a fresh parse of the bytes it would save.
        EXPECT_EQ(sheet->pageCount(), pagesOf(*sheet->pdfData()));
        previous = sheet->pageCount();
    }
    EXPECT_EQ(sheet->settings(), (ExportSettings{PaperSize::a4, true, true, true, true}));

    // Paper follows the picker; the plot page gets the new media box.
    auto* paper = sheet->findChild<QComboBox*>(QStringLiteral("paperPicker"));
    // The entry is chosen by its visible text, so the test doesn't depend on the order of papers
    // in the list.
    paper->setCurrentIndex(paper->findText(QStringLiteral("US Letter")));
    EXPECT_EQ(sheet->settings().paperSize, PaperSize::letter);
    ASSERT_TRUE(waitForPDF(*sheet));
    QBuffer buffer;
    buffer.setData(*sheet->pdfData());
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    // US Letter is 11 inches on its long side, and 11 times 72 points is 792, so the plot page
    // lies in landscape. A4 sides are about 595 and 842 points, so a PDF left over from the
    // earlier paper would fail.
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 792, 0.5);
}

// Monitor mixes, equipment and notes stay checked although their lists are empty, and the controls
// are only disabled. Once the inputs are switched off as well, a single page must remain, which
// shows that a checked but empty list adds nothing.
TEST(ExportPreviewSheet, EmptyListsDisableTheirToggleAndAddNoPages)
{
    SheetFixture f;
    // Inputs only; the sheet was opened for all production data.
    auto sheet = f.make(projectWithLists(3, 0, 0, 0),
                        initialExportSettings(PaperSize::a4, PDFContent::rivoraWithProductionData));
    for (const auto& [name, enabled] :
         {std::pair{"inputListToggle", true}, std::pair{"monitorMixesToggle", false},
          std::pair{"equipmentToggle", false}, std::pair{"notesToggle", false}}) {
        auto* toggle = sheet->findChild<QCheckBox*>(QString::fromLatin1(name));
        EXPECT_EQ(toggle->isEnabled(), enabled) << name;
        EXPECT_TRUE(toggle->isChecked()) << name << " keeps its value while disabled";
    }
    EXPECT_EQ(sheet->findChild<QCheckBox*>(QStringLiteral("presentationToggle")), nullptr)
        << "no captured image, no presentation switch";
    ASSERT_TRUE(waitForPDF(*sheet));
    const int withInputs = sheet->pageCount();
    sheet->findChild<QCheckBox*>(QStringLiteral("inputListToggle"))->click();
    ASSERT_TRUE(waitForPDF(*sheet));
    EXPECT_EQ(sheet->pageCount(), 1);
    EXPECT_GT(withInputs, 1);
}

// A project with empty lists isolates the presentation page: 2 pages with the captured image
// included, and 1 after the switch is turned off. The switch starts on when an image is given.
TEST(ExportPreviewSheet, ThePresentationPageFollowsItsSwitch)
{
    SheetFixture f;
    auto sheet = f.make(projectWithLists(0, 0, 0, 0),
                        initialExportSettings(PaperSize::a4, PDFContent::rivoraOnly), presentationImage());
    auto* toggle = sheet->findChild<QCheckBox*>(QStringLiteral("presentationToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(waitForPDF(*sheet));
    EXPECT_EQ(sheet->pageCount(), 2);
    toggle->click();
    EXPECT_FALSE(sheet->includePresentation());
    ASSERT_TRUE(waitForPDF(*sheet));
    EXPECT_EQ(sheet->pageCount(), 1);
}

TEST(ExportPreviewSheet, TheNewestChoiceWinsWhenChangesComeQuickly)
{
    SheetFixture f;
    const RivoraProject project = projectWithLists(200, 0, 0, 0);
    auto sheet = f.make(project, initialExportSettings(PaperSize::a4, PDFContent::rivoraOnly));
    auto* toggle = sheet->findChild<QCheckBox*>(QStringLiteral("inputListToggle"));
    ASSERT_TRUE(waitForPDF(*sheet));
    int ready = 0;
    // The signal is also emitted when the PDF is cleared, so only emissions with a PDF present are
    // counted.
    QObject::connect(sheet.get(), &ExportPreviewView::pdfDataChanged, [&] {
        if (sheet->pdfData()) ++ready;
    });
    // The toggle starts off, so five clicks give on, off, on, off, on. The odd number makes the
    // last request differ from the starting state, and a PDF from an older request could then show
    // the wrong page count.
    for (int i = 0; i < 5; ++i)
        toggle->click();
    ASSERT_TRUE(waitForPDF(*sheet));
    // Give any older run the chance to report late.
    QTest::qWait(300);
    EXPECT_EQ(ready, 1) << "only the newest request's PDF is shown";
    EXPECT_TRUE(sheet->settings().includeInputList);
    // Builds the expected PDF directly from the same project with the sheet's final settings.
    // Production data is the content that lets every flag in those settings count.
    RivoraProject expected = project;
    expected.exportSettings = sheet->settings();
    EXPECT_EQ(sheet->pageCount(),
              pagesOf(RivoraExporter::pdfData(expected, {}, PDFContent::rivoraWithProductionData)));
    EXPECT_GT(sheet->pageCount(), 1);
}

// Takes one open sheet through four attempts: before a PDF exists, with a dismissed panel, with a
// write error, and with success. The sheet must stay open and usable until the last one.
TEST(ExportPreviewSheet, SavingHandlesCancelFailureAndSuccess)
{
    SheetFixture f;
    auto sheet = f.make(projectWithLists(0, 0, 0, 0),
                        initialExportSettings(PaperSize::letter, PDFContent::rivoraOnly));
    // Held by reference in the save operation and assigned before each attempt. It is still empty
    // during the first call, where the operation must not run at all.
    std::function<void()> outcome;
    int calls = 0;
    sheet->setSaveOperation([&](const QByteArray&, const QString&, QWidget* parent) {
        ++calls;
        EXPECT_EQ(parent, sheet.get());
        outcome();
    });
    sheet->show();
    // Nothing to save until the PDF exists.
    sheet->savePDF();
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitForPDF(*sheet));

    outcome = [] { throw RivoraExportError::cancelled(); };
    sheet->savePDF();
    // The panel was reached this time, so the checks that follow concern how cancelling is handled
    // and not a save that never started.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(sheet->error().has_value());
    EXPECT_TRUE(sheet->isVisible()) << "a dismissed panel leaves the sheet open";
    EXPECT_TRUE(f.saved.isEmpty());

    outcome = [] {
        throw ExportWriteError(QStringLiteral("/x/Spring Tour-r3.pdf"), QStringLiteral("Permission denied"));
    };
    sheet->savePDF();
    ASSERT_TRUE(sheet->error().has_value());
    EXPECT_EQ(
        *sheet->error(),
        QStringLiteral("The file \u201CSpring Tour-r3.pdf\u201D could not be written: Permission denied"));
    // The alert is looked up as a named child of the sheet, which works because it is shown
    // without blocking savePDF.
    auto* alert = sheet->findChild<QMessageBox*>(QStringLiteral("exportPDFFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Couldn\u2019t Export PDF"));
    EXPECT_EQ(alert->text(), *sheet->error());
    alert->button(QMessageBox::Ok)->click();
    // Objects scheduled with deleteLater are normally destroyed when control returns to the event
    // loop. The test stays in its own function, so it delivers those deletions explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet->error().has_value()) << "closing the alert clears the error";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(f.saved.isEmpty());

    outcome = [] {};
    sheet->savePDF();
    // Success is the only outcome that hides the sheet, sets the Accepted result and passes the
    // settings to the save callback.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    ASSERT_EQ(f.saved.size(), 1);
    EXPECT_EQ(f.saved.first(), (ExportSettings{PaperSize::letter, false, false, false, false}));
}

TEST(ExportPreviewSheet, ReturnSavesOnceReadyAndEscapeCancels)
{
    SheetFixture f;
    auto sheet =
        f.make(projectWithLists(0, 0, 0, 0), initialExportSettings(PaperSize::a4, PDFContent::rivoraOnly));
    int calls = 0;
    sheet->setSaveOperation([&](const QByteArray&, const QString&, QWidget*) { ++calls; });
    sheet->show();
    // The finished PDF arrives through the event loop, so before any events
    // are processed it is certainly still being made.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(calls, 0) << "Return does nothing while the PDF is being made";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), 60000));
    ASSERT_TRUE(waitForPDF(*sheet));
    // The same key that was ignored earlier now triggers the save, since the PDF is ready.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);

    auto other =
        f.make(projectWithLists(0, 0, 0, 0), initialExportSettings(PaperSize::a4, PDFContent::rivoraOnly));
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get(), 60000));
    // Escape is pressed without waiting for the PDF, so cancelling must also work while one is
    // being made.
    QTest::keyClick(other.get(), Qt::Key_Escape);
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(other->result(), QDialog::Rejected);
    // Both sheets share the fixture's list, so the count of 1 comes from the first sheet and shows
    // that Escape recorded nothing.
    EXPECT_EQ(f.saved.size(), 1);
}

// Checks the suggested name together with the cleaning done by the save panel. "AC/DC: Live" with
// revision "2" is joined to "AC/DC: Live-r2", and the slash and colon then become hyphens, giving
// "AC-DC- Live-r2".
TEST(ExportPreviewSheet, SuggestedFileNames)
{
    struct Case {
        const char* title;
        const char* revision;
        const char* proposed; // after the save panel's cleaning
    };
    // In the padded case the spaces at the outer ends disappear but the two before "-r4" remain,
    // so trimming applies to the joined name and not to the title by itself.
    const Case cases[] = {
        {"Spring Tour", "3", "Spring Tour-r3"},
        {"AC/DC: Live", "2", "AC-DC- Live-r2"},
        {"Tour", "1/b:c", "Tour-r1-b-c"},
        {"  Padded  ", "4 ", "Padded  -r4"},
        {"", "3", "-r3"},
        {"Spring Tour", "", "Spring Tour-r"},
        {"", "", "-r"},
    };
    for (const Case& c : cases) {
        ProjectMetadata metadata = RivoraProject::newDocument().metadata;
        metadata.title = QString::fromUtf8(c.title);
        metadata.revision = QString::fromUtf8(c.revision);
        EXPECT_EQ(RivoraExportPanel::sanitizedFileName(ExportPreviewView::suggestedFileName(metadata)),
                  QString::fromUtf8(c.proposed))
            << c.title << " / " << c.revision;
    }
}

// ---- Saved preferences ----------------------------------------------------------

TEST(ExportPreviewPreferences, SavedChoicesComeBackInALaterSheet)
{
    SheetFixture f;
    const RivoraProject project = projectWithLists(2, 1, 1, 1);
    auto first = f.make(project, initialExportSettings(PaperSize::a4, PDFContent::rivoraWithInputList));
    auto* useSaved = first->findChild<QPushButton*>(QStringLiteral("useSavedPreferencesButton"));
    auto* savedRow = first->findChild<QWidget*>(QStringLiteral("preferencesSavedRow"));
    EXPECT_FALSE(useSaved->isEnabled()) << "nothing stored yet";
    // isHidden is used because this sheet is never shown. isVisible would be false for every child
    // of such a sheet, whatever state the row itself is in.
    EXPECT_TRUE(savedRow->isHidden());

    // These choices differ from the opening ones in the paper and in three of the four flags, so
    // finding them later can't be explained by the sheet's starting values.
    first->setSettings(ExportSettings{PaperSize::letter, false, true, false, true});
    first->findChild<QPushButton*>(QStringLiteral("savePreferencesButton"))->click();
    EXPECT_TRUE(first->savedPreferences());
    EXPECT_TRUE(useSaved->isEnabled());
    EXPECT_FALSE(savedRow->isHidden());

    // Stored as compact JSON with the five members.
    const QByteArray stored = f.preferences->value(ExportPreviewView::savedSettingsKey).toByteArray();
    EXPECT_FALSE(stored.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(stored).object();
    EXPECT_EQ(object.value(QStringLiteral("paperSize")).toString(), QStringLiteral("letter"));
    // Comparing with a QJsonValue also requires the member to exist and to be a boolean. Reading
    // it with toBool would give false for a missing member and hide the mistake.
    EXPECT_EQ(object.value(QStringLiteral("includeInputList")), QJsonValue(false));
    EXPECT_EQ(object.value(QStringLiteral("includeMonitorMixes")), QJsonValue(true));
    EXPECT_EQ(object.value(QStringLiteral("includeEquipment")), QJsonValue(false));
    EXPECT_EQ(object.value(QStringLiteral("includeNotes")), QJsonValue(true));
    EXPECT_EQ(object.size(), 5);
    // The first sheet is destroyed before the later one is made, so the choices can only come back
    // through the stored settings.
    first.reset();

    // A later sheet, through settings read from the file again.
    auto reread = f.settingsFiles.make();
    auto later = std::make_unique<ExportPreviewView>(
        project, EmbeddedAssetFiles{}, QImage(), nullptr,
        initialExportSettings(PaperSize::a4, PDFContent::rivoraOnly), *reread);
    auto* laterUse = later->findChild<QPushButton*>(QStringLiteral("useSavedPreferencesButton"));
    EXPECT_TRUE(laterUse->isEnabled());
    // The row confirms a save made in the current sheet, so it stays hidden in a new sheet even
    // though stored choices exist.
    EXPECT_TRUE(later->findChild<QWidget*>(QStringLiteral("preferencesSavedRow"))->isHidden());
    ASSERT_TRUE(waitForPDF(*later));
    // The later sheet opens with the plot only. Loading the stored choices adds monitor mixes and
    // notes, so the page count must rise above this value.
    const int before = later->pageCount();
    laterUse->click();
    EXPECT_EQ(later->settings(), (ExportSettings{PaperSize::letter, false, true, false, true}));
    EXPECT_EQ(later->findChild<QComboBox*>(QStringLiteral("paperPicker"))->currentText(),
              QStringLiteral("US Letter"));
    EXPECT_TRUE(later->findChild<QCheckBox*>(QStringLiteral("notesToggle"))->isChecked());
    EXPECT_FALSE(later->pdfData().has_value()) << "loading the choices makes the PDF anew";
    ASSERT_TRUE(waitForPDF(*later));
    EXPECT_GT(later->pageCount(), before);
}

// Stored data is accepted whole or not at all. A missing member, a flag that isn't a JSON boolean
// or an unknown paper name gives no settings, so a partly readable entry never turns into a mix of
// stored and default values.
TEST(ExportPreviewPreferences, StoredDataIsReadStrictly)
{
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<ExportSettings> expected;
    };
    // Paper names are case sensitive: "a4" is accepted and "A4" is not. A flag stored as 1 or null
    // is refused instead of being converted.
    const Case cases[] = {
        {"complete",
         R"({"paperSize":"letter","includeInputList":true,"includeMonitorMixes":false,"includeEquipment":true,"includeNotes":false})",
         ExportSettings{PaperSize::letter, true, false, true, false}},
        {"order and extra members do not matter",
         R"({"includeNotes":true,"extra":1,"includeEquipment":false,"includeMonitorMixes":false,"includeInputList":false,"paperSize":"a4"})",
         ExportSettings{PaperSize::a4, false, false, false, true}},
        {"a member missing",
         R"({"paperSize":"a4","includeInputList":true,"includeMonitorMixes":true,"includeEquipment":true})",
         std::nullopt},
        {"a flag as a number",
         R"({"paperSize":"a4","includeInputList":1,"includeMonitorMixes":true,"includeEquipment":true,"includeNotes":true})",
         std::nullopt},
        {"a flag as null",
         R"({"paperSize":"a4","includeInputList":null,"includeMonitorMixes":true,"includeEquipment":true,"includeNotes":true})",
         std::nullopt},
        {"an unknown paper",
         R"({"paperSize":"A4","includeInputList":true,"includeMonitorMixes":true,"includeEquipment":true,"includeNotes":true})",
         std::nullopt},
        {"not an object", "[true]", std::nullopt},
        {"not JSON", "paperSize=letter", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportPreviewView::decodeSavedSettings(c.data), c.expected) << c.name;

    // Encoding and then decoding must give back equal settings, which ties the two functions
    // together without fixing the exact JSON text.
    for (const ExportSettings& settings :
         {ExportSettings{}, ExportSettings{PaperSize::letter, false, true, false, true}})
        EXPECT_EQ(ExportPreviewView::decodeSavedSettings(ExportPreviewView::encodeSavedSettings(settings)),
                  settings);
}

// The button is enabled by the presence of stored data, and decoding happens on the click. As the
// data lacks members, the click must change nothing: the paper stays A4 although the stored entry
// names letter, and the PDF already made is kept.
TEST(ExportPreviewPreferences, IncompleteStoredDataIsIgnored)
{
    SheetFixture f;
    f.preferences->setValue(ExportPreviewView::savedSettingsKey,
                            QByteArray(R"({"paperSize":"letter","includeInputList":true})"));
    const ExportSettings start = initialExportSettings(PaperSize::a4, PDFContent::rivoraWithInputList);
    auto sheet = f.make(projectWithLists(2, 0, 0, 0), start);
    auto* useSaved = sheet->findChild<QPushButton*>(QStringLiteral("useSavedPreferencesButton"));
    EXPECT_TRUE(useSaved->isEnabled()) << "data is stored, even if it cannot be used";
    ASSERT_TRUE(waitForPDF(*sheet));
    useSaved->click();
    EXPECT_EQ(sheet->settings(), start);
    EXPECT_TRUE(sheet->pdfData().has_value()) << "nothing to make anew";
}

// ---- The page view --------------------------------------------------------------

TEST(PDFPreview, TheSameBytesKeepTheReadersPlace)
{
    const QByteArray first =
        RivoraExporter::pdfData(projectWithLists(120, 0, 0, 0), {}, PDFContent::rivoraWithInputList);
    const QByteArray second =
        RivoraExporter::pdfData(projectWithLists(60, 0, 0, 0), {}, PDFContent::rivoraWithInputList);
    PDFPreview preview;
    preview.resize(600, 400);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview, 60000));
    EXPECT_EQ(preview.accessibleName(), QStringLiteral("PDF export preview"));
    preview.setData(first);
    ASSERT_NE(preview.document(), nullptr);
    EXPECT_EQ(preview.pageCount(), pagesOf(first));
    EXPECT_GT(preview.pageCount(), 2);
    // Lets the view lay out its pages first, since the scroll range is needed for choosing a
    // position in the middle.
    QCoreApplication::processEvents();
    QScrollBar* scroll = preview.verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum() / 2);
    const int place = scroll->value();
    QPdfDocument* shown = preview.document();

    preview.setData(QByteArray(first)); // equal bytes, another array
    EXPECT_EQ(preview.document(), shown);
    EXPECT_EQ(scroll->value(), place);

    // A zoom mode other than the automatic one is set first; otherwise the check for FitToWidth
    // below would pass even if nothing were reset.
    preview.setZoomMode(QPdfView::ZoomMode::Custom);
    preview.setData(second);
    EXPECT_NE(preview.document(), nullptr);
    EXPECT_EQ(preview.pageCount(), pagesOf(second));
    EXPECT_EQ(preview.zoomMode(), QPdfView::ZoomMode::FitToWidth)
        << "new bytes return to the automatic scale";
    QCoreApplication::processEvents();
    EXPECT_LT(scroll->value(), place);

    // Bytes that can't be parsed must leave the view with 0 pages and not with the pages of the
    // previous document.
    preview.setData(QByteArray("not a pdf"));
    EXPECT_EQ(preview.pageCount(), 0);
}

// ---- How it looks ----------------------------------------------------------------

TEST(ExportPreviewSheet, ScreenshotWithTheExampleProject)
{
    SheetFixture f;
    auto sheet = f.make(RivoraProject::example(),
                        initialExportSettings(PaperSize::a4, PDFContent::rivoraWithProductionData));
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get(), 60000));
    ASSERT_TRUE(waitForPDF(*sheet));
    EXPECT_GT(sheet->pageCount(), 1);
    QCoreApplication::processEvents();
    QTest::qWait(200); // the page view renders its pages in the background
    EXPECT_EQ(sheet->size(), QSize(940, 640));
    tarvelo::testing::saveScreenshot(*sheet, QStringLiteral("export-preview-sheet"));

    // And saved, with the preferences row showing.
    sheet->savePreferences();
    // The click discards the current PDF, and the second picture is taken without waiting for the
    // next one, so that it can show the sheet while it prepares.
    sheet->findChild<QCheckBox*>(QStringLiteral("notesToggle"))->click();
    QCoreApplication::processEvents();
    tarvelo::testing::saveScreenshot(*sheet, QStringLiteral("export-preview-sheet-preparing"));
}
