#include "ChatChannelsHandler.h"
#include "ChatProcessorFrontend.h"
#include "Opcode.h"
#include "WorldChatHandler.h"
#include "WorldIngameHandler.h"
#include "support/BackendsGone.h"
#include "support/FakeBytes.h"
#include "support/FakeGameServers.h"
#include "support/FakeWorldPackets.h"
#include "support/GameSessionRun.h"
#include "support/LogSpy.h"
#include "support/ProgramCore.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <memory>

namespace {

constexpr quint16 CMSG_JOIN_CHANNEL = Opcode::CMSG_JOIN_CHANNEL;
constexpr quint16 CMSG_MESSAGECHAT = Opcode::CMSG_MESSAGECHAT;
constexpr quint16 CMSG_ZONEUPDATE = Opcode::CMSG_ZONEUPDATE;

const QStringList kElwynnChannels = {"General - Elwynn Forest", "Trade - Elwynn Forest",
                                     "LocalDefense - Elwynn Forest",
                                     "GuildRecruitment - Elwynn Forest", "LookingForGroup"};
const QList<quint32> kDefaultIds = {1, 2, 22, 25, 26};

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

// Chat in the world through the world session's own wiring, per build, signed in through the
// game session against the fake servers, with the game data opened by the database manager:
// the zone's channels joined once per stay after the login, lines named through the real name
// cache, the input line sending to a numbered channel.
class TestChatInWorld : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void wholeChat_data();
    void wholeChat();

private:
    std::unique_ptr<ProgramCore> m_program;
};

void TestChatInWorld::initTestCase()
{
    m_program = std::make_unique<ProgramCore>();
    QVERIFY(m_program->isValid());
}

void TestChatInWorld::cleanupTestCase()
{
    m_program.reset();
}

void TestChatInWorld::wholeChat_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::newRow("8606") << Expansion::BC;
    QTest::newRow("12340") << Expansion::WOTLK;
}

void TestChatInWorld::wholeChat()
{
    QFETCH(Expansion::Addon, build);
    FakeGameServers servers;
    servers.setUpStandardWorld();
    QVERIFY(servers.listen());
    FakeWorldServer &world = servers.world();
    LogSpy log;
    GameSessionRun run(&servers);
    run.start(build);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitForCharacters());
    const QList<QPointer<QObject>> handlers = run.worldHandlers();
    QCOMPARE(handlers.size(), 6);
    auto *ingame = qobject_cast<WorldIngameHandler *>(handlers.at(2));
    auto *chat = qobject_cast<WorldChatHandler *>(handlers.at(3));
    auto *channels = qobject_cast<ChatChannelsHandler *>(handlers.at(4));
    QVERIFY(ingame && chat && channels);
    run.chooseCharacter(0); // Tester, a human in Elwynn Forest
    QVERIFY(run.waitForWorld());

    // The zone's default channels, in order and under the game's names, then one zone update.
    QTRY_COMPARE_WITH_TIMEOUT(world.receivedPackets(CMSG_ZONEUPDATE).size(), 1,
                              TestWaits::scaled(10000));
    const QList<FakeWorldPacket> joins = world.receivedPackets(CMSG_JOIN_CHANNEL);
    QCOMPARE(joins.size(), kElwynnChannels.size());
    for (int i = 0; i < joins.size(); ++i)
        QCOMPARE(joins.at(i).body, joinBody(kDefaultIds.at(i), kElwynnChannels.at(i)));
    const QList<quint16> sequence = opcodes(world);
    QVERIFY(sequence.lastIndexOf(CMSG_JOIN_CHANNEL) < sequence.indexOf(CMSG_ZONEUPDATE));

    // The chat form opens late: the message of the day and the joins were kept for it.
    run.enableChatBroadcast();
    QVERIFY(run.waitForChannels(kElwynnChannels.size()));
    QVERIFY(run.waitForLine(QStringLiteral("chat: System : Nothing here is real.")));
    QStringList joined;
    QStringList system;
    for (const QString &line : run.lines()) {
        if (line.startsWith(QLatin1String("channel: joined ")))
            joined << line.mid(16);
        else if (line.startsWith(QLatin1String("chat: System")))
            system << line;
    }
    for (int i = 0; i < kElwynnChannels.size(); ++i)
        QCOMPARE(joined.at(i), QString::number(i + 1) + ". " + kElwynnChannels.at(i));
    QCOMPARE(system,
             (QStringList{"chat: System : Welcome to the fake realm.",
                          "chat: System : Nothing here is real."}));

    // A say comes back from another player, whom the client names by asking the server; it was
    // sent in the human's language, Common.
    run.sendChat(WorldChatHandler::Say, QStringLiteral("hello"));
    QVERIFY(run.waitForLine(QStringLiteral("chat: Say Echo: hello")));
    QCOMPARE(world.receivedPackets(CMSG_MESSAGECHAT).at(0).body.mid(4, 4),
             FakeByteWriter().u32(7).data());

    // The input line: "/1" picks the first channel, the line goes there and comes back.
    BackendsGone inputBackend;
    ChatProcessorFrontend input;
    inputBackend.watch({&input});
    QStringList switches;
    QObject context;
    QObject::connect(&input, &ChatProcessorTwin::commandSwitchChatType, &context,
                     [&switches](int type, const QString &to) {
                         switches.append(QString::number(type) + QLatin1Char(' ') + to);
                     });
    input.setChatHandler(chat);
    input.setChannelsHandler(channels);
    input.setInputString(QStringLiteral("/1 "));
    QTRY_COMPARE_WITH_TIMEOUT(switches, QStringList{"2 General - Elwynn Forest"},
                              TestWaits::scaled(10000));
    input.setActiveMsgType(WorldChatHandler::Channel);
    input.setTo(kElwynnChannels.first());
    input.setInputString(QStringLiteral("hi all"));
    input.sendLater();
    QVERIFY(run.waitForLine(QStringLiteral("chat: Channel [1. General] Tester: hi all")));

    // Another zone later: the stay's default channels are not joined again, and the zone update
    // that follows the joins is not sent again.
    int zones = 0;
    QObject::connect(ingame, &WorldIngameHandler::receivedZoneId, &context, [&zones] { ++zones; });
    world.push(FakeWorldPackets::initWorldStates(build, 1, 14));
    QTRY_COMPARE_WITH_TIMEOUT(zones, 1, TestWaits::scaled(10000));
    // Anything the zone could have asked of the chat thread goes out before this say.
    run.sendChat(WorldChatHandler::Say, QStringLiteral("still here"));
    QVERIFY(run.waitForLine(QStringLiteral("chat: Say Echo: still here")));
    QCOMPARE(world.receivedPackets(CMSG_JOIN_CHANNEL).size(), kElwynnChannels.size());
    QCOMPARE(world.receivedPackets(CMSG_ZONEUPDATE).size(), 1);

    QVERIFY(world.protocolErrors().isEmpty());
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QCOMPARE(log.count(QStringLiteral("default"), QStringLiteral("aborted by timeout")), 0);
}

TIRALO_TEST_MAIN(TestChatInWorld)
#include "tst_chatinworld.moc"
