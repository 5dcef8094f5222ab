#pragma once

#include "RealmAuthHandler.h"

// The realm login of build 12340.
class RealmAuthHandler335 : public RealmAuthHandler
{
    Q_OBJECT
public:
    ~RealmAuthHandler335() override { retireLifeGuard(); }
    Expansion::Addon expansion() const override;
};
