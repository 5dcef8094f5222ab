/*
 * Reads and writes each program setting by its key in the shared settings store, and each getter
 * gives its own default for a missing key. The saved partner server is the one value checked on
 * reading. A damaged record is removed, and a good one is copied into a member whose address every
 * read hands out.
 */
#include "Config.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "Utilities/Singleton.h"

Config::Config(QObject *parent)
    : SettingsStore(parent)
{ }

Config::~Config() = default;

Config *Config::instance()
{
    return Singleton<Config>::instance();
}

QString Config::savedUsername() const
{
    return value(QLatin1String(SavedUsernameKey), QString()).toString();
}

PartnerServer *Config::savedPartnerServer()
{
    // Looked up once and kept for later reads.
    static const int typeId = qMetaTypeId<PartnerServer>();
    const QVariant stored = value(QLatin1String(SavedPartnerServerKey), QVariant());
    // A missing or foreign value yields null and stays in the store.
    if (!stored.canConvert(typeId))
        return nullptr;
    const PartnerServer read = qvariant_cast<PartnerServer>(stored);
    if (!read.isReadWhole()) {
        // Removed, or the next write of any key would store the default record in its place,
        // which reads back whole.
        TLOG_WARNING(LogCat::Default) << "The saved partner server is damaged; it is forgotten";
        remove(QLatin1String(SavedPartnerServerKey));
        return nullptr;
    }
    // The member keeps its identity: QML objects that hold the pointer see the latest read.
    m_lastPartnerServer = read;
    // Each successful read overwrites this record, so a pointer from an earlier call shows the
    // newer values.
    return &m_lastPartnerServer;
}

bool Config::isSavedCustomServer() const
{
    return value(QLatin1String(SavedCustomServerKey), false).toBool();
}

uint Config::unwantedUpdateBuild() const
{
    // A missing key reads as build 0.
    return value(QLatin1String(UnwantedUpdateBuildKey), 0).toUInt();
}

bool Config::logFilesEnabled() const
{
    return value(QLatin1String(LogFilesEnabledKey), false).toBool();
}

void Config::setSavedUsername(const QString &username)
{
    setValue(QLatin1String(SavedUsernameKey), username);
}

void Config::setSavedPartnerServer(PartnerServer *parnterServer)
{
    if (!parnterServer) {
        remove(QLatin1String(SavedPartnerServerKey));
        return;
    }
    setValue(QLatin1String(SavedPartnerServerKey), QVariant::fromValue(*parnterServer));
}

void Config::setSavedCustomServer(bool b)
{
    setValue(QLatin1String(SavedCustomServerKey), b);
}

void Config::setUnwantedUpdateBuild(uint build)
{
    setValue(QLatin1String(UnwantedUpdateBuildKey), build);
}

void Config::setLogFilesEnabled(bool enabled)
{
    setValue(QLatin1String(LogFilesEnabledKey), enabled);
    emit logFilesEnabledChanged(enabled);
}
