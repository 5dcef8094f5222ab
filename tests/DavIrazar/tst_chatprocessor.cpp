#include "ChatProcessorBackend.h"
#include "ChatProcessorFrontend.h"
#include "Opcode.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "TwinMgr.h"
#include "WorldSocket.h"
#include "support/BackendsGone.h"
#include "support/ChatTestSupport.h"
#include "support/DeleteHere.h"
#include "support/FakeBytes.h"
#include "support/LogSpy.h"
#include "support/SignedInWorld.h"
#include "support/StandInNameResolver.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QSemaphore>
#include <QThread>

#include <memory>

using ChatTestSupport::settle;

namespace {

const QStringList kChannels = {"General - Elwynn Forest", "Trade - Elwynn Forest", "mine"};

// A chat input frontend, as the chat form holds one, whose every relayed signal is written down.
struct Input
{
    // Before the frontend: it waits once the frontend has gone.
    BackendsGone backends;
    ChatProcessorFrontend frontend;
    QObject listener;
    QStringList events;
    // The lines the backend said it recognised, as it took them.
    QStringList recognizedLines;

    Input()
    {
        ChatProcessorFrontend *f = &frontend;
        backends.watch({f});
        QObject::connect(f, &ChatProcessorTwin::commandRecognized, &listener,
                         [this](const QString &line) {
                             events.append(QStringLiteral("recognized"));
                             recognizedLines.append(line);
                         });
        QObject::connect(f, &ChatProcessorTwin::commandSwitchChatType, &listener,
                         [this](int type, const QString &to) {
                             events.append(QStringLiteral("switch ") + QString::number(type)
                                           + QLatin1Char(' ') + to);
                         });
        QObject::connect(f, &ChatProcessorTwin::commandSwitchChannelIndex, &listener,
                         [this](int index) {
                             events.append(QStringLiteral("index ") + QString::number(index));
                         });
        QObject::connect(f, &ChatProcessorTwin::commandUnknown, &listener,
                         [this] { events.append(QStringLiteral("unknown")); });
        QObject::connect(f, &ChatProcessorTwin::chatHistoryLineRecovered, &listener,
                         [this](int type, const QString &msg, const QString &to) {
                             events.append(QStringLiteral("history ") + QString::number(type)
                                           + QLatin1Char(' ') + msg + QLatin1Char('>') + to);
                         });
        QObject::connect(
            f, &ChatProcessorTwin::channelNotJoined, &listener,
            [this](const QString &name) { events.append(QStringLiteral("not joined ") + name); });
        QObject::connect(f, &ChatProcessorTwin::messageSended, &listener,
                         [this] { events.append(QStringLiteral("sended")); });
        QObject::connect(f, &ChatProcessorTwin::worldEntryReported, &listener, [this](int entry) {
            events.append(QStringLiteral("world ") + QString::number(entry));
        });
    }

    // Returns once the backend has dealt with everything asked of it so far and its signals
    // have arrived here.
    void settle() { ChatTestSupport::settle(frontend.backend()); }

    QStringList type(const QString &line)
    {
        events.clear();
        recognizedLines.clear();
        frontend.setInputString(line);
        settle();
        return events;
    }
    // The line typed a character at a time, as the chat form passes on each change of its field.
    QStringList typeLetters(const QString &line)
    {
        events.clear();
        for (int length = 1; length <= line.size(); ++length)
            frontend.setInputString(line.left(length));
        settle();
        return events;
    }
    QStringList enter(const QString &line)
    {
        events.clear();
        frontend.setInputString(line);
        frontend.sendLater();
        settle();
        return events;
    }
    // Brings back the line before (back) or after the one shown, as the arrow keys do.
    QStringList recall(bool back)
    {
        events.clear();
        if (back)
            frontend.previousChatHistoryLineLater();
        else
            frontend.nextChatHistoryLineLater();
        settle();
        return events;
    }
};

// The chat and channel handlers of a stay in the world, signed in to a fake world server, with
// three channels joined.
struct World
{
    SignedInWorld world{12340};
    StandInNameResolver resolver{sharedServerData()};
    std::unique_ptr<WorldChatHandler> chat = std::make_unique<WorldChatHandler>();
    std::unique_ptr<ChatChannelsHandler> channels = std::make_unique<ChatChannelsHandler>();

