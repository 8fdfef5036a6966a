#pragma once

#include "editing/SymbolClipboard.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <optional>

namespace tarvelo {

// Decodes symbol clipboard content for a paste without holding up the
// window: small content is decoded at once, larger content on the thread
// pool. Only the newest read is answered; a read started later drops the
// result of every earlier one. A result decoded on the pool is also freed
// there, once `done` has returned, unless the caller keeps it.
class SymbolClipboardReader final : public QObject {
    Q_OBJECT

public:
    // Content up to this size is decoded on the calling thread.
    static constexpr qsizetype backgroundThresholdBytes = 1 << 20;

    using Completion = std::function<void(const std::optional<SymbolClipboard>&)>;

    explicit SymbolClipboardReader(QObject* parent = nullptr);

    // Decodes `data` and hands the result to `done` on this object's thread,
    // before returning for small content and from the event loop otherwise.
    // `done` is never called once a newer read has started or this object is
    // gone.
    void read(const QByteArray& data, Completion done);
    // Whether the newest read is still decoding.
    bool isReading() const { return m_reading; }

private:
    quint64 m_generation = 0;
    bool m_reading = false;
};

} // namespace tarvelo
