// The benchmarks run under the logging of the console client as it runs by default: the log
// categories registered, file logging off, every console line built and written, here to
// /dev/null in place of the terminal.

#include "BenchTargets.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cstdio>
#include <string>

int main(int argc, char *argv[])
{
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));

    Logger logger(QDir::tempPath() + QStringLiteral("/tiralo-bench-log"));
    registerLogCategories(&logger);
    FILE *console = std::fopen("/dev/null", "w");
    logger.setConsoleFile(console);

    // Google Benchmark keeps its filter to itself: the targets need it to tell a benchmark that
    // was left out from one that is missing.
    std::string filter;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string flag = "--benchmark_filter=";
        if (argument.compare(0, flag.size(), flag) == 0)
            filter = argument.substr(flag.size());
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    BenchTargets::Reporter reporter(filter);
    // Google Benchmark finalises no reporter when the filter matched nothing: the verdict is
    // still due, and a run that measured nothing fails.
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    if (ran == 0)
        reporter.Finalize();
    benchmark::Shutdown();
    logger.setConsoleFile(nullptr);
    std::fclose(console);
    return ran > 0 && reporter.allMet() ? 0 : 1;
}
