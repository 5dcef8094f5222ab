// What a newcomer meets at the default window size: names read whole on every list, a sign-in
// that says what is missing before it connects, and the saved partner's form when its web
// service is down.

#include "Config.h"
#include "PartnerServer.h"
#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QFont>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Every text under the item, however deep.
QList<QQuickItem *> textsIn(QQuickItem *item)
{
    // Walks the tree depth-first: the item itself first, then each child in childItems order. A
    // null item gives an empty list. The inherits check also catches subclasses of QQuickText.
    QList<QQuickItem *> texts;
    if (!item)
        return texts;
    if (item->inherits("QQuickText"))
        texts << item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        texts << textsIn(child);
    return texts;
}

// The shown texts under the item that are cut, each as "TEXT (WIDTH px)".
QStringList cutTexts(QQuickItem *item)
{
    // Hidden texts are skipped even when truncated. The width in each entry shows how much room
    // the cut text had.
    QStringList cut;
    const QList<QQuickItem *> texts = textsIn(item);
    for (QQuickItem *text : texts) {
        if (text->isVisible() && text->property("truncated").toBool()) {
            cut << text->property("text").toString() + QStringLiteral(" (")
                    + QString::number(text->width()) + QStringLiteral(" px)");
        }
    }
    return cut;
}

// Same rule as on the keyboard road: a missing item counts as unfocused, so this can be polled
// while a form loads.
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
    void partnerNamesInTheirTiles();
    void listNamesReadWhole();
    void channelLabelInTheNarrowestChat_data();
    void channelLabelInTheNarrowestChat();
    void emptyFieldsStartNothing_data();
    void emptyFieldsStartNothing();
    void savedPartnersLogoWithoutItsWebService_data();
    void savedPartnersLogoWithoutItsWebService();
};

// Each label whole, at the size of the form's other texts, and inside its tile (the part of the
// cell the highlight marks), a long name too.
void TestNewcomerRoad::partnerNamesInTheirTiles()
{
    // The second partner in the default list gets a longer server_name. The edited list is set as
    // the Partners answer before start, so the form builds its tiles from it.
    ProgramDriver program;
    QJsonArray partners = QJsonDocument::fromJson(program.web().defaultPartnersBody()).array();
    QJsonObject second = partners.at(1).toObject();
    second.insert(QStringLiteral("server_name"), QStringLiteral("Northrend Adventures x5"));
    partners.replace(1, second);
    program.web().setAnswer(FakeWebService::Partners,
                            FakeWebService::Answer::ok(QJsonDocument(partners).toJson()));
    QVERIFY(program.start());
    QVERIFY(program.waitForForm("FormPartners"));
    QVERIFY(program.waitFor([&] { return program.item("partner1") != nullptr; }));
    QQuickItem *form = program.item("FormPartners");
    // The tile is the cell shrunk by cellMargin minus cellSpacing on every side. For example, a
    // margin of 10 and a spacing of 4 give a 6 px inset, so a 200×100 cell has a 188×88 tile.
    const int inset = form->property("cellMargin").toInt() - form->property("cellSpacing").toInt();
    for (const char *partner : {"partner0", "partner1"}) {
        QQuickItem *cell = program.item(partner);
        const QList<QQuickItem *> texts = textsIn(cell);
        // Each cell must hold exactly one text, the name, so that first() is the label being
        // checked.
        QCOMPARE(texts.size(), 1);
        QQuickItem *name = texts.first();
        const QString text = name->property("text").toString();
        QVERIFY2(!name->property("truncated").toBool(), qPrintable(text));
        // fontInfo reports the size actually used, and font reports the size asked for. They must
        // agree within half a point, so a name made smaller to fit its cell fails here.
        const qreal shownSize =
            name->property("fontInfo").value<QJSValue>().property("pointSize").toNumber();
        const qreal pointSize = name->property("font").value<QFont>().pointSizeF();
        QVERIFY2(qAbs(shownSize - pointSize) < 0.5,
                 qPrintable(text + " at " + QString::number(shownSize) + " pt, not "
                            + QString::number(pointSize)));
        const qreal painted = name->property("paintedWidth").toReal();
        // The painted text is taken to be centred in the Text item. For example, a width of 120
        // and a paintedWidth of 80 give a label running from 20 to 100. That rectangle and the
        // tile are both mapped to scene coordinates before they are compared.
        const QRectF label =
            name->mapRectToScene(QRectF((name->width() - painted) / 2, 0, painted, name->height()));
        const QRectF tile = cell->mapRectToScene(
            QRectF(0, 0, cell->width(), cell->height()).adjusted(inset, inset, -inset, -inset));
        QVERIFY2(tile.contains(label), qPrintable(text));
    }
    program.screenshot("partners-long-name");
}

