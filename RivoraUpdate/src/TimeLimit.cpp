#include <RivoraUpdate/TimeLimit.h>

#include <algorithm>

namespace rivora {

namespace {

// What is left of the deadline, rounded up to whole milliseconds so that a
// timer set for it is not due a fraction early.
std::chrono::milliseconds remainingOf(const QDeadlineTimer& deadline)
{
    const qint64 nanoseconds = std::max<qint64>(deadline.remainingTimeNSecs(), 0);
    return std::chrono::milliseconds((nanoseconds + 999'999) / 1'000'000);
}

} // namespace

TimeLimit::TimeLimit(std::chrono::milliseconds limit, std::function<void()> expired, QObject* parent)
    : QObject(parent), m_deadline(limit, Qt::PreciseTimer), m_expired(std::move(expired))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TimeLimit::check);
    m_timer.start(remainingOf(m_deadline));
}

void TimeLimit::stop()
{
    m_timer.stop();
}

void TimeLimit::check()
{
    if (!m_deadline.hasExpired()) {
        m_timer.start(std::max(remainingOf(m_deadline), std::chrono::milliseconds(1)));
        return;
    }
    const auto expired = m_expired;
    expired();
}

} // namespace rivora
