/*
 * Declares the build 8606 character list handler, which supplies the per-record parser for this
 * build's record layout.
 */
#pragma once

#include "WorldCharListHandler.h"

// Character list of build 8606.
class WorldCharListHandler243 : public WorldCharListHandler
{
    Q_OBJECT
public:
    WorldCharListHandler243() = default;
    ~WorldCharListHandler243() override { retireLifeGuard(); }

protected:
    bool parseCharacter(WorldPacket &packet) override;
};
