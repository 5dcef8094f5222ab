// Where the keys are, as a person at a keyboard sees it: Tab stops only at what is shown, each
// stop shows that it has the keys, and the feedback card can be used with the keyboard alone.

#include "Expansion.h"
#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

QQuickItem *focused(ProgramDriver &program)
{
    return program.window() ? program.window()->activeFocusItem() : nullptr;
}

// The control the keys are in: the focused item, or the named control it is part of (the text
// input inside a field).
QQuickItem *focusedControl(ProgramDriver &program)
{
    QQuickItem *item = focused(program);
    while (item && item->objectName().isEmpty())
        item = item->parentItem();
    return item;
}

QString focusedName(ProgramDriver &program)
{
    QQuickItem *control = focusedControl(program);
    if (control)
        return control->objectName();
    QQuickItem *item = focused(program);
    return item ? QStringLiteral("unnamed ") + QString::fromLatin1(item->metaObject()->className())
                : QStringLiteral("nothing");
}

// The part of the window where the item is drawn: nothing when it, or what holds it, is hidden,
// transparent or clipped away.
QRect shownRect(QQuickItem *item)
{
    if (!item || !item->isVisible() || !item->window())
        return {};
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *level = item; level; level = level->parentItem()) {
        if (level->opacity() <= 0)
            return {};
        if (level->clip())
            rect &= level->mapRectToScene(QRectF(0, 0, level->width(), level->height()));
    }
    rect &= QRectF(QPointF(0, 0), item->window()->size());
    return rect.toAlignedRect();
}

QImage look(ProgramDriver &program, QQuickItem *item)
{
    return program.window()->grabWindow().copy(shownRect(item));
}

bool sameLooks(const QHash<QString, QImage> &a, const QHash<QString, QImage> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (!b.contains(it.key()) || !ProgramDriver::sameLook(it.value(), b.value(it.key())))
            return false;
    }
    return true;
}

// The part of the window where the stop alone is drawn: a strip it shares with another stop (the
// realm list's box and the build beside it overlap) is left out, as either may draw it.
QRect ownRect(QRect own, const QList<QRect> &others)
{
    for (const QRect &other : others) {
        const QRect shared = own & other;
        if (shared.isEmpty() || shared == own)
            continue;
        if (shared.top() == own.top() && shared.bottom() == own.bottom()) {
            if (shared.left() == own.left())
                own.setLeft(shared.right() + 1);
            else if (shared.right() == own.right())
                own.setRight(shared.left() - 1);
        } else if (shared.left() == own.left() && shared.right() == own.right()) {
            if (shared.top() == own.top())
                own.setTop(shared.bottom() + 1);
            else if (shared.bottom() == own.bottom())
                own.setBottom(shared.top() - 1);
        }
    }
    return own;
}

// How the stops that do not have the keys look, each beside the stop that had the keys when it
// was first seen that way.
struct UnmarkedLooks
{
    QHash<QString, QImage> looks;
    QHash<QString, QString> seenWhile;
};

