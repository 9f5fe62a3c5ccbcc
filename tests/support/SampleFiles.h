#pragma once
// The shared sample files (QSNAP_CORPUS). Test slots that read them carry the tag
// QSNAP_SAMPLES and run apart, as `<test> --samples` (QSNAP_TEST_MAIN): registered
// as a CTest entry of their own, that entry is reported as skipped where the files
// are absent, while the binary's other slots run and pass as usual.
#include <QString>

#ifndef Q_MOC_RUN
#define QSNAP_SAMPLES
#endif

namespace qsnap::test {

// The exit code CTest reads as "skipped" (SKIP_RETURN_CODE).
constexpr int SkippedExitCode = 77;

// The folder of the sample files; empty where there is none.
QString samplesDir();

} // namespace qsnap::test
