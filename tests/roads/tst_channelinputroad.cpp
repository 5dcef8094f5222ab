// The chat input as a person meets it in the chat form: the channel it is set to is left, a
// channel before it is left, a line sent to a channel left since is recalled, a channel number
// names no channel, and keys typed right after Return, after a command or as the form appears,
// before the program has caught up, are kept.

#include "ChatInputRoad.h"
#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int Say = 1;
constexpr int Channel = 2;
constexpr int Whisper = 5;

QString describe(ProgramDriver &program)
{
    QStringList texts;
    const QList<ProgramDriver::ChatLine> lines = program.chatLines();
    for (const ProgramDriver::ChatLine &line : lines)
        texts << line.text;
    return texts.join(QStringLiteral(" | "));
}

// The position the chat form announced for a joined channel (the name, or any with no name
// given), 0 until it has; in either language of the interface.
int joinedPosition(ProgramDriver &program, const QString &name, int position = 0)
{
    const QRegularExpression joined(
        QStringLiteral("^(?:Joined Channel|Вы присоединились к каналу): \\[(\\d+)\\. (.*)\\]$"));
    const QList<ProgramDriver::ChatLine> lines = program.chatLines();
    for (const ProgramDriver::ChatLine &line : lines) {
        const QRegularExpressionMatch match = joined.match(line.text);
        if (match.hasMatch()
            && (name.isEmpty() ? match.captured(1).toInt() == position : match.captured(2) == name))
            return match.captured(1).toInt();
    }
    return 0;
}

// Signs in, enters the world as the first character, waits for the zone's five default channels
// and joins one more of its own: "Test Room", at position 6.
bool toTheChatWithTestRoom(ProgramDriver &program)
{
    if (!program.startAtSignIn() || !program.toTheChat())
        return false;
    // The zone's channels are named in the interface's language.
    if (!program.waitFor([&] { return joinedPosition(program, QString(), 5) == 5; })) {
        qWarning() << "No fifth default channel:" << describe(program);
        return false;
    }
    return program.sendChatLine(QStringLiteral("/join Test Room")) && program.waitFor([&] {
        return joinedPosition(program, QStringLiteral("Test Room")) == 6;
    });
}

} // namespace

class TestChannelInputRoad : public QObject
{
    Q_OBJECT
private slots:
    void leftChannelsLeaveTheInput();
    void recalledLineOfALeftChannel();
    void channelNumberOfNoChannelStaysTyped();
    void chatErrorGoesWithItsCause_data();
    void chatErrorGoesWithItsCause();
    void keysTypedBeforeTheSendIsDoneStay();
    void linesTypedAheadOfTheProcessorGoAsTyped_data();
    void linesTypedAheadOfTheProcessorGoAsTyped();
    void keysTypedAfterAWhisperCommandStay();
    void keysTypedAsTheChatAppearsStay_data();
    void keysTypedAsTheChatAppearsStay();
};

void TestChannelInputRoad::leftChannelsLeaveTheInput()
{
    ProgramDriver program;
    QVERIFY(toTheChatWithTestRoom(program));
    FakeWorldServer &world = program.servers().world();
    QVERIFY(program.switchChatInput(QStringLiteral("/6 "), Channel, QStringLiteral("Test Room")));
    QVERIFY(labelComesToRead(program, QStringLiteral("[6. Test Room]:")));

    // A channel before it goes: it moves up a place, and the input row says so.
    QVERIFY(program.sendChatLine(QStringLiteral("/leave General - Elwynn Forest")));
    QVERIFY(program.waitFor(
        [&] { return program.hasChatLine("Left Channel: [1. General - Elwynn Forest]"); }));
    QVERIFY2(program.waitFor([&] { return inputLabel(program) == "[5. Test Room]:"; }),
             qPrintable(inputLabel(program)));
    QVERIFY(program.sendChatLine(QStringLiteral("to the room")));
    QVERIFY2(program.waitFor([&] {
        return world.events().contains("chat: type 17 [Test Room] Tester: to the room");
    }),
             qPrintable(world.events().join(" | ")));

    // The channel itself goes: the input says again, and the next line is said.
    QVERIFY(program.sendChatLine(QStringLiteral("/leave Test Room")));
    QVERIFY(program.waitFor([&] { return program.hasChatLine("Left Channel: [5. Test Room]"); }));
    QVERIFY2(program.waitFor([&] { return inputLabel(program) == "Say:"; }),
             qPrintable(inputLabel(program)));
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    QCOMPARE(input->property("activeMsgType").toInt(), Say);
    QVERIFY(program.sendChatLine(QStringLiteral("still here")));
    QVERIFY2(
        program.waitFor([&] { return world.events().contains("chat: type 1 Tester: still here"); }),
        qPrintable(world.events().join(" | ")));
    QVERIFY(program.waitFor([&] { return program.hasChatLine("still here", Say, "Echo"); }));
    QVERIFY2(!program.hasChatLine(QStringLiteral("Join to Channel first")),
             qPrintable(describe(program)));
    program.screenshot("chat-channel-left");
}

