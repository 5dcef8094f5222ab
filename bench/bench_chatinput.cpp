// The chat input's processor as a person types a long line, key by key, then Return: each key is
// one change of the input's line handed to the processor in the network thread, as the chat form
// hands it, and the processor looks for the commands typed at the line's blanks. A line that
// starts with "/" and has a blank at every other key (no command, so it stays a candidate to the
// end) against the same line starting with a letter, which is plain text from its first key. Per
// key, from the first key handed over to the processor's answer to Return.

#include "ChatProcessorBackend.h"
#include "ChatProcessorFrontend.h"
#include "SharedSessionObjects.h"
#include "TwinMgr.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

namespace {

// As long as the input takes.
constexpr int kKeys = 255;

// "/a a a ... a " or "xa a a ... a ", kKeys characters.
QString longLine(QChar first)
{
    QString line(first);
    line += QLatin1Char('a');
    while (line.size() < kKeys)
        line += QLatin1String(" a");
    return line.left(kKeys);
}

void typeKeyByKey(benchmark::State &state, QChar first)
{
    TwinMgr::instance()->registerFrontend<ChatProcessorFrontend>(QStringLiteral("ChatProcessor"));
    TwinMgr::instance()->registerBackend<ChatProcessorBackend>(QStringLiteral("ChatProcessor"));
    // The game session starts it in the program; another benchmark may have ended it.
    QThread *network = networkThread();
    const bool started = !network->isRunning();
    if (started)
        network->start();
    int answers = 0;
    {
        ChatProcessorFrontend input;
        QObject counter;
        QObject::connect(&input, &ChatProcessorTwin::messageSended, &counter,
                         [&answers] { ++answers; });
        const QString line = longLine(first);
        for (auto _ : state) {
            for (int length = 1; length <= line.size(); ++length)
                input.setInputString(line.left(length));
            input.sendLater();
            // Everything handed over has been done once the network thread gets to this, and
            // the processor's answers are here once this thread has taken its events.
            QMetaObject::invokeMethod(
                input.backend(), [] {}, Qt::BlockingQueuedConnection);
            QCoreApplication::sendPostedEvents();
            // The next line starts empty, as the input does after Return.
            input.setInputString(QString());
        }
    }
    // The backend goes in the network thread once its last frontend has gone.
    auto *inNetworkThread = new QObject;
    inNetworkThread->moveToThread(network);
    QMetaObject::invokeMethod(
        inNetworkThread, [inNetworkThread] { delete inNetworkThread; },
        Qt::BlockingQueuedConnection);
    if (started) {
        network->quit();
        network->wait();
    }
    if (answers != int(state.iterations()))
        state.SkipWithError("the processor did not answer every Return");
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void slashLine(benchmark::State &state)
{
    typeKeyByKey(state, QLatin1Char('/'));
}

void plainLine(benchmark::State &state)
{
    typeKeyByKey(state, QLatin1Char('x'));
}

} // namespace

BENCHMARK(plainLine)->Name("ChatInput/PlainLine")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(slashLine)->Name("ChatInput/SlashLine")->Unit(benchmark::kMillisecond)->UseRealTime();
