#pragma once

#include "FakeWebService.h"

#include <QByteArray>

#include <memory>

class InternalAPIFrontend;

// The fake web service with the program's web client set up as start-up sets it up (the twin
// families, the screen service built on this thread, the service's base address, a signing key,
// no screen size), and a frontend of that client which keeps its backend for as long as this
// lives, so that each test's services share it and the end waits for it.
class WebClientOnFake
{
public:
    explicit WebClientOnFake(const QByteArray &signingKey = QByteArray());
    // Lets the client go and waits until its thread has ended.
    ~WebClientOnFake();
    WebClientOnFake(const WebClientOnFake &) = delete;
    WebClientOnFake &operator=(const WebClientOnFake &) = delete;

    bool isListening() const { return m_listening; }
    FakeWebService &service() { return m_service; }
    // Returns once the client has handled every call queued to it so far.
    void settle();

private:
    FakeWebService m_service;
    bool m_listening = false;
    std::unique_ptr<InternalAPIFrontend> m_api;
};
