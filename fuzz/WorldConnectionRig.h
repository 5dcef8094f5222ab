#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class FakeHeaderCipher;
class WorldSocket;

// One world socket of a build whose transport never starts, fed server packets the way the TCP
// thread feeds it, so that its dispatch drives whatever handlers a target wires to it in the
// calling thread. Once the socket has switched its header cipher on (the sign-in's session
// packet), the server's headers are enciphered as a server would encipher them.
class WorldConnectionRig
{
public:
    explicit WorldConnectionRig(bool wotlk);
    ~WorldConnectionRig();
    WorldConnectionRig(const WorldConnectionRig &) = delete;
    WorldConnectionRig &operator=(const WorldConnectionRig &) = delete;

    WorldSocket *socket() const { return m_socket.get(); }
    int build() const { return m_build; }

    // One server packet; bodies above 0x7FFD bytes are cut to fit a 4-byte header. False once
    // the socket has given the stream up.
    bool feed(quint16 opcode, QByteArray body);

private:
    int m_build;
    std::unique_ptr<WorldSocket> m_socket;
    std::unique_ptr<FakeHeaderCipher> m_serverCipher;
    bool m_broken = false;
};