    bool enter()
    {
        if (!world.signIn())
            return false;
        chat->setServerData(sharedServerData());
        chat->setSocket<WorldSocket>(world.socket());
        chat->enableThreading();
        channels->setServerData(sharedServerData());
        channels->setSocket<WorldSocket>(world.socket());
        channels->enableThreading(chat->workerThread());
        channels->takeChannelMessagesFrom(chat.get());
        QMetaObject::invokeMethod(chat.get(), &HandlerOrNotifier::startHandle,
                                  Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(channels.get(), &HandlerOrNotifier::startHandle,
                                  Qt::BlockingQueuedConnection);
        for (const QString &name : kChannels)
            channels->sendJoinChannelLater(name);
        return QTest::qWaitFor([this] { return !channels->joinedChannelNameByIndex(3).isEmpty(); },
                               TestWaits::scaled(5000));
    }
    ~World()
    {
        // Channels first: it lives in the chat handler's thread, which ends with the chat handler.
        deleteHere(channels.release());
        deleteHere(chat.release());
    }

    FakeWorldServer &fake() { return world.fake(); }
    // Bodies of the packets of that opcode the fake has received.
    QList<QByteArray> sent(quint16 opcode)
    {
        QList<QByteArray> bodies;
        for (const FakeWorldPacket &packet : world.fake().receivedPackets(opcode))
            bodies.append(packet.body);
        return bodies;
    }
    // Sends a say line straight through the chat handler and waits until the fake has it:
    // whatever the chat thread was asked to do before has then been done.
    bool flush()
    {
        chat->sendChatMessageLater(WorldChatHandler::Say, QStringLiteral("flush"), QString());
        return QTest::qWaitFor(
            [this] {
                const QList<QByteArray> said = sent(Opcode::CMSG_MESSAGECHAT);
                return !said.isEmpty() && said.last().endsWith(QByteArray("flush\0", 6));
            },
            TestWaits::scaled(5000));
    }
};

// The in-game handler of the stay, its login sent to the world, which holds its answer until
// released.
struct Login
{
    WorldIngameHandler ingame;

    explicit Login(World &world)
    {
        world.fake().setCharacters({FakeCharacter{1, QStringLiteral("Tester")}});
        world.fake().setLoginVerifyHold(FakeWorldServer::HoldLoginUntilReleased);
        ingame.setSocket<WorldSocket>(world.world.socket());
        ingame.setPlayer(Player(1, QStringLiteral("Tester"), 80, 1, 1, 0));
        ingame.startHandle();
    }
    ~Login() { ingame.stopHandleSuccess(); }
};

// What the world received of chat, joins and leaves, in order, from the packet after the first
// `from` ones on.
QStringList requests(World &world, int from = 0)
{
    QStringList seen;
    const QList<FakeWorldPacket> packets = world.fake().receivedPackets();
    for (const FakeWorldPacket &packet : packets.mid(from)) {
        if (packet.opcode == Opcode::CMSG_MESSAGECHAT) {
            const QList<QByteArray> fields = packet.body.mid(8).split('\0');
            seen.append(QStringLiteral("chat ") + QString::number(packet.body.at(0))
                        + QLatin1Char(' ')
                        + QString::fromUtf8(fields.mid(0, fields.size() - 1).join(' ')));
        } else if (packet.opcode == Opcode::CMSG_JOIN_CHANNEL) {
            seen.append(QStringLiteral("join ")
                        + QString::fromUtf8(packet.body.mid(6).constData()));
        } else if (packet.opcode == Opcode::CMSG_LEAVE_CHANNEL) {
            seen.append(QStringLiteral("leave ")
                        + QString::fromUtf8(packet.body.mid(4).constData()));
        }
    }
    return seen;
}

// The chat input on the world's chat and channel handlers, as the chat form sets it up.
void useHandlers(Input &input, World &world)
{
    input.frontend.setChatHandler(world.chat.get());
    input.frontend.setChannelsHandler(world.channels.get());
}

QByteArray u32(quint32 value)
{
    return FakeByteWriter().u32(value).data();
}

} // namespace

class TestChatProcessor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void spaceCommands_data();
    void spaceCommands();
    void enterCommands_data();
    void enterCommands();
    void plainLines_data();
    void plainLines();
    void noMessageHoldsAControlCharacter();
    void wholeLinesGoAsTyped_data();
    void wholeLinesGoAsTyped();
    void history();
    void historyKeepsFiftyOneLines();
    void recalledChannelLineNamesItsPosition();
    void channelNumberOfNoChannelLeavesTheMode();
    void channelNumberIsAskedAgainAtEachKey();
    void lineForAChannelLeftIsNotSent();
    void linesWaitForTheWorld();
    void linesComeBackWhenTheWorldDoesNotLetIn();
    void withoutHandlers();
    void handlersThatEnded();
    void neverWaitsForTheChatThread();
};

