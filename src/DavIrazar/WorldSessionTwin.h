#pragma once

#include "Player.h"
#include "RealmInfo.h"
#include "SessionTwin.h"

// What the world session's backend and frontends share: the chosen character and the realm
// whose world server the session signs in to.
class WorldSessionTwin : public SessionTwin
{
    Q_OBJECT
public:
    using SessionTwin::SessionTwin;

    Kind twinKind() const override { return KindTwin; }
    // Keeps the shared class abstract.
    virtual void worldSessionMember() = 0;

protected:
    Player m_player;
    RealmInfo m_realm;
};
