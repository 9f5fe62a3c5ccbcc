/*
 * Sorts a test object's private slots by their moc tag and passes the chosen names to Qt Test as
 * if typed on the command line. A plain run therefore leaves the tagged slots out without marking
 * them skipped.
 */
#include "TestApplication.h"

#include "SampleFiles.h"
#include "app/Forms.h"

#include <QMetaMethod>

#include <cstdio>
#include <cstring>
#include <vector>

namespace qsnap {

namespace {

// The test functions of `test`, as Qt Test finds them, split by the sample tag.
void testFunctions(const QObject *test, QList<QByteArray> &plain, QList<QByteArray> &samples)
{
    static const QList<QByteArray> Fixtures{"initTestCase", "cleanupTestCase", "init", "cleanup"};
    const QMetaObject *meta = test->metaObject();
    // Starting at methodOffset() leaves out slots inherited from base classes.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        // Qt Test calls fixtures and _data functions itself, around whichever tests are named.
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || name.endsWith("_data") || Fixtures.contains(name))
            continue;
        (std::strcmp(method.tag(), "QSNAP_SAMPLES") == 0 ? samples : plain) << name;
    }
}

} // namespace

int RunTestSlots(QObject *test, int argc, char **argv)
{
    // Only a lone --samples counts: "--samples -v2" makes argc 3 and goes to Qt Test unchanged.
    const bool samplesOnly = argc == 2 && std::strcmp(argv[1], "--samples") == 0;
    if (argc > 1 && !samplesOnly)
        return QTest::qExec(test, argc, argv);

    QList<QByteArray> plain, samples;
    testFunctions(test, plain, samples);
    if (samplesOnly && test::samplesDir().isEmpty()) {
        std::printf("SKIP: the sample files are not there (QSNAP_CORPUS=%s)\n",
                    qPrintable(qEnvironmentVariable("QSNAP_CORPUS")));
        return test::SkippedExitCode;
    }
    if (!samplesOnly && samples.isEmpty())
        return QTest::qExec(test, argc, argv);

    std::vector<char *> arguments{argv[0]};
    // By reference, since the pointers must stay valid in these lists until qExec returns.
    for (QByteArray &name : samplesOnly ? samples : plain)
        arguments.push_back(name.data());
    return QTest::qExec(test, int(arguments.size()), arguments.data());
}

} // namespace qsnap

void CreateForms()
{
    CreateMainForm();
    CreateHiddenForms();
}
