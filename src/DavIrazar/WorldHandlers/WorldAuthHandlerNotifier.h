#pragma once

#include "HandlerNotifier.h"

#include <QMetaType>

// The result byte of SMSG_AUTH_RESPONSE, taken as it comes: any of the 256 values may arrive.
enum ResponseCodes : quint32 {};
Q_DECLARE_METATYPE(ResponseCodes)

// The sign-in screen's view of the world sign-in: one general and one specific verdict.
class WorldAuthHandlerNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit WorldAuthHandlerNotifier(QObject *parent = nullptr, int role = RoleNotifier);
    ~WorldAuthHandlerNotifier() override;

signals:
    void authSuccessfull();
    // Always first on a refusal; exactly one specific signal follows.
    void authFailed(ResponseCodes code);
    void authFailedCredentialsIncorrect();
    void authFailedBanned();
    void authFailedAlreadyLogged();
    void authFailedServerFull();
    void authFailedVersionInvalid();
    void authFailedUnknownError();
};
