#pragma once
// A small test runner for the codec core: plain C++, so the same tests run in the
// sanitizer build that has no Qt. Each case records its failed checks by name.
#include "Exceptions.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qsnap::codec::test {

struct Case {
    const char *name;
    std::function<void()> run;
};

std::vector<Case> &registry();

struct Register {
    Register(const char *name, std::function<void()> run) { registry().push_back({name, std::move(run)}); }
};

#define CODEC_TEST(name)                                                                                   \
    static void name();                                                                                    \
    static const ::qsnap::codec::test::Register name##Registered(#name, name);                             \
    static void name()

// Records a failure of the running case with a description; the case goes on.
void fail(const std::string &what);
void check(bool condition, const std::string &what);

// Thrown by a case that cannot run here (no sample files): it is counted as skipped.
struct Skip {
    std::string reason;
};

enum class Outcome { Loads, Invalid, ReadError };
const char *outcomeName(Outcome outcome);
// Runs `read` and names how it ended; any other exception is reported as a failure.
Outcome outcomeOf(const std::function<void()> &read, const std::string &what);

// The shared sample files, from QSNAP_CORPUS or beside the project; Skip when absent.
std::filesystem::path corpusDir();
std::vector<uint8_t> readFile(const std::filesystem::path &path);
std::filesystem::path fixtureDir();

// The lengths to cut a sample of `size` bytes at: every one up to `everyUpTo`, where
// headers and tables lie, then about `spread` more evenly over the rest, and the
// whole file.
std::vector<size_t> cutLengths(size_t size, size_t everyUpTo, size_t spread);

} // namespace qsnap::codec::test