// Every stop but the one with the keys must look as it did while any other stop had them: a mark
// belongs to the item with the keys alone. A stop's look without the keys is taken the first time
// two looks in a row agree; a mark fading out is given some time, and several looks, to go. An
// empty text, or what is wrong.
QString othersUnmarked(ProgramDriver &program, const QStringList &stops, const QString &holder,
                       UnmarkedLooks &unmarked)
{
    // Found once: a walk of the whole interface can take seconds on a busy machine.
    QHash<QString, QQuickItem *> items;
    for (const QString &stop : stops)
        items.insert(stop, program.item(stop));
    // One look at the window for them all.
    const auto lookAtOthers = [&] {
        QHash<QString, QRect> rects;
        for (const QString &stop : stops)
            rects.insert(stop, shownRect(items.value(stop)));
        const QImage window = program.window()->grabWindow();
        QHash<QString, QImage> looks;
        for (const QString &stop : stops) {
            if (stop == holder)
                continue;
            QList<QRect> others = rects.values();
            others.removeOne(rects.value(stop));
            looks.insert(stop, window.copy(ownRect(rects.value(stop), others)));
        }
        return looks;
    };
    const auto differing = [&](const QHash<QString, QImage> &looks) {
        for (auto it = looks.cbegin(); it != looks.cend(); ++it) {
            if (unmarked.looks.contains(it.key())
                && !ProgramDriver::sameLook(unmarked.looks.value(it.key()), it.value())) {
                return it.key();
            }
        }
        return QString();
    };

    QHash<QString, QImage> now = lookAtOthers();
    QStringList firstSeen;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!unmarked.looks.contains(it.key()))
            firstSeen << it.key();
    }
    if (!firstSeen.isEmpty()) {
        program.waitFor([&] {
            const QHash<QString, QImage> next = lookAtOthers();
            const bool still = sameLooks(next, now);
            now = next;
            return still;
        });
        for (const QString &stop : firstSeen) {
            unmarked.looks.insert(stop, now.value(stop));
            unmarked.seenWhile.insert(stop, holder);
        }
    }
    QElapsedTimer waited;
    waited.start();
    int looks = 1;
    program.waitFor([&] {
        if (differing(now).isEmpty() || (looks >= 3 && waited.elapsed() >= 3000))
            return true;
        now = lookAtOthers();
        ++looks;
        return false;
    });
    const QString marked = differing(now);
    if (marked.isEmpty())
        return QString();
    return marked + " looks one way while " + unmarked.seenWhile.value(marked)
        + " has the keys, another while " + holder + " has them";
}

bool waitForFocus(ProgramDriver &program, const QString &name)
{
    return program.waitFor([&] { return focusedName(program) == name; }, 5000);
}

QString textOf(ProgramDriver &program, const QString &name)
{
    QQuickItem *item = program.item(name);
    return item ? item->property("text").toString() : QStringLiteral("(no %1)").arg(name);
}

// On to the sign-in form through the first partner.
bool toSignInWithAPartner(ProgramDriver &program)
{
    return program.start() && program.waitForForm(QStringLiteral("FormPartners"))
        && program.waitFor([&] { return program.click(QStringLiteral("partner0")); })
        && program.waitForForm(QStringLiteral("FormAuth"));
}

// On to the chat, until its header has slid in and its cards are built, out of sight.
bool toTheChat(ProgramDriver &program)
{
    if (!program.startAtSignIn() || !program.toTheChat()
        || !waitForFocus(program, QStringLiteral("chatInputField"))) {
        return false;
    }
    return program.waitFor([&] {
        QQuickItem *form = program.item(QStringLiteral("FormChat"));
        QQuickItem *header = form->property("header").value<QQuickItem *>();
        QObject *cards = form->property("about").value<QObject *>();
        return header->y() == 0 && cards->property("panel").value<QObject *>();
    });
}

} // namespace

class TestFocusRoad : public QObject
{
    Q_OBJECT
private slots:
    void tabStopsAtWhatIsShownAndMarksIt_data();
    void tabStopsAtWhatIsShownAndMarksIt();
    void keysTypedInTheChatStayOutOfTheClosedCards();
    void buildSwitchedByKeyboard_data();
    void buildSwitchedByKeyboard();
    void siteOpenedByKeyboard_data();
    void siteOpenedByKeyboard();
    void backByKeyboard_data();
    void backByKeyboard();
    void feedbackByKeyboardAlone_data();
    void feedbackByKeyboardAlone();
};

void TestFocusRoad::tabStopsAtWhatIsShownAndMarksIt_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("stops");
    // The sign-in form's logo, a hidden switch for the mouse, is no stop.
    QTest::newRow("sign-in") << "sign-in"
                             << QStringList{"realmlistBox", "expansionToggle", "accountField",
                                            "passwordField", "loginButton"};
    // A partner's address cannot be changed: its box is no stop, the build beside it is; the
    // partner's site is.
    QTest::newRow("sign-in with a partner")
        << "partner" << QStringList{"accountField", "passwordField", "loginButton",
                                    "backButton",   "siteButton",    "expansionToggle"};
    QTest::newRow("chat") << "chat"
                          << QStringList{"chatInputField", "chatBackButton", "chatAboutButton"};
    QTest::newRow("chat, About card open")
        << "about" << QStringList{"chatInputField", "ratingGood",     "ratingQuestion",
                                  "ratingBad",      "chatBackButton", "chatAboutButton"};
    QTest::newRow("chat, feedback card open")
        << "feedback" << QStringList{"feedbackText",   "feedbackEmail",   "feedbackSend",
                                     "chatBackButton", "chatAboutButton", "chatInputField",
                                     "ratingGood",     "ratingQuestion",  "ratingBad"};
}

