#pragma once

#include "FakeWorldPacket.h"

#include <QList>
#include <QString>
#include <QStringList>

// A character of an account, or another player of the fake world.
struct FakeCharacter
{
    quint64 guid = 0;
    QString name;
    quint8 race = 1;
    quint8 characterClass = 1;
    quint8 gender = 0;
    quint8 level = 1;
    quint32 zone = 12;
    quint32 map = 0;
    float x = -8949.95f;
    float y = -132.493f;
    float z = 83.5312f;
};

// One SMSG_MESSAGECHAT / SMSG_GM_MESSAGECHAT in the layout both builds use.
struct FakeChatMessage
{
    quint8 type = 1; // the protocol's chat type: 1 say, 7 whisper, 17 channel, ...
    quint32 language = 0;
    quint64 sender = 0;
    quint32 flags = 0; // the word after the sender guid
    QString gmSenderName; // GM messages only: the name the packet carries
    QString channel; // type 17 only
    quint64 target = 0;
    QString text;
    quint8 tag = 0;
    quint32 achievement = 0; // types 48 and 49 only
};

// Bodies of the packets a world server sends, as real servers of each build lay them out. Each
// builder returns opcode and body; a test that wants a malformed packet cuts or edits the body.
// build is 8606 or 12340 where the layouts differ.
class FakeWorldPackets
{
public:
    enum ChannelNotice : quint8 {
        PlayerJoined = 0,
        PlayerLeft = 1,
        YouJoined = 2,
        YouLeft = 3,
        WrongPassword = 4,
        NotMember = 5,
        PlayerAlreadyMember = 0x11,
    };

    // 8606: the seed. 12340: 1, the seed and two 16-byte seeds. build 0: a challenge both
    // builds read the same seed from (the seed twice, then 32 bytes).
    static FakeWorldPacket authChallenge(int build, quint32 serverSeed);
    // Code 12 carries the billing fields and the expansion (1 for 8606, 2 for 12340); every
    // other code is the result byte alone, as real servers send it.
    static FakeWorldPacket authResponse(int build, quint8 code);
    static FakeWorldPacket charEnum(int build, const QList<FakeCharacter> &characters);
    // guid, name and the fixed block: 230 bytes for 8606, 261 for 12340.
    static QByteArray characterRecord(int build, const FakeCharacter &character);
    static FakeWorldPacket nameQueryResponse(int build, const FakeCharacter &player);
    // 12340: packed guid and the not-found flag. 8606 has no such answer: the guid and an empty
    // name stand in.
    static FakeWorldPacket nameNotFound(int build, quint64 guid);
    static FakeWorldPacket loginVerifyWorld(const FakeCharacter &character);
    static FakeWorldPacket initWorldStates(int build, quint32 map, quint32 zone);
    static FakeWorldPacket timeSyncRequest(quint32 counter);
    static FakeWorldPacket pong(quint32 echo);
    static FakeWorldPacket notification(const QString &text);
    static FakeWorldPacket motd(const QStringList &lines);
    static FakeWorldPacket serverMessage(quint32 id, const QString &text);
    static FakeWorldPacket chatPlayerNotFound(const QString &name);
    static FakeWorldPacket messageChat(const FakeChatMessage &message);
    static FakeWorldPacket gmMessageChat(const FakeChatMessage &message);
    // Notice byte, channel name, then rest as given.
    static FakeWorldPacket channelNotify(quint8 notice, const QString &channel,
                                         const QByteArray &rest = QByteArray());
    static FakeWorldPacket youJoined(const QString &channel, quint32 channelId, quint8 flags = 0);
    static FakeWorldPacket youLeft(const QString &channel, quint32 channelId = 0);
    static FakeWorldPacket playerJoined(const QString &channel, quint64 guid);
    static FakeWorldPacket playerLeft(const QString &channel, quint64 guid);
    static FakeWorldPacket notMember(const QString &channel);

private:
    static QByteArray chatBody(const FakeChatMessage &message, bool gm);
};
