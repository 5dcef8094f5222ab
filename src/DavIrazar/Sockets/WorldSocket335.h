#pragma once

#include "ProtocolSeeds.h"
#include "WorldSocket.h"

#include <optional>

// World socket of build 12340: 4- or 5-byte server headers (the first byte tells which), RC4
// header ciphers.
class WorldSocket335 : public WorldSocket
{
    Q_OBJECT
public:
    explicit WorldSocket335(const ProtocolSeeds &seeds);
    ~WorldSocket335() override;

    int build() const override { return 12340; }

protected:
    HeaderRead readHeader(Header &header) override;
    bool writeHeader(WorldPacket *packet) override;

private:
    // The first byte of a long header, already deciphered, while its other four are awaited.
    std::optional<quint8> m_heldFirstByte;
};
