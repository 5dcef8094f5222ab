/*
 * Tests WorldChatHandler both as a static markup converter and as a threaded handler fed raw
 * server frames. ChatRig builds a handler on its own WorldSocket335, or on a signed-in fake
 * world's socket, and starts it with a blocking queued call. It records every posted line,
 * player-not-found name and channel hand-over in lists, and its feed() pushes one framed packet
 * and settles the handler so those lists can be checked straight after. Receive tests cover the
 * mapping of message types, name lookup through the resolver, escaping, truncation, the message of
 * the day, notifications and server messages. Send tests check the enciphered CMSG_MESSAGECHAT
 * bytes, refused sends and the language taken from the player's race.
 */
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

#include <memory>

using ChatTestSupport::settle;

namespace {

// One line as delivered by messagePosted; type holds the handler's category enum as an int.
struct Line
{
    int type;
    QString name;
    QString text;
};

// A channel message passed on rather than posted: the raw packet body, the sender guid and whether
// it arrived through the gm opcode.
struct ChannelHandOver
{
    QByteArray body;
    qulonglong guid;
    bool gm;
};

// A started chat handler in its own thread on a world socket that the test feeds with server
// frames; names come from a stand-in resolver at once.
struct ChatRig
{
    // Set only when the rig makes its own socket; null when an external socket is passed in.
    std::unique_ptr<WorldSocket> socket;
    // Built on the shared server data; its requestCount tells the tests how many name lookups the
    // handler made.
    StandInNameResolver resolver{sharedServerData()};
    // Context object for the connections below, so they are dropped when the rig is destroyed.
    QObject listener;
    QList<Line> lines;
    QStringList notFound;
    QList<ChannelHandOver> channelMessages;
    // Declared last, so the lists and listener it reports into already exist when it is built.
    std::unique_ptr<WorldChatHandler> handler;

    explicit ChatRig(WorldSocket *worldSocket = nullptr)
        : socket(worldSocket ? nullptr : std::make_unique<WorldSocket335>(ProtocolSeeds()))
        , handler(std::make_unique<WorldChatHandler>())
    {
        // Whichever socket is in use, the rig's own or the caller's, goes to the handler.
        WorldSocket *used = worldSocket ? worldSocket : socket.get();
        handler->setServerData(sharedServerData());
        handler->setSocket<WorldSocket>(used);
        // Must come before the blocking call below; startHandle then runs in the handler's thread,
        // and the constructor returns only once it has finished.
        handler->enableThreading();
        // The handler runs in another thread, so these connections are queued and the lists are
        // filled in the test thread as its events are processed.
        QObject::connect(handler.get(), &WorldChatHandlerNotifier::messagePosted, &listener,
                         [this](int type, const QString &name, const QString &text) {
                             lines.append({type, name, text});
                         });
        QObject::connect(handler.get(), &WorldChatHandlerNotifier::whipserPlayerNotFound, &listener,
                         [this](const QString &name) { notFound.append(name); });
        QObject::connect(handler.get(), &WorldChatHandler::messageToChannelReceived, &listener,
                         [this](WorldPacket packet, qulonglong guid, bool gm) {
                             channelMessages.append({packet.data(), guid, gm});
                         });
        QMetaObject::invokeMethod(handler.get(), &HandlerOrNotifier::startHandle,
                                  Qt::BlockingQueuedConnection);
    }
    ~ChatRig()
    {
        // The live connection may still deliver an answer: never delete under the handler's thread.
        deleteHere(handler.release());
    }

    // Wraps the opcode and body in a server frame and settles the handler before returning, so
    // callers can check the lists straight away.
    void feed(quint16 opcode, const QByteArray &body)
    {
        socket->feed(ChatTestSupport::serverFrame(opcode, body));
        settle(handler.get());
    }
    void feed(const FakeWorldPacket &packet) { feed(packet.opcode, packet.body); }

    // Posted to the handler's thread instead of called directly, so it is handled in turn with the
    // send requests queued around it; the player is copied into the lambda.
    void setPlayer(const Player &player)
    {
        WorldChatHandler *h = handler.get();
        QMetaObject::invokeMethod(h, [h, player] { h->setPlayer(player); });
    }
};

// Serialises one 32-bit value the way the fake byte writer lays it out, used to build expected
// bodies.
QByteArray u32(quint32 value)
{
    return FakeByteWriter().u32(value).data();
}

// init names this guid Arthas in the cache, so it needs no lookup.
const quint64 kCachedGuid = 5;
// Not in the cache: a chat line from it costs one resolver request.
const quint64 kUncachedGuid = 6;
// The rows below show that a guid like this gets no name and no lookup.
const quint64 kCreatureGuid = Q_UINT64_C(0xF130000000001234);

} // namespace

class TestWorldChatHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void convertMarkup_data();
    void convertMarkup();
    void longLinesOfCodes_data();
    void longLinesOfCodes();
    void receivedChat_data();
    void receivedChat();
    void channelMessagesAreHandedOn_data();
    void channelMessagesAreHandedOn();
    void gmOpcodeIsDispatched();
    void truncatedMessageStillPosts();
    void motd_data();
    void motd();
    void notificationsAmongTheLines();
    void serverMessages_data();
    void serverMessages();
    void serverMessageWithoutGameData();
    void playerNotFound();

    void sentBytes_data();
    void sentBytes();
    void refusedSends_data();
    void refusedSends();
    void languageFromRace_data();
    void languageFromRace();
    void whispersRoundTrip();
};

void TestWorldChatHandler::initTestCase()
{
    // As on the phone, where nothing may be compiled at run time: regular expressions are
    // interpreted there, and a lazy group rescans the rest of the line from every start.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
}

// Each test starts with an empty cache that holds only kCachedGuid.
void TestWorldChatHandler::init()
{
    sharedServerData()->clearCache();
    StandInNameResolver::prefill(sharedServerData(), {{kCachedGuid, QStringLiteral("Arthas")}});
}

void TestWorldChatHandler::convertMarkup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "hello"
                           << "hello";
    // A link |H...|h[text]|h is reduced to its visible text.
    QTest::newRow("link keeps its text") << "|Hitem:1:0|h[Sword]|h"
                                         << "[Sword]";
    QTest::newRow("coloured link") << "|cffff8000|Hitem:1:0|h[X]|h|r"
                                   << "<font color=\"#ffff8000\">[X]</font>";
    QTest::newRow("reset ends the span") << "|cFFFF0000red|r rest"
                                         << "<font color=\"#FFFF0000\">red</font> rest";
    // An open span with no |r is closed at the end of the text.
    QTest::newRow("unterminated") << "|cFFFF0000red"
                                  << "<font color=\"#FFFF0000\">red</font>";
    QTest::newRow("a new colour closes the open span")
        << "|cAAAAAAAAa|cBBBBBBBBb|r"
        << "<font color=\"#AAAAAAAA\">a</font><font color=\"#BBBBBBBB\">b</font>";
    // Every second code is written back for the next pass, which then spans to the end.
    QTest::newRow("three colours")
        << "|cAAAAAAAAa|cBBBBBBBBb|cCCCCCCCCc|r"
        << "<font color=\"#AAAAAAAA\">a</font><font color=\"#BBBBBBBB\">b<font "
           "color=\"#CCCCCCCC\">c</font></font>";
    // A |r with no span open stays literal.
    QTest::newRow("second reset stays") << "|cFFFF0000a|r|r"
                                        << "<font color=\"#FFFF0000\">a</font>|r";
    // Fewer than eight hex digits after |c: nothing is converted.
    QTest::newRow("short colour code") << "|cFFF0a"
                                       << "|cFFF0a";
    // A span cannot cross a newline, so both codes stay as they are.
    QTest::newRow("span across a newline") << "|cFFFF0000a\nb|r"
                                           << "|cFFFF0000a\nb|r";
    // A newline after the span does not stop it; the span closes before the newline.
    QTest::newRow("span before a final newline") << "|cFFFF0000a\n"
                                                 << "<font color=\"#FFFF0000\">a</font>\n";
    // The first |c is not followed by eight hex digits and stays; the second takes 123456ab and
    // gives an empty span.
    QTest::newRow("colour code inside a colour code") << "|c|c123456ab"
                                                      << "|c<font color=\"#123456ab\"></font>";
    QTest::newRow("non-hexadecimal colour") << "|cZZZZZZZZx|r"
                                            << "|cZZZZZZZZx|r";
    // Escaped entities are not hex digits, so the text is left alone; the input here is already
    // escaped, as it is when it reaches the converter.
    QTest::newRow("escaped quote as colour") << "|c&quot;&gt;&lt;b&gt;x|r"
                                             << "|c&quot;&gt;&lt;b&gt;x|r";
    QTest::newRow("escaped text in a span") << "|c00FF00FFa &lt; b|r"
                                            << "<font color=\"#00FF00FF\">a &lt; b</font>";
}

void TestWorldChatHandler::convertMarkup()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(WorldChatHandler::convertMarkup(text), expected);
}

