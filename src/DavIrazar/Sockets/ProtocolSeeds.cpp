/*
 * Turns the three header-cipher seeds into 16-byte arrays. The default constructor decodes the
 * built-in hex strings. load() replaces each seed with its settings value when that value is
 * exactly 32 hexadecimal digits.
 */
#include "ProtocolSeeds.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SettingsStore.h"

#include <QRegularExpression>

namespace {

QByteArray readSeed(const QSettings &settings, const char *key, const char *builtIn)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid())
        return QByteArray::fromHex(builtIn);
    // \A and \z anchor the whole string, so a trailing newline or a 31- or 34-digit value is
    // rejected; 32 digits decode to exactly 16 bytes.
    static const QRegularExpression hexDigits(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
    const QString text = value.toString();
    if (!hexDigits.match(text).hasMatch()) {
        // The value is key material: name the setting, never its content.
        TLOG_WARNING(LogCat::Default).noquote()
            << "Setting" << key << "is not 32 hexadecimal digits; the built-in seed is used";
        return QByteArray::fromHex(builtIn);
    }
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

ProtocolSeeds::ProtocolSeeds()
    : m_seed8606(QByteArray::fromHex(DefaultSeed8606))
    , m_seed12340ServerToClient(QByteArray::fromHex(DefaultSeed12340ServerToClient))
    , m_seed12340ClientToServer(QByteArray::fromHex(DefaultSeed12340ClientToServer))
{ }

// Each seed is overwritten key by key, with the constructor's own built-in string as fallback, so
// an unset or malformed entry gives the same bytes as ProtocolSeeds().
ProtocolSeeds ProtocolSeeds::load()
{
    const SettingsStore settings;
    ProtocolSeeds seeds;
    seeds.m_seed8606 = readSeed(settings, Seed8606Key, DefaultSeed8606);
    seeds.m_seed12340ServerToClient =
        readSeed(settings, Seed12340ServerToClientKey, DefaultSeed12340ServerToClient);
    seeds.m_seed12340ClientToServer =
        readSeed(settings, Seed12340ClientToServerKey, DefaultSeed12340ClientToServer);
    return seeds;
}
