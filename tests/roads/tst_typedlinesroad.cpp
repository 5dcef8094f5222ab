// Lines that reach the chat input whole, as a person sends them: typed on the character list
// before the chat is there, or pasted; they go as the same keys typed one at a time would send
// them. And a sender's name clicked after a command, before the program has caught up, wins over
// the command.

#include "ChatInputRoad.h"
#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <optional>

namespace {

constexpr int Say = 1;
constexpr int Party = 3;
constexpr int Guild = 4;
constexpr int Whisper = 5;

QString describe(ProgramDriver &program)
{
    QStringList texts;
    const QList<ProgramDriver::ChatLine> lines = program.chatLines();
    for (const ProgramDriver::ChatLine &line : lines)
        texts << line.text;
    return texts.join(QStringLiteral(" | "));
}

// Clicks the sender's name on the newest chat line that names them, where the name shows.
bool clickSender(ProgramDriver &program, const QString &name)
{
    QQuickItem *view = program.item(QStringLiteral("chatView"));
    QObject *list = view ? view->property("listView").value<QObject *>() : nullptr;
    const QString link = QStringLiteral("player:") + name;
    for (int row = program.chatLines().size() - 1; list && row >= 0; --row) {
        QQuickItem *line = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, line),
                                  Q_ARG(int, row));
        if (!line || !line->property("text").toString().contains(link))
            continue;
        const qreal y = line->height() / 2;
        for (qreal x = 1; x < line->width(); x += 2) {
            QString at;
            QMetaObject::invokeMethod(line, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, x),
                                      Q_ARG(qreal, y));
            if (at == link)
                return program.clickAt(line, QPointF(x + 2, y));
        }
    }
    qWarning() << "No line shows the name" << name << "to click";
    return false;
}

} // namespace

class TestTypedLinesRoad : public QObject
{
    Q_OBJECT
private slots:
    void linesTypedOnTheCharacterListGoAsTyped_data();
    void linesTypedOnTheCharacterListGoAsTyped();
    void aPastedLineGoesAsTyped_data();
    void aPastedLineGoesAsTyped();
    void aPastedTextGoesLineByLine_data();
    void aPastedTextGoesLineByLine();
    void aLongPasteGoesWhole_data();
    void aLongPasteGoesWhole();
    void aPasteTooLongIsRefusedWhole_data();
    void aPasteTooLongIsRefusedWhole();
    void aNameClickedAfterACommandWins_data();
    void aNameClickedAfterACommandWins();
};

void TestTypedLinesRoad::linesTypedOnTheCharacterListGoAsTyped_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("msgType");
    // How the server records a line of that type, up to its text.
    QTest::addColumn<QString>("sentAs");
    QTest::newRow("party") << "en_US"
                           << "/p " << Party << "chat: type 2 Tester: ";
    QTest::newRow("party, Russian") << "ru_RU"
                                    << "/p " << Party << "chat: type 2 Tester: ";
    QTest::newRow("guild, Russian") << "ru_RU"
                                    << "/g " << Guild << "chat: type 4 Tester: ";
    QTest::newRow("a whisper") << "en_US"
                               << "/w Bob " << Whisper << "chat: type 7 [Bob] Tester: ";
}

void TestTypedLinesRoad::linesTypedOnTheCharacterListGoAsTyped()
{
    QFETCH(QString, locale);
    QFETCH(QString, command);
    QFETCH(int, msgType);
    QFETCH(QString, sentAs);
    ProgramDriver program;
    program.setLocale(locale);
    QVERIFY(program.startAtSignIn() && program.toTheRealmList());
    QVERIFY(program.click(QStringLiteral("realm0")));
    QVERIFY(program.waitForForm(QStringLiteral("FormCharList")));
    QVERIFY(program.waitFor([&] {
        QQuickItem *focused = program.window()->activeFocusItem();
        return focused && focused->objectName() == QLatin1String("character0");
    }));

    // Return on the character, and lines typed at once: the chat comes only after all of them,
    // as the world's answer to the choice does.
    {
        NetworkThreadHold hold;
        QVERIFY(hold.isHolding());
        program.key(Qt::Key_Return);
        program.typeHere(command + QStringLiteral("early one"));
        program.key(Qt::Key_Return);
        program.typeHere(QStringLiteral("early two"));
        program.key(Qt::Key_Return);
        program.typeHere(QStringLiteral("rest"));
        QCOMPARE(program.currentForm(), QStringLiteral("FormCharList"));
    }
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QVERIFY(settleNetworkThread());

    // As the same keys typed in the chat: the command switches the type at its blank, each line
    // goes, and the last stays in the input.
    FakeWorldServer &world = program.servers().world();
    const QStringList expected{sentAs + QStringLiteral("early one"),
                               sentAs + QStringLiteral("early two")};
    QVERIFY2(program.waitFor([&] { return chats(world).size() >= expected.size(); }),
             qPrintable(world.events().join(" | ") + " / input: " + inputText(program)));
    QCOMPARE(chats(world), expected);
    QVERIFY2(program.waitFor([&] { return inputText(program) == QLatin1String("rest"); }),
             qPrintable(inputText(program)));
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    QCOMPARE(input->property("activeMsgType").toInt(), msgType);
    const QStringList errors =
        program.statusTexts().filter(QRegularExpression(QStringLiteral("^error: ")));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(" | ")));
    program.screenshot(QStringLiteral("chat-typed-ahead-") + locale);
}

