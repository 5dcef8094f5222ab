#include "WorldSessionHarness.h"

#include "ServerData.h"
#include "SharedSessionObjects.h"

#include <QThread>

WorldSessionHarness::WorldSessionHarness(const WorldSessionStandIn::Settings &settings,
                                         QObject *parent)
    : QObject(parent)
    , m_standIn(new WorldSessionStandIn)
{
    startNetworkThread();
    m_standIn->setSettings(settings);
    m_standIn->moveToThread(networkThread());
    connect(m_standIn, &WorldSessionStandIn::playerChanged, this,
            &WorldSessionHarness::playerChanged);
    connect(m_standIn, &WorldSessionStandIn::connectionBroken, this,
            &WorldSessionHarness::connectionBroken);
    connect(m_standIn, &WorldSessionStandIn::sessionDeactivated, this,
            &WorldSessionHarness::sessionDeactivated);
}

WorldSessionHarness::~WorldSessionHarness()
{
    WorldSessionStandIn *standIn = m_standIn;
    QMetaObject::invokeMethod(
        standIn,
        [standIn] {
            standIn->tearDown();
            delete standIn;
        },
        Qt::BlockingQueuedConnection);
}

void WorldSessionHarness::start()
{
    QMetaObject::invokeMethod(m_standIn, &WorldSessionStandIn::start, Qt::BlockingQueuedConnection);
}

void WorldSessionHarness::stopLater()
{
    QMetaObject::invokeMethod(m_standIn, &WorldSessionStandIn::stop, Qt::QueuedConnection);
}

void WorldSessionHarness::runIn(QObject *context, const std::function<void()> &function)
{
    // A blocking queued call to the caller's own thread would deadlock, so that case calls the
    // function directly.
    if (context->thread() == QThread::currentThread())
        function();
    else
        QMetaObject::invokeMethod(context, function, Qt::BlockingQueuedConnection);
}

void WorldSessionHarness::startNetworkThread()
{
    QThread *network = networkThread();
    if (!network->isRunning())
        network->start(QThread::LowPriority);
}

void WorldSessionHarness::clearNameCache()
{
    startNetworkThread();
    QMetaObject::invokeMethod(sharedServerData(), &ServerData::clearCache,
                              Qt::BlockingQueuedConnection);
}
