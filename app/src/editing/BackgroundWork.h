#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>
#include <utility>

namespace tarvelo {

// Asked now and then by work that can stop early: true once its result is no
// longer wanted (the future was cancelled).
using StopRequested = std::function<bool()>;

namespace detail {

template <typename Work> struct BackgroundResult {
    using type = std::invoke_result_t<Work>;
};

template <typename Work>
requires std::is_invocable_v<Work, const StopRequested&>
struct BackgroundResult<Work> {
    using type = std::invoke_result_t<Work, const StopRequested&>;
};

} // namespace detail

template <typename Work> using BackgroundResult = typename detail::BackgroundResult<Work>::type;

// The program's one way to run work off the GUI thread: `work` runs on `pool`
// (QtConcurrent) and its result comes back to `done` on the thread of
// `context` through a QFutureWatcher that `context` owns. When `context` goes
// first, the result goes nowhere. The work gets copies of what it needs and
// nothing of `context`, so it may outlive it.
//
// Work that takes a `const StopRequested&` can be stopped: cancelling the
// watcher's future asks it to, and then `done` is not called. The result is
// handed to `done` moved out of the future; a caller that waited for the
// future and took the result itself has `done` skipped.
template <typename Work, typename Done>
QFutureWatcher<BackgroundResult<Work>>* runInBackground(QObject* context, Work work, Done done,
                                                        QThreadPool* pool = QThreadPool::globalInstance())
{
    using Result = BackgroundResult<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        QFuture<Result> future = watcher->future();
        if constexpr (std::is_void_v<Result>) {
            if (!future.isCanceled()) done();
        } else {
            if (future.isCanceled() || future.resultCount() == 0) return;
            done(future.takeResult());
        }
    });
    if constexpr (std::is_invocable_v<Work, const StopRequested&>) {
        watcher->setFuture(
            QtConcurrent::run(pool, [work = std::move(work)](QPromise<Result>& promise) mutable {
                const StopRequested stopRequested = [&promise] { return promise.isCanceled(); };
                if constexpr (std::is_void_v<Result>)
                    work(stopRequested);
                else
                    promise.addResult(work(stopRequested));
            }));
    } else {
        watcher->setFuture(QtConcurrent::run(pool, std::move(work)));
    }
    return watcher;
}

} // namespace tarvelo
