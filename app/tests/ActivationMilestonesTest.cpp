/*
 * Drives the assembled program through its real controls and checks which activation milestones
 * reach analytics and which checklist steps they complete. A user action passes through a command,
 * view or editor session to the ActivationCoordinator, which records the step and hands an event
 * to a sender that writes it to an in-memory log. Tests then compare that log, the coordinator's
 * steps and the "Quick Start n/5" label on the toolbar. One fixture runs the whole TarveloApp,
 * while a second assembles a single editor by hand so that it can supply its own symbol library.
 * In both, the log has to outlive the coordinator that sends to it.
 */
#include "AssembledEditor.h"
#include "ProgramTestSupport.h"

#include "assembly/EditorAssembly.h"
#include "editing/PersonalSymbolLibrary.h"
#include "editing/SavedSymbolSet.h"
#include "editor/EditorExports.h"
#include "editor/EditorRootView.h"
#include "editor/EditorToolbar.h"
#include "editor/ExportPreviewView.h"
#include "panels/AssetLibraryView.h"
#include "preview3d/Stage3DOrbitView.h"
#include "preview3d/Stage3DPreviewView.h"
#include "services/ActivationCoordinator.h"
#include "session/EditorSession.h"
#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/SettingsView.h"
#include "shell/TarveloApp.h"
#include "shell/TarveloCommands.h"
#include "shell/WelcomeView.h"

#include <RivoraRendering/Stage3DSnapshot.h>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tarvelo;
using namespace rivora;

namespace {

// The milestones that reach the analytics service, as "event" or
// "event parameter=value"; the service accepts every one.
struct MilestoneLog {
    // Lines stay in order of arrival and repeats are kept, so a test can compare the whole list or
    // count how often an event went out.
    QStringList sent;

    // The returned function captures this log by pointer, so the log must stay at its address and
    // live at least as long as whatever holds the sender.
    AnalyticsSender sender()
    {
        return [this](const AnalyticsRequest& request, QObject*,
                      std::function<void(const AnalyticsResponse&)> done) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QString line = body.value(QStringLiteral("event_name")).toString();
            const QJsonObject parameters = body.value(QStringLiteral("parameters")).toObject();
            // Other parameters are left out of the line. A body with event_name "export_completed"
            // and export_format "png" becomes "export_completed export_format=png".
            for (const char* key : {"template_id", "export_format"})
                if (parameters.contains(QLatin1String(key)))
                    line +=
                        u' ' + QLatin1String(key) + u'=' + parameters.value(QLatin1String(key)).toString();
            sent.append(line);
            // The reply is given inside the call itself, so an event is both logged and answered
            // before the sender returns and tests need not wait for a network.
            done({204, QString()});
        };
    }
};

// The log's sender never contacts this address; it only reads the request body.
const AnalyticsConfiguration testService{QUrl(QStringLiteral("https://analytics.example.org/")),
                                         QStringLiteral("tarvelo-test")};

// Settings of their own in which the user already agreed to analytics.
struct OptedInSettings {
    tarvelo::testing::TemporarySettings files;

    // Both keys are written before the preferences are handed over, so a coordinator built on them
    // finds the consent already in place. The caller owns the result.
    std::unique_ptr<Preferences> make() const
    {
        auto preferences = files.make();
        preferences->setValue(ActivationCoordinator::analyticsChoiceKey, true);
        preferences->setValue(ActivationCoordinator::analyticsEnabledKey, true);
        return preferences;
    }
};

// The whole program with a recorded analytics service.
struct ProgramFixture : ::testing::Test {
    OptedInSettings settings;
    MilestoneLog log;
    // Declared after settings and log because its initializer uses both, and because members are
    // destroyed in reverse order: the sender inside the app points into log.
    std::unique_ptr<TarveloApp> app =
        std::make_unique<TarveloApp>(settings.make(), testService, log.sender());

    ~ProgramFixture() override
    {
        // Leaves no window with unsaved changes when the program is torn down.
        for (DocumentWindow* window : app->documents().windows())
            window->markSaved();
        // Destroys the program, and its windows' last events with it, while log and the window
        // pointer still exist.
        app.reset();
    }

    // Opens the project directly through the document controller, without the commands that report
    // a created project. Returns null if no window came up or its view is not an EditorRootView,
    // so callers assert on the result; the window itself stays in the window member.
    EditorRootView* open(const RivoraProject& project)
    {
        window = app->documents().newDocument(project);
        return window ? qobject_cast<EditorRootView*>(window->editorView()) : nullptr;
    }

