#pragma once

#include <QCommandLineParser>

class QCoreApplication;

// The program's options, by the names that readers ask the shared parser for.
namespace CommandLineOption {
// Flag: write log files for this run, as if the LogFilesEnabled setting were on.
constexpr char Log[] = "log";
// Value: the locale (such as ru_RU) in place of the system's first interface language.
constexpr char Locale[] = "locale";
// Value: the web service's base address, in place of the built-in one.
constexpr char ApiServer[] = "api-server";
// Flag: the web service's built-in release address.
constexpr char ApiServerRelease[] = "api-server-release";
} // namespace CommandLineOption

// The process-wide parser of the program's command line, built on first use. Configured and
// processed once by start-up on the main thread and only read afterwards, from any thread.
QCommandLineParser *commandLineParser();

// Start-up: treats single-dash words as long options, declares the four options and parses
// the application's arguments. Positional arguments are accepted and ignored; an unknown
// option, a missing value or a value given to a flag ends the process with Qt's message on
// standard error and exit status 1. No help or version option exists.
void processCommandLine(const QCoreApplication &application);
