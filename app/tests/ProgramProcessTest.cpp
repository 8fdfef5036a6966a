// The built executable, started as a user would start it.
#include "VirtualDisplay.h"
#include "editing/Preferences.h"
#include "onboarding/LocalDiagnosticReport.h"
#include "services/ActivationCoordinator.h"
#include "services/FeedbackEmail.h"
#include "shell/ProgramInstance.h"

#include <RivoraCore/JsonCoding.h>
#include <RivoraDocument/DocumentPackage.h>
#include <RivoraDocument/PackageLock.h>
#include <RivoraUpdate/UpdateVersions.h>
#include <TarveloTestSupport/ImageFixtures.h>
#include <TarveloTestSupport/PackageLockFixtures.h>
#include <TarveloTestSupport/RenderFixtures.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QProcessEnvironment programEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Its settings go to a folder of the test's own, and so does its socket:
    // it is a program of its own, never reached by the user's Tarvelo nor
    // by another test's.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // It says when it listens and which windows it shows.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("tarvelo.instance.info=true;tarvelo.documents.info=true;"
                                      "tarvelo.welcome.info=true;tarvelo.preview3d.info=true;"
                                      "tarvelo.end.info=true"));
    return environment;
}

// A start of the built program whose messages the test reads.
class ProgramRun {
public:
    ProgramRun(const QTemporaryDir& home, const QStringList& arguments)
    {
        m_process.setProcessEnvironment(programEnvironment(home));
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_messages += QString::fromUtf8(m_process.readAllStandardError()); });
        m_process.start(QStringLiteral(TARVELO_PROGRAM_PATH), arguments);
    }
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }

    QProcess& process() { return m_process; }
    const QString& messages() const { return m_messages; }
    qsizetype count(const QString& message) const { return m_messages.count(message); }
    // Waits, generously, until `message` has come `times` times.
    bool waitFor(const QString& message, qsizetype times = 1)
    {
        return QTest::qWaitFor(
                   [&] { return count(message) >= times || m_process.state() == QProcess::NotRunning; },
                   120000) &&
               count(message) >= times;
    }
    bool waitUntilListening() { return waitFor(QStringLiteral("Listening: ")); }
    // Waits for the program to end by itself.
    bool waitForExit() { return m_process.waitForFinished(120000); }

private:
    QProcess m_process;
    QString m_messages;
};

// --version, analytics, the feedback payload and the diagnostic report name
// the same version and build number, those the build was configured with.
TEST(ProgramProcess, ReportsOneVersionAndBuildNumberEverywhere)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home));
    program.start(QStringLiteral(TARVELO_PROGRAM_PATH), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString output = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\ATarvelo (\\d+\\.\\d+\\.\\d+) \\((\\d+)\\)\\z")).match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    const QString version = match.captured(1);
    const QString build = match.captured(2);
    EXPECT_EQ(rivora::InstalledAppVersion::current().version, version);
    EXPECT_EQ(QString::number(rivora::InstalledAppVersion::current().build), build);

    const std::optional<tarvelo::AnalyticsRequest> analytics = tarvelo::AnalyticsRequests::make(
        {QUrl(QStringLiteral("https://analytics.example.org/")), QStringLiteral("tarvelo-app")},
        QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), QStringLiteral("app_first_open"), {},
        QStringLiteral("production"));
    ASSERT_TRUE(analytics);
    const QJsonObject parameters =
        QJsonDocument::fromJson(analytics->body).object().value(QStringLiteral("parameters")).toObject();
    EXPECT_EQ(parameters.value(QStringLiteral("app_version")).toString(), version);
    EXPECT_EQ(parameters.value(QStringLiteral("app_build")).toString(), build);

    const tarvelo::FeedbackPayload feedback =
        tarvelo::FeedbackPayload::make(tarvelo::FeedbackCategory::bugReport, QStringLiteral("Version check"));
    EXPECT_EQ(feedback.appVersion, version);
    EXPECT_EQ(feedback.appBuild, build);

    const QStringList report = tarvelo::LocalDiagnosticReport::text().split(u'\n');
    EXPECT_EQ(report.value(2), QStringLiteral("App version: ") + version);
    EXPECT_EQ(report.value(3), QStringLiteral("Build: ") + build);
}

TEST(ProgramProcess, StartsWithAPackageAndKeepsRunning)
{
    QTemporaryDir home;
    const QString package = home.filePath(QStringLiteral("Show.tarvelo"));
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, package);
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home));
    program.start(QStringLiteral(TARVELO_PROGRAM_PATH), {package});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The package opened: it heads the recent projects the program stores.
    const QString settingsFile = home.filePath(QStringLiteral("config/Tarvelo/Tarvelo.conf"));
    const auto storedRecent = [&settingsFile] {
        return QSettings(settingsFile, QSettings::IniFormat)
            .value(QStringLiteral("documents.recentProjects"))
            .toString();
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return storedRecent() == package || program.state() != QProcess::Running; }, 60000));
    EXPECT_EQ(storedRecent(), package);
    // Still running after the start-up decision.
    EXPECT_FALSE(program.waitForFinished(1000)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(10000);
}

// A project as a user leaves it: the example plot with an imported image
// placed on it.
rivora::RivoraDocumentSnapshot projectWithImage()
{
    rivora::RivoraDocumentSnapshot snapshot{rivora::RivoraProject::example(), {}};
    const QByteArray png = rivora::testing::pngImage(16, 8, Qt::blue);
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    const QString file = digest + QStringLiteral(".png");
    snapshot.project.assetManifest.append(
        rivora::AssetManifestEntry{digest, file, QStringLiteral("image/png"), png.size()});
    snapshot.assets.insert(file, png);
    rivora::PlotItem image;
    image.id = QUuid::createUuid();
    image.kind = rivora::PlotItemKind::custom;
    image.assetID = digest;
    image.position = {-2000, 1500};
    image.size = {800, 400};
    image.layerID = snapshot.project.layers.constFirst().id;
    image.label = QStringLiteral("Logo");
    snapshot.project.items.append(image);
    return snapshot;
}

// The real program on a virtual display, with a home of the test's own.
class ProgramOnDisplay {
public:
    ProgramOnDisplay(const VirtualDisplay& display, const QTemporaryDir& home, const QStringList& arguments,
                     const QList<std::pair<QString, QString>>& extraEnvironment = {})
    {
        QProcessEnvironment environment = programEnvironment(home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        for (const auto& [name, value] : extraEnvironment)
            environment.insert(name, value);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(TARVELO_PROGRAM_PATH), arguments);
        m_process.waitForStarted(30000);
    }

    ~ProgramOnDisplay()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // What the program wrote to its error output so far.
    const QByteArray& log()
    {
        m_log += m_process.readAllStandardError();
        return m_log;
    }
    // Waits, generously unless told, for the program to end by itself;
    // true also when it has ended already.
    bool waitForExit(int milliseconds = 120000)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
    }
    const QProcess& process() const { return m_process; }
    // SIGKILL: nothing of the program runs any more, no destructor, no save.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
    QByteArray m_log;
};

