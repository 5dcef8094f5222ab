// A newer version offered by the web service when the sign-in form appears: when the dialog
// shows, what its buttons do, and that closing a mandatory update ends the program in order.

#include "Expansion.h"
#include "ProgramDriver.h"
#include "SavedRealmlistsModel.h"
#include "TiraloProgram.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QtMath>

namespace {

// Set to "1" in the child's environment by closingAMandatoryUpdateEndsTheProgramInOrder; when main
// finds it set, the process runs the program itself instead of the tests.
constexpr char kChildVariable[] = "TIRALO_UPDATE_ROAD_CHILD";
// Object name the dialog window is found by, both through shownWindow and, in the child process,
// among the top-level windows.
const QString kDialog = QStringLiteral("updateDialogWindow");

// The web service's answer to the update check.
QByteArray offer(const QJsonValue &build, bool mandatory, const QString &changes = "- Bugs fixed")
{
    // The build is a QJsonValue so that a row can give it as text or as a number; the answer goes
    // out as compact JSON with every field set.
    return QJsonDocument(QJsonObject{
                             {"version_build", build},
                             {"version_str", "1.5.0"},
                             {"changelog_intro_en", "What's new:"},
                             {"changelog_text_en", changes},
                             {"download_url", "https://example.org/tiralo/download"},
                             {"is_mandatory", mandatory},
                         })
        .toJson(QJsonDocument::Compact);
}

// The dialog is as high as what it shows, and fixed there.
bool waitUntilFitted(ProgramDriver &program, QQuickWindow *dialog)
{
    // If the content item is missing, this returns false at once without waiting.
    QQuickItem *content = ProgramDriver::itemIn(dialog, "updateContent");
    return content && program.waitFor([&] {
        // The expected height is the content's implicit height plus 30, rounded up: 241.4 gives
        // 271.4, so 272.
        const int height = qCeil(content->implicitHeight() + 30);
        // The height must match and so must both the minimum and the maximum, which is what keeps
        // the user from resizing the dialog.
        return dialog->height() == height && dialog->minimumHeight() == height
            && dialog->maximumHeight() == height;
    });
}

// Where the dialog stands once its height is known: centred on the program's window, as far as
// the screen lets it. A pixel either way is the rounding of a half.
bool isPlaced(QQuickWindow *dialog, QQuickWindow *main)
{
    // The bounds come from the dialog's own screen, which need not be the main window's.
    const QRect screen = dialog->screen()->geometry();
    const QPoint middle = main->geometry().center();
    // QRect's right() is inclusive, hence the +1; the qMax keeps the upper bound at or above the
    // left edge, so a dialog wider than the screen still gets x = left. Example: a 1920-wide
    // screen, a 400-wide dialog and a middle at x = 100 give 100 - 200 = -100, bounded to 0.
    const int x = qBound(screen.left(), middle.x() - dialog->width() / 2,
                         qMax(screen.left(), screen.right() + 1 - dialog->width()));
    const int y = qBound(screen.top(), middle.y() - dialog->height() / 2,
                         qMax(screen.top(), screen.bottom() + 1 - dialog->height()));
    // The check only passes if both coordinates are within one pixel of the computed place.
    return qAbs(dialog->x() - x) <= 1 && qAbs(dialog->y() - y) <= 1;
}

// Only the failure message of the placement check, giving both windows' geometry and the screen
// size.
QString geometryOf(QQuickWindow *dialog, QQuickWindow *main)
{
    return QStringLiteral("%1,%2 %3x%4 over the window at %5,%6 %7x%8 on %9x%10")
        .arg(dialog->x())
        .arg(dialog->y())
        .arg(dialog->width())
        .arg(dialog->height())
        .arg(main->x())
        .arg(main->y())
        .arg(main->width())
        .arg(main->height())
        .arg(dialog->screen()->geometry().width())
        .arg(dialog->screen()->geometry().height());
}

// The real program in a process of its own, which closes the update dialog with its window's
// close button as soon as the dialog shows.
int closeTheDialogAndRun(int argc, char *argv[])
{
    // qAddPreRoutine runs the lambda once the program's own QCoreApplication is constructed, so
    // the timer can be parented to that application object.
    qAddPreRoutine([] {
        auto *poll = new QTimer(QCoreApplication::instance());
        // Using poll as the context ties the connection to the timer's lifetime; close() is what
        // the window's close button does, not Escape.
        QObject::connect(poll, &QTimer::timeout, poll, [] {
            const QWindowList windows = QGuiApplication::topLevelWindows();
            for (QWindow *window : windows) {
                if (window->objectName() == kDialog && window->isExposed())
                    window->close();
            }
        });
        // The timer keeps firing every 100 ms for the whole run, so a dialog shown again would be
        // closed again.
        poll->start(100);
    });
    // The program's return value becomes the child's exit code, which the parent requires to be 0.
    return TiraloProgram::run(argc, argv);
}

} // namespace

