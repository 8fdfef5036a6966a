/*
 * Drives a whole TarveloApp against packages written to a temporary folder and checks what the
 * welcome window, its recent rows, the document windows and the failure alert show. A test sets
 * the preferences and the recent list first and starts the app after, because the decision to
 * reopen a project is taken at start-up. Results that come through the event loop are awaited with
 * signal spies or polled conditions; those checked straight after a call must already hold when it
 * returns. One row test stands apart and needs no app.
 */
#include "ProgramTestSupport.h"

#include "shell/DocumentController.h"
#include "shell/DocumentWindow.h"
#include "shell/ProgramInstance.h"
#include "shell/TarveloApp.h"
#include "shell/WelcomeView.h"

#include <RivoraDocument/DocumentPackage.h>

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace tarvelo;
using tarvelo::testing::saveScreenshot;
using tarvelo::testing::TemporarySettings;

namespace {

// The order of the fields matters: `app` is built from `settings`, so it comes after it, and being
// last it is destroyed first, while the settings and the folder of packages still exist.
struct WelcomeFixture {
    TemporarySettings settings;
    QTemporaryDir folder;
    std::unique_ptr<TarveloApp> app;

    WelcomeFixture() : app(std::make_unique<TarveloApp>(settings.makeAnswered())) {}
    // Marks each window saved before closing it, so that changes left by a test do not stand in
    // the way of the close. This runs before the fields are destroyed, so `app` is still alive
    // here.
    ~WelcomeFixture()
    {
        for (DocumentWindow* window : app->documents().windows()) {
            window->markSaved();
            window->close();
        }
    }

    WelcomeView& view() { return app->welcomeWindow().view(); }

