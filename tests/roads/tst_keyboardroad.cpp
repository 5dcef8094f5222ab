// The program at a desktop keyboard: where the keyboard focus starts on each form and where it
// goes back to, and the whole way from the sign-in to the chat and back with keys alone.

#include "Expansion.h"
#include "ProgramDriver.h"
#include "SavedRealmlistsModel.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// True only when the named item exists and holds the window's active focus. A missing item counts
// as unfocused instead of failing, so this can be polled inside waitFor while a form is still
// coming in.
bool hasFocus(ProgramDriver &program, const QString &objectName)
{
    QQuickItem *item = program.item(objectName);
    return item && item->hasActiveFocus();
}

// Builds the failure text for focus checks: the focused item's class name, a space and its object
// name, or "nothing" when no item in the window has active focus.
QString focusName(ProgramDriver &program)
{
    QQuickItem *item = program.window()->activeFocusItem();
    return item ? QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ')
            + item->objectName()
                : QStringLiteral("nothing");
}

// Gives an empty string while the chat input is not there, so a comparison polled in waitFor just
// stays false until it appears.
QString chatInputText(ProgramDriver &program)
{
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    return input ? input->property("text").toString() : QString();
}

// The chat form's About host (it has no name of its own).
QObject *aboutHost(ProgramDriver &program)
{
    QQuickItem *form = program.item(QStringLiteral("FormChat"));
    return form ? form->property("about").value<QObject *>() : nullptr;
}

// Keeps polling while the host is not found yet, and succeeds only once both isOpen and _opened
// read false. It returns whatever waitFor returns, so a panel that never closes makes the caller's
// QVERIFY fail.
bool aboutClosed(ProgramDriver &program)
{
    return program.waitFor([&] {
        QObject *host = aboutHost(program);
        return host && !host->property("isOpen").toBool() && !host->property("_opened").toBool();
    });
}

} // namespace

class TestKeyboardRoad : public QObject
{
    Q_OBJECT
private slots:
    void signInStartsInTheFirstEmptyField_data();
    void signInStartsInTheFirstEmptyField();
    void keyboardAlone();
    void chatFieldHasTheKeysOnceAPanelCloses_data();
    void chatFieldHasTheKeysOnceAPanelCloses();
};

// Each row chooses what is saved before start and names the field expected to get the keys:
// nothing saved gives realmlistBox, an address only gives accountField, and an address with an
// account gives passwordField.
void TestKeyboardRoad::signInStartsInTheFirstEmptyField_data()
{
    QTest::addColumn<bool>("savedAddress");
    QTest::addColumn<bool>("savedAccount");
    QTest::addColumn<QString>("field");
    QTest::newRow("first start") << false << false << "realmlistBox";
    QTest::newRow("address saved") << true << false << "accountField";
    QTest::newRow("address and account saved") << true << true << "passwordField";
}

// The address and username are saved before startAtSignIn, so they are in place when the sign-in
// form opens. On failure the message names whatever holds the focus instead of the expected field.
void TestKeyboardRoad::signInStartsInTheFirstEmptyField()
{
    QFETCH(bool, savedAddress);
    QFETCH(bool, savedAccount);
    QFETCH(QString, field);
    ProgramDriver program;
    if (savedAddress)
        SavedRealmlistsModel().saveRealmlist(program.realmlist(), Expansion::WOTLK);
    if (savedAccount)
        program.setSetting("Saved/Username", "TEST");
    QVERIFY(program.startAtSignIn());
    QVERIFY2(program.waitFor([&] { return hasFocus(program, field); }, 5000),
             qPrintable(focusName(program)));
}

