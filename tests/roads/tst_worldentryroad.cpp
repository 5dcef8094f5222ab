// Lines ended before the world has let the character in (a busy server holds its answer to the
// login): typed on the character list right after Return on the character, or in the chat as it
// shows, they wait for the world while the status line says it is being entered, and then go in
// order. When the world has not let the character in within the bound, the status line says so
// and the lines come back to the input, from where they go once it has.

#include "ChatInputRoad.h"
#include "ChatProcessorBackend.h"
#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

namespace {

const QString kVerified = QStringLiteral("login: verified Tester");

// Whether the fake's record has every chat line after the world let the character in.
bool chatsAfterTheEntry(FakeWorldServer &world)
{
    const QStringList events = world.events();
    const int verified = events.indexOf(kVerified);
    for (int i = 0; i < events.size(); ++i) {
        if (events.at(i).startsWith(QLatin1String("chat: ")) && (verified < 0 || i < verified)) {
            qWarning() << "Sent before the world let the character in:" << events;
            return false;
        }
    }
    return true;
}

// From the sign-in form: Return on the first character, and at once the lines typed, each ended
// with Return (by default a whisper and a party line), all before the program has answered the
// choice: the chat shows only after them.
bool typeAheadOnTheCharacterList(ProgramDriver &program,
                                 const QStringList &lines = {QStringLiteral("/w Nobody hi"),
                                                             QStringLiteral("/p early one")})
{
    if (!program.startAtSignIn() || !program.toTheRealmList()
        || !program.click(QStringLiteral("realm0"))
        || !program.waitForForm(QStringLiteral("FormCharList")))
        return false;
    if (!program.waitFor([&] {
            QQuickItem *focused = program.window()->activeFocusItem();
            return focused && focused->objectName() == QLatin1String("character0");
        }))
        return false;
    NetworkThreadHold hold;
    if (!hold.isHolding())
        return false;
    program.key(Qt::Key_Return);
    for (const QString &line : lines) {
        program.typeHere(line);
        program.key(Qt::Key_Return);
    }
    return true;
}

// A line of that many characters, its number in front.
QString longLine(int number, int length)
{
    const QString start = QStringLiteral("line %1 ").arg(number);
    return start + QString(length - start.size(), QLatin1Char('a' + number));
}

} // namespace

class TestWorldEntryRoad : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void linesWaitForTheWorld_data();
    void linesWaitForTheWorld();
    void linesComeBackWhenTheWorldDoesNotLetIn_data();
    void linesComeBackWhenTheWorldDoesNotLetIn();
    void aChannelLineWaitsForItsChannel_data();
    void aChannelLineWaitsForItsChannel();
    void waitingLinesNotSentAreNamed_data();
    void waitingLinesNotSentAreNamed();
};

void TestWorldEntryRoad::cleanup()
{
    ChatProcessorBackend::setWorldEntryBound(0);
}

void TestWorldEntryRoad::linesWaitForTheWorld_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("entering");
    QTest::addColumn<QString>("guild");
    QTest::newRow("English") << "en_US"
                             << "Entering the world..."
                             << "Guild:";
    QTest::newRow("Russian") << "ru_RU"
                             << "Вход в игровой мир..."
                             << "Гильдия:";
}

void TestWorldEntryRoad::linesWaitForTheWorld()
{
    QFETCH(QString, locale);
    QFETCH(QString, entering);
    QFETCH(QString, guild);
    ProgramDriver program;
    program.setLocale(locale);
    FakeWorldServer &world = program.servers().world();
    world.setLoginVerifyHold(FakeWorldServer::HoldLoginUntilReleased);
    QVERIFY(typeAheadOnTheCharacterList(program));
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QVERIFY2(program.waitForStatus(entering), qPrintable(program.statusTexts().join(" | ")));

    // A line typed in the chat meanwhile waits as well.
    QQuickItem *field = program.item(QStringLiteral("chatInputField"));
    QVERIFY(field);
    QVERIFY(program.waitFor([&] { return field->hasActiveFocus(); }));
    program.typeHere(QStringLiteral("/g in the chat"));
    program.key(Qt::Key_Return);
    QVERIFY(settleNetworkThread());
    QVERIFY(program.waitFor([&] { return inputLabel(program) == guild; }));
    program.screenshot(QStringLiteral("chat-entering-the-world-") + locale);
    QVERIFY2(chats(world).isEmpty(), qPrintable(world.events().join(" | ")));

    // Let in: all three go, in order, and the status line no longer says it is being entered.
    world.releaseLoginVerify();
    const QStringList expected{"chat: type 7 [Nobody] Tester: hi", "chat: type 2 Tester: early one",
                               "chat: type 4 Tester: in the chat"};
    QVERIFY2(program.waitFor([&] { return chats(world).size() >= expected.size(); }),
             qPrintable(world.events().join(" | ")));
    QCOMPARE(chats(world), expected);
    QVERIFY(chatsAfterTheEntry(world));
    QVERIFY2(program.waitFor([&] { return lastStatus(program) != entering; }),
             qPrintable(program.statusTexts().join(" | ")));
    QCOMPARE(lastStatus(program), QString());
    QCOMPARE(inputLabel(program), guild);
    QCOMPARE(inputText(program), QString());
}

