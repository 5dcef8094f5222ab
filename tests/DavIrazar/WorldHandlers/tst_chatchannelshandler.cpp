/*
 * Tests ChatChannelsHandler working together with WorldChatHandler. A rig wires both handlers onto
 * one world socket and one worker thread, and it records their signals as strings ("joined:1. A")
 * and as ChannelLine entries. Some tests feed server frames straight into the rig's own socket.
 * Others sign in to a fake world server and check the packets it receives. The joined list is read
 * by position from 1 until the first empty name. QueuingHold hooks QObject construction so that a
 * thread can be paused in the middle of Qt's queuing of a signal, which lets a test destroy the
 * handlers at that moment.
 */
#include "ChatChannelsHandler.h"
#include "Opcode.h"
#include "ProtocolSeeds.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldChatHandler.h"
#include "WorldSocket335.h"
#include "support/ChatTestSupport.h"
#include "support/DeleteHere.h"
#include "support/FakeBytes.h"
#include "support/LogSpy.h"
#include "support/SignedInWorld.h"
#include "support/StandInNameResolver.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QSemaphore>

#include <memory>
#include <thread>

// Qt's table of hooks for tools (QtCore/private/qhooks_p.h, a stable interface checked by its
// version): the function at AddQObject is called by every QObject's constructor.
extern quintptr Q_CORE_EXPORT qtHookData[];

using ChatTestSupport::settle;

namespace {

// One messagePosted emission: the chat type, the sender's name, the converted text and the channel
// label such as "1. General".
struct ChannelLine
{
    int type;
    QString name;
    QString text;
    QString label;
};

// A chat handler and a channels handler sharing the chat thread, wired as a world session wires
// them, on a world socket that is either fed server frames by the test or signed in to a fake.
struct ChannelsRig
{
    // Set only when no socket is passed in. It is declared before socket, so it is already built
    // when socket's initializer reads ownSocket.get().
    std::unique_ptr<WorldSocket> ownSocket;
    WorldSocket *socket;
    // Counts name lookups for senders that are not cached; channelMessages compares requestCount()
    // against the expected number.
    StandInNameResolver resolver{sharedServerData()};
    // The context of every connection below. The handlers emit from the chat thread, so Qt queues
    // these lambdas to the thread that built the rig.
    QObject listener;
    QStringList events;
    QList<ChannelLine> lines;
    std::unique_ptr<WorldChatHandler> chat;
    std::unique_ptr<ChatChannelsHandler> channels;

    explicit ChannelsRig(WorldSocket *worldSocket = nullptr)
        : ownSocket(worldSocket ? nullptr : std::make_unique<WorldSocket335>(ProtocolSeeds()))
        , socket(worldSocket ? worldSocket : ownSocket.get())
        , chat(std::make_unique<WorldChatHandler>())
        , channels(std::make_unique<ChatChannelsHandler>())
    {
        chat->setServerData(sharedServerData());
        chat->setSocket<WorldSocket>(socket);
        chat->enableThreading();
        channels->setServerData(sharedServerData());
        channels->setSocket<WorldSocket>(socket);
        // The channels handler runs in the chat handler's worker thread, so one thread serves both
        // handlers; the destructor's order depends on this.
        channels->enableThreading(chat->workerThread());
        // Channel messages reach the channels handler through the chat handler; channelMessages
        // checks that the chat handler posts no line of its own for them.
        channels->takeChannelMessagesFrom(chat.get());

        ChatChannelsHandler *h = channels.get();
        // Returns a slot that records "kind:label", for example "joined:1. Trade" for a
        // joinedChannel with that label.
        auto note = [this](const char *what) {
            return [this, what](const QString &label) {
                events.append(QLatin1String(what) + QLatin1Char(':') + label);
            };
        };
        QObject::connect(h, &ChatChannelsHandlerNotifier::joinedChannel, &listener, note("joined"));
        QObject::connect(h, &ChatChannelsHandlerNotifier::changedChannel, &listener,
                         note("changed"));
        QObject::connect(h, &ChatChannelsHandlerNotifier::leftChannel, &listener, note("left"));
        QObject::connect(h, &ChatChannelsHandlerNotifier::alreadyOnChannel, &listener,
                         note("already"));
        QObject::connect(h, &ChatChannelsHandlerNotifier::notOnChannel, &listener,
                         [this] { events.append(QStringLiteral("notOnChannel")); });
        QObject::connect(h, &ChatChannelsHandler::joinedDefaultChannels, &listener,
                         [this] { events.append(QStringLiteral("defaultsRequested")); });
        QObject::connect(
            h, &ChatChannelsHandlerNotifier::messagePosted, &listener,
            [this](int type, const QString &name, const QString &text, const QString &label) {
                lines.append({type, name, text, label});
            });
        QObject::connect(chat.get(), &WorldChatHandlerNotifier::messagePosted, &listener,
                         [this](int, const QString &, const QString &text) {
                             events.append(QStringLiteral("chat line:") + text);
                         });
        start();
    }
    ~ChannelsRig()
    {
        // Channels first: it lives in the chat handler's thread, which ends with the chat handler.
        deleteHere(channels.release());
        deleteHere(chat.release());
    }