    // Writes a new, empty document as a package and returns the path as joined from the folder,
    // not in canonical form. Tests therefore pass it through canonicalPackagePath() before
    // comparing it with a path the program reports.
    QString writePackage(const QString& name)
    {
        rivora::RivoraProject project = rivora::RivoraProject::newDocument();
        const QString path = folder.filePath(name);
        rivora::DocumentPackage::writePackage({project, {}}, path);
        return path;
    }
    // Replaces the project file inside the package folder with JSON that breaks off. The package
    // still exists on disk, so it fails when it is read and not as a missing one. A failed ASSERT
    // in this helper leaves only the helper; the test that called it goes on.
    void damage(const QString& package)
    {
        QFile file(package + QStringLiteral("/project.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ damaged");
    }
    // Stores the recent list, most recent first, as the program would.
    void setRecent(const QStringList& paths)
    {
        // A noted project goes to the front of the list, so the paths are noted last to first: for
        // {A, B}, B is noted and then A, which leaves A, B.
        for (auto it = paths.crbegin(); it != paths.crend(); ++it)
            app->documents().noteRecentProject(*it);
    }
    void refreshAndWait()
    {
        // wait() counts only signals that arrive after it is called, so this passes only if the
        // update comes through the event loop and not from within refreshRecentProjects().
        QSignalSpy updated(&view(), &WelcomeView::recentProjectsUpdated);
        view().refreshRecentProjects();
        ASSERT_TRUE(updated.wait(60000));
    }
    // Shows the welcome window and waits for the start-up decision.
    void startAndWait()
    {
        // Preferences and recent projects have to be set before this call, since start() leads to
        // the decision that this signal reports. Here too the signal must come after start() has
        // returned.
        QSignalSpy handled(&view(), &WelcomeView::startupHandled);
        app->start();
        ASSERT_TRUE(handled.wait(60000));
    }
};

TEST(WelcomeView, ListsAtMostSixExistingPackagesEachOnce)
{
    WelcomeFixture f;
    f.app->preferences().setReopenLastProject(false);
    QStringList paths;
    for (int i = 1; i <= 7; ++i)
        paths.append(f.writePackage(QStringLiteral("Show %1.tarvelo").arg(i)));
    // The list becomes Show 1, Deleted, Show 2, Notes, Show 3 to Show 7. Deleted.tarvelo is never
    // written, and Notes is an existing folder without a project in it. With both left out seven
    // packages remain, and the limit of six drops Show 7.
    QStringList recent{paths[0], f.folder.filePath(QStringLiteral("Deleted.tarvelo")), paths[1]};
    const QString notAPackage = f.folder.filePath(QStringLiteral("Notes"));
    ASSERT_TRUE(QDir().mkpath(notAPackage));
    recent.append(notAPackage);
    recent.append(paths.mid(2));
    f.setRecent(recent);
    f.app->documents().noteRecentProject(paths[0]); // repeated: moves up, listed once
    f.refreshAndWait();

    const QList<QUrl> shown = f.view().recentProjectURLs();
    // Stops the test on a wrong count, because the loop below indexes six entries.
    ASSERT_EQ(shown.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(shown[i].toLocalFile(), canonicalPackagePath(paths[i])) << i;
    const QList<RecentProjectRow*> rows = f.view().recentRows();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0]->projectName(), QStringLiteral("Show 1"));
    EXPECT_EQ(rows[0]->toolTip(), QStringLiteral("Open Show 1"));
    // The window has not been shown yet, so isVisible() would be false for anything in it.
    // isVisibleTo() tells whether the button would show once the view does.
    EXPECT_TRUE(f.view().findChild<QPushButton*>(QStringLiteral("openOtherButton"))->isVisibleTo(&f.view()));
    f.app->welcomeWindow().show();
    tarvelo::testing::saveScreenshot(f.app->welcomeWindow(), QStringLiteral("welcome-window-recent"));
}

// startAndWait() shows the window here, so plain isVisible() can be asked of the placeholder and
// the button.
TEST(WelcomeView, AnEmptyListShowsThePlaceholderAndNoOpenOther)
{
    WelcomeFixture f;
    f.startAndWait();
    EXPECT_TRUE(f.view().recentProjectURLs().isEmpty());
    EXPECT_TRUE(f.view().findChild<QWidget*>(QStringLiteral("noRecentProjects"))->isVisible());
    EXPECT_FALSE(f.view().findChild<QPushButton*>(QStringLiteral("openOtherButton"))->isVisible());
    EXPECT_TRUE(f.app->welcomeWindow().isVisible());
    EXPECT_EQ(f.view().size(), WelcomeView::fixedSize);
    tarvelo::testing::saveScreenshot(f.app->welcomeWindow(), QStringLiteral("welcome-window"));
}

TEST(RecentProjectRow, ShowsTheNameWithoutExtensionAndTheFolderFromHome)
{
    const QString home = QDir::homePath();
    // Only the last extension is cut: "Tour.v2.tarvelo" gives "Tour.v2". A folder below the home
    // folder is written from "~", while /srv/shows, outside it, keeps its full path.
    RecentProjectRow row(QUrl::fromLocalFile(home + QStringLiteral("/Documents/Tour.v2.tarvelo")));
    EXPECT_EQ(row.projectName(), QStringLiteral("Tour.v2"));
    EXPECT_EQ(row.folderText(), QStringLiteral("~/Documents"));
    RecentProjectRow elsewhere(QUrl::fromLocalFile(QStringLiteral("/srv/shows/Club.tarvelo")));
    EXPECT_EQ(elsewhere.folderText(), QStringLiteral("/srv/shows"));
}

// Does not set the reopen preference, so it depends on the fixture's settings leaving it on. The
// damaged package comes first in the list, which makes the program go past a failure to reach the
// good one.
TEST(WelcomeView, AtLaunchReopensTheFirstRecentProjectThatOpens)
{
    WelcomeFixture f;
    const QString damaged = f.writePackage(QStringLiteral("Damaged.tarvelo"));
    f.damage(damaged);
    const QString good = f.writePackage(QStringLiteral("Good.tarvelo"));
    f.setRecent({damaged, good});
    f.startAndWait();
    const QList<DocumentWindow*> windows = f.app->documents().windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->filePath(), canonicalPackagePath(good));
    EXPECT_FALSE(f.app->welcomeWindow().isVisible());
    EXPECT_EQ(f.view().errorAlert(), nullptr); // failures at launch are silent
}

TEST(WelcomeView, AtLaunchStaysWhenReopeningIsOffOrNothingOpens)
{
    // Each round leaves one reason to stay: first reopening is off with a readable package, then
    // it is on with a damaged one. The decision is taken once per app, so each round needs a
    // fixture of its own.
    for (const bool reopen : {false, true}) {
        WelcomeFixture f;
        f.app->preferences().setReopenLastProject(reopen);
        const QString path = f.writePackage(QStringLiteral("Show.tarvelo"));
        if (reopen) f.damage(path);
        f.setRecent({path});
        f.startAndWait();
        EXPECT_TRUE(f.app->documents().windows().isEmpty()) << reopen;
        EXPECT_TRUE(f.app->welcomeWindow().isVisible()) << reopen;
        EXPECT_EQ(f.view().errorAlert(), nullptr);
    }
}