// Waits until the window whose title starts with `title` has the keyboard,
// answering the usage question a new user is asked first ("Not Now") and
// clicking the window when nothing has the keyboard.
::testing::AssertionResult bringForward(VirtualDisplay& display, ProgramOnDisplay& program,
                                        const QString& title)
{
    QElapsedTimer sinceAnswer;
    const bool inFront = QTest::qWaitFor(
        [&] {
            const QString focused = display.focusedTitle();
            if (focused.startsWith(QStringLiteral("Optional analytics")) &&
                (!sinceAnswer.isValid() || sinceAnswer.hasExpired(2000))) {
                display.type("Escape");
                sinceAnswer.start();
            }
            if (focused.isEmpty()) display.focusWindow(title);
            return focused.startsWith(title) || !program.isRunning();
        },
        60000);
    if (inFront && program.isRunning()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "focus on " << display.focusedTitle().toStdString() << "; windows "
           << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
           << program.log().toStdString();
}

// The recovery copies the program keeps in the home's data folder.
QStringList copiesIn(const QTemporaryDir& home)
{
    return QDir(home.filePath(QStringLiteral("data/Tarvelo/Tarvelo/Recovery")))
        .entryList({QStringLiteral("*.tarvelo")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

std::optional<rivora::RivoraDocumentSnapshot> readCopy(const QTemporaryDir& home)
{
    const QStringList copies = copiesIn(home);
    if (copies.size() != 1) return std::nullopt;
    try {
        return rivora::DocumentPackage::readPackage(
            home.filePath(QStringLiteral("data/Tarvelo/Tarvelo/Recovery/") + copies.constFirst()));
    } catch (...) {
        return std::nullopt;
    }
}

// Selects every symbol in the window "Show" of the running program and
// duplicates them: unsaved changes. A question that opens meanwhile (usage
// data, asked a moment after the start) takes the keys, so the user answers
// it and tries again until a recovery copy holds the duplicates. `copied` is
// the copy as it stands once the edits have settled and nothing more is
// written.
::testing::AssertionResult makeUnsavedEdits(VirtualDisplay& display, ProgramOnDisplay& program,
                                            const QTemporaryDir& home, qsizetype itemsBefore,
                                            rivora::RivoraDocumentSnapshot& copied)
{
    QElapsedTimer sinceEdit;
    if (!QTest::qWaitFor(
            [&] {
                if (const std::optional<rivora::RivoraDocumentSnapshot> copy = readCopy(home);
                    copy && copy->project.items.size() > itemsBefore)
                    return true;
                if (!program.isRunning()) return true;
                if (sinceEdit.isValid() && !sinceEdit.hasExpired(10000)) return false;
                // The question is a sheet of the window: while it is open the
                // window takes no keys, whether the question has the keyboard
                // or not (the window took it back a moment before).
                const QStringList titles = display.windowTitles();
                if (std::any_of(titles.cbegin(), titles.cend(),
                                [](const QString& title) {
                                    return title.startsWith(QStringLiteral("Optional analytics"));
                                }) &&
                    display.focusWindow(QStringLiteral("Optional analytics")))
                    display.type("Escape");
                display.focusWindow(QStringLiteral("Show"));
                display.click(QStringLiteral("Show"), 0.5, 0.5);
                display.type("a", {QStringLiteral("Control_L")});
                display.type("d", {QStringLiteral("Control_L")});
                sinceEdit.start();
                return false;
            },
            120000) ||
        !program.isRunning())
        return ::testing::AssertionFailure()
               << "no copy with the edits; focus on " << display.focusedTitle().toStdString() << "; windows "
               << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
               << program.log().toStdString();
    if (!QTest::qWaitFor(
            [&] {
                const std::optional<rivora::RivoraDocumentSnapshot> before = readCopy(home);
                QTest::qWait(3000);
                const std::optional<rivora::RivoraDocumentSnapshot> after = readCopy(home);
                if (!before || !after || *before != *after) return false;
                copied = *after;
                return true;
            },
            60000))
        return ::testing::AssertionFailure() << "the copy did not settle; " << program.log().toStdString();
    return ::testing::AssertionSuccess();
}

// Waits until the program, started after a kill, offers one recovery copy in
// front of the last project it reopened ("Show").
::testing::AssertionResult waitForRecoveryOffer(VirtualDisplay& display, ProgramOnDisplay& program)
{
    if (QTest::qWaitFor(
            [&] {
                // The usage question of a new user may open too: "Not Now".
                if (display.focusedTitle().startsWith(QStringLiteral("Optional analytics")))
                    display.type("Escape");
                // The last project reopens behind the offer, which keeps the keyboard.
                return (program.log().contains("Offering 1 recovery copies") &&
                        !display.windowTitles().filter(QStringLiteral("Show")).isEmpty() &&
                        display.focusedTitle().startsWith(QStringLiteral("Recover Unsaved Changes"))) ||
                       !program.isRunning();
            },
            60000) &&
        program.isRunning())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "focus on " << display.focusedTitle().toStdString() << "; windows "
           << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
           << program.log().toStdString();
}

// The user answers the recovery offer with a key. A key the program never
// acted on (the window system handed the keyboard about while the reopened
// window came up) is given again, as a user would after clicking the offer.
bool answerRecoveryOffer(VirtualDisplay& display, ProgramOnDisplay& program, const char* key,
                         const QStringList& modifiers, const std::function<bool()>& answered)
{
    QElapsedTimer sinceKey;
    return QTest::qWaitFor(
               [&] {
                   if (answered() || !program.isRunning()) return true;
                   if (sinceKey.isValid() && !sinceKey.hasExpired(10000)) return false;
                   if (display.windowTitles().filter(QStringLiteral("Recover Unsaved Changes")).isEmpty())
                       return false;
                   if (sinceKey.isValid()) {
                       qInfo("The offer did not act on %s; it gets the keyboard afresh and the key again",
                             key);
                       display.focusWindow(QStringLiteral("Show"));
                       display.focusWindow(QStringLiteral("Recover Unsaved Changes"));
                   }
                   display.type(key, modifiers);
                   sinceKey.start();
                   return false;
               },
               90000) &&
           answered();
}

// Killed with unsaved edits, the program offers them at its next start:
// Restore gives back what the killed program had (saved, it is in the
// package), Discard removes the copy and leaves the package as it was,
// Later keeps the copy.
TEST(ProgramProcess, UnsavedChangesOfAKilledProgramAreOfferedAtTheNextStart)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    enum class Answer { restore, discard, later };
    for (const Answer answer : {Answer::restore, Answer::discard, Answer::later}) {
        SCOPED_TRACE(int(answer));
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Show.tarvelo"));
        const rivora::RivoraDocumentSnapshot original = projectWithImage();
        rivora::DocumentPackage::writePackage(original, package);
        // As the package holds it (dates as stored).
        const rivora::RivoraDocumentSnapshot stored = rivora::DocumentPackage::readPackage(package);

        rivora::RivoraDocumentSnapshot killed;
        {
            ProgramOnDisplay program(display, home, {package});
            ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));
            ASSERT_TRUE(makeUnsavedEdits(display, program, home, original.project.items.size(), killed));
            ASSERT_TRUE(program.isRunning());
            program.kill();
        }
        EXPECT_EQ(killed.assets, original.assets);

        ProgramOnDisplay program(display, home, {});
        ASSERT_TRUE(waitForRecoveryOffer(display, program));
        EXPECT_FALSE(display.windowTitles().filter(QStringLiteral("Recover Unsaved Changes")).isEmpty());
        const auto answerWith = [&](const char* key, const QStringList& modifiers,
                                    const std::function<bool()>& answered) {
            return answerRecoveryOffer(display, program, key, modifiers, answered);
        };
        switch (answer) {
        case Answer::restore:
            // The restored window, with unsaved changes, in place of the reopened one.
            ASSERT_TRUE(answerWith(
                "Return", {}, [&] { return display.focusedTitle().startsWith(QStringLiteral("Show*")); }))
                << "focus on " << display.focusedTitle().toStdString() << "; " << program.log().toStdString();
            display.type("s", {QStringLiteral("Control_L")});
            // Saved where the killed program's project lives.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    try {
                        return rivora::DocumentPackage::readPackage(package) == killed;
                    } catch (...) {
                        return false;
                    }
                },
                60000))
                << program.log().toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return copiesIn(home).isEmpty(); }, 60000));
            break;
        case Answer::discard:
            EXPECT_TRUE(answerWith("d", {QStringLiteral("Alt_L")}, [&] { return copiesIn(home).isEmpty(); }))
                << "focus on " << display.focusedTitle().toStdString() << "; " << program.log().toStdString();
            EXPECT_EQ(rivora::DocumentPackage::readPackage(package), stored);
            break;
        case Answer::later:
            ASSERT_TRUE(answerWith(
                "Escape", {}, [&] { return program.log().contains("Kept 1 recovery copies for later"); }))
                << "focus on " << display.focusedTitle().toStdString() << "; " << program.log().toStdString();
            EXPECT_EQ(copiesIn(home).size(), 1);
            EXPECT_EQ(rivora::DocumentPackage::readPackage(package), stored);
            break;
        }
        EXPECT_TRUE(program.isRunning()) << program.log().toStdString();
    }
}

std::string describe(const std::optional<QRect>& frame)
{
    if (!frame) return "no window";
    return QStringLiteral("%1,%2 %3 x %4")
        .arg(frame->x())
        .arg(frame->y())
        .arg(frame->width())
        .arg(frame->height())
        .toStdString();
}

// Waits until the frame of the window whose title starts with `title` lies
// in the available area of the display: the window manager frames a window
// once it is shown, and the program fits it again when the frame is there.
::testing::AssertionResult framedInside(const VirtualDisplay& display, const QString& title, QRect& frame)
{
    const QRect available = display.availableArea();
    std::optional<QRect> seen;
    const bool inside = QTest::qWaitFor(
        [&] {
            seen = display.frameGeometry(title);
            return seen && available.contains(*seen);
        },
        60000);
    if (!inside)
        return ::testing::AssertionFailure()
               << title.toStdString() << ": " << describe(seen) << " in " << describe(available);
    frame = *seen;
    return ::testing::AssertionSuccess();
}

// Writes what a person sees to the test output as `name` once the window in
// `frame` has drawn its inside down to its bottom row (the layers' footer and
// the scroll bars); false when it never does.
bool screenshotOnceDrawn(const VirtualDisplay& display, const QRect& frame, const QString& name)
{
    const QRect bottomRow(frame.left() + 10, frame.bottom() - 30, frame.width() - 20, 20);
    QImage shown;
    const bool drawn = QTest::qWaitFor(
        [&] {
            shown = display.grab();
            const QImage row = shown.copy(bottomRow);
            for (int y = 0; y < row.height(); ++y)
                for (int x = 0; x < row.width(); ++x)
                    if (qGray(row.pixel(x, y)) > 0) return true;
            return false;
        },
        60000);
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    shown.save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + name);
    return drawn;
}

// On a desktop whose window manager frames every window with a title bar
// and borders, each window of the program lies with its whole frame in the
// available area of the screen: the one a project opens in, and the one
// restored from a recovery copy after a kill, in place of the last project
// reopened at the start (which the desktop framed before: a window placed
// where the old one's inside was would reach below the screen).
TEST(ProgramProcess, WindowsOpenedAndRestoredLieWhollyOnTheScreenOfAWindowManager)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    ASSERT_TRUE(display.startWindowManager()) << "openbox is needed (tools/install-deps installs it)";
    QTemporaryDir home;
    const QString package = home.filePath(QStringLiteral("Show.tarvelo"));
    const rivora::RivoraDocumentSnapshot original = projectWithImage();
    rivora::DocumentPackage::writePackage(original, package);
    QRect frame;
    {
        ProgramOnDisplay program(display, home, {package});
        ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));
        EXPECT_TRUE(framedInside(display, QStringLiteral("Show"), frame));
        EXPECT_TRUE(
            screenshotOnceDrawn(display, frame, QStringLiteral("window-opened-on-a-window-manager.png")));
        rivora::RivoraDocumentSnapshot copied;
        ASSERT_TRUE(makeUnsavedEdits(display, program, home, original.project.items.size(), copied));
        program.kill();
    }

    ProgramOnDisplay program(display, home, {});
    ASSERT_TRUE(waitForRecoveryOffer(display, program));
    ASSERT_TRUE(
        answerRecoveryOffer(display, program, "Return", {},
                            [&] { return display.focusedTitle().startsWith(QStringLiteral("Show*")); }))
        << "focus on " << display.focusedTitle().toStdString() << "; " << program.log().toStdString();
    EXPECT_TRUE(framedInside(display, QStringLiteral("Show*"), frame));
    EXPECT_TRUE(
        screenshotOnceDrawn(display, frame, QStringLiteral("window-restored-on-a-window-manager.png")));
    EXPECT_TRUE(program.isRunning()) << program.log().toStdString();
}

// The first window of a start has no frame of another window to go by: on a
// screen smaller than the window, it is fitted whole once the window manager
// has framed it, title bar and borders included.
TEST(ProgramProcess, TheFirstWindowOnASmallScreenIsFittedWholeOnceFramed)
{
    VirtualDisplay display({1280, 720});
    ASSERT_TRUE(display.isValid());
    ASSERT_TRUE(display.startWindowManager()) << "openbox is needed (tools/install-deps installs it)";
    QTemporaryDir home;
    const QString package = home.filePath(QStringLiteral("Show.tarvelo"));
    rivora::DocumentPackage::writePackage(projectWithImage(), package);
    ProgramOnDisplay program(display, home, {package});
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));
    QRect frame;
    EXPECT_TRUE(framedInside(display, QStringLiteral("Show"), frame)) << program.log().toStdString();
    EXPECT_TRUE(screenshotOnceDrawn(display, frame, QStringLiteral("window-on-a-small-screen.png")));
    EXPECT_TRUE(program.isRunning()) << program.log().toStdString();
}

// The home of a user who has answered the usage question (no analytics),
// so that the question does not come up in front of the program's windows.
void answerUsageQuestion(const QTemporaryDir& home)
{
    QSettings settings(home.filePath(QStringLiteral("config/Tarvelo/Tarvelo.conf")), QSettings::IniFormat);
    settings.setValue(tarvelo::ActivationCoordinator::analyticsChoiceKey, true);
    settings.setValue(tarvelo::ActivationCoordinator::analyticsEnabledKey, false);
}