// Lines as long as a packet can carry, made of link starts that each see one "|h" and never a
// second: the line is converted in one pass (an expression engine took minutes on them).
void TestWorldChatHandler::longLinesOfCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // 1 << 17 = 131072 link starts, 262144 characters, followed by a single |h.
    const QString starts = QStringLiteral("|H").repeated(1 << 17) + QStringLiteral("|h");
    QTest::newRow("no link") << starts << starts;
    // The link on the second line still converts to b, so the unmatched starts above it do not
    // spoil later lines.
    QTest::newRow("a link on the next line")
        << starts + QStringLiteral("\n|Ha|hb|h") << starts + QStringLiteral("\nb");
}

void TestWorldChatHandler::longLinesOfCodes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(WorldChatHandler::convertMarkup(text), expected);
}

void TestWorldChatHandler::receivedChat_data()
{
    QTest::addColumn<bool>("gm");
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("language");
    QTest::addColumn<quint64>("sender");
    QTest::addColumn<QString>("gmName");
    QTest::addColumn<QString>("text");
    // -1: dropped.
    QTest::addColumn<int>("posted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("lookups");
    QTest::addColumn<QString>("logLine");

    const QString hello = QStringLiteral("hello");
    const QString arthas = QStringLiteral("Arthas");
    using W = WorldChatHandler;
    // Defaults for the mapping rows: cached sender, language 7, shown as Arthas with the text
    // unchanged, no lookup and no log line expected.
    auto row = [&](const char *name, int type, int posted) {
        QTest::newRow(name) << false << type << 7u << kCachedGuid << QString() << hello << posted
                            << arthas << hello << 0 << QString();
    };
    // Say and yell both map to Say; party and type 51 to Party; 3, 39 and 40 to Raid; 4 and 5 to
    // Guild.
    row("say", 1, W::Say);
    row("yell", 6, W::Say);
    row("system", 0, W::System);
    row("party", 2, W::Party);
    row("party leader", 51, W::Party);
    row("raid", 3, W::Raid);
    row("raid leader", 39, W::Raid);
    row("raid warning", 40, W::Raid);
    row("guild", 4, W::Guild);
    row("officer", 5, W::Guild);
    row("whisper", 7, W::Whisper);
    row("whisper inform", 9, W::WhisperSelf);
    // These types are not dropped: they are posted as Unknown.
    row("type 10", 10, W::Unknown);
    row("type 11", 11, W::Unknown);
    row("type 18", 18, W::Unknown);
    row("achievement", 48, W::Unknown);
    row("guild achievement", 49, W::Unknown);

    // Each of these is dropped and logs its type in upper-case hex, for example 47 as 0x2F.
    for (int type : {8, 12, 13, 14, 15, 16, 36, 37, 38, 41, 42, 47}) {
        const QString log = QStringLiteral("Got not supported message type: 0x")
            + QString::number(type, 16).toUpper();
        QTest::addRow("type %d dropped", type) << false << type << 7u << kCachedGuid << QString()
                                               << hello << -1 << QString() << QString() << 0 << log;
    }
    // Dropped before any lookup, even though the sender is not cached.
    QTest::newRow("language 0xFFFFFFFF dropped")
        << false << 1 << 0xFFFFFFFFu << kUncachedGuid << QString() << hello << -1 << QString()
        << QString() << 0 << QString();

    QTest::newRow("uncached sender is looked up")
        << false << 1 << 7u << kUncachedGuid << QString() << hello << int(W::Say)
        << StandInNameResolver::defaultName(kUncachedGuid) << hello << 1 << QString();
    // Even with language 0 the line is posted, only without a name.
    QTest::newRow("creature guid: no name, no lookup")
        << false << 1 << 0u << kCreatureGuid << QString() << hello << int(W::Say) << QString()
        << hello << 0 << QString();
    QTest::newRow("guid 0: no name, no lookup")
        << false << 0 << 0u << quint64(0) << QString() << hello << int(W::System) << QString()
        << hello << 0 << QString();
    // A gm message carrying a sender name uses it and skips the lookup.
    QTest::newRow("gm message names its sender")
        << true << 1 << 7u << kUncachedGuid << QStringLiteral("Overseer") << hello << int(W::Say)
        << QStringLiteral("Overseer") << hello << 0 << QString();
    // An empty gm name falls back to a lookup of the guid.
    QTest::newRow("gm message without a name is looked up")
        << true << 7 << 7u << kUncachedGuid << QString() << hello << int(W::Whisper)
        << StandInNameResolver::defaultName(kUncachedGuid) << hello << 1 << QString();
    QTest::newRow("text is escaped")
        << false << 1 << 7u << kCachedGuid << QString() << QStringLiteral("a < b & c")
        << int(W::Say) << arthas << QStringLiteral("a &lt; b &amp; c") << 0 << QString();
    // Escaping comes first, so the <X> inside the link text turns into entities while the markup
    // still converts.
    QTest::newRow("markup is converted after escaping")
        << false << 1 << 7u << kCachedGuid << QString()
        << QStringLiteral("|cffff8000|Hitem:1:0|h[<X>]|h|r") << int(W::Say) << arthas
        << QStringLiteral("<font color=\"#ffff8000\">[&lt;X&gt;]</font>") << 0 << QString();
}

void TestWorldChatHandler::receivedChat()
{
    QFETCH(bool, gm);
    QFETCH(int, type);
    QFETCH(quint32, language);
    QFETCH(quint64, sender);
    QFETCH(QString, gmName);
    QFETCH(QString, text);
    QFETCH(int, posted);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(int, lookups);
    QFETCH(QString, logLine);

    LogSpy log;
    ChatRig rig;
    FakeChatMessage message;
    message.type = quint8(type);
    message.language = language;
    message.sender = sender;
    message.gmSenderName = gmName;
    // Given non-zero values; no row expects them in the posted line.
    message.target = 99;
    message.text = text;
    message.achievement = 1234;
    // The gm flag selects which packet builder, and so which opcode, is used.
    rig.feed(gm ? FakeWorldPackets::gmMessageChat(message)
                : FakeWorldPackets::messageChat(message));

    if (posted < 0) {
        QVERIFY(rig.lines.isEmpty());
    } else {
        QCOMPARE(rig.lines.size(), 1);
        QCOMPARE(rig.lines.at(0).type, posted);
        QCOMPARE(rig.lines.at(0).name, name);
        QCOMPARE(rig.lines.at(0).text, shown);
    }
    QCOMPARE(rig.resolver.requestCount(), lookups);
    QVERIFY(rig.channelMessages.isEmpty());
    if (!logLine.isEmpty())
        QCOMPARE(log.messages(LogCat::Handlers, QtDebugMsg).count(logLine), 1);
    // A failed lookup is not a fault of this message.
    QVERIFY(log.messages(LogCat::Default, QtCriticalMsg).isEmpty());
}

void TestWorldChatHandler::channelMessagesAreHandedOn_data()
{
    QTest::addColumn<bool>("gm");
    QTest::newRow("player") << false;
    QTest::newRow("gm") << true;
}

void TestWorldChatHandler::channelMessagesAreHandedOn()
{
    QFETCH(bool, gm);
    ChatRig rig;
    FakeChatMessage message;
    // Type 17, the same value the send tests use for a channel.
    message.type = 17;
    message.sender = kUncachedGuid;
    message.gmSenderName = QStringLiteral("Overseer");
    message.channel = QStringLiteral("General - Elwynn Forest");
    message.text = QStringLiteral("hi");
    const FakeWorldPacket packet =
        gm ? FakeWorldPackets::gmMessageChat(message) : FakeWorldPackets::messageChat(message);
    rig.feed(packet);

    QCOMPARE(rig.channelMessages.size(), 1);
    // The whole body is handed on unchanged, with the sender guid and the gm flag, for either
    // opcode.
    QCOMPARE(rig.channelMessages.at(0).body, packet.body);
    QCOMPARE(rig.channelMessages.at(0).guid, qulonglong(kUncachedGuid));
    QCOMPARE(rig.channelMessages.at(0).gm, gm);
    // The channel handler names the sender; nothing is posted or looked up here.
    QVERIFY(rig.lines.isEmpty());
    QCOMPARE(rig.resolver.requestCount(), 0);
}

void TestWorldChatHandler::gmOpcodeIsDispatched()
{
    // SMSG_GM_MESSAGECHAT sits far past the opcode list's jump; a wrong number would leave it
    // undelivered.
    QCOMPARE(int(Opcode::SMSG_GM_MESSAGECHAT), 947);
    // Also fixed, so that the message of the day reaches the handler.
    QCOMPARE(int(Opcode::SMSG_MOTD), 829);
    ChatRig rig;
    FakeChatMessage message;
    message.gmSenderName = QStringLiteral("Overseer");
    message.text = QStringLiteral("behave");
    rig.feed(Opcode::SMSG_GM_MESSAGECHAT, FakeWorldPackets::gmMessageChat(message).body);
    QCOMPARE(rig.lines.size(), 1);
    QCOMPARE(rig.lines.at(0).name, QStringLiteral("Overseer"));
}

void TestWorldChatHandler::truncatedMessageStillPosts()
{
    ChatRig rig;
    FakeChatMessage message;
    message.sender = kCachedGuid;
    message.text = QStringLiteral("hello there");
    QByteArray body = FakeWorldPackets::messageChat(message).body;
    body.chop(8); // into the text; its NUL and the tag are gone
    rig.feed(Opcode::SMSG_MESSAGECHAT, body);
    QCOMPARE(rig.lines.size(), 1);
    // Reading stops at the end of the body, since no NUL is left to end the text.
    QCOMPARE(rig.lines.at(0).text, QStringLiteral("hello"));

    // Cut inside the head: everything reads as 0, so a System line without name or text.
    rig.feed(Opcode::SMSG_MESSAGECHAT, QByteArray(1, '\x01'));
    QCOMPARE(rig.lines.size(), 2);
    // The single byte is the type, 1, which maps to Say; everything after it reads as zero, so the
    // text is empty.
    QCOMPARE(rig.lines.at(1).type, int(WorldChatHandler::Say));
    QCOMPARE(rig.lines.at(1).text, QString());
}

void TestWorldChatHandler::motd_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("shown");

    // The body is a 32-bit count followed by NUL-terminated lines; each line is escaped on its way
    // to the display.
    const QByteArray two = FakeWorldPackets::motd({"Welcome", "<b>rules</b>"}).body;
    QTest::newRow("two lines") << two << QStringList{"Welcome", "&lt;b&gt;rules&lt;/b&gt;"};
    QTest::newRow("count 0") << u32(0) << QStringList();
    // A count of 0 ends the message even when lines follow.
    QTest::newRow("count 0 with lines") << u32(0) + QByteArray("ignored\0", 8) << QStringList();
    // The count is larger than the number of lines, and reading stops at the end of the body.
    QTest::newRow("count beyond the body")
        << u32(5) + two.mid(4) << QStringList{"Welcome", "&lt;b&gt;rules&lt;/b&gt;"};
    // The largest count still gives only the one line in the body.
    QTest::newRow("huge count") << u32(0xFFFFFFFF) + QByteArray("one\0", 4) << QStringList{"one"};
    // An empty line is kept as an empty entry.
    QTest::newRow("empty line kept")
        << u32(2) + QByteArray("\0b\0", 3) << QStringList{QString(), "b"};
    // A last line without a NUL is read to the end of the body.
    QTest::newRow("last line without NUL") << u32(1) + QByteArray("tail") << QStringList{"tail"};
    QTest::newRow("coloured") << u32(1) + QByteArray("|cFF00FF00green|r\0", 18)
                              << QStringList{"<font color=\"#FF00FF00\">green</font>"};
}