void TestChatProcessor::initTestCase()
{
    TwinMgr::instance()->registerFrontend<ChatProcessorFrontend>(QStringLiteral("ChatProcessor"));
    TwinMgr::instance()->registerBackend<ChatProcessorBackend>(QStringLiteral("ChatProcessor"));
    // In the program the game session starts it; the chat input backend lives there.
    networkThread()->start();
}

void TestChatProcessor::init()
{
    sharedServerData()->clearCache();
    ChatProcessorBackend::setWorldEntryBound(0);
}

void TestChatProcessor::spaceCommands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("events");

    const QStringList none;
    auto switchTo = [](int type, const QString &to = QString()) {
        return QStringList{"recognized",
                           QStringLiteral("switch ") + QString::number(type) + QLatin1Char(' ')
                               + to};
    };
    QTest::newRow("/s") << "/s " << switchTo(1);
    QTest::newRow("/say") << "/say " << switchTo(1);
    QTest::newRow("/sa, two blanks") << "/sa  " << switchTo(1);
    QTest::newRow("/p") << "/p " << switchTo(3);
    QTest::newRow("/party") << "/party " << switchTo(3);
    QTest::newRow("/g") << "/g " << switchTo(4);
    QTest::newRow("/gu") << "/gu " << switchTo(4);
    QTest::newRow("/r") << "/r " << switchTo(7);
    QTest::newRow("/raid") << "/raid " << switchTo(7);
    QTest::newRow("/w Bob") << "/w Bob " << switchTo(5, "Bob");
    QTest::newRow("/whisper Bob") << "/whisper Bob " << switchTo(5, "Bob");
    QTest::newRow("/1") << "/1 " << switchTo(2, "General - Elwynn Forest") + QStringList{"index 1"};
    QTest::newRow("/03") << "/03 " << switchTo(2, "mine") + QStringList{"index 3"};
    // A number that names no joined channel is no command: what is typed stays.
    QTest::newRow("/5 with three channels") << "/5 " << none;
    QTest::newRow("/0") << "/0 " << none;
    QTest::newRow("/w alone") << "/w " << none;
    QTest::newRow("/w Bob.Smith") << "/w Bob.Smith " << none;
    QTest::newRow("/join is for Enter") << "/join Trade " << none;
    QTest::newRow("/leave is for Enter") << "/leave Trade " << none;
    QTest::newRow("/sx") << "/sx " << none;
    QTest::newRow("upper case") << "/S " << none;
    QTest::newRow("/123") << "/123 " << none;
    QTest::newRow("no trailing blank") << "/s" << none;
    QTest::newRow("plain text") << "hello " << none;
    QTest::newRow("blank inside the command word") << "/ s " << none;
}

void TestChatProcessor::spaceCommands()
{
    QFETCH(QString, line);
    QFETCH(QStringList, events);
    World world;
    QVERIFY(world.enter());
    Input input;
    input.frontend.setChannelsHandler(world.channels.get());
    input.frontend.setChatHandler(world.chat.get());
    QCOMPARE(input.type(line), events);
    // What the input takes off its text: the line as recognised, up to the blank that ends the
    // command; blanks after that one stay, as they do when typed one at a time.
    QString recognized = line;
    while (recognized.endsWith(QLatin1String("  ")))
        recognized.chop(1);
    QCOMPARE(input.recognizedLines, events.isEmpty() ? QStringList() : QStringList{recognized});
    QVERIFY(world.flush());
    QCOMPARE(world.sent(Opcode::CMSG_JOIN_CHANNEL).size(), kChannels.size());
    QVERIFY(world.sent(Opcode::CMSG_LEAVE_CHANNEL).isEmpty());
}

void TestChatProcessor::enterCommands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("events");
    // What reaches the server: "join NAME", "leave NAME"; nothing else is sent for a command.
    QTest::addColumn<QStringList>("requests");

    const QStringList unknown{"unknown", "sended"};
    QTest::newRow("/s") << "/s" << QStringList{"recognized", "switch 1 ", "sended"}
                        << QStringList();
    QTest::newRow("/whisper Bob") << "/whisper Bob"
                                  << QStringList{"recognized", "switch 5 Bob", "sended"}
                                  << QStringList();
    QTest::newRow("/shout hello") << "/shout hello" << unknown << QStringList();
    QTest::newRow("/w Bob.Smith") << "/w Bob.Smith" << unknown << QStringList();
    QTest::newRow("/123") << "/123" << unknown << QStringList();
    QTest::newRow("slash alone") << "/" << unknown << QStringList();
    QTest::newRow("/join Trade") << "/join Trade" << QStringList{"recognized", "sended"}
                                 << QStringList{"join Trade"};
    QTest::newRow("/j with blanks in and after the name")
        << "/j  Big Trade   " << QStringList{"recognized", "sended"}
        << QStringList{"join Big Trade"};
    QTest::newRow("/leave Trade") << "/leave Trade" << QStringList{"recognized", "sended"}
                                  << QStringList{"leave Trade"};
    QTest::newRow("/l mine ") << "/l mine " << QStringList{"recognized", "sended"}
                              << QStringList{"leave mine"};
    QTest::newRow("/join of blanks only")
        << "/join   " << QStringList{"recognized", "sended"} << QStringList();
    QTest::newRow("/01") << "/01"
                         << QStringList{"recognized", "switch 2 General - Elwynn Forest", "index 1",
                                        "sended"}
                         << QStringList();
    QTest::newRow("/2") << "/2"
                        << QStringList{"recognized", "switch 2 Trade - Elwynn Forest", "index 2",
                                       "sended"}
                        << QStringList();
    QTest::newRow("/5 with three channels") << "/5" << unknown << QStringList();
    QTest::newRow("/0") << "/0" << unknown << QStringList();
}