void TestChannelInputRoad::recalledLineOfALeftChannel()
{
    ProgramDriver program;
    QVERIFY(toTheChatWithTestRoom(program));
    FakeWorldServer &world = program.servers().world();
    QVERIFY(program.switchChatInput(QStringLiteral("/6 "), Channel, QStringLiteral("Test Room")));
    QVERIFY(program.sendChatLine(QStringLiteral("hello room")));
    QVERIFY(program.waitFor(
        [&] { return world.events().contains("chat: type 17 [Test Room] Tester: hello room"); }));
    QVERIFY(program.sendChatLine(QStringLiteral("/leave Test Room")));
    QVERIFY(program.waitFor([&] { return program.hasChatLine("Left Channel: [6. Test Room]"); }));

    // On the first channel (a zone's default channel, labelled by its short name), the line for
    // the room comes back: the room has no number now, and the first one is General's.
    QVERIFY(program.switchChatInput(QStringLiteral("/1 "), Channel,
                                    QStringLiteral("General - Elwynn Forest")));
    QVERIFY(labelComesToRead(program, QStringLiteral("[1. General]:")));
    program.key(Qt::Key_Up);
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    QVERIFY(program.waitFor([&] { return input->property("text").toString() == "hello room"; }));
    QCOMPARE(input->property("to").toString(), QStringLiteral("Test Room"));
    QVERIFY2(program.waitFor([&] { return inputLabel(program) == "[Test Room]:"; }),
             qPrintable(inputLabel(program)));
    program.screenshot("chat-recalled-left-channel");

    // Return sends it nowhere: the status line says why, the line stays, and the input says.
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForError(QStringLiteral("Channel not joined: [Test Room]")));
    QVERIFY(labelComesToRead(program, QStringLiteral("Say:")));
    QCOMPARE(input->property("activeMsgType").toInt(), Say);
    QCOMPARE(input->property("text").toString(), QStringLiteral("hello room"));
    program.screenshot("chat-line-for-a-left-channel");

    // Joined again, the room comes back with its new number. The server is slow to say so, as
    // a busy machine may be.
    world.onOpcode(FakeOpcode::CMSG_JOIN_CHANNEL, [](FakeWorldExchange &x) {
        x.reply.pause(1000);
        x.answerCanned();
    });
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.key(Qt::Key_Backspace);
    QVERIFY(program.sendChatLine(QStringLiteral("/join Test Room")));
    // The line of the first join reads the same: the second tells that the server has answered.
    QVERIFY(program.waitFor([&] {
        const QList<ProgramDriver::ChatLine> lines = program.chatLines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const ProgramDriver::ChatLine &line) {
                                 return line.text == "Joined Channel: [6. Test Room]";
                             })
            == 2;
    }));
    // By then the server has had whatever the refused Return sent it; the line reached the room
    // once, and the status line is clear again.
    QCOMPARE(world.events().count(QStringLiteral("chat: type 17 [Test Room] Tester: hello room")),
             1);
    QVERIFY2(!program.hasChatLine(QStringLiteral("Join to Channel first")),
             qPrintable(describe(program)));
    QObject *statusBar = program.window()->property("statusBar").value<QObject *>();
    QCOMPARE(statusBar->property("text").toString(), QString());
    QVERIFY(program.switchChatInput(QStringLiteral("/2 "), Channel,
                                    QStringLiteral("Trade - Elwynn Forest")));
    // Past the newest line to the empty one, and back.
    program.key(Qt::Key_Down);
    program.key(Qt::Key_Up);
    QVERIFY(program.waitFor([&] { return input->property("text").toString() == "hello room"; }));
    QVERIFY2(program.waitFor([&] { return inputLabel(program) == "[6. Test Room]:"; }),
             qPrintable(inputLabel(program)));
}

