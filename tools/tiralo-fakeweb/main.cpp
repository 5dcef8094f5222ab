// tiralo-fakeweb: the fake web service of the tests as a program, so the client (and people) can
// fetch partners, check for updates and record characters and sessions without the maker's
// service.
//
//     tiralo-fakeweb [--host ADDR] [--port N] [--realmlist ADDR] [--signing-key KEY]
//                    [--offer-update BUILD] [--mandatory] [--show-bodies] [--seconds N]
//
// Checks signatures with --signing-key, or else with the client's own setting Api/SigningKey.
// Prints "listening: web http://HOST:PORT/internalapi/", then one line per request ("request:
// METHOD PATH signature=ok|bad|none"), with --show-bodies followed by "body: " and the body on
// one line (a JSON body compacted, any other with its bytes escaped) when it has one. Runs until
// --seconds have passed or SIGTERM / SIGINT.
// Exit status: 0 on a clean stop, 2 when it cannot listen, 64 on a usage error.

#include "ConsoleTool.h"
#include "SettingsStore.h"
#include "StopSignals.h"
#include "support/FakeWebService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

using ConsoleTool::printLine;
using ConsoleTool::usage;

namespace {

// A body on one line: what a client sent must not start lines of its own.
QString oneLineBody(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return QString::fromUtf8(json.toJson(QJsonDocument::Compact));
    QString text;
    for (const char byte : body) {
        const uchar c = uchar(byte);
        if (c >= 0x20 && c < 0x7F && c != '\\')
            text += QLatin1Char(char(c));
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tiralo-fakeweb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Fake web service for the Tiralo chat client."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 8090; 0: any)."),
                                        QStringLiteral("N"), QStringLiteral("8090"));
    const QCommandLineOption realmlistOption(
        QStringLiteral("realmlist"),
        QStringLiteral("Realm list address of the partners (default 127.0.0.1)."),
        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption keyOption(
        QStringLiteral("signing-key"),
        QStringLiteral("Key the signatures are checked with (default: the setting "
                       "Api/SigningKey)."),
        QStringLiteral("KEY"));
    const QCommandLineOption updateOption(
        QStringLiteral("offer-update"),
        QStringLiteral("Offer this build to clients of an older one (default: no update)."),
        QStringLiteral("BUILD"));
    const QCommandLineOption mandatoryOption(QStringLiteral("mandatory"),
                                             QStringLiteral("Make the offered update mandatory."));
    const QCommandLineOption bodiesOption(QStringLiteral("show-bodies"),
                                          QStringLiteral("Print each request's body as well."));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Stop after N seconds (default: never)."),
                                           QStringLiteral("N"));
    parser.addOptions({hostOption, portOption, realmlistOption, keyOption, updateOption,
                       mandatoryOption, bodiesOption, secondsOption});
    if (const int status = ConsoleTool::parseArguments(parser); status >= 0)
        return status;

    const QHostAddress host(parser.value(hostOption));
    if (host.isNull())
        return usage(parser, QStringLiteral("--host needs an IP address."));
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return usage(parser, QStringLiteral("--port needs a port number."));
    uint offeredBuild = 0;
    if (parser.isSet(updateOption)) {
        offeredBuild = parser.value(updateOption).toUInt(&ok);
        if (!ok || offeredBuild == 0)
            return usage(parser, QStringLiteral("--offer-update needs a build number."));
    }
    if (parser.isSet(mandatoryOption) && offeredBuild == 0)
        return usage(parser, QStringLiteral("--mandatory needs --offer-update."));
    int seconds = -1;
    if (parser.isSet(secondsOption)) {
        seconds = parser.value(secondsOption).toInt(&ok);
        if (!ok || seconds < 0)
            return usage(parser, QStringLiteral("--seconds needs a whole number of seconds."));
    }
    QByteArray key;
    if (parser.isSet(keyOption)) {
        key = parser.value(keyOption).toUtf8();
    } else {
        // The store the client reads its key from.
        const SettingsStore settings;
        key = settings.value(QStringLiteral("Api/SigningKey")).toString().toUtf8();
    }

    StopSignals stopSignals;
    if (!stopSignals.isValid())
        return 2;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, &QCoreApplication::quit);

    FakeWebService service;
    service.setSigningKey(key);
    service.setRealmlist(parser.value(realmlistOption));
    service.offerUpdate(offeredBuild, parser.isSet(mandatoryOption));
    const bool showBodies = parser.isSet(bodiesOption);
    QObject::connect(&service, &FakeWebService::requestReceived, &app,
                     [showBodies](const QString &line, const QByteArray &body) {
                         printLine(line);
                         if (showBodies && !body.isEmpty())
                             printLine(QStringLiteral("body: ") + oneLineBody(body));
                     });
    if (!service.listen(host, quint16(port))) {
        QTextStream(stderr) << "cannot listen on " << host.toString() << " port " << port << '\n';
        return 2;
    }
    printLine(QStringLiteral("listening: web ") + service.baseUrl());
    if (seconds >= 0)
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    const int result = app.exec();
    return result == 0 ? 0 : 2;
}
