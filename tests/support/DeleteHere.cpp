#include "DeleteHere.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

void deleteHere(QObject *object)
{
    if (!object)
        return;
    QThread *here = QThread::currentThread();
    QThread *home = object->thread();
    if (home && home != here && home->isRunning()) {
        QMetaObject::invokeMethod(
            object, [object, here] { object->moveToThread(here); }, Qt::BlockingQueuedConnection);
    }
    delete object;
}