// A package is read off the GUI thread and its window comes through the event
// loop once it is read: meanwhile the program says that it is opening, the
// same package asked for again is read once, and closing the welcome window
// (File > Close) neither ends the program nor loses the opening. A package
// that fails brings the welcome window back to say why.
TEST(WelcomeView, APackageOpensOnceReadAndClosingTheWelcomeWindowMeanwhileKeepsTheOpening)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "readable");
        WelcomeFixture f;
        f.app->preferences().setReopenLastProject(false);
        const QString path = f.writePackage(QStringLiteral("Show.tarvelo"));
        if (damaged) f.damage(path);
        f.setRecent({path});
        f.startAndWait();
        ASSERT_EQ(f.view().recentRows().size(), 1);
        WelcomeWindow& welcome = f.app->welcomeWindow();
        // Qt delivers a window's shortcuts only while that window is active, so Ctrl+W below needs
        // this wait.
        welcome.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&welcome, 60000));
        DocumentController& documents = f.app->documents();
        // The spies are connected before the click, so that signals emitted during the click
        // itself are counted as well.
        QSignalSpy quit(f.app.get(), &TarveloApp::quitRequested);
        QSignalSpy opened(&documents, &DocumentController::windowOpened);
        QSignalSpy opening(&documents, &DocumentController::openingChanged);

        f.view().recentRows()[0]->click();
        // No event loop has run since the click, so the package cannot have opened yet: the
        // program must already report the opening and show the busy cursor when click() returns.
        EXPECT_TRUE(documents.isOpening());
        EXPECT_TRUE(documents.windows().isEmpty());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // Asks again while the first opening is still pending; the counts below show that it joins
        // that opening.
        f.view().recentRows()[0]->click();
        QTest::keyClick(&welcome, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(welcome.isVisible());

        ASSERT_TRUE(QTest::qWaitFor([&] { return !documents.isOpening(); }, 60000));
        // One change when the opening begins and one when it ends. The second click adds none.
        EXPECT_EQ(opening.size(), 2);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        if (damaged) {
            EXPECT_EQ(opened.size(), 0);
            EXPECT_TRUE(documents.windows().isEmpty());
            EXPECT_TRUE(welcome.isVisible());
            // Told once, though asked for twice.
            ASSERT_NE(f.view().errorAlert(), nullptr);
            EXPECT_EQ(f.view().errorAlert()->text(), QStringLiteral("Couldn’t Open Project"));
            EXPECT_TRUE(f.view().errorAlert()->informativeText().startsWith(
                QStringLiteral("The project “Show.tarvelo” could not be opened.")))
                << f.view().errorAlert()->informativeText().toStdString();
            f.view().errorAlert()->close();
        } else {
            EXPECT_EQ(opened.size(), 1);
            ASSERT_EQ(documents.windows().size(), 1);
            EXPECT_EQ(documents.windows()[0]->filePath(), canonicalPackagePath(path));
            // value(0) gives an empty string for an empty list, so a missing entry fails the
            // comparison and does not index out of range.
            EXPECT_EQ(documents.recentPaths().value(0), canonicalPackagePath(path));
            EXPECT_FALSE(welcome.isVisible());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(documents.windows()[0], 60000));
            saveScreenshot(*documents.windows()[0], QStringLiteral("document-window-opened-once-read"));
        }
        // For a while neither the welcome window nor a document window was on screen, and even
        // then the program must not have asked to quit.
        EXPECT_TRUE(quit.isEmpty());
    }
}

// Other.tarvelo is in the recent list and reopening is not switched off, so the single window
// shows that a path given at the start takes the place of reopening.
TEST(WelcomeView, StepsAsideWhenADocumentIsAlreadyOpenAndDecidesOnlyOnce)
{
    WelcomeFixture f;
    const QString path = f.writePackage(QStringLiteral("Given.tarvelo"));
    const QString other = f.writePackage(QStringLiteral("Other.tarvelo"));
    f.setRecent({other});
    QSignalSpy handled(&f.view(), &WelcomeView::startupHandled);
    f.app->start({path}); // as `tarvelo Given.tarvelo`
    ASSERT_TRUE(handled.wait(60000));
    EXPECT_FALSE(f.app->welcomeWindow().isVisible());
    ASSERT_EQ(f.app->documents().windows().size(), 1); // nothing else reopened
    EXPECT_EQ(f.app->documents().windows()[0]->filePath(), canonicalPackagePath(path));

    // Shown again later: no second decision.
    f.app->showWelcome();
    // A pass takes the full 600 ms, since it is the timeout that is expected. The signal from the
    // start is not counted again, because wait() looks only for new ones.
    EXPECT_FALSE(handled.wait(600));
    EXPECT_TRUE(f.app->welcomeWindow().isVisible());
}

