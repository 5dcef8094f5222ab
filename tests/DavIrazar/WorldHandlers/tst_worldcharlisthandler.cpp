/*
 * Drives a world session against a fake server and checks the character-list handler. It covers
 * how the handler parses the server's character enumeration, how a notifier or a QML-facing model
 * attached with setHandler learns the list, and how choosing an index hands a Player to the
 * session and on to the in-game login. The handler reports asynchronously, so each test starts the
 * session, binds a listener and then waits with QTRY_ macros. Builds 8606 and 12340 are run where
 * the wire format differs. Other tests cover empty, truncated and out-of-range input, and the
 * lifetimes of models attached late, rebound or kept past the session.
 */
#include "RealmInfo.h"
#include "WorldCharListHandler.h"
#include "WorldCharListHandlerNotifierModel.h"
#include "WorldIngameHandler.h"
#include "support/FakeWorldServer.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/WorldLoginFixture.h"
#include "support/WorldSessionHarness.h"

#include <QPointer>

#include <memory>

namespace {

using Id = WorldSessionStandIn;

// Asks the harness for the handler each time it is called, so tests that call it repeatedly always
// get whatever the session holds at that moment.
WorldCharListHandler *charList(const WorldSessionHarness &session)
{
    return session.handler<WorldCharListHandler>(Id::WorldCharListHandlerId);
}

// Copies characters() into a local list from inside WorldSessionHarness::runIn; the lambda writes
// through a reference capture and the copy is returned after runIn comes back.
QList<Player> listedCharacters(WorldCharListHandler *handler)
{
    QList<Player> characters;
    WorldSessionHarness::runIn(handler, [&] { characters = handler->characters(); });
    return characters;
}

} // namespace

class TestWorldCharListHandler : public QObject
{
    Q_OBJECT
private slots:
    void listAndChoose_data();
    void listAndChoose();
    void largestList_data();
    void largestList();
    void noCharacters();
    void truncatedReply_data();
    void truncatedReply();
    void indexOutOfRange();
    void lateModel();
    void newListKeepsOldCharactersUntilTheViewRebinds();
    void stopWhileChoosing();
};

void TestWorldCharListHandler::listAndChoose_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    QTest::newRow("12340") << 12340;
}

void TestWorldCharListHandler::listAndChoose()
{
    QFETCH(int, build);
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, build));
    WorldSessionHarness session(WorldLoginFixture::settings(build, server));
    // Created before start so that no playerChanged emission can be missed.
    QSignalSpy chosen(&session, &WorldSessionHarness::playerChanged);
    session.start();
    WorldCharListHandler *handler = charList(session);
    // A model attached before the reply: first the empty list, then the full one.
    WorldCharListHandlerNotifierModel model;
    // The spy exists before setHandler, so the first change, the still empty list, is counted
    // along with the full one: two emissions in all.
    QSignalSpy modelChanged(&model, &WorldCharListHandlerNotifierModel::charsModelChanged);
    model.setHandler(handler);
    QTRY_COMPARE(model.charsModel().size(), 3);
    QCOMPARE(modelChanged.size(), 2);

    const QList<FakeCharacter> expected = WorldLoginFixture::characters();
    const QList<Player> listed = listedCharacters(handler);
    QCOMPARE(listed.size(), 3);
    // Every field of each parsed player must match the fixture record at the same index, so the
    // parser keeps the server's order.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(listed[i].guid(), expected[i].guid);
        QCOMPARE(listed[i].name(), expected[i].name);
        QCOMPARE(listed[i].race(), expected[i].race);
        QCOMPARE(listed[i].classId(), expected[i].characterClass);
        QCOMPARE(listed[i].gender(), expected[i].gender);
        QCOMPARE(listed[i].level(), uint(expected[i].level));
    }
    // What QML reads off the model.
    const QObject *first = model.charsModel().at(0);
    // Icon names are built from race, gender and class; record 0 gives races_bloodelf-male.png and
    // classes_paladin.png, record 2 the night elf female druid pair.
    QCOMPARE(first->property("name").toString(), QStringLiteral("Arthas"));
    QCOMPARE(first->property("level").toUInt(), 70u);
    QCOMPARE(first->property("iconRace").toString(), QStringLiteral("races_bloodelf-male.png"));
    QCOMPARE(first->property("iconClass").toString(), QStringLiteral("classes_paladin.png"));
    QCOMPARE(model.charsModel().at(2)->property("iconRace").toString(),
             QStringLiteral("races_nightelf-female.png"));
    QCOMPARE(model.charsModel().at(2)->property("iconClass").toString(),
             QStringLiteral("classes_druid.png"));
    // A Cyrillic name checks that names are decoded as UTF-8.
    QCOMPARE(model.charsModel().at(1)->property("name").toString(), QString::fromUtf8("Тралл"));

    // Index 1 selects the second fixture character; playerChanged carries it as a Player inside a
    // QVariant.
    handler->chooseCharacterLater(1);
    QTRY_COMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().value<Player>().guid(), expected[1].guid);
    QTRY_COMPARE(handler->handleState(), HandlerOrNotifier::HandleSucceeded);
    // The in-game handler held the choice before the list finished: its login carries it.
    QTRY_COMPARE(server.receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).size(), 1);
    // The login body is compared byte for byte with a fixed expected value.
    QCOMPARE(server.receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).first().body,
             QByteArray::fromHex("0210000000000000"));
    QCOMPARE(session.player().guid(), expected[1].guid);

    // stopLater returns before the session ends, hence the QTRY_VERIFY.
    session.stopLater();
    QTRY_VERIFY(!session.isActive());
}

