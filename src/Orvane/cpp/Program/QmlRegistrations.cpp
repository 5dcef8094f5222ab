/*
 * Publishes to a QML engine the root-context properties the interface reads and, once per process,
 * the QML types and singletons under the ORV modules and "Log". Resources are pulled in first, so
 * the qrc URLs that the singletons name can be found. Last, it adds a HandlerHandOff, a child of
 * the engine, that gives C++ ownership to each handler it passes on.
 */
#include "QmlRegistrations.h"

#include "App.h"
#include "ChatChannelsHandler.h"
#include "ChatChannelsHandlerNotifier.h"
#include "ChatProcessorFrontend.h"
#include "Config.h"
#include "CoreFrontend.h"
#include "Expansion.h"
#include "GameSessionFrontend.h"
#include "HandlerHandOff.h"
#include "HandlerNotifier.h"
#include "InternalAPIBackend.h"
#include "InternalAPIFrontend.h"
#include "Logger/Logger.h"
#include "Logger/QmlLog.h"
#include "PartnerServer.h"
#include "PartnerServersModelFrontend.h"
#include "Player.h"
#include "PointerMoveArea.h"
#include "RealmAuthHandlerNotifier.h"
#include "RealmRealmlistHandler.h"
#include "RealmRealmlistHandlerNotifier.h"
#include "RealmRealmlistHandlerNotifierModel.h"
#include "RealmSessionBackend.h"
#include "RealmSessionFrontend.h"
#include "SavedRealmlistsModel.h"
#include "TwinObject.h"
#include "WorldAuthHandler.h"
#include "WorldAuthHandlerNotifier.h"
#include "WorldCharListHandler.h"
#include "WorldCharListHandlerNotifier.h"
#include "WorldCharListHandlerNotifierModel.h"
#include "WorldChatHandler.h"
#include "WorldChatHandlerNotifier.h"
#include "WorldIngameHandler.h"
#include "WorldIngameHandlerNotifier.h"
#include "WorldSessionBackend.h"
#include "WorldSessionFrontend.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <qqml.h>

// The QML, the images and the fonts live in a static library: nothing would pull their resource
// data into a program otherwise. (Resource initialisers are declared in the global namespace.)
static void initResources()
{
    // Runs on every publish call, before any qrc:/qml/ URL given to a singleton is loaded.
    Q_INIT_RESOURCE(log);
    Q_INIT_RESOURCE(qml);
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(fonts);
}

namespace {

// The module URIs; every registration here uses major version 1.
constexpr char kDavIrazar[] = "ORV.DavIrazar";
constexpr char kCore[] = "ORV.Core";
constexpr char kConfig[] = "ORV.Config";

// The singleton's type name is also its module URI, and the file is taken relative to qrc:/qml/.
// For example, ("Utils.qml", "Utils") registers qrc:/qml/Utils.qml as the type Utils in the module
// Utils 1.0.
void registerSingleton(const char *file, const char *name)
{
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/") + QLatin1String(file)), name, 1, 0,
                             name);
}

void registerCoreTypes()
{
    qmlRegisterType<CoreFrontend>(kCore, 1, 0, "CoreFrontend");
}

