/*
 * Name resolution for build 12340: the shared handler with this build's reply decoding.
 */
#pragma once

#include "WorldResolveHandler.h"

// Name resolution of build 12340.
class WorldResolveHandler335 : public WorldResolveHandler
{
    Q_OBJECT
public:
    WorldResolveHandler335() = default;
    ~WorldResolveHandler335() override { retireLifeGuard(); }

protected slots:
    void handleNameQueryResponse(WorldPacket packet) override;
};