// Waits until the frame of the window whose title starts with `title` lies
// at `topLeft`, whole in the available area of the display: the window
// manager frames it once shown, and the program fits it again then.
// `frame` is where it lies in the end, there or not.
::testing::AssertionResult framedAt(const VirtualDisplay& display, const QString& title,
                                    const QPoint& topLeft, QRect& frame)
{
    const QRect available = display.availableArea();
    std::optional<QRect> seen;
    const bool placed = QTest::qWaitFor(
        [&] {
            seen = display.frameGeometry(title);
            return seen && seen->topLeft() == topLeft && available.contains(*seen);
        },
        60000);
    frame = seen.value_or(QRect());
    if (!placed)
        return ::testing::AssertionFailure()
               << title.toStdString() << ": " << describe(seen) << ", not at " << topLeft.x() << ","
               << topLeft.y() << " inside " << describe(available);
    return ::testing::AssertionSuccess();
}

// Where a window opens beside the one in `beside`, taking its size, where
// its whole frame fits: 28 px down and right.
QPoint besideOf(const QRect& beside)
{
    return beside.topLeft() + QPoint(28, 28);
}

bool showsWindow(const VirtualDisplay& display, const QString& title)
{
    const QStringList titles = display.windowTitles();
    return std::any_of(titles.cbegin(), titles.cend(),
                       [&title](const QString& shown) { return shown.startsWith(title); });
}

const QString welcomeTitle = QStringLiteral("Welcome to Tarvelo");
// A later start with `package`, which hands it to the running program and ends.
bool handOver(const VirtualDisplay& display, const QTemporaryDir& home, const QString& package)
{
    ProgramOnDisplay later(display, home, {package});
    return later.waitForExit() && later.process().exitCode() == 0;
}

// What the display shows when a step fails, in the test output, named after
// the test and the step; the failure names the file.
std::string screenshotOfFailure(const VirtualDisplay& display, const char* step)
{
    const QString name =
        QStringLiteral("%1-failed-%2.png")
            .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                 QString::fromLatin1(step));
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    display.grab().save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + name);
    return "the display at the failure: " + name.toStdString();
}

// The packages the welcome window lists as recent, in their order, as it
// last told.
QStringList recentProjectsListed(ProgramOnDisplay& program)
{
    const QByteArray& log = program.log();
    static const QByteArray said = "Recent projects listed: ";
    const qsizetype at = log.lastIndexOf(said);
    if (at < 0) return {};
    const qsizetype end = log.indexOf('\n', at);
    const QString line = QString::fromUtf8(log.mid(at + said.size(), end < 0 ? -1 : end - at - said.size()));
    // "<count>: <path> <path>…"
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    if (colon < 0) return {};
    return line.mid(colon + 2).split(u' ', Qt::SkipEmptyParts);
}

// Calls up the welcome window with Show Welcome, from the File menu of the
// window whose title starts with `title`, as a person does: with that window
// in front and taking the keys, Alt+F; once the menu is seen open, Down, Down
// and Return (New Stage Plot…, New Blank Project, Show Welcome). Keys go only
// where they are meant: the menu's keys only into a menu that is open, Alt+F
// only into the window meant, and never again once the choice is made, while
// the welcome window comes up. Done once the welcome window has the keyboard.
::testing::AssertionResult showWelcomeFrom(VirtualDisplay& display, ProgramOnDisplay& program,
                                           const QString& title)
{
    QElapsedTimer sinceMenuKey;
    bool chosen = false;
    if (QTest::qWaitFor(
            [&] {
                if (!program.isRunning()) return true;
                const bool menu = display.menuShown();
                const QString focused = display.focusedTitle();
                if (focused.startsWith(welcomeTitle) && !menu) return true;
                if (menu) {
                    if (!chosen) {
                        display.type("Down");
                        display.type("Down");
                        display.type("Return");
                        chosen = true;
                    }
                    return false;
                }
                if (chosen) {
                    // Shown, but the desktop left the keyboard elsewhere: the
                    // person clicks it.
                    if (showsWindow(display, welcomeTitle) && !focused.startsWith(welcomeTitle))
                        display.focusWindow(welcomeTitle);
                    return false;
                }
                if (!focused.startsWith(title)) {
                    display.focusWindow(title);
                    return false;
                }
                // Alt+F again only when the menu never opened.
                if (sinceMenuKey.isValid() && !sinceMenuKey.hasExpired(10000)) return false;
                display.pointAway(title);
                display.type("f", {QStringLiteral("Alt_L")});
                sinceMenuKey.start();
                return false;
            },
            60000) &&
        program.isRunning())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "focus on " << display.focusedTitle().toStdString() << "; windows "
           << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; menu "
           << (display.menuShown() ? "open" : "closed") << "; Show Welcome chosen: " << chosen << "; "
           << screenshotOfFailure(display, "show-welcome") << "; " << program.log().toStdString();
}

// Clicks the welcome window at a point given as fractions of its width and
// height, until `done`, as a person does: once the window is in front with
// the keyboard and no menu is open, and, when `listed` names packages, once
// it lists them as its recent projects in that order, so that the click
// lands on the row meant. It clicks again after 10 s only while all that
// still holds.
::testing::AssertionResult clickWelcomeUntil(VirtualDisplay& display, ProgramOnDisplay& program, double x,
                                             double y, const QStringList& listed,
                                             const std::function<bool()>& done)
{
    QElapsedTimer sinceClick;
    if (QTest::qWaitFor(
            [&] {
                if (done() || !program.isRunning()) return true;
                if (sinceClick.isValid() && !sinceClick.hasExpired(10000)) return false;
                if (!display.focusedTitle().startsWith(welcomeTitle) || display.menuShown()) return false;
                if (!listed.isEmpty() && recentProjectsListed(program) != listed) return false;
                display.click(welcomeTitle, x, y);
                sinceClick.start();
                return false;
            },
            60000) &&
        done())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "focus on " << display.focusedTitle().toStdString() << "; windows "
           << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; listed "
           << recentProjectsListed(program).join(QStringLiteral(", ")).toStdString() << "; clicked "
           << sinceClick.isValid() << "; " << screenshotOfFailure(display, "welcome-click") << "; "
           << program.log().toStdString();
}

// Each new project window opens 28 px down and right of the project window
// it joins, whole on the screen, however it is opened: handed over by a
// later start while a project window is in front, or chosen among the
// recent projects of the welcome window called up from a project window's
// menu. The place of the window closed last goes only to a window that
// joins none.
TEST(ProgramProcess, ANewProjectWindowOpensOffsetFromTheProjectWindowItJoins)
{
    // Room for three windows of the default size, each offset from the last.
    VirtualDisplay display({1920, 1200});
    ASSERT_TRUE(display.isValid());
    ASSERT_TRUE(display.startWindowManager()) << "openbox is needed (tools/install-deps installs it)";
    QTemporaryDir home;
    // Nothing comes in front of the windows.
    answerUsageQuestion(home);
    const auto write = [&home](const QString& name) {
        const QString package = home.filePath(name + QStringLiteral(".tarvelo"));
        rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, package);
        return QFileInfo(package).canonicalFilePath();
    };
    const QString aria = write(QStringLiteral("Aria"));
    const QString bolero = write(QStringLiteral("Bolero"));
    const QString cantata = write(QStringLiteral("Cantata"));
    const auto shows = [&display](const QString& title) { return showsWindow(display, title); };
    const QString& welcome = welcomeTitle;

    // Cantata, opened and closed: it leaves its place to the next window
    // that joins none, and is among the recent projects.
    ProgramOnDisplay program(display, home, {cantata});
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Cantata")));
    QRect first;
    ASSERT_TRUE(framedInside(display, QStringLiteral("Cantata"), first));
    // Once the start is done with: the welcome window shown at the start
    // steps aside for the project.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shows(welcome) || !program.isRunning(); }, 60000))
        << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
        << program.log().toStdString();
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Cantata")));
    display.type("w", {QStringLiteral("Control_L")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (!shows(QStringLiteral("Cantata")) && shows(welcome)) || !program.isRunning(); }, 60000))
        << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
        << program.log().toStdString();

    // Handed over while only the welcome window is up: Aria joins no
    // project window and takes the place Cantata left.
    ASSERT_TRUE(handOver(display, home, aria));
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Aria")));
    QRect ariaFrame;
    ASSERT_TRUE(framedAt(display, QStringLiteral("Aria"), first.topLeft(), ariaFrame))
        << program.log().toStdString();

    // Handed over while Aria is in front.
    ASSERT_TRUE(handOver(display, home, bolero));
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Bolero")));
    QRect boleroFrame;
    EXPECT_TRUE(framedAt(display, QStringLiteral("Bolero"), besideOf(ariaFrame), boleroFrame))
        << program.log().toStdString();

    // Show Welcome, from Bolero's File menu.
    ASSERT_TRUE(showWelcomeFrom(display, program, QStringLiteral("Bolero")));
    // Cantata was shown once, at the start.
    const auto cantataShown = [&] { return program.log().count("Window shown: " + cantata.toUtf8()); };
    EXPECT_EQ(cantataShown(), 1);

    // A click on Cantata, the third of the recent projects (Bolero, Aria,
    // Cantata), in the list below the welcome window's two cards.
    ASSERT_TRUE(clickWelcomeUntil(display, program, 0.65, 0.83, {bolero, aria, cantata},
                                  [&] { return cantataShown() == 2; }));
    QRect cantataFrame;
    EXPECT_TRUE(framedAt(display, QStringLiteral("Cantata"), besideOf(boleroFrame), cantataFrame))
        << "Aria lies at " << describe(ariaFrame) << "; " << program.log().toStdString();
    EXPECT_NE(cantataFrame.topLeft(), ariaFrame.topLeft());
    EXPECT_NE(cantataFrame.topLeft(), boleroFrame.topLeft());
    // The welcome window steps aside: the three project windows, each
    // offset from the one before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shows(welcome); }, 60000));
    EXPECT_TRUE(screenshotOnceDrawn(display, cantataFrame,
                                    QStringLiteral("project-windows-opened-from-the-welcome-window.png")));
    EXPECT_TRUE(program.isRunning()) << program.log().toStdString();
}

