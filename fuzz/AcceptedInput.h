#pragma once
// What every fuzz target shares: an input the reader refuses (not its kind of file,
// or cut short) is an expected outcome; any other exception, or a broken promise,
// stops the fuzzer.
#include "codec/Exceptions.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace qsnap::fuzz {

// What `read` made of the input, or nothing when it refused the input.
template <class Read>
auto accepted(Read &&read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const EInvalidGraphic &) {
    } catch (const EReadError &) {
    }
    return std::nullopt;
}

// Stops the fuzzer with `what` when `holds` is false.
inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

} // namespace qsnap::fuzz
