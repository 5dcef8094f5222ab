// tiralo-probe: a console client that drives the same game session as the user interface,
// for tests and for people.
//
//     TIRALO_PASSWORD=... tiralo-probe --realmlist HOST --account NAME --build 8606|12340
//         [--realm NAME] [--character NAME] [--input LINE]... [--seconds N] [--timeout N] [--log]
//         [--api-server URL]
//
// With --api-server each stay in the world is recorded with that web service, as the program
// records it; requests are signed with the key of the setting Api/SigningKey. Standard output
// carries one event line per event; the log goes to standard error. Exit status: 0 after a stay
// in the world or a stop (SIGINT, SIGTERM) at any stage, 1 realm sign-in refused, 2 no (such)
// realm online, 3 world sign-in refused, 4 no (such) character, 5 connection refused or broken
// (or the realm server's name not found), 6 the world was not reached within --timeout, 7 the
// game data could not be prepared, 64 usage error, 71 the stop signals could not be set up.

#include "ApiSettings.h"
#include "App.h"
#include "ConsoleTool.h"
#include "CoreFrontend.h"
#include "InternalAPIFrontend.h"
#include "Logger/Logger.h"
#include "ProbeClient.h"
#include "ProgramLifecycle.h"
#include "ProgramTwins.h"
#include "StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

using ConsoleTool::printLine;
using ConsoleTool::usage;

namespace {

bool readCount(const QCommandLineParser &parser, const QCommandLineOption &option, int *value)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int number = parser.value(option).toInt(&ok);
    if (!ok || number < 0 || number > 86400)
        return false;
    *value = number;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    ProgramLifecycle::prepareTempFolder();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    ProgramLifecycle::setUpApplication(&app);
    // Standard output is for event lines only.
    Logger::instance()->setConsoleFile(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Signs in to a realm, enters the world and chats; the password is read "
                       "from TIRALO_PASSWORD."));
    parser.addHelpOption();
    const QCommandLineOption realmlistOption(
        QStringLiteral("realmlist"), QStringLiteral("Realm-list address."), QStringLiteral("HOST"));
    const QCommandLineOption accountOption(QStringLiteral("account"),
                                           QStringLiteral("Account name."), QStringLiteral("NAME"));
    const QCommandLineOption buildOption(QStringLiteral("build"),
                                         QStringLiteral("Protocol build: 8606 or 12340."),
                                         QStringLiteral("BUILD"));
    const QCommandLineOption realmOption(QStringLiteral("realm"),
                                         QStringLiteral("Realm to enter (default: first online)."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption characterOption(
        QStringLiteral("character"), QStringLiteral("Character to play (default: the first)."),
        QStringLiteral("NAME"));
    const QCommandLineOption inputOption(
        QStringLiteral("input"), QStringLiteral("A line to type in the world; may be repeated."),
        QStringLiteral("LINE"));
    const QCommandLineOption secondsOption(
        QStringLiteral("seconds"), QStringLiteral("Seconds to stay in the world (default 5)."),
        QStringLiteral("N"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"), QStringLiteral("Seconds to reach the world (default 30)."),
        QStringLiteral("N"));
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("Write log files."));
    const QCommandLineOption apiServerOption(
        QStringLiteral("api-server"),
        QStringLiteral("Base address of the web service that records the stay (default: the "
                       "built-in one)."),
        QStringLiteral("URL"));
    parser.addOptions({realmlistOption, accountOption, buildOption, realmOption, characterOption,
                       inputOption, secondsOption, timeoutOption, logOption, apiServerOption});
    if (const int status = ConsoleTool::parseArguments(parser); status >= 0)
        return status;

    ProbeOptions options;
    options.realmlist = parser.value(realmlistOption);
    options.account = parser.value(accountOption);
    if (options.realmlist.isEmpty() || options.account.isEmpty())
        return usage(parser, QStringLiteral("--realmlist and --account are required."));
    const QString build = parser.value(buildOption);
    if (build == QLatin1String("8606"))
        options.build = Expansion::BC;
    else if (build == QLatin1String("12340"))
        options.build = Expansion::WOTLK;
    else
        return usage(parser, QStringLiteral("--build must be 8606 or 12340."));
    options.realm = parser.value(realmOption);
    options.character = parser.value(characterOption);
    options.inputs = parser.values(inputOption);
    if (!readCount(parser, secondsOption, &options.seconds)
        || !readCount(parser, timeoutOption, &options.timeoutSeconds)) {
        return usage(parser, QStringLiteral("--seconds and --timeout take whole seconds."));
    }
    if (!qEnvironmentVariableIsSet("TIRALO_PASSWORD"))
        return usage(parser, QStringLiteral("TIRALO_PASSWORD is not set."));
    options.password = qEnvironmentVariable("TIRALO_PASSWORD");

    if (parser.isSet(logOption))
        Logger::instance()->enableLogFiles();
    ProgramLifecycle::setDefaultLocale();
    ProgramLifecycle::loadProtocolSeeds();
    // Both read on other threads later, so built here, on the main thread, as the program does.
    App::instance();
    ApiSettings::install(ApiSettings::forProgram(ApiSettings::resolveBase(
        parser.isSet(apiServerOption) ? std::optional<QString>(parser.value(apiServerOption))
                                      : std::nullopt,
        false, ApiSettings::builtInBase())));
    ProgramTwins::registerAll();

    int exitCode = 0;
    {
        // Held for the whole run, so that the end also finds the web client's thread, which the
        // core's statistics driver uses, and waits for it.
        auto api = std::make_unique<InternalAPIFrontend>();
        auto core = std::make_unique<CoreFrontend>();
        // The sign-in waits until the core's services listen (the program starts the core before
        // its interface): values the sessions take before that never reach the statistics driver.
        {
            QEventLoop loop;
            QObject::connect(core.get(), &TwinObject::backendCreated, &loop, &QEventLoop::quit);
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ProbeClient client(options, printLine);
        QObject::connect(core.get(), &CoreTwin::error, &client, &ProbeClient::onCoreError);
        StopSignals stopSignals;
        if (!stopSignals.isValid())
            return ConsoleTool::kExitSystem;
        // At once, in the signal's own thread: the lines still queued for this thread, however
        // many a flood has left there, are dropped before the stop itself comes out of the queue.
        stopSignals.setOnArrival([&client] { client.dropQueued(); });
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &client,
                         &ProbeClient::requestStop);
        QObject::connect(&client, &ProbeClient::finished, &app, [&exitCode](int code) {
            exitCode = code;
            QCoreApplication::quit();
        });
        client.start();
        app.exec();
        if (!client.endedInTime()) {
            // The session still runs after the stop's bound: the orderly end would wait for it
            // and its threads in vain, bound after bound.
            ProgramLifecycle::endAtOnce(exitCode);
        }
        ProgramLifecycle::tearDown(client.gameSession());
        const QList<QPointer<QThread>> serviceThreads =
            ProgramLifecycle::backendThreads({core.get(), api.get()});
        core.reset();
        api.reset();
        ProgramLifecycle::waitForThreadsToEnd(serviceThreads);
    }
    return exitCode;
}