// However project windows are opened one after another on a screen with
// room for only a few steps of the cascade (1600 x 1000, windows of
// 1180 x 760), each lies wholly on the screen and none within 20 px of the
// place of another, nor hides it: once a step would leave the screen, the
// cascade starts again at its top-left corner. They are opened from the
// welcome window (a recent project, the example) and handed over by later
// starts, as a user does.
TEST(ProgramProcess, ProjectWindowsOpenedOneAfterAnotherNeverLieOnEachOther)
{
    VirtualDisplay display({1600, 1000});
    ASSERT_TRUE(display.isValid());
    ASSERT_TRUE(display.startWindowManager()) << "openbox is needed (tools/install-deps installs it)";
    QTemporaryDir home;
    answerUsageQuestion(home);
    const auto write = [&home](const QString& name) {
        const QString package = home.filePath(name + QStringLiteral(".tarvelo"));
        rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, package);
        return QFileInfo(package).canonicalFilePath();
    };
    const QString aria = write(QStringLiteral("Aria"));
    const QString bolero = write(QStringLiteral("Bolero"));
    const QString cantata = write(QStringLiteral("Cantata"));
    const QString etude = write(QStringLiteral("Etude"));
    {
        // The welcome window stays at the start and lists Aria and Cantata.
        QSettings settings(home.filePath(QStringLiteral("config/Tarvelo/Tarvelo.conf")),
                           QSettings::IniFormat);
        settings.setValue(tarvelo::Preferences::reopenLastProjectKey, false);
        settings.setValue(tarvelo::Preferences::recentProjectsKey, QStringList{aria, cantata});
    }
    ProgramOnDisplay program(display, home, {});
    const auto timesShown = [&program](const QString& what) {
        return program.log().count("Window shown: " + what.toUtf8());
    };

    // Aria, the first recent project, clicked in the welcome window.
    ASSERT_TRUE(bringForward(display, program, welcomeTitle));
    ASSERT_TRUE(clickWelcomeUntil(display, program, 0.65, 0.66, {aria, cantata},
                                  [&] { return timesShown(aria) == 1; }));
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Aria")));
    // Bolero, handed over while Aria is in front.
    ASSERT_TRUE(handOver(display, home, bolero));
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Bolero")));
    // Cantata, the third of the recent projects (Bolero, Aria, Cantata) of
    // the welcome window called up from Bolero.
    ASSERT_TRUE(showWelcomeFrom(display, program, QStringLiteral("Bolero")));
    ASSERT_TRUE(clickWelcomeUntil(display, program, 0.65, 0.83, {bolero, aria, cantata},
                                  [&] { return timesShown(cantata) == 1; }));
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Cantata")));
    // Etude, handed over while Cantata is in front.
    ASSERT_TRUE(handOver(display, home, etude));
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Etude")));
    // The example, from the welcome window called up from Etude.
    ASSERT_TRUE(showWelcomeFrom(display, program, QStringLiteral("Etude")));
    ASSERT_TRUE(clickWelcomeUntil(display, program, 0.53, 0.24, {},
                                  [&] { return timesShown(QStringLiteral("Untitled")) == 1; }));

    // Where the window manager has framed them, once the welcome window
    // has stepped aside.
    const QStringList titles = {QStringLiteral("Aria"), QStringLiteral("Bolero"), QStringLiteral("Cantata"),
                                QStringLiteral("Etude"), QStringLiteral("Untitled")};
    const QRect available = display.availableArea();
    QList<std::optional<QRect>> frames;
    const auto placedApart = [&] {
        frames.clear();
        for (const QString& title : titles)
            frames.append(display.frameGeometry(title));
        for (qsizetype i = 0; i < frames.size(); ++i) {
            if (!frames[i] || !available.contains(*frames[i])) return false;
            for (qsizetype j = 0; j < i; ++j)
                if (std::abs(frames[i]->x() - frames[j]->x()) < 20 &&
                    std::abs(frames[i]->y() - frames[j]->y()) < 20)
                    return false;
        }
        return !showsWindow(display, welcomeTitle);
    };
    const bool apart = QTest::qWaitFor(placedApart, 60000);
    std::string placed;
    for (qsizetype i = 0; i < titles.size(); ++i)
        placed += titles[i].toStdString() + " at " + describe(frames.value(i)) + "; ";
    EXPECT_TRUE(apart) << placed << "inside " << describe(available) << "; " << program.log().toStdString();
    // Each window keeps the default size, which fits.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (frames[i]) {
            EXPECT_GE(frames[i]->width(), 1180) << titles[i].toStdString();
        }
    }
    if (frames.constLast()) {
        EXPECT_TRUE(screenshotOnceDrawn(display, *frames.constLast(),
                                        QStringLiteral("five-project-windows-cascaded.png")));
    }
    EXPECT_TRUE(program.isRunning()) << program.log().toStdString();
}

// Quit works from every window of the program, also from those without
// menus: the settings window and the 3D view, each opened with its key.
TEST(ProgramProcess, QuitEndsTheProgramFromTheSettingsAndThe3DView)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    struct Case {
        const char* key;
        const char* window;
    };
    for (const Case c : {Case{"comma", "Settings"}, Case{"3", "3D View"}}) {
        SCOPED_TRACE(c.window);
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Show.tarvelo"));
        rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, package);
        ProgramOnDisplay program(display, home, {package});
        ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));
        // The window's key in the project's window, again when a question
        // that came up meanwhile took it.
        const QString window = QString::fromLatin1(c.window);
        QElapsedTimer sinceKey;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QString focused = display.focusedTitle();
                if (focused.startsWith(window) || !program.isRunning()) return true;
                if (focused.startsWith(QStringLiteral("Optional analytics"))) {
                    display.type("Escape");
                } else if (focused.isEmpty()) {
                    if (!display.focusWindow(window)) display.focusWindow(QStringLiteral("Show"));
                } else if (focused.startsWith(QStringLiteral("Show"))) {
                    // Opened already, but a question that came up meanwhile
                    // took the focus from it: it is given back.
                    if (!display.focusWindow(window) && (!sinceKey.isValid() || sinceKey.hasExpired(5000))) {
                        display.type(c.key, {QStringLiteral("Control_L")});
                        sinceKey.start();
                    }
                }
                return false;
            },
            60000))
            << "focus on " << display.focusedTitle().toStdString() << "; windows "
            << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
            << program.log().toStdString();
        ASSERT_TRUE(program.isRunning()) << program.log().toStdString();
        // Quit with the window's key; a question that comes up late (on a
        // busy machine, after the window took the focus) takes the key
        // instead: it is answered and the key typed again.
        QElapsedTimer sinceQuit;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!program.isRunning()) return true;
                const QString focused = display.focusedTitle();
                if (focused.startsWith(QStringLiteral("Optional analytics"))) {
                    display.type("Escape");
                    sinceQuit.invalidate();
                } else if (!sinceQuit.isValid() || sinceQuit.hasExpired(20000)) {
                    if (focused.startsWith(window) || display.focusWindow(window)) {
                        display.type("q", {QStringLiteral("Control_L")});
                        sinceQuit.start();
                    }
                }
                return false;
            },
            120000))
            << "focus on " << display.focusedTitle().toStdString() << "; " << program.log().toStdString();
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process().exitCode(), 0) << program.log().toStdString();
    }
}
} // namespace

namespace {

QString writeShow(const QTemporaryDir& home)
{
    const QString package = home.filePath(QStringLiteral("Show.tarvelo"));
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, package);
    return QFileInfo(package).canonicalFilePath();
}

TEST(ProgramProcess, ALaterStartHandsItsProjectToTheRunningProgram)
{
    QTemporaryDir home;
    const QString package = writeShow(home);
    const QString link = home.filePath(QStringLiteral("Link to Show.tarvelo"));
    ASSERT_TRUE(QFile::link(package, link));

    ProgramRun first(home, {});
    ASSERT_TRUE(first.waitUntilListening()) << first.messages().toStdString();

    // The same project twice and once more through a link.
    ProgramRun second(home, {package, package, link});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0) << second.messages().toStdString();
    EXPECT_EQ(second.count(QStringLiteral("Listening: ")), 0);

    ASSERT_TRUE(first.waitFor(QStringLiteral("Window brought forward: ") + package, 2))
        << first.messages().toStdString();
    EXPECT_EQ(first.count(QStringLiteral("Window shown: ")), 1) << first.messages().toStdString();
    EXPECT_EQ(first.count(QStringLiteral("Window shown: ") + package), 1);

    // A start without projects brings the running program forward and ends too.
    ProgramRun third(home, {});
    ASSERT_TRUE(third.waitForExit());
    EXPECT_EQ(third.process().exitCode(), 0) << third.messages().toStdString();
    EXPECT_TRUE(first.waitFor(QStringLiteral("Handed over: "), 2));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(ProgramProcess, AKilledProgramsSocketAndLockDoNotStopTheNextStart)
{
    QTemporaryDir home;
    const QString package = writeShow(home);
    {
        ProgramRun killed(home, {package});
        ASSERT_TRUE(killed.waitFor(QStringLiteral("Window shown: ") + package))
            << killed.messages().toStdString();
        ASSERT_TRUE(QFileInfo::exists(rivora::PackageLock::lockFilePath(package)));
        killed.process().kill(); // SIGKILL: nothing is cleaned up
        ASSERT_TRUE(killed.process().waitForFinished(60000));
    }
    // Its lock and its socket are still there.
    EXPECT_TRUE(QFileInfo::exists(rivora::PackageLock::lockFilePath(package)));
    EXPECT_FALSE(
        QDir(home.filePath(QStringLiteral("runtime"))).entryList(QDir::System | QDir::Files).isEmpty());

    // The next start is the running program and opens the project without
    // a question (a question would keep its window from showing).
    ProgramRun next(home, {package});
    ASSERT_TRUE(next.waitUntilListening()) << next.messages().toStdString();
    ASSERT_TRUE(next.waitFor(QStringLiteral("Window shown: ") + package)) << next.messages().toStdString();
    EXPECT_EQ(rivora::PackageLock::readHolder(package)->processID, next.process().processId());

    // And the start after it hands over to it.
    ProgramRun later(home, {package});
    ASSERT_TRUE(later.waitForExit());
    EXPECT_EQ(later.process().exitCode(), 0) << later.messages().toStdString() << "\nThe running program:\n"
                                             << next.messages().toStdString();
    EXPECT_TRUE(next.waitFor(QStringLiteral("Window brought forward: ") + package));
}

// The socket's name of the program started with `home`, learnt from a start
// that is then killed; its socket and start lock are removed.
QString socketNameOf(const QTemporaryDir& home)
{
    ProgramRun probe(home, {});
    if (!probe.waitUntilListening()) return {};
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Listening: (\\S+)")).match(probe.messages());
    probe.process().kill();
    probe.process().waitForFinished(60000);
    if (!match.hasMatch()) return {};
    const QString name = match.captured(1);
    QFile::remove(name);
    QFile::remove(name + QStringLiteral(".lock"));
    return name;
}