void TestChatProcessor::enterCommands()
{
    QFETCH(QString, line);
    QFETCH(QStringList, events);
    QFETCH(QStringList, requests);
    World world;
    QVERIFY(world.enter());
    Input input;
    useHandlers(input, world);
    QCOMPARE(input.enter(line), events);

    QVERIFY(world.flush());
    QStringList seen;
    const QList<QByteArray> joins = world.sent(Opcode::CMSG_JOIN_CHANNEL).mid(kChannels.size());
    for (const QByteArray &body : joins)
        seen.append(QStringLiteral("join ") + QString::fromUtf8(body.mid(6).constData()));
    for (const QByteArray &body : world.sent(Opcode::CMSG_LEAVE_CHANNEL))
        seen.append(QStringLiteral("leave ") + QString::fromUtf8(body.mid(4).constData()));
    QCOMPARE(seen, requests);
    // Commands send no chat: the only chat packet is the flush.
    QCOMPARE(world.sent(Opcode::CMSG_MESSAGECHAT).size(), 1);

    // Commands are not remembered.
    QCOMPARE(input.recall(true), QStringList());
}

void TestChatProcessor::plainLines_data()
{
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("line");
    // The chat packet's body, or empty when the chat handler refuses the line.
    QTest::addColumn<QByteArray>("body");

    using W = WorldChatHandler;
    QTest::newRow("say") << int(W::Say) << QString() << "hello"
                         << u32(1) + u32(0) + QByteArray("hello\0", 6);
    QTest::newRow("whisper") << int(W::Whisper) << "Bob"
                             << "hello" << u32(7) + u32(0) + QByteArray("Bob\0hello\0", 10);
    QTest::newRow("channel") << int(W::Channel) << "mine"
                             << "hi all" << u32(17) + u32(0) + QByteArray("mine\0hi all\0", 12);
    QTest::newRow("unknown type") << int(W::Unknown) << QString() << "x"
                                  << u32(0xFFFFFFFF) + u32(0) + QByteArray("x\0", 2);
    QTest::newRow("system type") << int(W::System) << QString() << "x"
                                 << u32(0xFFFFFFFF) + u32(0) + QByteArray("x\0", 2);
    QTest::newRow("empty line") << int(W::Say) << QString() << QString() << QByteArray();
    QTest::newRow("line starting with a blank")
        << int(W::Say) << QString() << " /s" << u32(1) + u32(0) + QByteArray(" /s\0", 4);
}

void TestChatProcessor::plainLines()
{
    QFETCH(int, msgType);
    QFETCH(QString, to);
    QFETCH(QString, line);
    QFETCH(QByteArray, body);
    World world;
    QVERIFY(world.enter());
    LogSpy log;
    Input input;
    useHandlers(input, world);
    input.frontend.setActiveMsgType(msgType);
    input.frontend.setTo(to);
    QCOMPARE(input.enter(line), QStringList{"sended"});

    QVERIFY(world.flush());
    const QList<QByteArray> chat = world.sent(Opcode::CMSG_MESSAGECHAT);
    if (body.isEmpty()) {
        QCOMPARE(chat.size(), 1);
        QCOMPARE(
            log.count(LogCat::Handlers, QStringLiteral("Chat message is empty!"), QtWarningMsg), 1);
    } else {
        QCOMPARE(chat.size(), 2);
        QCOMPARE(chat.at(0), body);
    }

    // Remembered with its type and recipient, refused or not; a channel's line with the
    // channel's number ("mine" is the third).
    QStringList recalled;
    if (msgType == WorldChatHandler::Channel)
        recalled << QStringLiteral("index 3");
    recalled << QStringLiteral("history ") + QString::number(msgType) + QLatin1Char(' ') + line
            + QLatin1Char('>') + to;
    QCOMPARE(input.recall(true), recalled);
}

