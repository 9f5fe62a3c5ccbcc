#pragma once
// main() for a Qt Test binary of q_snap: a QApplication with the application object
// the handlers report through; the slots run as SampleFiles.h says.
#include "Application.h"
#include "SampleFiles.h"
#include "SessionBus.h"

#include <QApplication>
#include <QTest>

#define QSNAP_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        QApplication app(argc, argv);                                                             \
        qsnap::NeverStartASessionBus();                                                           \
        qsnap::TApplication application;                                                          \
        application.Title = QStringLiteral("q_snap");                                             \
        qsnap::Application = &application;                                                        \
        TestClass test;                                                                           \
        return qsnap::test::runTests(&test, argc, argv);                                          \
    }
