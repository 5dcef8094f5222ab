#pragma once

#include "HandlerNotifier.h"

// Notifier class of the name resolution; it has nothing to show, and no instance is ever made.
class WorldResolveHandlerNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit WorldResolveHandlerNotifier(QObject *parent = nullptr, int role = RoleNotifier);
    ~WorldResolveHandlerNotifier() override;
};
