// The start-up benchmark's baseline: a minimal Qt Quick window in a program of its own, linked
// with Qt alone, so that its start-up loads no library of the program's (tiralo-startup-bench
// starts it beside the program).

#include "FirstFrameWatch.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    FirstFrameWatch::install();
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                    "Window { visible: true; width: 250; height: 360; color: \"#9e9e9e\" }");
    return QCoreApplication::exec();
}
