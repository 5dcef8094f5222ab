#pragma once

#include "WorldResolveHandler.h"

// Name resolution of build 12340.
class WorldResolveHandler335 : public WorldResolveHandler
{
    Q_OBJECT
public:
    WorldResolveHandler335() = default;

protected slots:
    void handleNameQueryResponse(WorldPacket packet) override;
};