void TestChannelInputRoad::keysTypedBeforeTheSendIsDoneStay()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    FakeWorldServer &world = program.servers().world();
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    QVERIFY(input);

    // The next keys come before the input's processor has taken the line.
    NetworkThreadHold hold;
    QVERIFY(hold.isHolding());
    const bool typed = program.type(QStringLiteral("chatInputField"), QStringLiteral("hello all"));
    program.key(Qt::Key_Return);
    program.typeHere(QStringLiteral("/2 "));
    hold.letGo();
    QVERIFY(typed);

    // The line went out, and what was typed after it stayed: here a switch to the second channel.
    QVERIFY2(
        program.waitFor([&] { return world.events().contains("chat: type 1 Tester: hello all"); }),
        qPrintable(world.events().join(" | ")));
    QVERIFY2(
        program.waitFor([&] {
            return input->property("activeMsgType").toInt() == Channel
                && input->property("to").toString() == QLatin1String("Trade - Elwynn Forest")
                && input->property("text").toString().isEmpty();
        }),
        qPrintable(inputLabel(program) + QLatin1Char(' ') + input->property("text").toString()));
    QVERIFY(labelComesToRead(program, QStringLiteral("[2. Trade]:")));
}

void TestChannelInputRoad::linesTypedAheadOfTheProcessorGoAsTyped_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("error");

    // "\n" is Return. Each line goes with the type its commands chose, typed before it.
    QTest::newRow("a whisper command, then its line")
        << "/w Nobody maxK\n"
        << QStringList{"chat: type 7 [Nobody] Tester: maxK"} << ""
        << "Whisper Nobody:"
        << "";
    QTest::newRow("two commands in a line")
        << "/s /w Nobody max8\n"
        << QStringList{"chat: type 7 [Nobody] Tester: max8"} << ""
        << "Whisper Nobody:"
        << "";
    QTest::newRow("line after line")
        << "/w Nobody max7\n/s /w Nobody max8\n/p max9\n"
        << QStringList{"chat: type 7 [Nobody] Tester: max7", "chat: type 7 [Nobody] Tester: max8",
                       "chat: type 2 Tester: max9"}
        << ""
        << "Party:"
        << "";
    QTest::newRow("keys after Return start the next line")
        << "hello\n/w Nobody max\nnext"
        << QStringList{"chat: type 1 Tester: hello", "chat: type 7 [Nobody] Tester: max"} << "next"
        << "Whisper Nobody:"
        << "";
    QTest::newRow("the same command twice")
        << "/w Nobody /w Nobody twice\n"
        << QStringList{"chat: type 7 [Nobody] Tester: twice"} << ""
        << "Whisper Nobody:"
        << "";
    // An unknown command goes nowhere: it comes back as typed, on a line of its own after what
    // came after it, which it never joins.
    QTest::newRow("an unknown command")
        << "/9 text\nmore" << QStringList{} << QStringLiteral("more\u21b5\n/9 text") << "Say:"
        << "Unknown command: /9";
    QTest::newRow("a whisper without a name") << "/w\n"
                                              << QStringList{} << "/w"
                                              << "Say:"
                                              << "Unknown command: /w";
    // The lines typed after it go as typed: it comes back alone.
    QTest::newRow("an unknown command, then more")
        << "/join\n/s \nhello\n"
        << QStringList{"chat: type 1 Tester: hello"} << "/join"
        << "Say:"
        << "Unknown command: /join";
}

