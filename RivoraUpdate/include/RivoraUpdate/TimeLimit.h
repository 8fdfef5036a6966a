#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace rivora {

// A time limit over a whole exchange that reports once it is up, and never
// before: Qt's default timers may fire up to 5 % early (and timers of 20 s or
// more to the whole second), which would refuse an answer whose last byte
// came just inside the limit. The time is read from the monotonic clock, and
// a timer that still fires early is set again for what is left.
class TimeLimit final : public QObject {
public:
    // Starts at once; `expired` runs once, on this object's thread, unless the
    // limit is stopped or destroyed first.
    TimeLimit(std::chrono::milliseconds limit, std::function<void()> expired, QObject* parent);

    void stop();
    bool isActive() const { return m_timer.isActive(); }

private:
    void check();

    QDeadlineTimer m_deadline;
    QTimer m_timer;
    std::function<void()> m_expired;
};

} // namespace rivora