void TestTypedLinesRoad::aPastedLineGoesAsTyped_data()
{
    QTest::addColumn<bool>("behind");
    QTest::newRow("the program keeping up") << false;
    QTest::newRow("the program behind") << true;
}

void TestTypedLinesRoad::aPastedLineGoesAsTyped()
{
    QFETCH(bool, behind);
    ProgramDriver program;
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    QQuickItem *field = program.item(QStringLiteral("chatInputField"));
    QVERIFY(field);
    QVERIFY(program.waitFor([&] { return field->hasActiveFocus(); }));
    QGuiApplication::clipboard()->setText(QStringLiteral("/w Bob hi"));
    {
        std::optional<NetworkThreadHold> hold;
        if (behind) {
            hold.emplace();
            QVERIFY(hold->isHolding());
        }
        program.key(Qt::Key_V, Qt::ControlModifier);
        if (behind) {
            QCOMPARE(inputText(program), QStringLiteral("/w Bob hi"));
        } else {
            // The command goes at its blank, as typed keys have it.
            QVERIFY2(program.waitFor([&] {
                return inputText(program) == QLatin1String("hi")
                    && inputLabel(program) == QLatin1String("Whisper Bob:");
            }),
                     qPrintable(inputLabel(program) + QLatin1Char(' ') + inputText(program)));
        }
        program.key(Qt::Key_Return);
    }
    QVERIFY(settleNetworkThread());

    // Recognised at its blanks, as typed: a whisper to Bob.
    FakeWorldServer &world = program.servers().world();
    QVERIFY2(program.waitFor([&] {
        return world.events().contains(QStringLiteral("chat: type 7 [Bob] Tester: hi"));
    }),
             qPrintable(world.events().join(" | ")));
    QVERIFY(labelComesToRead(program, QStringLiteral("Whisper Bob:")));
    QCOMPARE(inputText(program), QString());
    const QStringList errors =
        program.statusTexts().filter(QRegularExpression(QStringLiteral("^error: ")));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(" | ")));
}

void TestTypedLinesRoad::aPastedTextGoesLineByLine_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("behind");
    // What the field holds before Return: each line end as a mark of its own (its sign, and a
    // line feed that shows as nothing), and a command done at its blank when the program keeps
    // up.
    QTest::addColumn<QString>("shown");
    // How the server records each line, in order.
    QTest::addColumn<QStringList>("sent");
    // The input row's label once all have gone.
    QTest::addColumn<QString>("label");

    const QStringList partyThenGuild{"chat: type 2 Tester: hi", "chat: type 4 Tester: there"};
    QTest::newRow("commands on two lines")
        << "/p hi\n/g there" << false << QStringLiteral("hi\u21b5\n/g there") << partyThenGuild
        << "Guild:";
    QTest::newRow("commands on two lines, the program behind")
        << "/p hi\n/g there" << true << QStringLiteral("/p hi\u21b5\n/g there") << partyThenGuild
        << "Guild:";
    const QStringList partyThenWhisper{"chat: type 2 Tester: ok",
                                       "chat: type 7 [Bob] Tester: secret"};
    QTest::newRow("a whisper on the second line")
        << "/p ok\n/w Bob secret" << false << QStringLiteral("ok\u21b5\n/w Bob secret")
        << partyThenWhisper << "Whisper Bob:";
    QTest::newRow("a whisper on the second line, the program behind")
        << "/p ok\n/w Bob secret" << true << QStringLiteral("/p ok\u21b5\n/w Bob secret")
        << partyThenWhisper << "Whisper Bob:";
    const QStringList twoSays{"chat: type 1 Tester: hello", "chat: type 1 Tester: world"};
    QTest::newRow("CR LF") << "hello\r\nworld" << true << QStringLiteral("hello\u21b5\nworld")
                           << twoSays << "Say:";
    QTest::newRow("CR") << "hello\rworld" << false << QStringLiteral("hello\u21b5\nworld")
                        << twoSays << "Say:";
    QTest::newRow("a line copied with its line end")
        << "hello\n"
        << true << QStringLiteral("hello\u21b5\n") << QStringList{"chat: type 1 Tester: hello"}
        << "Say:";
    QTest::newRow("a tab and other control characters")
        << QStringLiteral("one\ttwo\a\n\x1b[1mthree\x7f\u0085four") << false
        << QStringLiteral("one two\u21b5\n[1mthree\u21b5\nfour")
        << QStringList{"chat: type 1 Tester: one two", "chat: type 1 Tester: [1mthree",
                       "chat: type 1 Tester: four"}
        << "Say:";
}

