#pragma once

#include "ProtocolSeeds.h"
#include "WorldSocket.h"

// World socket of build 8606: 4-byte server headers, the rolling header cipher.
class WorldSocket243 : public WorldSocket
{
    Q_OBJECT
public:
    explicit WorldSocket243(const ProtocolSeeds &seeds);
    ~WorldSocket243() override;

    int build() const override { return 8606; }

protected:
    HeaderRead readHeader(Header &header) override;
    bool writeHeader(WorldPacket *packet) override;
};