void TestWorldCharListHandler::largestList_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    // 255 records of 261 bytes need the 12340 server's five-byte header.
    QTest::newRow("12340 big header") << 12340;
}

void TestWorldCharListHandler::largestList()
{
    QFETCH(int, build);
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, build));
    // Replaces the fixture's three characters with 255 generated ones.
    server.setCharacters(WorldLoginFixture::wireAccount(), WorldLoginFixture::manyCharacters(255));
    WorldSessionHarness session(WorldLoginFixture::settings(build, server));
    session.start();
    WorldCharListHandlerNotifierModel model;
    model.setHandler(charList(session));
    QTRY_COMPARE(model.charsModel().size(), 255);
    QCOMPARE(model.charsModel().at(254)->property("name").toString(), QStringLiteral("Alt254"));
    const QList<Player> listed = listedCharacters(charList(session));
    // Generated character i has guid 0x2000 + i and level 1 + i % 80; for i = 254 that is guid
    // 0x20FE and level 1 + 14 = 15.
    QCOMPARE(listed.last().guid(), quint64(0x2000 + 254));
    QCOMPARE(listed.last().level(), uint(1 + 254 % 80));
}

void TestWorldCharListHandler::noCharacters()
{
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, 12340));
    server.setCharacters(WorldLoginFixture::wireAccount(), {});
    WorldSessionHarness session(WorldLoginFixture::settings(12340, server));
    session.start();
    // A bare notifier rather than the model, so only its signals are observed.
    WorldCharListHandlerNotifier notifier;
    QSignalSpy none(&notifier, &WorldCharListHandlerNotifier::errorNoCharacters);
    QSignalSpy listedSpy(&notifier, &WorldCharListHandlerNotifier::charEnumSuccess);
    notifier.setHandler(charList(session));
    QTRY_COMPARE(none.size(), 1);
    QTRY_COMPARE(charList(session)->handleState(), HandlerOrNotifier::HandleFailed);
    QCOMPARE(listedSpy.size(), 0);
    // The session ends; nobody enters the world.
    QTRY_VERIFY(!session.isActive());
    QVERIFY(server.receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).isEmpty());
}

