/*
 * Defines the fixed lookup tables that the header declares, filled once during static
 * initialisation.
 */
#include "WowTypes.h"

namespace Wow {

// Each race's id repeats its key. Goblin is the only race with the Neutral faction.
const QMap<quint32, RaceInfo> races = {
    {1, {1, Alliance, QStringLiteral("Human")}},     {2, {2, Horde, QStringLiteral("Orc")}},
    {3, {3, Alliance, QStringLiteral("Dwarf")}},     {4, {4, Alliance, QStringLiteral("NightElf")}},
    {5, {5, Horde, QStringLiteral("Undead")}},       {6, {6, Horde, QStringLiteral("Tauren")}},
    {7, {7, Alliance, QStringLiteral("Gnome")}},     {8, {8, Horde, QStringLiteral("Troll")}},
    {9, {9, Neutral, QStringLiteral("Goblin")}},     {10, {10, Horde, QStringLiteral("BloodElf")}},
    {11, {11, Alliance, QStringLiteral("Draenei")}},
};

// Class id 10 has no entry, so QMap::value(10) returns an empty string instead of a name.
const QMap<quint32, QString> classNames = {
    {1, QStringLiteral("Warrior")}, {2, QStringLiteral("Paladin")},
    {3, QStringLiteral("Hunter")},  {4, QStringLiteral("Rogue")},
    {5, QStringLiteral("Priest")},  {6, QStringLiteral("DeathKnight")},
    {7, QStringLiteral("Shaman")},  {8, QStringLiteral("Mage")},
    {9, QStringLiteral("Warlock")}, {11, QStringLiteral("Druid")},
};

// Gender 2 has an explicit "None" entry rather than being left out.
const QMap<quint32, QString> genderNames = {
    {0, QStringLiteral("Male")},
    {1, QStringLiteral("Female")},
    {2, QStringLiteral("None")},
};

// A zone that is not listed has no locale. Zone 12 is the only ru_RU entry, and every other listed
// zone maps to en_US.
const QMap<RealmZone, QString> realmZoneLocales = {
    {2, QStringLiteral("en_US")},  {3, QStringLiteral("en_US")},  {4, QStringLiteral("en_US")},
    {6, QStringLiteral("en_US")},  {8, QStringLiteral("en_US")},  {9, QStringLiteral("en_US")},
    {10, QStringLiteral("en_US")}, {11, QStringLiteral("en_US")}, {12, QStringLiteral("ru_RU")},
    {14, QStringLiteral("en_US")}, {16, QStringLiteral("en_US")},
};

} // namespace Wow
