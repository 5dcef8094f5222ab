/*
 * Decides which web-service base address the client uses, from the --api-server option or the
 * built-in address, and reads the signing key from the settings store and the screen size. It
 * keeps one process-wide copy of these values. install() writes that copy under a mutex on the
 * main thread, and current() hands out copies of it to any thread. Before the first install,
 * current() returns the off values of a default ApiSettings.
 */
#include "ApiSettings.h"

#include "ApiBuiltInBase.h"
#include "CommandLineParser.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "PrimaryScreenSource.h"
#include "SettingsStore.h"
#include "WebAddress.h"

#include <QCommandLineParser>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards both the creation of the installed copy and every read or write of it.
QBasicMutex s_lock;
// Built on first install: a static ApiSettings would depend on initialisation order.
ApiSettings *s_installed = nullptr;

} // namespace

ApiSettings::ApiSettings(const Base &base, const QByteArray &signingKey, const QSize &screenSize)
    : m_base(base)
    , m_signingKey(signingKey)
    , m_screenSize(screenSize)
{ }

QString ApiSettings::builtInBase()
{
    return QString::fromUtf8(TIRALO_API_BUILT_IN_BASE);
}

ApiSettings::Base ApiSettings::resolveBase(const std::optional<QString> &apiServer,
                                           bool apiServerRelease, const QString &builtIn)
{
    // The release base is the built-in one in this build, so the flag changes nothing on its own.
    Q_UNUSED(apiServerRelease)
    Base base;
    // A given option decides alone: a refused value leaves the text empty and never falls back to
    // the built-in base. For example, an --api-server value that WebAddress::read turns into an
    // empty address gives Refused. No option together with an unusable built-in base gives NotSet.
    if (apiServer) {
        base.state =
            WebAddress::read(*apiServer).isEmpty() ? BaseState::Refused : BaseState::Usable;
        if (base.state == BaseState::Usable)
            base.text = *apiServer;
        return base;
    }
    if (!WebAddress::read(builtIn).isEmpty()) {
        base.state = BaseState::Usable;
        base.text = builtIn;
    }
    return base;
}

ApiSettings::Base ApiSettings::resolveBase(const QCommandLineParser &parser)
{
    const QString apiServer = QLatin1String(CommandLineOption::ApiServer);
    return resolveBase(
        parser.isSet(apiServer) ? std::optional<QString>(parser.value(apiServer)) : std::nullopt,
        parser.isSet(QLatin1String(CommandLineOption::ApiServerRelease)), builtInBase());
}

QByteArray ApiSettings::loadSigningKey()
{
    const SettingsStore settings;
    // The setting is read as text and kept as its UTF-8 bytes.
    const QByteArray key = settings.value(QLatin1String(SigningKeyKey)).toString().toUtf8();
    if (key.isEmpty()) {
        TLOG_WARNING(LogCat::Api).noquote()
            << "Setting" << SigningKeyKey
            << "is not set; web requests are signed with an empty key";
    }
    return key;
}

ApiSettings ApiSettings::forProgram(const QCommandLineParser &parser)
{
    return forProgram(resolveBase(parser));
}

ApiSettings ApiSettings::forProgram(const Base &base)
{
    // Measured here, on the main thread: the web thread never asks a screen.
    const PrimaryScreenSource screen;
    return ApiSettings(base, loadSigningKey(), screen.size());
}

void ApiSettings::install(const ApiSettings &settings)
{
    {
        QMutexLocker locker(&s_lock);
        // Later installs assign into the same object, so the pointer never changes once set.
        if (!s_installed)
            s_installed = new ApiSettings(settings);
        else
            *s_installed = settings;
    }
    // The given text may hold credentials: name the option, never the value.
    switch (settings.base().state) {
    case BaseState::NotSet:
        TLOG_WARNING(LogCat::Api)
            << "No web service address is set (none built in, no option --api-server); the web "
               "client is off";
        break;
    case BaseState::Refused:
        TLOG_CRITICAL(LogCat::Api) << "The option --api-server is not an absolute http or https "
                                      "address with a host; the web client is off";
        break;
    case BaseState::Usable:
        break;
    }
}

ApiSettings ApiSettings::current()
{
    QMutexLocker locker(&s_lock);
    return s_installed ? *s_installed : ApiSettings();
}
