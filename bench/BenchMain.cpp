// The benchmarks run under the program's logging as it runs by default: the log categories
// registered, file logging off, console output discarded.

#include "BenchTargets.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cstdio>

int main(int argc, char *argv[])
{
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));

    Logger logger(QDir::tempPath() + QStringLiteral("/tiralo-bench-log"));
    registerLogCategories(&logger);
    FILE *devNull = std::fopen("/dev/null", "w");
    logger.setConsoleFile(devNull);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    BenchTargets::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    logger.setConsoleFile(nullptr);
    std::fclose(devNull);
    return reporter.allMet() ? 0 : 1;
}
