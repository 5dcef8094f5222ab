// The partner form as a person meets it: chosen with the keys alone, and a logo for every
// partner, also when the web service fails or never sends it.

#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

QString focusName(ProgramDriver &program)
{
    QQuickItem *item = program.window()->activeFocusItem();
    return item ? QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ')
            + item->objectName()
                : QStringLiteral("nothing");
}

// Whether the keys are with the item of that name or with one inside it (a grid gives them to
// its current tile).
bool hasFocus(ProgramDriver &program, const QString &objectName)
{
    QQuickItem *focused = program.window()->activeFocusItem();
    QQuickItem *item = program.item(objectName);
    return focused && item && (focused == item || item->isAncestorOf(focused));
}

} // namespace

class TestPartnersRoad : public QObject
{
    Q_OBJECT
private slots:
    void chosenByKeys_data();
    void chosenByKeys();
    void everyTileShowsALogo_data();
    void everyTileShowsALogo();
};

void TestPartnersRoad::chosenByKeys_data()
{
    QTest::addColumn<QList<int>>("moves");
    // Where the keys are after the moves, and the mark (current tile) there is then.
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("marked");
    QTest::addColumn<int>("choice");
    // The partner chosen; 0: none, the sign-in with an address of one's own.
    QTest::addColumn<uint>("partner");
    QTest::newRow("Return on the first tile")
        << QList<int>() << "partnersGrid" << 0 << int(Qt::Key_Return)
        << uint(FakeWebService::FirstPartnerId);
    QTest::newRow("Right, Space") << QList<int>{Qt::Key_Right} << "partnersGrid" << 1
                                  << int(Qt::Key_Space) << uint(FakeWebService::SecondPartnerId);
    QTest::newRow("Right, Left, Enter")
        << QList<int>{Qt::Key_Right, Qt::Key_Left} << "partnersGrid" << 0 << int(Qt::Key_Enter)
        << uint(FakeWebService::FirstPartnerId);
    QTest::newRow("Tab to the button, Space")
        << QList<int>{Qt::Key_Tab} << "skipButton" << 0 << int(Qt::Key_Space) << 0u;
    QTest::newRow("Tab to the button, Return")
        << QList<int>{Qt::Key_Tab} << "skipButton" << 0 << int(Qt::Key_Return) << 0u;
    QTest::newRow("Tab, Backtab, Right, Return")
        << QList<int>{Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Right} << "partnersGrid" << 1
        << int(Qt::Key_Return) << uint(FakeWebService::SecondPartnerId);
}

// As the form appears the grid has the keys with its first tile marked; arrows move the mark,
// Return or Space chooses, Tab reaches the button, which shows that it has them.
void TestPartnersRoad::chosenByKeys()
{
    QFETCH(QList<int>, moves);
    QFETCH(QString, focused);
    QFETCH(int, marked);
    QFETCH(int, choice);
    QFETCH(uint, partner);
    ProgramDriver program;
    QVERIFY(program.start());
    QVERIFY(program.waitForForm("FormPartners"));
    QVERIFY(program.waitFor([&] { return program.item("partner1") != nullptr; }));
    QQuickItem *grid = program.item("partnersGrid");
    QVERIFY2(program.waitFor([&] { return hasFocus(program, "partnersGrid"); }, 5000),
             qPrintable(focusName(program)));
    QCOMPARE(grid->property("currentIndex").toInt(), 0);

    for (int move : moves)
        program.key(Qt::Key(move));
    QVERIFY2(program.waitFor([&] { return hasFocus(program, focused); }, 5000),
             qPrintable(focusName(program)));
    QCOMPARE(grid->property("currentIndex").toInt(), marked);
    QQuickItem *buttonMark = program.item("skipButtonFocusMark");
    QVERIFY(buttonMark);
    QCOMPARE(buttonMark->isVisible(), focused == QLatin1String("skipButton"));
    program.screenshot(QStringLiteral("partners-keys-") + focused);

    program.key(Qt::Key(choice));
    QVERIFY(program.waitForForm("FormAuth"));
    auto *chosen = program.item("FormAuth")->property("currentPartnerServer").value<QObject *>();
    QCOMPARE(chosen ? chosen->property("serverId").toUInt() : 0u, partner);
}

void TestPartnersRoad::everyTileShowsALogo_data()
{
    QTest::addColumn<FakeWebService::Answer>("answer");
    QTest::newRow("error status") << FakeWebService::Answer::withStatus(503);
    QTest::newRow("closed without an answer") << FakeWebService::Answer::close();
    QTest::newRow("never answered") << FakeWebService::Answer::hang();
    QTest::newRow("not a picture") << FakeWebService::Answer::ok("<html></html>");
}

// A logo that cannot be had gives way to the default one, whose spinner stops; one that never
// comes is not awaited for ever.
void TestPartnersRoad::everyTileShowsALogo()
{
    QFETCH(FakeWebService::Answer, answer);
    ProgramDriver program;
    program.web().setAnswer(FakeWebService::Logo, answer);
    QVERIFY(program.start());
    QVERIFY(program.waitForForm("FormPartners"));
    QVERIFY(program.waitFor([&] { return program.item("partner1") != nullptr; }));
    for (const char *partner : {"partner0", "partner1"}) {
        auto *logo = program.item(partner)->findChild<QQuickItem *>("partnerLogo");
        QVERIFY(logo);
        // Status 1: Image.Ready.
        QVERIFY2(program.waitFor([&] { return logo->property("status").toInt() == 1; }),
                 qPrintable(logo->property("source").toString() + " status "
                            + logo->property("status").toString()));
        QVERIFY(logo->property("source").toUrl().toString().endsWith("assets/img/dark.png"));
        QVERIFY(logo->property("paintedHeight").toReal() > 0);
        auto *spinner = logo->findChild<QQuickItem *>("busyIndicator");
        QVERIFY(spinner);
        QVERIFY(!spinner->isVisible());
    }
    program.screenshot("partners-without-logos");
}

TIRALO_PROGRAM_TEST_MAIN(TestPartnersRoad)

#include "tst_partnersroad.moc"
