#pragma once

// Lets a test start a time limit at the moment Qt's default (coarse) timers
// round it early, so that a limit kept on such a timer shows it on any
// machine, busy or idle.

#include <QElapsedTimer>
#include <QThread>

namespace rivora::testing {

// Waits until the monotonic clock, which Qt's timers run on, is between 110
// and 200 ms past a whole second. A coarse timer of one or two seconds
// started then is rounded down by the most it may be, 5 %: it fires 50 or
// 100 ms early.
inline void waitUntilACoarseTimerFiresEarly()
{
    QElapsedTimer clock;
    clock.start();
    const qint64 fraction = clock.msecsSinceReference() % 1000;
    if (fraction >= 110 && fraction < 200) return;
    QThread::msleep(ulong((1000 + 150 - fraction) % 1000));
}

} // namespace rivora::testing
