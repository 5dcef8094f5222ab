/*
 * Supplies the three header-cipher seeds in one of four ways: the built-in set, a fixed different
 * set, the user settings, or hex text passed in. Every path turns hex text into bytes with
 * QByteArray::fromHex. A setting is used only if it is exactly 32 hexadecimal digits; otherwise
 * the built-in seed for that key is used.
 */
#include "FakeSeeds.h"

#include "FakeServer.h"
#include "Utilities/SettingsStore.h"

#include <QRegularExpression>
#include <QSettings>

namespace {

const char *const defaultSeed8606 = "5D0E6B2F94C17A3E08B6D5F21C9E4A70";
const char *const defaultServerToClient = "7B41F0D6A2E85C39F1B07D4E6A2C8F05";
const char *const defaultClientToServer = "E9A05D71B3F48C26D0E97A15B4C36F82";

// A missing key falls back quietly, while a key that is present but malformed falls back with a
// warning. The anchors \A and \z make the whole text match, so a leading "0x" or a 33rd digit is
// rejected. The expression is static, so it is compiled once.
QByteArray seedSetting(const QSettings &settings, const QString &key, const char *fallback)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return QByteArray::fromHex(fallback);
    static const QRegularExpression hexDigits(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
    const QString text = value.toString();
    if (hexDigits.match(text).hasMatch())
        return QByteArray::fromHex(text.toLatin1());
    qCWarning(lcFakeServer).noquote() << "Setting" << key
                                      << "is not 32 hexadecimal digits; the fake uses the "
                                         "built-in seed";
    return QByteArray::fromHex(fallback);
}

} // namespace

FakeSeeds FakeSeeds::defaults()
{
    return fromHex(defaultSeed8606, defaultServerToClient, defaultClientToServer);
}

FakeSeeds FakeSeeds::others()
{
    return fromHex("00112233445566778899AABBCCDDEEFF", "0F1E2D3C4B5A69788796A5B4C3D2E1F0",
                   "F0E1D2C3B4A5968778695A4B3C2D1E0F");
}

FakeSeeds FakeSeeds::fromSettings()
{
    const SettingsStore settings;
    FakeSeeds seeds;
    seeds.seed8606 = seedSetting(settings, QStringLiteral("Protocol/Seed8606"), defaultSeed8606);
    seeds.seed12340ServerToClient = seedSetting(
        settings, QStringLiteral("Protocol/Seed12340ServerToClient"), defaultServerToClient);
    seeds.seed12340ClientToServer = seedSetting(
        settings, QStringLiteral("Protocol/Seed12340ClientToServer"), defaultClientToServer);
    return seeds;
}

// Nothing is checked here: text of the wrong length or with non-hex characters gives seeds of
// another size, so callers must pass 32 hexadecimal digits each.
FakeSeeds FakeSeeds::fromHex(const QByteArray &seed8606, const QByteArray &serverToClient,
                             const QByteArray &clientToServer)
{
    FakeSeeds seeds;
    seeds.seed8606 = QByteArray::fromHex(seed8606);
    seeds.seed12340ServerToClient = QByteArray::fromHex(serverToClient);
    seeds.seed12340ClientToServer = QByteArray::fromHex(clientToServer);
    return seeds;
}
