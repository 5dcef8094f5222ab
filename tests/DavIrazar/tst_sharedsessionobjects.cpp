/*
 * Tests the objects the sessions share. Expansion::Addon and QAbstractSocket::SocketError must be
 * registered meta types before any session runs, and an Addon value must survive queued delivery
 * across threads. networkThread and sharedServerData must each hand out the same object on every
 * call. The name cache lives, without a parent, in a network thread that stays stopped until
 * started explicitly, and queued work to the cache waits until that thread runs.
 */
#include "Expansion.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "support/QueuedSignalSpy.h"
#include "support/TestEnvironment.h"

#include <QMetaEnum>
#include <QThread>

namespace {

// The signal's only argument is an Expansion::Addon, so a queued emit has to copy a value of that
// type.
class AddonCarrier : public QObject
{
    Q_OBJECT
signals:
    void addonSent(Expansion::Addon addon);
};

} // namespace

class TestSharedSessionObjects : public QObject
{
    Q_OBJECT
private slots:
    void addonValuesAndRegistration();
    void addonTravelsAcrossThreadsByName();
    void networkThreadAndNameCache();
};

void TestSharedSessionObjects::addonValuesAndRegistration()
{
    // Known by name before anything of the sessions ran: registered while the program started.
    const int addonType = QMetaType::type("Expansion::Addon");
    QVERIFY(addonType != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QAbstractSocket::SocketError") != QMetaType::UnknownType);

    const QMetaEnum addon = QMetaEnum::fromType<Expansion::Addon>();
    // Pins the numeric values behind the keys, so any renumbering of the enum fails here.
    QCOMPARE(addon.keyToValue("UNKNOWN"), 0);
    QCOMPARE(addon.keyToValue("BC"), 8606);
    QCOMPARE(addon.keyToValue("WOTLK"), 12340);
    QCOMPARE(QByteArray(QMetaType::typeName(addonType)), QByteArray("Expansion::Addon"));
}

void TestSharedSessionObjects::addonTravelsAcrossThreadsByName()
{
    QThread thread;
    AddonCarrier carrier;
    carrier.moveToThread(&thread);
    // Emitted in the carrier's thread: recorded in this one, which the value crosses again.
    QueuedSignalSpy sent(&carrier, &AddonCarrier::addonSent);
    thread.start();

    // Invoking the signal by name with a queued connection posts it to the carrier's thread. Q_ARG
    // needs the registered type to copy the value into the posted event.
    QVERIFY(QMetaObject::invokeMethod(&carrier, "addonSent", Qt::QueuedConnection,
                                      Q_ARG(Expansion::Addon, Expansion::WOTLK)));
    // QTRY_COMPARE spins this thread's event loop until the spy records the value coming back.
    QTRY_COMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).value<Expansion::Addon>(), Expansion::WOTLK);
    thread.quit();
    thread.wait();
}

void TestSharedSessionObjects::networkThreadAndNameCache()
{
    QThread *network = networkThread();
    QVERIFY(network);
    QCOMPARE(networkThread(), network);
    // Built, not started: the game session starts it.
    QVERIFY(!network->isRunning());

    ServerData *cache = sharedServerData();
    QCOMPARE(sharedServerData(), cache);
    // The cache was moved to the network thread and has no parent.
    QCOMPARE(cache->thread(), network);
    QVERIFY(!cache->parent());

    // Work queued to the cache waits until the thread runs.
    QMetaObject::invokeMethod(cache, "addPlayerName", Qt::QueuedConnection, Q_ARG(qulonglong, 3),
                              Q_ARG(QString, QStringLiteral("Thrall")));
    QueuedSignalSpy added(cache, &ServerData::playerNameAdded);
    // Processing this thread's events delivers nothing, because the queued call targets the
    // network thread, which has not started.
    QCoreApplication::processEvents();
    QCOMPARE(added.count(), 0);
    network->start(QThread::LowPriority);
    QTRY_COMPARE(added.count(), 1);
    QCOMPARE(cache->playerNameByGuid(3), QStringLiteral("Thrall"));

    // Once stopped, the thread is finished, yet networkThread still hands out the same object.
    QVERIFY(stopNetworkThread(5000));
    QVERIFY(network->isFinished());
    QCOMPARE(networkThread(), network);
}

TIRALO_TEST_MAIN(TestSharedSessionObjects)
#include "tst_sharedsessionobjects.moc"