    void start()
    {
        // BlockingQueuedConnection returns only after startHandle has run in each handler's
        // thread. Calling start() again restarts both handlers, which empties the joined list (see
        // restartForgetsChannels).
        QMetaObject::invokeMethod(chat.get(), &HandlerOrNotifier::startHandle,
                                  Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(channels.get(), &HandlerOrNotifier::startHandle,
                                  Qt::BlockingQueuedConnection);
    }

    void feed(const FakeWorldPacket &packet)
    {
        socket->feed(ChatTestSupport::serverFrame(packet.opcode, packet.body));
        // settle returns once the channels handler has dealt with what the frame caused, so the
        // events and lines can be checked straight after feed().
        settle(channels.get());
    }

    void joinDefaultChannels(uint zone)
    {
        ChatChannelsHandler *h = channels.get();
        // The functor is queued to the handler's thread and not waited for; callers wait on the
        // fake's packets or call settle themselves.
        QMetaObject::invokeMethod(h, [h, zone] { h->joinToDefaultChannels(zone); });
    }

    QStringList joinedNames() const
    {
        QStringList names;
        // Positions start at 1, and position 0 gives an empty name. The loop stops at the first
        // empty name, so with three channels it asks for positions 1 to 4.
        for (int position = 1;; ++position) {
            const QString name = channels->joinedChannelNameByIndex(position);
            if (name.isEmpty())
                return names;
            names.append(name);
        }
    }
};

QByteArray joinBody(quint32 id, const QString &name)
{
    // A join body: a u32 channel id, two zero bytes, the NUL-terminated name and a final zero
    // byte; user joins carry id 0.
    return FakeByteWriter().u32(id).u8(0).u8(0).cstring(name).u8(0).data();
}

QByteArray leaveBody(const QString &name)
{
    // A leave body: a zero u32 followed by the NUL-terminated name.
    return FakeByteWriter().u32(0).cstring(name).data();
}

FakeWorldPacket channelMessage(const QString &channel, quint64 sender, const QString &text,
                               const QString &gmName = QString(), bool gm = false)
{
    FakeChatMessage message;
    message.type = 17;
    message.sender = sender;
    message.channel = channel;
    message.text = text;
    message.gmSenderName = gmName;
    // With gm set, the GM packet builder is used, which carries gmSenderName; the sender's name
    // then comes from the packet and not from a lookup.
    return gm ? FakeWorldPackets::gmMessageChat(message) : FakeWorldPackets::messageChat(message);
}

// init() caches this GUID's name before every test, so its messages need no lookup; 32 and 33 are
// not cached.
const quint64 kSender = 31;

// Holds the thread that emits a signal in the middle of Qt's queuing of it to a receiver of
// another thread: Qt has taken its reference to the link's slot object and let go of its lock,
// and is copying the arguments. The copy of a QObject argument (a packet) is the first QObject
// that thread makes after armThisThread(), which a direct link of the sender's calls when it comes
// before the queued one. The hook is Qt's own for tools, called by every QObject's constructor.
class QueuingHold
{
public:
    QueuingHold()
    {
        // Only one hold can exist at a time: objectAdded reaches it through this static pointer.
        s_current = this;
        m_previous = qtHookData[AddQObject];
        qtHookData[AddQObject] = reinterpret_cast<quintptr>(&QueuingHold::objectAdded);
    }
    // Releases any thread still held before the previous hook is restored, so a failed test cannot
    // leave that thread blocked.
    ~QueuingHold()
    {
        letGo();
        qtHookData[AddQObject] = m_previous;
        s_current = nullptr;
    }
    QueuingHold(const QueuingHold &) = delete;
    QueuingHold &operator=(const QueuingHold &) = delete;

