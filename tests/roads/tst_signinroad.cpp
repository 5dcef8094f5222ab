// The way from the start to the realm list, as a person goes it: the first form the web service's
// partner list chooses, the sign-in against the fake realm server, its refusals, and going back.

#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>

class TestSignInRoad : public QObject
{
    Q_OBJECT
private slots:
    void partnersOnFirstStart();
    void signInFormWhenThePartnerListFails();
    void signInThroughAPartner();
    void backFromTheSignInFormToThePartners();
    void refusedSignInStaysOnTheSignInForm();
    void returnTwiceMakesOneConnection();
    void escapeOnTheRealmListClosesTheConnection();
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

TIRALO_PROGRAM_TEST_MAIN(TestSignInRoad)

#include "tst_signinroad.moc"
