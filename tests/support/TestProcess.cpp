#include "TestProcess.h"

#include <QDir>

namespace TestProcess {

QProcessEnvironment isolatedEnvironment(const QTemporaryDir &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    const QString temp = folder.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    environment.insert(QStringLiteral("TMPDIR"), temp);
    return environment;
}

Result runChild(const char *variable, const QString &value, const QStringList &arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(variable), value);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    Result result;
    // Generous: a sanitizer build on a loaded machine starts slowly.
    result.finished = child.waitForFinished(120000);
    if (!result.finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    result.exitStatus = child.exitStatus();
    result.exitCode = child.exitCode();
    result.output = child.readAllStandardOutput();
    result.errors = child.readAllStandardError();
    return result;
}

} // namespace TestProcess
