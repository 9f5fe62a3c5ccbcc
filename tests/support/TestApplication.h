#pragma once
// main() for a Qt Test binary of q_snap: a QApplication with the application object
// the handlers report through, and no session bus started where there is none.
#include "forms/Application.h"
#include "system/SessionBus.h"

#include <QApplication>
#include <QTest>

namespace qsnap {
// Qt Test's qExec over the slots the command line picks: with --samples those
// tagged QSNAP_SAMPLES (SampleFiles.h; test::SkippedExitCode without the sample
// files), with no arguments the others; any other selection goes to Qt Test as it is.
int RunTestSlots(QObject *test, int argc, char **argv);
} // namespace qsnap

// The three forms made at once and hidden, as start-up has them after its first paint.
void CreateForms();

#define QSNAP_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        QApplication app(argc, argv);                                                             \
        qsnap::neverStartASessionBus();                                                           \
        qsnap::TApplication application;                                                          \
        application.Title = QStringLiteral("q_snap");                                             \
        qsnap::Application = &application;                                                        \
        TestClass test;                                                                           \
        return qsnap::RunTestSlots(&test, argc, argv);                                             \
    }