    // Entry HookDataSize holds the number of hooks in the table, so the hook at index 3 exists
    // only when that number is above 3.
    static bool isAvailable() { return qtHookData[HookDataSize] > AddQObject; }
    // thread_local: only the thread that calls this can be held, so QObjects built by the test's
    // own thread are never stopped.
    static void armThisThread() { t_armed = true; }
    bool waitUntilHeld() { return m_held.tryAcquire(1, TestWaits::scaled(10000)); }
    void letGo() { m_go.release(); }

private:
    // QHooks::HookIndex.
    static constexpr int HookDataSize = 1;
    static constexpr int AddQObject = 3;

    // Disarms first, so only the first QObject made after arming holds the thread. It then signals
    // the test that the thread is held and waits for letGo(), for at most the scaled 10 seconds.
    static void objectAdded(QObject *)
    {
        if (!t_armed || !s_current)
            return;
        t_armed = false;
        s_current->m_held.release();
        s_current->m_go.tryAcquire(1, TestWaits::scaled(10000));
    }

    static inline QueuingHold *s_current = nullptr;
    static inline thread_local bool t_armed = false;
    quintptr m_previous = 0;
    QSemaphore m_held;
    QSemaphore m_go;
};

} // namespace

class TestChatChannelsHandler : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void defaultJoins_data();
    void defaultJoins();
    void defaultJoinsWithoutGameData();
    void notices_data();
    void notices();
    void channelMessages_data();
    void channelMessages();
    void userJoinAndLeave();
    void restartForgetsChannels();
    void readerDoesNotWaitForPostedLines();
    void stoppedHandlersSendNothing();
    void handlersGoWhileANoticeIsQueuedToThem();
};

// Every test starts with an empty name cache that holds only kSender, so lookup counts and names
// do not carry over between tests.
void TestChatChannelsHandler::init()
{
    sharedServerData()->clearCache();
    StandInNameResolver::prefill(sharedServerData(), {{kSender, QStringLiteral("Thrall")}});
}

void TestChatChannelsHandler::defaultJoins_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<uint>("zone");
    QTest::addColumn<QStringList>("names");

    const QList<quint32> ids = {1, 2, 22, 25, 26};
    QTest::newRow("12340 en_US Elwynn Forest")
        << 12340 << "en_US" << 12u
        << QStringList{"General - Elwynn Forest", "Trade - Elwynn Forest",
                       "LocalDefense - Elwynn Forest", "GuildRecruitment - Elwynn Forest",
                       "LookingForGroup"};
    QTest::newRow("12340 ru_RU Elwynn Forest")
        << 12340 << "ru_RU" << 12u
        << QStringList{"Общий: Элвиннский лес", "Торговля: Элвиннский лес",
                       "Оборона: Элвиннский лес", "Гильдии: Элвиннский лес", "Поиск спутников"};
    QTest::newRow("8606 en_US Durotar")
        << 8606 << "en_US" << 14u
        << QStringList{"General - Durotar", "Trade - Durotar", "LocalDefense - Durotar",
                       "GuildRecruitment - Durotar", "LookingForGroup"};
    // An unknown zone still yields all five channels, but the zone part of each name is empty,
    // which leaves the trailing separator.
    QTest::newRow("unknown zone") << 12340 << "en_US" << 999999u
                                  << QStringList{"General - ", "Trade - ", "LocalDefense - ",
                                                 "GuildRecruitment - ", "LookingForGroup"};
}

