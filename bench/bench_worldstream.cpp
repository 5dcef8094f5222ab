// The world stream in memory, with the header cipher on as after the world login: framing,
// header deciphering and dispatch per packet, for chat-sized and 4 KB packets, and the skipping
// of packets nobody listens to, each against copying the same bytes.

#include "Opcode.h"
#include "WorldSocket243.h"
#include "WorldSocket335.h"
#include "support/FakeHeaderCipher.h"
#include "support/FakeWorldPackets.h"
#include "support/OfflineSocket.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The same 40-byte key is given to the server-side cipher in serverStream and to the socket in
// Listening; if the two differ, the headers will not decipher.
const QByteArray kSessionKey(40, '\x5C');

enum class Load { Chat, Packet4K, Unsupported };

constexpr int packetsPerIteration(Load load)
{
    // A 4 KB load uses 256 packets, about 1 MB per iteration (256 × 4,100 bytes). The others use
    // 4,000 packets.
    return load == Load::Packet4K ? 256 : 4000;
}

FakeWorldPacket packetFor(Load load, int index)
{
    switch (load) {
    case Load::Chat: {
        FakeChatMessage say;
        say.type = 1;
        say.sender = 0x1234;
        say.text = QStringLiteral("WTS |cffa335ee|Hitem:19019:0:0:0|h[Thunderfury]|h|r pst");
        return FakeWorldPackets::messageChat(say);
    }
    case Load::Packet4K:
        return {Opcode::SMSG_MESSAGECHAT, QByteArray(4096, 'k')};
    // For example, index 5 gives opcode SMSG_UPDATE_OBJECT + 2 with a 45-byte body. Bodies range
    // from 40 to 199 bytes.
    case Load::Unsupported:
        // What a busy city sends most: object updates and movement of sizes that vary.
        return {quint16(Opcode::SMSG_UPDATE_OBJECT + index % 3), QByteArray(40 + index % 160, 'u')};
    }
    return {};
}

// The server's bytes for one iteration, headers enciphered from the start of the keystream.
QByteArray serverStream(int build, Load load)
{
    auto cipher = FakeHeaderCipher::create(build, kSessionKey, FakeSeeds::defaults(),
                                           FakeHeaderCipher::ServerSide);
    QByteArray stream;
    for (int i = 0; i < packetsPerIteration(load); ++i) {
        const FakeWorldPacket packet = packetFor(load, i);
        // The size counts the body plus the two opcode bytes. A 4,096-byte body gives 4,098 =
        // 0x1002, written big-endian as 0x10 0x02, while the opcode follows little-endian.
        const quint32 size = quint32(packet.body.size() + 2);
        QByteArray header;
        header += char(size >> 8);
        header += char(size & 0xFF);
        header += char(packet.opcode & 0xFF);
        header += char(packet.opcode >> 8);
        // Only the four header bytes are enciphered; the body is left as it is.
        if (cipher)
            cipher->encrypt(header.data(), int(header.size()));
        // The keystream runs on from one header to the next. The stream therefore deciphers only
        // when read from its first byte by a socket whose cipher has just started.
        stream += header + packet.body;
    }
    return stream;
}

// A socket as the world login leaves it: cipher on, a handler listening for chat.
struct Listening
{
    std::unique_ptr<WorldSocket> socket;
    QObject handler;
    qint64 received = 0;

    explicit Listening(int build)
    {
        // Build 8606 gets WorldSocket243; any other build gets WorldSocket335.
        if (build == 8606)
            socket = std::make_unique<OfflineSocket<WorldSocket243>>(ProtocolSeeds());
        else
            socket = std::make_unique<OfflineSocket<WorldSocket335>>(ProtocolSeeds());
        // Only chat is connected, so received grows by each chat body's size. Other opcodes find
        // no listener.
        QObject::connect(socket.get(), &WorldSocket::recvMessageChat, &handler,
                         [this](WorldPacket packet) { received += packet.data().size(); });
        WorldPacket session(Opcode::CMSG_AUTH_SESSION);
        session << quint32(build);
        // Sending the auth session with kSessionKey is the step that turns the socket's cipher on,
        // keyed as in serverStream.
        socket->sendAuthSession(&session, kSessionKey);
    }
};

void worldStream(benchmark::State &state, int build, Load load)
{
    const QByteArray stream = serverStream(build, load);
    if (stream.isEmpty()) {
        state.SkipWithError("no header cipher");
        return;
    }
    for (auto _ : state) {
        // A fresh socket is built for each iteration so its cipher starts at the stream's first
        // header. Building and destroying it is kept out of the timing, so only feed is measured.
        state.PauseTiming();
        auto listening = std::make_unique<Listening>(build);
        state.ResumeTiming();
        listening->socket->feed(stream);
        benchmark::DoNotOptimize(listening->received);
        state.PauseTiming();
        listening.reset();
        state.ResumeTiming();
    }
    // Items are packets, such as 4,000 per iteration for chat. Bytes include the four-byte
    // headers.
    state.SetItemsProcessed(state.iterations() * packetsPerIteration(load));
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void copyBytes(benchmark::State &state, Load load)
{
    // The cipher does not change any length, so the 12340 stream is as long as either build's.
    const QByteArray stream = serverStream(12340, load);
    std::vector<char> target(size_t(stream.size()));
    for (auto _ : state) {
        std::memcpy(target.data(), stream.constData(), target.size());
        // Without these two calls, the copy into a buffer that is never read could be dropped.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * packetsPerIteration(load));
    state.SetBytesProcessed(state.iterations() * stream.size());
}

} // namespace

// Each load's plain copy is registered before the two builds' streams, so the results are read
// side by side.
BENCHMARK_CAPTURE(copyBytes, Chat, Load::Chat)->Name("CopyBytes/Chat");
BENCHMARK_CAPTURE(worldStream, Chat243, 8606, Load::Chat)->Name("WorldStream243/Chat");
BENCHMARK_CAPTURE(worldStream, Chat335, 12340, Load::Chat)->Name("WorldStream335/Chat");
BENCHMARK_CAPTURE(copyBytes, Packet4K, Load::Packet4K)->Name("CopyBytes/Packet4K");
BENCHMARK_CAPTURE(worldStream, Packet4K243, 8606, Load::Packet4K)->Name("WorldStream243/Packet4K");
BENCHMARK_CAPTURE(worldStream, Packet4K335, 12340, Load::Packet4K)->Name("WorldStream335/Packet4K");
BENCHMARK_CAPTURE(copyBytes, Unsupported, Load::Unsupported)->Name("CopyBytes/Unsupported");
BENCHMARK_CAPTURE(worldStream, Skip243, 8606, Load::Unsupported)
    ->Name("WorldStream243/SkipUnsupported");
BENCHMARK_CAPTURE(worldStream, Skip335, 12340, Load::Unsupported)
    ->Name("WorldStream335/SkipUnsupported");
