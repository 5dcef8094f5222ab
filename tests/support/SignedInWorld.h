#pragma once

#include "FakeWorldServer.h"

#include <QByteArray>

#include <memory>

class WorldSocket;

// A fake world server of one build and a client world socket signed in to it with the client's
// own session codec, so the stream is enciphered as in a real stay. For tests of handlers that
// speak after the sign-in. The socket lives in the creating thread; let its event loop run.
class SignedInWorld
{
public:
    static const QByteArray account;

    explicit SignedInWorld(int build);
    ~SignedInWorld();
    SignedInWorld(const SignedInWorld &) = delete;
    SignedInWorld &operator=(const SignedInWorld &) = delete;

    // Connects, answers the challenge and waits for result 12. False (with a test warning) on
    // any other outcome.
    bool signIn();

    int build() const { return m_build; }
    FakeWorldServer &fake() { return m_fake; }
    WorldSocket *socket() const { return m_socket.get(); }

    // The 40-byte key the fake knows for the account.
    static QByteArray sessionKey();

private:
    const int m_build;
    FakeWorldServer m_fake;
    std::unique_ptr<WorldSocket> m_socket;
};
