#pragma once
// main() for a Qt Test binary of q_snap: a QApplication with the application object
// the handlers report through.
#include "Application.h"

#include <QApplication>
#include <QTest>

#define QSNAP_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        QApplication app(argc, argv);                                                             \
        qsnap::TApplication application;                                                          \
        application.Title = QStringLiteral("q_snap");                                             \
        qsnap::Application = &application;                                                        \
        TestClass test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                   \
    }
