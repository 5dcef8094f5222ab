/*
 * Declares the build 12340 character list handler, which supplies the per-record parser for this
 * build's record layout.
 */
#pragma once

#include "WorldCharListHandler.h"

// Character list of build 12340.
class WorldCharListHandler335 : public WorldCharListHandler
{
    Q_OBJECT
public:
    WorldCharListHandler335() = default;
    ~WorldCharListHandler335() override { retireLifeGuard(); }

protected:
    bool parseCharacter(WorldPacket &packet) override;
};
