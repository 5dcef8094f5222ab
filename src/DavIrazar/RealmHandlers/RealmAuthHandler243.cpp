/*
 * Supplies Expansion::BC, whose value the logon challenge sends as build.
 */
#include "RealmAuthHandler243.h"

#include "Expansion.h"

Expansion::Addon RealmAuthHandler243::expansion() const
{
    return Expansion::BC;
}
