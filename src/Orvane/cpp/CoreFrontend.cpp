/*
 * Builds the core service's main-window half via the shared twin setup, logging the main thread.
 */
#include "CoreFrontend.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <QThread>

CoreFrontend::CoreFrontend(QObject *parent)
    : CoreTwin(parent)
{
    constructorBase();
    TLOG_DEBUG(LogCat::Default) << "Main GUI thread:" << QThread::currentThread();
}
