// The program against a broken or hostile web service, as a person meets it: a base address with
// a password, every call failing in turn over three stays in the world, and a partner list far
// larger than any real one. The program runs in a process of its own with its log files on, so
// that its console, its log files and its orderly end on SIGTERM can be read.

#include "ProgramDriver.h"
#include "TiraloProgram.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

constexpr char kChild[] = "TIRALO_TEST_WEB_ROAD_CHILD";
constexpr char kUser[] = "alice";
constexpr char kSecret[] = "S3cretPw";
// Both, written as a person may give them: with a space, a non-ASCII letter and an encoded "/".
constexpr char kUserInfo[] = "my%20alice%C3%A4:my%20S3cretPw%2Fx";

// Whether a line the program has logged holds the text.
bool logged(ProgramDriver &program, const QString &text)
{
    const QStringList lines = program.logLines();
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// From the sign-in form into the world with the first realm and character, until the web client
// has done what it does there (the line it then logs); then, when asked, out again with Escape.
bool stay(ProgramDriver &program, const QString &doneWhenLogged, bool leave)
{
    const bool stayed = program.waitForForm(QStringLiteral("FormAuth"))
        && program.signInToTheFakes(QStringLiteral("TEST"), QStringLiteral("TEST"))
        && program.waitForForm(QStringLiteral("FormRealmlist"))
        && program.waitFor([&] { return program.click(QStringLiteral("realm0")); })
        && program.waitForForm(QStringLiteral("FormCharList"))
        && program.waitFor([&] { return program.click(QStringLiteral("character0")); })
        && program.waitForForm(QStringLiteral("FormChat"))
        && program.waitFor([&] { return logged(program, doneWhenLogged); });
    if (stayed && leave)
        program.key(Qt::Key_Escape);
    return stayed;
}

bool sendFeedback(ProgramDriver &program)
{
    if (!program.waitFor([&] { return program.click(QStringLiteral("chatAboutButton")); })
        || !program.waitForAboutOpened()) {
        return false;
    }
    if (!program.click(QStringLiteral("ratingGood")) || !program.waitForFeedbackCardIn()) {
        return false;
    }
    if (!program.type(QStringLiteral("feedbackText"), QStringLiteral("Nice"))
        || !program.type(QStringLiteral("feedbackEmail"), QStringLiteral("john@example.com"))
        || !program.click(QStringLiteral("feedbackSend"))) {
        return false;
    }
    QQuickItem *card = program.item(QStringLiteral("feedbackCard"));
    return program.waitFor([card] { return card->property("sentFailed").toBool(); });
}

// The child: the program itself, driven from inside. The web service (the test's) first floods
// the partner list, so the sign-in form comes first; then the character fails, then the
// session, then the feedback.
int runChild(int argc, char **argv)
{
    return ProgramDriver::runDrivenBy(argc, argv, [](ProgramDriver &program) {
        const bool done = stay(program, QStringLiteral("Character id is empty!"), true)
            && stay(program, QStringLiteral("/sessions - server replied: Not Found"), true)
            && stay(program, QStringLiteral("Session 7 successfully created"), false)
            && sendFeedback(program);
        std::printf("%s\n", done ? "road: done" : "road: failed");
        std::fflush(stdout);
    });
}

} // namespace

class TestWebRoad : public QObject
{
    Q_OBJECT
private slots:
    void hostileServiceLeavesTheProgramWhole();
};

void TestWebRoad::hostileServiceLeavesTheProgramWhole()
{
    FakeWebService web;
    QVERIFY(web.listen());
    // A million empty partners in 3 MB, as a hostile service or anyone on the path may send.
    web.setAnswer(FakeWebService::Partners,
                  FakeWebService::Answer::flood("[", "{},", 3 * 1000 * 1000));
    web.setAnswer(FakeWebService::Update, FakeWebService::Answer::withStatus(404));
    web.queueAnswer(FakeWebService::Characters, FakeWebService::Answer::withStatus(404));
    web.queueAnswer(FakeWebService::Sessions, FakeWebService::Answer::withStatus(404));
    web.setAnswer(FakeWebService::Feedback, FakeWebService::Answer::withStatus(404));
    const QString base = web.baseUrl().replace(QStringLiteral("http://"),
                                               QStringLiteral("http://") + kUserInfo + '@');

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment environment = TestProcess::isolatedEnvironment(dir);
    environment.insert(kChild, "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"-log", "-api-server", base});
    QVERIFY(child.waitForStarted(TestWaits::scaled(30000)));
    QByteArray output;
    QByteArray errors;
    QVERIFY(QTest::qWaitFor(
        [&] {
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
            errors += child.readAllStandardError();
            return output.contains("road: ") || child.state() == QProcess::NotRunning;
        },
        TestWaits::scaled(180000)));
    QVERIFY2(output.contains("road: done"), QByteArray(output + errors).constData());
    const qint64 pid = child.processId();
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(child.waitForFinished(TestWaits::scaled(60000)));
    output += child.readAllStandardOutput();
    errors += child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             errors.right(20000).constData());

    // Every call failed, and each failure was written, on the console and in api.log.
    QCOMPARE(web.requests(FakeWebService::Feedback).size(), 1);
    const QMap<QString, QByteArray> files = TestProcess::filesUnder(dir.path());
    QByteArray apiLog;
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key().endsWith(QLatin1String("/api.log")))
            apiLog = it.value();
    }
    for (const char *call : {"[getServerPartners]", "[checkForUpdate]", "[createCharacter]",
                             "[createSession]", "[sendFeedback]"}) {
        QVERIFY2(apiLog.contains(QByteArray(call) + " Failed with error:"), call);
        QVERIFY2(output.contains(QByteArray(call) + " Failed with error:"), call);
    }
    QVERIFY(apiLog.contains("The answer is larger than"));

    // The address's user information reached neither the console nor any file the program
    // wrote.
    for (const char *secret : {kSecret, kUser}) {
        QVERIFY2(!output.contains(secret) && !errors.contains(secret), secret);
        for (auto it = files.begin(); it != files.end(); ++it)
            QVERIFY2(!it.value().contains(secret), qPrintable(it.key()));
    }
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChild))
        return runChild(argc, argv);
    QGuiApplication app(argc, argv);
    ProgramDriver::setUpProcess();
    return TestProcess::runTests<TestWebRoad>(argc, argv);
}

#include "tst_webroad.moc"
