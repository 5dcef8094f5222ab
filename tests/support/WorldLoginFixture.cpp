/*
 * Builds one fake world account with its key and characters, and registers them on a fake world
 * server under the upper-cased wire name. It also produces session settings that use the typed
 * name, the same key and the server's address, so a session can sign in against that server.
 */
#include "WorldLoginFixture.h"

namespace WorldLoginFixture {

QString account()
{
    return QStringLiteral("Tester");
}

QByteArray wireAccount()
{
    return QByteArrayLiteral("TESTER");
}

QByteArray sessionKey()
{
    QByteArray key;
    // Bytes step by 7 from 0x11 and wrap past 0xFF (i = 35 gives 262, stored as 0x06); none of
    // these 39 is zero, so the appended byte is the only zero.
    for (int i = 0; i < 39; ++i)
        key.append(char(0x11 + 7 * i));
    key.append('\0');
    return key;
}

QList<FakeCharacter> characters()
{
    FakeCharacter first;
    first.guid = 0x1001;
    first.name = QStringLiteral("Arthas");
    first.race = 10;
    first.characterClass = 2;
    first.gender = 0;
    first.level = 70;
    first.map = 530;
    first.zone = 3703;

    FakeCharacter second;
    second.guid = 0x1002;
    second.name = QString::fromUtf8("Тралл");
    second.race = 2;
    second.characterClass = 7;
    second.gender = 0;
    second.level = 80;
    second.map = 1;
    second.zone = 1637;

    FakeCharacter third;
    // The guid fills all 48 low bits; this character keeps the default map and zone.
    third.guid = 0x0000FFFFFFFFFFFFull;
    third.name = QStringLiteral("Tyrande");
    third.race = 4;
    third.characterClass = 11;
    third.gender = 1;
    third.level = 1;
    return {first, second, third};
}

QList<FakeCharacter> manyCharacters(int n)
{
    QList<FakeCharacter> list;
    for (int i = 0; i < n; ++i) {
        FakeCharacter character;
        character.guid = quint64(0x2000 + i);
        character.name = QStringLiteral("Alt") + QString::number(i);
        // Races cycle 1 to 11, genders alternate and levels run 1 to 80: i = 11 gives race 1,
        // gender 1, level 12.
        character.race = quint8(1 + i % 11);
        character.characterClass = 1;
        character.gender = quint8(i % 2);
        character.level = quint8(1 + i % 80);
        list.append(character);
    }
    return list;
}

bool prepare(FakeWorldServer &server, int build)
{
    server.setBuild(build);
    server.setSessionKey(wireAccount(), sessionKey());
    server.setCharacters(wireAccount(), characters());
    return server.listen();
}

WorldSessionStandIn::Settings settings(int build, const FakeWorldServer &server)
{
    WorldSessionStandIn::Settings settings;
    settings.build = Expansion::Addon(build);
    settings.account = account();
    settings.password = QStringLiteral("Secret-Pw");
    settings.realm =
        RealmInfo(QStringLiteral("Fake"),
                  server.address().toString() + ':' + QString::number(server.port()), 0, 3, 0, 1);
    settings.sessionKey = sessionKey();
    return settings;
}

} // namespace WorldLoginFixture
