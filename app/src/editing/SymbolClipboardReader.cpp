#include "editing/SymbolClipboardReader.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace tarvelo {

SymbolClipboardReader::SymbolClipboardReader(QObject* parent) : QObject(parent) {}

void SymbolClipboardReader::read(const QByteArray& data, Completion done)
{
    const quint64 generation = ++m_generation;
    if (data.size() <= backgroundThresholdBytes) {
        m_reading = false;
        done(SymbolClipboard::decode(data));
        return;
    }
    m_reading = true;
    // The worker gets the bytes and nothing of this object, so it may run on
    // after this object is gone; its result is then dropped with the watcher.
    auto* watcher = new QFutureWatcher<std::optional<SymbolClipboard>>(this);
    connect(
        watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, done = std::move(done)] {
            watcher->deleteLater();
            // Taken out of the future, so that the watcher going away
            // frees nothing of it here.
            auto result = std::make_shared<std::optional<SymbolClipboard>>(watcher->future().takeResult());
            if (generation == m_generation) {
                m_reading = false;
                done(*result);
            }
            // A large clipboard takes long to free, record by record: what
            // the caller did not keep is freed on the pool, not here.
            QThreadPool::globalInstance()->start([result = std::move(result)]() mutable { result.reset(); });
        });
    watcher->setFuture(QtConcurrent::run([data] { return SymbolClipboard::decode(data); }));
}

} // namespace tarvelo
