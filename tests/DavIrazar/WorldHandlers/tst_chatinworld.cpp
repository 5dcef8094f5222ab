#include "ChatChannelsHandler.h"
#include "ChatProcessorBackend.h"
#include "ChatProcessorFrontend.h"
#include "TwinMgr.h"
#include "WorldCharListHandler.h"
#include "WorldCharListHandlerNotifierModel.h"
#include "WorldChatHandler.h"
#include "WorldIngameHandler.h"
#include "support/ChatTestSupport.h"
#include "support/FakeBytes.h"
#include "support/FakeWorldServer.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/WorldLoginFixture.h"
#include "support/WorldSessionHarness.h"

namespace {

using Id = WorldSessionStandIn;

const quint64 kJaina = 0x4242;
// The fixture's third character: a night elf in Elwynn Forest (zone 12).
const int kTyrande = 2;
const QString kTyrandeName = QStringLiteral("Tyrande");
const QStringList kElwynnChannels = {"General - Elwynn Forest", "Trade - Elwynn Forest",
                                     "LocalDefense - Elwynn Forest",
                                     "GuildRecruitment - Elwynn Forest", "LookingForGroup"};
const QList<quint32> kDefaultIds = {1, 2, 22, 25, 26};

// What the chat form shows: the lines and channel events its notifiers re-emit.
struct ChatForm
{
    WorldChatHandlerNotifier chat;
    ChatChannelsHandlerNotifier channels;
    QObject listener;
    QStringList lines;
    QStringList channelEvents;

    ChatForm()
    {
        QObject::connect(&chat, &WorldChatHandlerNotifier::messagePosted, &listener,
                         [this](int type, const QString &name, const QString &text) {
                             lines.append(QString::number(type) + QLatin1Char(' ') + name
                                          + QStringLiteral(": ") + text);
                         });
        QObject::connect(
            &channels, &ChatChannelsHandlerNotifier::messagePosted, &listener,
            [this](int type, const QString &name, const QString &text, const QString &label) {
                lines.append(QString::number(type) + QLatin1Char(' ') + label + QLatin1Char(' ')
                             + name + QStringLiteral(": ") + text);
            });
        QObject::connect(&channels, &ChatChannelsHandlerNotifier::joinedChannel, &listener,
                         [this](const QString &label) { channelEvents.append(label); });
    }

    // As the chat form does once it has loaded: attach and take what was kept meanwhile.
    void open(WorldChatHandler *chatHandler, ChatChannelsHandler *channelsHandler)
    {
        chat.setHandler(chatHandler);
        channels.setHandler(channelsHandler);
        chatHandler->enableBroadcastLater();
        channelsHandler->enableBroadcastLater();
    }
};

// The opcodes the fake received, in order.
QList<quint16> opcodes(const FakeWorldServer &server)
{
    QList<quint16> list;
    for (const FakeWorldPacket &packet : server.receivedPackets())
        list.append(packet.opcode);
    return list;
}

QByteArray joinBody(quint32 id, const QString &name)
{
    return FakeByteWriter().u32(id).u8(0).u8(0).cstring(name).u8(0).data();
}

} // namespace

// Chat in the world as the world session wires it, per build, against the fake world server:
// the zone's channels joined after the login, lines named through the real name cache, the
// input line sending to a numbered channel.
class TestChatInWorld : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wholeChat_data();
    void wholeChat();
};

void TestChatInWorld::initTestCase()
{
    TwinMgr::instance()->registerFrontend<ChatProcessorFrontend>(QStringLiteral("ChatProcessor"));
    TwinMgr::instance()->registerBackend<ChatProcessorBackend>(QStringLiteral("ChatProcessor"));
    WorldSessionHarness::startNetworkThread();
}

void TestChatInWorld::wholeChat_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    QTest::newRow("12340") << 12340;
}