class TestUpdateRoad : public QObject
{
    Q_OBJECT
private slots:
    void offeredWhenWanted_data();
    void offeredWhenWanted();
    void detailsAndDownload();
    void neverAskAgain();
    void escape_data();
    void escape();
    void theKeysGoBackToTheForm_data();
    void theKeysGoBackToTheForm();
    void buttonsAnswerEveryKey_data();
    void buttonsAnswerEveryKey();
    void closingAMandatoryUpdateQuits();
    void closingAMandatoryUpdateEndsTheProgramInOrder();
};

void TestUpdateRoad::offeredWhenWanted_data()
{
    // unwanted is the build already declined in settings, with 0 meaning no setting; answer is the
    // raw body of the service's answer; shown says whether the dialog must appear.
    QTest::addColumn<uint>("unwanted");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("shown");
    QTest::newRow("newer build") << 0u << offer("36", false) << true;
    // A declined build is not offered again when it is optional, but a later build (41) or a
    // mandatory one is.
    QTest::newRow("declined build") << 40u << offer("40", false) << false;
    QTest::newRow("newer than the declined one") << 40u << offer("41", false) << true;
    QTest::newRow("declined but mandatory") << 40u << offer("40", true) << true;
    // The build is text in the service's answer; a number reads as build 0.
    QTest::newRow("build as a number") << 0u << offer(36, false) << false;
    QTest::newRow("build as a number, mandatory") << 0u << offer(36, true) << true;
    // An empty object has no build and no mandatory flag, so nothing is offered.
    QTest::newRow("no update") << 0u << QByteArray("{}") << false;
}

void TestUpdateRoad::offeredWhenWanted()
{
    QFETCH(uint, unwanted);
    QFETCH(QByteArray, answer);
    QFETCH(bool, shown);
    ProgramDriver program;
    // The setting is written only for a nonzero value, so in the rows with 0 the key is missing
    // rather than set to 0.
    if (unwanted)
        program.setSetting("Update/UnwantedBuild", unwanted);
    program.web().setAnswer(FakeWebService::Update, FakeWebService::Answer::ok(answer));
    QVERIFY(program.startAtSignIn());
    // Waiting for exactly one update request makes sure the check really happened before anything
    // about the dialog is judged.
    QVERIFY(program.waitFor(
        [&] { return program.web().requests(FakeWebService::Update).size() == 1; }));
    if (shown) {
        QVERIFY(program.waitFor([&] { return program.shownWindow(kDialog) != nullptr; }));
    } else {
        // The answer has come and gone through the window.
        QTest::qWait(1500);
        QVERIFY(!program.shownWindow(kDialog));
    }
}

