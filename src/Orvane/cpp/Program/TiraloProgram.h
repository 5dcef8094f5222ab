#pragma once

#include <QList>

class QObject;
class QQmlApplicationEngine;
class QQmlEngine;
class TwinObject;

// The graphical program: its start-up in one fixed order, the run of its event loop, and its
// orderly end.
namespace TiraloProgram {

// The whole program; returns its exit status.
int run(int &argc, char **argv);

// Qt Quick draws with OpenGL, and ends the program at its first frame where the platform has
// none (the offscreen platform, a machine without a driver): there the software renderer draws,
// unless the user chose a renderer (QT_QUICK_BACKEND). After the application object exists.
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
