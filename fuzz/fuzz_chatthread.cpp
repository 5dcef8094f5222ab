// The chat path as the program runs it across threads: server packets framed by a world socket in
// this thread (standing in for the TCP thread) are queued into the chat thread, where the
// production chat and channel handlers, started as the world session starts them, decode them
// and post lines; notifiers in this thread take the lines as the chat form does. Around the
// packets: bursts that leave a backlog in the chat thread, the chat form listening or not (the
// history kept and replayed), stops while packets are still queued, and new starts. Senders
// come from a pre-filled name cache, unknown ones are answered at once, and one is never
// answered, so lines wait for a name that does not come until a stop drops them.
//
// Besides the sanitizers, checked: the replay that follows switching broadcasting on repeats the
// lines kept meanwhile (the newest, up to the history's bound), in order; and once the chat form
// listens at the end it has been shown every line each handler emitted while broadcasting (live or
// replayed), once, in order.

#include "ChatChannelsHandler.h"
#include "FuzzEnvironment.h"
#include "FuzzSelectors.h"
#include "Player.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldChatHandler.h"
#include "WorldConnectionRig.h"
#include "WorldSocket.h"
#include "support/StandInNameResolver.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace FuzzSelectors::ChatThread;

// A sender the server never names.
constexpr quint64 s_silentGuid = 0x5151;

[[noreturn]] void fail(const char *what, const QStringList &got, const QStringList &expected)
{
    std::fprintf(stderr, "fuzz_chatthread: %s\n  got:      %s\n  expected: %s\n", what,
                 qPrintable(got.join(QLatin1String(" | "))),
                 qPrintable(expected.join(QLatin1String(" | "))));
    std::abort();
}

// The chat thread, as the world session makes one per stay; here one for the whole process.
QThread *chatThread()
{
    static QThread *const thread = [] {
        auto *created = new QThread;
        created->start(QThread::LowPriority);
        return created;
    }();
    return thread;
}

// Something that lives in the chat thread for the whole process, to queue flushes to.
QObject *inChatThread()
{
    static QObject *const object = [] {
        auto *created = new QObject;
        created->moveToThread(chatThread());
        return created;
    }();
    return object;
}

// Follows one handler's lines in the chat thread: a line emitted while the handler does not
// broadcast is kept (as many as the history keeps), and must come again, in order, in the replay
// that switching broadcasting on makes; every line emitted while it broadcasts (live or replayed)
// must reach the chat form.
class LineTracker
{
public:
    explicit LineTracker(const char *name)
        : m_name(name)
    { }

    // Chat thread.
    void emitted(const HandlerOrNotifier *handler, const QString &line)
    {
        QMutexLocker locker(&m_lock);
        if (!handler->isBroadcastEnabled()) {
            m_kept << line;
            // The history keeps the newest lines only: a flood while nobody listens lets the
            // oldest go.
            if (size_t(m_kept.size()) > HandlerOrNotifier::SignalHistoryLimit)
                m_kept.removeFirst();
            return;
        }
        if (m_replaying > 0) {
            --m_replaying;
            const QString kept = m_kept.takeFirst();
            if (kept != line)
                fail("a replayed line is not the one kept", {m_name, line}, {kept});
        }
        m_toShow << line;
    }
    // Chat thread: the replay of what was kept follows at once.
    void broadcastSwitchedOn()
    {
        QMutexLocker locker(&m_lock);
        m_replaying = int(m_kept.size());
    }
    // This thread.
    void shown(const QString &line) { m_shown << line; }

    // Once the handler has replayed what it kept and everything has reached this thread.
    void check()
    {
        QMutexLocker locker(&m_lock);
        if (!m_kept.isEmpty() || m_replaying != 0)
            fail("kept lines were never replayed", {m_name}, m_kept);
        if (m_shown != m_toShow)
            fail("the chat form was not shown every line once, in order", m_shown, m_toShow);
    }

private:
    const QString m_name;
    QMutex m_lock;
    QStringList m_kept;
    int m_replaying = 0;
    QStringList m_toShow;
    QStringList m_shown;
};

