/*
 * Runs the registered codec cases one after another and turns their results into an exit code.
 * check() and fail() print a problem and count it in failuresInCase without leaving the case, so
 * one case can report several; main clears the counter before each case and reads it afterwards. A
 * thrown Skip ends a case as skipped, and any other standard exception as failed.
 */
#include "CodecTest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

namespace qsnap::codec::test {

namespace {
int failuresInCase = 0;
}

// The list is created on the first call, so objects in other files can register cases before main
// starts, whatever order they are initialised in.
std::vector<Case> &registry()
{
    static std::vector<Case> cases;
    return cases;
}

void fail(const std::string &what)
{
    ++failuresInCase;
    std::fprintf(stderr, "    FAIL: %s\n", what.c_str());
}

void check(bool condition, const std::string &what)
{
    if (!condition)
        fail(what);
}

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Loads:
        return "loads";
    case Outcome::Invalid:
        return "EInvalidGraphic";
    case Outcome::ReadError:
        return "EReadError";
    }
    return "?";
}

Outcome outcomeOf(const std::function<void()> &read, const std::string &what)
{
    try {
        read();
        return Outcome::Loads;
    } catch (const EInvalidGraphic &) {
        return Outcome::Invalid;
    } catch (const EReadError &) {
        return Outcome::ReadError;
    } catch (const std::exception &e) {
        // Invalid is only a filler here and may equal what the caller expects, so the failure has
        // to be recorded before returning.
        fail(what + ": unexpected exception " + e.what());
        return Outcome::Invalid;
    }
}

std::filesystem::path corpusDir()
{
    const char *fromEnvironment = std::getenv("QSNAP_CORPUS");
    const std::filesystem::path dir = fromEnvironment ? fromEnvironment : QSNAP_SOURCE_DIR "/../shared/corpus";
    if (!std::filesystem::is_directory(dir / "bmpsuite"))
        throw Skip{"sample files not found at " + dir.string()};
    return dir;
}

std::vector<uint8_t> readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // fail() does not stop the case: an unreadable file comes back as an empty vector.
    if (!in)
        fail("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<size_t> cutLengths(size_t size, size_t everyUpTo, size_t spread)
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n < size && n < everyUpTo; ++n)
        lengths.push_back(n);
    // For size 1000, everyUpTo 100 and spread 50 the step is 900 / 50 + 1 = 19, giving 0 to 99,
    // then 100, 119 and so on, and finally 1000 itself. `spread` must not be 0 when size exceeds
    // everyUpTo.
    const size_t step = size > everyUpTo ? (size - everyUpTo) / spread + 1 : 1;
    for (size_t n = everyUpTo; n < size; n += step)
        lengths.push_back(n);
    lengths.push_back(size);
    return lengths;
}

} // namespace qsnap::codec::test

int main(int argc, char **argv)
{
    using namespace qsnap::codec::test;
    const bool samples = argc == 2 && std::string_view(argv[1]) == "--samples";
    if (argc > 1 && !samples) {
        std::fprintf(stderr, "usage: %s [--samples]\n", argv[0]);
        return 2;
    }
    int passed = 0, failed = 0, skipped = 0;
    for (const Case &c : registry()) {
        if (c.readsSamples != samples)
            continue;
        failuresInCase = 0;
        try {
            c.run();
        } catch (const Skip &skip) {
            std::printf("SKIP %s: %s\n", c.name, skip.reason.c_str());
            ++skipped;
            continue;
        } catch (const std::exception &e) {
            fail(std::string("escaped: ") + e.what());
        }
        std::printf("%s %s\n", failuresInCase ? "FAIL" : "PASS", c.name);
        ++(failuresInCase ? failed : passed);
    }
    std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    // 77 is the customary exit code for a skipped test; a failure takes precedence over it.
    return failed ? 1 : skipped ? 77 : 0;
}
