#pragma once

#include <QString>

class QCommandLineParser;

// What the console tools share: event lines on standard output and usage errors. They end in
// order on SIGINT and SIGTERM through StopSignals, as the program does.
namespace ConsoleTool {

// Exit statuses of their own (sysexits): a usage error, and a system that refuses what the tool
// needs to run (the stop signals' channel).
constexpr int kExitUsage = 64;
constexpr int kExitSystem = 71;

// One line on standard output, flushed at once: whoever reads it sees every event as it comes.
void printLine(const QString &line);

// Writes the error and the help text to standard error; returns the usage exit status, 64.
int usage(const QCommandLineParser &parser, const QString &error);

// Parses the application's arguments with the options already added (and --help). Returns -1
// when the tool should go on; otherwise the exit status to end with at once: 0 after printing
// the help, 64 after a usage error (an unknown option, a missing value, positional arguments).
int parseArguments(QCommandLineParser &parser);

} // namespace ConsoleTool
