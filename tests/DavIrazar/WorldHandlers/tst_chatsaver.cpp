/*
 * Drives ChatSaver, a history of chat lines stepped through with previousLine and nextLine, and
 * checks where each step lands. It also checks that type and recipient come back with the text,
 * and that the history keeps 51 lines and drops the oldest on the 52nd. walk turns a string of
 * steps into calls and reduces each returned pointer to its text, "blank" or "-", so one data
 * table covers many cursor paths. Each test builds its own ChatSaver, so nothing carries over
 * between rows.
 */
#include "ChatSaver.h"
#include "support/TestEnvironment.h"

namespace {

// Steps through the history and writes what each step returned: a line's text, "blank" for the
// line past the newest, "-" for none.
QStringList walk(ChatSaver &saver, const QString &steps)
{
    QStringList seen;
    for (const QChar step : steps) {
        // Any character other than 'p' steps forward, so 'n' is only a convention of the table.
        const ChatHistoryLine *line =
            step == QLatin1Char('p') ? saver.previousLine() : saver.nextLine();
        // The blank line is recognised by all three fields being empty or zero, so a stored line
        // with type 0, no recipient and no text would also print as "blank".
        if (!line)
            seen.append(QStringLiteral("-"));
        else if (line->msg.isEmpty() && line->msgType == 0 && line->to.isEmpty())
            seen.append(QStringLiteral("blank"));
        else
            seen.append(line->msg);
    }
    return seen;
}

} // namespace

class TestChatSaver : public QObject
{
    Q_OBJECT
private slots:
    void navigation_data();
    void navigation();
    void keepsTypeAndRecipient();
    void capacity();
};

void TestChatSaver::navigation_data()
{
    QTest::addColumn<QStringList>("added");
    // p: previous, n: next.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("seen");

    const QStringList abc{"A", "B", "C"};
    // With nothing added, every step returns null in either direction.
    QTest::newRow("empty history") << QStringList() << "pnnp" << QStringList{"-", "-", "-", "-"};
    QTest::newRow("back to the oldest and past it")
        << abc << "pppp" << QStringList{"C", "B", "A", "-"};
    // After reaching A, three nexts climb back through B and C to the blank line past the newest,
    // and a fourth next has nowhere to go.
    QTest::newRow("forward to the blank line and past it")
        << abc << "pppnnnn" << QStringList{"C", "B", "A", "B", "C", "blank", "-"};
    // Adding leaves the cursor past the newest line, so an immediate next has nothing to return.
    QTest::newRow("next right after adding") << abc << "n" << QStringList{"-"};
    // From the newest line, next gives the blank line, and previous from there gives the newest
    // again.
    QTest::newRow("blank line then back") << abc << "pnp" << QStringList{"C", "blank", "C"};
}

void TestChatSaver::navigation()
{
    QFETCH(QStringList, added);
    QFETCH(QString, steps);
    QFETCH(QStringList, seen);
    ChatSaver saver;
    // Every line gets type 1 and no recipient, so walk reports each one by its text alone.
    for (const QString &line : added)
        saver.addLine(1, QString(), line);
    QCOMPARE(walk(saver, steps), seen);
}

void TestChatSaver::keepsTypeAndRecipient()
{
    ChatSaver saver;
    saver.addLine(5, QStringLiteral("Bob"), QStringLiteral("hello"));
    saver.addLine(2, QStringLiteral("Trade"), QString());
    saver.addLine(1, QString(), QStringLiteral("C"));
    // The second step lands on the Trade line, whose text is empty; its type and recipient are
    // set, so walk reports an empty string rather than "blank".
    QCOMPARE(walk(saver, QStringLiteral("pp")), (QStringList{"C", QString()}));

    // Adding puts the cursor past the new line, wherever the user had stepped to.
    saver.addLine(1, QString(), QStringLiteral("D"));
    const ChatHistoryLine *line = saver.previousLine();
    QVERIFY(line);
    QCOMPARE(line->msg, QStringLiteral("D"));
    line = saver.previousLine();
    QCOMPARE(line->msg, QStringLiteral("C"));
    line = saver.previousLine();
    QCOMPARE(line->msgType, 2);
    QCOMPARE(line->to, QStringLiteral("Trade"));
    QCOMPARE(line->msg, QString());
    line = saver.previousLine();
    QCOMPARE(line->msgType, 5);
    QCOMPARE(line->to, QStringLiteral("Bob"));
    QCOMPARE(line->msg, QStringLiteral("hello"));
}

void TestChatSaver::capacity()
{
    ChatSaver saver;
    for (int i = 1; i <= 51; ++i)
        saver.addLine(1, QString(), QString::number(i));
    // The first step gives the newest line, and after 51 steps one more previous is null.
    QCOMPARE(walk(saver, QString(51, QLatin1Char('p'))).first(), QStringLiteral("51"));
    QCOMPARE(saver.previousLine(), nullptr);

    // The 52nd line drops the oldest: lines 2 to 52 remain.
    saver.addLine(1, QString(), QStringLiteral("52"));
    // addLine put the cursor back past the newest, so the walk starts at 52; index 50 is the
    // oldest line kept and index 51 is past it.
    const QStringList seen = walk(saver, QString(52, QLatin1Char('p')));
    QCOMPARE(seen.at(0), QStringLiteral("52"));
    QCOMPARE(seen.at(50), QStringLiteral("2"));
    QCOMPARE(seen.at(51), QStringLiteral("-"));
}

TIRALO_TEST_MAIN(TestChatSaver)
#include "tst_chatsaver.moc"
