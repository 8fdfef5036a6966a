#include "editing/SymbolClipboardReader.h"

#include "editing/BackgroundWork.h"
#include "editing/MemoryRelease.h"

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
    runInBackground(
        this, [data] { return SymbolClipboard::decode(data); },
        [this, generation, done = std::move(done)](std::optional<SymbolClipboard> decoded) {
            auto result = std::make_shared<std::optional<SymbolClipboard>>(std::move(decoded));
            if (generation == m_generation) {
                m_reading = false;
                done(*result);
            }
            // A large clipboard takes long to free, record by record: what
            // the caller did not keep is freed on the pool, not here.
            releaseInBackground([result = std::move(result)]() mutable { result.reset(); });
        });
}

} // namespace tarvelo