void TestChatInWorld::wholeChat()
{
    QFETCH(int, build);
    WorldSessionHarness::clearNameCache();
    ShippedGameData data(build, QStringLiteral("en_US"));
    QVERIFY(data.isOpen());
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, build));
    FakeCharacter jaina;
    jaina.guid = kJaina;
    jaina.name = QStringLiteral("Jaina");
    server.addPlayer(jaina);
    server.setSayEcho(kJaina);
    server.setMotd({QStringLiteral("Welcome"), QStringLiteral("|cFFFF0000Be <nice>|r")});

    WorldSessionStandIn::Settings settings = WorldLoginFixture::settings(build, server);
    settings.chat = true;
    LogSpy log;
    WorldSessionHarness session(settings);
    QSignalSpy ended(&session, &WorldSessionHarness::sessionDeactivated);
    session.start();
    QCOMPARE(session.handlers().size(), 6);
    auto *chat = session.handler<WorldChatHandler>(Id::WorldChatHandlerId);
    auto *channels = session.handler<ChatChannelsHandler>(Id::ChatChannelsHandlerId);
    auto *ingame = session.handler<WorldIngameHandler>(Id::WorldIngameHandlerId);
    QVERIFY(chat && channels && ingame);
    QCOMPARE(session.handlers().at(3), chat);
    QCOMPARE(session.handlers().at(4), channels);

    WorldCharListHandlerNotifierModel characters;
    characters.setHandler(session.handler<WorldCharListHandler>(Id::WorldCharListHandlerId));
    QTRY_COMPARE_WITH_TIMEOUT(characters.charsModel().size(), 3, 10000);
    session.handler<WorldCharListHandler>(Id::WorldCharListHandlerId)
        ->chooseCharacterLater(kTyrande);

    // The zone's default channels, in order and under the game's names, then one zone update.
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedPackets(FakeOpcode::CMSG_ZONEUPDATE).size(), 1, 10000);
    const QList<FakeWorldPacket> joins = server.receivedPackets(FakeOpcode::CMSG_JOIN_CHANNEL);
    QCOMPARE(joins.size(), kElwynnChannels.size());
    for (int i = 0; i < joins.size(); ++i)
        QCOMPARE(joins.at(i).body, joinBody(kDefaultIds.at(i), kElwynnChannels.at(i)));
    const QList<quint16> sequence = opcodes(server);
    QVERIFY(sequence.lastIndexOf(FakeOpcode::CMSG_JOIN_CHANNEL)
            < sequence.indexOf(FakeOpcode::CMSG_ZONEUPDATE));

    // The chat form opens late: the message of the day and the joins were kept for it.
    ChatForm form;
    form.open(chat, channels);
    QTRY_COMPARE_WITH_TIMEOUT(form.channelEvents.size(), kElwynnChannels.size(), 10000);
    for (int i = 0; i < kElwynnChannels.size(); ++i)
        QCOMPARE(form.channelEvents.at(i), QString::number(i + 1) + ". " + kElwynnChannels.at(i));
    QTRY_COMPARE_WITH_TIMEOUT(form.lines.size(), 2, 10000);
    QCOMPARE(form.lines,
             (QStringList{"8 : Welcome", "8 : <font color=\"#FFFF0000\">Be &lt;nice&gt;</font>"}));

    // A say comes back from another player, named through the name cache by the server.
    chat->sendChatMessageLater(WorldChatHandler::Say, QStringLiteral("hello"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(form.lines.size(), 3, 10000);
    QCOMPARE(form.lines.at(2), QStringLiteral("1 Jaina: hello"));
    QCOMPARE(server.receivedPackets(FakeOpcode::CMSG_NAME_QUERY).size(), 1);
    // Sent in the night elf's language, Common.
    QCOMPARE(server.receivedPackets(FakeOpcode::CMSG_MESSAGECHAT).at(0).body.mid(4, 4),
             FakeByteWriter().u32(7).data());

    // The input line: "/1" picks the first channel, the line goes there and comes back.
    ChatProcessorFrontend input;
    QStringList switches;
    QObject::connect(&input, &ChatProcessorTwin::commandSwitchChatType, &form.listener,
                     [&switches](int type, const QString &to) {
                         switches.append(QString::number(type) + QLatin1Char(' ') + to);
                     });
    input.setChatHandler(chat);
    input.setChannelsHandler(channels);
    input.setInputString(QStringLiteral("/1 "));
    QTRY_COMPARE_WITH_TIMEOUT(switches, QStringList{"2 General - Elwynn Forest"}, 10000);
    input.setActiveMsgType(WorldChatHandler::Channel);
    input.setTo(kElwynnChannels.first());
    input.setInputString(QStringLiteral("hi all"));
    input.sendLater();
    QTRY_COMPARE_WITH_TIMEOUT(form.lines.size(), 4, 10000);
    QCOMPARE(form.lines.at(3), "2 1. General " + kTyrandeName + ": hi all");

    // Another zone later: the default channels are not joined again.
    QObject zoneListener;
    int zones = 0;
    QObject::connect(ingame, &WorldIngameHandler::receivedZoneId, &zoneListener,
                     [&zones] { ++zones; });
    server.push(FakeWorldPackets::initWorldStates(build, 1, 14));
    QTRY_COMPARE_WITH_TIMEOUT(zones, 1, 10000);
    // Anything the zone could have asked of the chat thread goes out before this say.
    chat->sendChatMessageLater(WorldChatHandler::Say, QStringLiteral("still here"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(form.lines.size(), 5, 10000);
    QCOMPARE(server.receivedPackets(FakeOpcode::CMSG_JOIN_CHANNEL).size(), kElwynnChannels.size());
    QCOMPARE(server.receivedPackets(FakeOpcode::CMSG_ZONEUPDATE).size(), 1);

    QVERIFY(server.protocolErrors().isEmpty());
    session.stopLater();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    for (HandlerOrNotifier *handler : session.handlers())
        QCOMPARE(handler->handleState(), HandlerOrNotifier::HandleSucceeded);
    QCOMPARE(log.count(QStringLiteral("default"), QStringLiteral("aborted by timeout")), 0);
}

TIRALO_TEST_MAIN(TestChatInWorld)
#include "tst_chatinworld.moc"
