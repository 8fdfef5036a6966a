#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace tarvelo {

// The program's one way to run work off the GUI thread: `work` runs on the
// global thread pool (QtConcurrent) and its result comes back to `done` on
// the thread of `context` through a QFutureWatcher that `context` owns. When
// `context` goes first, the result goes nowhere. The work gets copies of what
// it needs and nothing of `context`, so it may outlive it.
template <typename Work, typename Done>
QFutureWatcher<std::invoke_result_t<Work>>* runInBackground(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
    return watcher;
}

} // namespace tarvelo
