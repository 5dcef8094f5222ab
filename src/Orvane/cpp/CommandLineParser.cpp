/*
 * Sets up the shared parser with the program's four options and parses the arguments once.
 */
#include "CommandLineParser.h"

#include "Utilities/Singleton.h"

#include <QCoreApplication>

QCommandLineParser *commandLineParser()
{
    return Singleton<QCommandLineParser>::instance();
}

void processCommandLine(const QCoreApplication &application)
{
    QCommandLineParser *parser = commandLineParser();
    // So that -log and -api-server read as --log and --api-server, not as bundles of one-letter
    // options.
    parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser->addOption(QCommandLineOption(QLatin1String(CommandLineOption::Log)));
    // The two value options name their value after themselves.
    parser->addOption(QCommandLineOption(QLatin1String(CommandLineOption::Locale), QString(),
                                         QLatin1String(CommandLineOption::Locale)));
    parser->addOption(QCommandLineOption(QLatin1String(CommandLineOption::ApiServer), QString(),
                                         QLatin1String(CommandLineOption::ApiServer)));
    parser->addOption(QCommandLineOption(QLatin1String(CommandLineOption::ApiServerRelease)));
    parser->process(application);
}
