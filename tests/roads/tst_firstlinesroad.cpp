// The world's first lines in the chat form, all of them and in the order the server sent them,
// though they come in before the form shows or after, and from handlers of different threads.

#include "ProgramDriver.h"
#include "support/TestProcess.h"

namespace {

constexpr int System = 8;
constexpr int Notification = 9;

QStringList texts(ProgramDriver &program)
{
    QStringList shown;
    const QList<ProgramDriver::ChatLine> lines = program.chatLines();
    for (const ProgramDriver::ChatLine &line : lines)
        shown << line.text;
    return shown;
}

} // namespace

class TestFirstLinesRoad : public QObject
{
    Q_OBJECT
private slots:
    void notificationAfterTheMessageOfTheDay();
    void loginAnsweredAfterTheFormShows();
};

void TestFirstLinesRoad::notificationAfterTheMessageOfTheDay()
{
    ProgramDriver program;
    // The login's answer, the message of the day in it, and then a notification.
    program.servers().world().onOpcode(FakeOpcode::CMSG_PLAYER_LOGIN, [](FakeWorldExchange &x) {
        x.answerCanned();
        x.reply.packet(FakeWorldPackets::notification(QStringLiteral("You have <new> mail.")));
    });
    QVERIFY(program.startAtSignIn() && program.toTheChat());

    // The channels are joined after the login's answer: their lines follow.
    QVERIFY2(program.waitFor([&] {
        return program.hasChatLine(QStringLiteral("Joined Channel: [1. General - Elwynn Forest]"));
    }),
             qPrintable(texts(program).join(" | ")));
    const QList<ProgramDriver::ChatLine> lines = program.chatLines();
    QVERIFY2(lines.size() >= 3, qPrintable(texts(program).join(" | ")));
    QCOMPARE(texts(program).mid(0, 3).join(" | "),
             QStringLiteral("Welcome to the fake realm. | Nothing here is real. | "
                            "You have &lt;new&gt; mail."));
    QCOMPARE(lines[0].msgType, System);
    QCOMPARE(lines[1].msgType, System);
    QCOMPARE(lines[2].msgType, Notification);
    QVERIFY(texts(program).value(3).startsWith(QStringLiteral("Joined Channel: [1. ")));
    program.screenshot("chat-first-lines");
}

void TestFirstLinesRoad::loginAnsweredAfterTheFormShows()
{
    ProgramDriver program;
    // A busy server: the login's answer comes once the chat form has flipped in.
    program.servers().world().onOpcode(FakeOpcode::CMSG_PLAYER_LOGIN, [](FakeWorldExchange &x) {
        x.reply.pause(2000);
        x.answerCanned();
    });
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    QVERIFY2(program.waitFor([&] {
        return program.hasChatLine(QStringLiteral("Joined Channel: [1. General - Elwynn Forest]"));
    }),
             qPrintable(texts(program).join(" | ")));
    QCOMPARE(texts(program).mid(0, 2).join(" | "),
             QStringLiteral("Welcome to the fake realm. | Nothing here is real."));
}

TIRALO_PROGRAM_TEST_MAIN(TestFirstLinesRoad)

#include "tst_firstlinesroad.moc"
