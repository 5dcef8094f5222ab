#pragma once

#include <QMap>
#include <QString>

// The game's fixed vocabulary: races, classes, genders and the locale of each realm zone. The
// names are identifiers (icon file names are built from them), not texts for the user.
namespace Wow {

enum Faction : qint32 { Alliance = 0, Horde = 1, Neutral = 2 };

using RealmZone = qint32;

struct RaceInfo
{
    qint32 id = 0;
    Faction faction = Alliance;
    QString name;
};

extern const QMap<quint32, RaceInfo> races;
extern const QMap<quint32, QString> classNames;
extern const QMap<quint32, QString> genderNames;
extern const QMap<RealmZone, QString> realmZoneLocales;

} // namespace Wow
