// A library preloaded into the program (LD_PRELOAD) that holds the reading
// of one package from outside the program's own code, so that a test can
// act while the package is being read and its window is not shown yet, in
// an order that no machine's speed can change.
//
// TARVELO_READ_HOLD_PACKAGE names the package (its canonical path) and
// TARVELO_READ_HOLD_FOLDER a folder of the test's own. The thread that
// opens the package's project file to read it first writes "held" in that
// folder, then waits until "released" is there, and only then opens the
// file. Every other open goes through at once, and nothing is held without
// both variables.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

bool exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The path that `directory` was opened at.
std::string pathOf(int directory)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, std::size_t(length)) : std::string();
}

void holdIfAsked(int directory, const char* name, int flags)
{
    const char* package = std::getenv("TARVELO_READ_HOLD_PACKAGE");
    const char* folder = std::getenv("TARVELO_READ_HOLD_FOLDER");
    if (!package || !folder || !name || std::strcmp(name, "project.json") != 0) return;
    if ((flags & O_ACCMODE) != O_RDONLY || directory == AT_FDCWD) return;
    const int saved = errno;
    if (pathOf(directory) == package) {
        const std::string held = std::string(folder) + "/held";
        const int mark = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mark >= 0) ::close(mark);
        const std::string released = std::string(folder) + "/released";
        const timespec rest{0, 10'000'000};
        while (!exists(released))
            ::nanosleep(&rest, nullptr);
    }
    errno = saved;
}

int openNext(const char* symbol, int directory, const char* name, int flags, mode_t mode)
{
    static const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    static const auto next64 = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat64"));
    const OpenAt call = (std::strcmp(symbol, "openat64") == 0 && next64) ? next64 : next;
    if (!call) {
        errno = ENOSYS;
        return -1;
    }
    return call(directory, name, flags, mode);
}

mode_t modeFrom(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int openat(int directory, const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeFrom(flags, arguments);
    va_end(arguments);
    holdIfAsked(directory, name, flags);
    return openNext("openat", directory, name, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int directory, const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeFrom(flags, arguments);
    va_end(arguments);
    holdIfAsked(directory, name, flags);
    return openNext("openat64", directory, name, flags, mode);
}

} // extern "C"