// What the program must never say when it is the only one running.
void expectNothingAboutAnotherProgram(const QString& messages)
{
    EXPECT_FALSE(messages.contains(QStringLiteral("already running"), Qt::CaseInsensitive))
        << messages.toStdString();
    EXPECT_FALSE(messages.contains(QStringLiteral("another"), Qt::CaseInsensitive)) << messages.toStdString();
}

TEST(ProgramProcess, AStartLockOrSocketNameThatIsNotTheProgramsLetsItStartOnItsOwn)
{
    const struct {
        const char* what;
        std::function<bool(const QString& name)> plant;
    } cases[] = {
        {"a FIFO as the start lock",
         [](const QString& name) {
             return ::mkfifo(QFile::encodeName(name + QStringLiteral(".lock")).constData(), 0600) == 0;
         }},
        {"a directory as the start lock",
         [](const QString& name) { return QDir().mkdir(name + QStringLiteral(".lock")); }},
        {"a directory at the socket's name", [](const QString& name) { return QDir().mkdir(name); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString package = writeShow(home);
        const QString name = socketNameOf(home);
        ASSERT_FALSE(name.isEmpty());
        ASSERT_TRUE(c.plant(name));
        ProgramRun alone(home, {package});
        ASSERT_TRUE(alone.waitFor(QStringLiteral("Window shown: ") + package))
            << alone.messages().toStdString();
        EXPECT_EQ(alone.process().state(), QProcess::Running);
        EXPECT_EQ(alone.count(QStringLiteral("Listening: ")), 0);
        expectNothingAboutAnotherProgram(alone.messages());
    }
}

TEST(ProgramProcess, TenThousandMissingProjectsHandedOverGiveOneAlertAndTheProgramStaysReachable)
{
    QTemporaryDir home;
    const QString package = writeShow(home);
    ProgramRun first(home, {});
    ASSERT_TRUE(first.waitUntilListening()) << first.messages().toStdString();

    QStringList missing;
    for (int i = 0; i < 10000; ++i)
        missing.append(home.filePath(QStringLiteral("Gone/Show %1.tarvelo").arg(i)));
    ProgramRun second(home, missing);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0) << second.messages().toStdString();
    // A start right after it is answered too, and its project opens.
    ProgramRun third(home, {package});
    ASSERT_TRUE(third.waitForExit());
    EXPECT_EQ(third.process().exitCode(), 0) << third.messages().toStdString();
    ASSERT_TRUE(first.waitFor(QStringLiteral("Window shown: ") + package)) << first.messages().toStdString();

    ASSERT_TRUE(first.waitFor(QStringLiteral("Open failures shown: 10000, 5 named")))
        << first.messages().toStdString();
    EXPECT_EQ(first.count(QStringLiteral("Open failures shown: ")), 1) << first.messages().toStdString();
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(ProgramProcess, APathOfAMegabyteHandedOverIsOneShortFailureAndTheNextHandOverIsTaken)
{
    QTemporaryDir home;
    const QString package = writeShow(home);
    ProgramRun first(home, {});
    ASSERT_TRUE(first.waitUntilListening()) << first.messages().toStdString();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Listening: (\\S+)")).match(first.messages());
    ASSERT_TRUE(match.hasMatch());

    // No command line holds such a path: it comes as a request of its own.
    const QByteArray body = "/stage/" + QByteArray(1000000, 'm') + "/Show.tarvelo" + '\0';
    QByteArray request = QByteArray::fromHex("54564c4f00000001") + QByteArray(4, '\0');
    qToBigEndian(quint32(body.size()), request.data() + 8);
    QLocalSocket socket;
    socket.connectToServer(match.captured(1));
    ASSERT_TRUE(socket.waitForConnected(60000));
    socket.write(request + body);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState; },
        120000));
    EXPECT_EQ(socket.read(1), QByteArray("1"));
    ASSERT_TRUE(first.waitFor(QStringLiteral("Open failures shown: 1, 1 named")))
        << first.messages().toStdString();

    ProgramRun second(home, {package});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0) << second.messages().toStdString();
    EXPECT_TRUE(first.waitFor(QStringLiteral("Window shown: ") + package)) << first.messages().toStdString();
}

} // namespace

namespace {

// Whatever lies at a project's lock, the real program opens the project at
// once: what is not a lock file is never read (a named pipe would hold the
// start for good, a link to an endless device would spin) and the project
// opens without a lock, saying why; a lock whose holder cannot be alive is
// taken over. A question would keep the window from showing.
TEST(ProgramProcess, WhatLiesAtAProjectsLockNeitherHoldsTheStartNorAsks)
{
    tarvelo::testing::ZombieProcess zombie;
    ASSERT_EQ(zombie.state(), 'Z');
    enum class Kind { pipe, endlessLink, folder, empty, garbage, zombie };
    const struct {
        const char* name;
        Kind kind;
        const char* withoutLock; // the reason the program gives, or null when it takes the lock
    } cases[] = {
        {"a named pipe", Kind::pipe, "is a named pipe, not a regular file"},
        {"a link to /dev/zero", Kind::endlessLink, "is a symbolic link"},
        {"a folder", Kind::folder, "is a folder, not a regular file"},
        {"an empty file left a minute ago", Kind::empty, nullptr},
        {"garbage left a minute ago", Kind::garbage, nullptr},
        {"a zombie's lock", Kind::zombie, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString package = writeShow(home);
        const QString lockPath = rivora::PackageLock::lockFilePath(package);
        const QByteArray lock = QFile::encodeName(lockPath);
        switch (c.kind) {
        case Kind::pipe:
            ASSERT_EQ(::mkfifo(lock.constData(), 0644), 0);
            break;
        case Kind::endlessLink:
            ASSERT_EQ(::symlink("/dev/zero", lock.constData()), 0);
            break;
        case Kind::folder:
            ASSERT_EQ(::mkdir(lock.constData(), 0755), 0);
            break;
        case Kind::empty:
        case Kind::garbage: {
            QFile file(lockPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            if (c.kind == Kind::garbage) file.write("\x7f\x01 ### \xff\n\n");
            ASSERT_TRUE(file.flush());
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                         QFileDevice::FileModificationTime));
            break;
        }
        case Kind::zombie:
            ASSERT_TRUE(tarvelo::testing::writePackageLock(package, zombie.id(), QStringLiteral("tarvelo")));
            break;
        }
        ProgramRun program(home, {package});
        // The program is killed when the wait ends, whatever it is doing.
        ASSERT_TRUE(program.waitFor(QStringLiteral("Window shown: ") + package))
            << program.messages().toStdString();
        if (c.withoutLock) {
            EXPECT_TRUE(program.waitFor(QStringLiteral("Open without a lock, because its lock file "
                                                       "“.Show.tarvelo.lock” ") +
                                        QLatin1String(c.withoutLock)))
                << program.messages().toStdString();
            struct stat status {};
            ASSERT_EQ(::lstat(lock.constData(), &status), 0);
            EXPECT_FALSE(S_ISREG(status.st_mode));
        } else {
            EXPECT_EQ(program.count(QStringLiteral("Open without a lock")), 0)
                << program.messages().toStdString();
            const std::optional<rivora::PackageLockHolder> holder = rivora::PackageLock::readHolder(package);
            ASSERT_TRUE(holder);
            EXPECT_EQ(holder->processID, program.process().processId());
        }
    }
    EXPECT_EQ(zombie.state(), 'Z');
}

// The package is moved while open and a link left at its old place; another
// program saves it there. Ctrl+S in the real program asks before replacing
// that save, and Cancel keeps it.
// The program's start loads the OpenGL driver on the thread pool a moment
// after it starts, so that the 3D view's first opening does not load it on
// the window's thread.
TEST(ProgramProcess, TheStartLoadsTheOpenGLDriverInTheBackground)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    QTemporaryDir home;
    ProgramOnDisplay program(display, home, {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return program.log().contains("The OpenGL driver is loaded for the 3D view") ||
                   !program.isRunning();
        },
        120000))
        << program.log().toStdString();
    EXPECT_TRUE(program.isRunning()) << program.log().toStdString();
}

TEST(ProgramProcess, SavingAPackageMovedBehindALinkAsksAboutAnotherWritersSave)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    QTemporaryDir home;
    const QString package = writeShow(home);
    ProgramOnDisplay program(display, home, {package});
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));

    const QString elsewhere = home.filePath(QStringLiteral("Moved/Show.tarvelo"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Moved"))));
    ASSERT_TRUE(QDir().rename(package, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, package));
    rivora::RivoraProject theirs = rivora::RivoraProject::newDocument();
    theirs.metadata.title = QStringLiteral("Their Plot");
    rivora::DocumentPackage::writePackage({theirs, {}}, elsewhere);

    // Ctrl+S in the project's window, again when a question that came up
    // meanwhile (usage data) took the key.
    const QByteArray asked = "Asking before replacing another writer's save: " + QFile::encodeName(elsewhere);
    QElapsedTimer sinceKey;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (program.log().contains(asked) || !program.isRunning()) return true;
            const QString focused = display.focusedTitle();
            if (focused.startsWith(QStringLiteral("Optional analytics"))) {
                display.type("Escape");
            } else if (focused.isEmpty()) {
                display.focusWindow(QStringLiteral("Show"));
            } else if (focused.startsWith(QStringLiteral("Show")) &&
                       (!sinceKey.isValid() || sinceKey.hasExpired(10000))) {
                display.type("s", {QStringLiteral("Control_L")});
                sinceKey.start();
            }
            return false;
        },
        120000))
        << "focus on " << display.focusedTitle().toStdString() << "; " << program.log().toStdString();
    ASSERT_TRUE(program.isRunning()) << program.log().toStdString();
    EXPECT_EQ(rivora::DocumentPackage::readPackage(elsewhere).project.metadata.title,
              QStringLiteral("Their Plot"));

    // Cancel (the question's Escape) keeps their save. The line is logged as
    // the question opens: on a busy machine it may not have the keyboard
    // yet, so Escape is typed again until the question is gone.
    QElapsedTimer sinceEscape;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (display.windowTitles().filter(QStringLiteral("Show")).size() == 1) return true;
            if (!sinceEscape.isValid() || sinceEscape.hasExpired(3000)) {
                display.type("Escape");
                sinceEscape.start();
            }
            return false;
        },
        60000))
        << display.windowTitles().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(rivora::DocumentPackage::readPackage(elsewhere).project.metadata.title,
              QStringLiteral("Their Plot"));
    EXPECT_TRUE(program.isRunning());
}

} // namespace

