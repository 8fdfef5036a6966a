// Shared entry of every test program: a Qt application object exists for the
// whole run, and GUI tests render off screen unless a display is asked for.
#include <QStandardPaths>
#include <QThreadPool>
#include <gtest/gtest.h>

#ifdef TARVELO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv)
{
    // gtest_discover_tests lists the tests without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Tarvelo Tests"));
    TestApplication::setApplicationName(QStringLiteral("TarveloTests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work still running on the pool (exports, previews) ends before the
    // application object it draws with.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
