#pragma once

#include "TestWaits.h"

#include <QCoreApplication>
#include <QtTest>

namespace TestEnvironment {

// What every executable of the project does before logging: one organisation and application
// name (so all of them share one data and settings folder), the log categories, and a fixed
// default locale so texts do not vary between machines.
void setUp();

// Quits the shared threads and waits a bounded time, so no thread runs into static destructors.
void tearDown();

} // namespace TestEnvironment

// A GUI-less Qt Test main with the project's environment around the test object.
#define TIRALO_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TestEnvironment::setUp();                                                                  \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        const int result = QTest::qExec(&tc, argc, argv);                                          \
        TestEnvironment::tearDown();                                                               \
        return result;                                                                             \
    }
