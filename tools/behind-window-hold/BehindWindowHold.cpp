// A library preloaded into the program (LD_PRELOAD) that holds every thread
// as it moves behind the window, from outside the program's own code, so
// that a test can act while that work is under way and can never finish,
// in an order that no machine's speed can change.
//
// TARVELO_BEHIND_WINDOW_HOLD_FOLDER names a folder of the test's own. A
// thread other than the process's first that lowers its own priority
// (setpriority on itself with a higher nice value) lowers it, then writes
// "held" in that folder and waits until "released" is there. Every other
// call goes through at once, and nothing is held without the variable.

#include <cerrno>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

using SetPriority = int (*)(int, id_t, int);

bool exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Whether the call lowers the calling thread's own priority.
bool lowersThisThread(int which, id_t who, int value)
{
    if (!std::getenv("TARVELO_BEHIND_WINDOW_HOLD_FOLDER") || which != PRIO_PROCESS || who != 0) return false;
    if (::syscall(SYS_gettid) == ::getpid()) return false;
    const int saved = errno;
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    const bool lowers = errno == 0 && value > current;
    errno = saved;
    return lowers;
}

void hold()
{
    const int saved = errno;
    const std::string folder = std::getenv("TARVELO_BEHIND_WINDOW_HOLD_FOLDER");
    const std::string held = folder + "/held";
    const int mark = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (mark >= 0) ::close(mark);
    const std::string released = folder + "/released";
    const timespec rest{0, 10'000'000};
    while (!exists(released))
        ::nanosleep(&rest, nullptr);
    errno = saved;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int setpriority(__priority_which_t which, id_t who, int value)
{
    const bool held = lowersThisThread(int(which), who, value);
    static const auto next = reinterpret_cast<SetPriority>(::dlsym(RTLD_NEXT, "setpriority"));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const int result = next(int(which), who, value);
    if (held) hold();
    return result;
}

} // extern "C"