void TestWorldChatHandler::motd()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, shown);
    LogSpy log;
    ChatRig rig;
    rig.feed(Opcode::SMSG_MOTD, body);
    QCOMPARE(rig.lines.size(), shown.size());
    QList<LogSpy::Entry> logged;
    for (const LogSpy::Entry &entry : log.entries()) {
        // Only the chat category is kept, so other log traffic does not disturb the counts.
        if (entry.category == QLatin1String(LogCat::Chat))
            logged.append(entry);
    }
    QCOMPARE(logged.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(rig.lines.at(i).type, int(WorldChatHandler::System));
        QCOMPARE(rig.lines.at(i).name, QString());
        QCOMPARE(rig.lines.at(i).text, shown.at(i));
        // One debug line for each, unquoted, from the function that posts it.
        QCOMPARE(logged.at(i).type, QtDebugMsg);
        QCOMPARE(logged.at(i).function, QStringLiteral("postSystemLine"));
        QCOMPARE(logged.at(i).message, QStringLiteral("Received MOTD message : ") + shown.at(i));
    }
}

void TestWorldChatHandler::notificationsAmongTheLines()
{
    ChatRig rig;
    // A chat form that attaches before it shows, and listens once it has.
    WorldChatHandlerNotifier form;
    QList<Line> shown;
    QObject::connect(&form, &WorldChatHandlerNotifier::messagePosted, &form,
                     [&shown](int type, const QString &name, const QString &text) {
                         shown.append({type, name, text});
                     });
    // Attached before the lines arrive and settled, so the form is in place before anything is
    // fed.
    form.setHandler(rig.handler.get());
    settle(rig.handler.get());

    // The server's notification between the message of the day and a line said after it, all
    // read at once.
    FakeChatMessage said;
    said.type = 1;
    said.sender = kCachedGuid;
    said.text = QStringLiteral("hi");
    const FakeWorldPacket packets[] = {
        FakeWorldPackets::motd({"Welcome"}),
        FakeWorldPackets::notification(QStringLiteral("You have <new> mail.")),
        FakeWorldPackets::notification(QString()), FakeWorldPackets::messageChat(said)};
    // All four frames go out in one feed, so the socket has to split them and keep their order.
    QByteArray frames;
    for (const FakeWorldPacket &packet : packets)
        frames += ChatTestSupport::serverFrame(packet.opcode, packet.body);
    LogSpy log;
    rig.socket->feed(frames);
    settle(rig.handler.get());
    const auto describe = [](const QList<Line> &lines) {
        QStringList described;
        for (const Line &line : lines)
            described << QString::number(line.type) + QLatin1Char(' ') + line.name
                    + QStringLiteral(": ") + line.text;
        return described;
    };
    // Type 8 is System, as the motd test shows for the same lines, and notifications are posted as
    // 9; an empty notification still gives a line.
    const QStringList expected = {"8 : Welcome", "9 : You have &lt;new&gt; mail.",
                                  "9 : ", "1 Arthas: hi"};
    QCOMPARE(describe(rig.lines), expected);
    // Nothing reaches the form until broadcasting is enabled.
    QVERIFY(shown.isEmpty());

    // Kept with the chat lines, they reach the form in their place.
    rig.handler->enableBroadcastLater();
    settle(rig.handler.get());
    QTRY_COMPARE(describe(shown), expected);
    QVERIFY(log.contains(LogCat::Chat,
                         QStringLiteral("Received notification : You have &lt;new&gt; mail.")));
}