    QPointer<DocumentWindow> window;

    // Matches a whole line, parameter included: "template_opened" alone does not match
    // "template_opened template_id=solo_acoustic".
    bool sent(const QString& line) const { return log.sent.contains(line); }
};

// One input channel and one monitor mix are enough to enable both CSV exports and to count as
// production data as soon as the project opens. No symbol is placed, so the symbol step stays
// open.
RivoraProject projectWithLists()
{
    RivoraProject project = RivoraProject::newDocument();
    project.metadata.title = QStringLiteral("Spring Tour");
    project.inputs.append(InputChannel{QUuid::createUuid(), 1, QStringLiteral("Kick"),
                                       QStringLiteral("Beta 91"), QString(), false, QString(), std::nullopt});
    project.monitorMixes.append(MonitorMix{QUuid::createUuid(), 1, QStringLiteral("Vocal"),
                                           QStringLiteral("Wedge"), QStringLiteral("Aux 1"), QString(),
                                           std::nullopt});
    return project;
}

// The first row of this kind in the library's list, with its parents open.
QTreeWidgetItem* libraryRow(QTreeWidget& list, int kind)
{
    for (QTreeWidgetItemIterator it(&list); *it; ++it) {
        if ((*it)->data(0, AssetLibraryView::kindRole).toInt() != kind) continue;
        // A row under a collapsed parent is not shown, so the whole chain above it is expanded
        // before the row is used.
        for (QTreeWidgetItem* parent = (*it)->parent(); parent; parent = parent->parent())
            parent->setExpanded(true);
        return *it;
    }
    return nullptr;
}

// Chooses a row of the library with the keyboard: the row becomes current
// and Return adds it.
void addFromLibrary(EditorRootView& editor, int kind)
{
    // A fatal assertion in here only leaves this helper; the calling test runs on, so callers
    // check the added item themselves.
    auto* sidebar = editor.findChild<AssetLibraryView*>();
    ASSERT_NE(sidebar, nullptr);
    QTreeWidget& list = *sidebar->list();
    // Looked up on each call, because the list may be rebuilt after a symbol is added and an older
    // item pointer would then dangle. Which symbol this yields depends on the list's order.
    QTreeWidgetItem* row = libraryRow(list, kind);
    ASSERT_NE(row, nullptr);
    list.setFocus();
    list.setCurrentItem(row);
    QTest::keyClick(&list, Qt::Key_Return);
    // The library acts on Return once the key's handling is over.
    QApplication::processEvents();
}

// Flips a switch from the keyboard.
void switchWithSpace(QCheckBox& box)
{
    // The key needs focus to land on the box. Going through the key press makes the box emit
    // clicked() as it does for a person, which setChecked() would not.
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Space);
}

} // namespace

// The launch is reported by start(), and opening the example afterwards completes the same step as
// creating a project but under its own event name.
TEST_F(ProgramFixture, WelcomeWindowReportsTheLaunchAndTheExample)
{
    app->start();
    WelcomeWindow& welcome = app->welcomeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome, 60000));
    // Compared as a whole list, so a third event at launch would fail here as well as a missing
    // one.
    EXPECT_EQ(log.sent,
              (QStringList{QStringLiteral("app_first_open"), QStringLiteral("app_session_started")}));
    tarvelo::testing::saveScreenshot(welcome, QStringLiteral("activation-welcome"));

    auto* example = welcome.findChild<QPushButton*>(QStringLiteral("exploreExampleButton"));
    ASSERT_NE(example, nullptr);
    QTest::mouseClick(example, Qt::LeftButton);
    EXPECT_TRUE(sent(QStringLiteral("example_opened")));
    EXPECT_FALSE(sent(QStringLiteral("project_created")));
    // The example's editor opened with its production data.
    EXPECT_TRUE(sent(QStringLiteral("production_data_completed")));
    EXPECT_TRUE(app->activation().isCompleted(ActivationStep::startProject));
    EXPECT_TRUE(app->activation().isCompleted(ActivationStep::reviewProductionData));
    EXPECT_EQ(log.sent.count(QStringLiteral("app_session_started")), 1) << "once per launch";
}