// From the control that has the keys, Tab goes round the controls on show and back to it; each
// looks different while it has the keys, and only the one with the keys looks so.
void TestFocusRoad::tabStopsAtWhatIsShownAndMarksIt()
{
    QFETCH(QString, place);
    QFETCH(QStringList, stops);
    ProgramDriver program;
    if (place == "sign-in") {
        QVERIFY(program.startAtSignIn());
    } else if (place == "partner") {
        QVERIFY(toSignInWithAPartner(program));
    } else {
        QVERIFY(toTheChat(program));
        if (place != "chat") {
            QVERIFY(program.click("chatAboutButton"));
            QVERIFY(program.waitForAboutOpened());
        }
        if (place == "feedback") {
            QVERIFY(program.click("ratingGood"));
            QVERIFY(program.waitForFeedbackCardIn());
            QVERIFY(program.click("feedbackText"));
        }
    }
    QVERIFY2(waitForFocus(program, stops.first()), qPrintable(focusedName(program)));
    UnmarkedLooks unmarked;
    QString marked = othersUnmarked(program, stops, stops.first(), unmarked);
    QVERIFY2(marked.isEmpty(), qPrintable(marked));

    QStringList visited;
    for (int i = 0; i < stops.size(); ++i) {
        const QString expected = stops.at((i + 1) % stops.size());
        const QImage before = look(program, program.item(expected));
        program.key(Qt::Key_Tab);
        QVERIFY2(program.waitFor([&] { return focusedName(program) != stops.at(i); }, 5000),
                 qPrintable(focusedName(program)));
        visited << focusedName(program);
        QVERIFY2(visited.last() == expected, qPrintable("Tab went " + visited.join(", ")));
        QQuickItem *control = focusedControl(program);
        QVERIFY2(!shownRect(control).isEmpty(), qPrintable(expected + " is not on show"));
        // A text cursor blinks: its field may be caught between blinks.
        QVERIFY2(
            program.waitFor(
                [&] { return !ProgramDriver::sameLook(look(program, control), before); }, 3000),
            qPrintable(expected + " shows no mark"));
        marked = othersUnmarked(program, stops, expected, unmarked);
        QVERIFY2(marked.isEmpty(), qPrintable(marked));
        program.screenshot(QStringLiteral("focus-%1-%2").arg(place, expected));
    }
}

// Letters and Tabs typed in the chat land nowhere hidden: the cards, opened later, are empty and
// nothing was sent.
void TestFocusRoad::keysTypedInTheChatStayOutOfTheClosedCards()
{
    ProgramDriver program;
    QVERIFY(toTheChat(program));
    for (int i = 0; i < 9; ++i) {
        program.key(Qt::Key_Tab);
        program.typeHere(QStringLiteral("x"));
        QVERIFY2(focusedName(program) == "chatInputField"
                     || !shownRect(focusedControl(program)).isEmpty(),
                 qPrintable(focusedName(program) + " is not on show"));
    }
    QVERIFY(program.click("chatAboutButton"));
    QVERIFY(program.waitForAboutOpened());
    QVERIFY(program.click("ratingGood"));
    QVERIFY(program.waitForFeedbackCardIn());
    QCOMPARE(textOf(program, "feedbackText"), QString());
    QCOMPARE(textOf(program, "feedbackEmail"), QString());
    QVERIFY(program.web().requests(FakeWebService::Feedback).isEmpty());
}

void TestFocusRoad::buildSwitchedByKeyboard_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Space") << Qt::Key_Space;
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
}

