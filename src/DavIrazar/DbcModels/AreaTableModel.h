/*
 * Holds one AreaTable row as four Qt properties named exactly after the table's columns, so a row
 * reader can set each one by its column name.
 */
#pragma once

#include "BaseDbcModel.h"

#include <QString>

// One row of AreaTable: an area or zone with its localised name.
class AreaTableModel : public BaseDbcModel
{
    Q_OBJECT
    Q_PROPERTY(uint id READ id WRITE setId)
    Q_PROPERTY(uint continent_id READ continentId WRITE setContinentId)
    Q_PROPERTY(uint flags READ flags WRITE setFlags)
    Q_PROPERTY(QString area_name READ areaName WRITE setAreaName)
public:
    // The builder splices these names into its SELECT text as the table and the WHERE column.
    static constexpr char tableName[] = "AreaTable";
    static constexpr char keyColumn[] = "id";

    uint id() const { return m_id; }
    void setId(uint id)
    {
        if (m_id != id)
            m_id = id;
    }
    uint continentId() const { return m_continentId; }
    void setContinentId(uint continentId)
    {
        if (m_continentId != continentId)
            m_continentId = continentId;
    }
    uint flags() const { return m_flags; }
    void setFlags(uint flags)
    {
        if (m_flags != flags)
            m_flags = flags;
    }
    QString areaName() const { return m_areaName; }
    void setAreaName(const QString &areaName)
    {
        if (m_areaName != areaName)
            m_areaName = areaName;
    }

private:
    // These initial values stay when no row matched, since a null column value leaves a declared
    // property untouched.
    uint m_id = 0;
    uint m_continentId = 0;
    uint m_flags = 0;
    QString m_areaName;
};
