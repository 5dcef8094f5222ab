#include "ConsoleTool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace ConsoleTool {

namespace {

int s_wakeUp[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // A full channel means a stop is on its way already.
    [[maybe_unused]] const ssize_t written = ::write(s_wakeUp[1], &byte, 1);
}

} // namespace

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
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser, parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        printLine(parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usage(parser, QStringLiteral("Unexpected arguments."));
    return -1;
}

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_wakeUp) != 0) {
        std::perror("socketpair");
        return;
    }
    m_notifier = new QSocketNotifier(s_wakeUp[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::onReadable);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
}

StopSignals::~StopSignals()
{
    if (!m_notifier)
        return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete m_notifier;
    ::close(s_wakeUp[0]);
    ::close(s_wakeUp[1]);
    s_wakeUp[0] = s_wakeUp[1] = -1;
}

void StopSignals::onReadable()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(s_wakeUp[0], &byte, 1);
    emit stopRequested();
}

} // namespace ConsoleTool