void TestWorldChatHandler::serverMessages_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // The id picks a template from the shipped game data, with the server's text filled in.
    QTest::newRow("shutdown") << 1u << "05:00"
                              << "[SERVER] Shutdown in 05:00";
    // Id 3 shows the server's text alone.
    QTest::newRow("text only") << 3u << "Hello"
                               << "Hello";
    QTest::newRow("fixed template drops the text") << 4u << "Hello"
                                                   << "[SERVER] Shutdown cancelled";
    QTest::newRow("instance restart") << 9u << "1:00"
                                      << "[SERVER] Instance restart in 1:00";
    // Never a format: conversions in the server's text stay as they are.
    QTest::newRow("format in the text") << 1u << "%s %d %n %%"
                                        << "[SERVER] Shutdown in %s %d %n %%";
    QTest::newRow("text is escaped") << 3u << "<b>&</b>"
                                     << "&lt;b&gt;&amp;&lt;/b&gt;";
    // No template exists for this id, so the line is empty and one critical message is logged.
    QTest::newRow("unknown id") << 77u << "Hello"
                                << "";
}

void TestWorldChatHandler::serverMessages()
{
    QFETCH(quint32, id);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The templates come from this data, so it must be open before the rig starts.
    ShippedGameData data(12340, QStringLiteral("en_US"));
    QVERIFY(data.isOpen());
    LogSpy log;
    ChatRig rig;
    rig.feed(FakeWorldPackets::serverMessage(id, text));
    QCOMPARE(rig.lines.size(), 1);
    QCOMPARE(rig.lines.at(0).type, int(WorldChatHandler::System));
    QCOMPARE(rig.lines.at(0).name, QString());
    QCOMPARE(rig.lines.at(0).text, shown);
    QVERIFY(log.contains(LogCat::Chat, QStringLiteral("Received server message : ") + shown));
    // Ids above 9 are not in the data.
    const bool missing = id > 9;
    QCOMPARE(
        log.count(LogCat::Default, QStringLiteral("Can't retrive DBC information"), QtCriticalMsg),
        missing ? 1 : 0);
}

