/*
 * Supplies Expansion::WOTLK, whose value the logon challenge sends as build.
 */
#include "RealmAuthHandler335.h"

#include "Expansion.h"

Expansion::Addon RealmAuthHandler335::expansion() const
{
    return Expansion::WOTLK;
}
