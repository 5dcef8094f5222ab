// Server packets of the chat, for both builds and both locales of the game data: chat messages
// and GM chat messages of every type (channel messages included, which the chat handler hands to
// the channel handler), channel notices, the message of the day, server messages and unknown
// whisper recipients; plus what the user does meanwhile (joining the zone's default channels,
// joining and leaving by name, choosing a character, reading a channel by its number). Each
// packet goes through a world socket's framing and dispatch to the production chat and channel
// handlers, started in this thread and wired to each other as the world session wires them, and
// broadcasting as they do once the chat form listens (where a session spends nearly all of its
// time). Keeping lines for a form that does not listen yet, and their replay, is the chatthread
// target's road: here the history would only copy every line once more.
// Sender names come from a pre-filled name cache, and a miss is answered at once.
//
// Besides the sanitizers, checked: every posted line holds no markup but the font elements of
// the conversion, whatever the server sent, and carries a display type that exists.

#include "ChatChannelsHandler.h"
#include "FuzzEnvironment.h"
#include "FuzzSelectors.h"
#include "Opcode.h"
#include "Player.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldChatHandler.h"
#include "WorldConnectionRig.h"
#include "WorldSocket.h"

#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace FuzzSelectors::Chat;

[[noreturn]] void fail(const char *what, const QString &text = QString())
{
    std::fprintf(stderr, "fuzz_worldchat: %s %s\n", what, qPrintable(text));
    std::abort();
}

void checkLine(int msgType, const QString &text)
{
    if (msgType < WorldChatHandler::Unknown || msgType > WorldChatHandler::System)
        fail("a line of no display type");
    if (!FuzzChat::onlyFontMarkup(text))
        fail("markup of the server's in a posted line:", text);
}

quint32 u32At(const QByteArray &body)
{
    QByteArray bytes = body.left(4);
    bytes.append(4 - bytes.size(), '\0');
    return qFromLittleEndian<quint32>(bytes.constData());
}

// The chat thread's two handlers, here in this thread.
struct ChatHandlers
{
    WorldChatHandler chat;
    ChatChannelsHandler channels;
    QObject watcher;

    explicit ChatHandlers(WorldSocket *socket)
    {
        for (HandlerOrNotifier *handler : {static_cast<HandlerOrNotifier *>(&chat),
                                           static_cast<HandlerOrNotifier *>(&channels)}) {
            handler->setServerData(sharedServerData());
            handler->setSocket<WorldSocket>(socket);
        }
        channels.takeChannelMessagesFrom(&chat);
        QObject::connect(
            &chat, &WorldChatHandlerNotifier::messagePosted, &watcher,
            [](int type, const QString &, const QString &text) { checkLine(type, text); });
        QObject::connect(&channels, &ChatChannelsHandlerNotifier::messagePosted, &watcher,
                         [](int type, const QString &, const QString &text, const QString &) {
                             checkLine(type, text);
                         });
        chat.startHandle();
        channels.startHandle();
        chat.enableBroadcast();
        channels.enableBroadcast();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    FuzzChat::nameResolver();
    return 0;
}

// Flags: bit 0 builds every log line, bit 1 speaks build 12340 (else 8606), bit 2 reads the
// Russian game data (else English).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput::Records input = FuzzInput::decodeRecords(data, size);
    const bool wotlk = input.flags & 0x02;
    if (!FuzzChat::prepareInput(input.flags))
        fail("no game data");
    {
        FuzzLogScope log(input.flags & 0x01);
        WorldConnectionRig rig(wotlk);
        ChatHandlers handlers(rig.socket());
        for (const FuzzInput::Record &record : input.records) {
            const int selector = record.selector % Count;
            const uint firstByte = record.body.isEmpty() ? 0u : uint(quint8(record.body.at(0)));
            switch (selector) {
            case JoinDefaultChannels:
                handlers.channels.joinToDefaultChannels(u32At(record.body));
                break;
            case JoinChannel:
                handlers.channels.sendJoinChannelLater(QString::fromUtf8(record.body));
                break;
            case LeaveChannel:
                handlers.channels.sendLeaveChannelLater(QString::fromUtf8(record.body));
                break;
            case ChooseCharacter:
                handlers.chat.setPlayer(
                    Player(0x1234, QStringLiteral("Tiralo"), 70, quint8(firstByte), 8, 0));
                break;
            case ReadChannelName:
                handlers.channels.joinedChannelNameByIndex(int(firstByte));
                break;
            default:
                rig.feed(opcodes[selector], record.body);
                break;
            }
            FuzzEnvironment::drainPostedEvents();
        }
    }
    FuzzEnvironment::drainPostedEvents();
    FuzzChat::finishInput();
    return 0;
}
