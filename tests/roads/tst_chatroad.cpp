// The way from the realm list to the chat and back, as a person goes it: realms, characters,
// the world's first lines, chat of every kind typed into the chat form, the feedback card, and
// the ways out of the world (Escape, and the end of the program in the middle of a stay, also as
// the world connection drops).

#include "GameSessionFrontend.h"
#include "HeldIncubation.h"
#include "ProgramDriver.h"
#include "TiraloProgram.h"
#include "Utilities/TempFolder.h"
#include "WorldHandlers/WorldAuthHandlerNotifier.h"
#include "WorldHandlers/WorldCharListHandlerNotifierModel.h"
#include "support/FakeSeeds.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#ifdef TIRALO_QUEUED_CALLS_READABLE
// Which signal a queued call carries is told only by Qt's own record of it.
#include <QtCore/private/qobject_p.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

constexpr char kStayChild[] = "TIRALO_TEST_STAY_CHILD";
constexpr char kInWorld[] = "stay: in the world";
constexpr char kGameDataIn[] = ", game data in ";
// How the child's stay ends: "close" closes its window from inside; otherwise the test sends
// SIGTERM.
constexpr char kStayEnd[] = "TIRALO_TEST_STAY_END";

using ChatLine = ProgramDriver::ChatLine;

QString describe(ProgramDriver &program)
{
    QStringList described;
    const QList<ChatLine> lines = program.chatLines();
    for (const ChatLine &line : lines) {
        described << QString::number(line.msgType) + QLatin1Char(' ') + line.channel
                + QLatin1Char(' ') + line.name + QStringLiteral(": ") + line.text;
    }
    return described.join(QStringLiteral(" | "));
}

// The child of stayEndsInOrder: the program itself, driven to the chat from inside.
int runStayChild(int argc, char **argv)
{
    return ProgramDriver::runDrivenBy(argc, argv, [](ProgramDriver &program) {
        const bool inWorld = program.toTheChat()
            && program.waitFor([&program] { return !program.chatLines().isEmpty(); });
        // Told from here: a window closed at once may end the process before the test could
        // look.
        const bool hasData = QDir(tempDirPath()).exists();
        std::printf("%s%s\n", inWorld ? kInWorld : "stay: failed",
                    hasData ? qPrintable(kGameDataIn + tempDirPath()) : "");
        std::fflush(stdout);
        // As the window manager asks when the user closes the window.
        if (inWorld && qEnvironmentVariable(kStayEnd) == QLatin1String("close"))
            program.window()->close();
    });
}

#ifdef TIRALO_QUEUED_CALLS_READABLE
// Holds back the world sign-in's success on its way to the window (the queued relay to the
// window's own notifier) until released, then sends it on: the window then hears it after
// whatever came meanwhile, as on a busy machine.
class SignInSuccessHold : public QObject
{
public:
    explicit SignInSuccessHold(WorldAuthHandlerNotifier *notifier)
        : m_notifier(notifier)
        , m_signal(notifier->metaObject()->indexOfSignal("authSuccessfull()"))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SignInSuccessHold() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool isHolding() const { return m_held > 0; }
    // As the relay does: the notifier emits it in its own thread, from the queue.
    void release()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (; m_held > 0; --m_held)
            QMetaObject::invokeMethod(m_notifier, "authSuccessfull", Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_notifier || event->type() != QEvent::MetaCall
            || static_cast<QMetaCallEvent *>(event)->id() != m_signal)
            return false;
        ++m_held;
        return true;
    }

private:
    const QPointer<WorldAuthHandlerNotifier> m_notifier;
    const int m_signal;
    int m_held = 0;
};
#endif

} // namespace

