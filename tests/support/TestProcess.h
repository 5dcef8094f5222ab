#pragma once

#include "IsolatedEnvironment.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

// Test mains beyond TIRALO_TEST_MAIN: on a QGuiApplication (screens and windows of the
// offscreen platform), and with a child's part. A test that needs a process of its own (an
// exit status, what happens at exit, a program without screens) runs its own executable again
// with a variable set, and main then runs the child's part instead of the tests.
namespace TestProcess {

struct Result
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs this executable again with the variable set to the value, and waits for it to end.
Result runChild(const char *variable, const QString &value, const QStringList &arguments = {});

// Runs the tests of the class with the project's environment around them.
template<class TestObject>
int runTests(int argc, char *argv[])
{
    TestEnvironment::setUp();
    TestObject test;
    const int result = QTest::qExec(&test, argc, argv);
    TestEnvironment::tearDown();
    return result;
}

} // namespace TestProcess

#define TIRALO_GUI_TEST_MAIN(TestObject)                                                           \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QGuiApplication app(argc, argv);                                                           \
        return TestProcess::runTests<TestObject>(argc, argv);                                      \
    }

// childMain(argc, argv) runs instead of the tests when childVariable is set.
#define TIRALO_TEST_MAIN_WITH_CHILD(Application, TestObject, childVariable, childMain)             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        if (qEnvironmentVariableIsSet(childVariable))                                              \
            return childMain(argc, argv);                                                          \
        Application app(argc, argv);                                                               \
        return TestProcess::runTests<TestObject>(argc, argv);                                      \
    }
