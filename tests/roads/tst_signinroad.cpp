// The way from the start to the realm list, as a person goes it: the first form the web service's
// partner list chooses, the sign-in against the fake realm server, its refusals, and going back.

#include "Config.h"
#include "HeldIncubation.h"
#include "ProgramDriver.h"
#include "WowSocket.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>

#include <memory>

#include <algorithm>

namespace {

// What keeps the log-files dialog from being read whole over the program's window: not within the
// window, a text cut or run over its edge, a button out of sight, the folder broken inside a name.
// Empty when nothing does.
QString unfitted(QQuickWindow *dialog, QQuickWindow *main, const QString &folder)
{
    QStringList faults;
    if (!main->geometry().contains(dialog->geometry())) {
        const auto corners = [](const QRect &rect) {
            return QStringLiteral("(%1, %2) to (%3, %4)")
                .arg(rect.left())
                .arg(rect.top())
                .arg(rect.right() + 1)
                .arg(rect.bottom() + 1);
        };
        faults << QStringLiteral("the dialog spans ") + corners(dialog->geometry())
                + QStringLiteral(", the window ") + corners(main->geometry());
    }
    const QRectF inside(QPointF(0, 0), dialog->size());
    const QList<QQuickItem *> items = dialog->contentItem()->findChildren<QQuickItem *>();
    for (QQuickItem *item : items) {
        if (!item->inherits("QQuickText") || !item->isVisible()
            || item->property("text").toString().isEmpty()) {
            continue;
        }
        const QString text = item->property("text").toString();
        const QRectF drawn = item->mapRectToScene(
            QRectF(0, 0, item->property("contentWidth").toReal(), item->height()));
        if (item->property("truncated").toBool() || !inside.contains(drawn)
            || item->property("contentWidth").toReal() > item->width() + 0.5) {
            faults << QStringLiteral("\"%1\" is cut").arg(text);
        }
    }
    const QStringList buttons{"logFilesAccept", "logFilesDecline"};
    for (const QString &name : buttons) {
        QQuickItem *button = ProgramDriver::itemIn(dialog, name);
        const QPointF middle =
            button ? QPointF(button->width() / 2, button->height() / 2) : QPointF();
        if (!button || !ProgramDriver::isOnTopAt(button, middle)
            || !inside.contains(
                button->mapRectToScene(QRectF(0, 0, button->width(), button->height())))) {
            faults << name + QStringLiteral(" is not on show");
        }
    }
    // The folder: a piece for each name with the separator after it, in a row that wraps, so
    // that only a name wider than the dialog by itself could be broken.
    QQuickItem *folderRow = ProgramDriver::itemIn(dialog, QStringLiteral("logFilesFolder"));
    if (!folder.isEmpty() && (!folderRow || !folderRow->isVisible())) {
        faults << QStringLiteral("the folder is not shown apart");
    } else if (!folder.isEmpty()) {
        QList<QQuickItem *> pieces;
        const QList<QQuickItem *> children = folderRow->childItems();
        for (QQuickItem *child : children) {
            if (child->inherits("QQuickText") && child->isVisible())
                pieces << child;
        }
        std::sort(pieces.begin(), pieces.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->y() < b->y() || (a->y() == b->y() && a->x() < b->x());
        });
        QString read;
        for (QQuickItem *piece : pieces) {
            const QString name = piece->property("text").toString();
            read += name;
            if (piece->property("lineCount").toInt() > 1
                && piece->implicitWidth() <= folderRow->width()) {
                faults << QStringLiteral("\"%1\" is broken inside").arg(name);
            }
        }
        if (read != folder)
            faults << QStringLiteral("the folder reads ") + read;
    }
    return faults.join(QStringLiteral("; "));
}

} // namespace

class TestSignInRoad : public QObject
{
    Q_OBJECT
private slots:
    void partnersOnFirstStart();
    void signInFormWhenThePartnerListFails();
    void signInThroughAPartner();
    void backFromTheSignInFormToThePartners();
    void endWhileTheSignInFormIsBuilt();
    void refusedSignInStaysOnTheSignInForm();
    void refusalIsToldHoweverLateTheInterfaceListens();
    void realmServerNameNotFound_data();
    void realmServerNameNotFound();
    void returnTwiceMakesOneConnection();
    void escapeOnTheRealmListClosesTheConnection();
    void logFilesSwitchFitsTheWindowAndCanBeDeclined_data();
    void logFilesSwitchFitsTheWindowAndCanBeDeclined();
};

