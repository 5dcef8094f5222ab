#pragma once

#include <QByteArray>

// The 16-byte keys that, with the session key, key the world header ciphers. The client reads
// them from its settings; so does the fake, unless a test hands it others (the independent
// vectors were made with the real game's seeds).
struct FakeSeeds
{
    QByteArray seed8606;
    QByteArray seed12340ServerToClient;
    QByteArray seed12340ClientToServer;

    // The program's built-in seeds.
    static FakeSeeds defaults();
    // Seeds unlike the built-in ones: a fake keyed with them speaks to a client of the built-in
    // seeds in headers it cannot read.
    static FakeSeeds others();
    // The settings "Protocol/Seed8606", "Protocol/Seed12340ServerToClient" and
    // "Protocol/Seed12340ClientToServer" (32 hexadecimal digits each) of the program's user
    // settings; the built-in seed for each one that is missing or not 16 bytes.
    static FakeSeeds fromSettings();
    // From three texts of 32 hexadecimal digits.
    static FakeSeeds fromHex(const QByteArray &seed8606, const QByteArray &serverToClient,
                             const QByteArray &clientToServer);
};
