// The benchmarks run under the program's logging as it runs by default: the log categories
// registered, file logging off, console output discarded.

#include "BenchTargets.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

int main(int argc, char *argv[])
{
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));

    Logger logger(QDir::tempPath() + QStringLiteral("/tiralo-bench-log"));
    registerLogCategories(&logger);
    logger.setConsoleDiscarded(true);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    BenchTargets::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.allMet() ? 0 : 1;
}