void TestWorldCharListHandler::truncatedReply_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("cutFromEnd");
    QTest::addColumn<int>("complete");
    // The fixture's third record is the last: cutting into it keeps the first two.
    QTest::newRow("8606 last record cut") << 8606 << 100 << 2;
    // For build 12340 dropping a single byte is already enough to spoil the third record.
    QTest::newRow("12340 last record cut") << 12340 << 1 << 2;
    // -1 keeps only the first byte of the body, so no record at all can be read.
    QTest::newRow("12340 only the count") << 12340 << -1 << 0;
}

void TestWorldCharListHandler::truncatedReply()
{
    QFETCH(int, build);
    QFETCH(int, cutFromEnd);
    QFETCH(int, complete);
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, build));
    // Answers CMSG_CHAR_ENUM with the normal fixture reply, cut short.
    server.onOpcode(FakeOpcode::CMSG_CHAR_ENUM, [build, cutFromEnd](FakeWorldExchange &x) {
        FakeWorldPacket reply = FakeWorldPackets::charEnum(build, WorldLoginFixture::characters());
        // A negative cut means keep one byte; otherwise chopped removes that many bytes from the
        // end.
        reply.body = cutFromEnd < 0 ? reply.body.left(1) : reply.body.chopped(cutFromEnd);
        x.reply.packet(reply);
    });
    LogSpy log;
    WorldSessionHarness session(WorldLoginFixture::settings(build, server));
    session.start();
    WorldCharListHandlerNotifierModel model;
    QSignalSpy none(&model, &WorldCharListHandlerNotifier::errorNoCharacters);
    model.setHandler(charList(session));
    // No readable record takes the failure path: errorNoCharacters, HandleFailed and a log line.
    if (complete == 0) {
        QTRY_COMPARE(none.size(), 1);
        QTRY_COMPARE(charList(session)->handleState(), HandlerOrNotifier::HandleFailed);
        QVERIFY(log.contains(QStringLiteral("handlers"),
                             QStringLiteral("No readable character in the list")));
        return;
    }
    // A partial list is still shown, the loss is logged as 2 of 3, and the handler stays running
    // so a choice can still be made.
    QTRY_COMPARE(model.charsModel().size(), complete);
    QVERIFY(log.contains(QStringLiteral("handlers"),
                         QStringLiteral("Character list cut short: 2 of 3 characters readable")));
    QCOMPARE(model.charsModel().at(1)->property("name").toString(), QString::fromUtf8("Тралл"));
    QVERIFY(charList(session)->isHandlerRunning());
}

void TestWorldCharListHandler::indexOutOfRange()
{
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, 8606));
    WorldSessionHarness session(WorldLoginFixture::settings(8606, server));
    QSignalSpy chosen(&session, &WorldSessionHarness::playerChanged);
    session.start();
    WorldCharListHandlerNotifierModel model;
    model.setHandler(charList(session));
    QTRY_COMPARE(model.charsModel().size(), 3);

    LogSpy log;
    // 3 equals the count, one past the last valid index 2; 0xFFFFFFFF is the largest unsigned
    // value.
    charList(session)->chooseCharacterLater(3);
    charList(session)->chooseCharacterLater(0xFFFFFFFFu);
    QTRY_COMPARE(
        log.count(QStringLiteral("handlers"), QStringLiteral("out of range"), QtCriticalMsg), 2);
    // Neither bad index ends the handler or emits playerChanged.
    QVERIFY(charList(session)->isHandlerRunning());
    QCOMPARE(chosen.size(), 0);
    // A valid choice still goes through.
    charList(session)->chooseCharacterLater(2);
    QTRY_COMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first().value<Player>().name(), QStringLiteral("Tyrande"));
}