// The two handlers of the chat thread on one connection, with the chat form's notifiers.
class ChatThreadRig
{
public:
    explicit ChatThreadRig(WorldSocket *socket)
        : m_chat(new WorldChatHandler)
        , m_channels(new ChatChannelsHandler)
    {
        for (HandlerOrNotifier *handler : handlers()) {
            handler->setServerData(sharedServerData());
            handler->setSocket<WorldSocket>(socket);
        }
        m_channels->takeChannelMessagesFrom(m_chat);
        follow<WorldChatHandlerNotifier>(m_chat, &m_chatForm, &m_chatLines);
        follow<ChatChannelsHandlerNotifier>(m_channels, &m_channelsForm, &m_channelLines);
        for (HandlerOrNotifier *handler : handlers())
            handler->enableThreading(chatThread());
        m_chatForm.setHandler(m_chat);
        m_channelsForm.setHandler(m_channels);
        start();
    }

    ~ChatThreadRig()
    {
        // Handlers die in their own thread, before what they were bound to.
        for (HandlerOrNotifier *handler : handlers())
            handler->deleteLater();
        FuzzEnvironment::flushThread(inChatThread());
        FuzzEnvironment::drainPostedEvents();
    }

    ChatThreadRig(const ChatThreadRig &) = delete;
    ChatThreadRig &operator=(const ChatThreadRig &) = delete;

    // As the world session starts them: wired at once, started through the chat thread's queue.
    void start()
    {
        for (HandlerOrNotifier *handler : handlers())
            handler->startHandleLater();
    }
    void stop()
    {
        for (HandlerOrNotifier *handler : handlers())
            handler->stopHandleSuccessLater();
    }
    void listen(bool on)
    {
        for (HandlerOrNotifier *handler : handlers()) {
            if (on)
                handler->enableBroadcastLater();
            else
                handler->disableBroadcastLater(true);
        }
    }
    void joinDefaultChannels(uint zone)
    {
        ChatChannelsHandler *channels = m_channels;
        QMetaObject::invokeMethod(
            channels, [channels, zone] { channels->joinToDefaultChannels(zone); },
            Qt::QueuedConnection);
    }
    void choose(quint8 race)
    {
        WorldChatHandler *chat = m_chat;
        QMetaObject::invokeMethod(
            chat,
            [chat, race] {
                chat->setPlayer(Player(0x1234, QStringLiteral("Tiralo"), 70, race, 8, 0));
            },
            Qt::QueuedConnection);
    }

    // The chat form listens and the session stops; by then the form must have been shown what
    // the handlers posted.
    void finish()
    {
        listen(true);
        stop();
        FuzzEnvironment::flushThread(inChatThread());
        FuzzEnvironment::drainPostedEvents();
        m_chatLines.check();
        m_channelLines.check();
    }

private:
    std::array<HandlerOrNotifier *, 2> handlers() const { return {m_chat, m_channels}; }

    // Every signal the chat form shows of a handler: its text, whichever signal it was.
    template<class Notifier>
    void follow(Notifier *handler, Notifier *form, LineTracker *lines)
    {
        const auto each = [lines](Notifier *source, QObject *context, bool inChatThread) {
            const auto line = [lines, source, inChatThread](const QString &text) {
                if (inChatThread)
                    lines->emitted(source, text);
                else
                    lines->shown(text);
            };
            const Qt::ConnectionType type =
                inChatThread ? Qt::DirectConnection : Qt::AutoConnection;
            connectLines(source, context, line, type);
        };
        each(handler, &m_context, true);
        each(form, &m_context, false);
        QObject::connect(
            handler, &HandlerOrNotifier::broadcastEnabled, &m_context,
            [lines] { lines->broadcastSwitchedOn(); }, Qt::DirectConnection);
    }

