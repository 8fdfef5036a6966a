/*
 * Opens queued package paths in short turns of the event loop, driven by a zero-interval timer.
 * Paths wait in m_pending, with m_next marking the first not yet started, and move to m_reading
 * until the DocumentController calls back. Once both are used up, the gathered failures go out in
 * one signal, followed by drained.
 */
#include "shell/OpeningQueue.h"

#include "shell/DocumentController.h"
#include "shell/ProgramInstance.h"

#include <utility>

namespace tarvelo {

OpeningQueue::OpeningQueue(DocumentController& documents, QObject* parent)
    : QObject(parent), m_documents(documents)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &OpeningQueue::turn);
}

void OpeningQueue::enqueue(const QStringList& paths)
{
    if (paths.isEmpty()) return;
    m_pending += paths;
    // During a turn the timer stays stopped; the running loop, or the restart at its end, picks up
    // the new paths.
    if (!m_isOpening) m_timer.start();
}

void OpeningQueue::turn()
{
    // A dialog's own event loop: the turn that opened it goes on afterwards.
    m_timer.stop();
    if (m_isOpening) return;
    QElapsedTimer clock;
    clock.start();
    m_isOpening = true;
    while (m_next < m_pending.size() && !clock.hasExpired(turnBudget.count())) {
        const QString path = m_pending[m_next++];
        if (ProgramInstance::isTooLongToExist(path)) {
            m_failures.add({path, tr("The project “%1” could not be opened. Its path is longer than this "
                                     "computer allows.")
                                      .arg(path)});
            continue;
        }
        m_reading.append(path);
        m_documents.openDocument(path, this, [this, path](const DocumentController::OpenResult& result) {
            if (!result.window && !result.cancelled) m_failures.add({path, result.errorMessage});
            // Takes out one entry only, so a path queued twice stays listed until both callbacks
            // have run.
            m_reading.removeOne(path);
            // A turn under way reports when it ends.
            if (!m_isOpening) reportWhenDone();
        });
    }
    m_isOpening = false;
    if (m_next < m_pending.size()) {
        m_timer.start();
        return;
    }
    reportWhenDone();
}

QStringList OpeningQueue::takeUnopened()
{
    m_timer.stop();
    QStringList unopened = std::exchange(m_reading, {});
    unopened.removeDuplicates();
    for (const QString& path : std::as_const(unopened))
        m_documents.stopWaitingForOpen(path, this);
    unopened += m_pending.mid(m_next);
    m_pending.clear();
    m_next = 0;
    return unopened;
}

void OpeningQueue::reportWhenDone()
{
    if (m_next < m_pending.size() || !m_reading.isEmpty()) return;
    m_pending.clear();
    m_next = 0;
    // The exchange empties m_failures before any slot runs, so failures added from a slot belong
    // to the next report.
    if (m_failures.count > 0) Q_EMIT failed(std::exchange(m_failures, {}));
    Q_EMIT drained();
}

} // namespace tarvelo