void TestWorldChatHandler::serverMessageWithoutGameData()
{
    LogSpy log;
    ChatRig rig;
    rig.feed(FakeWorldPackets::serverMessage(1, QStringLiteral("05:00")));
    QCOMPARE(rig.lines.size(), 1);
    // Without game data even a known id gives an empty line.
    QCOMPARE(rig.lines.at(0).text, QString());
    QVERIFY(log.contains(LogCat::Default, QStringLiteral("Can't retrive DBC information"),
                         QtCriticalMsg));
}

void TestWorldChatHandler::playerNotFound()
{
    ChatRig rig;
    rig.feed(FakeWorldPackets::chatPlayerNotFound(QStringLiteral("<Nobody>")));
    // The name arrives as sent, not escaped, and no line is posted.
    QCOMPARE(rig.notFound, QStringList{QStringLiteral("<Nobody>")});
    QVERIFY(rig.lines.isEmpty());
}

void TestWorldChatHandler::sentBytes_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("body");

    // The text is encoded as UTF-8 and ends with a NUL.
    const QString text = QStringLiteral("Привет, world");
    const QByteArray textBytes = text.toUtf8() + '\0';
    for (int build : {8606, 12340}) {
        using W = WorldChatHandler;
        auto row = [&](const char *name, int msgType, const QString &to, const QByteArray &body) {
            QTest::addRow("%d %s", build, name) << build << msgType << to << body;
        };
        // Each body is a 32-bit type, a 32-bit language (0 here, as no player is set), the
        // NUL-terminated target for whisper and channel, then the text; a say ignores the target.
        row("say", W::Say, QStringLiteral("ignored"), u32(1) + u32(0) + textBytes);
        row("party", W::Party, QString(), u32(2) + u32(0) + textBytes);
        row("guild", W::Guild, QString(), u32(4) + u32(0) + textBytes);
        row("raid", W::Raid, QString(), u32(3) + u32(0) + textBytes);
        row("whisper", W::Whisper, QStringLiteral("Jaina"),
            u32(7) + u32(0) + QByteArray("Jaina\0", 6) + textBytes);
        row("channel", W::Channel, QStringLiteral("Trade - Elwynn Forest"),
            u32(17) + u32(0) + QByteArray("Trade - Elwynn Forest\0", 22) + textBytes);
        // System and Unknown both go out as type 0xFFFFFFFF.
        row("system", W::System, QStringLiteral("ignored"), u32(0xFFFFFFFF) + u32(0) + textBytes);
        row("unknown", W::Unknown, QString(), u32(0xFFFFFFFF) + u32(0) + textBytes);
    }
}

