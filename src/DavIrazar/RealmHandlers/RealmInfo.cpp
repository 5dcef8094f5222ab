/*
 * Builds realm entries from the list's fields, splitting "host:port" into its parts, and gives
 * this QObject value behaviour. Copies carry every field but no parent, and equality looks only at
 * where the realm is reached.
 */
#include "RealmInfo.h"

#include <QVector>

namespace {

// Registered during static initialization so RealmInfo can pass through queued signals.
const int registeredRealmInfo = qRegisterMetaType<RealmInfo>("RealmInfo");

} // namespace

RealmInfo::RealmInfo() = default;

RealmInfo::RealmInfo(const QString &name, const QString &address, quint8 flags, quint8 id,
                     quint8 lock, quint32 zone)
    : name(name)
    , id(id)
    , flags(flags)
    , lock(lock)
    , zone(zone)
{
    splitAddress(address);
}

// The QObject base is built fresh, so the copy has no parent and no connections of the source.
RealmInfo::RealmInfo(const RealmInfo &other)
    : QObject()
    , name(other.name)
    , host(other.host)
    , port(other.port)
    , id(other.id)
    , flags(other.flags)
    , lock(other.lock)
    , zone(other.zone)
{ }

RealmInfo &RealmInfo::operator=(const RealmInfo &other)
{
    name = other.name;
    host = other.host;
    port = other.port;
    id = other.id;
    flags = other.flags;
    lock = other.lock;
    zone = other.zone;
    return *this;
}

RealmInfo::~RealmInfo() = default;

bool RealmInfo::operator==(const RealmInfo &other) const
{
    return host == other.host && port == other.port;
}

bool RealmInfo::isOnline() const
{
    // Bits 1 and 2 of flags mark the realm offline: flags 0x04 with lock 0 is online; flags 0x02,
    // or any non-zero lock, is not.
    return (flags & 3) == 0 && lock == 0;
}

void RealmInfo::splitAddress(const QString &address)
{
    // Examples: "a:8085" gives host "a" and port 8085; "a" gives port 0; "a:+80", "a: 80" and
    // "a:70000" give port 0; "a:80:9" gives port 80.
    const QVector<QStringRef> parts = address.splitRef(QLatin1Char(':'));
    host = parts.at(0).toString();
    port = 0;
    if (parts.size() < 2)
        return;
    const QStringRef text = parts.at(1);
    // Digits only: toUInt alone would also take blanks and a sign.
    if (text.isEmpty())
        return;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return;
    }
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (ok && value <= 0xFFFF)
        port = quint16(value);
}
