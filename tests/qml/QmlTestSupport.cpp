/*
 * Hooks for QML tests into the program. URL opens through QDesktopServices are collected into a
 * list that QML can read and clear, instead of reaching a handler; the constructor installs this
 * for every listed scheme and the destructor removes it. It can send Qt messages to the Logger and
 * then to the handler installed before. It also reads log and settings files, writes a partner
 * server into the settings, gives a world session frontend a player, and waits on the backends of
 * frontends found under a QML item.
 */
#include "QmlTestSupport.h"

#include "Config.h"
#include "Logger/Logger.h"
#include "PartnerServer.h"
#include "Player.h"
#include "TwinObject.h"
#include "WowTypes.h"
#include "support/TestWaits.h"

#include <QDesktopServices>
#include <QFile>

#include <atomic>

namespace {

// Read by every thread that logs, while a test installs the handler.
std::atomic<QtMessageHandler> s_previousHandler{nullptr};

// The Logger gets each message first; the handler that was installed before, if any, then gets it
// too.
void toLoggerAndTest(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Logger::messageHandler(type, context, message);
    if (const QtMessageHandler previous = s_previousHandler.load())
        previous(type, context, message);
}

// Every scheme a web page or a label could name: none of them may reach a real program here.
const char *const kSchemes[] = {"http",       "https", "file",   "ftp", "mailto",
                                "javascript", "data",  "tiralo", "qrc"};

} // namespace

QmlTestSupport::QmlTestSupport(QObject *parent)
    : QObject(parent)
{
    for (const char *scheme : kSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "openUrl");
}

QmlTestSupport::~QmlTestSupport()
{
    for (const char *scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void QmlTestSupport::routeMessagesToLogger()
{
    Logger::instance()->setConsoleDiscarded(true);
    Logger::instance()->enableLogFiles();
    QtMessageHandler previous = qInstallMessageHandler(&toLoggerAndTest);
    // A second call would otherwise store this very handler as the previous one, and every message
    // would then recurse without end.
    if (previous != &toLoggerAndTest)
        s_previousHandler.store(previous);
}

// A missing or unreadable file gives an empty string, the same as an empty file.
QString QmlTestSupport::logFileText(const QString &fileName) const
{
    QFile file(Logger::instance()->logDir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The paths run over races 0 to 12 with genders 0 to 3, then classes 0 to 12. Only the first
// occurrence of each path is kept, in order.
QStringList QmlTestSupport::playerIconPaths() const
{
    QStringList paths;
    // One past each table's keys gives the error images as well.
    for (quint8 race = 0; race <= 12; ++race) {
        for (quint8 gender = 0; gender <= 3; ++gender) {
            const QString path =
                QStringLiteral("races/") + Player(1, {}, 1, race, 1, gender).iconRace();
            if (!paths.contains(path))
                paths.append(path);
        }
    }
    for (quint8 classId = 0; classId <= 12; ++classId) {
        const QString path =
            QStringLiteral("classes/") + Player(1, {}, 1, 1, classId, 0).iconClass();
        if (!paths.contains(path))
            paths.append(path);
    }
    return paths;
}

void QmlTestSupport::setWorldSessionPlayer(QObject *worldSession, const QString &name, uint level,
                                           uint race, uint classId, uint gender)
{
    // This counter is shared by every call in the process, so the players get guids 1001, 1002 and
    // so on.
    static quint64 guid = 1000;
    const Player player(++guid, name, quint8(level), quint8(race), quint8(classId), quint8(gender));
    // The frontend's slot for its backend's value is private: QML cannot reach it.
    if (!QMetaObject::invokeMethod(worldSession, "setPlayer", Qt::DirectConnection,
                                   Q_ARG(Player, player)))
        qCritical("setWorldSessionPlayer: not a world session frontend");
}

QObject *QmlTestSupport::findObject(QObject *root, const QString &objectName) const
{
    return root ? root->findChild<QObject *>(objectName) : nullptr;
}

void QmlTestSupport::clearSettings()
{
    // Syncing right after clearing lets settingsText see the empty state at once.
    Config::instance()->clear();
    Config::instance()->sync();
}

QString QmlTestSupport::settingsText() const
{
    // Syncing first puts pending writes into the file before it is read.
    Config::instance()->sync();
    QFile file(Config::instance()->fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void QmlTestSupport::savePartner(uint serverId, const QString &serverName, const QString &realmlist,
                                 const QString &siteUrl)
{
    PartnerServer partner(serverId, serverName, realmlist, QUrl(), QUrl(siteUrl));
    Config::instance()->setSavedPartnerServer(&partner);
}

QStringList QmlTestSupport::openedUrls() const
{
    return m_openedUrls;
}

void QmlTestSupport::clearOpenedUrls()
{
    m_openedUrls.clear();
}

void QmlTestSupport::openUrl(const QUrl &url)
{
    m_openedUrls.append(url.toString());
}

void QmlTestSupport::watchBackend(QObject *object)
{
    // A null object watches nothing.
    if (!object)
        return;
    // QML makes every object a QObject child of the item it is declared in, however deep.
    QList<TwinObject *> twins = object->findChildren<TwinObject *>();
    // The object itself goes first, and only frontends among it and all its descendants are passed
    // on to be watched.
    if (auto *twin = qobject_cast<TwinObject *>(object))
        twins.prepend(twin);
    QList<TwinObject *> frontends;
    for (TwinObject *twin : twins) {
        if (twin->kind() == TwinObject::KindFrontend)
            frontends.append(twin);
    }
    m_backends.watch(frontends);
}

bool QmlTestSupport::waitForBackends()
{
    return m_backends.wait();
}

int QmlTestSupport::scaledWait(int ms) const
{
    return TestWaits::scaled(ms);
}
