// Lines the chat does not send as they stand: an unknown command comes back to the input with
// the reason on the status line, and changes nothing about where the lines after it go, however
// soon they follow; and a line end's sign typed as text goes as text.

#include "ChatInputRoad.h"
#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>

namespace {

// Waits until the fake world has recorded that many chat lines.
bool waitForChats(ProgramDriver &program, int count)
{
    FakeWorldServer &world = program.servers().world();
    if (program.waitFor([&] { return chats(world).size() >= count; }))
        return true;
    qWarning() << "Chat lines recorded:" << chats(world) << "input:" << inputText(program);
    return false;
}

// On the chat form with the keys in its input.
bool toTheChatInput(ProgramDriver &program, const QString &locale)
{
    program.setLocale(locale);
    if (!program.startAtSignIn() || !program.toTheChat())
        return false;
    QQuickItem *field = program.item(QStringLiteral("chatInputField"));
    return field && program.waitFor([field] { return field->hasActiveFocus(); });
}

} // namespace

class TestRefusedLinesRoad : public QObject
{
    Q_OBJECT
private slots:
    void aRefusedLineChangesNoLaterLine_data();
    void aRefusedLineChangesNoLaterLine();
    void theLineEndSignIsText_data();
    void theLineEndSignIsText();
};

void TestRefusedLinesRoad::aRefusedLineChangesNoLaterLine_data()
{
    QTest::addColumn<QString>("locale");
    // How the refused line and the next reach the input.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("say");
    QTest::addColumn<QString>("unknown");
    const QString en = QStringLiteral("Unknown command: ");
    const QString ru = QStringLiteral("Неизвестная команда: ");
    QTest::newRow("typed, the next after the refusal") << "en_US"
                                                       << "after"
                                                       << "/w "
                                                       << "Say:" << en;
    QTest::newRow("typed, the next after the refusal, Russian") << "ru_RU"
                                                                << "after"
                                                                << "/w "
                                                                << "Сказать:" << ru;
    QTest::newRow("/whisper, typed") << "en_US"
                                     << "after"
                                     << "/whisper "
                                     << "Say:" << en;
    QTest::newRow("typed, the next before the refusal comes back") << "en_US"
                                                                   << "ahead"
                                                                   << "/w "
                                                                   << "Say:" << en;
    QTest::newRow("pasted with the next, Russian") << "ru_RU"
                                                   << "pasted"
                                                   << "/w "
                                                   << "Сказать:" << ru;
}

void TestRefusedLinesRoad::aRefusedLineChangesNoLaterLine()
{
    QFETCH(QString, locale);
    QFETCH(QString, how);
    QFETCH(QString, command);
    QFETCH(QString, say);
    QFETCH(QString, unknown);
    ProgramDriver program;
    QVERIFY(toTheChatInput(program, locale));
    FakeWorldServer &world = program.servers().world();
    const QString next = QStringLiteral("Quick brown fox at the gate");
    const QString error = QStringLiteral("error: ") + unknown + command.trimmed();

    if (how == QLatin1String("after")) {
        // The refusal is shown, and stays while the line is not changed.
        program.typeHere(command);
        program.key(Qt::Key_Return);
        QVERIFY2(program.waitFor([&] { return lastStatus(program) == error; }),
                 qPrintable(program.statusTexts().join(" | ")));
        QVERIFY(settleNetworkThread());
        QCOMPARE(lastStatus(program), error);
        QCOMPARE(inputLabel(program), say);
        QCOMPARE(inputText(program), command);
        program.key(Qt::Key_A, Qt::ControlModifier);
        program.key(Qt::Key_Backspace);
        program.typeHere(next);
        program.key(Qt::Key_Return);
    } else if (how == QLatin1String("ahead")) {
        // The next line is typed and ended before the refusal comes back, as a fast typist on a
        // busy machine does.
        NetworkThreadHold hold;
        QVERIFY(hold.isHolding());
        program.typeHere(command);
        program.key(Qt::Key_Return);
        program.typeHere(next);
        program.key(Qt::Key_Return);
    } else {
        QGuiApplication::clipboard()->setText(command + QLatin1Char('\n') + next
                                              + QLatin1Char('\n'));
        program.key(Qt::Key_V, Qt::ControlModifier);
        program.key(Qt::Key_Return);
    }

    // The next line goes where the input showed, and only it: the refused line comes back
    // alone, the reason with it.
    QVERIFY(waitForChats(program, 1));
    QCOMPARE(chats(world), QStringList{QStringLiteral("chat: type 1 Tester: ") + next});
    QVERIFY(settleNetworkThread());
    QCOMPARE(inputLabel(program), say);
    if (how == QLatin1String("after")) {
        QCOMPARE(inputText(program), QString());
    } else {
        QVERIFY2(program.waitFor([&] { return inputText(program) == command; }),
                 qPrintable(inputText(program)));
        QCOMPARE(lastStatus(program), error);
    }
    QVERIFY(program.statusTexts().contains(error));
    program.screenshot(QStringLiteral("chat-refused-") + QTest::currentDataTag());

    // And a line typed next, in place of the refused one, goes as the input shows too.
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.key(Qt::Key_Backspace);
    program.typeHere(QStringLiteral("last"));
    program.key(Qt::Key_Return);
    QVERIFY(waitForChats(program, 2));
    QCOMPARE(chats(world).last(), QStringLiteral("chat: type 1 Tester: last"));
}

void TestRefusedLinesRoad::theLineEndSignIsText_data()
{
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("typed") << false << QStringLiteral("see \u21b5 here")
                           << QStringList{QStringLiteral("chat: type 1 Tester: see \u21b5 here")};
    QTest::newRow("pasted") << true << QStringLiteral("see \u21b5 here")
                            << QStringList{QStringLiteral("chat: type 1 Tester: see \u21b5 here")};
    QTest::newRow("pasted, with commands after it")
        << true << QStringLiteral("/p one\u21b5/g two")
        << QStringList{QStringLiteral("chat: type 2 Tester: one\u21b5/g two")};
    QTest::newRow("pasted, before a line end")
        << true << QStringLiteral("one \u21b5\n/g two \u21b5")
        << QStringList{QStringLiteral("chat: type 1 Tester: one \u21b5"),
                       QStringLiteral("chat: type 4 Tester: two \u21b5")};
}

void TestRefusedLinesRoad::theLineEndSignIsText()
{
    QFETCH(bool, pasted);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);
    ProgramDriver program;
    QVERIFY(toTheChatInput(program, QStringLiteral("en_US")));
    if (pasted) {
        QGuiApplication::clipboard()->setText(text);
        program.key(Qt::Key_V, Qt::ControlModifier);
    } else {
        program.typeHere(text);
    }
    program.key(Qt::Key_Return);
    QVERIFY(waitForChats(program, sent.size()));
    QVERIFY(settleNetworkThread());
    QCOMPARE(chats(program.servers().world()), sent);
}

TIRALO_PROGRAM_TEST_MAIN(TestRefusedLinesRoad)

#include "tst_refusedlinesroad.moc"
