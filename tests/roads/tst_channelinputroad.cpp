// The chat input as a person meets it in the chat form: the channel it is set to is left, a
// channel before it is left, a line sent to a channel left since is recalled, and keys typed
// right after Return, before the input's processor has answered, are kept.

#include "ProgramDriver.h"
#include "SharedSessionObjects.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>

#include <memory>

namespace {

constexpr int Say = 1;
constexpr int Channel = 2;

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
    void recalledLineOfALeftChannelHasNoNumber();
    void keysTypedBeforeTheSendIsDoneStay();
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

void TestChannelInputRoad::recalledLineOfALeftChannelHasNoNumber()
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

    // Joined again, the room comes back with its new number.
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.key(Qt::Key_Backspace);
    QVERIFY(program.sendChatLine(QStringLiteral("/join Test Room")));
    QVERIFY(program.waitFor([&] { return program.hasChatLine("Joined Channel: [6. Test Room]"); }));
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

    // The input's processor lives in the network thread, which a busy machine may not run for a
    // while: held here, so that the next keys come before it has taken the line.
    auto held = std::make_shared<QSemaphore>();
    auto release = std::make_shared<QSemaphore>();
    auto *inNetworkThread = new QObject;
    inNetworkThread->moveToThread(networkThread());
    QMetaObject::invokeMethod(inNetworkThread, [held, release, inNetworkThread] {
        held->release();
        release->acquire();
        inNetworkThread->deleteLater();
    });
    const auto letGo = qScopeGuard([release] { release->release(); });
    QVERIFY(held->tryAcquire(1, ProgramDriver::Timeout));
    const bool typed = program.type(QStringLiteral("chatInputField"), QStringLiteral("hello all"));
    program.key(Qt::Key_Return);
    program.typeHere(QStringLiteral("/2 "));
    release->release();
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

TIRALO_PROGRAM_TEST_MAIN(TestChannelInputRoad)

#include "tst_channelinputroad.moc"
