// Server bytes on the realm connection: the realm socket's framing, with the realm login and
// the realm list handlers listening behind it as the realm session wires them.

#include "FuzzEnvironment.h"
#include "RealmAuthHandler243.h"
#include "RealmAuthHandler335.h"
#include "RealmRealmlistHandler.h"
#include "RealmSocket.h"
#include "support/OfflineSocket.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

// Flags: bit 0 builds every log line, bit 1 speaks build 12340 (else 8606), bits 4-7 the realm
// index chosen once the bytes are in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput::Decoded input = FuzzInput::decode(data, size);
    {
        FuzzLogScope log(input.flags & 0x01);
        OfflineSocket<RealmSocket> socket;
        std::unique_ptr<RealmAuthHandler> auth;
        if (input.flags & 0x02)
            auth = std::make_unique<RealmAuthHandler335>();
        else
            auth = std::make_unique<RealmAuthHandler243>();
        RealmRealmlistHandler realmlist;
        auth->setSocket<RealmSocket>(&socket);
        realmlist.setSocket<RealmSocket>(&socket);
        auth->setAccount(QStringLiteral("test"));
        auth->setPassword(QStringLiteral("test"));
        auth->setRealmlist(QStringLiteral("127.0.0.1"));

        // The login starts and its challenge goes out once the connection is up. The realm list
        // handler is started too, so its reader sees server bytes even though no proof can pass.
        auth->startHandle();
        emit socket.connected();
        realmlist.startHandle();

        for (const QByteArray &read : FuzzInput::reads(input.stream, input.split))
            socket.feed(read);
        realmlist.chooseRealm(input.flags >> 4);
    }
    FuzzEnvironment::drainPostedEvents();
    return 0;
}
