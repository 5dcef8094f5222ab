// Server bytes on the world connection: header deciphering for both builds with the header
// cipher on and off, 4- and 5-byte headers, framing however the stream is cut into reads, and
// dispatch by opcode.
//
// Besides the sanitizers, one property is checked: the packets a socket hands on (and whether it
// gives the stream up) do not depend on how the stream was cut into reads.

#include "FuzzEnvironment.h"
#include "Opcode.h"
#include "WorldPacket.h"
#include "WorldSocket243.h"
#include "WorldSocket335.h"
#include "support/OfflineSocket.h"

#include <QVector>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Delivered
{
    quint32 opcode;
    quint32 size;
    QByteArray body;
    bool operator==(const Delivered &other) const
    {
        return opcode == other.opcode && size == other.size && body == other.body;
    }
};

// One socket of the build, its cipher switched on as the world login does it, and what it
// hands on.
struct Connection
{
    std::unique_ptr<WorldSocket> socket;
    QVector<Delivered> delivered;
    int errors = 0;
    bool incomplete = false;

    Connection(bool wotlk, bool cipher)
    {
        if (wotlk)
            socket = std::make_unique<OfflineSocket<WorldSocket335>>(ProtocolSeeds());
        else
            socket = std::make_unique<OfflineSocket<WorldSocket243>>(ProtocolSeeds());
        QObject::connect(socket.get(), &WorldSocket::recvWorldPacket, socket.get(),
                         [this](WorldPacket packet) {
                             delivered.append({packet.opcode(), packet.size(), packet.data()});
                         });
        QObject::connect(socket.get(), &WowSocket::socketError, socket.get(), [this] { ++errors; });
        if (cipher) {
            WorldPacket session(Opcode::CMSG_AUTH_SESSION);
            session << quint32(12340) << quint32(0);
            socket->sendAuthSession(&session, FuzzInput::sessionKey());
        }
    }
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_worldsocket: %s\n", what);
    std::abort();
}

void run(const FuzzInput::Decoded &input)
{
    const bool wotlk = input.flags & 0x02;
    const bool cipher = input.flags & 0x04;
    FuzzLogScope log(input.flags & 0x01);
    Connection cut(wotlk, cipher);
    for (const QByteArray &read : FuzzInput::reads(input.stream, input.split))
        cut.incomplete = cut.socket->feed(read);
    for (const Delivered &packet : qAsConst(cut.delivered)) {
        if (packet.size < 2 || packet.body.size() != qsizetype(packet.size - 2))
            fail("a packet's body does not match its header");
    }
    // A stream in one read has nothing to be compared with.
    if (input.split == 0)
        return;

    Connection whole(wotlk, cipher);
    whole.incomplete = whole.socket->feed(input.stream);
    if (!(cut.delivered == whole.delivered))
        fail("the packets depend on how the stream was cut into reads");
    if (cut.errors != whole.errors || cut.errors > 1)
        fail("the stream errors depend on the reads, or came more than once");
    if (cut.errors == 0 && cut.incomplete != whole.incomplete)
        fail("an incomplete frame depends on the reads");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

// Flags: bit 0 builds every log line, bit 1 speaks build 12340 (else 8606), bit 2 switches the
// header cipher on before the first server byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    run(FuzzInput::decode(data, size));
    FuzzEnvironment::drainPostedEvents();
    return 0;
}