namespace {

// The socket a running program listens at, from its "Listening: " message.
QString listeningAt(const QString& messages)
{
    const QRegularExpression listening(QStringLiteral("Listening: (\\S+)"));
    const QRegularExpressionMatch match = listening.match(messages);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

TEST(ProgramProcess, ADensePlotOfTwentyThousandSymbolsNeverKeepsALaterStartWaiting)
{
    // 20,000 symbols of random size and turn strewn over 12 x 8 m, the plot
    // whose first paint once held the window for seconds.
    QTemporaryDir home;
    const QString package = home.filePath(QStringLiteral("Dense.tarvelo"));
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, package);
    // Written without indentation, as another program may write it: the
    // package's own indented text of so many symbols is over its 10 MB.
    const QByteArray text =
        QJsonDocument::fromJson(
            rivora::encodeJsonData(rivora::fixtures::denseProject(20'000), rivora::JsonStyle::package))
            .toJson(QJsonDocument::Compact);
    ASSERT_LE(text.size(), rivora::DocumentPackage::maximumProjectBytes);
    QFile project(package + QStringLiteral("/project.json"));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(project.write(text), text.size());
    project.close();

    ProgramRun first(home, {package});
    ASSERT_TRUE(first.waitUntilListening()) << first.messages().toStdString();
    const QString name = listeningAt(first.messages());
    ASSERT_FALSE(name.isEmpty());

    // For the first 15 s, while the project opens and its labels are placed,
    // a later start is answered every time, and never waits for the open.
    // How long an answer takes is SecondStartBench's to measure (goal:
    // 250 ms); here the open itself is the measure, on the same machine.
    QElapsedTimer since;
    since.start();
    qint64 slowest = 0;
    int answered = 0;
    qint64 shownAt = -1;
    while (since.elapsed() < 15'000) {
        tarvelo::ProgramInstance later(name);
        QElapsedTimer took;
        took.start();
        const tarvelo::ProgramInstance::Role role = later.claim({});
        const qint64 ms = took.elapsed();
        ASSERT_EQ(role, tarvelo::ProgramInstance::Role::handedOver) << "after " << since.elapsed() << " ms";
        slowest = std::max(slowest, ms);
        ++answered;
        if (shownAt < 0 && first.count(QStringLiteral("Window shown: ")) > 0) shownAt = since.elapsed();
        // Close together until the window shows, so that some come while
        // the project is read however fast the machine reads it.
        QTest::qWait(shownAt < 0 ? 10 : 100);
    }
    ASSERT_TRUE(first.waitFor(QStringLiteral("Window shown: "))) << first.messages().toStdString();
    if (shownAt < 0) shownAt = since.elapsed();
    EXPECT_EQ(first.process().state(), QProcess::Running);
    // The program says each answer as it gives it ("Handed over: "), in turn
    // with its other messages: starts were answered while the project was
    // read and its window made, between "Reading: " and "Window shown: ". A
    // program that answered only once the open let it go would answer none
    // of them there.
    const QString messages = first.messages();
    const qsizetype reading = messages.indexOf(QStringLiteral("Reading: "));
    const qsizetype shown = messages.indexOf(QStringLiteral("Window shown: "), reading);
    ASSERT_GE(reading, 0) << messages.toStdString();
    EXPECT_GE(messages.mid(reading, shown - reading).count(QStringLiteral("Handed over: ")), 1)
        << answered << " starts answered: " << messages.toStdString();
    // Nor did any answer wait as long as the open took: the first start came
    // as the program began to listen, and one kept waiting for the read, the
    // window or the placing of its labels would wait about that long, or
    // longer.
    EXPECT_LT(slowest, shownAt) << "the slowest of " << answered << " answers took " << slowest
                                << " ms, the window showed " << shownAt << " ms after the first start";
}

// A later start hands over a project that another program holds while the
// first start is still coming up: its question comes in front of the
// program's other windows, also of the welcome window that comes up after
// it, keeps the keyboard, and is answered there. The analytics question
// waits for that answer, or, asked before it, stays behind it.
TEST(ProgramProcess, ALaterStartsQuestionComesInFrontOfTheProgramsOtherWindows)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    ASSERT_TRUE(display.startWindowManager()) << "openbox is needed (tools/install-deps installs it)";
    QTemporaryDir home;
    const QString package = writeShow(home);
    tarvelo::testing::RunningProcess holder;
    ASSERT_TRUE(tarvelo::testing::writePackageLock(package, holder.id(),
                                                   tarvelo::testing::RunningProcess::program()));

    ProgramOnDisplay first(display, home, {});
    const auto shows = [&display](const char* title) {
        return !display.windowTitles()
                    .filter(QRegularExpression(u'^' + QRegularExpression::escape(QLatin1String(title))))
                    .isEmpty();
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return first.log().contains("Listening: ") || !first.isRunning(); }, 120000))
        << first.log().toStdString();
    ASSERT_TRUE(first.isRunning()) << first.log().toStdString();

    ProgramOnDisplay second(display, home, {package});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0);
    // The program's windows, bottom to top (the window manager keeps one of its own).
    const auto programWindows = [&display] {
        QStringList titles = display.windowTitles();
        titles.removeAll(QStringLiteral("Openbox"));
        return titles;
    };
    // Once the first start's windows are up and its analytics question has
    // come up, or waits for the later start's question to be answered.
    const QByteArray waits = "The analytics question waits for the open question to be answered";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (shows("Welcome to Tarvelo") && shows("Show") &&
                    (shows("Optional analytics") || first.log().contains(waits))) ||
                   !first.isRunning();
        },
        120000))
        << programWindows().join(QStringLiteral(", ")).toStdString() << "; " << first.log().toStdString();
    const bool inFront = QTest::qWaitFor(
        [&] {
            const QStringList titles = programWindows();
            return (!titles.isEmpty() && titles.constLast().startsWith(QStringLiteral("Show")) &&
                    display.focusedTitle().startsWith(QStringLiteral("Show"))) ||
                   !first.isRunning();
        },
        30000);
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    display.grab().save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/later-start-question-in-front.png"));
    ASSERT_TRUE(inFront && first.isRunning())
        << "bottom to top: " << programWindows().join(QStringLiteral(", ")).toStdString() << "; focus on "
        << display.focusedTitle().toStdString() << "; " << first.log().toStdString();

    // Escape answers it (Cancel), and the first start's windows stay; the
    // analytics question is asked then, if it was not before.
    display.type("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shows("Show") || !first.isRunning(); }, 60000))
        << display.windowTitles().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(shows("Welcome to Tarvelo"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("Optional analytics") || !first.isRunning(); }, 60000))
        << display.windowTitles().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(first.isRunning()) << first.log().toStdString();
}

namespace {

// A package of the dense plot of `count` symbols (random size and turn,
// strewn over 12 x 8 m). Written without indentation, as another program
// may write it: the package's own indented text of 20,000 symbols is over
// its 10 MB.
::testing::AssertionResult writeDensePackage(const QString& package, int count)
{
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::newDocument(), {}}, package);
    const QByteArray text =
        QJsonDocument::fromJson(
            rivora::encodeJsonData(rivora::fixtures::denseProject(count), rivora::JsonStyle::package))
            .toJson(QJsonDocument::Compact);
    if (text.size() > rivora::DocumentPackage::maximumProjectBytes)
        return ::testing::AssertionFailure() << "the project text is too large: " << text.size();
    QFile project(package + QStringLiteral("/project.json"));
    if (!project.open(QIODevice::WriteOnly | QIODevice::Truncate) || project.write(text) != text.size())
        return ::testing::AssertionFailure() << "the project text was not written";
    return ::testing::AssertionSuccess();
}

// The monotonic clock's time in ms, as the preloaded probe writes it.
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the preloaded probe recorded of the GUI thread's waits over 40 ms
// that began at `since` or later: the longest and all of them together, in
// ms. A wait still going on when the program ended counts as endless.
struct RecordedWaits {
    qint64 longest = 0;
    qint64 total = 0;
};

// None when the probe never ran.
std::optional<RecordedWaits> recordedWaits(const QString& file, qint64 since)
{
    QFile waits(file);
    if (!waits.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = waits.readAll().split('\n');
    if (lines.isEmpty() || lines.constFirst() != "start") return std::nullopt;
    // A wait over 2 s is written once as "waiting" and again with its length
    // when it ends.
    QMap<qint64, qint64> byStart;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2 || fields[0].toLongLong() < since) continue;
        const qint64 start = fields[0].toLongLong();
        if (fields[1] == "waiting") {
            if (!byStart.contains(start)) byStart.insert(start, std::numeric_limits<qint64>::max());
        } else {
            byStart.insert(start, fields[1].toLongLong());
        }
    }
    RecordedWaits recorded;
    for (const qint64 waited : std::as_const(byStart)) {
        recorded.longest = std::max(recorded.longest, waited);
        recorded.total = waited == std::numeric_limits<qint64>::max() ? waited : recorded.total + waited;
        if (recorded.total == std::numeric_limits<qint64>::max()) break;
    }
    return recorded;
}

} // namespace

