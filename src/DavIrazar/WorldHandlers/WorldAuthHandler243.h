/*
 * Declares the build 8606 world sign-in handler, which reports the BC expansion and overrides the
 * base handler's challenge and session slots.
 */
#pragma once

#include "WorldAuthHandler.h"

// World sign-in of build 8606.
class WorldAuthHandler243 : public WorldAuthHandler
{
    Q_OBJECT
public:
    WorldAuthHandler243() = default;
    ~WorldAuthHandler243() override { retireLifeGuard(); }

    Expansion::Addon expansion() const override { return Expansion::BC; }

protected slots:
    void handleAuthChallange(WorldPacket packet) override;
    void sendAuthSession(uint serverseed) override;
};
