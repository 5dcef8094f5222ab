/*
 * Builds the packets the fake world server sends. Each builder fills a FakeByteWriter in the field
 * order of the given build and returns the opcode with the body; characterRecord returns only the
 * bytes. Layouts split only on build == 8606, so any other value, 12340 or 0, gets the 12340 form.
 * The one exception is authChallenge, where 0 and 12340 differ in the first word. The chat and
 * channel-notice builders share chatBody and channelNotify, so their common fields are written in
 * one place.
 */
#include "FakeWorldPackets.h"

#include "FakeBytes.h"
#include "FakeCrypto.h"

using namespace FakeOpcode;

FakeWorldPacket FakeWorldPackets::authChallenge(int build, quint32 serverSeed)
{
    FakeByteWriter body;
    // An 8606 challenge is the seed word alone, 4 bytes.
    if (build == 8606) {
        body.u32(serverSeed);
    } else {
        // 12340 clients skip the first word; 8606 clients read it as the seed.
        body.u32(build == 12340 ? 1 : serverSeed).u32(serverSeed);
        // Thirty-two fresh random bytes finish every non-8606 challenge, so two challenges with
        // one seed still differ here.
        body.raw(FakeCrypto::randomBytes(32));
    }
    return {SMSG_AUTH_CHALLENGE, body.data()};
}

FakeWorldPacket FakeWorldPackets::authResponse(int build, quint8 code)
{
    FakeByteWriter body;
    body.u8(code);
    // Only success (12) carries more: 4 + 1 + 4 + 1 bytes after the code. A success body is
    // therefore 11 bytes, and any other code gives a 1-byte body.
    if (code == 12)
        body.u32(0).u8(0).u32(0).u8(build == 8606 ? 1 : 2);
    return {SMSG_AUTH_RESPONSE, body.data()};
}

QByteArray FakeWorldPackets::characterRecord(int build, const FakeCharacter &character)
{
    FakeByteWriter record;
    // The full 8-byte guid, then the name null-terminated; the fixed block that follows does not
    // depend on the name's length.
    record.u64(character.guid).cstring(character.name);
    record.u8(character.race).u8(character.characterClass).u8(character.gender);
    record.zeros(5); // skin, face, hair style, hair colour, facial hair
    record.u8(character.level);
    record.u32(character.zone).u32(character.map);
    record.f32(character.x).f32(character.y).f32(character.z);
    record.u32(0); // guild
    record.u32(0); // character flags
    // The customisation word is 12340 only. With the 3 extra equipment slots of 9 bytes it makes
    // the 31-byte gap: 4 + 27.
    if (build != 8606)
        record.u32(0); // customisation flags
    record.u8(0); // first login
    record.u32(0).u32(0).u32(0); // pet display, level, family
    // Equipment: display id, inventory type and enchantment per slot (20 slots in 8606, 23 in
    // 12340 with the bags).
    record.zeros((build == 8606 ? 20 : 23) * 9);
    return record.data();
}

FakeWorldPacket FakeWorldPackets::charEnum(int build, const QList<FakeCharacter> &characters)
{
    FakeByteWriter body;
    // The character count is a single byte ahead of the records, which follow back to back with no
    // separators.
    body.u8(quint8(characters.size()));
    for (const FakeCharacter &character : characters)
        body.raw(characterRecord(build, character));
    return {SMSG_CHAR_ENUM, body.data()};
}

FakeWorldPacket FakeWorldPackets::nameQueryResponse(int build, const FakeCharacter &player)
{
    FakeByteWriter body;
    if (build == 8606) {
        // 8606 layout: full guid, name, an empty second string, then race, gender and class as
        // 32-bit words, in that order rather than the struct's.
        body.u64(player.guid).cstring(player.name).cstring(QString());
        body.u32(player.race).u32(player.gender).u32(player.characterClass);
        body.u8(0); // no declined names
    } else {
        // 12340 layout: packed guid, then a 0 byte (nameNotFound writes 1 there), then the strings
        // and race, gender and class as single bytes.
        body.packedGuid(player.guid).u8(0).cstring(player.name).cstring(QString());
        body.u8(player.race).u8(player.gender).u8(player.characterClass);
        body.u8(0);
    }
    return {SMSG_NAME_QUERY_RESPONSE, body.data()};
}

FakeWorldPacket FakeWorldPackets::nameNotFound(int build, quint64 guid)
{
    FakeByteWriter body;
    if (build == 8606)
        body.u64(guid).cstring(QString()).cstring(QString()).u32(0).u32(0).u32(0).u8(0);
    else
        body.packedGuid(guid).u8(1);
    return {SMSG_NAME_QUERY_RESPONSE, body.data()};
}

FakeWorldPacket FakeWorldPackets::loginVerifyWorld(const FakeCharacter &character)
{
    FakeByteWriter body;
    // Map, the character's position, and a fourth float that is always 0.
    body.u32(character.map).f32(character.x).f32(character.y).f32(character.z).f32(0.0f);
    return {SMSG_LOGIN_VERIFY_WORLD, body.data()};
}

