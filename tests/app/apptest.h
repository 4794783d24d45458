#pragma once

#include "startup/appenvironment.h"
#include "testsupport.h"

#include <QApplication>
#include <QTest>

// main() of a window test: a private offscreen environment (runtime folder 0700, data folder, engine locks), the
// program's translation and fonts, then the test object's slots.
#define VESTROLA_QTEST_MAIN(TestObject)                                                                          \
    int main(int argc, char** argv)                                                                              \
    {                                                                                                            \
        vestrola::test::prepareTestEnvironment();                                                                \
        QApplication app(argc, argv);                                                                            \
        prepareApplication(app);                                                                                 \
        TestObject test;                                                                                         \
        return QTest::qExec(&test, argc, argv);                                                                  \
    }