void TestWorldEntryRoad::linesComeBackWhenTheWorldDoesNotLetIn_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("timedOut");
    QTest::addColumn<QString>("whisper");
    QTest::newRow("English") << "en_US"
                             << "Timed out before reaching the world"
                             << "Whisper Nobody:";
    QTest::newRow("Russian") << "ru_RU"
                             << "Время ожидания входа в игровой мир истекло"
                             << "Шепнуть Nobody:";
}

void TestWorldEntryRoad::linesComeBackWhenTheWorldDoesNotLetIn()
{
    QFETCH(QString, locale);
    QFETCH(QString, timedOut);
    QFETCH(QString, whisper);
    // The bound of the program is 30 s; the road is the same with a short one.
    ChatProcessorBackend::setWorldEntryBound(2000);
    ProgramDriver program;
    program.setLocale(locale);
    FakeWorldServer &world = program.servers().world();
    world.setLoginVerifyHold(FakeWorldServer::HoldLoginUntilReleased);
    // Six lines of 65 characters: far more in all than a line of the input holds.
    QStringList typed{QStringLiteral("/w Nobody ") + longLine(1, 55),
                      QStringLiteral("/p ") + longLine(2, 62)};
    for (int i = 3; i <= 6; ++i)
        typed << longLine(i, 65);
    QVERIFY(typeAheadOnTheCharacterList(program, typed));
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QVERIFY2(program.waitForError(timedOut), qPrintable(program.statusTexts().join(" | ")));

    // Every line is back in the input, whole, each on its own line with what sends it where it
    // was to go: the first one's whisper is taken as it is typed.
    QStringList lines{longLine(1, 55), QStringLiteral("/p ") + longLine(2, 62)};
    for (int i = 3; i <= 6; ++i)
        lines << QStringLiteral("/p ") + longLine(i, 65);
    const QString back = lines.join(ChatProcessorTwin::lineEnd());
    QVERIFY2(program.waitFor(
                 [&] { return inputText(program) == back && inputLabel(program) == whisper; }),
             qPrintable(inputLabel(program) + QLatin1Char(' ') + inputText(program)));
    QVERIFY(settleNetworkThread());
    program.screenshot(QStringLiteral("chat-world-not-reached-") + locale);
    QVERIFY2(chats(world).isEmpty(), qPrintable(world.events().join(" | ")));

    // Let in after all: the error goes, and Return sends them where they were to go.
    world.releaseLoginVerify();
    QVERIFY2(program.waitFor([&] { return lastStatus(program).isEmpty(); }),
             qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(program.waitFor([&] { return world.events().contains(kVerified); }));
    program.key(Qt::Key_Return);
    QStringList expected{QStringLiteral("chat: type 7 [Nobody] Tester: ") + longLine(1, 55)};
    for (int i = 2; i <= 6; ++i)
        expected << QStringLiteral("chat: type 2 Tester: ") + longLine(i, i == 2 ? 62 : 65);
    QVERIFY2(program.waitFor([&] { return chats(world).size() >= expected.size(); }),
             qPrintable(world.events().join(" | ")));
    QCOMPARE(chats(world), expected);
    QVERIFY(chatsAfterTheEntry(world));
    QCOMPARE(inputText(program), QString());
}

void TestWorldEntryRoad::aChannelLineWaitsForItsChannel_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("channelLine");
    // How the fake records it once it has gone; empty when it comes back.
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("error");
    QTest::newRow("a channel the world joins")
        << "en_US"
        << "/1 channel ahead"
        << "chat: type 17 [General - Elwynn Forest] Tester: channel ahead"
        << "";
    QTest::newRow("a channel the world joins, Russian")
        << "ru_RU"
        << "/1 channel ahead"
        << QStringLiteral("chat: type 17 [Общий: Элвиннский лес] Tester: channel ahead") << "";
    QTest::newRow("a channel it never joins") << "en_US"
                                              << "/9 nowhere"
                                              << ""
                                              << "Channel not joined: [9]";
}