FakeWorldPacket FakeWorldPackets::initWorldStates(int build, quint32 map, quint32 zone)
{
    FakeByteWriter body;
    body.u32(map).u32(zone);
    // Only the non-8606 layout has the area word, and it repeats the zone given.
    if (build != 8606)
        body.u32(zone); // area
    body.u16(0); // no world state values
    return {SMSG_INIT_WORLD_STATES, body.data()};
}

FakeWorldPacket FakeWorldPackets::timeSyncRequest(quint32 counter)
{
    return {SMSG_TIME_SYNC_REQ, FakeByteWriter().u32(counter).data()};
}

FakeWorldPacket FakeWorldPackets::pong(quint32 echo)
{
    return {SMSG_PONG, FakeByteWriter().u32(echo).data()};
}

FakeWorldPacket FakeWorldPackets::notification(const QString &text)
{
    return {SMSG_NOTIFICATION, FakeByteWriter().cstring(text).data()};
}

FakeWorldPacket FakeWorldPackets::motd(const QStringList &lines)
{
    FakeByteWriter body;
    // A 32-bit line count, then each line null-terminated; an empty list gives a 4-byte body
    // holding 0.
    body.u32(quint32(lines.size()));
    for (const QString &line : lines)
        body.cstring(line);
    return {SMSG_MOTD, body.data()};
}

FakeWorldPacket FakeWorldPackets::serverMessage(quint32 id, const QString &text)
{
    return {SMSG_SERVER_MESSAGE, FakeByteWriter().u32(id).cstring(text).data()};
}

FakeWorldPacket FakeWorldPackets::chatPlayerNotFound(const QString &name)
{
    return {SMSG_CHAT_PLAYER_NOT_FOUND, FakeByteWriter().cstring(name).data()};
}

QByteArray FakeWorldPackets::chatBody(const FakeChatMessage &message, bool gm)
{
    // Type, language, sender guid and flags come first in every chat body, GM or not.
    FakeByteWriter body;
    body.u8(message.type).u32(message.language).u64(message.sender).u32(message.flags);
    if (gm) {
        const QByteArray name = message.gmSenderName.toUtf8();
        // The GM name's length word counts its UTF-8 bytes plus the terminator: a name "ab" gives
        // 3.
        body.u32(quint32(name.size() + 1)).cstring(name);
    }
    // Only channel messages, type 17, carry the channel name, placed before the target guid.
    if (message.type == 17)
        body.cstring(message.channel);
    body.u64(message.target);
    const QByteArray text = message.text.toUtf8();
    // The same length rule as the GM name: "hi" gives 3, then the text and its terminator.
    body.u32(quint32(text.size() + 1)).cstring(text);
    body.u8(message.tag);
    // Types 48 and 49 end with the achievement word after the tag; every other type ends at the
    // tag.
    if (message.type == 48 || message.type == 49)
        body.u32(message.achievement);
    return body.data();
}

FakeWorldPacket FakeWorldPackets::messageChat(const FakeChatMessage &message)
{
    return {SMSG_MESSAGECHAT, chatBody(message, false)};
}

FakeWorldPacket FakeWorldPackets::gmMessageChat(const FakeChatMessage &message)
{
    return {SMSG_GM_MESSAGECHAT, chatBody(message, true)};
}

FakeWorldPacket FakeWorldPackets::channelNotify(quint8 notice, const QString &channel,
                                                const QByteArray &rest)
{
    // The notice byte and the channel name come first, then rest unchanged, so callers build only
    // the notice-specific tail.
    return {SMSG_CHANNEL_NOTIFY, FakeByteWriter().u8(notice).cstring(channel).raw(rest).data()};
}

FakeWorldPacket FakeWorldPackets::youJoined(const QString &channel, quint32 channelId, quint8 flags)
{
    // Tail for "you joined": the flags byte, the channel id, and a zero word.
    return channelNotify(YouJoined, channel,
                         FakeByteWriter().u8(flags).u32(channelId).u32(0).data());
}

FakeWorldPacket FakeWorldPackets::youLeft(const QString &channel, quint32 channelId)
{
    // Tail for "you left": the channel id, then a zero byte.
    return channelNotify(YouLeft, channel, FakeByteWriter().u32(channelId).u8(0).data());
}

FakeWorldPacket FakeWorldPackets::playerJoined(const QString &channel, quint64 guid)
{
    return channelNotify(PlayerJoined, channel, FakeByteWriter().u64(guid).data());
}

FakeWorldPacket FakeWorldPackets::playerLeft(const QString &channel, quint64 guid)
{
    return channelNotify(PlayerLeft, channel, FakeByteWriter().u64(guid).data());
}

FakeWorldPacket FakeWorldPackets::notMember(const QString &channel)
{
    // "Not a member" carries the channel name alone, with an empty tail.
    return channelNotify(NotMember, channel);
}