class TestChatRoad : public QObject
{
    Q_OBJECT
private slots:
    void realmDownOpensNoWorldConnection();
    void statusLinesOfTheUsualRoad();
    void statusFollowsTheListWhenTheSignInIsHeardLate_data();
    void statusFollowsTheListWhenTheSignInIsHeardLate();
    void listShownBeforeItsFormIsBuiltIsAnnounced_data();
    void listShownBeforeItsFormIsBuiltIsAnnounced();
    void failingWorldServerSaysWhy_data();
    void failingWorldServerSaysWhy();
    void chatOfEveryKind();
    void feedbackReachesTheWebService();
    void escapeFromTheChatClosesTheWorldConnection();
    void endMeetsTheDropOfTheWorldConnection();
    void stayEndsInOrder_data();
    void stayEndsInOrder();
};

void TestChatRoad::realmDownOpensNoWorldConnection()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheRealmList());
    program.screenshot("realms");
    QVERIFY(program.click("realm1"));
    QVERIFY(program.waitForError("Realm is down"));
    QCOMPARE(program.currentForm(), QStringLiteral("FormRealmlist"));
    QVERIFY(program.item("realmList")->isEnabled());
    QTest::qWait(500);
    QCOMPARE(program.servers().world().connectionCount(), 0);
    program.screenshot("realm-down");

    // A realm that is up: chosen once, the list no longer takes a choice.
    QVERIFY(program.click("realm0"));
    QVERIFY(!program.item("realmList")->isEnabled());
    program.click("realm0");
    QVERIFY(program.waitForForm("FormCharList"));
    QTest::qWait(500);
    QCOMPARE(program.servers().world().connectionCount(), 1);
}

void TestChatRoad::statusLinesOfTheUsualRoad()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheRealmList());
    QVERIFY(program.waitForStatus("Select realm"));
    QVERIFY(program.click("realm0"));
    QVERIFY(program.waitForForm("FormCharList"));
    QVERIFY(program.waitForStatus("Select character"));
    program.screenshot("characters");
    const QStringList expected = {
        "Wait, authorization in progress...", "Retrieving realms...",    "Select realm",
        "Retrieving characters list...",      "Loading characters list", "Select character"};
    const QStringList texts = program.statusTexts();
    int last = -1;
    for (const QString &text : expected) {
        const int at = texts.indexOf(text, last + 1);
        QVERIFY2(at > last, qPrintable(text + " in " + texts.join(" | ")));
        last = at;
    }
    // Chosen once: the list no longer takes a choice, one login; choosing clears the line.
    QVERIFY(program.click("character0"));
    QVERIFY(!program.item("charList")->isEnabled());
    program.click("character1");
    QVERIFY(program.waitForForm("FormChat"));
    QVERIFY(program.statusTexts().contains(QString()));
    QTest::qWait(500);
    QCOMPARE(program.servers().world().receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).size(), 1);
}

void TestChatRoad::statusFollowsTheListWhenTheSignInIsHeardLate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("select");
    // Return on the list as soon as it shows: the character is chosen before the success comes.
    QTest::addColumn<bool>("chosenFirst");
    QTest::newRow("en") << "en_US"
                        << "Select character" << false;
    QTest::newRow("ru") << "ru_RU"
                        << "Выберите персонажа" << false;
    QTest::newRow("en, chosen first") << "en_US"
                                      << "Select character" << true;
    QTest::newRow("ru, chosen first") << "ru_RU"
                                      << "Выберите персонажа" << true;
}

