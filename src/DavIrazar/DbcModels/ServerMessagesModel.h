#pragma once

#include "BaseDbcModel.h"

#include <QString>

// One row of ServerMessages: the text template of a server message id.
class ServerMessagesModel : public BaseDbcModel
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message WRITE setMessage)
public:
    static constexpr char tableName[] = "ServerMessages";
    static constexpr char keyColumn[] = "id";

    QString message() const { return m_message; }
    void setMessage(const QString &message)
    {
        if (m_message != message)
            m_message = message;
    }

private:
    QString m_message;
};