void TestChannelInputRoad::linesTypedAheadOfTheProcessorGoAsTyped()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, sent);
    QFETCH(QString, left);
    QFETCH(QString, label);
    QFETCH(QString, error);
    ProgramDriver program;
    FakeWorldServer &world = program.servers().world();
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    QQuickItem *field = program.item(QStringLiteral("chatInputField"));
    QVERIFY(field);
    QVERIFY(program.waitFor([&] { return field->hasActiveFocus(); }));

    // A machine too busy to run the processor's thread while the keys come, Returns among them.
    {
        NetworkThreadHold hold;
        QVERIFY(hold.isHolding());
        const QStringList lines = keys.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            program.typeHere(lines.at(i));
            if (i < lines.size() - 1)
                program.key(Qt::Key_Return);
        }
    }
    QVERIFY(settleNetworkThread());
    QVERIFY2(program.waitFor([&] { return inputText(program) == left; }),
             qPrintable(inputText(program)));
    QVERIFY(labelComesToRead(program, label));
    if (!error.isEmpty())
        QVERIFY(program.waitForError(error));
    // Everything sent has reached the server once a say sent after it has.
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.key(Qt::Key_Backspace);
    QVERIFY(program.switchChatInput(QStringLiteral("/s "), Say));
    QVERIFY(program.sendChatLine(QStringLiteral("the end")));
    QVERIFY2(program.waitFor([&] {
        return world.events().contains(QStringLiteral("chat: type 1 Tester: the end"));
    }),
             qPrintable(world.events().join(" | ")));
    const QStringList chats = world.events().filter(QRegularExpression(QStringLiteral("^chat: ")));
    QCOMPARE(chats, sent + QStringList{QStringLiteral("chat: type 1 Tester: the end")});
}

void TestChannelInputRoad::channelNumberOfNoChannelStaysTyped()
{
    ProgramDriver program;
    FakeWorldServer &world = program.servers().world();
    // The server confirms no join: not even the zone's channels.
    world.onOpcode(FakeOpcode::CMSG_JOIN_CHANNEL, [](FakeWorldExchange &) {});
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    QVERIFY(
        program.switchChatInput(QStringLiteral("/w Nobody "), Whisper, QStringLiteral("Nobody")));
    QVERIFY(program.sendChatLine(QStringLiteral("hi")));

    // "/1 " names no channel: it stays as typed, and the input whispers on.
    QVERIFY(program.type(QStringLiteral("chatInputField"), QStringLiteral("/1 ")));
    QVERIFY(settleNetworkThread());
    QCOMPARE(inputText(program), QStringLiteral("/1 "));
    QVERIFY(labelComesToRead(program, QStringLiteral("Whisper Nobody:")));

    // The line typed on is an unknown command, and goes nowhere: it stays as typed, the status
    // line says why, and the next line, whispered, comes after it.
    program.typeHere(QStringLiteral("secret line"));
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForError(QStringLiteral("Unknown command: /1")));
    QCOMPARE(inputText(program), QStringLiteral("/1 secret line"));
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.key(Qt::Key_Backspace);
    QVERIFY(program.sendChatLine(QStringLiteral("bye")));
    QVERIFY2(program.waitFor(
                 [&] { return world.events().contains("chat: type 7 [Nobody] Tester: bye"); }),
             qPrintable(world.events().join(" | ")));
    const QStringList events = world.events();
    QVERIFY(events.contains("chat: type 7 [Nobody] Tester: hi"));
    QVERIFY2(events.filter(QStringLiteral("secret")).isEmpty(), qPrintable(events.join(" | ")));
}

void TestChannelInputRoad::chatErrorGoesWithItsCause_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("lostError");
    const QString refusal = QStringLiteral("Channel not joined: [Test Room]");
    const QString prompt = QStringLiteral("Enter realmlist and credentials");
    const QString refusalRu = QStringLiteral("Вы не подключены к каналу: [Test Room]");
    const QString promptRu = QStringLiteral("Введите реалмлист и логин/пароль");
    const QString lost = QStringLiteral("Connection to the world server refused or broken");
    const QString lostRu = QStringLiteral("Соединение с сервером мира отклонено или разорвано");
    QTest::newRow("Escape") << "en_US"
                            << "escape" << refusal << prompt << "";
    QTest::newRow("Escape, Russian") << "ru_RU"
                                     << "escape" << refusalRu << promptRu << "";
    QTest::newRow("the back arrow") << "en_US"
                                    << "back" << refusal << prompt << "";
    QTest::newRow("another channel") << "en_US"
                                     << "switch" << refusal << ""
                                     << "";
    QTest::newRow("an unknown command, Escape") << "en_US"
                                                << "unknown"
                                                << "Unknown command: /9" << prompt << "";
    QTest::newRow("an unknown command, Escape, Russian")
        << "ru_RU"
        << "unknown"
        << "Неизвестная команда: /9" << promptRu << "";
    // A lost connection is the window's to tell, and the sign-in form keeps it.
    QTest::newRow("connection lost") << "en_US"
                                     << "lost" << refusal << "" << lost;
    QTest::newRow("connection lost, Russian") << "ru_RU"
                                              << "lost" << refusalRu << "" << lostRu;
}

