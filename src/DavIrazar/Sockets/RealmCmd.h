#pragma once

#include <QObject>

// Names of the realm-protocol commands, for the logs and the packet dumps.
// Never instantiated: it exists for its static meta-object.
class RealmCmd : public QObject
{
    Q_OBJECT
public:
    enum Code : int {
        CMD_AUTH_LOGON_CHALLENGE = 0,
        CMD_AUTH_LOGON_PROOF = 1,
        CMD_AUTH_RECONNECT_CHALLENGE = 2,
        CMD_AUTH_RECONNECT_PROOF = 3,
        CMD_REALM_LIST = 16,
        CMD_XFER_INITIATE = 48,
        CMD_XFER_DATA = 49,
        CMD_XFER_ACCEPT = 50,
        CMD_XFER_RESUME = 51,
        CMD_XFER_CANCEL = 52,
    };
    Q_ENUM(Code)

    // The enumerator's key for a value, or an empty array when the value has no name.
    static QByteArray name(qint32 value);

private:
    RealmCmd() = delete;
};
