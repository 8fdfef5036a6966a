#pragma once

// The property the clipboard fuzz target checks, shared with the test that
// replays its corpus: any bytes offered as our clipboard type either read as
// nothing, or read as content within the clipboard's limits, whose images are
// named by their digests, and which writes and reads back unchanged. Its JSON
// reader agrees with Qt's parser on the bytes and on the objects in them.

#include "ClipboardJsonCheck.h"

#include "editing/SymbolClipboard.h"

#include <stdexcept>

namespace rivora::fuzzing {

inline void checkSymbolClipboard(const QByteArray& bytes)
{
    using tarvelo::SymbolClipboard;
    checkClipboardJsonReader(bytes);
    const std::optional<SymbolClipboard> clipboard = SymbolClipboard::decode(bytes);
    if (!clipboard) return;
    if (clipboard->items.isEmpty() || clipboard->items.size() > SymbolClipboard::maximumItemCount)
        throw std::logic_error("a clipboard read with a symbol count outside its limits");
    for (auto it = clipboard->assets.constBegin(); it != clipboard->assets.constEnd(); ++it)
        if (!SymbolClipboard::isDigestName(it.key(), it.value()))
            throw std::logic_error("a clipboard image read under a name that is not its digest");
    for (const AssetManifestEntry& entry : clipboard->assetManifest)
        if (clipboard->assets.contains(entry.filename) && !entry.filename.startsWith(entry.sha256 + u'.'))
            throw std::logic_error("a clipboard manifest entry names other bytes than it carries");

    const std::optional<QByteArray> written = clipboard->encoded();
    if (!written) throw std::logic_error("a clipboard that was read cannot be written");
    const std::optional<SymbolClipboard> reread = SymbolClipboard::decode(*written);
    if (!reread) throw std::logic_error("a written clipboard reads as nothing");
    if (!(*reread == *clipboard)) throw std::logic_error("a written clipboard reads back changed");
}

} // namespace rivora::fuzzing