void TestChatProcessor::noMessageHoldsAControlCharacter()
{
    World world;
    QVERIFY(world.enter());
    Input input;
    useHandlers(input, world);
    // From a frontend that hands on a line with line ends in it: a blank keeps the words apart.
    QCOMPARE(input.enter(QStringLiteral("hello\r\nworld\tand\a\x1b more\u2028!")),
             QStringList{"sended"});

    QVERIFY(world.flush());
    const QByteArray text("hello world and more !\0", 23);
    QCOMPARE(world.sent(Opcode::CMSG_MESSAGECHAT).value(0), u32(1) + u32(0) + text);
    QCOMPARE(input.recall(true), QStringList{"history 1 hello world and more !>"});
}

void TestChatProcessor::wholeLinesGoAsTyped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("events");
    // What reaches the server: the chat packets' bodies, joins and leaves.
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("/say hello") << "/say hello" << QStringList{"recognized", "switch 1 ", "sended"}
                                << QStringList{"chat 1 hello"};
    QTest::newRow("/w Bob hi") << "/w Bob hi" << QStringList{"recognized", "switch 5 Bob", "sended"}
                               << QStringList{"chat 7 Bob hi"};
    // Each command takes the blank that ends it; the next blank is the line's, as when typed.
    QTest::newRow("two commands, blanks after them")
        << "/p /w Bob  hi there"
        << QStringList{"recognized", "switch 3 ", "recognized", "switch 5 Bob", "sended"}
        << QStringList{"chat 7 Bob  hi there"};
    QTest::newRow("/2 hi all") << "/2 hi all"
                               << QStringList{"recognized", "switch 2 Trade - Elwynn Forest",
                                              "index 2", "sended"}
                               << QStringList{"chat 17 Trade - Elwynn Forest hi all"};
    QTest::newRow("a command, then /join")
        << "/g /join Big Trade" << QStringList{"recognized", "switch 4 ", "recognized", "sended"}
        << QStringList{"join Big Trade"};
    QTest::newRow("/5 hi with three channels")
        << "/5 hi" << QStringList{"unknown", "sended"} << QStringList();
    QTest::newRow("/w Bob.Smith hi")
        << "/w Bob.Smith hi" << QStringList{"unknown", "sended"} << QStringList();
}

void TestChatProcessor::wholeLinesGoAsTyped()
{
    // A line that reaches the processor whole (pasted, or typed before the chat was there) goes
    // as the same keys typed one at a time would send it, when the input has not yet taken any
    // answer to them.
    QFETCH(QString, line);
    QFETCH(QStringList, events);
    QFETCH(QStringList, requests);
    for (const bool whole : {true, false}) {
        World world;
        QVERIFY(world.enter());
        Input input;
        useHandlers(input, world);
        input.settle();
        input.events.clear();
        if (whole) {
            input.frontend.setInputString(line);
        } else {
            for (int length = 1; length <= line.size(); ++length)
                input.frontend.setInputString(line.left(length));
        }
        input.frontend.sendLater();
        input.settle();
        QCOMPARE(input.events, events);

        QVERIFY(world.flush());
        QStringList seen;
        const QList<QByteArray> chat = world.sent(Opcode::CMSG_MESSAGECHAT);
        for (const QByteArray &body : chat.mid(0, chat.size() - 1)) {
            const QList<QByteArray> fields = body.mid(8).split('\0');
            seen.append(QStringLiteral("chat ") + QString::number(body.at(0)) + QLatin1Char(' ')
                        + QString::fromUtf8(fields.mid(0, fields.size() - 1).join(' ')));
        }
        const QList<QByteArray> joins = world.sent(Opcode::CMSG_JOIN_CHANNEL).mid(kChannels.size());
        for (const QByteArray &body : joins)
            seen.append(QStringLiteral("join ") + QString::fromUtf8(body.mid(6).constData()));
        QCOMPARE(seen, requests);
    }
}

