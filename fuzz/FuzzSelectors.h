#pragma once

#include "Opcode.h"

#include <QtGlobal>

// What the record selectors of the packet targets stand for, shared with the seed generator so
// that committed seeds keep meaning what they meant. A selector is taken modulo the count.
namespace FuzzSelectors {

// fuzz_worldlogin: server packets, then the user's choice of a character (the body's first
// byte is the index).
namespace Login {
constexpr quint16 opcodes[] = {
    Opcode::SMSG_AUTH_CHALLENGE,     Opcode::SMSG_AUTH_RESPONSE,
    Opcode::SMSG_CHAR_ENUM,          Opcode::SMSG_NAME_QUERY_RESPONSE,
    Opcode::SMSG_LOGIN_VERIFY_WORLD, Opcode::SMSG_INIT_WORLD_STATES,
    Opcode::SMSG_TIME_SYNC_REQ,      Opcode::SMSG_PONG,
    Opcode::SMSG_NOTIFICATION,
};
constexpr int opcodeCount = int(sizeof(opcodes) / sizeof(opcodes[0]));
enum Action { ChooseCharacter = opcodeCount, Count };
} // namespace Login

// fuzz_worldchat: server packets, then the user's actions.
namespace Chat {
constexpr quint16 opcodes[] = {
    Opcode::SMSG_MESSAGECHAT, Opcode::SMSG_GM_MESSAGECHAT, Opcode::SMSG_CHANNEL_NOTIFY,
    Opcode::SMSG_MOTD,        Opcode::SMSG_SERVER_MESSAGE, Opcode::SMSG_CHAT_PLAYER_NOT_FOUND,
};
constexpr int opcodeCount = int(sizeof(opcodes) / sizeof(opcodes[0]));
enum Action {
    JoinDefaultChannels = opcodeCount, // zone id: the body's first four bytes, little-endian
    JoinChannel, // name: the body as UTF-8
    LeaveChannel, // name: the body as UTF-8
    ChooseCharacter, // race: the body's first byte
    ReadChannelName, // position: the body's first byte
    Count
};
} // namespace Chat

// fuzz_chatthread: the chat packets of fuzz_worldchat, then what happens around them in the
// program: bursts, the chat form listening or not, stops and starts.
namespace ChatThread {
constexpr quint16 opcodes[] = {
    Opcode::SMSG_MESSAGECHAT, Opcode::SMSG_GM_MESSAGECHAT, Opcode::SMSG_CHANNEL_NOTIFY,
    Opcode::SMSG_MOTD,        Opcode::SMSG_SERVER_MESSAGE, Opcode::SMSG_CHAT_PLAYER_NOT_FOUND,
};
constexpr int opcodeCount = int(sizeof(opcodes) / sizeof(opcodes[0]));
enum Action {
    Burst = opcodeCount, // the previous server packet again, the body's first byte + 1 times
    EnableBroadcast, // the chat form listens: what was kept is replayed
    DisableBroadcast, // it no longer does: what follows is kept
    Stop, // the session stops the handlers, whatever is still queued to them
    Start, // both handlers start again
    JoinDefaultChannels, // zone id: the body's first four bytes, little-endian
    ChooseCharacter, // race: the body's first byte
    Count
};
} // namespace ChatThread

// The selector of an opcode in a list, or -1.
template<int N>
constexpr int selectorOf(const quint16 (&opcodes)[N], quint16 opcode)
{
    for (int i = 0; i < N; ++i) {
        if (opcodes[i] == opcode)
            return i;
    }
    return -1;
}

} // namespace FuzzSelectors
