// The chat input as a person meets it in the chat form: the channel it is set to is left, a
// channel before it is left, a line sent to a channel left since is recalled, a channel number
// names no channel, and keys typed right after Return, after a command or as the form appears,
// before the program has caught up, are kept.

#include "ProgramDriver.h"
#include "SharedSessionObjects.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSemaphore>

#include <memory>

namespace {

constexpr int Say = 1;
constexpr int Channel = 2;
constexpr int Whisper = 5;

// Holds the network thread, where the chat input's processor and the world's handlers live, as a
// busy machine may not run it for a while, until the hold goes: what the window does meanwhile
// comes before any answer from there.
class NetworkThreadHold
{
public:
    NetworkThreadHold()
    {
        auto *inNetworkThread = new QObject;
        inNetworkThread->moveToThread(networkThread());
        QMetaObject::invokeMethod(inNetworkThread,
                                  [held = m_held, release = m_release, inNetworkThread] {
                                      held->release();
                                      release->acquire();
                                      inNetworkThread->deleteLater();
                                  });
        m_holding = m_held->tryAcquire(1, ProgramDriver::Timeout);
    }
    ~NetworkThreadHold() { letGo(); }
    NetworkThreadHold(const NetworkThreadHold &) = delete;
    NetworkThreadHold &operator=(const NetworkThreadHold &) = delete;

    bool isHolding() const { return m_holding; }
    // Also when the hold came too late: it must not start after the test has gone on.
    void letGo()
    {
        if (!m_letGo)
            m_release->release();
        m_letGo = true;
        m_holding = false;
    }

private:
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
    bool m_holding = false;
    bool m_letGo = false;
};

// Returns once the network thread has dealt with everything the window asked of it so far, the
// chat input's processor among it, and its answers have reached the window.
bool settleNetworkThread()
{
    auto *inNetworkThread = new QObject;
    inNetworkThread->moveToThread(networkThread());
    const bool done = QMetaObject::invokeMethod(
        inNetworkThread, [inNetworkThread] { inNetworkThread->deleteLater(); },
        Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents();
    return done;
}

QString inputText(ProgramDriver &program)
{
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    return input ? input->property("text").toString() : QString();
}

QString describe(ProgramDriver &program)
{
    QStringList texts;
    const QList<ProgramDriver::ChatLine> lines = program.chatLines();
    for (const ProgramDriver::ChatLine &line : lines)
        texts << line.text;
    return texts.join(QStringLiteral(" | "));
}

// The input row's label as it reads, such as "Say:" or "[2. Trade - Elwynn Forest]:".
QString inputLabel(ProgramDriver &program)
{
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    QObject *label = input ? input->property("label").value<QObject *>() : nullptr;
    return label ? label->property("text").toString() : QString();
}

// Whether the input row's label comes to read so: the channel's number follows its switch in a
// signal of its own, which can come a moment later.
bool labelComesToRead(ProgramDriver &program, const QString &label)
{
    if (program.waitFor([&] { return inputLabel(program) == label; }))
        return true;
    qWarning() << "The input row reads" << inputLabel(program) << "not" << label;
    return false;
}

// The position the chat form announced for a joined channel, 0 until it has.
int joinedPosition(ProgramDriver &program, const QString &name)
{
    const QRegularExpression joined(QStringLiteral("^Joined Channel: \\[(\\d+)\\. (.*)\\]$"));
    const QList<ProgramDriver::ChatLine> lines = program.chatLines();
    for (const ProgramDriver::ChatLine &line : lines) {
        const QRegularExpressionMatch match = joined.match(line.text);
        if (match.hasMatch() && match.captured(2) == name)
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
    if (!program.waitFor(
            [&] { return joinedPosition(program, QStringLiteral("LookingForGroup")) == 5; })) {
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
    void keysTypedBeforeTheSendIsDoneStay();
    void keysTypedAfterAWhisperCommandStay();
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

    // Joined again, the room comes back with its new number.
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.key(Qt::Key_Backspace);
    QVERIFY(program.sendChatLine(QStringLiteral("/join Test Room")));
    QVERIFY(program.waitFor([&] { return program.hasChatLine("Joined Channel: [6. Test Room]"); }));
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

    // The line typed on is an unknown command, and goes nowhere: the next line, whispered, comes
    // after it.
    program.typeHere(QStringLiteral("secret line"));
    program.key(Qt::Key_Return);
    QVERIFY(program.waitFor([&] { return inputText(program).isEmpty(); }));
    QVERIFY(program.sendChatLine(QStringLiteral("bye")));
    QVERIFY2(program.waitFor(
                 [&] { return world.events().contains("chat: type 7 [Nobody] Tester: bye"); }),
             qPrintable(world.events().join(" | ")));
    const QStringList events = world.events();
    QVERIFY(events.contains("chat: type 7 [Nobody] Tester: hi"));
    QVERIFY2(events.filter(QStringLiteral("secret")).isEmpty(), qPrintable(events.join(" | ")));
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

void TestChannelInputRoad::keysTypedAsTheChatAppearsStay()
{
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
    }
    // Then a key at each look, while the character list flips out and the chat is built and
    // flips in, and one more once it has.
    const QString more = QStringLiteral("lloworld");
    const auto typeOne = [&] {
        const QString key = more.mid(typed.size() % more.size(), 1);
        program.typeHere(key);
        typed += key;
    };
    QVERIFY(program.waitFor([&] {
        if (typed.size() < 200)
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
}

TIRALO_PROGRAM_TEST_MAIN(TestChannelInputRoad)

#include "tst_channelinputroad.moc"
