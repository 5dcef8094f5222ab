#include "QmlLog.h"

#include "LogCategories.h"

QmlLog::QmlLog(QObject *parent)
    : QObject(parent)
{ }

QString QmlLog::getCategoryName(int category) const
{
    // Read from any thread: a constant table, no static object to initialise.
    static const char *const names[] = {LogCat::Default, LogCat::Handlers, LogCat::Api,
                                        LogCat::Chat, LogCat::MobileKeyboard};
    if (category < DEFAULT || category > MOBILE_KEYBOARD)
        return QString::fromLatin1(LogCat::Default);
    return QString::fromLatin1(names[category]);
}