void TestNewcomerRoad::listNamesReadWhole()
{
    ProgramDriver program;
    // Beside the standard two, a name as long as the game allows: twelve letters.
    FakeWorldServer &world = program.servers().world();
    // A copy of Tester whose guid is moved up by 100, so that it counts as a third character with
    // the twelve-letter name.
    FakeCharacter longest = world.player(QStringLiteral("Tester"));
    longest.guid = FakeGameServers::TesterGuid + 100;
    longest.name = QStringLiteral("Stormwhisper");
    // These three characters are served to the account TEST, and the list is expected to show them
    // as character0 to character2.
    world.setCharacters(
        QByteArrayLiteral("TEST"),
        {world.player(QStringLiteral("Tester")), world.player(QStringLiteral("Grunt")), longest});
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "TEST"));
    QVERIFY(program.waitForForm("FormRealmlist"));
    // Waiting for realm1 lets the whole realm list fill in before any cut text is looked for.
    QVERIFY(program.waitFor([&] { return program.item("realm1") != nullptr; }));
    // "Closed Realm": twelve letters.
    const QStringList cut = cutTexts(program.item("realmList"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    QVERIFY(program.click("realm0"));
    QVERIFY(program.waitForForm("FormCharList"));
    QVERIFY(program.waitFor([&] { return program.item("character2") != nullptr; }));
    const QStringList cutNames = cutTexts(program.item("charList"));
    QVERIFY2(cutNames.isEmpty(), qPrintable(cutNames.join(", ")));
}

void TestNewcomerRoad::channelLabelInTheNarrowestChat_data()
{
    // Joined first, when not a zone's.
    QTest::addColumn<QString>("join");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("label");
    // A zone's channel by its short name, as the lines name it.
    QTest::newRow("zone's channel") << QString() << "/4 "
                                    << "GuildRecruitment - Elwynn Forest"
                                    << "[4. GuildRecruitment]:";
    // Too long for half the row: cut short.
    QTest::newRow("joined, long name") << "Long Channel Name Of Friends"
                                       << "/6 "
                                       << "Long Channel Name Of Friends"
                                       << "[6. Long Channel Name Of Friends]:";
}

// The input row on a channel names it, and leaves at least half the row to the line being typed,
// in the narrowest window the chat allows.
void TestNewcomerRoad::channelLabelInTheNarrowestChat()
{
    QFETCH(QString, join);
    QFETCH(QString, command);
    QFETCH(QString, channel);
    QFETCH(QString, label);
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "TEST"));
    QVERIFY(program.waitForForm("FormRealmlist"));
    QVERIFY(program.waitFor([&] { return program.click("realm0"); }));
    QVERIFY(program.waitForForm("FormCharList"));
    QVERIFY(program.waitFor([&] { return program.click("character0"); }));
    QVERIFY(program.waitForForm("FormChat"));
    // The fifth channel has been joined before any row goes on. The long-name row then joins a
    // sixth, which its "/6 " command addresses.
    QVERIFY(program.waitFor(
        [&] { return program.hasChatLine("Joined Channel: [5. LookingForGroup]"); }));
    if (!join.isEmpty()) {
        QVERIFY(program.sendChatLine("/join " + join));
        QVERIFY(program.waitFor([&] {
            // command.mid(1, 1) takes the digit after the slash, so "/6 " gives the expected line
            // "Joined Channel: [6. Long Channel Name Of Friends]".
            return program.hasChatLine("Joined Channel: [" + command.mid(1, 1) + ". " + join + "]");
        }));
    }
    QQuickWindow *window = program.window();
    // Only the width is cut to the minimum. The wait holds the checks until the window reports
    // that width.
    window->resize(window->minimumWidth(), window->height());
    QVERIFY(program.waitFor([&] { return window->width() == window->minimumWidth(); }));

    QVERIFY(program.switchChatInput(command, 2, channel));
    QQuickItem *input = program.item("chatInput");
    auto *labelItem = input->property("label").value<QQuickItem *>();
    QCOMPARE(labelItem->property("text").toString(), label);
    auto *field = input->property("field").value<QQuickItem *>();
    QVERIFY(field);
    const QString widths = QStringLiteral("label %1, field %2 of %3")
                               .arg(labelItem->width())
                               .arg(field->width())
                               .arg(input->width());
    // With a 400 px input row, the label may take at most 200 px and the field needs at least 190
    // px. The 10 px of slack is allowed on the field side only.
    QVERIFY2(labelItem->width() <= input->width() / 2, qPrintable(widths));
    QVERIFY2(field->width() >= input->width() / 2 - 10, qPrintable(widths));
    program.screenshot("chat-narrowest-" + command.mid(1, 1));
}