TEST(WelcomeView, AProjectThatCannotBeOpenedShowsWhyAndLeavesTheList)
{
    WelcomeFixture f;
    f.app->preferences().setReopenLastProject(false);
    const QString kept = f.writePackage(QStringLiteral("Kept.tarvelo"));
    const QString gone = f.writePackage(QStringLiteral("Gone.tarvelo"));
    f.setRecent({gone, kept});
    f.startAndWait();
    ASSERT_EQ(f.view().recentRows().size(), 2);
    // Deleted after the list was read, so its row is still there to be clicked.
    QDir(gone).removeRecursively();
    QSignalSpy updated(&f.view(), &WelcomeView::recentProjectsUpdated);
    f.view().recentRows()[0]->click();
    // Checked without waiting: a missing package is reported before click() returns, unlike a
    // damaged one, which has to be read first. The shortened list follows later, through the event
    // loop.
    ASSERT_NE(f.view().errorAlert(), nullptr);
    EXPECT_EQ(f.view().errorAlert()->text(), QStringLiteral("Couldn’t Open Project"));
    EXPECT_TRUE(f.view().errorAlert()->informativeText().startsWith(
        QStringLiteral("The project “Gone.tarvelo” is missing from")))
        << f.view().errorAlert()->informativeText().toStdString();
    ASSERT_TRUE(updated.wait(60000));
    ASSERT_EQ(f.view().recentRows().size(), 1);
    EXPECT_EQ(f.view().recentRows()[0]->projectName(), QStringLiteral("Kept"));
    EXPECT_TRUE(f.app->welcomeWindow().isVisible());
    f.view().errorAlert()->close();
}

TEST(WelcomeView, TheExampleOpensUnsavedAndTheWindowStepsAside)
{
    WelcomeFixture f;
    f.app->preferences().setReopenLastProject(false);
    f.startAndWait();
    // The example opens within the click, so its window can be checked at once. It has no file
    // path and yet does not count as modified.
    f.view().findChild<QPushButton*>(QStringLiteral("exploreExampleButton"))->click();
    const QList<DocumentWindow*> windows = f.app->documents().windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_FALSE(windows[0]->filePath().has_value());
    EXPECT_FALSE(windows[0]->isWindowModified());
    EXPECT_EQ(windows[0]->document().project().metadata.title,
              rivora::RivoraProject::example().metadata.title);
    EXPECT_FALSE(f.app->welcomeWindow().isVisible());
    tarvelo::testing::saveScreenshot(*windows[0], QStringLiteral("document-window-example"));
}

// The open-failure alerts on screen.
QList<QMessageBox*> openFailureAlerts()
{
    QList<QMessageBox*> alerts;
    // Looks through the application's top-level widgets and not at the view's own pointer, so a
    // second alert would be found too. Hidden boxes are passed over.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window);
            box && box->isVisible() && box->objectName() == QStringLiteral("openFailureAlert"))
            alerts.append(box);
    return alerts;
}

