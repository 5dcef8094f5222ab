// The console tools' stop signals, in this process (which links their shared part): a SIGTERM
// or SIGINT becomes one stopRequested() in the event loop, also when it came before anything of
// the tool was set up.

#include "ConsoleTool.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <csignal>

class TestConsoleTool : public QObject
{
    Q_OBJECT

private slots:
    void stopSignalsBecomeStopRequests_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("beforeSetUp");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        // Delivered while the tool is still starting (its stop signals not made yet): without
        // handlers from the tool's load on, the signal's default action ends the process here.
        QTest::newRow("SIGTERM during the start-up") << int(SIGTERM) << true;
        QTest::newRow("SIGINT during the start-up") << int(SIGINT) << true;
    }

    void stopSignalsBecomeStopRequests()
    {
        QFETCH(int, number);
        QFETCH(bool, beforeSetUp);
        if (beforeSetUp)
            QCOMPARE(::raise(number), 0);
        ConsoleTool::StopSignals stopSignals;
        QVERIFY(stopSignals.isValid());
        QSignalSpy stops(&stopSignals, &ConsoleTool::StopSignals::stopRequested);
        if (!beforeSetUp)
            QCOMPARE(::raise(number), 0);
        QVERIFY(stops.wait(10000));
    }

    void everySignalIsARequest()
    {
        ConsoleTool::StopSignals stopSignals;
        QSignalSpy stops(&stopSignals, &ConsoleTool::StopSignals::stopRequested);
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(::raise(SIGINT), 0);
        QTRY_COMPARE(stops.count(), 2);
    }
};

TIRALO_TEST_MAIN(TestConsoleTool)
#include "tst_consoletool.moc"
