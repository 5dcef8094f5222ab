/*
 * Declares the build 12340 world sign-in handler, which reports the WOTLK expansion and overrides
 * the base handler's challenge and session slots.
 */
#pragma once

#include "WorldAuthHandler.h"

// World sign-in of build 12340.
class WorldAuthHandler335 : public WorldAuthHandler
{
    Q_OBJECT
public:
    WorldAuthHandler335() = default;
    ~WorldAuthHandler335() override { retireLifeGuard(); }

    Expansion::Addon expansion() const override { return Expansion::WOTLK; }

protected slots:
    void handleAuthChallange(WorldPacket packet) override;
    void sendAuthSession(uint serverseed) override;
};
