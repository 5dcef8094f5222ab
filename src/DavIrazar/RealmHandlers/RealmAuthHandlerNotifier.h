#pragma once

#include "HandlerNotifier.h"
#include "RealmAuthTypes.h"

// The realm login's face for the user interface: the result signals of the realm login, which an
// attached notifier re-emits in its own thread.
class RealmAuthHandlerNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit RealmAuthHandlerNotifier(QObject *parent = nullptr, int role = RoleNotifier);
    ~RealmAuthHandlerNotifier() override;

signals:
    void authSuccessfull();
    // Any failure, always before the specific signal below.
    void authFailed(AuthResult result);
    void authFailedCredentialsIncorrect();
    void authFailedBanned();
    void authFailedAlreadyLogged();
    void authFailedServerFull();
    void authFailedVersionInvalid();
    void authFailedUnknownError();
};
