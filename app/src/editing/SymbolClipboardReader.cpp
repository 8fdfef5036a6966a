#include "editing/SymbolClipboardReader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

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
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, done = std::move(done)] {
                watcher->deleteLater();
                if (generation != m_generation) return;
                m_reading = false;
                done(watcher->future().result());
            });
    watcher->setFuture(QtConcurrent::run([data] { return SymbolClipboard::decode(data); }));
}

} // namespace tarvelo
