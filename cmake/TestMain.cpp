// Shared entry of every test program: a Qt application object exists for the
// whole run, and GUI tests render off screen unless a display is asked for.
#include <QStandardPaths>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>

#ifdef TARVELO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

// Leak checking: allocations of the third-party libraries listed in
// tools/lsan.supp are not ours to free. LeakSanitizer reads this before main;
// programs the tests start (the PDF engine's process, the built program) read
// the same file through the environment.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" TARVELO_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

namespace {

// Mesa's OpenGL driver keeps its one-time allocations in its own globals and
// is unloaded when the display closes; LeakSanitizer would then count those
// allocations as leaks of a module it can no longer name. Kept loaded to the
// end of the process, they stay reachable.
void keepOpenGLDriversLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so") || name.find("libGLX_mesa") != std::string_view::npos ||
                name.find("libEGL_mesa") != std::string_view::npos)
                static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            return 0;
        },
        &drivers);
    // Only marks what is loaded already; the handles are kept on purpose.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("LSAN_OPTIONS"))
        qputenv("LSAN_OPTIONS", "suppressions=" TARVELO_LSAN_SUPPRESSIONS ":print_suppressions=0");
    // gtest_discover_tests lists the tests without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Tarvelo Tests"));
    TestApplication::setApplicationName(QStringLiteral("TarveloTests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    keepOpenGLDriversLoaded();
    // Work still running on the pool (exports, previews) ends before the
    // application object it draws with.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
