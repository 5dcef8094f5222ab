#pragma once

#include "FakeRealmServer.h"
#include "FakeWorldServer.h"

#include <QObject>

// A fake realm server and a fake world server wired together: session keys go from the realm to
// the world, and realm list entries without an address point at the world. With
// setUpStandardWorld() it is the world that tiralo-fakeserver serves. Like the two fakes, it may
// be called from any thread (see FakeServer), and can serve from a thread of its own
// (InOwnThread).
class FakeGameServers : public QObject
{
    Q_OBJECT

public:
    // The standard world's characters and players.
    static constexpr quint64 TesterGuid = 1;
    static constexpr quint64 GruntGuid = 2;
    static constexpr quint64 EchoGuid = 100;
    static constexpr quint64 BobGuid = 101;
    static constexpr quint32 StandardZone = 12;

    explicit FakeGameServers(QObject *parent = nullptr);

    FakeRealmServer &realm() { return *m_realm; }
    FakeWorldServer &world() { return *m_world; }

    // The realm on port 3724 of host (a null host: the first free loopback address), the world
    // on the realm's address and worldPort (0: any free port).
    bool listen(const QHostAddress &host = QHostAddress(), quint16 worldPort = 0);

    // Accounts TEST and ALICE (password = name); realms "Fake Realm" (online) and "Closed
    // Realm" (offline); for TEST the characters "Tester" (human warrior, 80) and "Grunt" (orc
    // shaman, 70) in zone 12, none for ALICE; the players "Echo" (who echoes every say) and
    // "Bob"; a two-line message of the day.
    void setUpStandardWorld();

private:
    FakeRealmServer *m_realm;
    FakeWorldServer *m_world;
};