void TestChatProcessor::history()
{
    Input input;
    auto step = [&input](bool back) {
        return input.recall(back).value(0, QStringLiteral("none"));
    };
    QCOMPARE(step(true), QStringLiteral("none"));
    QCOMPARE(step(false), QStringLiteral("none"));

    input.frontend.setActiveMsgType(WorldChatHandler::Whisper);
    input.frontend.setTo(QStringLiteral("Bob"));
    input.enter(QStringLiteral("A"));
    input.frontend.setActiveMsgType(WorldChatHandler::Say);
    input.frontend.setTo(QString());
    input.enter(QStringLiteral("B"));
    input.enter(QStringLiteral("/s"));
    input.enter(QStringLiteral("C"));

    QCOMPARE(step(true), QStringLiteral("history 1 C>"));
    QCOMPARE(step(true), QStringLiteral("history 1 B>"));
    QCOMPARE(step(true), QStringLiteral("history 5 A>Bob"));
    QCOMPARE(step(true), QStringLiteral("none"));
    QCOMPARE(step(false), QStringLiteral("history 1 B>"));
    QCOMPARE(step(false), QStringLiteral("history 1 C>"));
    // Past the newest: the blank line, of type Unknown.
    QCOMPARE(step(false), QStringLiteral("history 0 >"));
    QCOMPARE(step(false), QStringLiteral("none"));
}

void TestChatProcessor::recalledChannelLineNamesItsPosition()
{
    World world;
    QVERIFY(world.enter());
    Input input;
    useHandlers(input, world);
    const int channel = WorldChatHandler::Channel;
    input.frontend.setActiveMsgType(channel);
    input.frontend.setTo(QStringLiteral("Trade - Elwynn Forest"));
    input.enter(QStringLiteral("two"));
    // The channel's name as the input row shows it, first letter raised.
    input.frontend.setTo(QStringLiteral("Mine"));
    input.enter(QStringLiteral("three"));
    input.frontend.setActiveMsgType(WorldChatHandler::Say);
    input.frontend.setTo(QString());
    input.enter(QStringLiteral("said"));

    // The input row labels a channel with its number: a recalled line brings its channel's own.
    QCOMPARE(input.recall(true), QStringList{"history 1 said>"});
    const QString recalled = QStringLiteral("history ") + QString::number(channel) + ' ';
    QCOMPARE(input.recall(true), (QStringList{"index 3", recalled + "three>Mine"}));
    QCOMPARE(input.recall(true), (QStringList{"index 2", recalled + "two>Trade - Elwynn Forest"}));

    // A channel left since then has no number: none, rather than the one chosen last.
    world.channels->sendLeaveChannelLater(QStringLiteral("mine"));
    QVERIFY(
        QTest::qWaitFor([&world] { return world.channels->joinedChannelNameByIndex(3).isEmpty(); },
                        TestWaits::scaled(5000)));
    QCOMPARE(input.recall(false), (QStringList{"index 0", recalled + "three>Mine"}));
}

void TestChatProcessor::channelNumberOfNoChannelLeavesTheMode()
{
    World world;
    QVERIFY(world.enter());
    Input input;
    useHandlers(input, world);
    QCOMPARE(input.typeLetters(QStringLiteral("/w Nobody ")),
             (QStringList{"recognized", "switch 5 Nobody"}));
    // The chat form switches and clears the text.
    input.frontend.setActiveMsgType(WorldChatHandler::Whisper);
    input.frontend.setTo(QStringLiteral("Nobody"));
    QCOMPARE(input.enter(QStringLiteral("hi")), QStringList{"sended"});

    // No channel 9: the text is no command, and nothing switches or clears it. The line typed on
    // is an unknown command, and goes nowhere.
    QCOMPARE(input.typeLetters(QStringLiteral("/9 ")), QStringList());
    QCOMPARE(input.typeLetters(QStringLiteral("/9 secret line")), QStringList());
    QCOMPARE(input.enter(QStringLiteral("/9 secret line")), (QStringList{"unknown", "sended"}));

    QVERIFY(world.flush());
    const QList<QByteArray> chat = world.sent(Opcode::CMSG_MESSAGECHAT);
    QCOMPARE(chat.size(), 2);
    QCOMPARE(chat.at(0), u32(7) + u32(0) + QByteArray("Nobody\0hi\0", 10));
}

void TestChatProcessor::channelNumberIsAskedAgainAtEachKey()
{
    World world;
    QVERIFY(world.enter());
    Input input;
    useHandlers(input, world);
    // No channel 4 yet: the number stays on the line as typed.
    QCOMPARE(input.typeLetters(QStringLiteral("/4 hi")), QStringList());
    world.channels->sendJoinChannelLater(QStringLiteral("fourth"));
    QVERIFY(
        QTest::qWaitFor([&world] { return !world.channels->joinedChannelNameByIndex(4).isEmpty(); },
                        TestWaits::scaled(5000)));

    // Joined since: the next key finds the channel, as the line's blanks are looked at with each
    // key, though the text up to them was found to be no command before.
    QCOMPARE(input.type(QStringLiteral("/4 hi!")),
             (QStringList{"recognized", "switch 2 fourth", "index 4"}));
    QCOMPARE(input.recognizedLines, QStringList{"/4 "});
}

