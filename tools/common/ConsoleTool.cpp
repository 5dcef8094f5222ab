/*
 * Shared helpers for the console tools: parseArguments reads the process's arguments and returns
 * -1 to go on, or an exit status after printing help or a usage error.
 */
#include "ConsoleTool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace ConsoleTool {

void printLine(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

int usage(const QCommandLineParser &parser, const QString &error)
{
    QTextStream err(stderr);
    err << error << "\n\n" << parser.helpText();
    return kExitUsage;
}

int parseArguments(QCommandLineParser &parser)
{
    // Parse errors such as an unknown option or a missing value go out through usage, with the
    // usage status.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        printLine(parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usage(parser, QStringLiteral("Unexpected arguments."));
    // Every exit status is zero or more, so -1 can mean "go on" and callers test status >= 0.
    return -1;
}

} // namespace ConsoleTool
