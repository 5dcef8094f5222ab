// Received chat end to end, over loopback with the program's own threads: a fake world server in
// a thread of its own floods say lines with an item link and a colour code as fast as it writes;
// the client's TCP thread frames and deciphers them, the chat thread decodes, names and marks
// them up, and the chat handler's notifier relays them into this thread, where a listener takes
// them as the chat form would. The client is signed in through the game session as the program
// signs in. Per line, from the first byte sent to the last line delivered.
//
// Under a burst that the listener does not take (its thread busy): what each queued line holds
// in resident memory, and how long a stop takes to end the session with that burst still queued
// and another one arriving.

#include "WorldChatHandler.h"
#include "WorldChatHandlerNotifier.h"
#include "WorldSessionBackend.h"
#include "support/FakeGameServers.h"
#include "support/GameSessionRun.h"
#include "support/ProgramCore.h"
#include "support/ThreadHost.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLinesPerFlood = 2000;
constexpr int kBurst = 20000;
constexpr int kWaitMs = 120000;

const QString kLine =
    QStringLiteral("WTS |cffa335ee|Hitem:19019:0:0:0:0:0:0:0|h[Thunderfury, Blessed Blade of the "
                   "Windseeker]|h|r pst, or |cff1eff00cheap|r offers");

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A flood of say lines from Echo, whose name the cache holds by then.
FakeScript flood(int lines, std::atomic<Clock::rep> *firstByte)
{
    FakeScript script;
    // Runs in the server's thread right before the flood's one write.
    script.call([firstByte] { firstByte->store(Clock::now().time_since_epoch().count()); });
    for (int i = 0; i < lines; ++i) {
        FakeChatMessage message;
        message.type = 1;
        message.language = 7;
        message.sender = FakeGameServers::EchoGuid;
        message.text = kLine;
        script.packet(FakeWorldPackets::messageChat(message));
    }
    return script;
}

// The fakes in a thread of their own, a game session signed in to them as the first character,
// its chat form open, and a listener in this thread that counts the lines the form would show.
class SignedInChat
{
public:
    SignedInChat()
    {
        if (!m_program.isValid())
            return;
        m_serverThread.run([this] {
            m_servers = new FakeGameServers;
            m_servers->setUpStandardWorld();
            // The list waits until the character form listens, as a user's would.
            m_servers->world().onOpcode(FakeOpcode::CMSG_CHAR_ENUM, [](FakeWorldExchange &x) {
                x.reply.waitForGate(QStringLiteral("listening"));
                x.answerCanned();
            });
            m_listening = m_servers->listen();
        });
        if (!m_listening)
            return;
        m_run = std::make_unique<GameSessionRun>(m_servers);
        // After the run's own reaction, which attaches its notifiers.
        QObject::connect(&m_run->world, &SessionTwin::handlersChanged, &m_context, [this] {
            if (!m_run->world.handlers().isEmpty())
                m_servers->world().openGate(QStringLiteral("listening"));
        });
        m_run->start(Expansion::WOTLK);
        if (!m_run->waitForRealms())
            return;
        m_run->chooseRealm(0);
        if (!m_run->waitForCharacters())
            return;
        m_run->chooseCharacter(0);
        if (!m_run->waitForWorld())
            return;
        m_run->enableChatBroadcast();
        if (!m_run->waitForLine(QStringLiteral("chat: System : Nothing here is real.")))
            return;
        // Echo answers a say: its name is in the cache from then on.
        m_run->sendChat(WorldChatHandler::Say, QStringLiteral("hello"));
        if (!m_run->waitForLine(QStringLiteral("chat: Say Echo: hello")))
            return;
        // From here only the listener below takes the lines.
        m_run->stopRecordingChat();
        QObject::connect(&m_listener, &WorldChatHandlerNotifier::messagePosted, &m_context,
                         [this] { onLine(); });
        m_ready = m_run->world.withHandler<WorldChatHandler>(
            WorldSessionBackend::WorldChatHandlerId, [this](WorldChatHandler *handler) {
                m_listener.setHandler(handler);
                // Counted where they are posted, whether or not this thread takes them.
                QObject::connect(
                    handler, &WorldChatHandlerNotifier::messagePosted, &m_context,
                    [this] { m_posted.fetch_add(1, std::memory_order_relaxed); },
                    Qt::DirectConnection);
            });
        // Attached once a line has come through.
        m_expected = 1;
        m_run->sendChat(WorldChatHandler::Say, QStringLiteral("ready"));
        m_ready = m_ready && waitForLines();
    }

