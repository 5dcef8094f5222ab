#include "ProgramLifecycle.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "ProtocolSeeds.h"
#include "SharedSessionObjects.h"
#include "Utilities/TempFolder.h"

#include <QCoreApplication>

namespace ProgramLifecycle {

void prepareTempFolder()
{
    TempFolder::setUpPaths();
    removeTempRoot();
}

void setUpApplication(QCoreApplication *app)
{
    registerLogCategories(Logger::instance());
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { removeTempRoot(); });
}

QLocale setDefaultLocale(const QString &requested)
{
    QString name = requested;
    if (name.isEmpty())
        name = QLocale::system().uiLanguages().value(0);
    QLocale locale(name);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")
        || locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        locale = QLocale(QStringLiteral("en_US"));
    }
    QLocale::setDefault(locale);
    return locale;
}

void loadProtocolSeeds()
{
    setSessionProtocolSeeds(ProtocolSeeds::load());
}

bool stopNetworkThreadBounded(unsigned long waitMsecs)
{
    if (stopNetworkThread(waitMsecs))
        return true;
    TLOG_WARNING(LogCat::Default) << "The network thread did not end within" << waitMsecs << "ms";
    return false;
}

} // namespace ProgramLifecycle