void TestChatRoad::statusFollowsTheListWhenTheSignInIsHeardLate()
{
    // The world sign-in's success and the character list come from the network thread in that
    // order, but a busy machine has let the window hear the success after it showed the list, or
    // even after the character was chosen from it: the status line still says what the form
    // shows (the list's prompt, or nothing of the list under the chat), and one login goes.
#ifndef TIRALO_QUEUED_CALLS_READABLE
    QSKIP("Holding back one queued call takes Qt's private headers: sanitizer builds only");
#else
    QFETCH(QString, locale);
    QFETCH(QString, select);
    QFETCH(bool, chosenFirst);
    ProgramDriver program;
    program.setLocale(locale);
    QVERIFY(program.startAtSignIn());
    const auto notifiers = program.window()->findChildren<WorldAuthHandlerNotifier *>();
    QCOMPARE(notifiers.size(), 1);
    WorldAuthHandlerNotifier *notifier = notifiers.first();
    SignInSuccessHold hold(notifier);
    QSignalSpy heard(notifier, &WorldAuthHandlerNotifier::authSuccessfull);
    QVERIFY(program.toTheRealmList());
    QVERIFY(program.click("realm0"));
    QVERIFY(program.waitForForm("FormCharList"));
    QVERIFY(program.waitForStatus(select));
    QVERIFY(program.waitFor([&] { return hold.isHolding(); }));
    QCOMPARE(heard.count(), 0);
    // What the line says of the form shown when the success comes: the list's prompt, or, in the
    // chat, what choosing the character left there.
    QString shown = select;
    if (chosenFirst) {
        program.key(Qt::Key_Return);
        QVERIFY(program.waitForForm("FormChat"));
        shown = program.statusTexts().last();
        QVERIFY2(shown != select, qPrintable(program.statusTexts().join(" | ")));
    }
    hold.release();
    QVERIFY(program.waitFor([&] { return heard.count() == 1; }));
    QQuickItem *status = program.item("statusText");
    QCOMPARE(status->property("text").toString(), shown);
    QCOMPARE(program.statusTexts().last(), shown);
    program.screenshot((chosenFirst ? "chat-sign-in-heard-late-" : "characters-sign-in-heard-late-")
                       + locale);
    if (!chosenFirst) {
        QVERIFY(program.click("character0"));
        QVERIFY(program.waitForForm("FormChat"));
    }
    QCOMPARE(program.servers().world().receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).size(), 1);
#endif
}

void TestChatRoad::listShownBeforeItsFormIsBuiltIsAnnounced_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("select");
    QTest::newRow("en") << "en_US"
                        << "Select character";
    QTest::newRow("ru") << "ru_RU"
                        << "Выберите персонажа";
}

void TestChatRoad::listShownBeforeItsFormIsBuiltIsAnnounced()
{
    // A busy machine builds the character form over many turns of the event loop, and the list
    // reaches the form's model as soon as the model is attached: the list is built and shown
    // before the form that holds it is done. The status line still asks for a character once the
    // form shows.
    QFETCH(QString, locale);
    QFETCH(QString, select);
    ProgramDriver program;
    program.setLocale(locale);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheRealmList());
    HeldIncubation building(program.window());
    QVERIFY(building.isInstalled());
    QVERIFY(program.click("realm0"));
    QVERIFY(program.waitFor([&building] { return building.incubatingObjectCount() > 0; }));
    // The form is built a step at a time; it is its loader's child from its first step.
    QObject *loader = program.window()->property("loader").value<QObject *>();
    QVERIFY(loader);
    const auto attachedModel = [loader] {
        auto *model = loader->findChild<WorldCharListHandlerNotifierModel *>();
        return model && model->handler() ? model : nullptr;
    };
    WorldCharListHandlerNotifierModel *model = nullptr;
    while (!(model = attachedModel()) && building.step()) { }
    QVERIFY(model);
    QVERIFY(program.waitFor([model] { return !model->charsModel().isEmpty(); }));
    QObject *form = nullptr;
    while (!form && building.step()) {
        QCoreApplication::processEvents();
        form = loader->property("item").value<QObject *>();
    }
    QVERIFY(form);
    auto *listLoader = form->property("listLoader").value<QObject *>();
    QVERIFY2(listLoader && listLoader->property("item").value<QObject *>(),
             "The list was to be built before its form");
    building.pace();
    QQuickItem *status = program.item("statusText");
    QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), select,
                              TestWaits::scaled(ProgramDriver::Timeout));
    // And the form's flip in ends, as the window's next steps wait for it.
    QVERIFY(program.waitForForm("FormCharList"));
    QCOMPARE(program.statusTexts().last(), select);
    QVERIFY(program.click("character0"));
    QVERIFY(program.waitForForm("FormChat"));
}