// The command is taken from the welcome window without calling start(), so no launch is needed for
// it to work. Triggering an action runs its handler before returning, which is why the window
// count can be checked straight away.
TEST_F(ProgramFixture, NewBlankProjectCommandCreatesAProject)
{
    TarveloCommands* commands = app->commandsFor(app->welcomeWindow());
    ASSERT_NE(commands, nullptr);
    QAction* newBlank = commands->action(QStringLiteral("newBlankProjectAction"));
    ASSERT_NE(newBlank, nullptr);
    newBlank->trigger();
    ASSERT_EQ(app->documents().windows().size(), 1);
    EXPECT_TRUE(sent(QStringLiteral("project_created")));
    EXPECT_TRUE(app->activation().isCompleted(ActivationStep::startProject));
    // A blank stage has neither production data nor symbols yet.
    EXPECT_FALSE(sent(QStringLiteral("production_data_completed")));
    EXPECT_FALSE(sent(QStringLiteral("preflight_passed")));
}

TEST_F(ProgramFixture, TheWelcomeNewProjectSheetCreatesAProject)
{
    app->start();
    WelcomeWindow& welcome = app->welcomeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome, 60000));
    auto* card = welcome.findChild<QAbstractButton*>(QStringLiteral("newStagePlotCard"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    // The sheet is looked up right after the click, so the click has to return while the sheet is
    // open; a dialog running its own blocking event loop would hang the test here.
    auto* sheet = welcome.findChild<QDialog*>(QStringLiteral("newProjectSheet"));
    ASSERT_NE(sheet, nullptr);
    auto* create = sheet->findChild<QPushButton*>(QStringLiteral("createButton"));
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_EQ(app->documents().windows().size(), 1);
    EXPECT_TRUE(sent(QStringLiteral("project_created")));
    EXPECT_TRUE(app->activation().isCompleted(ActivationStep::startProject));
}

TEST_F(ProgramFixture, AnOpenedTemplateIsReportedOncePerTemplate)
{
    // The repeat of soloAcoustic comes after a different template, which shows that the
    // coordinator remembers each reported template and not just the latest one. The app is not
    // started, so the log holds no launch events.
    ActivationCoordinator& activation = app->activation();
    activation.recordTemplateOpened(RivoraTemplateID::soloAcoustic);
    activation.recordTemplateOpened(RivoraTemplateID::fivePieceBand);
    activation.recordTemplateOpened(RivoraTemplateID::soloAcoustic);
    EXPECT_EQ(log.sent, (QStringList{QStringLiteral("template_opened template_id=solo_acoustic"),
                                     QStringLiteral("template_opened template_id=five_piece_band")}));
    EXPECT_TRUE(activation.isCompleted(ActivationStep::startProject));
}

TEST_F(ProgramFixture, ProductionDataAndAPassingPreflightAreReportedAsTheProjectChanges)
{
    EditorRootView* editor = open(RivoraProject::newDocument());
    ASSERT_NE(editor, nullptr);
    window->resize(1280, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    EXPECT_FALSE(sent(QStringLiteral("production_data_completed")));
    EXPECT_FALSE(sent(QStringLiteral("preflight_passed")));
    // Opening a blank document through the controller completes no step, unlike the new project
    // command, which completes startProject.
    EXPECT_EQ(editor->toolbar()->quickStartButton()->text(), QStringLiteral("Quick Start 0/5"));

    // A symbol from the library: the first symbol, and a stage without
    // actionable issues passes preflight.
    addFromLibrary(*editor, AssetLibraryView::symbolRow);
    ASSERT_EQ(programtest::sessionOf(editor).project().items.size(), 1);
    EXPECT_TRUE(sent(QStringLiteral("first_symbol_added")));
    // The symbol added is whichever the library lists first, so the test does not assume that it
    // passes. The event must be there exactly when the session counts no actionable issues.
    EXPECT_EQ(sent(QStringLiteral("preflight_passed")),
              programtest::sessionOf(editor).actionablePreflightCount() == 0);

    // A row added in the production pane, opened from its collapsed bar.
    if (auto* show = editor->findChild<QToolButton*>(QStringLiteral("showProductionData"));
        show && show->isVisible())
        QTest::mouseClick(show, Qt::LeftButton);
    auto* add = editor->findChild<QToolButton*>(QStringLiteral("addRowButton"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(programtest::sessionOf(editor).hasProductionData());
    EXPECT_TRUE(sent(QStringLiteral("production_data_completed")));
    // The test fixes only that toolbar and coordinator agree, not the number: a count of 2 must
    // read "Quick Start 2/5".
    const int completed = app->activation().completedStepCount();
    EXPECT_EQ(editor->toolbar()->quickStartButton()->text(),
              QStringLiteral("Quick Start %1/5").arg(completed));
    tarvelo::testing::saveScreenshot(*editor->toolbar(), QStringLiteral("activation-toolbar-progress"));
}

TEST_F(ProgramFixture, EachExportFormatIsReportedOnce)
{
    EditorRootView* editor = open(projectWithLists());
    ASSERT_NE(editor, nullptr);
    // Empty functions take the place of the save steps, so no file dialog blocks the test and no
    // file is written. They have to be installed before the first export is triggered.
    ExportPanelOperations operations;
    operations.savePNG = [](const RivoraProject&, const EmbeddedAssetFiles&, int, QWidget*) {};
    operations.saveJPEG = [](const RivoraProject&, const EmbeddedAssetFiles&, int, QWidget*) {};
    operations.saveInputCSV = [](const RivoraProject&, QWidget*) {};
    operations.saveMonitorCSV = [](const RivoraProject&, QWidget*) {};
    operations.savePDFData = [](const QByteArray&, const QString&, QWidget*) {};
    programtest::exportsOf(editor).setPanelOperations(operations);
    QSignalSpy completed(&programtest::sessionOf(editor), &EditorSession::exportCompleted);
    TarveloCommands* commands = app->commandsFor(*window);
    ASSERT_NE(commands, nullptr);

    int expected = 0;
    // PNG appears twice on purpose: the second resolution completes an export but must add no line
    // to the log.
    for (const char* action : {"exportPNG150Action", "exportPNG300Action", "exportJPEG72Action",
                               "exportInputCSVAction", "exportMonitorCSVAction"}) {
        SCOPED_TRACE(action);
        QAction* item = commands->action(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ++expected;
        // Waiting for each export before starting the next keeps the log in the order of the
        // actions. After the five actions expected is 5, and the PDF below brings the spy to 6.
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() == expected; }, 60000));
    }
    commands->action(QStringLiteral("exportStagePlotPDFAction"))->trigger();
    ExportPreviewView* sheet = programtest::exportsOf(editor).exportPreviewView();
    ASSERT_NE(sheet, nullptr);
    // The PDF goes through a preview sheet that fills in its data later, so the save button is
    // clicked only once the data is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->pdfData().has_value(); }, 20000));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("savePDFButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() == expected + 1; }, 60000));

    // The filter matches part of a line, so it keeps both first_export_completed and
    // export_completed. Six exports give six lines: the first PNG gives two, the second none, and
    // JPEG, the two CSV lists and the PDF one each.
    EXPECT_EQ(log.sent.filter(QStringLiteral("export")),
              (QStringList{QStringLiteral("first_export_completed export_format=png"),
                           QStringLiteral("export_completed export_format=png"),
                           QStringLiteral("export_completed export_format=jpeg"),
                           QStringLiteral("export_completed export_format=csv_inputs"),
                           QStringLiteral("export_completed export_format=csv_monitors"),
                           QStringLiteral("export_completed export_format=pdf_production")}));
    EXPECT_TRUE(app->activation().isCompleted(ActivationStep::exportProject));
}

TEST_F(ProgramFixture, SettingsSwitchAndChecklistRestartActOnTheCoordinator)
{
    EditorRootView* editor = open(projectWithLists());
    ASSERT_NE(editor, nullptr);
    ActivationCoordinator& activation = app->activation();
    ASSERT_TRUE(activation.isCompleted(ActivationStep::reviewProductionData));
    // The one completed step is the production data that came with the project.
    EXPECT_EQ(editor->toolbar()->quickStartButton()->text(), QStringLiteral("Quick Start 1/5"));

    app->showSettings();
    SettingsView* settingsWindow = app->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow, 60000));
    // The switch, button and label are expected on the last tab. findChild would find them on a
    // hidden tab too, but focus and clicks need the tab to be showing, so a tab added after this
    // one means changing the index.
    settingsWindow->tabs()->setCurrentIndex(settingsWindow->tabs()->count() - 1);
    auto* toggle = settingsWindow->findChild<QCheckBox*>(QStringLiteral("analyticsToggle"));
    auto* restart = settingsWindow->findChild<QPushButton*>(QStringLiteral("restartChecklistButton"));
    auto* progress = settingsWindow->findChild<QLabel*>(QStringLiteral("checklistProgress"));
    ASSERT_TRUE(toggle && restart && progress);
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(restart->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(progress->text(), QStringLiteral("1/5 steps complete"));
    tarvelo::testing::saveScreenshot(*settingsWindow, QStringLiteral("activation-settings-privacy"));

    switchWithSpace(*toggle);
    EXPECT_FALSE(activation.analyticsEnabled());
    // Opting out also clears the record of sent events, in keeping with the launch milestones
    // going out again after opting in.
    EXPECT_TRUE(activation.sentEvents().isEmpty());
    EXPECT_FALSE(toggle->isChecked());
    // Marks the end of the log, so that later checks look only at what came after opting out.
    const qsizetype sentBefore = log.sent.size();
    activation.recordExampleOpened();
    EXPECT_EQ(log.sent.size(), sentBefore) << "nothing goes out after opting out";

    QTest::mouseClick(restart, Qt::LeftButton);
    EXPECT_EQ(activation.completedStepCount(), 0);
    EXPECT_EQ(progress->text(), QStringLiteral("0/5 steps complete"));
    // The restart in the settings window has to reach the toolbar of an editor that is already
    // open.
    EXPECT_EQ(editor->toolbar()->quickStartButton()->text(), QStringLiteral("Quick Start 0/5"));

    // Opting in again from the switch sends the launch milestones anew.
    switchWithSpace(*toggle);
    EXPECT_TRUE(activation.analyticsEnabled());
    // The exact list also shows that the example recorded while analytics was off is not held back
    // and sent later.
    EXPECT_EQ(log.sent.mid(sentBefore),
              (QStringList{QStringLiteral("app_first_open"), QStringLiteral("app_session_started")}));
    // The coordinator's answer given elsewhere shows in the switch.
    activation.setAnalyticsEnabled(false);
    EXPECT_FALSE(toggle->isChecked());
    settingsWindow->close();
}

// ---- Symbols from the library --------------------------------------------------------

namespace {

// Assembles one editor without TarveloApp, so that the test can reach the symbol library and save
// a set into it.
struct LibraryWindowFixture : ::testing::Test {
    OptedInSettings settings;
    std::unique_ptr<Preferences> preferences = settings.make();
    MilestoneLog log;
    // Holds a reference to the preferences and a sender pointing into log, so it is declared after
    // both and destroyed before them.
    ActivationCoordinator activation{*preferences, testService, log.sender()};
    QTemporaryDir setFolder;
    std::unique_ptr<PersonalSymbolLibrary> library;
    std::unique_ptr<DocumentController> documents = std::make_unique<DocumentController>(*preferences);
    QPointer<DocumentWindow> window;
    EditorRootView* editor = nullptr;

    // To be called once per test: a second call would replace library while the first editor still
    // holds a pointer to the old one.
    void open(const RivoraProject& project)
    {
        library = std::make_unique<PersonalSymbolLibrary>(*preferences, setFolder.path());
        // Waits until the library has read its folder, so the editor is assembled on a loaded
        // library.
        library->waitForLoad();
        window = documents->newDocument(project);
        // The editor gets plain pointers to the library and the coordinator; the fixture stays
        // their owner.
        editor =
            assembleEditor(*window, *preferences,
                           {.inspector = false, .symbolLibrary = library.get(), .activation = &activation});
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    }

    ~LibraryWindowFixture() override
    {
        // The window goes first, while the library and the coordinator its editor points to are
        // still alive. The QPointer is null if the window was already destroyed.
        if (window) {
            window->markSaved();
            delete window;
        }
    }
};

} // namespace

TEST_F(LibraryWindowFixture, ASavedSetAddedFromTheLibraryIsAFirstSymbol)
{
    // This project only serves to build the set and is never opened; the set is made from the item
    // whose id is passed to make().
    RivoraProject source = RivoraProject::newDocument();
    PlotItem drums;
    drums.id = QUuid::createUuid();
    drums.kind = PlotItemKind::instrument;
    drums.assetID = QStringLiteral("tvl.instrument.drums.v1");
    drums.position = {2000, 2000};
    drums.size = {1500, 1500};
    drums.layerID = source.layers.first().id;
    drums.label = QStringLiteral("Drums");
    source.items.append(drums);
    const SavedSymbolSet set = SavedSymbolSet::make(QStringLiteral("Backline"), source, {}, {drums.id});

    open(RivoraProject::newDocument());
    // Saved after open(), which creates the library, so the sidebar already on show has to pick up
    // the new set for its row to be found next.
    library->save(set);
    addFromLibrary(*editor, AssetLibraryView::setRow);
    EXPECT_EQ(programtest::sessionOf(editor).project().items.size(), 1);
    // Adding a set is a single undo step named after the set.
    EXPECT_EQ(window->undoStack().undoText(), QStringLiteral("Add Backline"));
    EXPECT_TRUE(activation.isCompleted(ActivationStep::addFirstSymbol));
    EXPECT_TRUE(log.sent.contains(QStringLiteral("first_symbol_added")));
    EXPECT_EQ(editor->toolbar()->quickStartButton()->text(),
              QStringLiteral("Quick Start %1/5").arg(activation.completedStepCount()));
}

TEST_F(LibraryWindowFixture, ASymbolAddedFromTheLibraryIsReportedOnce)
{
    open(RivoraProject::newDocument());
    addFromLibrary(*editor, AssetLibraryView::symbolRow);
    addFromLibrary(*editor, AssetLibraryView::symbolRow);
    // Both symbols are on the stage, so the single event below comes from the coordinator's check
    // for repeats and not from a failed second add.
    EXPECT_EQ(programtest::sessionOf(editor).project().items.size(), 2);
    EXPECT_EQ(log.sent.count(QStringLiteral("first_symbol_added")), 1);
    tarvelo::testing::saveScreenshot(*window, QStringLiteral("activation-first-symbol"));
}

// ---- The 3D preview (OpenGL) ----------------------------------------------------------

TEST(GLActivationFrom3DPreview, CopyingTheShareImageAndSavingAPngAreReported)
{
    // Checked before anything is built, since the 3D view cannot draw without a context. Setting
    // TARVELO_REQUIRE_OPENGL turns the skip into a failure, so a machine meant to have OpenGL
    // cannot pass by skipping.
    if (!Stage3DSnapshot::isRenderingAvailable()) {
        if (qEnvironmentVariableIsSet("TARVELO_REQUIRE_OPENGL")) FAIL() << "No OpenGL 3.3 context";
        GTEST_SKIP() << "No OpenGL 3.3 context here: run under xvfb-run -a with QT_QPA_PLATFORM=xcb";
    }
    OptedInSettings settings;
    MilestoneLog log;
    // Declared after log, so it is destroyed first and its sender never outlives the log.
    TarveloApp app(settings.make(), testService, log.sender());
    DocumentWindow* window = app.documents().newDocument(RivoraProject::example());
    auto* editor = qobject_cast<EditorRootView*>(window->editorView());
    ASSERT_NE(editor, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    QToolButton* view3D = editor->toolbar()->findChild<QToolButton*>(QStringLiteral("view3DButton"));
    ASSERT_NE(view3D, nullptr);
    QTest::mouseClick(view3D, Qt::LeftButton);
    auto* preview = editor->findChild<Stage3DPreviewView*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview, 60000));
    // The exports act at once on the full frame; before it they wait for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return preview->orbitView() && preview->orbitView()->isStillFrameShown(); }, 600000));

    // Each export draws off the GUI thread and is reported once it is done.
    QTest::mouseClick(&preview->copyButton(), Qt::LeftButton);
    // The event alone is not enough: the save button must be enabled again too, because Qt ignores
    // a click on a disabled button and the next export would never start.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.sent.contains(QStringLiteral("share_image_copied")) && preview->saveButton().isEnabled(); },
        600000));
    QTemporaryDir directory;
    // Answers the question for a path without a dialog. The function refers to directory, which
    // must therefore last until the export has been written.
    preview->askSavePath = [&](const QString&) { return directory.filePath(QStringLiteral("view.png")); };
    QTest::mouseClick(&preview->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.sent.contains(QStringLiteral("export_completed export_format=png")); }, 600000));
    EXPECT_TRUE(app.activation().isCompleted(ActivationStep::exportProject));
    preview->close();
    // Marked as saved before closing, so the close does not meet unsaved changes.
    window->markSaved();
    window->close();
}
