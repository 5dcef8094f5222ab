#pragma once

#include "Expansion.h"
#include "SessionTwin.h"

#include <QString>

// What the game session's backend and frontends share: the account, the password and the
// protocol build of the sign-in.
class GameSessionTwin : public SessionTwin
{
    Q_OBJECT
public:
    using SessionTwin::SessionTwin;

    Kind twinKind() const override { return KindTwin; }
    // Keeps the shared class abstract.
    virtual void gameSessionMember() = 0;

protected:
    int m_expansion = Expansion::UNKNOWN;
    QString m_account;
    QString m_password;
};
