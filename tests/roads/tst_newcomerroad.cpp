// What a newcomer meets: a sign-in that says what is missing before it connects.

#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

bool hasFocus(ProgramDriver &program, const QString &objectName)
{
    QQuickItem *item = program.item(objectName);
    return item && item->hasActiveFocus();
}

} // namespace

class TestNewcomerRoad : public QObject
{
    Q_OBJECT
private slots:
    void emptyFieldsStartNothing_data();
    void emptyFieldsStartNothing();
};

void TestNewcomerRoad::emptyFieldsStartNothing_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("realmlist");
    // The first empty field, named on the status line and given the keys.
    QTest::addColumn<QString>("field");
    QTest::newRow("no realm list") << "TEST" << false << "realmlistBox";
    QTest::newRow("no account") << "" << true << "accountField";
    QTest::newRow("an account of blanks") << "  " << true << "accountField";
    QTest::newRow("neither") << "" << false << "realmlistBox";
}

void TestNewcomerRoad::emptyFieldsStartNothing()
{
    QFETCH(QString, account);
    QFETCH(bool, realmlist);
    QFETCH(QString, field);
    const QString said =
        field == QLatin1String("realmlistBox") ? "Enter realmlist" : "Enter account";
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    if (realmlist)
        QVERIFY(program.typeRealmlist(program.realmlist()));
    QVERIFY(program.signIn(account, "TEST"));
    QVERIFY2(program.waitForError(said, 5000), qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(program.waitFor([&] { return hasFocus(program, field); }, 5000));
    QTest::qWait(500);
    QCOMPARE(program.servers().realm().connectionCount(), 0);
    QVERIFY2(!program.statusTexts().contains("Wait, authorization in progress..."),
             qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(program.item("loginButton")->isVisible());
    QCOMPARE(program.currentForm(), QStringLiteral("FormAuth"));
    program.screenshot("signin-empty");
}

TIRALO_PROGRAM_TEST_MAIN(TestNewcomerRoad)

#include "tst_newcomerroad.moc"