void TestSignInRoad::partnersOnFirstStart()
{
    ProgramDriver program;
    QVERIFY(program.start());
    QVERIFY(program.waitForForm("FormPartners"));
    QVERIFY(program.waitForStatus("Choose your server"));
    QVERIFY(program.waitFor([&] { return program.item("partner1") != nullptr; }));
    QVERIFY(program.item("skipButton")->isVisible());
    program.screenshot("partners");
}

void TestSignInRoad::signInFormWhenThePartnerListFails()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.waitForStatus("Enter realmlist and credentials"));
    // No list, so nowhere to go back to.
    QVERIFY(!program.item("backButton")->isVisible());
    program.screenshot("signin-custom");
}

void TestSignInRoad::signInThroughAPartner()
{
    ProgramDriver program;
    QVERIFY(program.start());
    QVERIFY(program.waitForForm("FormPartners"));
    QVERIFY(program.waitFor([&] { return program.click("partner0"); }));
    QVERIFY(program.waitForForm("FormAuth"));
    QVERIFY(program.item("siteButton")->isVisible());
    program.screenshot("signin-partner");

    QVERIFY(program.signIn("TEST", "TEST"));
    QVERIFY(program.waitForStatus("Authorization successful"));
    QVERIFY(program.waitForForm("FormRealmlist"));
    const QStringList texts = program.statusTexts();
    QVERIFY2(texts.indexOf("Wait, authorization in progress...")
                 < texts.indexOf("Authorization successful"),
             qPrintable(texts.join(" | ")));
    QVERIFY(program.servers().realm().events().contains("realm-auth: ok TEST"));

    // Kept for the next start: the partner, the account; never the password.
    const QString settings = program.settingsText();
    QVERIFY2(settings.contains("Username=TEST"), qPrintable(settings));
    QVERIFY2(settings.contains("PartnerServer="), qPrintable(settings));
    QVERIFY2(!settings.contains("assword"), qPrintable(settings));
}

void TestSignInRoad::backFromTheSignInFormToThePartners()
{
    ProgramDriver program;
    QVERIFY(program.start());
    QVERIFY(program.waitForForm("FormPartners"));
    QVERIFY(program.waitFor([&] { return program.click("partner1"); }));
    QVERIFY(program.waitForForm("FormAuth"));
    QVERIFY(program.click("backButton"));
    QVERIFY(program.waitForForm("FormPartners"));
    program.key(Qt::Key_Escape);
    QTest::qWait(500);
    QCOMPARE(program.currentForm(), QStringLiteral("FormPartners"));
    QVERIFY(program.click("skipButton"));
    QVERIFY(program.waitForForm("FormAuth"));
    // No partner now: the address is the user's own.
    QVERIFY(!program.item("siteButton")->isVisible());
    QVERIFY(program.item("realmlist")->property("customEnabled").toBool());
    program.key(Qt::Key_Escape);
    QVERIFY(program.waitForForm("FormPartners"));
}

void TestSignInRoad::endWhileTheSignInFormIsBuilt()
{
    // A busy machine can still be building the sign-in form when the program is told to end: the
    // end finishes it before the interface goes, and nothing of the form reports an error (the
    // buttons of Qt Quick Controls do when torn down half made).
    ProgramDriver program;
    QVERIFY(program.start());
    QVERIFY(program.waitForForm("FormPartners"));
    HeldIncubation building(program.window());
    QVERIFY(building.isInstalled());
    QVERIFY(program.waitFor([&] { return program.click("partner0"); }));
    QVERIFY(program.waitFor([&building] { return building.incubatingObjectCount() > 0; }));
    // Built until the form's parts (its buttons' looks among them) are being built in their turn.
    while (building.incubatingObjectCount() == 1 && building.step()) { }
    QVERIFY(building.incubatingObjectCount() > 1);
    QSignalSpy built(program.window()->property("loader").value<QObject *>(), SIGNAL(loaded()));
    QVERIFY(built.isValid());
    const int linesBefore = program.logLines().size();
    program.stop();
    // What QML reports of a file's line ("file:///...qml:100: TypeError: ...").
    const QRegularExpression qmlReport(QStringLiteral("\\.qml:\\d+:"));
    const QStringList wrong = program.logLines().mid(linesBefore).filter(qmlReport);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    QCOMPARE(built.count(), 1);
}