void TestUpdateRoad::detailsAndDownload()
{
    ProgramDriver program;
    program.web().setAnswer(FakeWebService::Update,
                            FakeWebService::Answer::ok(offer(
                                "36", false,
                                "<ul><li>Channels remember their colour</li><li>Faster sign-in "
                                "on slow connections</li><li>Bugs fixed</li></ul>")));
    // Away from the screen's middle before the offer comes: the dialog is the window's.
    program.web().setAnswer(FakeWebService::Partners, FakeWebService::Answer::withStatus(500));
    QVERIFY(program.start());
    QQuickWindow *main = program.window();
    // Moved before the form shows, so that placement is judged against a window at 300,200 and not
    // at the screen's middle; the next check confirms showing the form did not move it.
    main->setPosition(300, 200);
    QVERIFY(program.waitForForm("FormAuth"));
    QCOMPARE(main->position(), QPoint(300, 200));
    QQuickWindow *dialog = nullptr;
    // The assignment inside the lambda keeps the window found for the steps that follow.
    QVERIFY(program.waitFor([&] { return (dialog = program.shownWindow(kDialog)) != nullptr; }));
    QVERIFY(QTest::qWaitForWindowExposed(dialog, TestWaits::scaled(5000)));
    QVERIFY(waitUntilFitted(program, dialog));
    QVERIFY2(isPlaced(dialog, main), qPrintable(geometryOf(dialog, main)));
    // Height and top are kept so that the unfolded dialog can be compared with them.
    const int height = dialog->height();
    const int top = dialog->y();
    program.screenshot("update", dialog);

    QQuickItem *details = ProgramDriver::itemIn(dialog, "showDetailsButton");
    // The click is retried until nothing covers the button's middle and the click lands; a click
    // sent earlier could reach another item.
    QVERIFY(program.waitFor([&] {
        const QPointF middle(details->width() / 2, details->height() / 2);
        return ProgramDriver::isOnTopAt(details, middle) && program.clickAt(details, middle);
    }));
    // Waiting for the growth first matters: waitUntilFitted alone could pass on the old, folded
    // height.
    QVERIFY(program.waitFor([&] { return dialog->height() > height; }));
    QVERIFY(waitUntilFitted(program, dialog));
    // The change list unfolds below: the window keeps its top.
    QCOMPARE(dialog->y(), top);
    program.screenshot("update-details", dialog);

    QQuickItem *download = ProgramDriver::itemIn(dialog, "downloadButton");
    QVERIFY(program.waitFor([&] {
        const QPointF middle(download->width() / 2, download->height() / 2);
        return ProgramDriver::isOnTopAt(download, middle) && program.clickAt(download, middle);
    }));
    // Download asks the program to quit once and opens exactly the offer's download_url.
    QVERIFY(program.waitFor([&] { return program.quitRequests() == 1; }));
    QCOMPARE(program.openedUrls(), QStringList{"https://example.org/tiralo/download"});
}

void TestUpdateRoad::neverAskAgain()
{
    ProgramDriver program;
    program.web().offerUpdate(40, false);
    QVERIFY(program.startAtSignIn());
    QQuickWindow *dialog = nullptr;
    QVERIFY(program.waitFor([&] { return (dialog = program.shownWindow(kDialog)) != nullptr; }));
    QVERIFY(QTest::qWaitForWindowExposed(dialog, TestWaits::scaled(5000)));
    QQuickItem *never = ProgramDriver::itemIn(dialog, "neverAskButton");
    QVERIFY(program.waitFor(
        [&] { return program.clickAt(never, QPointF(never->width() / 2, never->height() / 2)); }));
    QVERIFY(program.waitFor([&] { return !program.shownWindow(kDialog); }));
    // The declined build is stored, which is the setting that keeps offeredWhenWanted's "declined
    // build" row from showing the dialog.
    QCOMPARE(program.setting("Update/UnwantedBuild").toUInt(), 40u);
    // Declining is no reason to quit: the program stays on the sign-in form.
    QCOMPARE(program.quitRequests(), 0);
    QCOMPARE(program.currentForm(), QStringLiteral("FormAuth"));
}

void TestUpdateRoad::escape_data()
{
    QTest::addColumn<bool>("mandatory");
    // quits is the number of quit requests the Escape must lead to.
    QTest::addColumn<int>("quits");
    // As "Not now": the offer comes again the next time.
    QTest::newRow("optional") << false << 0;
    // As its close button.
    QTest::newRow("mandatory") << true << 1;
}

void TestUpdateRoad::escape()
{
    QFETCH(bool, mandatory);
    QFETCH(int, quits);
    ProgramDriver program;
    program.web().offerUpdate(40, mandatory);
    QVERIFY(program.startAtSignIn());
    QQuickWindow *dialog = nullptr;
    QVERIFY(program.waitFor([&] { return (dialog = program.shownWindow(kDialog)) != nullptr; }));
    QVERIFY(QTest::qWaitForWindowExposed(dialog, TestWaits::scaled(5000)));
    QVERIFY(waitUntilFitted(program, dialog));
    // A person's Escape reaches the dialog once it is in front and has the keys; one sent to it
    // before then is no key of its own.
    QVERIFY(program.waitFor([&] { return QGuiApplication::focusWindow() == dialog; }));
    // The key goes to the focus window, which the wait above has proved to be the dialog.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    QVERIFY(program.waitFor([&] { return !program.shownWindow(kDialog); }, 5000));
    QVERIFY(program.waitFor([&] { return program.quitRequests() == quits; }));
    // A short pause and a second check, so that a late, second quit request would also fail the
    // test.
    QTest::qWait(300);
    QCOMPARE(program.quitRequests(), quits);
    // Escape never records the build as unwanted, mandatory or not.
    QVERIFY(!program.setting("Update/UnwantedBuild").isValid());
    QCOMPARE(program.currentForm(), QStringLiteral("FormAuth"));
}

