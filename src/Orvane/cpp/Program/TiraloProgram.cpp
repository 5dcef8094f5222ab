#include "TiraloProgram.h"

#include "ApiSettings.h"
#include "App.h"
#include "CommandLineParser.h"
#include "Config.h"
#include "Controls1Styles.h"
#include "CoreFrontend.h"
#include "GameSessionFrontend.h"
#include "IOSKeyboard.h"
#include "ImageCache.h"
#include "InternalAPIFrontend.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "Logger/QmlLog.h"
#include "PartnerServer.h"
#include "PartnerServersModelFrontend.h"
#include "ProgramLifecycle.h"
#include "ProgramTwins.h"
#include "QmlRegistrations.h"
#include "SessionTwin.h"
#include "StopSignals.h"
#include "TwinObject.h"
#include "Utilities/Singleton.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QOpenGLContext>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlIncubationController>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <cstdlib>
#include <memory>

// The translations live in a static library: nothing would pull their resource data into a
// program otherwise. Outside any namespace, as Q_INIT_RESOURCE requires.
static void initTranslationResource()
{
    Q_INIT_RESOURCE(tr);
}

namespace TiraloProgram {

namespace {

const QString kRootFile = QStringLiteral("qml/MainMobile.qml");

void logCommandLine()
{
    TLOG_DEBUG_NOFN(LogCat::Default)
        << "Command line options:" << commandLineParser()->optionNames();
}

void enableLogFiles()
{
    QCommandLineParser *parser = commandLineParser();
    if (parser->isSet(QLatin1String(CommandLineOption::Log)))
        Logger::instance()->enableLogFiles();
    // A second call opens nothing that is open already.
    if (Config::instance()->logFilesEnabled())
        Logger::instance()->enableLogFiles();
}

void chooseLocale()
{
    QCommandLineParser *parser = commandLineParser();
    const QString option = QLatin1String(CommandLineOption::Locale);
    ProgramLifecycle::setDefaultLocale(parser->isSet(option) ? parser->value(option) : QString());
}

void logScreenChanges()
{
    App *app = App::instance();
    QObject::connect(app, &App::orientationChanged, app, [app] {
        TLOG_DEBUG_NOFN(LogCat::Default) << "Screen orientation changed:" << app->orientation();
    });
    QObject::connect(app, &App::availableGeometryChanged, app, [app] {
        TLOG_DEBUG_NOFN(LogCat::Default)
            << "Screen available geometry changed:" << app->availableGeometry();
    });
}

// Building is work, not waiting: a sanitizer build on a machine ten times too busy builds the
// sign-in form in some eight seconds. The bound only keeps a build that never ends from holding
// the end for ever.
constexpr int kFinishBuildingMs = 30000;

// A form that the window's loader is still building when the program ends would be torn down
// half made, and Qt Quick Controls then report errors from their bindings (a button reads its
// look's panel before the panel is built). It is finished first, here and at once rather than in
// the window's slices between frames; what the events would start meanwhile (a form asked for
// since) is not built.
void finishIncubation(QQmlEngine *engine)
{
    QQmlIncubationController *controller = engine->incubationController();
    if (!controller)
        return;
    const QDeadlineTimer deadline(kFinishBuildingMs);
    while (controller->incubatingObjectCount() > 0 && !deadline.hasExpired())
        controller->incubateFor(int(qMax<qint64>(1, deadline.remainingTime())));
    if (controller->incubatingObjectCount() > 0) {
        TLOG_WARNING(LogCat::Default) << "The interface was still being built" << kFinishBuildingMs
                                      << "ms into the end: its unfinished part goes as it is";
    }
}

// While one lives, exit() ends the process at once (endAtExitWhileAnInterfaceLives).
std::atomic<int> s_liveInterfaces{0};

// exit() while an interface lives comes from a library that gives up in the middle of the event
// loop: Qt's X11 platform (in the interface's thread) and Xlib (in whichever thread meets it
// first, the scene graph's render thread too) do so, with status 1, when the connection to the
// display breaks. The exit handlers and static destructors would then free the services that QML
// reads (sApp, sConf) under bindings that still answer their signals, and Qt's own parts under
// threads that still lay out and draw: the process crashed there. The orderly end cannot be had
// from inside the event loop, so the settings are written (only from the thread they belong to)
// and the process ends with that status, logged as such.
void endAtExitWhileAnInterfaceLives()
{
    if (s_liveInterfaces.load(std::memory_order_acquire) == 0)
        return;
    TLOG_WARNING(LogCat::Default)
        << "The program was made to exit while its window was open (is the display gone?); it "
           "ends at once, with status 1";
    if (Singleton<Config>::exists()) {
        Config *config = Config::instance();
        if (config->thread() == QThread::currentThread())
            config->sync();
    }
    ProgramLifecycle::endAtOnce(1);
}

// C++ destroys the thread_local objects of a thread that calls exit() before any static object
// and any exit handler, so this guard comes first in an armed thread whatever Qt and the drivers
// have registered since. A thread's own end destroys them too: a QThread announces it first
// (finished, emitted in the ending thread), where the guard is disarmed.
class ExitGuard
{
public:
    ~ExitGuard()
    {
        if (m_armed)
            endAtExitWhileAnInterfaceLives();
    }
    static void armInThisThread();

private:
    bool m_armed = false;
};

thread_local ExitGuard t_exitGuard;

void ExitGuard::armInThisThread()
{
    if (t_exitGuard.m_armed)
        return;
    t_exitGuard.m_armed = true;
    QThread *thread = QThread::currentThread();
    if (thread == QCoreApplication::instance()->thread())
        return;
    QObject::connect(
        thread, &QThread::finished, thread, [] { t_exitGuard.m_armed = false; },
        Qt::DirectConnection);
}

// The threads that meet the display are guarded (the interface's at its start, the render
// thread when it starts to draw); exit() from any other runs this exit handler, registered once
// the services QML reads are built, so that it comes before their own.
void guardExitWhileAnInterfaceLives()
{
    ExitGuard::armInThisThread();
    static const bool registered = std::atexit(&endAtExitWhileAnInterfaceLives) == 0;
    if (!registered) {
        TLOG_WARNING(LogCat::Default) << "No exit handler could be registered for the window";
    }
}

} // namespace

bool loadTranslation(QTranslator *translator)
{
    initTranslationResource();
    // The standard search finds orv_ru for every Russian locale (ru_RU, ru_UA, ...).
    bool loaded = translator->load(QStringLiteral(":/tr/orv_") + QLocale().name());
    // No such catalogue exists: the English source texts stay.
    if (!loaded)
        loaded = translator->load(QStringLiteral(":/tr/orv_en_US"));
    QCoreApplication::installTranslator(translator);
    return loaded;
}

SceneGraphBackendChoice::SceneGraphBackendChoice()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")
        || qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        return;
    // The context lives and dies in the probe's thread; it is never made current.
    m_openGL = std::async(std::launch::async, [] {
        QOpenGLContext probe;
        return probe.create();
    });
}