// The build beside the realm list is a stop of its own; its key switches the build and signs in
// to nothing.
void TestFocusRoad::buildSwitchedByKeyboard()
{
    QFETCH(Qt::Key, key);
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(waitForFocus(program, "realmlistBox"));
    program.typeHere(program.realmlist());
    QQuickItem *realmlist = program.item("realmlist");
    QCOMPARE(realmlist->property("currentIcon").toInt(), int(Expansion::WOTLK));
    program.key(Qt::Key_Tab);
    QVERIFY2(waitForFocus(program, "expansionToggle"), qPrintable(focusedName(program)));
    program.key(key);
    QVERIFY(program.waitFor(
        [&] { return realmlist->property("currentIcon").toInt() == int(Expansion::BC); }, 5000));
    program.key(key);
    QVERIFY(program.waitFor(
        [&] { return realmlist->property("currentIcon").toInt() == int(Expansion::WOTLK); }, 5000));
    QCOMPARE(focusedName(program), QStringLiteral("expansionToggle"));
    QVERIFY2(!program.statusTexts().contains("Wait, authorization in progress..."),
             qPrintable(program.statusTexts().join(" | ")));
    QCOMPARE(program.servers().realm().connectionCount(), 0);
}

void TestFocusRoad::siteOpenedByKeyboard_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Space") << Qt::Key_Space;
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
}

// The partner's site is a stop of its own, opened by its key as by a click; the key signs in to
// nothing.
void TestFocusRoad::siteOpenedByKeyboard()
{
    QFETCH(Qt::Key, key);
    ProgramDriver program;
    QVERIFY(toSignInWithAPartner(program));
    QVERIFY2(waitForFocus(program, "accountField"), qPrintable(focusedName(program)));
    for (int i = 0; i < 6 && focusedName(program) != "siteButton"; ++i)
        program.key(Qt::Key_Tab);
    QVERIFY2(waitForFocus(program, "siteButton"), qPrintable(focusedName(program)));
    program.key(key);
    QVERIFY(program.waitFor([&] { return !program.openedUrls().isEmpty(); }, 5000));
    QCOMPARE(program.openedUrls(), QStringList{program.web().baseUrl() + "sites/8"});
    QCOMPARE(focusedName(program), QStringLiteral("siteButton"));
    QVERIFY2(!program.statusTexts().contains("Wait, authorization in progress..."),
             qPrintable(program.statusTexts().join(" | ")));
    QCOMPARE(program.servers().realm().connectionCount(), 0);
}

void TestFocusRoad::backByKeyboard_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("previous");
    QTest::newRow("sign-in's arrow, Return") << "partner" << Qt::Key_Return << "backButton"
                                             << "FormPartners";
    QTest::newRow("chat's arrow, Enter") << "chat" << Qt::Key_Enter << "chatBackButton"
                                         << "FormAuth";
}

// The back arrows are stops of their own: their key goes back, as a click does, and signs in to
// nothing.
void TestFocusRoad::backByKeyboard()
{
    QFETCH(QString, place);
    QFETCH(Qt::Key, key);
    QFETCH(QString, back);
    QFETCH(QString, previous);
    ProgramDriver program;
    QVERIFY(place == "partner" ? toSignInWithAPartner(program) : toTheChat(program));
    const QString signingIn = QStringLiteral("Wait, authorization in progress...");
    const int signIns = program.statusTexts().count(signingIn);
    const int connections = program.servers().realm().connectionCount();
    for (int i = 0; i < 6 && focusedName(program) != back; ++i) {
        program.key(Qt::Key_Tab);
        program.waitFor([&] { return focusedName(program) == back; }, 500);
    }
    QVERIFY2(waitForFocus(program, back), qPrintable(focusedName(program)));
    program.key(key);
    QVERIFY(program.waitForForm(previous));
    QVERIFY2(program.statusTexts().count(signingIn) == signIns,
             qPrintable(program.statusTexts().join(" | ")));
    QCOMPARE(program.servers().realm().connectionCount(), connections);
}