void TestChatRoad::failingWorldServerSaysWhy_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("build8606");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("error");
    const QString seeds =
        QStringLiteral("World server unreadable: check the build and [Protocol] seeds");
    QTest::newRow("other seeds 12340") << "other seeds" << false << "en_US" << seeds;
    QTest::newRow("other seeds 8606") << "other seeds" << true << "en_US" << seeds;
    QTest::newRow("8606 server, 12340 chosen")
        << "8606 only" << false << "en_US"
        << "World server does not speak build 12340: check the game build";
    QTest::newRow("other seeds, Russian")
        << "other seeds" << false << "ru_RU"
        << "Сервер мира нечитаем: проверьте сборку и ключи [Protocol]";
    QTest::newRow("8606 server, Russian")
        << "8606 only" << false << "ru_RU"
        << "Сервер мира не для сборки 12340: проверьте сборку игры";
    QTest::newRow("refused") << "refusing" << false << "en_US"
                             << "Connection to the world server refused or broken";
}

void TestChatRoad::failingWorldServerSaysWhy()
{
    // The world server refuses the connection or answers what the client cannot read: the stay
    // ends at once, back on the sign-in form whose status line says which server failed and what
    // to check, not "Connection closed". Wrapped on two lines, the whole text reads at the
    // line's own size, and the form keeps its own.
    QFETCH(QString, server);
    QFETCH(bool, build8606);
    QFETCH(QString, locale);
    QFETCH(QString, error);
    ProgramDriver program;
    program.setLocale(locale);
    if (server == QLatin1String("other seeds")) {
        program.servers().world().setSeeds(FakeSeeds::others());
    } else if (server == QLatin1String("refusing")) {
        program.servers().world().stopListening();
    } else {
        program.servers().world().setBuild(8606);
    }
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.waitForForm("FormAuth"));
    if (build8606) {
        QVERIFY(program.waitFor([&] { return program.click("expansionToggle"); }));
        QCOMPARE(program.item("realmlist")->property("currentIcon").toInt(), 8606);
    }
    QVERIFY(program.toTheRealmList());
    QVERIFY(program.click("realm0"));
    QVERIFY2(program.waitForError(error), qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(program.waitForForm("FormAuth"));
    QVERIFY(program.waitFor([&] { return program.item("loginButton")->isVisible(); }));
    QTest::qWait(300);
    QCOMPARE(program.statusTexts().last(), QStringLiteral("error: ") + error);
    QQuickItem *status = program.item("statusText");
    QQuickItem *bar = program.item("statusBar");
    QVERIFY(bar);
    QCOMPARE(status->property("text").toString(), error);
    const QFontMetricsF metrics(status->property("font").value<QFont>());
    const int lines = status->property("lineCount").toInt();
    const qreal height = status->property("contentHeight").toReal();
    const QString shown = QStringLiteral("%1 lines, %2 px high, a line of the font %3 px; %4 px of "
                                         "a bar %5 px high")
                              .arg(lines)
                              .arg(height)
                              .arg(metrics.height())
                              .arg(status->property("contentWidth").toReal())
                              .arg(bar->height());
    QVERIFY2(lines >= 1 && lines <= 2, qPrintable(shown));
    QVERIFY2(!status->property("truncated").toBool(), qPrintable(shown));
    QVERIFY2(height / lines >= metrics.height() - 1, qPrintable(shown));
    QVERIFY2(status->mapToItem(bar, QPointF(0, height)).y() <= bar->height(), qPrintable(shown));
    QQuickItem *form = program.item("FormAuth");
    QCOMPARE(qRound(form->height()), qRound(form->property("masterHeight").toReal()));
    program.screenshot("world-" + QString(server).replace(' ', '-') + "-" + locale);
}

