#pragma once

#include "RealmAuthHandler.h"

// The realm login of build 8606.
class RealmAuthHandler243 : public RealmAuthHandler
{
    Q_OBJECT
public:
    ~RealmAuthHandler243() override { retireLifeGuard(); }
    Expansion::Addon expansion() const override;
};
