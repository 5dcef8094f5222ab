// tiralo-fakeserver: the fake realm and world servers of the tests as a program, so the console
// client (and people) can sign in, enter the world and chat without a real server.
//
//     tiralo-fakeserver [--host ADDR] [--world-port N] [--flood N [--flood-unpaced]]
//                       [--hold-login SECONDS] [--seconds N]
//
// Serves both builds (whatever build the client names), reads the protocol seed settings like the
// client, and knows the accounts TEST and ALICE (password = name), the realms "Fake Realm" and
// "Closed Realm" (offline), Tester and Grunt for TEST, the zone 12 channels and a two-line
// message of the day; a say is echoed by another player, a whisper answered by its recipient.
// With --flood N, the first say of each connection is followed by N more lines of that player,
// 10,000 a second, of changing lengths, every ninth wrapping to three rows in a chat window of the
// default size; with --flood-unpaced as fast as the client takes them. With --hold-login, the
// world lets a character in only that many seconds after its login, as a busy server does.
// Without --host it listens on the first loopback address (127.0.0.1, .2, ...) whose realm port
// is free and not claimed by a fake of another process, as the tests' fakes do.
// Prints "listening: realm HOST:3724 world HOST:PORT", then one line per event. Runs until
// --seconds have passed or SIGTERM / SIGINT. Exit status: 0 on a clean stop, 2 when it cannot
// listen, 64 on a usage error.

#include "ConsoleTool.h"
#include "StopSignals.h"
#include "support/FakeGameServers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>

using ConsoleTool::printLine;
using ConsoleTool::usage;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tiralo-fakeserver"));
    // Events go to standard output once; the fakes' own debug copies stay quiet.
    QLoggingCategory::setFilterRules(QStringLiteral("fake_server.debug=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Fake realm and world servers for the Tiralo chat client."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(
        QStringLiteral("host"),
        QStringLiteral("Address to listen on (default: the first free loopback address)."),
        QStringLiteral("ADDR"));
    const QCommandLineOption worldPortOption(
        QStringLiteral("world-port"), QStringLiteral("Port of the world server (default 8085)."),
        QStringLiteral("N"), QStringLiteral("8085"));
    const QCommandLineOption floodOption(
        QStringLiteral("flood"),
        QStringLiteral("After the first say of each connection, N more lines (default: none)."),
        QStringLiteral("N"));
    const QCommandLineOption floodUnpacedOption(
        QStringLiteral("flood-unpaced"),
        QStringLiteral(
            "Send the flood as fast as the client takes it, not 10,000 lines a second."));
    const QCommandLineOption holdLoginOption(
        QStringLiteral("hold-login"),
        QStringLiteral("Let a character into the world N seconds after its login (default 0)."),
        QStringLiteral("N"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Stop after N seconds (default: never)."),
                                           QStringLiteral("N"));
    parser.addOptions({hostOption, worldPortOption, floodOption, floodUnpacedOption,
                       holdLoginOption, secondsOption});
    if (const int status = ConsoleTool::parseArguments(parser); status >= 0)
        return status;

    // Null: the first free loopback address.
    QHostAddress host;
    if (parser.isSet(hostOption)) {
        host = QHostAddress(parser.value(hostOption));
        if (host.isNull())
            return usage(parser, QStringLiteral("--host needs an IP address."));
    }
    bool ok = false;
    const uint worldPort = parser.value(worldPortOption).toUInt(&ok);
    if (!ok || worldPort > 65535)
        return usage(parser, QStringLiteral("--world-port needs a port number."));
    int flood = 0;
    if (parser.isSet(floodOption)) {
        flood = parser.value(floodOption).toInt(&ok);
        if (!ok || flood < 0)
            return usage(parser, QStringLiteral("--flood needs a whole number of lines."));
    }
    int holdLogin = 0;
    if (parser.isSet(holdLoginOption)) {
        holdLogin = parser.value(holdLoginOption).toInt(&ok);
        if (!ok || holdLogin < 0 || holdLogin > 3600)
            return usage(
                parser,
                QStringLiteral("--hold-login needs a whole number of seconds, up to 3600."));
    }
    int seconds = -1;
    if (parser.isSet(secondsOption)) {
        seconds = parser.value(secondsOption).toInt(&ok);
        if (!ok || seconds < 0)
            return usage(parser, QStringLiteral("--seconds needs a whole number of seconds."));
    }

    StopSignals stopSignals;
    if (!stopSignals.isValid())
        return 2;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, &QCoreApplication::quit);

    FakeGameServers servers;
    servers.setUpStandardWorld();
    servers.world().setSayFlood(flood, !parser.isSet(floodUnpacedOption));
    servers.world().setLoginVerifyHold(holdLogin * 1000);
    QObject::connect(&servers.realm(), &FakeServer::eventOccurred, &app, printLine);
    QObject::connect(&servers.world(), &FakeServer::eventOccurred, &app, printLine);
    if (!servers.listen(host, quint16(worldPort))) {
        QTextStream(stderr) << "cannot listen on "
                            << (host.isNull() ? QStringLiteral("any loopback address")
                                              : host.toString())
                            << " (realm port 3724, world port " << worldPort << ")\n";
        return 2;
    }
    printLine(QStringLiteral("listening: realm %1:%2 world %1:%3")
                  .arg(servers.realm().address().toString(),
                       QString::number(servers.realm().port()),
                       QString::number(servers.world().port())));
    if (seconds >= 0)
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const int result = app.exec();
    return result == 0 ? 0 : 2;
}
