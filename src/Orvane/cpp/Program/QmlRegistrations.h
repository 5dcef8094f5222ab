#pragma once

class QObject;
class QQmlEngine;
class QmlLog;

// Everything the QML interface can name, made known before its first file loads. The program
// and the QML test runner both call it, so a test sees exactly what the program publishes.
namespace QmlRegistrations {

// Sets the root context's properties in their order ("IOSKeyboard", "dp", "sp", "sConf",
// "sApp", "qmlLog", "qrc"; the settings learn the log folder before "sConf"), then registers the
// QML types and singletons in theirs (once per process, whatever the number of engines). The
// keyboard and log objects stay the caller's and must outlive the engine. "root" is added by
// whoever creates the root window. While the engine lives, the session handlers (which live in
// worker threads) are made ready for QML as they are made, and those of ended runs are deleted
// in the engine's thread (HandlerHandOff).
void publish(QQmlEngine *engine, QObject *keyboard, QmlLog *qmlLog);

} // namespace QmlRegistrations
