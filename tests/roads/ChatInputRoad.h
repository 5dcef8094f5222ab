#pragma once

#include "ProgramDriver.h"
#include "SharedSessionObjects.h"
#include "support/TestWaits.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSemaphore>

#include <memory>

// What the roads of the chat input share: a hold on the network thread, where the input's
// processor lives, and the input row as a person reads it.

// The chat lines the fake world has had, in order.
inline QStringList chats(FakeWorldServer &world)
{
    return world.events().filter(QRegularExpression(QStringLiteral("^chat: ")));
}

inline QString lastStatus(ProgramDriver &program)
{
    const QStringList texts = program.statusTexts();
    return texts.isEmpty() ? QString() : texts.last();
}

// Holds the network thread, where the chat input's processor and the world's handlers live, as a
// busy machine may not run it for a while, until the hold goes: what the window does meanwhile
// comes before any answer from there.
class NetworkThreadHold
{
public:
    NetworkThreadHold()
    {
        auto *inNetworkThread = new QObject;
        inNetworkThread->moveToThread(networkThread());
        QMetaObject::invokeMethod(inNetworkThread,
                                  [held = m_held, release = m_release, inNetworkThread] {
                                      held->release();
                                      release->acquire();
                                      inNetworkThread->deleteLater();
                                  });
        m_holding = m_held->tryAcquire(1, TestWaits::scaled(ProgramDriver::Timeout));
    }
    ~NetworkThreadHold() { letGo(); }
    NetworkThreadHold(const NetworkThreadHold &) = delete;
    NetworkThreadHold &operator=(const NetworkThreadHold &) = delete;

    bool isHolding() const { return m_holding; }
    // Also when the hold came too late: it must not start after the test has gone on.
    void letGo()
    {
        if (!m_letGo)
            m_release->release();
        m_letGo = true;
        m_holding = false;
    }

private:
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
    bool m_holding = false;
    bool m_letGo = false;
};

// Returns once the network thread has dealt with everything the window asked of it so far, the
// chat input's processor among it, and its answers have reached the window.
inline bool settleNetworkThread()
{
    auto *inNetworkThread = new QObject;
    inNetworkThread->moveToThread(networkThread());
    const bool done = QMetaObject::invokeMethod(
        inNetworkThread, [inNetworkThread] { inNetworkThread->deleteLater(); },
        Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents();
    return done;
}

inline QString inputText(ProgramDriver &program)
{
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    return input ? input->property("text").toString() : QString();
}

// The input row's label as it reads, such as "Say:" or "[2. Trade - Elwynn Forest]:".
inline QString inputLabel(ProgramDriver &program)
{
    QQuickItem *input = program.item(QStringLiteral("chatInput"));
    QObject *label = input ? input->property("label").value<QObject *>() : nullptr;
    return label ? label->property("text").toString() : QString();
}

// Whether the input row's label comes to read so: the channel's number follows its switch in a
// signal of its own, which can come a moment later.
inline bool labelComesToRead(ProgramDriver &program, const QString &label)
{
    if (program.waitFor([&] { return inputLabel(program) == label; }))
        return true;
    qWarning() << "The input row reads" << inputLabel(program) << "not" << label;
    return false;
}