    ~SignedInChat()
    {
        if (m_run && m_run->isBackendActive()) {
            m_run->stop();
            m_run->waitUntilInactive(kWaitMs);
        }
        m_run.reset();
        m_serverThread.run([this] { delete m_servers; });
    }

    bool isReady() const { return m_ready; }
    FakeServer &world() { return m_servers->world(); }
    GameSessionRun &run() { return *m_run; }
    int posted() const { return m_posted.load(std::memory_order_relaxed); }

    // Runs this thread's loop until `count` more lines reached the listener.
    bool takeLines(int count)
    {
        m_taken = 0;
        m_expected = count;
        return waitForLines();
    }

private:
    void onLine()
    {
        if (++m_taken == m_expected)
            m_loop.quit();
    }

    bool waitForLines()
    {
        if (m_taken < m_expected) {
            QTimer::singleShot(kWaitMs, &m_loop, &QEventLoop::quit);
            m_loop.exec();
        }
        return m_taken >= m_expected;
    }

    ProgramCore m_program;
    ThreadHost m_serverThread;
    FakeGameServers *m_servers = nullptr;
    bool m_listening = false;
    std::unique_ptr<GameSessionRun> m_run;
    QObject m_context;
    WorldChatHandlerNotifier m_listener;
    QEventLoop m_loop;
    int m_taken = 0;
    int m_expected = 0;
    std::atomic<int> m_posted{0};
    bool m_ready = false;
};

void chatEndToEnd(benchmark::State &state)
{
    SignedInChat chat;
    if (!chat.isReady()) {
        state.SkipWithError("the client did not reach the chat");
        return;
    }
    std::atomic<Clock::rep> firstByte{0};
    const FakeScript lines = flood(kLinesPerFlood, &firstByte);
    for (auto _ : state) {
        chat.world().push(lines);
        if (!chat.takeLines(kLinesPerFlood)) {
            state.SkipWithError("the lines did not all arrive");
            return;
        }
        const Clock::duration taken =
            Clock::now() - Clock::time_point(Clock::duration(firstByte.load()));
        state.SetIterationTime(std::chrono::duration<double>(taken).count());
    }
    state.SetItemsProcessed(state.iterations() * kLinesPerFlood);
}

// One run: the listener's thread does not take lines while a burst is queued for it; then a stop
// is asked for while a second burst arrives. The figure is the time from the stop to the
// inactive session, taken without this thread's loop.
void stopUnderBacklog(benchmark::State &state)
{
    SignedInChat chat;
    if (!chat.isReady()) {
        state.SkipWithError("the client did not reach the chat");
        return;
    }
    std::atomic<Clock::rep> firstByte{0};
    const FakeScript burst = flood(kBurst, &firstByte);
    double bytesPerLine = 0;
    for (auto _ : state) {
        const int postedBefore = chat.posted();
        const qint64 before = residentBytes();
        chat.world().push(burst);
        const QDeadlineTimer deadline(kWaitMs);
        while (chat.posted() - postedBefore < kBurst && !deadline.hasExpired())
            QThread::msleep(1);
        if (chat.posted() - postedBefore < kBurst) {
            state.SkipWithError("the burst was not posted");
            return;
        }
        bytesPerLine = double(residentBytes() - before) / kBurst;

        chat.world().push(burst);
        const Clock::time_point stop = Clock::now();
        chat.run().stop();
        while (chat.run().isBackendActive() && !deadline.hasExpired())
            QThread::msleep(1);
        const Clock::duration taken = Clock::now() - stop;
        if (chat.run().isBackendActive()) {
            state.SkipWithError("the session did not end");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(taken).count());
    }
    state.counters["rss_bytes_per_queued_line"] = bytesPerLine;
    state.counters["lines_queued"] = kBurst;
}

} // namespace

BENCHMARK(chatEndToEnd)->Name("ChatEndToEnd/Lines")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(stopUnderBacklog)
    ->Name("ChatEndToEnd/StopUnderBacklog")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
