#pragma once

#include <QObject>

// Holds the protocol build selector, so that it can travel in queued calls and be read by QML.
class Expansion : public QObject
{
    Q_OBJECT
public:
    enum Addon { UNKNOWN = 0, BC = 8606, WOTLK = 12340 };
    Q_ENUM(Addon)

    // The types that cross threads between sessions, sockets and handlers. Runs during static
    // initialisation already; calling it again is harmless.
    static void registerMetaTypes();
};
