#pragma once
// A small test runner for the codec core: plain C++, so the same tests run in the
// sanitizer build that has no Qt. Each case records its failed checks by name.
#include "codec/Exceptions.h"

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
    bool readsSamples; // run apart, with --samples
};

std::vector<Case> &registry();

struct Register {
    Register(const char *name, std::function<void()> run, bool readsSamples)
    {
        registry().push_back({name, std::move(run), readsSamples});
    }
};

#define CODEC_CASE(name, readsSamples)                                                                     \
    static void name();                                                                                    \
    static const ::qsnap::codec::test::Register name##Registered(#name, name, readsSamples);               \
    static void name()
#define CODEC_TEST(name) CODEC_CASE(name, false)
// A case that reads the shared sample files (corpusDir()). The binary runs these
// only when started with --samples, a CTest entry of their own, which is reported
// as skipped (exit code 77) where the files are absent.
#define CODEC_SAMPLE_TEST(name) CODEC_CASE(name, true)

// Records a failure of the running case with a description; the case goes on.
void fail(const std::string &what);
void check(bool condition, const std::string &what);

// Thrown by a case that cannot run here (no sample files): it is counted as skipped,
// and a run with skips and no failures ends with exit code 77.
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

// The lengths to cut a sample of `size` bytes at: every one up to `everyUpTo`, where
// headers and tables lie, then about `spread` more evenly over the rest, and the
// whole file.
std::vector<size_t> cutLengths(size_t size, size_t everyUpTo, size_t spread);

} // namespace qsnap::codec::test