void TestTypedLinesRoad::aPastedTextGoesLineByLine()
{
    QFETCH(QString, pasted);
    QFETCH(bool, behind);
    QFETCH(QString, shown);
    QFETCH(QStringList, sent);
    QFETCH(QString, label);
    ProgramDriver program;
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    FakeWorldServer &world = program.servers().world();
    QQuickItem *field = program.item(QStringLiteral("chatInputField"));
    QVERIFY(field);
    QVERIFY(program.waitFor([&] { return field->hasActiveFocus(); }));
    QGuiApplication::clipboard()->setText(pasted);
    {
        std::optional<NetworkThreadHold> hold;
        if (behind) {
            hold.emplace();
            QVERIFY(hold->isHolding());
        }
        program.key(Qt::Key_V, Qt::ControlModifier);
        if (!behind)
            QVERIFY(settleNetworkThread());
        program.screenshot(QStringLiteral("chat-pasted-lines-") + QTest::currentDataTag());
        QCOMPARE(field->property("displayText").toString(), shown);
        program.key(Qt::Key_Return);
    }
    QVERIFY(settleNetworkThread());

    // Each line as if typed with Return after it: its own commands, its own message, and nothing
    // before Return nor after the last line (a line typed next goes right after them).
    QVERIFY(labelComesToRead(program, label));
    QCOMPARE(inputText(program), QString());
    QVERIFY(program.sendChatLine(QStringLiteral("/s next")));
    const QString next = QStringLiteral("chat: type 1 Tester: next");
    QVERIFY2(program.waitFor([&] { return chats(world).contains(next); }),
             qPrintable(world.events().join(" | ")));
    QCOMPARE(chats(world), sent + QStringList{next});
    const QStringList errors =
        program.statusTexts().filter(QRegularExpression(QStringLiteral("^error: ")));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(" | ")));
}

void TestTypedLinesRoad::aLongPasteGoesWhole_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("lineEnd");
    // The pasted lines, and the messages they go as.
    QTest::addColumn<QStringList>("pasted");
    QTest::addColumn<QStringList>("sent");
    QStringList numbered;
    for (int i = 1; i <= 300; ++i)
        numbered << QStringLiteral("line %1").arg(i, 3, 10, QLatin1Char('0'));
    QTest::newRow("300 lines") << "en_US"
                               << "\n"
                               << numbered << numbered;
    QTest::newRow("300 lines, CR LF, Russian") << "ru_RU"
                                               << "\r\n"
                                               << numbered << numbered;
    // Each line is cut at a message's length on its own, not the text as a whole.
    const QString longLine = QString(300, QLatin1Char('x'));
    const QString cut = QString(255, QLatin1Char('x'));
    QTest::newRow("lines longer than a message")
        << "en_US"
        << "\n"
        << QStringList{longLine, QStringLiteral("short"), longLine}
        << QStringList{cut, QStringLiteral("short"), cut};
}

void TestTypedLinesRoad::aLongPasteGoesWhole()
{
    QFETCH(QString, locale);
    QFETCH(QString, lineEnd);
    QFETCH(QStringList, pasted);
    QFETCH(QStringList, sent);
    ProgramDriver program;
    program.setLocale(locale);
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    FakeWorldServer &world = program.servers().world();
    QQuickItem *field = program.item(QStringLiteral("chatInputField"));
    QVERIFY(field);
    QVERIFY(program.waitFor([&] { return field->hasActiveFocus(); }));
    // To the party, which nobody echoes.
    QVERIFY(program.switchChatInput(QStringLiteral("/p "), Party));
    QGuiApplication::clipboard()->setText(pasted.join(lineEnd) + lineEnd);
    program.key(Qt::Key_V, Qt::ControlModifier);
    program.key(Qt::Key_Return);

    QStringList expected;
    for (const QString &line : qAsConst(sent))
        expected << QStringLiteral("chat: type 2 Tester: ") + line;
    QVERIFY2(program.waitFor([&] { return chats(world).size() >= expected.size(); }),
             qPrintable(QString::number(chats(world).size())));
    QVERIFY(settleNetworkThread());
    QCOMPARE(chats(world), expected);
    QCOMPARE(inputText(program), QString());
    const QStringList errors =
        program.statusTexts().filter(QRegularExpression(QStringLiteral("^error: ")));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(" | ")));
}