void TestUpdateRoad::theKeysGoBackToTheForm_data()
{
    QTest::addColumn<QString>("closing");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("not now") << "notNowButton";
    QTest::newRow("never ask again") << "neverAskButton";
}

// Once the dialog over the sign-in form has gone, whichever way, what is typed reaches the form's
// field that had the keys before: the program's window is the one the display sends keys to.
void TestUpdateRoad::theKeysGoBackToTheForm()
{
    QFETCH(QString, closing);
    ProgramDriver program;
    // With a realmlist and user name saved beforehand, the password field is the one that must
    // hold the keys once the dialog has gone.
    SavedRealmlistsModel().saveRealmlist(program.realmlist(), Expansion::WOTLK);
    program.setSetting("Saved/Username", "TEST");
    program.web().offerUpdate(40, false);
    QVERIFY(program.startAtSignIn());
    QQuickWindow *main = program.window();
    QQuickItem *password = program.item("passwordField");
    QQuickWindow *dialog = nullptr;
    QVERIFY(program.waitFor([&] { return (dialog = program.shownWindow(kDialog)) != nullptr; }));
    QVERIFY(QTest::qWaitForWindowExposed(dialog, TestWaits::scaled(5000)));
    QVERIFY(waitUntilFitted(program, dialog));
    // The keys are the dialog's, as it is in front.
    QVERIFY(program.waitFor([&] { return QGuiApplication::focusWindow() == dialog; }));
    if (closing == "Escape") {
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    } else {
        QQuickItem *button = ProgramDriver::itemIn(dialog, closing);
        QVERIFY(program.waitFor([&] {
            return program.clickAt(button, QPointF(button->width() / 2, button->height() / 2));
        }));
    }
    QVERIFY(program.waitFor([&] { return !program.shownWindow(kDialog); }));
    QVERIFY2(program.waitFor([&] { return QGuiApplication::focusWindow() == main; }, 5000),
             qPrintable(QStringLiteral("the keys go to %1")
                            .arg(QGuiApplication::focusWindow()
                                     ? QGuiApplication::focusWindow()->objectName()
                                     : "nothing")));
    QVERIFY(password->hasActiveFocus());
    // Each character is sent to whatever window has the keys; all four must land in the password
    // field.
    for (const char character : QByteArray("TEST"))
        QTest::keyClick(QGuiApplication::focusWindow(), character);
    QCOMPARE(password->property("text").toString(), QStringLiteral("TEST"));
    QCOMPARE(program.quitRequests(), 0);
}

void TestUpdateRoad::buttonsAnswerEveryKey_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::Key>("key");
    // Each row pairs a button with one of the keys that must press it; Space is covered through
    // the never-ask button.
    QTest::newRow("details, Return") << "showDetailsButton" << Qt::Key_Return;
    QTest::newRow("download, Enter") << "downloadButton" << Qt::Key_Enter;
    QTest::newRow("not now, Return") << "notNowButton" << Qt::Key_Return;
    QTest::newRow("never ask again, Enter") << "neverAskButton" << Qt::Key_Enter;
    QTest::newRow("never ask again, Space") << "neverAskButton" << Qt::Key_Space;
}

