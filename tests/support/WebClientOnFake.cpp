/*
 * Brings up the fake web service and the program's web client aimed at it: the frontend comes
 * last, once the service listens and settings with its base address and key are installed.
 */
#include "WebClientOnFake.h"

#include "ApiSettings.h"
#include "App.h"
#include "InternalAPIFrontend.h"
#include "ProgramLifecycle.h"
#include "ProgramTwins.h"
#include "TestWaits.h"

WebClientOnFake::WebClientOnFake(const QByteArray &signingKey)
{
    ProgramTwins::registerAll();
    // Read by the statistics driver in the core thread.
    App::instance();
    m_listening = m_service.listen();
    m_service.setSigningKey(signingKey);
    ApiSettings::install(ApiSettings(
        ApiSettings::resolveBase(m_service.baseUrl(), false, QString()), signingKey, QSize(0, 0)));
    m_api = std::make_unique<InternalAPIFrontend>();
}

WebClientOnFake::~WebClientOnFake()
{
    // Collected before the reset, while the frontend still exists to name its backend's threads.
    const QList<QPointer<QThread>> threads = ProgramLifecycle::backendThreads({m_api.get()});
    m_api.reset();
    ProgramLifecycle::waitForThreadsToEnd(threads, TestWaits::scaled(20000));
}

void WebClientOnFake::settle()
{
    if (m_api->backend()) {
        // Blocks until the backend's thread reaches this empty call, so everything queued to it
        // earlier has run.
        QMetaObject::invokeMethod(
            m_api->backend(), [] {}, Qt::BlockingQueuedConnection);
    }
}
