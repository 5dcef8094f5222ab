// The partner form as a person meets it: a logo for every partner, also when the web service
// fails or never sends it.

#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>

class TestPartnersRoad : public QObject
{
    Q_OBJECT
private slots:
    void everyTileShowsALogo_data();
    void everyTileShowsALogo();
};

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
