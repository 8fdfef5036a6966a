#pragma once

// The 3D windows draw with the process's one off-screen renderer, which
// draws one frame in pieces at a time: any other drawing between two of its
// pieces drops it. So the full frames of the windows, and their export
// images, take turns: one draws while it has the turn, the others wait in
// line and hear, in a later turn of the event loop, when theirs comes. A
// frame dropped by a drawing that took no turn (a coarse frame of a camera
// the user moves) starts over while its window keeps the turn. Nobody waits
// on it: it is used on the GUI thread only, and a drawer that gives up or
// goes leaves the line.

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

namespace tarvelo {

class Stage3DDrawingTurns final {
public:
    static Stage3DDrawingTurns& shared();

    // True when `drawer` has the turn, taken now when nobody had it.
    // Otherwise the drawer waits in line (once, however often it asks), and
    // `turnCame` is called on its thread once the turn is its.
    bool take(QObject* drawer, std::function<void()> turnCame);
    // Ends the drawer's turn, which passes to the next in line, or its wait.
    void giveUp(const QObject* drawer);
    bool has(const QObject* drawer) const { return m_holder && m_holder.data() == drawer; }

private:
    bool isWaiting(const QObject* drawer) const;
    void passOn();

    struct Waiting {
        QPointer<QObject> drawer;
        std::function<void()> turnCame;
    };
    QPointer<QObject> m_holder;
    std::deque<Waiting> m_line;
};

} // namespace tarvelo
