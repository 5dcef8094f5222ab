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

QString lastStatus(ProgramDriver &program)
{
    const QStringList texts = program.statusTexts();
    return texts.isEmpty() ? QString() : texts.last();
}

QStringList chats(FakeWorldServer &world)
{
    return world.events().filter(QRegularExpression(QStringLiteral("^chat: ")));
}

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

// From the sign-in form: Return on the first character, and at once two lines typed and ended
// with Return, a whisper and a party line.
bool typeAheadOnTheCharacterList(ProgramDriver &program)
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
    program.key(Qt::Key_Return);
    program.typeHere(QStringLiteral("/w Nobody hi"));
    program.key(Qt::Key_Return);
    program.typeHere(QStringLiteral("/p early one"));
    program.key(Qt::Key_Return);
    return true;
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
    QVERIFY(typeAheadOnTheCharacterList(program));
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QVERIFY2(program.waitForError(timedOut), qPrintable(program.statusTexts().join(" | ")));

    // Both lines are in the input, each on its own line with what sends it where it was to go:
    // the first one's whisper is taken as it is typed.
    const QString back = QStringLiteral("hi\u21b5/p early one");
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
    const QStringList expected{"chat: type 7 [Nobody] Tester: hi",
                               "chat: type 2 Tester: early one"};
    QVERIFY2(program.waitFor([&] { return chats(world).size() >= expected.size(); }),
             qPrintable(world.events().join(" | ")));
    QCOMPARE(chats(world), expected);
    QVERIFY(chatsAfterTheEntry(world));
    QCOMPARE(inputText(program), QString());
}

TIRALO_PROGRAM_TEST_MAIN(TestWorldEntryRoad)

#include "tst_worldentryroad.moc"
