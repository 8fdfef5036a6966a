// The built executable, started as a user would start it.
#include "onboarding/LocalDiagnosticReport.h"
#include "services/ActivationCoordinator.h"
#include "services/FeedbackEmail.h"

#include <RivoraDocument/DocumentPackage.h>
#include <RivoraUpdate/UpdateVersions.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QProcessEnvironment programEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Its settings go to a folder of the test's own.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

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

} // namespace