void TestChatChannelsHandler::defaultJoins()
{
    QFETCH(int, build);
    QFETCH(QString, locale);
    QFETCH(uint, zone);
    QFETCH(QStringList, names);
    // Each name goes out with the id at the same index, so the five bodies must match in order.
    const QList<quint32> ids = {1, 2, 22, 25, 26};

    // The default channel names come from this game data; without it no default join is sent (see
    // defaultJoinsWithoutGameData).
    ShippedGameData data(build, locale);
    QVERIFY(data.isOpen());
    SignedInWorld world(build);
    QVERIFY(world.signIn());
    ChannelsRig rig(world.socket());

    rig.joinDefaultChannels(zone);
    QVERIFY(world.fake().waitForPackets(Opcode::CMSG_JOIN_CHANNEL, 5));
    const QList<FakeWorldPacket> sent = world.fake().receivedPackets(Opcode::CMSG_JOIN_CHANNEL);
    QCOMPARE(sent.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(sent.at(i).body, joinBody(ids.at(i), names.at(i)));

    // The fake confirms each join with the channel's id: the list follows in the same order.
    QStringList expected{QStringLiteral("defaultsRequested")};
    for (int i = 0; i < 5; ++i)
        expected.append(QStringLiteral("joined:") + QString::number(i + 1) + QStringLiteral(". ")
                        + names.at(i));
    QTRY_COMPARE_WITH_TIMEOUT(rig.events, expected, TestWaits::scaled(5000));
    QCOMPARE(rig.joinedNames(), names);
    // Positions 0 and 6 fall outside the five listed channels and both give an empty name.
    QCOMPARE(rig.channels->joinedChannelNameByIndex(0), QString());
    QCOMPARE(rig.channels->joinedChannelNameByIndex(6), QString());

    // Asked again for the same zone, every name is listed: nothing goes out, and each request
    // is answered on the client.
    rig.events.clear();
    rig.joinDefaultChannels(zone);
    // The count of 5 is already reached, so this returns at once; settle then waits for the second
    // request to be handled before the checks.
    QVERIFY(world.fake().waitForPackets(Opcode::CMSG_JOIN_CHANNEL, 5));
    settle(rig.channels.get());
    // The events were cleared, so one "defaultsRequested" here means the signal is emitted again
    // even though nothing is sent.
    QCOMPARE(rig.events.count(QStringLiteral("defaultsRequested")), 1);
    QCOMPARE(rig.events.filter(QStringLiteral("already:")).size(), 5);
    QCOMPARE(world.fake().receivedPackets(Opcode::CMSG_JOIN_CHANNEL).size(), 5);
}

void TestChatChannelsHandler::defaultJoinsWithoutGameData()
{
    SignedInWorld world(12340);
    QVERIFY(world.signIn());
    LogSpy log;
    ChannelsRig rig(world.socket());
    rig.joinDefaultChannels(12);
    // A user join queued behind shows that nothing went out before it.
    rig.channels->sendJoinChannelLater(QStringLiteral("Mine"));
    // The first join that arrives is the user's id-0 join. Since it was queued after the defaults,
    // no default join was sent ahead of it.
    QVERIFY(world.fake().waitForPackets(Opcode::CMSG_JOIN_CHANNEL));
    QCOMPARE(world.fake().receivedPackets(Opcode::CMSG_JOIN_CHANNEL).at(0).body,
             joinBody(0, QStringLiteral("Mine")));
    QCOMPARE(rig.events.value(0), QStringLiteral("defaultsRequested"));
    QVERIFY(log.contains(LogCat::Default, QStringLiteral("Can't retrive DBC information"),
                         QtCriticalMsg));
}

void TestChatChannelsHandler::notices_data()
{
    QTest::addColumn<QList<FakeWorldPacket>>("notices");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("joined");

    using P = FakeWorldPackets;
    const QString general = QStringLiteral("General - Elwynn Forest");
    QTest::newRow("join") << QList<FakeWorldPacket>{P::youJoined(general, 1)}
                          << QStringList{"joined:1. General - Elwynn Forest"}
                          << QStringList{general};
    // A second join with the same non-zero id replaces the entry at its position and reports
    // "changed" instead of "joined".
    QTest::newRow("default channel renamed")
        << QList<FakeWorldPacket>{P::youJoined(general, 1),
                                  P::youJoined(QStringLiteral("General - Durotar"), 1)}
        << QStringList{"joined:1. General - Elwynn Forest", "changed:1. General - Durotar"}
        << QStringList{"General - Durotar"};
    // With id 0 nothing is matched, so the same name is listed twice, at positions 1 and 2.
    QTest::newRow("id 0 always appends")
        << QList<FakeWorldPacket>{P::youJoined("mine", 0), P::youJoined("mine", 0)}
        << QStringList{"joined:1. mine", "joined:2. mine"} << QStringList{"mine", "mine"};
    // Leaving B at position 2 moves C up to 2, so the next join D takes position 3.
    QTest::newRow("leave moves later channels up")
        << QList<FakeWorldPacket>{P::youJoined("A", 0), P::youJoined("B", 0), P::youJoined("C", 0),
                                  P::youLeft("B"), P::youJoined("D", 0)}
        << QStringList{"joined:1. A", "joined:2. B", "joined:3. C", "left:2. B", "joined:3. D"}
        << QStringList{"A", "C", "D"};
    QTest::newRow("leave of an unlisted channel")
        << QList<FakeWorldPacket>{P::youJoined("A", 0), P::youLeft("X")}
        << QStringList{"joined:1. A"} << QStringList{"A"};
    QTest::newRow("not on channel") << QList<FakeWorldPacket>{P::notMember("A")}
                                    << QStringList{"notOnChannel"} << QStringList();
    // Only the youJoined notice changes the list or produces an event; the player notices and the
    // other notice kinds listed here produce nothing.
    QTest::newRow("others ignored")
        << QList<FakeWorldPacket>{P::youJoined("A", 0),
                                  P::playerJoined("A", 9),
                                  P::playerLeft("A", 9),
                                  P::channelNotify(4, "A"),
                                  P::channelNotify(6, "A"),
                                  P::channelNotify(P::PlayerAlreadyMember, "A"),
                                  P::channelNotify(0xFF, "A")}
        << QStringList{"joined:1. A"} << QStringList{"A"};
    // This notice has no id, yet it is still listed as a join at position 1.
    QTest::newRow("join cut before its id") << QList<FakeWorldPacket>{P::channelNotify(2, "A")}
                                            << QStringList{"joined:1. A"} << QStringList{"A"};
}

void TestChatChannelsHandler::notices()
{
    QFETCH(QList<FakeWorldPacket>, notices);
    QFETCH(QStringList, events);
    QFETCH(QStringList, joined);
    LogSpy log;
    ChannelsRig rig;
    for (const FakeWorldPacket &notice : notices)
        rig.feed(notice);
    QCOMPARE(rig.events, events);
    QCOMPARE(rig.joinedNames(), joined);
    // Each "notOnChannel" event must come with exactly one critical log line.
    QCOMPARE(log.count(LogCat::Default, QStringLiteral("Not on channel while trying to write"),
                       QtCriticalMsg),
             events.count(QStringLiteral("notOnChannel")));
}

void TestChatChannelsHandler::channelMessages_data()
{
    QTest::addColumn<FakeWorldPacket>("message");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lookups");
    QTest::addColumn<QString>("critical");

    const QString hi = QStringLiteral("hi");
    // Channels with a non-zero id are shown by the part before " - " or ":"; id-0 channels keep
    // their whole name. The number is the join order in channelMessages: "Общий: Дун Морог" is
    // joined third, so its label is "3. Общий".
    QTest::newRow("default channel shows its short name")
        << channelMessage("General - Elwynn Forest", kSender, hi) << "1. General"
        << "Thrall" << hi << 0 << QString();
    QTest::newRow("custom channel keeps its whole name")
        << channelMessage("my - chan", kSender, hi) << "2. my - chan"
        << "Thrall" << hi << 0 << QString();
    QTest::newRow("Russian default channel")
        << channelMessage("Общий: Дун Морог", kSender, hi) << "3. Общий"
        << "Thrall" << hi << 0 << QString();
    QTest::newRow("default channel without a separator")
        << channelMessage("LookingForGroup", kSender, hi) << "4. LookingForGroup"
        << "Thrall" << hi << 0 << QString();
    // GUID 32 is not cached, so it is looked up once, and the line carries the resolver's default
    // name for it.
    QTest::newRow("uncached sender")
        << channelMessage("my - chan", 32, hi) << "2. my - chan"
        << StandInNameResolver::defaultName(32) << hi << 1 << QString();
    QTest::newRow("gm names its sender")
        << channelMessage("my - chan", 32, hi, "Overseer", true) << "2. my - chan"
        << "Overseer" << hi << 0 << QString();
    QTest::newRow("creature guid")
        << channelMessage("my - chan", Q_UINT64_C(0xF130000000000001), hi) << "2. my - chan"
        << QString() << hi << 0 << QString();
    // The color code becomes a font tag, and the angle brackets in the text are escaped as
    // entities.
    QTest::newRow("text escaped and converted")
        << channelMessage("my - chan", kSender, "|cFF00FF00<go>|r") << "2. my - chan"
        << "Thrall"
        << "<font color=\"#FF00FF00\">&lt;go&gt;</font>" << 0 << QString();
    QTest::newRow("channel not joined")
        << channelMessage("Trade - Durotar", kSender, hi) << QString() << QString() << QString()
        << 0 << "Trying to receive messege from not joined channel: Trade - Durotar";
    QTest::newRow("empty channel name")
        << channelMessage(QString(), kSender, hi) << QString() << QString() << QString() << 0
        << "Received empty channel name!?";
    // The sender is named before the channel is checked.
    QTest::newRow("channel not joined, sender still looked up")
        << channelMessage("Trade - Durotar", 33, hi) << QString() << QString() << QString() << 1
        << "Trying to receive messege from not joined channel: Trade - Durotar";
    FakeWorldPacket cut = channelMessage("my - chan", kSender, hi);
    // Cutting the body to 17 bytes leaves no channel name, which is treated the same as an empty
    // name.
    cut.body.truncate(17);
    QTest::newRow("cut before the channel name")
        << cut << QString() << QString() << QString() << 0 << "Received empty channel name!?";
}

void TestChatChannelsHandler::channelMessages()
{
    QFETCH(FakeWorldPacket, message);
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, lookups);
    QFETCH(QString, critical);

    ChannelsRig rig;
    // Positions 1 to 5 follow this join order. The LogSpy is made afterwards, so the logs of these
    // joins are not counted.
    rig.feed(FakeWorldPackets::youJoined(QStringLiteral("General - Elwynn Forest"), 1));
    rig.feed(FakeWorldPackets::youJoined(QStringLiteral("my - chan"), 0));
    rig.feed(FakeWorldPackets::youJoined(QStringLiteral("Общий: Дун Морог"), 2));
    rig.feed(FakeWorldPackets::youJoined(QStringLiteral("LookingForGroup"), 26));
    rig.feed(FakeWorldPackets::youJoined(QStringLiteral("Trade - Elwynn Forest"), 3));
    LogSpy log;
    rig.feed(message);

    if (label.isEmpty()) {
        QVERIFY(rig.lines.isEmpty());
        QCOMPARE(log.count(LogCat::Handlers, critical, QtCriticalMsg), 1);
    } else {
        QCOMPARE(rig.lines.size(), 1);
        QCOMPARE(rig.lines.at(0).type, int(WorldChatHandler::Channel));
        QCOMPARE(rig.lines.at(0).label, label);
        QCOMPARE(rig.lines.at(0).name, name);
        QCOMPARE(rig.lines.at(0).text, text);
        QVERIFY(log.messages(LogCat::Handlers, QtCriticalMsg).isEmpty());
    }
    // Must hold in both branches: a dropped line can still have cost a lookup.
    QCOMPARE(rig.resolver.requestCount(), lookups);
    // The chat handler posts nothing of its own for a channel message.
    QVERIFY(rig.events.filter(QStringLiteral("chat line:")).isEmpty());
}