void TestWorldChatHandler::sentBytes()
{
    QFETCH(int, build);
    QFETCH(int, msgType);
    QFETCH(QString, to);
    QFETCH(QByteArray, body);

    SignedInWorld world(build);
    QVERIFY(world.signIn());
    // The rig sends over the signed-in world's socket, which is why the packet must arrive
    // enciphered.
    ChatRig rig(world.socket());
    rig.handler->sendChatMessageLater(msgType, QStringLiteral("Привет, world"), to);
    QVERIFY(world.fake().waitForPackets(Opcode::CMSG_MESSAGECHAT));
    const QList<FakeWorldPacket> sent = world.fake().receivedPackets(Opcode::CMSG_MESSAGECHAT);
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.at(0).enciphered);
    QCOMPARE(sent.at(0).body, body);
    // The fake server found nothing malformed in the stream.
    QVERIFY(world.fake().protocolErrors().isEmpty());
}

void TestWorldChatHandler::refusedSends_data()
{
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("logLine");

    using W = WorldChatHandler;
    // An empty message is refused with a warning; a missing recipient or channel name with a
    // critical message.
    QTest::newRow("empty message") << int(W::Say) << QString() << QString() << LogCat::Handlers
                                   << int(QtWarningMsg) << "Chat message is empty!";
    QTest::newRow("empty whisper message")
        << int(W::Whisper) << QString() << QString() << LogCat::Handlers << int(QtWarningMsg)
        << "Chat message is empty!";
    QTest::newRow("whisper without recipient")
        << int(W::Whisper) << "hi" << QString() << LogCat::Handlers << int(QtCriticalMsg)
        << "Chat message recipient is empty!";
    QTest::newRow("channel without name")
        << int(W::Channel) << "hi" << QString() << LogCat::Handlers << int(QtCriticalMsg)
        << "Chat message channel is empty!";
}

void TestWorldChatHandler::refusedSends()
{
    QFETCH(int, msgType);
    QFETCH(QString, msg);
    QFETCH(QString, to);
    QFETCH(QString, category);
    QFETCH(int, level);
    QFETCH(QString, logLine);

    SignedInWorld world(12340);
    QVERIFY(world.signIn());
    LogSpy log;
    ChatRig rig(world.socket());
    rig.handler->sendChatMessageLater(msgType, msg, to);
    // Sends run in order in the chat thread: had the first one gone out, it would come first.
    rig.handler->sendChatMessageLater(WorldChatHandler::Say, QStringLiteral("after"), QString());
    QVERIFY(world.fake().waitForPackets(Opcode::CMSG_MESSAGECHAT));
    const QList<FakeWorldPacket> sent = world.fake().receivedPackets(Opcode::CMSG_MESSAGECHAT);
    QCOMPARE(sent.size(), 1);
    // Only the later say arrived, so the refused send produced no packet.
    QVERIFY(sent.at(0).body.endsWith(QByteArray("after\0", 6)));
    QCOMPARE(log.count(category, logLine, level), 1);
}