void TestWorldCharListHandler::lateModel()
{
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, 12340));
    // Held in a unique_ptr so that the session and its handlers can be destroyed partway through.
    auto owner = std::make_unique<WorldSessionHarness>(WorldLoginFixture::settings(12340, server));
    WorldSessionHarness &session = *owner;
    session.start();
    WorldCharListHandlerNotifier early;
    QSignalSpy listed(&early, &WorldCharListHandlerNotifier::charEnumSuccess);
    early.setHandler(charList(session));
    QTRY_COMPARE(listed.size(), 1);
    // charEnumSuccess carries the whole list as a QList<Player>.
    QCOMPARE(listed.first().first().value<QList<Player>>().size(), 3);

    // Attached after the reply: the whole list at once.
    WorldCharListHandlerNotifierModel late;
    QSignalSpy lateChanged(&late, &WorldCharListHandlerNotifierModel::charsModelChanged);
    late.setHandler(charList(session));
    // A model attached after the reply gets one charsModelChanged with the full list, not an empty
    // one first.
    QTRY_COMPARE(lateChanged.size(), 1);
    QCOMPARE(late.charsModel().size(), 3);
    QCOMPARE(late.charsModel().at(0)->property("name").toString(), QStringLiteral("Arthas"));
    // Each entry is parented to the model, which is why it survives the handlers.
    for (QObject *character : late.charsModel())
        QCOMPARE(character->parent(), &late);

    // The model's characters are its own: they outlive the handlers, which die with the session.
    owner.reset();
    QCOMPARE(late.charsModel().size(), 3);
    QCOMPARE(late.charsModel().at(1)->property("name").toString(), QString::fromUtf8("Тралл"));
    QCOMPARE(late.charsModel().at(1)->property("iconClass").toString(),
             QStringLiteral("classes_shaman.png"));
}

void TestWorldCharListHandler::newListKeepsOldCharactersUntilTheViewRebinds()
{
    // A view bound to the model reads the old characters until it has handled the change: they
    // go only once the model's thread is back in its event loop.
    Player arthas(1, QStringLiteral("Arthas"), 80, 1, 6, 0);
    Player thrall(2, QStringLiteral("Thrall"), 70, 2, 7, 0);
    // Not a Player: passed in alongside one to show that updateCharsModel keeps only players,
    // giving a size of 1.
    RealmInfo notACharacter;
    WorldCharListHandlerNotifierModel model;
    model.updateCharsModel({&arthas, &notACharacter});
    QCOMPARE(model.charsModel().size(), 1);
    // QPointer becomes null once the old entry is deleted, which lets the test see when that
    // happens.
    QPointer<QObject> old = model.charsModel().at(0);
    QStringList seenByView;
    QObject view;
    connect(&model, &WorldCharListHandlerNotifierModel::charsModelChanged, &view,
            [&] { seenByView << old->property("name").toString(); });
    model.updateCharsModel({&thrall});
    // The view read the old entry while handling the change, so that entry was still alive when
    // the signal went out.
    QCOMPARE(seenByView, QStringList{QStringLiteral("Arthas")});
    QVERIFY(old);
    QCOMPARE(model.charsModel().at(0)->property("name").toString(), QStringLiteral("Thrall"));
    // Runs only deferred deletions; the old entry goes here, which shows it was scheduled with
    // deleteLater rather than deleted at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
}

void TestWorldCharListHandler::stopWhileChoosing()
{
    // Stopping the session while the list is shown ends the list with success, which starts the
    // in-game handler: it must not log in the sample character.
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, 12340));
    LogSpy log;
    WorldSessionHarness session(WorldLoginFixture::settings(12340, server));
    session.start();
    WorldCharListHandlerNotifierModel model;
    model.setHandler(charList(session));
    QTRY_COMPARE(model.charsModel().size(), 3);
    // Stopped with the list shown and no index chosen.
    session.stopLater();
    QTRY_VERIFY(!session.isActive());
    QVERIFY(log.contains(QStringLiteral("handlers"),
                         QStringLiteral("No character chosen, not entering the world")));
    QVERIFY(server.receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).isEmpty());
    // Stopping leaves the model's list in place.
    QCOMPARE(model.charsModel().size(), 3);
    QCOMPARE(model.charsModel().at(2)->property("name").toString(), QStringLiteral("Tyrande"));
}

TIRALO_TEST_MAIN(TestWorldCharListHandler)
#include "tst_worldcharlisthandler.moc"
