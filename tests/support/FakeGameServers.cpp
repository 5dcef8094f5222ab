/*
 * Builds the realm and world fakes and joins them. The world receives every session key the realm
 * creates, listens on the realm's address, and becomes the default address of realm entries that
 * give none. setUpStandardWorld() fills both fakes with fixed accounts, realms, characters,
 * players and a message of the day. It uses the class's GUID and zone constants, so tests can
 * refer to the same values.
 */
#include "FakeGameServers.h"

FakeGameServers::FakeGameServers(QObject *parent)
    : QObject(parent)
    , m_realm(new FakeRealmServer(this))
    , m_world(new FakeWorldServer(this))
{
    // Connected at construction, before either fake listens, so the world can accept a client by
    // the key the realm agreed with it.
    connect(m_realm, &FakeRealmServer::sessionKeyCreated, m_world, &FakeWorldServer::setSessionKey);
}

bool FakeGameServers::listen(const QHostAddress &host, quint16 worldPort)
{
    // With a null host, the realm picks its own loopback address.
    const bool realmListening = host.isNull() ? m_realm->listen() : m_realm->listen(host);
    // The world binds to the realm's address, so both share one host. A failure of either makes
    // the whole call fail.
    if (!realmListening || !m_world->listen(m_realm->address(), worldPort))
        return false;
    // Host and port are joined with a colon, the form a realm entry's address takes.
    m_realm->setDefaultRealmAddress(m_world->address().toString() + QLatin1Char(':')
                                    + QString::number(m_world->port()));
    return true;
}

void FakeGameServers::setUpStandardWorld()
{
    m_realm->addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
    m_realm->addAccount(QStringLiteral("ALICE"), QStringLiteral("ALICE"));

    FakeRealm online;
    online.name = QStringLiteral("Fake Realm");
    online.id = 1;
    online.characters = 2;
    FakeRealm closed;
    closed.name = QStringLiteral("Closed Realm");
    closed.id = 2;
    closed.flags = 0x02;
    // Replaces any realms set before.
    m_realm->setRealms({online, closed});

    FakeCharacter tester;
    tester.guid = TesterGuid;
    tester.name = QStringLiteral("Tester");
    tester.race = 1; // human
    tester.characterClass = 1; // warrior
    tester.level = 80;
    tester.zone = StandardZone;
    FakeCharacter grunt;
    grunt.guid = GruntGuid;
    grunt.name = QStringLiteral("Grunt");
    grunt.race = 2; // orc
    grunt.characterClass = 7; // shaman
    grunt.level = 70;
    grunt.zone = StandardZone;
    m_world->setCharacters(QByteArrayLiteral("TEST"), {tester, grunt});
    // ALICE is registered with an empty list rather than left out.
    m_world->setCharacters(QByteArrayLiteral("ALICE"), {});

    FakeCharacter echo;
    echo.guid = EchoGuid;
    echo.name = QStringLiteral("Echo");
    echo.race = 4; // night elf
    echo.characterClass = 11; // druid
    echo.gender = 1;
    FakeCharacter bob;
    bob.guid = BobGuid;
    bob.name = QStringLiteral("Bob");
    bob.race = 3; // dwarf
    bob.characterClass = 2; // paladin
    m_world->addPlayer(echo);
    m_world->addPlayer(bob);
    m_world->setSayEcho(EchoGuid);
    m_world->setMotd(
        {QStringLiteral("Welcome to the fake realm."), QStringLiteral("Nothing here is real.")});
}