void TestChatProcessor::lineForAChannelLeftIsNotSent()
{
    World world;
    QVERIFY(world.enter());
    Input input;
    useHandlers(input, world);
    const int channel = WorldChatHandler::Channel;
    input.frontend.setActiveMsgType(channel);
    input.frontend.setTo(QStringLiteral("Mine"));
    QCOMPARE(input.enter(QStringLiteral("to mine")), QStringList{"sended"});
    world.channels->sendLeaveChannelLater(QStringLiteral("mine"));
    QVERIFY(
        QTest::qWaitFor([&world] { return world.channels->joinedChannelNameByIndex(3).isEmpty(); },
                        TestWaits::scaled(5000)));

    // The line comes back for the channel left since: Return sends nothing and says why. The
    // line is not remembered a second time.
    const QString recalled = QStringLiteral("history ") + QString::number(channel) + ' ';
    QCOMPARE(input.recall(true), (QStringList{"index 0", recalled + "to mine>Mine"}));
    QCOMPARE(input.enter(QStringLiteral("to mine")), (QStringList{"not joined Mine", "sended"}));
    QCOMPARE(input.recall(true), QStringList());

    QVERIFY(world.flush());
    const QList<QByteArray> chat = world.sent(Opcode::CMSG_MESSAGECHAT);
    QCOMPARE(chat.size(), 2);
    QCOMPARE(chat.at(0), u32(17) + u32(0) + QByteArray("Mine\0to mine\0", 13));
}

void TestChatProcessor::historyKeepsFiftyOneLines()
{
    Input input;
    for (int i = 1; i <= 52; ++i) {
        input.frontend.setInputString(QString::number(i));
        input.frontend.sendLater();
    }
    input.settle();
    input.events.clear();
    for (int i = 0; i < 52; ++i)
        input.frontend.previousChatHistoryLineLater();
    input.settle();
    QCOMPARE(input.events.size(), 51);
    QCOMPARE(input.events.first(), QStringLiteral("history 1 52>"));
    QCOMPARE(input.events.last(), QStringLiteral("history 1 2>"));
}

void TestChatProcessor::linesWaitForTheWorld()
{
    World world;
    QVERIFY(world.enter());
    Login login(world);
    QVERIFY(world.fake().waitForPackets(Opcode::CMSG_PLAYER_LOGIN));
    Input input;
    useHandlers(input, world);
    input.frontend.setIngameHandler(&login.ingame);
    input.settle();
    QCOMPARE(input.events, QStringList{"world 1"});

    // Ended before the world has let the character in: what they do to the input is done at
    // once, and nothing goes.
    QCOMPARE(input.enter(QStringLiteral("hello")), QStringList{"sended"});
    QCOMPARE(input.enter(QStringLiteral("/join Trade")), (QStringList{"recognized", "sended"}));
    QCOMPARE(input.enter(QStringLiteral("/w Bob hi")),
             (QStringList{"recognized", "switch 5 Bob", "sended"}));
    const int before = world.fake().receivedPackets().size();
    QVERIFY(world.flush());
    QCOMPARE(requests(world, before), QStringList{"chat 1 flush"});

    // Let in: they go in order.
    const int flushed = world.fake().receivedPackets().size();
    input.events.clear();
    world.fake().releaseLoginVerify();
    QVERIFY(QTest::qWaitFor([&] { return requests(world, flushed).size() == 3; },
                            TestWaits::scaled(5000)));
    QCOMPARE(requests(world, flushed),
             (QStringList{"chat 1 hello", "join Trade", "chat 7 Bob hi"}));
    QCOMPARE(input.events, QStringList{"world 2"});
    // And from then on at once.
    QCOMPARE(input.enter(QStringLiteral("now")), QStringList{"sended"});
    QVERIFY(QTest::qWaitFor([&] { return requests(world, flushed).size() == 4; },
                            TestWaits::scaled(5000)));
    QCOMPARE(requests(world, flushed).last(), QStringLiteral("chat 1 now"));
}