void TestChannelInputRoad::chatErrorGoesWithItsCause()
{
    QFETCH(QString, locale);
    QFETCH(QString, then);
    QFETCH(QString, refusal);
    QFETCH(QString, prompt);
    QFETCH(QString, lostError);
    ProgramDriver program;
    program.setLocale(locale);
    QVERIFY(toTheChatWithTestRoom(program));
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    QObject *statusBar = program.window()->property("statusBar").value<QObject *>();
    QVERIFY(input && statusBar);
    const auto statusIs = [&](const QString &text, bool error) {
        return statusBar->property("text").toString() == text
            && statusBar->property("isError").toBool() == error;
    };
    const auto describeStatus = [&]() -> QString {
        return (statusBar->property("isError").toBool() ? QStringLiteral("error: ")
                                                        : QStringLiteral("text: "))
            + statusBar->property("text").toString();
    };

    if (then == QLatin1String("unknown")) {
        QVERIFY(program.type(QStringLiteral("chatInputField"), QStringLiteral("/9 text")));
        program.key(Qt::Key_Return);
    } else {
        // A line for the room, the room left, the line recalled and sent again.
        QVERIFY(
            program.switchChatInput(QStringLiteral("/6 "), Channel, QStringLiteral("Test Room")));
        QVERIFY(program.sendChatLine(QStringLiteral("hi room")));
        QVERIFY(program.sendChatLine(QStringLiteral("/leave Test Room")));
        // Joined and left: two lines name it, in either language.
        QVERIFY(program.waitFor([&] {
            const QList<ProgramDriver::ChatLine> lines = program.chatLines();
            return std::count_if(lines.begin(), lines.end(),
                                 [](const ProgramDriver::ChatLine &line) {
                                     return line.text.contains(QLatin1String("[6. Test Room]"));
                                 })
                >= 2;
        }));
        program.key(Qt::Key_Up);
        QVERIFY(program.waitFor([&] { return inputText(program) == "hi room"; }));
        program.key(Qt::Key_Return);
    }
    QVERIFY2(program.waitFor([&] { return statusIs(refusal, true); }),
             qPrintable(describeStatus()));
    program.screenshot(QStringLiteral("chat-refusal-") + then + QLatin1Char('-') + locale);

    if (then == QLatin1String("switch")) {
        // Lines go elsewhere now: the refusal is over.
        program.key(Qt::Key_A, Qt::ControlModifier);
        program.key(Qt::Key_Backspace);
        QVERIFY(program.switchChatInput(QStringLiteral("/1 "), Channel));
        QVERIFY2(program.waitFor([&] { return !statusBar->property("isError").toBool(); }),
                 qPrintable(describeStatus()));
        return;
    }
    if (then == QLatin1String("lost")) {
        program.servers().world().disconnectClient();
        QVERIFY(program.waitForForm(QStringLiteral("FormAuth")));
        QVERIFY2(program.waitFor([&] { return statusIs(lostError, true); }),
                 qPrintable(describeStatus()));
        // And stays, whatever the sign-in form says as it settles.
        QTest::qWait(300);
        QVERIFY2(statusIs(lostError, true), qPrintable(describeStatus()));
        return;
    }
    if (then == QLatin1String("back"))
        QVERIFY(program.click(QStringLiteral("chatBackButton")));
    else
        program.key(Qt::Key_Escape);
    QVERIFY(program.waitForForm(QStringLiteral("FormAuth")));
    // The sign-in form's own prompt, not the chat's error.
    QVERIFY2(program.waitFor([&] { return statusIs(prompt, false); }),
             qPrintable(describeStatus()));
    program.screenshot(QStringLiteral("chat-error-gone-") + locale);
}