void registerTypes()
{
    // QML can name LogCat, but creating one fails with this message.
    qmlRegisterUncreatableType<QmlLog>("Log", 1, 0, "LogCat",
                                       QStringLiteral("Forbidden to create in QML"));
    registerSingleton("Log.qml", "Log");
    qmlRegisterType<SavedRealmlistsModel>(kConfig, 1, 0, "SavedRealmlistsModel");
    // The frontend is the type QML creates. PartnerServer is registered too, so QML can read the
    // records that the frontend's list and selection point to.
    qmlRegisterType<PartnerServersModelFrontend>(kCore, 1, 0, "PartnerServersModelFrontend");
    qmlRegisterType<PartnerServer>(kCore, 1, 0, "PartnerServer");
    qmlRegisterType<GameSessionFrontend>(kDavIrazar, 1, 0, "GameSessionFrontend");
    qmlRegisterType<RealmSessionFrontend>(kDavIrazar, 1, 0, "RealmSessionFrontend");
    // QML can name these backends, but only C++ creates them; one message serves both session
    // backends.
    const QString noBackends = QStringLiteral("Forbidden to create backends through QML");
    qmlRegisterUncreatableType<RealmSessionBackend>(kDavIrazar, 1, 0, "RealmSession", noBackends);
    qmlRegisterType<WorldSessionFrontend>(kDavIrazar, 1, 0, "WorldSessionFrontend");
    qmlRegisterUncreatableType<WorldSessionBackend>(kDavIrazar, 1, 0, "WorldSession", noBackends);
    // Anonymous types have no QML name. QML can use the properties and methods of such objects
    // when they are handed to it, but it cannot name or create them.
    qmlRegisterAnonymousType<HandlerOrNotifier>(kDavIrazar, 1);
    qmlRegisterAnonymousType<RealmRealmlistHandler>(kDavIrazar, 1);
    qmlRegisterType<RealmAuthHandlerNotifier>(kDavIrazar, 1, 0, "RealmAuthHandlerNotifier");
    qmlRegisterType<RealmRealmlistHandlerNotifier>(kDavIrazar, 1, 0,
                                                   "RealmRealmlistHandlerNotifier");
    qmlRegisterType<RealmRealmlistHandlerNotifierModel>(kDavIrazar, 1, 0,
                                                        "RealmRealmlistHandlerNotifierModel");
    qmlRegisterAnonymousType<WorldAuthHandler>(kDavIrazar, 1);
    qmlRegisterType<WorldAuthHandlerNotifier>(kDavIrazar, 1, 0, "WorldAuthHandlerNotifier");
    qmlRegisterAnonymousType<WorldCharListHandler>(kDavIrazar, 1);
    qmlRegisterType<WorldCharListHandlerNotifier>(kDavIrazar, 1, 0, "WorldCharListHandlerNotifier");
    qmlRegisterType<WorldCharListHandlerNotifierModel>(kDavIrazar, 1, 0,
                                                       "WorldCharListHandlerNotifierModel");
    // Unlike the handlers registered as anonymous types, this one has a QML name, though creating
    // it from QML fails with this message.
    qmlRegisterUncreatableType<WorldChatHandler>(
        kDavIrazar, 1, 0, "WorldChatHandler",
        QStringLiteral("Forbidden to create handlers through QML"));
    qmlRegisterType<WorldChatHandlerNotifier>(kDavIrazar, 1, 0, "WorldChatHandlerNotifier");
    qmlRegisterAnonymousType<ChatChannelsHandler>(kDavIrazar, 1);
    qmlRegisterType<ChatChannelsHandlerNotifier>(kDavIrazar, 1, 0, "ChatChannelsHandlerNotifier");
    // The chat input's processor takes the handler from the world session's list.
    qmlRegisterAnonymousType<WorldIngameHandler>(kDavIrazar, 1);
    qmlRegisterType<WorldIngameHandlerNotifier>(kDavIrazar, 1, 0, "WorldIngameHandlerNotifier");
    qmlRegisterType<ChatProcessorFrontend>(kDavIrazar, 1, 0, "ChatProcessorFrontend");
    qmlRegisterType<Player>(kDavIrazar, 1, 0, "Player");
    registerSingleton("DesignScheme.qml", "Design");
    registerSingleton("TextSingleton.qml", "TextSingleton");
    registerSingleton("Utils.qml", "Utils");
    registerCoreTypes();
    qmlRegisterType<InternalAPIFrontend>(kCore, 1, 0, "InternalAPIFrontend");
    qmlRegisterAnonymousType<InternalAPIBackend>(kCore, 1);
    qmlRegisterType<PointerMoveArea>(kCore, 1, 0, "PointerMoveArea");
    qmlRegisterAnonymousType<TwinObject>(kDavIrazar, 1);
    qmlRegisterUncreatableType<Expansion>(kDavIrazar, 1, 0, "Expansion",
                                          QStringLiteral("Forbidden"));
    registerSingleton("Keyboard.qml", "Keyboard");
}

} // namespace

namespace QmlRegistrations {

// Runs once for each engine: the context properties and the hand-off are set on every engine, and
// only the type registration is shared.
void publish(QQmlEngine *engine, QObject *keyboard, QmlLog *qmlLog)
{
    initResources();

    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("IOSKeyboard"), keyboard);
    // Plain numbers, taken once: they do not follow later screen changes.
    const ScreenMetrics &metrics = App::instance()->screenMetrics;
    context->setContextProperty(QStringLiteral("dp"), metrics.dp);
    context->setContextProperty(QStringLiteral("sp"), metrics.sp);
    Config *config = Config::instance();
    // The settings get the log folder before they are exposed as "sConf", so QML's first read of
    // that value already finds it.
    config->logDir = Logger::instance()->logDir();
    context->setContextProperty(QStringLiteral("sConf"), config);
    context->setContextProperty(QStringLiteral("sApp"), App::instance());
    context->setContextProperty(QStringLiteral("qmlLog"), qmlLog);
    context->setContextProperty(QStringLiteral("qrc"), QStringLiteral("qrc:/"));

    // A function-local static is initialised only on the first call that reaches it, and C++ makes
    // that thread-safe. The comma operator runs registerTypes and yields true, so every later
    // engine reuses the first one's registrations.
    static const bool registered = (registerTypes(), true);
    Q_UNUSED(registered)

    // The sessions' handlers, which QML is shown, live in worker threads: they get QML's data at
    // their birth and come here to die, for as long as the engine and its heap live (its
    // children go after both).
    new HandlerHandOff(
        [](QObject *handler) { QQmlEngine::setObjectOwnership(handler, QQmlEngine::CppOwnership); },
        engine);
}

} // namespace QmlRegistrations
