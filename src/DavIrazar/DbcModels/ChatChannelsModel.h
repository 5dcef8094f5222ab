#pragma once

#include "BaseDbcModel.h"

#include <QString>

// One row of ChatChannels: a default chat channel and its name template.
class ChatChannelsModel : public BaseDbcModel
{
    Q_OBJECT
    Q_PROPERTY(uint id READ id WRITE setId)
    Q_PROPERTY(uint flags READ flags WRITE setFlags)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString name_short READ nameShort WRITE setNameShort)
public:
    static constexpr char tableName[] = "ChatChannels";
    static constexpr char keyColumn[] = "id";

    uint id() const { return m_id; }
    void setId(uint id)
    {
        if (m_id != id)
            m_id = id;
    }
    uint flags() const { return m_flags; }
    void setFlags(uint flags)
    {
        if (m_flags != flags)
            m_flags = flags;
    }
    // A template with at most one "%s" for the area name.
    QString name() const { return m_name; }
    void setName(const QString &name)
    {
        if (m_name != name)
            m_name = name;
    }
    QString nameShort() const { return m_nameShort; }
    void setNameShort(const QString &nameShort)
    {
        if (m_nameShort != nameShort)
            m_nameShort = nameShort;
    }

private:
    uint m_id = 0;
    uint m_flags = 0;
    QString m_name;
    QString m_nameShort;
};
