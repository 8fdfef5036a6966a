// Shared entry of every test program: a Qt application object exists for the
// whole run, and GUI tests render off screen unless a display is asked for.
#include <QStandardPaths>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

#ifdef TARVELO_XVFB
// A virtual X display of the test process's own. Xvfb chooses a free display
// number and writes it to the pipe once it accepts clients, so tests started
// side by side never race for a number; the server ends with the process,
// also when the process is killed.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay()
    {
        if (m_server <= 0) return;
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
    }

    bool start()
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return false;
        const pid_t parent = getpid();
        m_server = fork();
        if (m_server < 0) return false;
        if (m_server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            if (ready[1] == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(ready[1], 3);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            execl(TARVELO_XVFB, "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c = 0;
        pollfd waiting{ready[0], POLLIN, 0};
        // Generous: a loaded machine can take long to start a server.
        while (poll(&waiting, 1, 120'000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(ready[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t m_server = -1;
};
#endif

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("LSAN_OPTIONS"))
        qputenv("LSAN_OPTIONS", "suppressions=" TARVELO_LSAN_SUPPRESSIONS ":print_suppressions=0");
#ifdef TARVELO_XVFB
    // OpenGL tests ask for a display of their own, where drawing must work.
    VirtualDisplay display;
    if (qgetenv("TARVELO_TEST_DISPLAY") == "xvfb") {
        if (!display.start()) {
            std::fprintf(stderr, "Could not start Xvfb (%s) for the OpenGL tests\n", TARVELO_XVFB);
            return EXIT_FAILURE;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("TARVELO_REQUIRE_OPENGL", "1");
    }
#endif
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
