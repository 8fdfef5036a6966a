/*
 * Keeps one holder and a first-in, first-out line: take() grants a free turn or queues the caller,
 * and both it and giveUp() hand a vacant turn on through passOn().
 */
#include "preview3d/Stage3DDrawingTurns.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace tarvelo {

Stage3DDrawingTurns& Stage3DDrawingTurns::shared()
{
    static Stage3DDrawingTurns turns;
    return turns;
}

bool Stage3DDrawingTurns::take(QObject* drawer, std::function<void()> turnCame)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // A holder that went without giving up keeps nobody waiting.
    if (!m_holder) passOn();
    if (!m_holder) m_holder = drawer;
    // The caller may be the waiter passOn() just chose: it gets true here and its queued turnCame
    // as well.
    if (m_holder.data() == drawer) return true;
    // Asking again while waiting keeps the place and the first callback; the new one is dropped.
    if (!isWaiting(drawer)) m_line.push_back({drawer, std::move(turnCame)});
    return false;
}

void Stage3DDrawingTurns::giveUp(const QObject* drawer)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (has(drawer)) {
        // Cleared first, as passOn() leaves the holder untouched when no live drawer waits.
        m_holder = nullptr;
        passOn();
        return;
    }
    std::erase_if(m_line, [drawer](const Waiting& waiting) { return waiting.drawer.data() == drawer; });
}

bool Stage3DDrawingTurns::isWaiting(const QObject* drawer) const
{
    return std::any_of(m_line.cbegin(), m_line.cend(),
                       [drawer](const Waiting& waiting) { return waiting.drawer.data() == drawer; });
}

void Stage3DDrawingTurns::passOn()
{
    while (!m_line.empty()) {
        Waiting next = std::move(m_line.front());
        m_line.pop_front();
        if (!next.drawer) continue;
        // Set before turnCame runs, so a take() by another drawer in between has to queue.
        m_holder = next.drawer;
        // Not in the middle of what the drawer before is doing; nothing for
        // a drawer gone meanwhile.
        QMetaObject::invokeMethod(next.drawer, std::move(next.turnCame), Qt::QueuedConnection);
        return;
    }
}

} // namespace tarvelo