// Tab reaches each of the dialog's buttons, and Space, Return and Enter press it as a click does.
void TestUpdateRoad::buttonsAnswerEveryKey()
{
    QFETCH(QString, button);
    QFETCH(Qt::Key, key);
    ProgramDriver program;
    program.web().offerUpdate(40, false);
    QVERIFY(program.startAtSignIn());
    QQuickWindow *dialog = nullptr;
    QVERIFY(program.waitFor([&] { return (dialog = program.shownWindow(kDialog)) != nullptr; }));
    QVERIFY(QTest::qWaitForWindowExposed(dialog, TestWaits::scaled(5000)));
    QVERIFY(waitUntilFitted(program, dialog));
    QVERIFY(program.waitFor([&] { return QGuiApplication::focusWindow() == dialog; }));
    QQuickItem *target = ProgramDriver::itemIn(dialog, button);
    // At most four Tab presses, each followed by up to 500 ms of waiting for the focus; if the
    // button has no focus by then, the check below fails with the button's name.
    for (int i = 0; i < 4 && !target->hasActiveFocus(); ++i) {
        QTest::keyClick(dialog, Qt::Key_Tab);
        program.waitFor([&] { return target->hasActiveFocus(); }, 500);
    }
    QVERIFY2(target->hasActiveFocus(), qPrintable(button + " is no Tab stop"));
    QTest::keyClick(dialog, key);
    // Each button is judged by its own effect: details unfold the change list and keep the dialog,
    // download asks to quit and opens one address, and the other two close the dialog.
    if (button == "showDetailsButton") {
        QVERIFY(program.waitFor(
            [&] { return ProgramDriver::itemIn(dialog, "changelogText")->isVisible(); }, 5000));
        QVERIFY(program.shownWindow(kDialog));
    } else if (button == "downloadButton") {
        QVERIFY(program.waitFor([&] { return program.quitRequests() == 1; }, 5000));
        QCOMPARE(program.openedUrls().size(), 1);
    } else {
        QVERIFY(program.waitFor([&] { return !program.shownWindow(kDialog); }, 5000));
        // "Not now" leaves the setting missing, and an invalid QVariant reads as 0 here.
        QCOMPARE(program.setting("Update/UnwantedBuild").toUInt(),
                 button == "neverAskButton" ? 40u : 0u);
        QCOMPARE(program.quitRequests(), 0);
    }
    // The key must do only the button's work: the sign-in wait text must never have appeared in
    // the status line.
    QVERIFY2(program.statusTexts().count("Wait, authorization in progress...") == 0,
             qPrintable(program.statusTexts().join(" | ")));
}

void TestUpdateRoad::closingAMandatoryUpdateQuits()
{
    ProgramDriver program;
    program.web().offerUpdate(40, true);
    QVERIFY(program.startAtSignIn());
    QQuickWindow *dialog = nullptr;
    QVERIFY(program.waitFor([&] { return (dialog = program.shownWindow(kDialog)) != nullptr; }));
    // A mandatory offer hides both ways of declining it.
    QVERIFY(!ProgramDriver::itemIn(dialog, "notNowButton")->isVisible());
    QVERIFY(!ProgramDriver::itemIn(dialog, "neverAskButton")->isVisible());
    QVERIFY(waitUntilFitted(program, dialog));
    program.screenshot("update-mandatory", dialog);
    // Closing the window as its close button would must lead to exactly one quit request.
    dialog->close();
    QVERIFY(program.waitFor([&] { return program.quitRequests() == 1; }));
}

void TestUpdateRoad::closingAMandatoryUpdateEndsTheProgramInOrder()
{
    // The program runs in another process, so the test needs its own fake service instead of a
    // ProgramDriver's; failing the partner list keeps that call from succeeding.
    FakeWebService web;
    web.setAnswer(FakeWebService::Partners, FakeWebService::Answer::withStatus(500));
    web.offerUpdate(40, true);
    QVERIFY(web.listen());
    // The child is this same test binary with kChildVariable set to "1", pointed at the fake
    // through -api-server.
    const TestProcess::Result run =
        TestProcess::runChild(kChildVariable, "1", {"-api-server", web.baseUrl()});
    QVERIFY2(run.finished, run.errors.constData());
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(web.requests(FakeWebService::Update).size(), 1);
    // Besides a normal exit with code 0, ending in order means Qt never warned on stderr that a
    // QThread was destroyed.
    QVERIFY2(!run.errors.contains("QThread: Destroyed"), run.errors.constData());
}

int main(int argc, char *argv[])
{
    // Checked before this file makes any application object, so the pre-routine in
    // closeTheDialogAndRun fires on the application the program constructs.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return closeTheDialogAndRun(argc, argv);
    QGuiApplication app(argc, argv);
    // Process-wide preparation for the drivers, done once the application exists and before any
    // test runs.
    ProgramDriver::setUpProcess();
    return TestProcess::runTests<TestUpdateRoad>(argc, argv);
}

#include "tst_updateroad.moc"