void TestWorldEntryRoad::aChannelLineWaitsForItsChannel()
{
    QFETCH(QString, locale);
    QFETCH(QString, channelLine);
    QFETCH(QString, sent);
    QFETCH(QString, error);
    ProgramDriver program;
    program.setLocale(locale);
    FakeWorldServer &world = program.servers().world();
    world.setLoginVerifyHold(FakeWorldServer::HoldLoginUntilReleased);
    QVERIFY(typeAheadOnTheCharacterList(program, {channelLine, QStringLiteral("say ahead")}));
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QVERIFY(settleNetworkThread());
    // Both wait: nothing is refused while the channels are still to come.
    const QStringList errors =
        program.statusTexts().filter(QRegularExpression(QStringLiteral("^error: ")));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(" | ")));
    QCOMPARE(inputText(program), QString());

    // Let in: once the channel is joined its line goes, then the next, in order; a channel that
    // is never joined gives its line back whole, and the next goes all the same. The program
    // waits 30 s for that; the road is the same with a short wait.
    if (!error.isEmpty())
        ChatProcessorBackend::setWorldEntryBound(2000);
    world.releaseLoginVerify();
    QStringList expected;
    if (!sent.isEmpty())
        expected << sent;
    expected << QStringLiteral("chat: type 1 Tester: say ahead");
    QVERIFY2(program.waitFor([&] { return chats(world).size() >= expected.size(); }),
             qPrintable(world.events().join(" | ")));
    QVERIFY(chatsAfterTheEntry(world));
    if (!error.isEmpty()) {
        QVERIFY2(program.waitForError(error), qPrintable(program.statusTexts().join(" | ")));
        QVERIFY(program.waitFor([&] { return inputText(program) == channelLine; }));
    }
    QVERIFY(settleNetworkThread());
    QCOMPARE(chats(world), expected);
}

void TestWorldEntryRoad::waitingLinesNotSentAreNamed_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QString>("status");
    QTest::newRow("left with Escape") << "en_US" << false << "Lines not sent: 2";
    QTest::newRow("left with Escape, Russian") << "ru_RU" << false << "Не отправлено строк: 2";
    QTest::newRow("the connection broken")
        << "en_US" << true << "Connection to the world server refused or broken; Lines not sent: 2";
}

void TestWorldEntryRoad::waitingLinesNotSentAreNamed()
{
    QFETCH(QString, locale);
    QFETCH(bool, broken);
    QFETCH(QString, status);
    ProgramDriver program;
    program.setLocale(locale);
    FakeWorldServer &world = program.servers().world();
    // A world that never answers the login: nothing of the fake's waits behind it.
    world.onOpcode(FakeOpcode::CMSG_PLAYER_LOGIN, [](FakeWorldExchange &) {});
    QVERIFY(typeAheadOnTheCharacterList(program));
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QVERIFY(settleNetworkThread());

    // The stay ends before the world has let the character in: the lines go nowhere, and the
    // status line says so on the form that comes next.
    if (broken)
        world.abortClient();
    else
        program.key(Qt::Key_Escape);
    QVERIFY(program.waitForForm(QStringLiteral("FormAuth")));
    QVERIFY2(program.waitForError(status), qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(settleNetworkThread());
    QCOMPARE(program.statusTexts().last(), QStringLiteral("error: ") + status);
    program.screenshot(QStringLiteral("signin-lines-not-sent-") + QTest::currentDataTag());

    // Nor do they go to another character, once the world lets that one in.
    world.clearHooks();
    QVERIFY(program.toTheRealmList() && program.click(QStringLiteral("realm0")));
    QVERIFY(program.waitForForm(QStringLiteral("FormCharList")));
    QVERIFY(program.waitFor([&] { return program.item(QStringLiteral("character1")); }));
    QVERIFY(program.click(QStringLiteral("character1")));
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QVERIFY(program.sendChatLine(QStringLiteral("/g now")));
    QVERIFY2(program.waitFor([&] { return !chats(world).isEmpty(); }),
             qPrintable(world.events().join(" | ")));
    QVERIFY(settleNetworkThread());
    QCOMPARE(chats(world), QStringList{QStringLiteral("chat: type 4 Grunt: now")});
}

TIRALO_PROGRAM_TEST_MAIN(TestWorldEntryRoad)

#include "tst_worldentryroad.moc"