TEST(WelcomeView, ManyProjectsThatCannotBeOpenedShareOneAlertThatNamesAFew)
{
    WelcomeFixture f;
    f.app->preferences().setReopenLastProject(false);
    f.startAndWait();
    const QString good = f.writePackage(QStringLiteral("Good.tarvelo"));
    QStringList paths;
    // Makes 10,001 paths, of which only the good one, placed after Missing 5000, exists. It has to
    // open although failures come both before and after it.
    for (int i = 0; i < 10000; ++i) {
        paths.append(f.folder.filePath(QStringLiteral("Missing %1.tarvelo").arg(i)));
        if (i == 5000) paths.append(good);
    }
    // The loop keeps turning while the paths are opened.
    int turns = 0;
    // A timer with interval 0 fires whenever the event loop comes round, so `turns` counts how
    // often the loop got to run during the opening.
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&turns] { ++turns; });
    turn.start();
    f.app->openHandedOver(paths);
    // Still 0, so openHandedOver() returned without running the event loop; the failures are told
    // later.
    EXPECT_EQ(turns, 0);
    EXPECT_EQ(f.view().errorAlert(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view().errorAlert() != nullptr; }, 120000));
    turn.stop();
    EXPECT_GT(turns, 1);
    ASSERT_EQ(openFailureAlerts().size(), 1);
    QMessageBox* alert = f.view().errorAlert();
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Couldn’t Open Projects"));
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn’t Open %1 Projects").arg(QLocale().toString(10000)));
    const QString text = alert->informativeText();
    // Each named project has one such phrase, so this counts the names. With 10,000 failures and
    // "And 9995 more." at the end, five are named.
    EXPECT_EQ(text.count(QStringLiteral("is missing from")), OpenFailures::named) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The project “Missing 0.tarvelo” is missing from")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("And %1 more.").arg(QLocale().toString(9995))))
        << text.toStdString();
    // The one package that exists opened.
    ASSERT_EQ(f.app->documents().windows().size(), 1);
    EXPECT_EQ(f.app->documents().windows()[0]->filePath(), canonicalPackagePath(good));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 60000));
    saveScreenshot(*alert, QStringLiteral("welcome-many-open-failures"));

    // Failures of a later hand-over while the alert is up join it.
    f.app->openHandedOver({f.folder.filePath(QStringLiteral("Later 1.tarvelo")),
                           f.folder.filePath(QStringLiteral("Later 2.tarvelo"))});
    // The alert is already up, so its changed text is awaited and not its presence: 10,000 + 2
    // failures, of which 10,002 - 5 = 9,997 are not named.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return alert->text() ==
                   QStringLiteral("Couldn’t Open %1 Projects").arg(QLocale().toString(10002));
        },
        60000))
        << alert->text().toStdString();
    EXPECT_EQ(openFailureAlerts(), QList<QMessageBox*>{alert});
    EXPECT_TRUE(
        alert->informativeText().endsWith(QStringLiteral("And %1 more.").arg(QLocale().toString(9997))));
    alert->close();
    // The view lets go of the closed alert only through the event loop. Without this wait the next
    // one could be satisfied by the old alert.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view().errorAlert() == nullptr; }, 60000));

    // The next failure after it was closed has an alert of its own.
    f.app->openHandedOver({f.folder.filePath(QStringLiteral("Alone.tarvelo"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view().errorAlert() != nullptr; }, 60000));
    EXPECT_EQ(f.view().errorAlert()->text(), QStringLiteral("Couldn’t Open Project"));
    EXPECT_TRUE(f.view().errorAlert()->informativeText().startsWith(
        QStringLiteral("The project “Alone.tarvelo” is missing from")));
    f.view().errorAlert()->close();
}

TEST(WelcomeView, LongNamesInTheOpenFailureAlertLoseTheirMiddle)
{
    WelcomeFixture f;
    f.app->preferences().setReopenLastProject(false);
    f.startAndWait();
    // The path goes through the same bounding as one handed over by another start of the program.
    // None of the paths in the cases below is written to disk, so each of them fails to open.
    const QString tooLong = ProgramInstance::boundedPath(QStringLiteral("/stage/") + QString(1000000, u'm') +
                                                         QStringLiteral("/Show.tarvelo"));
    const struct {
        const char* what;
        QStringList paths;
        const char* screenshot;
    } cases[] = {
        {"a path of a megabyte, as a hand-over keeps it", {tooLong}, "welcome-open-failure-path-too-long"},
        {"a name of 250 characters in a folder of 3,000",
         {f.folder.filePath(QString(3000, u'f') + QStringLiteral("/") + QString(240, u'n') +
                            QStringLiteral(".tarvelo"))},
         nullptr},
        {"names with spaces, many of them",
         {f.folder.filePath(QStringLiteral("A very long name ").repeated(14) + QStringLiteral(".tarvelo")),
          tooLong, f.folder.filePath(QStringLiteral("Short.tarvelo"))},
         "welcome-open-failures-long-names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.app->openHandedOver(c.paths);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.view().errorAlert() != nullptr; }, 60000));
        QMessageBox* alert = f.view().errorAlert();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 60000));
        // U+2026 is the ellipsis that stands for the middle taken out of a name.
        EXPECT_TRUE(alert->informativeText().contains(QChar(0x2026)))
            << alert->informativeText().toStdString();
        // The limits grow with the number of paths: one path allows 400 characters and a height of
        // 350, three allow 1,200 characters and 650.
        EXPECT_LE(alert->informativeText().size(), 400 * c.paths.size());
        // Its title and a name on a line, not a wall of text.
        EXPECT_GE(alert->width(), WelcomeView::openFailureAlertWidth);
        EXPECT_LE(alert->width(), 2 * WelcomeView::openFailureAlertWidth);
        EXPECT_LE(alert->height(), 200 + 150 * int(c.paths.size()));
        if (c.screenshot) saveScreenshot(*alert, QString::fromLatin1(c.screenshot));
        alert->close();
        // Each case needs an alert of its own; failures handed over while one is still up would
        // join it and spoil the limits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.view().errorAlert() == nullptr; }, 60000));
    }
}

} // namespace