void TestTypedLinesRoad::aPasteTooLongIsRefusedWhole_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("error");
    QTest::newRow("English") << "en_US"
                             << "error: Pasted text too long: at most 32767 characters";
    QTest::newRow("Russian") << "ru_RU"
                             << "error: Вставленный текст слишком длинный: не более 32767 символов";
}

void TestTypedLinesRoad::aPasteTooLongIsRefusedWhole()
{
    QFETCH(QString, locale);
    QFETCH(QString, error);
    ProgramDriver program;
    program.setLocale(locale);
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    QQuickItem *field = program.item(QStringLiteral("chatInputField"));
    QVERIFY(field);
    QVERIFY(program.waitFor([&] { return field->hasActiveFocus(); }));
    program.typeHere(QStringLiteral("kept "));
    // 400 lines of 99 characters: more than the input holds, and more than a text field takes.
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QString(99, QLatin1Char('a' + i % 26));
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    program.key(Qt::Key_V, Qt::ControlModifier);

    // Nothing of it goes in, and the status line says why; what was typed stays, and goes.
    QVERIFY2(program.waitForError(error.mid(7)), qPrintable(program.statusTexts().join(" | ")));
    QCOMPARE(inputText(program), QStringLiteral("kept "));
    program.screenshot(QStringLiteral("chat-paste-too-long-") + locale);
    program.typeHere(QStringLiteral("on"));
    program.key(Qt::Key_Return);
    FakeWorldServer &world = program.servers().world();
    QVERIFY2(program.waitFor([&] {
        return world.events().contains(QStringLiteral("chat: type 1 Tester: kept on"));
    }),
             qPrintable(world.events().join(" | ")));
    QCOMPARE(chats(world).size(), 1);
}

void TestTypedLinesRoad::aNameClickedAfterACommandWins_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("after a whisper command") << "/w Bob ";
    QTest::newRow("after a party command") << "/p ";
}

void TestTypedLinesRoad::aNameClickedAfterACommandWins()
{
    QFETCH(QString, command);
    ProgramDriver program;
    QVERIFY(program.startAtSignIn() && program.toTheChat());
    FakeWorldServer &world = program.servers().world();
    QVERIFY(program.sendChatLine(QStringLiteral("hello")));
    QVERIFY2(program.waitFor([&] {
        return program.hasChatLine(QStringLiteral("hello"), Say, QStringLiteral("Echo"));
    }),
             qPrintable(describe(program)));
    QQuickItem *field = program.item(QStringLiteral("chatInputField"));
    QVERIFY(program.waitFor([&] { return field->hasActiveFocus(); }));

    // The command's answer comes only after the click on Echo's name and the line.
    {
        NetworkThreadHold hold;
        QVERIFY(hold.isHolding());
        program.typeHere(command);
        QVERIFY(clickSender(program, QStringLiteral("Echo")));
        QVERIFY(program.waitFor([&] { return inputLabel(program) == "Whisper Echo:"; }));
        QVERIFY(program.waitFor([&] { return field->hasActiveFocus(); }));
        program.typeHere(QStringLiteral("hi"));
        program.key(Qt::Key_Return);
    }
    QVERIFY(settleNetworkThread());

    // The line went where the input showed when Return was pressed, and the input stays there.
    QVERIFY2(program.waitFor([&] { return chats(world).size() >= 2; }),
             qPrintable(world.events().join(" | ")));
    QCOMPARE(chats(world),
             (QStringList{"chat: type 1 Tester: hello", "chat: type 7 [Echo] Tester: hi"}));
    // Once the input has taken the command's answer too.
    QObject *processor =
        program.item(QStringLiteral("chatInput"))->property("processor").value<QObject *>();
    QVERIFY(program.waitFor([&] { return processor->property("answersTaken").toInt() >= 1; }));
    QCOMPARE(inputLabel(program), QStringLiteral("Whisper Echo:"));
    QCOMPARE(inputText(program), QString());
}

TIRALO_PROGRAM_TEST_MAIN(TestTypedLinesRoad)

#include "tst_typedlinesroad.moc"