void TestChatRoad::chatOfEveryKind()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    FakeWorldServer &world = program.servers().world();

    // The message of the day came with the login, before the form showed: it comes first.
    QVERIFY2(program.waitFor([&] { return program.chatLines().size() >= 2; }),
             qPrintable(describe(program)));
    const QList<ChatLine> first = program.chatLines();
    QCOMPARE(first[0].text, QStringLiteral("Welcome to the fake realm."));
    QCOMPARE(first[1].text, QStringLiteral("Nothing here is real."));
    QCOMPARE(first[0].msgType, 8);
    QVERIFY(program.waitFor([&] {
        return program.hasChatLine("Joined Channel: [1. General - Elwynn Forest]", 2, QString());
    }));
    QCOMPARE(program.item("chatPlayerName")->property("text").toString(), QStringLiteral("Tester"));

    // Say, and the echo.
    QVERIFY(program.sendChatLine("hello"));
    QVERIFY2(program.waitFor([&] { return world.events().contains("chat: type 1 Tester: hello"); }),
             qPrintable(world.events().join(" | ")));
    QVERIFY2(
        program.waitFor([&] { return program.hasChatLine("hello", 1, QStringLiteral("Echo")); }),
        qPrintable(describe(program)));

    // A whisper: the command switches the input, the line goes to Bob.
    QVERIFY(program.switchChatInput("/w Bob ", 5, QStringLiteral("Bob")));
    QVERIFY(program.sendChatLine("hi"));
    QVERIFY2(
        program.waitFor([&] { return world.events().contains("chat: type 7 [Bob] Tester: hi"); }),
        qPrintable(world.events().join(" | ")));
    QVERIFY(program.waitFor([&] { return program.hasChatLine("hi", 6, QStringLiteral("Bob")); }));
    QVERIFY(program.waitFor([&] { return program.hasChatLine("hi", 5, QStringLiteral("Bob")); }));

    // The first channel.
    QVERIFY(program.switchChatInput("/1 ", 2, QStringLiteral("General - Elwynn Forest")));
    QVERIFY(program.sendChatLine("hi all"));
    QVERIFY2(program.waitFor([&] {
        return world.events().contains("chat: type 17 [General - Elwynn Forest] Tester: hi all");
    }),
             qPrintable(world.events().join(" | ")));
    QVERIFY2(program.waitFor([&] {
        return program.hasChatLine(QStringLiteral("hi all"), 2, QStringLiteral("Tester"),
                                   QStringLiteral("1. General"));
    }),
             qPrintable(describe(program)));

    // Up brings the last line back with its channel.
    program.key(Qt::Key_Up);
    QQuickItem *input = program.item("chatInput");
    QVERIFY(program.waitFor([&] { return input->property("text").toString() == "hi all"; }));
    program.screenshot("chat");
}

void TestChatRoad::feedbackReachesTheWebService()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    // The stay is recorded with the web service first: the feedback names its session.
    QVERIFY(program.waitFor(
        [&] { return !program.web().requests(FakeWebService::Sessions).isEmpty(); }));

    QVERIFY(program.click("chatAboutButton"));
    QVERIFY(program.waitForAboutOpened());
    QVERIFY(program.click("ratingGood"));
    QVERIFY(program.waitForFeedbackCardIn());
    program.screenshot("feedback");
    QVERIFY(program.type("feedbackText", "Nice"));
    QVERIFY(program.type("feedbackEmail", "john@example.com"));
    QVERIFY(program.click("feedbackSend"));
    QVERIFY(program.waitFor(
        [&] { return !program.web().requests(FakeWebService::Feedback).isEmpty(); }));
    const FakeWebService::Request request =
        program.web().requests(FakeWebService::Feedback).first();
    QCOMPARE(request.signature, FakeWebService::Signature::Ok);
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value("id_session").toInt(), int(FakeWebService::DefaultSessionId));
    QCOMPARE(body.value("rating").toInt(), 1);
    QCOMPARE(body.value("text").toString(), QStringLiteral("Nice"));
    QCOMPARE(body.value("email").toString(), QStringLiteral("john@example.com"));
    QQuickItem *card = program.item("feedbackCard");
    QVERIFY(program.waitFor([card] { return card->property("sentOk").toBool(); }));
    program.screenshot("feedback-sent");
}

