#pragma once

// Work that must not block or spin, run where a fault cannot hang the test:
// a child process that is killed when it has not answered in a generous
// time. The child hands back bytes through a pipe.

#include <QByteArray>
#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvelo::testing {

// What `work` gave back in a child process, or none when it had not ended
// after `milliseconds` (it is then killed).
inline std::optional<QByteArray> runInGuardedChild(const std::function<QByteArray()>& work,
                                                   int milliseconds = 120'000)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(ends[0]);
        const QByteArray answer = work();
        qsizetype written = 0;
        while (written < answer.size()) {
            const ssize_t count =
                ::write(ends[1], answer.constData() + written, size_t(answer.size() - written));
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            written += count;
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    QByteArray answer;
    bool ended = false;
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        pollfd ready{ends[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        char buffer[4096];
        const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            ended = true;
            break;
        }
        answer.append(buffer, count);
    }
    ::close(ends[0]);
    if (!ended) ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!ended) return std::nullopt;
    return answer;
}

} // namespace tarvelo::testing
