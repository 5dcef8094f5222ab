// Server packets of the world sign-in and of the presence in the world, for both builds: the
// auth challenge and response, the character list, name query replies, login verification,
// world states, time synchronisation, pong and notifications, plus the user's choice of a
// character. Each goes through a world socket's framing and dispatch to the production handlers
// (sign-in, character list, name resolution, in-game) started on that socket in this thread.
//
// Besides the sanitizers, checked: a resolved name is the placeholder or 2 to 16 characters
// long, and a character list holds only characters the reply really carried (at most its
// count).

#include "FuzzEnvironment.h"
#include "FuzzSelectors.h"
#include "Opcode.h"
#include "Player.h"
#include "RealmInfo.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldAuthHandler243.h"
#include "WorldAuthHandler335.h"
#include "WorldCharListHandler243.h"
#include "WorldCharListHandler335.h"
#include "WorldConnectionRig.h"
#include "WorldIngameHandler.h"
#include "WorldResolveHandler243.h"
#include "WorldResolveHandler335.h"
#include "WorldSocket.h"

#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace FuzzSelectors::Login;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_worldlogin: %s\n", what);
    std::abort();
}

template<class Handler>
std::unique_ptr<Handler> makeHandler(WorldSocket *socket)
{
    auto handler = std::make_unique<Handler>();
    handler->setServerData(sharedServerData());
    handler->template setSocket<WorldSocket>(socket);
    return handler;
}

// The handlers of one connection, started as the world session would have started them by the
// time the packets arrive, all in this thread.
struct SignedInHandlers
{
    std::unique_ptr<WorldAuthHandler> auth;
    std::unique_ptr<WorldCharListHandler> charList;
    std::unique_ptr<WorldResolveHandler> resolve;
    std::unique_ptr<WorldIngameHandler> ingame;
    QObject watcher;

    explicit SignedInHandlers(WorldConnectionRig &rig)
    {
        WorldSocket *socket = rig.socket();
        if (rig.build() == 12340) {
            auth = makeHandler<WorldAuthHandler335>(socket);
            charList = makeHandler<WorldCharListHandler335>(socket);
            resolve = makeHandler<WorldResolveHandler335>(socket);
        } else {
            auth = makeHandler<WorldAuthHandler243>(socket);
            charList = makeHandler<WorldCharListHandler243>(socket);
            resolve = makeHandler<WorldResolveHandler243>(socket);
        }
        ingame = makeHandler<WorldIngameHandler>(socket);
        ingame->setClock([] { return quint32(36000000); });

        auth->setAccount(QStringLiteral("fuzz"));
        auth->setRealm(
            RealmInfo(QStringLiteral("Fuzz"), QStringLiteral("127.0.0.1:8085"), 0, 3, 0, 1));
        auth->setSessionKey(FuzzInput::sessionKey());

        QObject::connect(resolve.get(), &WorldResolveHandler::playerNameQueryResolved, &watcher,
                         [](qulonglong, const QString &name) {
                             if (name != QLatin1String("?????")
                                 && (name.size() < 2 || name.size() > 16))
                                 fail("a name outside 2 to 16 characters was resolved");
                         });
        QObject::connect(charList.get(), &WorldCharListHandler::charEnumSuccess, &watcher,
                         [](const QList<Player> &characters) {
                             if (characters.isEmpty() || characters.size() > 255)
                                 fail("a character list that no reply can carry");
                         });
        // The world session's wiring: the chosen character is the one that enters the world.
        QObject::connect(charList.get(), &WorldCharListHandler::charChoosed, ingame.get(),
                         &WorldIngameHandler::setPlayer);

        ingame->setPlayer(Player(0x1234, QStringLiteral("Fuzz"), 70, 10, 8, 0));
        auth->startHandle();
        charList->startHandle();
        resolve->startHandle();
        ingame->startHandle();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    // The name cache lives there: resolved names are queued to it.
    networkThread()->start(QThread::LowPriority);
    return 0;
}

// Flags: bit 0 builds every log line, bit 1 speaks build 12340 (else 8606).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput::Records input = FuzzInput::decodeRecords(data, size);
    // Names of an earlier input must not answer this one's queries.
    sharedServerData()->clearCache();
    {
        FuzzLogScope log(input.flags & 0x01);
        WorldConnectionRig rig(input.flags & 0x02);
        SignedInHandlers handlers(rig);
        for (const FuzzInput::Record &record : input.records) {
            const int selector = record.selector % Count;
            if (selector == ChooseCharacter) {
                handlers.charList->chooseCharacterLater(
                    record.body.isEmpty() ? 0u : uint(quint8(record.body.at(0))));
            } else if (!rig.feed(opcodes[selector], record.body)) {
                break;
            }
            FuzzEnvironment::drainPostedEvents();
        }
    }
    // What was queued to the name cache's thread is delivered (and freed) within the input, and
    // what it left in the cache too (libFuzzer runs an input that leaves more blocks than it
    // found again, and then checks the whole process for leaks).
    FuzzEnvironment::flushThread(sharedServerData());
    sharedServerData()->clearCache();
    FuzzEnvironment::drainPostedEvents();
    return 0;
}