TEST(ProgramProcess, AClickOnADensePlotOfTwentyThousandSymbolsAtOnceNeverHoldsTheWindow)
{
#if defined(__SANITIZE_ADDRESS__)
    // Sanitized, the inspector's pass over the plot's symbols for the
    // clicked symbol's support choices alone holds the window for seconds
    // (it is bounded by the optimised build's tests and benchmarks).
    GTEST_SKIP() << "bounds the optimised program's waits";
#endif
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    QTemporaryDir home;
    const QString package = home.filePath(QStringLiteral("Dense.tarvelo"));
    ASSERT_TRUE(writeDensePackage(package, 20'000));
    // Nothing comes in front of the plot.
    answerUsageQuestion(home);
    // A library preloaded into the program posts a call to it every 20 ms
    // and writes down how long each waited for the GUI thread.
    const QString waits = home.filePath(QStringLiteral("waits.txt"));
    ProgramOnDisplay program(
        display, home, {package},
        {{QStringLiteral("LD_PRELOAD"), QStringLiteral(TARVELO_GUI_WAIT_PROBE)},
         {QStringLiteral("TARVELO_GUI_WAIT_FILE"), waits},
         {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:verify_asan_link_order=0")}});
    const auto shown = [&] {
        return !display.windowTitles().filter(QStringLiteral("Dense")).isEmpty() || !program.isRunning();
    };
    ASSERT_TRUE(QTest::qWaitFor(shown, 120000)) << display.windowTitles().join(", ").toStdString();
    ASSERT_TRUE(program.isRunning()) << program.log().toStdString();
    // What the program does before its window shows (reading the package,
    // making the window) is not the canvas's: the waits from here on count.
    const qint64 shownAt = monotonicMs();

    // The user clicks on the canvas at once, before its first frame can be
    // drawn, and goes on clicking about it while the plot is drawn and its
    // labels are placed.
    for (int i = 0; i < 12 && program.isRunning(); ++i) {
        if (display.focusedTitle().startsWith(QStringLiteral("Optional analytics"))) display.type("Escape");
        display.click(QStringLiteral("Dense"), 0.3 + 0.04 * i, 0.4 + 0.03 * (i % 5));
        QTest::qWait(1000);
    }
    ASSERT_TRUE(program.isRunning()) << program.log().toStdString();
    program.kill();
    const std::optional<RecordedWaits> waited = recordedWaits(waits, shownAt);
    ASSERT_TRUE(waited.has_value()) << "the probe did not run: " << program.log().toStdString();
    QFile recorded(waits);
    recorded.open(QIODevice::ReadOnly);
    // The plot is drawn and its labels placed a piece at a time, the clicks
    // answered between the pieces: no one wait holds the window for most of
    // the time it waited in all, as one paint of the whole plot did, for
    // seconds. A busy machine lengthens every piece alike. How long a wait
    // may be (goal: well under 2 s) is CanvasWaitsBench's to measure; a
    // wait under that goal passes here on any machine.
    EXPECT_TRUE(waited->longest < 2000 || waited->longest <= waited->total - waited->longest)
        << "the window waited " << waited->longest << " ms at once, " << waited->total
        << " ms in all; shown at " << shownAt << "; waits:\n"
        << recorded.readAll().toStdString();
}

// Opens the 3D view of the plot in the window "Dense" with its key and starts
// Save PNG…, the window's default button: it waits for the view's full
// frame, then captures with its note over the window, a window the program
// did not show before. Done once that note is up; the screenshot `name` is
// what a person sees then.
::testing::AssertionResult startA3DExport(VirtualDisplay& display, ProgramOnDisplay& program,
                                          const QString& name)
{
    const QString view3D = QStringLiteral("3D View");
    QElapsedTimer sinceKey;
    if (!QTest::qWaitFor(
            [&] {
                const QString focused = display.focusedTitle();
                if (focused.startsWith(view3D) || !program.isRunning()) return true;
                if (focused.isEmpty()) {
                    if (!display.focusWindow(view3D)) display.focusWindow(QStringLiteral("Dense"));
                } else if (focused.startsWith(QStringLiteral("Dense")) && !display.focusWindow(view3D) &&
                           (!sinceKey.isValid() || sinceKey.hasExpired(20000))) {
                    display.type("3", {QStringLiteral("Control_L")});
                    sinceKey.start();
                }
                return false;
            },
            120000) ||
        !program.isRunning())
        return ::testing::AssertionFailure()
               << "no 3D view; focus on " << display.focusedTitle().toStdString() << "; "
               << program.log().toStdString();

    const QStringList before = display.windowTitles();
    display.type("Return");
    QStringList shown;
    if (!QTest::qWaitFor(
            [&] {
                shown = display.windowTitles();
                for (const QString& title : std::as_const(before))
                    shown.removeOne(title);
                return !shown.isEmpty() || !program.isRunning();
            },
            180000) ||
        !program.isRunning())
        return ::testing::AssertionFailure()
               << "no export note; windows "
               << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
               << program.log().toStdString();
    // The note leaves the keyboard to the window; a save panel would take it.
    if (!display.focusedTitle().startsWith(view3D))
        return ::testing::AssertionFailure() << "shown " << shown.join(QStringLiteral(", ")).toStdString()
                                             << "; focus on " << display.focusedTitle().toStdString();
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    display.grab().save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + name);
    return ::testing::AssertionSuccess();
}

// What has a program hold every thread as it moves behind the window (its
// priority lowered), writing "held" in `hold`, until "released" is there.
QList<std::pair<QString, QString>> holdingWorkBehindTheWindow(const QTemporaryDir& hold)
{
    return {{QStringLiteral("LD_PRELOAD"), QStringLiteral(TARVELO_BEHIND_WINDOW_HOLD)},
            {QStringLiteral("TARVELO_BEHIND_WINDOW_HOLD_FOLDER"), hold.path()},
            {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:verify_asan_link_order=0")}};
}

// Whether the program ended by itself, cleanly: with nothing of the
// sanitizer's nor the allocator's in its output.
void expectEndedCleanly(ProgramOnDisplay& program)
{
    const QString log = QString::fromUtf8(program.log());
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(program.process().exitCode(), 0) << log.toStdString();
    for (const char* sign : {"AddressSanitizer", "runtime error", "malloc"})
        EXPECT_FALSE(log.contains(QLatin1String(sign))) << log.toStdString();
}

// Quit while the 3D view saves a dense plot as PNG, its "Exporting…" note
// up: the program ends by itself, and cleanly, though the window's scene
// and the capture's, large ones, are freed as it ends.
TEST(ProgramProcess, QuitDuringA3DExportOfADensePlotEndsTheProgramCleanly)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    QTemporaryDir home;
    const QString package = home.filePath(QStringLiteral("Dense.tarvelo"));
    ASSERT_TRUE(writeDensePackage(package, 999));
    answerUsageQuestion(home);
    ProgramOnDisplay program(display, home, {package});
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Dense")));
    ASSERT_TRUE(startA3DExport(display, program, QStringLiteral("quit-during-3d-export.png")));

    display.type("q", {QStringLiteral("Control_L")});
    ASSERT_TRUE(program.waitForExit()) << program.log().toStdString();
    expectEndedCleanly(program);
}

// The capture of a 3D export of 2,000 dense symbols takes seconds (about 9
// in an optimised build, 11 to 24 sanitized), and the program once lived on
// until it was drawn to its end, and then until the frames and labels of the
// plot's window, drawn behind the window, were done. Quit comes a while into
// the capture, as a user's does, when its pieces are being drawn, while the
// window's work behind it is held from outside, so that it can never end:
// the program ends by itself, cleanly, and the capture never came to its
// end. The same export left to run in a start of its own does, so that the
// check sees what it looks for. QuitDuring3DExportBench measures the time.
TEST(ProgramProcess, QuitDuringA3DExportOfALargePlotEndsTheProgramAtOnce)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    QTemporaryDir home;
    const QString package = home.filePath(QStringLiteral("Dense.tarvelo"));
    ASSERT_TRUE(writeDensePackage(package, 2000));
    answerUsageQuestion(home);
    QTemporaryDir hold;
    ProgramOnDisplay program(display, home, {package}, holdingWorkBehindTheWindow(hold));
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Dense")));
    ASSERT_TRUE(startA3DExport(display, program, QStringLiteral("quit-during-3d-export-of-2000.png")));
    QTest::qWait(1500);
    ASSERT_TRUE(program.isRunning()) << program.log().toStdString();
    ASSERT_TRUE(QFile::exists(hold.filePath(QStringLiteral("held")))) << program.log().toStdString();

    QElapsedTimer sinceQuit;
    sinceQuit.start();
    display.type("q", {QStringLiteral("Control_L")});
    ASSERT_TRUE(program.waitForExit()) << program.log().toStdString();
    const qint64 took = sinceQuit.elapsed();
    RecordProperty("quitMilliseconds", int(took));
    std::cout << "The program ended " << took << " ms after Ctrl+Q.\n";
    expectEndedCleanly(program);
    EXPECT_FALSE(program.log().contains("3D capture drawn")) << program.log().toStdString();
    EXPECT_FALSE(QFile::exists(hold.filePath(QStringLiteral("released"))));

    // The same export in a start of its own, left to run until its save
    // panel comes, says that its capture was drawn.
    ProgramOnDisplay exporting(display, home, {package});
    ASSERT_TRUE(bringForward(display, exporting, QStringLiteral("Dense")));
    ASSERT_TRUE(startA3DExport(display, exporting, QStringLiteral("3d-export-of-2000.png")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !display.windowTitles().filter(QStringLiteral("Save As")).isEmpty() ||
                   !exporting.isRunning();
        },
        600000))
        << display.windowTitles().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(exporting.isRunning()) << exporting.log().toStdString();
    EXPECT_TRUE(exporting.log().contains("3D capture drawn")) << exporting.log().toStdString();
}

// The work behind the window (frames and labels of a plot costly to draw)
// is held from outside as it begins, its threads lowered, so that it can
// never end, and the plot is edited. Quit asks about the edits, saves them,
// and the program ends by itself, cleanly, leaving that work to end with
// the process: its end never waits for threads that a machine busy with
// other programs hardly runs.
TEST(ProgramProcess, AQuitEndsTheProgramWhileItsWorkBehindTheWindowCanNeverEnd)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    QTemporaryDir home;
    answerUsageQuestion(home);
    const QString package = home.filePath(QStringLiteral("Show.tarvelo"));
    constexpr int symbols = 400;
    ASSERT_TRUE(writeDensePackage(package, symbols));
    QTemporaryDir hold;
    ProgramOnDisplay program(display, home, {package}, holdingWorkBehindTheWindow(hold));
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(hold.filePath(QStringLiteral("held"))) || !program.isRunning(); }, 120000))
        << program.log().toStdString();
    rivora::RivoraDocumentSnapshot edited;
    ASSERT_TRUE(makeUnsavedEdits(display, program, home, symbols, edited));
    ASSERT_GT(edited.project.items.size(), symbols);

    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));
    const QStringList before = display.windowTitles();
    display.type("q", {QStringLiteral("Control_L")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.windowTitles().size() > before.size(); }, 60000))
        << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
        << program.log().toStdString();
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    display.grab().save(
        QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/quit-asks-while-work-behind-the-window-is-held.png"));
    // Save is the question's default.
    display.type("Return");
    ASSERT_TRUE(program.waitForExit()) << display.windowTitles().join(QStringLiteral(", ")).toStdString()
                                       << "; " << program.log().toStdString();
    expectEndedCleanly(program);
    // The held threads, lowered already, were ended ahead of the process.
    EXPECT_TRUE(program.log().contains("Ended leaving ")) << program.log().toStdString();
    EXPECT_TRUE(program.log().contains("threads running below the program's own priority"))
        << program.log().toStdString();
    EXPECT_FALSE(QFile::exists(hold.filePath(QStringLiteral("released"))));
    // Nothing of the edits is lost.
    EXPECT_EQ(rivora::DocumentPackage::readPackage(package).project, edited.project);
}

