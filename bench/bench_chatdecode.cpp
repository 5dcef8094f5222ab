// Received chat in the chat thread: decoding a chat packet, naming its sender from the name
// cache, escaping the text and converting its markup, per line over lines as players write them
// (item links, colours, Cyrillic, plain talk), against copying the same texts. With the console
// client's logging, in one thread, and without the screen that would take the lines.

#include "Opcode.h"
#include "ProtocolSeeds.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldChatHandler.h"
#include "WorldSocket335.h"
#include "support/FakeWorldPackets.h"
#include "support/OfflineSocket.h"
#include "support/StandInNameResolver.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const quint64 kSender = 0x1234;

struct Line
{
    quint8 type;
    const char *text;
};

// What a city's chat looks like: trade with item links, coloured links, quest and spell links,
// Russian and English talk, a few plain short lines.
const Line kCorpus[] = {
    {1,
     "WTS |cffa335ee|Hitem:19019:0:0:0:0:0:0:0|h[Thunderfury, Blessed Blade of the "
     "Windseeker]|h|r pst"},
    {1, "anyone up for heroics?"},
    {6, "LF2M |cffffff00|Hquest:11184:70|h[Magtheridon's Lair]|h|r need tank and heals"},
    {4, "Продам |cff0070dd|Hitem:6948:0:0:0:0:0:0:0|h[Камень возвращения]|h|r за 5з, пишите"},
    {2, "pull in 3"},
    {7, "can you make me |cff71d5ff|Hspell:28027:0|h[Prismatic Sphere]|h|r? mats on me"},
    {1, "Всем привет! Кто идёт в Каражан сегодня вечером?"},
    {4,
     "|cff1eff00|Hitem:2589:0:0:0:0:0:0:0|h[Linen Cloth]|h|r x20 and "
     "|cff1eff00|Hitem:2592:0:0:0:0:0:0:0|h[Wool Cloth]|h|r x40 <cheap>"},
    {6,
     "WTB |cff0070dd|Hitem:32837:0:0:0:0:0:0:0|h[Warglaive of Azzinoth]|h|r & "
     "|cffa335ee|Hitem:32838:0:0:0:0:0:0:0|h[Warglaive of Azzinoth]|h|r"},
    {2, "ok"},
    {1, "|cffff0000Внимание:|r рейд начинается через 10 минут, не опаздывайте"},
    {7, "thx for the run, see you tomorrow"},
};
constexpr int kLines = int(sizeof(kCorpus) / sizeof(kCorpus[0]));

QList<WorldPacket> corpusPackets()
{
    QList<WorldPacket> packets;
    for (const Line &line : kCorpus) {
        FakeChatMessage message;
        message.type = line.type;
        message.language = 7;
        message.sender = kSender;
        message.text = QString::fromUtf8(line.text);
        const FakeWorldPacket fake = FakeWorldPackets::messageChat(message);
        WorldPacket packet(fake.opcode);
        packet.setSize(quint32(fake.body.size() + 2));
        packet.buffer() = fake.body;
        packets.append(packet);
    }
    return packets;
}

void chatDecode(benchmark::State &state)
{
    StandInNameResolver::prefill(sharedServerData(), {{kSender, QStringLiteral("Tiralo")}});
    OfflineSocket<WorldSocket335> socket{ProtocolSeeds()};
    WorldChatHandler handler;
    handler.setServerData(sharedServerData());
    handler.setSocket<WorldSocket>(&socket);
    handler.startHandle();
    // As once the chat screen listens: lines go out at once, no history is kept.
    handler.enableBroadcast();
    qint64 characters = 0;
    QObject counter;
    QObject::connect(
        &handler, &WorldChatHandlerNotifier::messagePosted, &counter,
        [&characters](int, const QString &, const QString &text) { characters += text.size(); });

    const QList<WorldPacket> packets = corpusPackets();
    for (auto _ : state) {
        // As the socket hands a packet to the chat thread: one signal per packet.
        for (const WorldPacket &packet : packets)
            emit socket.recvMessageChat(packet);
    }
    benchmark::DoNotOptimize(characters);
    if (characters == 0)
        state.SkipWithError("nothing was posted");
    state.SetItemsProcessed(state.iterations() * kLines);
}

void copyText(benchmark::State &state)
{
    QStringList texts;
    for (const Line &line : kCorpus)
        texts.append(QString::fromUtf8(line.text));
    qint64 characters = 0;
    for (auto _ : state) {
        for (const QString &text : qAsConst(texts)) {
            const QString copy(text.constData(), text.size());
            characters += copy.size();
            benchmark::DoNotOptimize(copy.constData());
        }
    }
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

BENCHMARK(copyText)->Name("CopyText/ChatLines");
BENCHMARK(chatDecode)->Name("ChatDecode/ChatLines");
