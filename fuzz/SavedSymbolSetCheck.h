#pragma once

// The property the saved-set fuzz target checks, shared with the test that
// replays its corpus: any bytes of a set file either fail to read or fail the
// content check with the program's own error, or read as a set that passes
// the check and saves and reads back unchanged.

#include "editing/SavedSymbolSet.h"

#include <stdexcept>
#include <string>

namespace rivora::fuzzing {

inline void checkSavedSymbolSet(const QByteArray& bytes)
{
    using tarvelo::SavedSymbolSet;
    SavedSymbolSet set;
    try {
        set = SavedSymbolSet::decode(bytes);
    } catch (const RivoraError&) {
        return;
    }
    try {
        set.checkContent();
    } catch (const RivoraError&) {
        return;
    }
    SavedSymbolSet reread;
    try {
        reread = SavedSymbolSet::decode(set.encoded());
    } catch (const std::exception& error) {
        throw std::logic_error(std::string("a saved set fails to read back: ") + error.what());
    }
    if (!(reread == set)) throw std::logic_error("a saved set reads back changed");
    try {
        reread.checkContent();
    } catch (const std::exception& error) {
        throw std::logic_error(std::string("a saved set fails its check once read back: ") + error.what());
    }
}

} // namespace rivora::fuzzing
