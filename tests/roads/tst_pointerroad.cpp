// The lists a person chooses from with the mouse resting somewhere over the window: a list that
// comes up under a pointer that has not moved keeps its mark where the keys put it, so Return
// chooses what the keys marked; the pointer marks a row once it moves.

#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

// Frames drawn from now on: at the start of each, Qt Quick tells the items that have come or
// moved under a resting pointer that it hovers them, so those under it as the first began have
// heard of it once they are over.
bool framesPass(ProgramDriver &program, int frames = 2)
{
    QQuickWindow *window = program.window();
    int seen = 0;
    QObject context;
    QObject::connect(window, &QQuickWindow::afterAnimating, &context, [&seen] { ++seen; });
    return program.waitFor(
        [&] {
            window->update();
            return seen >= frames;
        },
        10000);
}

// The middle of the item, in the window.
QPoint middleOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Once the list of that name has flipped in with the item of that name under the resting pointer
// and the frames since have told it so: which entry the list marks.
int markUnderRestingPointer(ProgramDriver &program, const QString &list, const QString &item,
                            QPoint pointer)
{
    const bool under = program.waitFor([&] {
        QQuickItem *row = program.item(item);
        return row && row->isVisible() && row->contains(row->mapFromScene(pointer));
    });
    if (!under || !framesPass(program))
        return -2;
    return program.item(list)->property("currentIndex").toInt();
}

} // namespace

class TestPointerRoad : public QObject
{
    Q_OBJECT
private slots:
    void listsUnderAStillPointerKeepTheKeysMark();
    void partnerGridUnderAStillPointerKeepsTheKeysMark();
};

// The second character clicked, then back to the sign-in with Escape and in again with the keys
// alone: the realm list, and then the character list, come up with the pointer resting where
// their second rows appear ("Closed Realm", "Grunt"), and each keeps its first row marked: Return
// chooses "Fake Realm". On the character list a move of the pointer marks the row under it, and
// the keys mark another after it, which Return chooses.
void TestPointerRoad::listsUnderAStillPointerKeepTheKeysMark()
{
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheRealmList());
    QVERIFY(program.click(QStringLiteral("realm0")));
    QVERIFY(program.waitForForm(QStringLiteral("FormCharList")));
    QVERIFY(program.waitFor([&] { return program.item(QStringLiteral("character1")) != nullptr; }));
    const QPoint pointer = middleOf(program.item(QStringLiteral("character1")));
    QVERIFY(program.click(QStringLiteral("character1")));
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QCOMPARE(program.item(QStringLiteral("chatPlayerName"))->property("text").toString(),
             QStringLiteral("Grunt"));

    program.key(Qt::Key_Escape);
    QVERIFY(program.waitForForm(QStringLiteral("FormAuth")));
    // The address and the account are kept: the keys are in the password's field.
    QVERIFY(program.waitFor([&] {
        QQuickItem *field = program.item(QStringLiteral("passwordField"));
        return field && field->hasActiveFocus();
    }));
    program.typeHere(QStringLiteral("TEST"));
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForForm(QStringLiteral("FormRealmlist")));
    QCOMPARE(markUnderRestingPointer(program, QStringLiteral("realmList"), QStringLiteral("realm1"),
                                     pointer),
             0);
    program.screenshot(QStringLiteral("realms-under-a-still-pointer"));
    program.key(Qt::Key_Return);
    QVERIFY2(program.waitForForm(QStringLiteral("FormCharList")),
             qPrintable(program.statusTexts().join(QStringLiteral(" | "))));
    QVERIFY(!program.statusTexts().contains(QStringLiteral("error: Realm is down")));

    QCOMPARE(markUnderRestingPointer(program, QStringLiteral("charList"),
                                     QStringLiteral("character1"), pointer),
             0);
    // A move marks the row the pointer is over; the keys mark another after it.
    QTest::mouseMove(program.window(), pointer + QPoint(0, 3));
    QVERIFY(program.waitFor([&] {
        return program.item(QStringLiteral("charList"))->property("currentIndex").toInt() == 1;
    }));
    program.key(Qt::Key_Up);
    QVERIFY(framesPass(program));
    QCOMPARE(program.item(QStringLiteral("charList"))->property("currentIndex").toInt(), 0);
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QCOMPARE(program.item(QStringLiteral("chatPlayerName"))->property("text").toString(),
             QStringLiteral("Tester"));
}

// The sign-in reached with the keys, the pointer moved over it to where the second partner's
// logo shows on the partner form, then Escape: the partners come back under it, and Return
// chooses the first.
void TestPointerRoad::partnerGridUnderAStillPointerKeepsTheKeysMark()
{
    ProgramDriver program;
    QVERIFY(program.start());
    QVERIFY(program.waitForForm(QStringLiteral("FormPartners")));
    QVERIFY(program.waitFor([&] { return program.item(QStringLiteral("partner1")) != nullptr; }));
    const QPoint pointer = middleOf(program.item(QStringLiteral("partner1")));
    program.key(Qt::Key_Tab);
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForForm(QStringLiteral("FormAuth")));
    QTest::mouseMove(program.window(), pointer);

    program.key(Qt::Key_Escape);
    QVERIFY(program.waitForForm(QStringLiteral("FormPartners")));
    QCOMPARE(markUnderRestingPointer(program, QStringLiteral("partnersGrid"),
                                     QStringLiteral("partner1"), pointer),
             0);
    program.screenshot(QStringLiteral("partners-under-a-still-pointer"));
    // A move marks the tile the pointer is over; the keys mark another after it.
    QTest::mouseMove(program.window(), pointer + QPoint(0, 3));
    QVERIFY(program.waitFor([&] {
        return program.item(QStringLiteral("partnersGrid"))->property("currentIndex").toInt() == 1;
    }));
    program.key(Qt::Key_Left);
    QVERIFY(framesPass(program));
    QCOMPARE(program.item(QStringLiteral("partnersGrid"))->property("currentIndex").toInt(), 0);
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForForm(QStringLiteral("FormAuth")));
    auto *chosen = program.item(QStringLiteral("FormAuth"))
                       ->property("currentPartnerServer")
                       .value<QObject *>();
    QCOMPARE(chosen ? chosen->property("serverId").toUInt() : 0u,
             uint(FakeWebService::FirstPartnerId));
}

TIRALO_PROGRAM_TEST_MAIN(TestPointerRoad)
#include "tst_pointerroad.moc"
