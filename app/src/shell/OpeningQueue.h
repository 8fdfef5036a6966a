#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <utility>

namespace tarvelo {

class DocumentController;

// A package that could not be opened, and why.
struct OpenFailure {
    QString path;
    QString message;
};

// Packages that could not be opened: the first few of them, and how many.
struct OpenFailures {
    // How many are named; the rest are only counted.
    static constexpr qsizetype named = 5;

    QList<OpenFailure> first;
    qsizetype count = 0;

    void add(OpenFailure failure)
    {
        if (first.size() < named) first.append(std::move(failure));
        ++count;
    }
    void add(const OpenFailures& more)
    {
        for (const OpenFailure& failure : more.first)
            if (first.size() < named) first.append(failure);
        count += more.count;
    }
};

// Opens the packages named on the command line or handed over by a later
// start a few at a time, each turn of the event loop only as long as its
// budget allows, so that the windows stay responsive however many paths come
// at once. The failures are gathered and reported together once every path
// has had its turn.
class OpeningQueue final : public QObject {
    Q_OBJECT

public:
    // Work done in one turn before the event loop gets its turn again; a
    // package that takes longer to open holds a turn of its own.
    static constexpr std::chrono::milliseconds turnBudget{10};

    explicit OpeningQueue(DocumentController& documents, QObject* parent = nullptr);

    // Queues the paths after those still waiting.
    void enqueue(const QStringList& paths);
    // Whether paths are waiting or being opened.
    bool isBusy() const { return m_next < m_pending.size() || m_isOpening || !m_reading.isEmpty(); }
    // The paths whose windows are not shown yet, those being read first,
    // then those still waiting, in the order they came; the queue lets them
    // go and ends empty. Their reads go on, but open nothing here.
    QStringList takeUnopened();

Q_SIGNALS:
    // Every queued path has had its turn; these failed since the last report.
    void failed(const tarvelo::OpenFailures& failures);
    // Every queued path has had its turn.
    void drained();

private:
    void turn();
    // Reports once every path has had its turn and every package is read.
    void reportWhenDone();

    DocumentController& m_documents;
    QStringList m_pending;
    qsizetype m_next = 0;
    OpenFailures m_failures;
    QTimer m_timer;
    // Opening may ask the user in a dialog of its own, whose event loop must
    // not start the next turn.
    bool m_isOpening = false;
    // The paths whose opening is still reading them, once each per turn
    // that asked.
    QStringList m_reading;
};

} // namespace tarvelo
