/*
 * Holds one ChrRaces row as Qt properties named after its columns, faction included. The
 * constructor registers integer-to-faction converters once per process, so an integer column can
 * be written into the enumeration property.
 */
#pragma once

#include "BaseDbcModel.h"
#include "WowTypes.h"

#include <QMetaType>
#include <QString>

// Lets Wow::Faction be carried in a QVariant, which the alliance property needs for reads and
// writes through the property system.
Q_DECLARE_METATYPE(Wow::Faction)

// One row of ChrRaces: a race with its chat language and faction.
class ChrRacesModel : public BaseDbcModel
{
    Q_OBJECT
    Q_PROPERTY(uint race_id READ raceId WRITE setRaceId)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(uint base_lang READ baseLang WRITE setBaseLang)
    Q_PROPERTY(Wow::Faction alliance READ alliance WRITE setAlliance)
public:
    static constexpr char tableName[] = "ChrRaces";
    static constexpr char keyColumn[] = "race_id";

    ChrRacesModel();

    uint raceId() const { return m_raceId; }
    void setRaceId(uint raceId)
    {
        if (m_raceId != raceId)
            m_raceId = raceId;
    }
    QString name() const { return m_name; }
    void setName(const QString &name)
    {
        if (m_name != name)
            m_name = name;
    }
    // The language the race chats in by default.
    uint baseLang() const { return m_baseLang; }
    void setBaseLang(uint baseLang)
    {
        if (m_baseLang != baseLang)
            m_baseLang = baseLang;
    }
    Wow::Faction alliance() const { return m_alliance; }
    void setAlliance(Wow::Faction alliance)
    {
        if (m_alliance != alliance)
            m_alliance = alliance;
    }

private:
    // A missing row leaves this at 0, and ChrRacesBuilder looks the faction up by this value
    // rather than by the key.
    uint m_raceId = 0;
    QString m_name;
    uint m_baseLang = 0;
    // Neutral is kept when no row matched or when the column holds a number that names no faction.
    Wow::Faction m_alliance = Wow::Neutral;
};