void TestChatChannelsHandler::userJoinAndLeave()
{
    SignedInWorld world(12340);
    QVERIFY(world.signIn());
    ChannelsRig rig(world.socket());
    FakeWorldServer &fake = world.fake();

    // A user join is sent with id 0, and the fake's confirmation lists it at position 1.
    rig.channels->sendJoinChannelLater(QStringLiteral("Trade"));
    QVERIFY(fake.waitForPackets(Opcode::CMSG_JOIN_CHANNEL));
    QCOMPARE(fake.receivedPackets(Opcode::CMSG_JOIN_CHANNEL).at(0).body,
             joinBody(0, QStringLiteral("Trade")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.events, QStringList{QStringLiteral("joined:1. Trade")},
                              TestWaits::scaled(5000));

    // Chat in the joined channel comes back through both handlers.
    rig.chat->sendChatMessageLater(WorldChatHandler::Channel, QStringLiteral("wts"),
                                   QStringLiteral("Trade"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.lines.size(), 1, TestWaits::scaled(5000));
    QCOMPARE(rig.lines.at(0).label, QStringLiteral("1. Trade"));
    QCOMPARE(rig.lines.at(0).text, QStringLiteral("wts"));

    // A second join of a listed name is refused on the client: the next packet is the leave.
    rig.channels->sendJoinChannelLater(QStringLiteral("Trade"));
    rig.channels->sendLeaveChannelLater(QStringLiteral("Trade"));
    QVERIFY(fake.waitForPackets(Opcode::CMSG_LEAVE_CHANNEL));
    QCOMPARE(fake.receivedPackets(Opcode::CMSG_JOIN_CHANNEL).size(), 1);
    QCOMPARE(fake.receivedPackets(Opcode::CMSG_LEAVE_CHANNEL).at(0).body,
             leaveBody(QStringLiteral("Trade")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.events.size(), 3, TestWaits::scaled(5000));
    QCOMPARE(rig.events.at(1), QStringLiteral("already:Trade"));
    QCOMPARE(rig.events.at(2), QStringLiteral("left:1. Trade"));
    QCOMPARE(rig.joinedNames(), QStringList());

    // A leave of an unlisted channel is sent all the same; the server says we are not in it.
    rig.channels->sendLeaveChannelLater(QStringLiteral("Nowhere"));
    QVERIFY(fake.waitForPackets(Opcode::CMSG_LEAVE_CHANNEL, 2));
    QCOMPARE(fake.receivedPackets(Opcode::CMSG_LEAVE_CHANNEL).at(1).body,
             leaveBody(QStringLiteral("Nowhere")));
    // The fake answers the unknown leave with a not-member notice, which becomes the fourth event.
    QTRY_COMPARE_WITH_TIMEOUT(rig.events.value(3), QStringLiteral("notOnChannel"),
                              TestWaits::scaled(5000));
    QVERIFY(fake.protocolErrors().isEmpty());
}

void TestChatChannelsHandler::restartForgetsChannels()
{
    ChannelsRig rig;
    rig.feed(FakeWorldPackets::youJoined(QStringLiteral("A"), 0));
    QCOMPARE(rig.joinedNames(), QStringList{QStringLiteral("A")});
    // start() runs startHandle again, which empties the joined list; a message on "A" is then
    // rejected as coming from a channel not joined.
    rig.start();
    QCOMPARE(rig.joinedNames(), QStringList());
    LogSpy log;
    rig.feed(channelMessage(QStringLiteral("A"), kSender, QStringLiteral("hi")));
    QVERIFY(rig.lines.isEmpty());
    QVERIFY(log.contains(LogCat::Handlers,
                         QStringLiteral("Trying to receive messege from not joined channel: A")));
}

void TestChatChannelsHandler::readerDoesNotWaitForPostedLines()
{
    ChannelsRig rig;
    QSemaphore emitted;
    QSemaphore proceed;
    QObject context;
    // Holds the chat thread inside the emission, as a slow listener in that thread would.
    QObject::connect(
        rig.channels.get(), &ChatChannelsHandlerNotifier::joinedChannel, &context,
        [&](const QString &) {
            emitted.release();
            proceed.tryAcquire(1, TestWaits::scaled(10000));
        },
        Qt::DirectConnection);
    rig.socket->feed(ChatTestSupport::serverFrame(
        Opcode::SMSG_CHANNEL_NOTIFY, FakeWorldPackets::youJoined(QStringLiteral("A"), 0).body));
    QVERIFY(emitted.tryAcquire(1, TestWaits::scaled(10000)));

    // Another thread reads the list while the emission is still running.
    QString name;
    QSemaphore read;
    std::thread reader([&] {
        name = rig.channels->joinedChannelNameByIndex(1);
        read.release();
    });
    // Tried while the emission is still held. If reading the list had to wait for the emission to
    // end, this would time out and the test would fail.
    const bool readWhileEmitting = read.tryAcquire(1, TestWaits::scaled(10000));
    proceed.release();
    reader.join();
    QVERIFY(readWhileEmitting);
    QCOMPARE(name, QStringLiteral("A"));
}

void TestChatChannelsHandler::stoppedHandlersSendNothing()
{
    // The world session deletes its socket once the stay has ended; a send, a join or the
    // default channels queued before the stop may still reach the handlers after that.
    ShippedGameData data(12340, QStringLiteral("en_US"));
    QVERIFY(data.isOpen());
    LogSpy log;
    ChannelsRig rig;
    // Both handlers are stopped and the stop is settled before the socket is deleted, so the
    // requests below arrive at handlers that are already stopped.
    rig.channels->stopHandleSuccessLater();
    rig.chat->stopHandleSuccessLater();
    settle(rig.channels.get());
    rig.ownSocket.reset();

    rig.chat->sendChatMessageLater(WorldChatHandler::Say, QStringLiteral("hello"), QString());
    rig.channels->sendJoinChannelLater(QStringLiteral("mine"));
    rig.channels->sendLeaveChannelLater(QStringLiteral("mine"));
    rig.joinDefaultChannels(12);
    settle(rig.channels.get());
    QCOMPARE(log.count(QStringLiteral("chat"), QStringLiteral("Sended:")), 0);
    QCOMPARE(log.count(QStringLiteral("handlers"), QStringLiteral("Send join channel")), 0);
    // One "Not running" for each of the four requests: the say, the join, the leave and the
    // default channels.
    QCOMPARE(log.count(QStringLiteral("handlers"), QStringLiteral("Not running")), 4);
    QVERIFY(!rig.events.contains(QStringLiteral("defaultsRequested")));
}

void TestChatChannelsHandler::handlersGoWhileANoticeIsQueuedToThem()
{
    // The socket's thread (played here by the test's own) queues a channel notice to the handler
    // while the handlers' owner ends them: the live connection of a signed-in world may hand on
    // an answer at any moment. Nothing of the link may be left behind: the leak check at the end
    // of the run finds what is.
    QVERIFY(QueuingHold::isAvailable());
    WorldSocket335 socket{ProtocolSeeds()};
    QObject marker;
    // Built before the rig, so the hook is in place before anything can be queued.
    QueuingHold hold;
    // Before the handler's link, which the rig's start makes.
    QObject::connect(
        &socket, &WorldSocket::recvChannelNotify, &marker, [] { QueuingHold::armThisThread(); },
        Qt::DirectConnection);
    auto rig = std::make_unique<ChannelsRig>(&socket);
    std::thread network([&socket] {
        socket.feed(ChatTestSupport::serverFrame(
            Opcode::SMSG_CHANNEL_NOTIFY, FakeWorldPackets::youJoined(QStringLiteral("A"), 0).body));
    });
    // Returns once the network thread is paused inside the queuing of the notice to the handler.
    const bool held = hold.waitUntilHeld();
    // The handlers are destroyed while the queuing is paused; only after that is the thread let go
    // to finish.
    rig.reset();
    hold.letGo();
    network.join();
    // Checked only after the join: a QVERIFY that failed earlier would return while the
    // std::thread was still joinable, and destroying a joinable std::thread ends the program.
    QVERIFY(held);
}

TIRALO_TEST_MAIN(TestChatChannelsHandler)
#include "tst_chatchannelshandler.moc"