SceneGraphBackendChoice::~SceneGraphBackendChoice()
{
    if (m_openGL.valid())
        m_openGL.wait();
}

void SceneGraphBackendChoice::choose()
{
    if (m_openGL.valid() && !m_openGL.get())
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

void chooseSceneGraphBackend()
{
    SceneGraphBackendChoice().choose();
}

void selectControlsStyle()
{
    if (!qEnvironmentVariableIsSet("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Material"));
}

QList<TwinObject *> interfaceFrontends(QQmlApplicationEngine *engine)
{
    // QML makes every object it creates a QObject child of the item or window it sits in.
    QList<TwinObject *> frontends;
    for (QObject *root : engine->rootObjects()) {
        for (TwinObject *twin : root->findChildren<TwinObject *>()) {
            if (twin->kind() == TwinObject::KindFrontend)
                frontends.append(twin);
        }
    }
    return frontends;
}

bool showRootWindow(QQmlEngine *engine, QObject *created)
{
    auto *window = qobject_cast<QQuickWindow *>(created);
    if (!window) {
        if (created) {
            TLOG_CRITICAL(LogCat::Default)
                << "The root file's object is not a window:" << created->metaObject()->className();
        } else {
            TLOG_CRITICAL(LogCat::Default) << "The root file could not be loaded";
        }
        return false;
    }
    engine->rootContext()->setContextProperty(QStringLiteral("root"), window);
    window->show();
    TLOG_DEBUG(LogCat::Default) << "Root window shown:" << window->title();
    return true;
}

void logEnvironment()
{
    App *app = App::instance();
    const ScreenMetrics &metrics = app->screenMetrics;
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    const double diagonal = app->phisicalInchesDiag();

    TLOG_DEBUG_NOFN(LogCat::Default) << "Working dir:" << QCoreApplication::applicationDirPath();
    TLOG_DEBUG_NOFN(LogCat::Default) << "Store settings in:" << Config::instance()->fileName();
    TLOG_DEBUG_NOFN(LogCat::Default) << "Temp dir:" << QDir::tempPath();
    TLOG_DEBUG_NOFN(LogCat::Default).noquote() << QString::asprintf(
        "Platform: %s %s. Device Model: %s. Tablet: %d. Version: %s. Build: %s",
        qUtf8Printable(QSysInfo::prettyProductName()),
        qUtf8Printable(QSysInfo::currentCpuArchitecture()), qUtf8Printable(app->deviceModel),
        diagonal >= 6.8 ? 1 : 0, qUtf8Printable(Config::programVersion()),
        qUtf8Printable(Config::programBuild()));
    TLOG_DEBUG_NOFN(LogCat::Default) << "Used locale:" << QLocale().name();
    TLOG_DEBUG_NOFN(LogCat::Default).noquote()
        << QString::asprintf("Screen resolution: %d x %d. Screen phisical size (diag): %f inches.",
                             size.width(), size.height(), diagonal);
    TLOG_DEBUG_NOFN(LogCat::Default) << "Screen available geometry:" << app->availableGeometry();
    TLOG_DEBUG_NOFN(LogCat::Default).noquote() << QString::asprintf(
        "Screen density: %f. dp: %f. sp: %f. DevicePixelRatio: %f", metrics.physicalDpi, metrics.dp,
        metrics.sp, screen ? screen->devicePixelRatio() : 0.0);
    TLOG_DEBUG_NOFN(LogCat::Default) << "Screen orientation:" << app->orientation();
}

void addFonts()
{
    // Only these three of the Roboto faces; their results do not matter: a missing face falls
    // back like any other.
    for (const char *face : {"Regular", "Black", "Italic"}) {
        QFontDatabase::addApplicationFont(QStringLiteral(":/assets/img/fonts/Roboto-")
                                          + QLatin1String(face) + QStringLiteral(".ttf"));
    }
    // The interface also names two fonts that have no free original: the character names'
    // display face and the status line's face.
    QFont::insertSubstitutions(QStringLiteral("Morpheus"),
                               {QStringLiteral("DejaVu Serif"), QStringLiteral("Roboto")});
    QFont::insertSubstitution(QStringLiteral("Helvetica Neue"), QStringLiteral("Roboto"));
}

Interface::Interface()
    : m_engine(std::make_unique<QQmlApplicationEngine>())
{
    QObject::connect(
        m_engine.get(), &QQmlApplicationEngine::objectCreated, m_engine.get(),
        [this](QObject *created, const QUrl &) {
            // Before it is shown: its render thread starts to draw only after that.
            if (auto *window = qobject_cast<QQuickWindow *>(created)) {
                QObject::connect(
                    window, &QQuickWindow::sceneGraphInitialized, window,
                    [] { ExitGuard::armInThisThread(); }, Qt::DirectConnection);
            }
            if (showRootWindow(m_engine.get(), created))
                m_window = qobject_cast<QQuickWindow *>(created);
        },
        Qt::DirectConnection);
    QmlRegistrations::publish(m_engine.get(), &m_keyboard, &m_qmlLog);
    PartnerServer::registerMetaTypes();
    ProgramTwins::registerAll();
    s_liveInterfaces.fetch_add(1, std::memory_order_acq_rel);
    guardExitWhileAnInterfaceLives();
}

// The orderly end: the game session (bounded), the interface with its frontends and the
// program's own ones, the threads of the services whose frontends they held (bounded), then
// networkThread and the handlers' threads. The events that the end lets run can free a form with
// its frontends (a connection that breaks meanwhile sends the window back to the sign-in form):
// no frontend is kept across them, the threads are taken before they run and again after.
Interface::~Interface()
{
    QList<QPointer<QThread>> serviceThreads = ProgramLifecycle::backendThreads(frontends());
    // The window's own, which goes only with the engine.
    GameSessionFrontend *gameSession = nullptr;
    for (TwinObject *frontend : frontends()) {
        if ((gameSession = qobject_cast<GameSessionFrontend *>(frontend)))
            break;
    }
    ProgramLifecycle::stopGameSession(gameSession, SessionTwin::kBoundedWaitMs);
    finishIncubation(m_engine.get());
    // Forms made meanwhile may have brought services of their own.
    for (const QPointer<QThread> &thread : ProgramLifecycle::backendThreads(frontends())) {
        if (!serviceThreads.contains(thread))
            serviceThreads << thread;
    }
    m_engine.reset();
    m_programFrontends.clear();
    ProgramLifecycle::waitForThreadsToEnd(serviceThreads, SessionTwin::kBoundedWaitMs);
    ProgramLifecycle::tearDown(nullptr, SessionTwin::kBoundedWaitMs);
    s_liveInterfaces.fetch_sub(1, std::memory_order_acq_rel);
}

QList<TwinObject *> Interface::frontends() const
{
    QList<TwinObject *> all = interfaceFrontends(m_engine.get());
    for (const std::unique_ptr<TwinObject> &frontend : m_programFrontends)
        all << frontend.get();
    return all;
}

bool Interface::load(const std::function<void()> &beforeWindow)
{
    // The core service runs from before the interface loads until the end, so that its services
    // listen before any sign-in; a frontend of it in the main window shares its backend. The web
    // client's frontend here only shows the end that client's thread, which the core's
    // statistics driver uses.
    m_programFrontends.push_back(std::make_unique<CoreFrontend>());
    m_programFrontends.push_back(std::make_unique<InternalAPIFrontend>());

    const QUrl rootFile(QStringLiteral("qrc:/") + kRootFile);
    {
        // Compiled first (the engine keeps what it compiled), so that the window is created
        // only after beforeWindow; errors are the load's to report.
        QQmlComponent compiled(m_engine.get(), rootFile);
        if (beforeWindow)
            beforeWindow();
        m_engine->load(rootFile);
    }
    // Before the first form, which the window builds from the event loop.
    Controls1Styles::takeInFocusFrames(m_engine.get());
    // The partner records that QML shows live in the partner model's thread and go with its
    // backend. QML frees its handle of an object from whichever thread deletes the object, which
    // must not happen while the engine runs or ends: this frontend keeps the backend until the
    // engine is gone. Made after the interface, whose web client frontend must hear the list.
    m_programFrontends.push_back(std::make_unique<PartnerServersModelFrontend>());
    return !m_window.isNull();
}

int run(int &argc, char **argv)
{
    selectControlsStyle();
    ProgramLifecycle::prepareTempFolder();

    QGuiApplication application(argc, argv);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // Before the logger computes its folder: the log goes where the console client's goes.
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    ProgramLifecycle::setUpApplication(&application);
    // SIGTERM and SIGINT quit the event loop, so the program ends in order; caught from here on,
    // they take effect once the loop runs.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &application,
                     &QCoreApplication::quit);

    processCommandLine(application);
    logCommandLine();
    // Once the log takes lines from any thread, and past the parser, which ends the process on an
    // unknown option.
    SceneGraphBackendChoice backendChoice;
    enableLogFiles();
    chooseLocale();
    ProgramLifecycle::loadProtocolSeeds();
    ApiSettings::install(ApiSettings::forProgram(*commandLineParser()));
    QTranslator translator;
    loadTranslation(&translator);

    int status = 1;
    {
        Interface interface;
        logEnvironment();
        logScreenChanges();
        addFonts();
        if (interface.load([&backendChoice] { backendChoice.choose(); }))
            status = QCoreApplication::exec();
    }
    // The windows are gone: what Qt Quick still keeps of their images goes before the
    // application does.
    ImageCache::release();
    return status;
}

} // namespace TiraloProgram