void TestSignInRoad::refusedSignInStaysOnTheSignInForm()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "WRONG"));
    QVERIFY(program.waitForError("Auth error: bad credentials"));
    // The session ends and the form stays, ready for another try.
    QVERIFY(program.waitFor([&] { return program.item("loginButton")->isVisible(); }));
    QCOMPARE(program.currentForm(), QStringLiteral("FormAuth"));
    QVERIFY(program.statusTexts().contains("error: Authorization error"));
    QCOMPARE(program.statusTexts().last(), QStringLiteral("error: Auth error: bad credentials"));
    program.screenshot("signin-refused");
}

void TestSignInRoad::refusalIsToldHoweverLateTheInterfaceListens()
{
    // The interface's thread is busy from the moment the sign-in starts, as a form being built on
    // a loaded machine keeps it, for longer than the client waits for a server: what the window
    // shows of the refusal must not depend on its having looked at the run's handlers in time.
    ProgramDriver program;
    const auto ended = std::make_shared<QSemaphore>();
    connect(
        &program.servers().realm(), &FakeServer::clientDisconnected, this,
        [ended] { ended->release(); }, Qt::DirectConnection);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "WRONG"));
    QVERIFY(ended->tryAcquire(1, TestWaits::scaled(WowSocket::kConnectionLostMs + 1000)));
    QVERIFY2(program.waitForError("Auth error: bad credentials"),
             qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(program.waitFor([&] { return program.item("loginButton")->isVisible(); }));
}

void TestSignInRoad::realmServerNameNotFound_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("error");
    QTest::newRow("en_US") << "en_US"
                           << "Realm server name not found: nosuchhost.invalid";
    QTest::newRow("ru_RU") << "ru_RU"
                           << "Имя сервера реалмлиста не найдено: nosuchhost.invalid";
}

// A realm list mistyped names no server: the status line says which name was not found, not
// that a connection was refused or closed, and the form stays for the name to be mended. No host
// has a name under ".invalid" (RFC 2606).
void TestSignInRoad::realmServerNameNotFound()
{
    QFETCH(QString, locale);
    QFETCH(QString, error);
    ProgramDriver program;
    program.setLocale(locale);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.typeRealmlist(QStringLiteral("nosuchhost.invalid")));
    QVERIFY(program.type("accountField", "TEST"));
    QVERIFY(program.type("passwordField", "TEST"));
    QVERIFY(program.click("loginButton"));
    QVERIFY2(program.waitForError(error), qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(program.waitFor([&] { return program.item("loginButton")->isVisible(); }));
    QCOMPARE(program.currentForm(), QStringLiteral("FormAuth"));
    QCOMPARE(program.statusTexts().last(), QStringLiteral("error: ") + error);
    program.screenshot(QStringLiteral("signin-name-not-found-") + locale);
}

void TestSignInRoad::returnTwiceMakesOneConnection()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "TEST"));
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForForm("FormRealmlist"));
    QCOMPARE(program.servers().realm().connectionCount(), 1);
}

void TestSignInRoad::escapeOnTheRealmListClosesTheConnection()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "TEST"));
    QVERIFY(program.waitForForm("FormRealmlist"));
    QVERIFY(program.servers().realm().isClientConnected());

    program.key(Qt::Key_Escape);
    QVERIFY(program.waitForForm("FormAuth"));
    QVERIFY(program.waitFor([&] { return !program.servers().realm().isClientConnected(); }));
    // Going back starts no world session.
    QCOMPARE(program.servers().world().connectionCount(), 0);
}

void TestSignInRoad::logFilesSwitchFitsTheWindowAndCanBeDeclined_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("enabledBefore");
    // The button clicked, or the keys: "Escape", or "Tab" on to the second button and Return.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("enabledAfter");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("text");
    const QString english =
        "Application restart required. After restart you can find log files here:";
    const QString russian =
        "Необходим перезапуск приложения. После перезапуска вы сможете найти лог-файлы тут:";
    QTest::newRow("declined with its button")
        << "en_US" << false << "logFilesDecline" << false << "Log files will be enabled" << english;
    QTest::newRow("declined with Escape, in Russian")
        << "ru_RU" << false << "Escape" << false << "Сохранение логов будет включено" << russian;
    QTest::newRow("log files on, declined with Tab and Return")
        << "en_US" << true << "Tab" << true << "Log files will be disabled"
        << "Application restart required.";
    QTest::newRow("accepted, in Russian") << "ru_RU" << false << "logFilesAccept" << true
                                          << "Сохранение логов будет включено" << russian;
}