// Tab moves between the fields and the build, Return signs in and chooses the marked realm and
// character, the chat field has the keys, Escape goes back.
void TestKeyboardRoad::keyboardAlone()
{
    // A fresh driver with nothing saved, so the focus is expected to start on the address box.
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.waitFor([&] { return hasFocus(program, "realmlistBox"); }, 5000));
    program.typeHere(program.realmlist());
    program.key(Qt::Key_Tab);
    // The build beside the address.
    QVERIFY(program.waitFor([&] { return hasFocus(program, "expansionToggle"); }, 5000));
    // The second Tab leaves the build for the account field. typeHere types into whatever has
    // focus, so the two "TEST" strings land in the account and then the password field.
    program.key(Qt::Key_Tab);
    program.typeHere("TEST");
    program.key(Qt::Key_Tab);
    program.typeHere("TEST");
    // Return pressed in the password field signs in.
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForForm("FormRealmlist"));
    // Waiting for realm1 makes sure the list has a second row for Down to move to.
    QVERIFY(program.waitFor([&] { return program.item("realm1") != nullptr; }));

    // The second realm is down: Down marks it, Return says so; Up and Enter choose the first.
    program.key(Qt::Key_Down);
    program.key(Qt::Key_Return);
    QVERIFY2(program.waitForError("Realm is down", 5000), qPrintable(focusName(program)));
    // Choosing a down realm must not open any connection to the world server.
    QCOMPARE(program.servers().world().connectionCount(), 0);
    program.key(Qt::Key_Up);
    // The keypad Enter chooses the marked realm just as Return does.
    program.key(Qt::Key_Enter);
    QVERIFY(program.waitForForm("FormCharList"));
    QVERIFY(program.waitFor([&] { return program.item("character1") != nullptr; }));

    // Down then Up brings the mark back to the first character, which shows that the arrows only
    // move the mark and do not choose.
    program.key(Qt::Key_Down);
    program.key(Qt::Key_Up);
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForForm("FormChat"));
    QCOMPARE(program.item("chatPlayerName")->property("text").toString(), QStringLiteral("Tester"));

    // Nothing is clicked here: the text reaches the chat field only if that field took the keys
    // when the form opened.
    program.typeHere("hello");
    program.key(Qt::Key_Return);
    FakeWorldServer &world = program.servers().world();
    // The fake world server logs each chat packet as an event. On failure all of them are listed,
    // joined by " | ".
    QVERIFY2(program.waitFor([&] { return world.events().contains("chat: type 1 Tester: hello"); }),
             qPrintable(world.events().join(" | ")));

    // Escape in the chat goes back to sign-in, and the client must also drop its world connection.
    program.key(Qt::Key_Escape);
    QVERIFY(program.waitForForm("FormAuth"));
    QVERIFY(program.waitFor([&] { return !world.isClientConnected(); }));
}

// Rows vary whether feedback was typed before closing, and how the panel is closed: a click beside
// it, Escape, or sending and tapping the answer card.
void TestKeyboardRoad::chatFieldHasTheKeysOnceAPanelCloses_data()
{
    QTest::addColumn<bool>("feedbackTyped");
    QTest::addColumn<QString>("closing");
    QTest::newRow("About closed by a click beside it") << false << "click beside";
    QTest::newRow("feedback typed, closed by a click beside it") << true << "click beside";
    QTest::newRow("feedback typed, closed with Escape") << true << "escape";
    QTest::newRow("feedback sent, its answer tapped away") << true << "send";
}

void TestKeyboardRoad::chatFieldHasTheKeysOnceAPanelCloses()
{
    QFETCH(bool, feedbackTyped);
    QFETCH(QString, closing);
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "TEST"));
    QVERIFY(program.waitForForm("FormRealmlist"));
    QVERIFY(program.waitFor([&] { return program.click("realm0"); }));
    QVERIFY(program.waitForForm("FormCharList"));
    QVERIFY(program.waitFor([&] { return program.click("character0"); }));
    QVERIFY(program.waitForForm("FormChat"));
    // "a" is typed before the panel opens and "b" after it closes, so a final "ab" shows that the
    // focus came back to the same chat field and its text was kept.
    program.typeHere("a");
    QCOMPARE(chatInputText(program), QStringLiteral("a"));

    QVERIFY(program.click("chatAboutButton"));
    QVERIFY(program.waitForAboutOpened());
    // The card is set only when feedback is typed. The "send" row always has feedbackTyped true,
    // so card is not null when that branch uses it.
    QQuickItem *card = nullptr;
    if (feedbackTyped) {
        QVERIFY(program.click("ratingGood"));
        QVERIFY(program.waitForFeedbackCardIn());
        card = program.item("feedbackCard");
        QVERIFY(program.type("feedbackText", "Nice"));
        QVERIFY(program.type("feedbackEmail", "john@example.com"));
    }
    if (closing == "click beside") {
        QQuickItem *view = program.item("chatView");
        // Clicks 10 px in from the chat view's bottom-left corner, on the view itself and not on
        // the panel.
        QVERIFY(program.clickAt(view, QPointF(10, view->height() - 10)));
    } else if (closing == "escape") {
        program.key(Qt::Key_Escape);
    } else {
        QVERIFY(program.click("feedbackSend"));
        // The answer card is tapped only after sentOk, so the tap dismisses the answer and does
        // not land on the form.
        QVERIFY(program.waitFor([card] { return card->property("sentOk").toBool(); }));
        QVERIFY(program.click("feedbackCard"));
    }
    QVERIFY(aboutClosed(program));
    // Escape here closes the panel only; unlike in keyboardAlone, the program stays on the chat
    // form.
    QCOMPARE(program.currentForm(), QStringLiteral("FormChat"));

    program.typeHere("b");
    QVERIFY2(program.waitFor([&] { return chatInputText(program) == QLatin1String("ab"); }, 2000),
             qPrintable(chatInputText(program) + " / focus: " + focusName(program)));
}

TIRALO_PROGRAM_TEST_MAIN(TestKeyboardRoad)

#include "tst_keyboardroad.moc"
