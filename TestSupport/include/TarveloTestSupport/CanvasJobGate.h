#pragma once

// Holds the canvas's jobs of one kind where they begin, so that a test sees
// what the window does while a job is under way. Needs its consumer to link
// RivoraCanvas.

#include <RivoraCanvas/StageCanvas.h>

#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>
#include <memory>

namespace tarvelo::testing {

class CanvasJobGate {
public:
    using Job = rivora::StageCanvasView::Job;

    enum class Release { onOpen, onOpenOrStop };

    // Holds every job of `kind` until open(), or also until its canvas stops it.
    explicit CanvasJobGate(Job kind, Release release = Release::onOpen) : m_state(std::make_shared<State>())
    {
        rivora::StageCanvasView::setJobGate(
            [state = m_state, kind, release](Job job, const std::atomic<bool>& stopped) {
                if (job == kind) state->hold(release == Release::onOpenOrStop ? &stopped : nullptr);
            });
    }
    ~CanvasJobGate()
    {
        rivora::StageCanvasView::setJobGate({});
        open();
    }
    CanvasJobGate(const CanvasJobGate&) = delete;
    CanvasJobGate& operator=(const CanvasJobGate&) = delete;

    void open() { m_state->isOpen.store(true); }
    // Jobs held now, and jobs that have passed.
    int held() const { return m_state->held.load(); }
    int passed() const { return m_state->passed.load(); }
    // Whether a job was let through because nothing opened the gate for
    // minutes: what held it waited for it, so the test would never end.
    bool gaveWay() const { return m_state->gaveWay.load(); }

private:
    struct State {
        std::atomic<bool> isOpen{false};
        std::atomic<int> held{0};
        std::atomic<int> passed{0};
        std::atomic<bool> gaveWay{false};
        QSemaphore never;

        // `stopped` null: held until open, whatever the job's canvas does.
        void hold(const std::atomic<bool>* stopped)
        {
            held.fetch_add(1);
            QDeadlineTimer breaker(std::chrono::minutes(2));
            while (!isOpen.load() && !(stopped && stopped->load())) {
                if (breaker.hasExpired()) {
                    gaveWay.store(true);
                    break;
                }
                never.tryAcquire(1, 5);
            }
            held.fetch_sub(1);
            passed.fetch_add(1);
        }
    };
    std::shared_ptr<State> m_state;
};

} // namespace tarvelo::testing