// From the moment a quit begins the program takes no project handed over: a
// start made then, with a project, runs as the program itself and shows
// that project's window, whether the quit ends at once (during a 3D export)
// or waits on a question (about unsaved changes, where the user may still
// cancel it).
TEST(ProgramProcess, AStartDuringAQuitOpensItsProjectInAWindowOfItsOwn)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    for (const bool asking : {false, true}) {
        SCOPED_TRACE(asking ? "the quit asks about unsaved changes" : "the quit stops a 3D export");
        QTemporaryDir home;
        answerUsageQuestion(home);
        const QString title = asking ? QStringLiteral("Show") : QStringLiteral("Dense");
        const QString package = home.filePath(title + QStringLiteral(".tarvelo"));
        if (asking)
            rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, package);
        else
            ASSERT_TRUE(writeDensePackage(package, 2000));
        const QString written = home.filePath(QStringLiteral("Encore.tarvelo"));
        rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, written);
        const QString later = QFileInfo(written).canonicalFilePath();

        ProgramOnDisplay program(display, home, {package});
        ASSERT_TRUE(bringForward(display, program, title));
        QStringList before;
        if (asking) {
            rivora::RivoraDocumentSnapshot copied;
            ASSERT_TRUE(makeUnsavedEdits(display, program, home,
                                         rivora::RivoraProject::example().items.size(), copied));
            ASSERT_TRUE(bringForward(display, program, title));
            before = display.windowTitles();
        } else {
            ASSERT_TRUE(startA3DExport(display, program, QStringLiteral("start-during-quit-export.png")));
        }
        display.type("q", {QStringLiteral("Control_L")});
        if (asking) {
            // The question is up: the quit has begun and waits.
            ASSERT_TRUE(QTest::qWaitFor([&] { return display.windowTitles().size() > before.size(); }, 60000))
                << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
                << program.log().toStdString();
        }
        // The later start comes once the quit has begun, as it says: a busy
        // program may read a start's hand-over before a key typed earlier.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return program.log().contains("Stopped listening: ") || !program.isRunning(); }, 120000))
            << program.log().toStdString();

        ProgramOnDisplay second(display, home, {later});
        const QString encoreShown = QStringLiteral("Window shown: ") + later;
        const bool shown = QTest::qWaitFor(
            [&] { return second.log().contains(encoreShown.toUtf8()) || !second.isRunning(); }, 120000);
        ASSERT_TRUE(shown && second.isRunning()) << "the later start: " << second.log().toStdString()
                                                 << "\nthe program quitting: " << program.log().toStdString();
        EXPECT_TRUE(second.log().contains("Listening: ")) << second.log().toStdString();
        // Its window is on the screen, once the welcome window shown at the
        // start has stepped aside for it, and stays.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList titles = display.windowTitles();
                return !titles.filter(QStringLiteral("Encore")).isEmpty() &&
                       titles.filter(QStringLiteral("Welcome to Tarvelo")).isEmpty();
            },
            60000))
            << display.windowTitles().join(QStringLiteral(", ")).toStdString();
        const std::optional<QRect> frame = display.frameGeometry(QStringLiteral("Encore"));
        ASSERT_TRUE(frame.has_value());
        EXPECT_TRUE(
            screenshotOnceDrawn(display, *frame,
                                QStringLiteral("start-during-quit-%1.png")
                                    .arg(asking ? QStringLiteral("question") : QStringLiteral("export"))));
        if (asking) {
            // The quitting program still asks; it opened nothing more.
            EXPECT_TRUE(program.isRunning()) << program.log().toStdString();
            EXPECT_FALSE(program.log().contains("Encore")) << program.log().toStdString();
        } else {
            ASSERT_TRUE(program.waitForExit()) << program.log().toStdString();
            expectEndedCleanly(program);
        }
        EXPECT_FALSE(second.waitForExit(2000)) << second.log().toStdString();
        EXPECT_TRUE(second.isRunning());
        EXPECT_FALSE(second.log().contains("Handed over: ")) << second.log().toStdString();
    }
}

// A project handed over just before a quit begins, its package still being
// read (the read is held from outside until the quit has begun): the start
// that handed it over has ended believing it open, so it is not dropped but
// opens in a start of the program's own once the quitting program has gone,
// and nothing of it is shown by the program that quits.
TEST(ProgramProcess, AProjectHandedOverAsAQuitBeginsOpensOnceTheProgramHasGone)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    QTemporaryDir home;
    answerUsageQuestion(home);
    const QString show = home.filePath(QStringLiteral("Show.tarvelo"));
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, show);
    const QString written = home.filePath(QStringLiteral("Encore.tarvelo"));
    rivora::DocumentPackage::writePackage({rivora::RivoraProject::example(), {}}, written);
    const QString encore = QFileInfo(written).canonicalFilePath();
    QTemporaryDir hold;
    ProgramOnDisplay program(
        display, home, {show},
        {{QStringLiteral("LD_PRELOAD"), QStringLiteral(TARVELO_PACKAGE_READ_HOLD)},
         {QStringLiteral("TARVELO_READ_HOLD_PACKAGE"), encore},
         {QStringLiteral("TARVELO_READ_HOLD_FOLDER"), hold.path()},
         {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:verify_asan_link_order=0")}});
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));

    // Handed over: the later start ends at once, and the program reads it.
    ASSERT_TRUE(handOver(display, home, encore)) << program.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(hold.filePath(QStringLiteral("held"))) || !program.isRunning(); }, 120000))
        << program.log().toStdString();
    ASSERT_TRUE(program.isRunning()) << program.log().toStdString();

    // Quit, while Encore is read; the read goes on once the quit has begun.
    ASSERT_TRUE(bringForward(display, program, QStringLiteral("Show")));
    display.type("q", {QStringLiteral("Control_L")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return program.log().contains("Stopped listening: ") || !program.isRunning(); }, 120000))
        << program.log().toStdString();
    QFile released(hold.filePath(QStringLiteral("released")));
    ASSERT_TRUE(released.open(QIODevice::WriteOnly));
    released.close();
    ASSERT_TRUE(program.waitForExit()) << program.log().toStdString();
    expectEndedCleanly(program);
    EXPECT_FALSE(program.log().contains(("Window shown: " + encore).toUtf8())) << program.log().toStdString();

    // Encore's window, shown by a start of its own, once the welcome window
    // shown at that start has stepped aside for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList titles = display.windowTitles();
            return !titles.filter(QStringLiteral("Encore")).isEmpty() &&
                   titles.filter(welcomeTitle).isEmpty();
        },
        120000))
        << display.windowTitles().join(QStringLiteral(", ")).toStdString() << "; "
        << program.log().toStdString();
    EXPECT_TRUE(display.windowTitles().filter(QStringLiteral("Show")).isEmpty())
        << display.windowTitles().join(QStringLiteral(", ")).toStdString();
    const std::optional<QRect> frame = display.frameGeometry(QStringLiteral("Encore"));
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(screenshotOnceDrawn(display, *frame, QStringLiteral("handed-over-as-the-quit-begins.png")));
    // That start is ended as a user ends it.
    QElapsedTimer sinceQuit;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (display.windowTitles().filter(QStringLiteral("Encore")).isEmpty()) return true;
            if (!sinceQuit.isValid() || sinceQuit.hasExpired(10000)) {
                if (display.focusedTitle().startsWith(QStringLiteral("Encore")) ||
                    display.focusWindow(QStringLiteral("Encore")))
                    display.type("q", {QStringLiteral("Control_L")});
                sinceQuit.start();
            }
            return false;
        },
        120000));
}

// A new user's first start with a project on the command line: the
// analytics question comes up as a sheet of the project's window, in front
// of it and with the keyboard, whether the project opens at once (a small
// plot) or only after the welcome window has asked (a large one, whose
// reading takes longer than the welcome window waits to ask).
TEST(ProgramProcess, TheFirstStartsAnalyticsQuestionComesInFrontOfTheProjectsWindow)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.isValid());
    ASSERT_TRUE(display.startWindowManager()) << "openbox is needed (tools/install-deps installs it)";
    for (const int count : {20'000, 999}) {
        SCOPED_TRACE(count);
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Dense.tarvelo"));
        ASSERT_TRUE(writeDensePackage(package, count));
        ProgramOnDisplay program(display, home, {package});
        // The program's windows, bottom to top (the window manager keeps one of its own).
        const auto programWindows = [&display] {
            QStringList titles = display.windowTitles();
            titles.removeAll(QStringLiteral("Openbox"));
            return titles;
        };
        // How many of the windows `titles` have a title starting with `title`.
        const auto titled = [](const QStringList& titles, const QString& title) {
            return titles.filter(QRegularExpression(u'^' + QRegularExpression::escape(title))).size();
        };
        const QString question = QStringLiteral("Optional analytics");
        // Once the project's window is up and the welcome window has stepped
        // aside, one question is asked, on top, with the keyboard.
        const bool inFront = QTest::qWaitFor(
            [&] {
                const QStringList titles = programWindows();
                return (titled(titles, QStringLiteral("Dense")) == 1 &&
                        titled(titles, QStringLiteral("Welcome to Tarvelo")) == 0 &&
                        titled(titles, question) == 1 && titles.constLast().startsWith(question) &&
                        display.focusedTitle().startsWith(question)) ||
                       !program.isRunning();
            },
            120000);
        // What a person sees once the question has drawn itself (the screen
        // stays the same for half a second).
        QImage seen = display.grab();
        (void)QTest::qWaitFor(
            [&] {
                QTest::qWait(500);
                const QImage now = display.grab();
                const bool settled = now == seen;
                seen = now;
                return settled;
            },
            30000);
        QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
        seen.save(QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/first-start-question-in-front-%1.png").arg(count));
        ASSERT_TRUE(inFront && program.isRunning())
            << "bottom to top: " << programWindows().join(QStringLiteral(", ")).toStdString() << "; focus on "
            << display.focusedTitle().toStdString() << "; " << program.log().toStdString();

        // Escape answers it ("Not Now"), and the project's window has the keyboard then.
        display.type("Escape");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return (titled(programWindows(), question) == 0 &&
                        display.focusedTitle().startsWith(QStringLiteral("Dense"))) ||
                       !program.isRunning();
            },
            60000))
            << "bottom to top: " << programWindows().join(QStringLiteral(", ")).toStdString() << "; focus on "
            << display.focusedTitle().toStdString();
        // Stored as answered, without sharing.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QSettings stored(home.filePath(QStringLiteral("config/Tarvelo/Tarvelo.conf")),
                                       QSettings::IniFormat);
                return stored.value(tarvelo::ActivationCoordinator::analyticsChoiceKey).toBool() &&
                       stored.contains(tarvelo::ActivationCoordinator::analyticsEnabledKey) &&
                       !stored.value(tarvelo::ActivationCoordinator::analyticsEnabledKey).toBool();
            },
            60000));
        EXPECT_TRUE(program.isRunning()) << program.log().toStdString();
    }
}
