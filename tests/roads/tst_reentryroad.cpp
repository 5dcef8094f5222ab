// Leaving the world and entering it again, as a person does for hours: each time round the forms
// are made anew, and what the last ones made must go with them.

#include "HeldIncubation.h"
#include "ProgramDriver.h"
#include "support/LiveQObjects.h"
#include "support/TestProcess.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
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

// Qt Quick Controls 1's style components for focus frames that a live loader of the window holds,
// and those the module's Settings object, which lives as long as the engine, still holds.
bool isFocusFrameStyle(const QObject *object)
{
    const auto *component = qobject_cast<const QQmlComponent *>(object);
    return component && component->url().path().endsWith(QLatin1String("/FocusFrameStyle.qml"));
}

int focusFrameStylesHeld(QObject *root)
{
    int held = 0;
    for (QObject *object : root->findChildren<QObject *>()) {
        if (object->inherits("QQuickLoader")
            && isFocusFrameStyle(object->property("sourceComponent").value<QObject *>())) {
            ++held;
        }
    }
    return held;
}

int focusFrameStylesLeft(QQmlEngine *engine)
{
    const int settingsType = qmlTypeId("QtQuick.Controls.Private", 1, 0, "Settings");
    QObject *settings = engine->singletonInstance<QObject *>(settingsType);
    if (!settings)
        return -1;
    int left = 0;
    for (QObject *child : settings->children())
        left += isFocusFrameStyle(child) ? 1 : 0;
    return left;
}

} // namespace

class TestReentryRoad : public QObject
{
    Q_OBJECT
private slots:
    void leavingAndEnteringLeavesNoObjectBehind();
    void aFormDroppedHalfBuiltLeavesNoStyleBehind();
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

// A form asked for while the last one is still being built drops that one half made, and none of
// its handlers hears it: here the realm server hangs up while the realm list is being built, and
// the window goes back to the sign-in form. A scroll view's focus frame made in it had its style
// component from Controls 1, a child of an object that lives as long as the engine.
void TestReentryRoad::aFormDroppedHalfBuiltLeavesNoStyleBehind()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.waitForForm(QStringLiteral("FormAuth")));
    QCOMPARE(focusFrameStylesLeft(program.engine()), 0);
    HeldIncubation building(program.window());
    QVERIFY(building.isInstalled());
    QVERIFY(program.signInToTheFakes(QStringLiteral("TEST"), QStringLiteral("TEST")));
    QVERIFY(program.waitFor([&] {
        const QStringList events = program.servers().realm().events();
        return !events.filter(QStringLiteral("realm-list: ")).isEmpty()
            && building.incubatingObjectCount() > 0;
    }));
    auto *loader = program.window()->property("loader").value<QObject *>();
    QVERIFY(loader);
    // Built up to its list's focus frame, with a turn of the event loop after each step.
    while (focusFrameStylesHeld(loader) == 0 && building.step())
        QCoreApplication::processEvents();
    QCOMPARE(focusFrameStylesHeld(loader), 1);
    QVERIFY2(building.incubatingObjectCount() > 0, "The realm list was to be half built");

    program.servers().realm().disconnectClient();
    QVERIFY(program.waitFor([loader] { return focusFrameStylesHeld(loader) == 0; }));
    building.pace();
    QVERIFY(program.waitForForm(QStringLiteral("FormAuth")));
    QCOMPARE(focusFrameStylesLeft(program.engine()), 0);
}

TIRALO_PROGRAM_TEST_MAIN(TestReentryRoad)
#include "tst_reentryroad.moc"