void TestFocusRoad::feedbackByKeyboardAlone_data()
{
    QTest::addColumn<bool>("serviceFailsFirst");
    // The key that presses the buttons: every button the keys reach answers all three alike.
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("sent") << false << Qt::Key_Space;
    QTest::newRow("web service fails, then sent again") << true << Qt::Key_Space;
    QTest::newRow("sent, buttons pressed with Return") << false << Qt::Key_Return;
    QTest::newRow("web service fails, then sent again with Enter") << true << Qt::Key_Enter;
}

// About and a rating with the key, the text typed where the card puts the keys, Tab to the e-mail
// and Send; a failed send keeps what was typed and says so beside it.
void TestFocusRoad::feedbackByKeyboardAlone()
{
    QFETCH(bool, serviceFailsFirst);
    QFETCH(Qt::Key, key);
    ProgramDriver program;
    if (serviceFailsFirst)
        program.web().queueAnswer(FakeWebService::Feedback,
                                  FakeWebService::Answer::withStatus(500));
    QVERIFY(toTheChat(program));
    // The stay is recorded with the web service first: the feedback names its session.
    QVERIFY(program.waitFor(
        [&] { return !program.web().requests(FakeWebService::Sessions).isEmpty(); }));

    program.key(Qt::Key_Tab);
    program.key(Qt::Key_Tab);
    QVERIFY2(waitForFocus(program, "chatAboutButton"), qPrintable(focusedName(program)));
    program.key(key);
    QVERIFY(program.waitForAboutOpened());
    for (int i = 0; i < 5 && focusedName(program) != "ratingGood"; ++i)
        program.key(Qt::Key_Tab);
    QVERIFY2(waitForFocus(program, "ratingGood"), qPrintable(focusedName(program)));
    program.key(key);
    QVERIFY(program.waitForFeedbackCardIn());
    QVERIFY2(waitForFocus(program, "feedbackText"), qPrintable(focusedName(program)));

    program.typeHere(QStringLiteral("Nice"));
    QCOMPARE(textOf(program, "feedbackText"), QStringLiteral("Nice"));
    program.key(Qt::Key_Tab);
    QVERIFY2(waitForFocus(program, "feedbackEmail"), qPrintable(focusedName(program)));
    program.typeHere(QStringLiteral("john@example.com"));
    program.key(Qt::Key_Tab);
    QVERIFY2(waitForFocus(program, "feedbackSend"), qPrintable(focusedName(program)));
    program.key(key);
    QVERIFY(program.waitFor(
        [&] { return !program.web().requests(FakeWebService::Feedback).isEmpty(); }));
    QQuickItem *card = program.item("feedbackCard");

    if (serviceFailsFirst) {
        QQuickItem *error = program.item("feedbackError");
        QVERIFY(program.waitFor([&] { return error && !shownRect(error).isEmpty(); }));
        QCOMPARE(error->property("text").toString(),
                 QStringLiteral("Error! Unable to send message! \nTry again!"));
        QCOMPARE(textOf(program, "feedbackText"), QStringLiteral("Nice"));
        QCOMPARE(textOf(program, "feedbackEmail"), QStringLiteral("john@example.com"));
        program.screenshot("feedback-failed");
        // Send again, once more by its key.
        QVERIFY2(waitForFocus(program, "feedbackSend"), qPrintable(focusedName(program)));
        program.key(key);
        QVERIFY(program.waitFor(
            [&] { return program.web().requests(FakeWebService::Feedback).size() == 2; }));
    }
    QVERIFY(program.waitFor([card] { return card->property("sentOk").toBool(); }));
    const QJsonObject body =
        QJsonDocument::fromJson(program.web().requests(FakeWebService::Feedback).last().body)
            .object();
    QCOMPARE(body.value("rating").toInt(), 1);
    QCOMPARE(body.value("text").toString(), QStringLiteral("Nice"));
    QCOMPARE(body.value("email").toString(), QStringLiteral("john@example.com"));
}

TIRALO_PROGRAM_TEST_MAIN(TestFocusRoad)

#include "tst_focusroad.moc"
