// The built executable, started as a user would start it.
#include <RivoraDocument/DocumentPackage.h>

#include <QProcess>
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

TEST(ProgramProcess, ReportsItsVersion)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home));
    program.start(QStringLiteral(TARVELO_PROGRAM_PATH), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().contains("0.1.0"));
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
