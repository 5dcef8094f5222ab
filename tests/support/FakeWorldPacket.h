#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

// Opcodes the fake world server speaks (numbering of build 12340, used on the wire by both
// builds); kept apart from the client's own table on purpose.
namespace FakeOpcode {
enum : quint16 {
    CMSG_CHAR_ENUM = 55,
    SMSG_CHAR_ENUM = 59,
    CMSG_PLAYER_LOGIN = 61,
    CMSG_NAME_QUERY = 80,
    SMSG_NAME_QUERY_RESPONSE = 81,
    CMSG_MESSAGECHAT = 149,
    SMSG_MESSAGECHAT = 150,
    CMSG_JOIN_CHANNEL = 151,
    CMSG_LEAVE_CHANNEL = 152,
    SMSG_CHANNEL_NOTIFY = 153,
    SMSG_NOTIFICATION = 459,
    CMSG_PING = 476,
    SMSG_PONG = 477,
    SMSG_AUTH_CHALLENGE = 492,
    CMSG_AUTH_SESSION = 493,
    SMSG_AUTH_RESPONSE = 494,
    CMSG_ZONEUPDATE = 500,
    SMSG_LOGIN_VERIFY_WORLD = 566,
    SMSG_SERVER_MESSAGE = 657,
    SMSG_CHAT_PLAYER_NOT_FOUND = 681,
    SMSG_INIT_WORLD_STATES = 706,
    SMSG_MOTD = 829,
    SMSG_TIME_SYNC_REQ = 912,
    CMSG_TIME_SYNC_RESP = 913,
    SMSG_GM_MESSAGECHAT = 947,
};
} // namespace FakeOpcode

// One world packet: an opcode and its body. Packets the fake received also carry their header
// as it came off the wire and what it said once deciphered.
struct FakeWorldPacket
{
    // How the fake writes a 12340 server header: the 5-byte form when the size needs it (as
    // real servers do), always, or never (the size then loses its high bits). 8606 headers are
    // always 4 bytes.
    enum HeaderForm { AutoHeader, LargeHeader, SmallHeader };

    quint16 opcode = 0;
    QByteArray body;
    HeaderForm headerForm = AutoHeader;

    // Received packets only.
    int connection = 0; // index of the connection, from 1
    quint16 sizeField = 0; // the header's size field (body + 4 when the client is right)
    quint16 headerTail = 0; // the two bytes after the opcode (zero when the client is right)
    QByteArray wireHeader; // the 6 header bytes as received (enciphered once the cipher is on)
    bool enciphered = false; // whether the fake deciphered the header

    FakeWorldPacket() = default;
    FakeWorldPacket(quint16 op, const QByteArray &bytes, HeaderForm form = AutoHeader)
        : opcode(op)
        , body(bytes)
        , headerForm(form)
    { }
};
Q_DECLARE_METATYPE(FakeWorldPacket)
