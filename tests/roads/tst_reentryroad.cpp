// Leaving the world and entering it again, as a person does for hours: each time round the forms
// are made anew, and what the last ones made must go with them.

#include "ProgramDriver.h"
#include "support/LiveQObjects.h"
#include "support/TestProcess.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtTest>

namespace {

// From the chat back to the sign-in form (Escape): the objects of this thread alive once it is
// back, the world connection closed and the form's update check answered, when what the forms
// left behind is all that is left of them. Qt Quick's image cache keeps an image a while after its
// last item, for a time and not a count of them, so it is emptied first.
int liveOnTheSignInForm(ProgramDriver &program, const LiveQObjects &live, int visits)
{
    program.key(Qt::Key_Escape);
    const bool settled = program.waitForForm(QStringLiteral("FormAuth"))
        && program.waitFor([&] { return !program.servers().world().isClientConnected(); })
        && program.waitFor(
            [&] { return program.web().requests(FakeWebService::Update).size() >= visits; });
    if (!settled)
        return -1;
    program.window()->releaseResources();
    program.engine()->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return live.count();
}

} // namespace

class TestReentryRoad : public QObject
{
    Q_OBJECT
private slots:
    void leavingAndEnteringLeavesNoObjectBehind();
};

// The first time round makes what is made once (types, caches); after it, a leak leaves more
// objects alive with every round, while what is made once more at some time (a second connection
// to the web service, a font's cache) stays after it. Qt Quick Controls 1 left the style
// components of the text fields, buttons, combo box and scroll views behind, and a dialog window
// never shown its render context: 13 objects more a round.
void TestReentryRoad::leavingAndEnteringLeavesNoObjectBehind()
{
    LiveQObjects live;
    if (!live.isCounting())
        QSKIP("This Qt tells of no object's birth");
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    int visits = 1;
    QVERIFY(program.toTheChat());
    QVERIFY(liveOnTheSignInForm(program, live, ++visits) > 0);
    QVector<int> counts;
    QStringList shown;
    bool grewEachRound = true;
    for (int round = 0; round < 4; ++round) {
        QVERIFY(program.toTheChat());
        counts << liveOnTheSignInForm(program, live, ++visits);
        QVERIFY(counts.last() > 0);
        shown << QString::number(counts.last());
        if (round > 0 && counts.last() <= counts.at(round - 1))
            grewEachRound = false;
    }
    QVERIFY2(!grewEachRound,
             qPrintable(QStringLiteral("objects alive after each round: ") + shown.join(", ")));
}

TIRALO_PROGRAM_TEST_MAIN(TestReentryRoad)
#include "tst_reentryroad.moc"
