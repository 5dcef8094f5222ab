#pragma once

#include "IOSKeyboard.h"
#include "Logger/QmlLog.h"

#include <QList>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <future>
#include <memory>
#include <vector>

class QObject;
class QQmlApplicationEngine;
class QTranslator;
class QQmlEngine;
class TwinObject;

// The graphical program: its start-up in one fixed order, the run of its event loop, and its
// orderly end.
namespace TiraloProgram {

// The whole program; returns its exit status.
int run(int &argc, char **argv);

// The interface of one run, on a running application whose command line, locale and web client
// are set up: the QML engine with everything QML can see, the core service, the root window.
// Destroying it is the program's orderly end. The program makes one; end-to-end tests make one
// per case.
class Interface
{
public:
    // The steps before the environment report: the context properties and QML types, the
    // partner record's stream, the twin families.
    Interface();
    ~Interface();
    Interface(const Interface &) = delete;
    Interface &operator=(const Interface &) = delete;

    // Starts the core service and loads the root file; whether the root window is shown.
    // beforeWindow runs once the root file and everything it names are compiled, before anything
    // of it is created (the scene graph's backend is chosen there).
    bool load(const std::function<void()> &beforeWindow = {});

    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    // Null until load() has shown it.
    QQuickWindow *rootWindow() const { return m_window.data(); }

private:
    // The interface's frontends and the program's own, as they are now: events may free those
    // of a form.
    QList<TwinObject *> frontends() const;

    // They outlive the engine, which goes first at the end.
    IOSKeyboard m_keyboard;
    QmlLog m_qmlLog;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Services the program holds beside the interface, from before it loads until after it has
    // gone.
    std::vector<std::unique_ptr<TwinObject>> m_programFrontends;
    QPointer<QQuickWindow> m_window;
};

// Loads the catalogue of the default locale (":/tr/orv_" and its name, so every Russian locale
// finds orv_ru) into the translator and installs it into the application, in either case;
// whether a catalogue was found. After the default locale is set, before the interface loads.
bool loadTranslation(QTranslator *translator);

// Qt Quick draws with OpenGL, and ends the program at its first frame where the platform has
// none (the offscreen platform, a machine without a driver): there the software renderer draws,
// unless the user chose a renderer (QT_QUICK_BACKEND). Whether OpenGL works is seen by making a
// context, which loads and starts the driver: about as long as compiling the interface, so the
// probe runs in a thread of its own from construction (after the application object exists)
// while the main thread goes on; choose() waits for it and comes before the first window exists.
class SceneGraphBackendChoice
{
public:
    SceneGraphBackendChoice();
    // Waits for the probe.
    ~SceneGraphBackendChoice();
    SceneGraphBackendChoice(const SceneGraphBackendChoice &) = delete;
    SceneGraphBackendChoice &operator=(const SceneGraphBackendChoice &) = delete;

    // Selects the software renderer when the probe made no context.
    void choose();

private:
    std::future<bool> m_openGL;
};

// The same choice at once.
void chooseSceneGraphBackend();

// The Material style of Qt Quick Controls 2, unless the user chose a style with
// QT_QUICK_CONTROLS_STYLE. Before the first engine exists.
void selectControlsStyle();

// The engine's objectCreated: shows the root window and publishes it as "root". Anything else
// (the root file failed to load, or its root object is not a window) is logged as critical and
// answered with false.
bool showRootWindow(QQmlEngine *engine, QObject *created);

// Every twin frontend the interface holds (in its windows, however deep), for the end to stop the
// game session and wait for the services' threads.
QList<TwinObject *> interfaceFrontends(QQmlApplicationEngine *engine);

// The environment report in the log, in its order: folders, platform, locale and screen.
void logEnvironment();

// The interface's fonts, and free families in place of those it names that ship with none.
void addFonts();

} // namespace TiraloProgram
