#pragma once

#include <QByteArray>

// The keys built into the world header ciphers, 16 bytes each. Read once at start-up from the
// settings (so a server with keys of its own can be reached) into an immutable value that the
// world sockets are given.
class ProtocolSeeds
{
public:
    static constexpr char Seed8606Key[] = "Protocol/Seed8606";
    static constexpr char Seed12340ServerToClientKey[] = "Protocol/Seed12340ServerToClient";
    static constexpr char Seed12340ClientToServerKey[] = "Protocol/Seed12340ClientToServer";
    static constexpr char DefaultSeed8606[] = "5D0E6B2F94C17A3E08B6D5F21C9E4A70";
    static constexpr char DefaultSeed12340ServerToClient[] = "7B41F0D6A2E85C39F1B07D4E6A2C8F05";
    static constexpr char DefaultSeed12340ClientToServer[] = "E9A05D71B3F48C26D0E97A15B4C36F82";

    // The built-in seeds.
    ProtocolSeeds();

    // Reads the three seeds from the program's settings store (Tiralo.conf in the user's
    // configuration folder). A key that is not set gives its built-in seed; a value that is not
    // 32 hexadecimal digits gives a warning and the built-in seed.
    static ProtocolSeeds load();

    QByteArray seed8606() const { return m_seed8606; }
    QByteArray seed12340ServerToClient() const { return m_seed12340ServerToClient; }
    QByteArray seed12340ClientToServer() const { return m_seed12340ClientToServer; }

private:
    QByteArray m_seed8606;
    QByteArray m_seed12340ServerToClient;
    QByteArray m_seed12340ClientToServer;
};