    template<class Line>
    static void connectLines(WorldChatHandlerNotifier *source, QObject *context, Line line,
                             Qt::ConnectionType type)
    {
        QObject::connect(
            source, &WorldChatHandlerNotifier::messagePosted, context,
            [line](int type, const QString &name, const QString &text) {
                line(QString::number(type) + QLatin1Char(' ') + name + QLatin1Char(':') + text);
            },
            type);
        QObject::connect(
            source, &WorldChatHandlerNotifier::whipserPlayerNotFound, context,
            [line](const QString &name) { line(QLatin1String("not found ") + name); }, type);
    }

    template<class Line>
    static void connectLines(ChatChannelsHandlerNotifier *source, QObject *context, Line line,
                             Qt::ConnectionType type)
    {
        QObject::connect(
            source, &ChatChannelsHandlerNotifier::messagePosted, context,
            [line](int type, const QString &name, const QString &text, const QString &label) {
                line(QString::number(type) + QLatin1Char(' ') + label + QLatin1Char(' ') + name
                     + QLatin1Char(':') + text);
            },
            type);
        for (auto signal : {&ChatChannelsHandlerNotifier::joinedChannel,
                            &ChatChannelsHandlerNotifier::changedChannel,
                            &ChatChannelsHandlerNotifier::leftChannel,
                            &ChatChannelsHandlerNotifier::alreadyOnChannel}) {
            QObject::connect(
                source, signal, context,
                [line](const QString &label) { line(QLatin1String("channel ") + label); }, type);
        }
        QObject::connect(
            source, &ChatChannelsHandlerNotifier::notOnChannel, context,
            [line] { line(QStringLiteral("not on channel")); }, type);
    }

    WorldChatHandler *m_chat;
    ChatChannelsHandler *m_channels;
    QObject m_context;
    WorldChatHandlerNotifier m_chatForm;
    ChatChannelsHandlerNotifier m_channelsForm;
    LineTracker m_chatLines{"chat"};
    LineTracker m_channelLines{"channels"};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    // Every name request is answered at once, except the silent sender's.
    FuzzChat::nameResolver().setSilent(s_silentGuid);
    chatThread();
    return 0;
}

// Flags: bit 0 builds every log line, bit 1 speaks build 12340 (else 8606), bit 2 reads the
// Russian game data (else English).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput::Records input = FuzzInput::decodeRecords(data, size);
    const bool wotlk = input.flags & 0x02;
    if (!FuzzChat::prepareInput(input.flags))
        std::abort();
    {
        FuzzLogScope log(input.flags & 0x01);
        WorldConnectionRig rig(wotlk);
        ChatThreadRig chat(rig.socket());
        FuzzInput::Record previous{0, QByteArray()};
        for (const FuzzInput::Record &record : input.records) {
            const int selector = record.selector % Count;
            const uint firstByte = record.body.isEmpty() ? 0u : uint(quint8(record.body.at(0)));
            switch (selector) {
            case Burst:
                for (uint i = 0; i <= firstByte; ++i)
                    rig.feed(opcodes[previous.selector], previous.body);
                break;
            case EnableBroadcast:
            case DisableBroadcast:
                chat.listen(selector == EnableBroadcast);
                break;
            case Stop:
                chat.stop();
                break;
            case Start:
                chat.start();
                break;
            case JoinDefaultChannels: {
                QByteArray zone = record.body.left(4);
                zone.append(4 - zone.size(), '\0');
                chat.joinDefaultChannels(qFromLittleEndian<quint32>(zone.constData()));
                break;
            }
            case ChooseCharacter:
                chat.choose(quint8(firstByte));
                break;
            default:
                rig.feed(opcodes[selector], record.body);
                previous = {quint8(selector), record.body};
                break;
            }
        }
        chat.finish();
    }
    FuzzEnvironment::drainPostedEvents();
    FuzzChat::finishInput();
    return 0;
}
