/*
 * Starts this same executable as a child with one variable added to the current environment. It
 * waits a bounded, scaled time and collects the exit status, exit code and both output streams.
 */
#include "TestProcess.h"

#include "TestWaits.h"

namespace TestProcess {

Result runChild(const char *variable, const QString &value, const QStringList &arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(variable), value);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    Result result;
    // Generous: a sanitizer build on a loaded machine starts slowly.
    result.finished = child.waitForFinished(TestWaits::scaled(120000));
    // On a time-out the child is killed and briefly awaited so its output can still be read, and
    // finished stays false.
    if (!result.finished) {
        child.kill();
        child.waitForFinished(TestWaits::scaled(10000));
    }
    result.exitStatus = child.exitStatus();
    result.exitCode = child.exitCode();
    result.output = child.readAllStandardOutput();
    result.errors = child.readAllStandardError();
    return result;
}

} // namespace TestProcess
