/*
 * Holds the shared session-key check: the derived ciphers call acceptSessionKey() before deriving
 * keys and stay off unless the key has exactly 40 bytes.
 */
#include "WorldEncryptor.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

WorldEncryptor::WorldEncryptor()
    : QObject(nullptr)
{ }

WorldEncryptor::~WorldEncryptor() = default;

bool WorldEncryptor::acceptSessionKey(const QByteArray &sessionkey)
{
    if (sessionkey.size() == SessionKeyLength)
        return true;
    TLOG_CRITICAL(LogCat::WorldSockets)
        << "Session key has" << sessionkey.size() << "bytes instead of" << SessionKeyLength
        << "; the header cipher stays off";
    return false;
}