void TestChatProcessor::linesComeBackWhenTheWorldDoesNotLetIn()
{
    ChatProcessorBackend::setWorldEntryBound(300);
    World world;
    QVERIFY(world.enter());
    Login login(world);
    Input input;
    useHandlers(input, world);
    QStringList givenBack;
    QObject::connect(&input.frontend, &ChatProcessorTwin::inputAnswered, &input.listener,
                     [&givenBack](int, int line, const QString &, const QString &put) {
                         if (line == -1)
                             givenBack.append(put);
                     });
    input.frontend.setIngameHandler(&login.ingame);
    QCOMPARE(input.enter(QStringLiteral("/p early one")),
             (QStringList{"world 1", "recognized", "switch 3 ", "sended"}));
    QCOMPARE(input.enter(QStringLiteral("/leave mine")), (QStringList{"recognized", "sended"}));
    input.frontend.setInputString(QStringLiteral("typed on"));

    // Past the bound: each comes back with what sends it where it was to go, on a line of its
    // own.
    QVERIFY(QTest::qWaitFor([&] { return input.events.contains("world 3"); },
                            TestWaits::scaled(10000)));
    QCOMPARE(givenBack,
             QStringList{QStringLiteral("/p early one") + ChatProcessorTwin::lineEnd()
                         + QStringLiteral("/leave mine")});
    // A line ended since comes back at once.
    givenBack.clear();
    QCOMPARE(input.enter(QStringLiteral("/g later")),
             (QStringList{"recognized", "switch 4 ", "world 3", "sended"}));
    QCOMPARE(givenBack, QStringList{"/g later"});

    const int before = world.fake().receivedPackets().size();
    QVERIFY(world.flush());
    QCOMPARE(requests(world, before), QStringList{"chat 1 flush"});
    QVERIFY(world.sent(Opcode::CMSG_LEAVE_CHANNEL).isEmpty());
}

void TestChatProcessor::withoutHandlers()
{
    Input input;
    // Plain lines are remembered and reported as dealt with; commands that need a handler are
    // still recognised and do nothing more.
    QCOMPARE(input.enter(QStringLiteral("hello")), QStringList{"sended"});
    QCOMPARE(input.enter(QStringLiteral("/join Trade")), (QStringList{"recognized", "sended"}));
    QCOMPARE(input.enter(QStringLiteral("/leave Trade")), (QStringList{"recognized", "sended"}));
    QCOMPARE(input.enter(QStringLiteral("/1")), (QStringList{"unknown", "sended"}));
    QCOMPARE(input.type(QStringLiteral("/1 ")), QStringList());
    QCOMPARE(input.recall(true), QStringList{"history 1 hello>"});
}

void TestChatProcessor::handlersThatEnded()
{
    Input input;
    {
        World world;
        QVERIFY(world.enter());
        input.frontend.setChatHandler(world.chat.get());
        input.frontend.setChannelsHandler(world.channels.get());
        input.settle();
        QCOMPARE(
            input.enter(QStringLiteral("/1")),
            (QStringList{"recognized", "switch 2 General - Elwynn Forest", "index 1", "sended"}));
    }
    // The stay is over and its handlers are gone; the frontend still holds their addresses.
    QCOMPARE(input.enter(QStringLiteral("hello")), QStringList{"sended"});
    QCOMPARE(input.enter(QStringLiteral("/1")), (QStringList{"unknown", "sended"}));
    QCOMPARE(input.enter(QStringLiteral("/join Trade")), (QStringList{"recognized", "sended"}));
}

void TestChatProcessor::neverWaitsForTheChatThread()
{
    World world;
    QVERIFY(world.enter());
    Input input;
    useHandlers(input, world);
    input.settle();

    // The chat thread is held, as a slow name lookup holds it.
    QSemaphore held;
    QSemaphore release;
    QMetaObject::invokeMethod(world.chat.get(), [&] {
        held.release();
        release.tryAcquire(1, TestWaits::scaled(10000));
    });
    QVERIFY(held.tryAcquire(1, TestWaits::scaled(10000)));

    input.events.clear();
    input.frontend.setInputString(QStringLiteral("hello"));
    input.frontend.sendLater();
    input.frontend.setInputString(QStringLiteral("/2"));
    input.frontend.sendLater();
    input.frontend.setInputString(QStringLiteral("/leave mine"));
    input.frontend.sendLater();
    const bool answered = QTest::qWaitFor([&] { return input.events.count("sended") == 3; },
                                          TestWaits::scaled(10000));
    release.release();
    QVERIFY(answered);
    QCOMPARE(input.events,
             (QStringList{"sended", "recognized", "switch 2 Trade - Elwynn Forest", "index 2",
                          "sended", "recognized", "sended"}));

    // What was queued meanwhile goes out once the chat thread is free again.
    QVERIFY(world.fake().waitForPackets(Opcode::CMSG_LEAVE_CHANNEL));
    QCOMPARE(world.sent(Opcode::CMSG_MESSAGECHAT).value(0),
             u32(1) + u32(0) + QByteArray("hello\0", 6));
}

TIRALO_TEST_MAIN(TestChatProcessor)
#include "tst_chatprocessor.moc"