void TestWorldChatHandler::languageFromRace_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("race");
    QTest::addColumn<quint32>("language");

    // Each row pairs a build and race with the language the game data gives for it; race 99 has
    // none.
    QTest::newRow("12340 human") << 12340 << 1 << 7u;
    QTest::newRow("12340 orc") << 12340 << 2 << 1u;
    QTest::newRow("12340 draenei") << 12340 << 11 << 7u;
    QTest::newRow("8606 blood elf") << 8606 << 10 << 1u;
    QTest::newRow("8606 gnome") << 8606 << 7 << 7u;
    QTest::newRow("unknown race") << 12340 << 99 << 0u;
}

void TestWorldChatHandler::languageFromRace()
{
    QFETCH(int, build);
    QFETCH(int, race);
    QFETCH(quint32, language);

    // The race lookup needs the shipped data for the same build.
    ShippedGameData data(build, QStringLiteral("en_US"));
    QVERIFY(data.isOpen());
    SignedInWorld world(build);
    QVERIFY(world.signIn());
    ChatRig rig(world.socket());

    // Before a character is chosen the language is 0.
    LogSpy log;
    rig.handler->sendChatMessageLater(WorldChatHandler::Say, QStringLiteral("before"), QString());
    rig.setPlayer(Player(42, QStringLiteral("Chatter"), 10, quint8(race), 1, 0));
    rig.handler->sendChatMessageLater(WorldChatHandler::Say, QStringLiteral("after"), QString());
    rig.handler->sendChatMessageLater(WorldChatHandler::Say, QStringLiteral("last"), QString());
    if (language == 0) {
        // Not sent in language 0, which servers drop as cheating: an error, not silence.
        QVERIFY(world.fake().waitForPackets(Opcode::CMSG_MESSAGECHAT, 1));
        // Lets the two later sends run, so their refusals have been logged before the counts are
        // taken.
        settle(rig.handler.get());
        QCOMPARE(world.fake().receivedPackets(Opcode::CMSG_MESSAGECHAT).size(), 1);
        // Logged once, although two sends follow; each of those logs its own refusal.
        QCOMPARE(log.count(QStringLiteral("handlers"),
                           QStringLiteral("No chat language for the character's race 99"),
                           QtCriticalMsg),
                 1);
        QCOMPARE(log.count(QStringLiteral("handlers"), QStringLiteral("chat message not sent"),
                           QtCriticalMsg),
                 2);
        return;
    }
    QVERIFY(world.fake().waitForPackets(Opcode::CMSG_MESSAGECHAT, 3));
    const QList<FakeWorldPacket> sent = world.fake().receivedPackets(Opcode::CMSG_MESSAGECHAT);
    QCOMPARE(sent.size(), 3);
    // Bytes 4 to 7 of the body are the language field.
    QCOMPARE(sent.at(0).body.mid(4, 4), u32(0));
    QCOMPARE(sent.at(1).body.mid(4, 4), u32(language));
    QCOMPARE(sent.at(2).body.mid(4, 4), u32(language));
    QVERIFY(!log.contains(QStringLiteral("handlers"), QStringLiteral("No chat language")));
}

void TestWorldChatHandler::whispersRoundTrip()
{
    SignedInWorld world(12340);
    FakeCharacter jaina;
    jaina.guid = 77;
    jaina.name = QStringLiteral("Jaina");
    // The fake world knows Jaina by guid 77, so it can route the whisper.
    world.fake().addPlayer(jaina);
    QVERIFY(world.signIn());
    ChatRig rig(world.socket());
    rig.resolver.setName(jaina.guid, jaina.name);

    rig.handler->sendChatMessageLater(WorldChatHandler::Whisper, QStringLiteral("hi"),
                                      QStringLiteral("Jaina"));
    // Two lines come back from the fake server: the inform line naming the recipient, then the
    // whisper itself.
    QTRY_COMPARE_WITH_TIMEOUT(rig.lines.size(), 2, TestWaits::scaled(5000));
    QCOMPARE(rig.lines.at(0).type, int(WorldChatHandler::WhisperSelf));
    QCOMPARE(rig.lines.at(0).name, QStringLiteral("Jaina"));
    QCOMPARE(rig.lines.at(1).type, int(WorldChatHandler::Whisper));
    QCOMPARE(rig.lines.at(1).text, QStringLiteral("hi"));

    // A name the server does not know comes back as a not-found signal instead of a line.
    rig.handler->sendChatMessageLater(WorldChatHandler::Whisper, QStringLiteral("hi"),
                                      QStringLiteral("Nobody"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.notFound, QStringList{QStringLiteral("Nobody")},
                              TestWaits::scaled(5000));
}

TIRALO_TEST_MAIN(TestWorldChatHandler)
#include "tst_worldchathandler.moc"