void TestChatRoad::escapeFromTheChatClosesTheWorldConnection()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QVERIFY(program.servers().world().isClientConnected());
    program.key(Qt::Key_Escape);
    QVERIFY(program.waitForForm("FormAuth"));
    QVERIFY(program.waitFor([&] { return !program.servers().world().isClientConnected(); }));
}

void TestChatRoad::endMeetsTheDropOfTheWorldConnection()
{
    // The drop is held in the session's thread right after the window has been sent word of it,
    // until the chat form has gone: the session stays active meanwhile, so the end waits for it
    // while the window goes back to the sign-in form and frees the chat form with its frontends.
    // The hold outlives the program, whose end ends that thread.
    QSemaphore dropHeard;
    QSemaphore chatFormGone;
    std::atomic_bool heldOnce{false};
    std::atomic_bool formWentDuringTheEnd{false};
    QObject hold;
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    auto *gameSession = qobject_cast<GameSessionFrontend *>(
        program.window()->property("gamesession").value<QObject *>());
    auto *session = gameSession ? qobject_cast<SessionTwin *>(gameSession->backend()) : nullptr;
    QVERIFY(session);
    QObject *chatForm = program.find(QStringLiteral("FormChat"));
    QVERIFY(chatForm);
    connect(chatForm, &QObject::destroyed, &hold, [&chatFormGone] { chatFormGone.release(); });
    connect(
        session, &SessionTwin::connectionBroken, &hold,
        [&] {
            if (heldOnce.exchange(true))
                return;
            dropHeard.release();
            formWentDuringTheEnd =
                chatFormGone.tryAcquire(1, TestWaits::scaled(ProgramDriver::Timeout));
        },
        Qt::DirectConnection);

    program.servers().world().abortClient();
    // Nothing of the drop reaches the window before the end begins: this thread handles no event
    // until then.
    QVERIFY(dropHeard.tryAcquire(1, TestWaits::scaled(ProgramDriver::Timeout)));
    program.stop();
    QVERIFY2(formWentDuringTheEnd, "The chat form did not go while the program ended");
}

void TestChatRoad::stayEndsInOrder_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("window closed") << true;
}

void TestChatRoad::stayEndsInOrder()
{
    QFETCH(bool, closeWindow);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment environment = TestProcess::isolatedEnvironment(dir);
    environment.insert(kStayChild, "1");
    if (closeWindow)
        environment.insert(kStayEnd, "close");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing answers there: the partner list fails and the sign-in form comes first.
    child.start(QCoreApplication::applicationFilePath(),
                {"-api-server", "http://127.0.0.1:9/internalapi/"});
    QVERIFY(child.waitForStarted(TestWaits::scaled(30000)));
    // Only while it runs: a pid of 0 would signal the test's whole process group.
    const qint64 pid = child.processId();
    QVERIFY(pid > 0);
    QByteArray output;
    QVERIFY(QTest::qWaitFor(
        [&] {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
            return output.contains("stay: ") || child.state() == QProcess::NotRunning;
        },
        TestWaits::scaled(120000)));
    QVERIFY2(output.contains(kInWorld), output.constData());
    // The stay's game data is in the process's own temporary folder.
    const QString processFolder = environment.value(QStringLiteral("TMPDIR"))
        + QStringLiteral("/Tiralo/") + QString::number(pid);
    QVERIFY2(output.contains(QByteArray(kInWorld) + kGameDataIn + processFolder.toLocal8Bit()),
             output.constData());

    if (!closeWindow)
        ::kill(pid_t(pid), SIGTERM);
    QVERIFY(child.waitForFinished(TestWaits::scaled(60000)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!QDir(processFolder).exists());
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kStayChild))
        return runStayChild(argc, argv);
    QGuiApplication app(argc, argv);
    ProgramDriver::setUpProcess();
    return TestProcess::runTests<TestChatRoad>(argc, argv);
}

#include "tst_chatroad.moc"
