#pragma once

#include <QObject>
#include <QString>

// The log categories as QML sees them: an enumeration of the categories QML logs into and their
// names, which the QML "Log" singleton puts in front of every message for the logger to read.
class QmlLog : public QObject
{
    Q_OBJECT
public:
    enum Categoris { DEFAULT = 0, HANDLERS = 1, API = 2, CHAT = 3, MOBILE_KEYBOARD = 4 };
    Q_ENUM(Categoris)

    explicit QmlLog(QObject *parent = nullptr);

    // The category's name; "default" for a number outside the enumeration.
    Q_INVOKABLE QString getCategoryName(int category) const;
};
