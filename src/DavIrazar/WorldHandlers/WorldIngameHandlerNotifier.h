#pragma once

#include "HandlerNotifier.h"
#include "Player.h"

// The chat screen's view of the character in the world: the login confirmation and the
// server's notifications.
class WorldIngameHandlerNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit WorldIngameHandlerNotifier(QObject *parent = nullptr, int role = RoleNotifier);
    ~WorldIngameHandlerNotifier() override;

signals:
    void notificationReceived(QString msg);
    void loginSuccessfull(Player player);
};
