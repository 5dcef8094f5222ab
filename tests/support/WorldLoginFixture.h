#pragma once

#include "FakeWorldServer.h"
#include "WorldSessionStandIn.h"

#include <QByteArray>
#include <QList>

// One account on a fake world server, ready for a world session to sign in: its session key,
// its characters and the session settings that point at the server.
namespace WorldLoginFixture {

// The account as typed; the server knows it upper-cased.
QString account();
QByteArray wireAccount();
// 40 bytes whose last byte is 0: a digest that drops trailing zero bytes fails on it.
QByteArray sessionKey();
// Three characters with distinct races, classes, genders and levels.
QList<FakeCharacter> characters();
// n characters named from their index (for the largest list a reply can hold).
QList<FakeCharacter> manyCharacters(int n);

// Gives the server the build, the account's key and characters; listens on loopback.
bool prepare(FakeWorldServer &server, int build);
// A session of that build for the account, to that server, realm id 3.
WorldSessionStandIn::Settings settings(int build, const FakeWorldServer &server);

} // namespace WorldLoginFixture