// The switch hidden in the logo asks in a dialog over the window and no wider, its texts wrapped
// (the folder at its separators), and can be declined by mouse or by the keys, which changes
// nothing; only its acceptance switches the log files for the next start.
void TestSignInRoad::logFilesSwitchFitsTheWindowAndCanBeDeclined()
{
    QFETCH(QString, locale);
    QFETCH(bool, enabledBefore);
    QFETCH(QString, answer);
    QFETCH(bool, enabledAfter);
    QFETCH(QString, question);
    QFETCH(QString, text);
    ProgramDriver program;
    program.setLocale(locale);
    if (enabledBefore)
        program.setSetting("LogFilesEnabled", true);
    QVERIFY(program.startAtSignIn());
    QQuickWindow *main = program.window();
    for (int tap = 0; tap < 12; ++tap)
        QVERIFY(program.click("logo"));
    QQuickWindow *dialog = nullptr;
    QVERIFY(program.waitFor(
        [&] { return (dialog = program.shownWindow(QStringLiteral("logFilesDialog"))); }));
    QVERIFY(QTest::qWaitForWindowExposed(dialog, TestWaits::scaled(5000)));
    const QString folder = enabledBefore ? QString() : Config::instance()->logDirectory();
    QString fault;
    QVERIFY2(program.waitFor([&] { return (fault = unfitted(dialog, main, folder)).isEmpty(); }),
             qPrintable(QStringLiteral("dialog %1 px wide, window %2 px: %3")
                            .arg(QString::number(dialog->width()), QString::number(main->width()),
                                 fault)));
    QQuickItem *title = ProgramDriver::itemIn(dialog, "logFilesQuestion");
    QVERIFY(title);
    QCOMPARE(title->property("text").toString(), question);
    QCOMPARE(ProgramDriver::itemIn(dialog, "logFilesText")->property("text").toString(), text);
    // The keys are the dialog's, as it is in front.
    QVERIFY(program.waitFor([&] { return QGuiApplication::focusWindow() == dialog; }));
    program.screenshot(QStringLiteral("log-files-%1-%2").arg(locale, answer), dialog);

    const QString settings = program.settingsText();
    if (answer == "Escape") {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (answer == "Tab") {
        QQuickItem *decline = ProgramDriver::itemIn(dialog, "logFilesDecline");
        const QRect drawn =
            decline->mapRectToScene(QRectF(0, 0, decline->width(), decline->height()))
                .toAlignedRect();
        const QImage unmarked = dialog->grabWindow().copy(drawn);
        QTest::keyClick(dialog, Qt::Key_Tab);
        QVERIFY(program.waitFor([&] { return decline->hasActiveFocus(); }));
        QVERIFY2(program.waitFor([&] {
            return !ProgramDriver::sameLook(dialog->grabWindow().copy(drawn), unmarked);
        }),
                 "logFilesDecline shows no mark");
        QTest::keyClick(dialog, Qt::Key_Return);
    } else {
        QQuickItem *button = ProgramDriver::itemIn(dialog, answer);
        QVERIFY(button);
        QVERIFY(program.clickAt(button, QPointF(button->width() / 2, button->height() / 2)));
    }
    QVERIFY(
        program.waitFor([&] { return !program.shownWindow(QStringLiteral("logFilesDialog")); }));
    QCOMPARE(program.setting("LogFilesEnabled").toBool(), enabledAfter);
    if (enabledAfter == enabledBefore)
        QCOMPARE(program.settingsText(), settings);
    // Back on the form, which has the keys again.
    QVERIFY(program.waitFor([&] { return QGuiApplication::focusWindow() == main; }));
    QCOMPARE(program.currentForm(), QStringLiteral("FormAuth"));
}

TIRALO_PROGRAM_TEST_MAIN(TestSignInRoad)

#include "tst_signinroad.moc"
