/*
 * Name resolution for build 8606; only the decoding of the reply is specific to this class.
 */
#pragma once

#include "WorldResolveHandler.h"

// Name resolution of build 8606.
class WorldResolveHandler243 : public WorldResolveHandler
{
    Q_OBJECT
public:
    WorldResolveHandler243() = default;
    // Each level of the hierarchy calls retireLifeGuard in its own destructor.
    ~WorldResolveHandler243() override { retireLifeGuard(); }

protected slots:
    void handleNameQueryResponse(WorldPacket packet) override;
};
