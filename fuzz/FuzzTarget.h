// What every fuzz target shares: the input as bytes, through one check that
// throws when a property is broken; a throw ends the run as a finding.

#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace rivora::fuzzing {

template <class Check> int runCheck(const std::uint8_t* data, std::size_t size, Check&& check)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        check(bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::abort();
    }
    return 0;
}

} // namespace rivora::fuzzing