void TestChannelInputRoad::keysTypedAfterAWhisperCommandStay()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    FakeWorldServer &world = program.servers().world();
    QQuickWindow *window = program.window();
    // As large as the screen, as maximised: the tests' display has no window manager to do it.
    const QRect screen = window->screen()->availableGeometry();
    window->setGeometry(screen);
    QVERIFY2(program.waitFor([&] {
        return window->width() >= screen.width() * 9 / 10
            && window->height() >= screen.height() * 9 / 10;
    }),
             qPrintable(QString::number(window->width()) + QLatin1Char('x')
                        + QString::number(window->height())));

    // The processor's answer to the blank after the name comes only after the next keys.
    {
        NetworkThreadHold hold;
        QVERIFY(hold.isHolding());
        QVERIFY(program.type(QStringLiteral("chatInputField"), QStringLiteral("/w Nobody ")));
        program.typeHere(QStringLiteral("hello there"));
    }
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    QVERIFY(program.waitFor([&] {
        return input->property("activeMsgType").toInt() == Whisper
            && input->property("to").toString() == QLatin1String("Nobody");
    }));
    QVERIFY(settleNetworkThread());
    QCOMPARE(inputText(program), QStringLiteral("hello there"));
    program.key(Qt::Key_Return);
    QVERIFY2(program.waitFor([&] {
        return world.events().contains("chat: type 7 [Nobody] Tester: hello there");
    }),
             qPrintable(world.events().join(" | ")));
}

void TestChannelInputRoad::keysTypedAsTheChatAppearsStay_data()
{
    QTest::addColumn<bool>("withReturn");
    QTest::newRow("a line") << false;
    // The first line ends before the chat is there to send it.
    QTest::newRow("a line sent, and the next") << true;
}

void TestChannelInputRoad::keysTypedAsTheChatAppearsStay()
{
    QFETCH(bool, withReturn);
    ProgramDriver program;
    QVERIFY(program.startAtSignIn() && program.toTheRealmList());
    QVERIFY(program.click(QStringLiteral("realm0")));
    QVERIFY(program.waitForForm(QStringLiteral("FormCharList")));
    QVERIFY(program.waitFor([&] {
        QQuickItem *focused = program.window()->activeFocusItem();
        return focused && focused->objectName() == QLatin1String("character0");
    }));

    // Return on the character, and typing on at once: the first keys come before the program
    // has even taken the choice.
    QString typed = QStringLiteral("he");
    {
        NetworkThreadHold hold;
        QVERIFY(hold.isHolding());
        program.key(Qt::Key_Return);
        program.typeHere(typed);
        if (withReturn) {
            program.key(Qt::Key_Return);
            typed.clear();
        }
    }
    // Then a key at each look, while the character list flips out and the chat is built and
    // flips in, and one more once it has.
    const QString more = QStringLiteral("lloworld");
    int keys = 0;
    const auto typeOne = [&] {
        const QString key = more.mid(keys++ % more.size(), 1);
        program.typeHere(key);
        typed += key;
    };
    QVERIFY(program.waitFor([&] {
        if (keys < 200)
            typeOne();
        return program.currentForm() == QLatin1String("FormChat")
            && program.item(QStringLiteral("FormChat"))->property("_stateFinished").toString()
            == QLatin1String("loaded");
    }));
    typeOne();
    QVERIFY(settleNetworkThread());
    QCOMPARE(inputText(program), typed);
    QVERIFY(program.item(QStringLiteral("chatInputField"))->hasActiveFocus());
    program.key(Qt::Key_Return);
    FakeWorldServer &world = program.servers().world();
    QVERIFY2(program.waitFor([&] {
        return world.events().contains(QStringLiteral("chat: type 1 Tester: ") + typed);
    }),
             qPrintable(world.events().join(" | ")));
    QStringList expected;
    if (withReturn)
        expected << QStringLiteral("chat: type 1 Tester: he");
    expected << QStringLiteral("chat: type 1 Tester: ") + typed;
    QCOMPARE(world.events().filter(QRegularExpression(QStringLiteral("^chat: "))), expected);
}

TIRALO_PROGRAM_TEST_MAIN(TestChannelInputRoad)

#include "tst_channelinputroad.moc"