void TestNewcomerRoad::emptyFieldsStartNothing_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("realmlist");
    // The first empty field, named on the status line and given the keys.
    QTest::addColumn<QString>("field");
    // Each row leaves the realm list and/or the account empty. The account of blanks counts as
    // empty too. The expected field is the first empty one, with the realm list coming before the
    // account.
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
    // The notice follows the field: "Enter realmlist" when the address is missing, otherwise
    // "Enter account".
    const QString said =
        field == QLatin1String("realmlistBox") ? "Enter realmlist" : "Enter account";
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    if (realmlist)
        QVERIFY(program.typeRealmlist(program.realmlist()));
    QVERIFY(program.signIn(account, "TEST"));
    QVERIFY2(program.waitForError(said, 5000), qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(program.waitFor([&] { return hasFocus(program, field); }, 5000));
    // The half-second pause gives any connection attempt time to reach the fake realm server
    // before the count of zero is checked.
    QTest::qWait(500);
    QCOMPARE(program.servers().realm().connectionCount(), 0);
    // The in-progress status must never have been shown. The whole status history is checked, not
    // only the current text.
    QVERIFY2(!program.statusTexts().contains("Wait, authorization in progress..."),
             qPrintable(program.statusTexts().join(" | ")));
    QVERIFY(program.item("loginButton")->isVisible());
    QCOMPARE(program.currentForm(), QStringLiteral("FormAuth"));
    program.screenshot("signin-empty");

    // Filled in, the field is no longer missing: the notice goes.
    if (field == QLatin1String("realmlistBox"))
        program.typeHere(program.realmlist());
    else
        program.typeHere("TEST");
    QQuickItem *status = program.item("statusText");
    // First waits for the notice to change, then requires the default prompt, not marked as an
    // error. Filling the field must still not start a connection.
    QVERIFY2(program.waitFor([&] { return status->property("text").toString() != said; }, 5000),
             qPrintable(program.statusTexts().join(" | ")));
    QCOMPARE(status->property("text").toString(),
             QStringLiteral("Enter realmlist and credentials"));
    QVERIFY(!program.find("statusBar")->property("isError").toBool());
    QCOMPARE(program.servers().realm().connectionCount(), 0);
}

void TestNewcomerRoad::savedPartnersLogoWithoutItsWebService_data()
{
    // Three ways for the logo request to fail: an error status, a connection closed with no
    // answer, and an answer that never comes.
    QTest::addColumn<FakeWebService::Answer>("answer");
    QTest::newRow("error status") << FakeWebService::Answer::withStatus(503);
    QTest::newRow("closed without an answer") << FakeWebService::Answer::close();
    QTest::newRow("never answered") << FakeWebService::Answer::hang();
}

// The partner list fails too: the saved partner gives the form its address, and the default
// logo stands in for its own, also when the logo is never sent.
void TestNewcomerRoad::savedPartnersLogoWithoutItsWebService()
{
    QFETCH(FakeWebService::Answer, answer);
    ProgramDriver program;
    const QString base = program.web().baseUrl();
    // The saved partner's logo and site addresses point at the fake web service. It is saved and
    // synced to Config before start, so the program starts with a saved partner.
    PartnerServer partner(FakeWebService::FirstPartnerId, QStringLiteral("Fake Partner One"),
                          program.realmlist(), QUrl(base + QStringLiteral("logos/8.png")),
                          QUrl(base + QStringLiteral("sites/8")));
    Config::instance()->setSavedPartnerServer(&partner);
    Config::instance()->sync();
    program.web().setAnswer(FakeWebService::Logo, answer);
    QVERIFY(program.startAtSignIn());
    QVERIFY(
        program.waitFor([&] { return !program.web().requests(FakeWebService::Logo).isEmpty(); }));

    QQuickItem *button = program.item("logo");
    auto *image = button->property("img").value<QQuickItem *>();
    QVERIFY(image);
    // Status 1: Image.Ready.
    QVERIFY2(program.waitFor([&] { return image->property("status").toInt() == 1; }),
             qPrintable(image->property("source").toString() + " status "
                        + image->property("status").toString()));
    // After the failure the image shows the bundled dark.png. It must still be loaded and not stay
    // in an error state.
    QVERIFY(image->property("source").toUrl().toString().endsWith("assets/img/dark.png"));
    // The logo button keeps its height: at least half its width, even without the partner's own
    // logo.
    QVERIFY(button->height() > button->width() / 2);
    auto *spinner = image->findChild<QQuickItem *>("busyIndicator");
    QVERIFY(spinner);
    // The busy indicator must be hidden, also in the row where the logo request never finishes.
    QVERIFY(!spinner->isVisible());
    // The address box stays below the logo.
    QQuickItem *box = program.item("realmlist");
    // The top of the address box must be at or below the bottom of the logo button in scene
    // coordinates, so the two never overlap.
    QVERIFY(box->mapToScene(QPointF(0, 0)).y()
            >= button->mapToScene(QPointF(0, button->height())).y());
    // The address box is filled from the saved partner's realm list, since the partner list from
    // the web service failed too.
    QCOMPARE(program.item("realmlistBox")->property("editText").toString(), program.realmlist());
    program.screenshot("signin-partner-offline");
}

TIRALO_PROGRAM_TEST_MAIN(TestNewcomerRoad)

#include "tst_newcomerroad.moc"
