// The stop signals of the program and the console tools, in this process (linked as they are,
// and so taking the signals from its load on): a SIGTERM or SIGINT becomes one stopRequested()
// in the event loop, also when it came before anything of the program was set up.

#include "StopSignals.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <csignal>

class TestStopSignals : public QObject
{
    Q_OBJECT

private slots:
    void stopSignalsBecomeStopRequests_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("beforeSetUp");
        // Delivered while the program is still starting (its stop signals not made yet): without
        // handlers from the program's load on, the signal's default action ends the process here.
        // First, so that no StopSignals of this process has taken the signals before.
        QTest::newRow("SIGTERM during the start-up") << int(SIGTERM) << true;
        QTest::newRow("SIGINT during the start-up") << int(SIGINT) << true;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
    }

    void stopSignalsBecomeStopRequests()
    {
        QFETCH(int, number);
        QFETCH(bool, beforeSetUp);
        if (beforeSetUp)
            QCOMPARE(::raise(number), 0);
        StopSignals stopSignals;
        QVERIFY(stopSignals.isValid());
        QSignalSpy stops(&stopSignals, &StopSignals::stopRequested);
        if (!beforeSetUp)
            QCOMPARE(::raise(number), 0);
        QVERIFY(stops.wait(TestWaits::scaled(10000)));
    }

    void everySignalIsARequest()
    {
        StopSignals stopSignals;
        QSignalSpy stops(&stopSignals, &StopSignals::stopRequested);
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(::raise(SIGINT), 0);
        QTRY_COMPARE(stops.count(), 2);
    }
};

TIRALO_TEST_MAIN(TestStopSignals)
#include "support/TestWaits.h"
#include "tst_stopsignals.moc"
