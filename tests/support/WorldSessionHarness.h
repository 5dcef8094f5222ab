#pragma once

#include "WorldSessionStandIn.h"

#include <QObject>

// The test side of a world session: owns a WorldSessionStandIn in the network thread (started
// here when nothing has started it yet), runs its start there, relays its signals into the
// caller's thread, and deletes handlers, socket and stand-in in their own threads when it goes.
//
//     WorldSessionHarness session(settings);
//     session.start();
//     QTRY_VERIFY(session.handler<WorldAuthHandler>(WorldSessionStandIn::WorldAuthHandlerId)
//                     ->handleState() == HandlerOrNotifier::HandleSucceeded);
class WorldSessionHarness : public QObject
{
    Q_OBJECT
public:
    explicit WorldSessionHarness(const WorldSessionStandIn::Settings &settings,
                                 QObject *parent = nullptr);
    ~WorldSessionHarness() override;

    // Runs the session's start in the network thread and returns once it has.
    void start();
    // Queues the session's stop.
    void stopLater();

    WorldSessionStandIn *standIn() const { return m_standIn; }
    bool isActive() const { return m_standIn->isActive(); }
    WorldSocket *socket() const { return m_standIn->socket(); }
    Player player() const { return m_standIn->player(); }
    QList<HandlerOrNotifier *> handlers() const { return m_standIn->handlers(); }
    template<class Handler>
    Handler *handler(WorldSessionStandIn::HandlerId id) const
    {
        return qobject_cast<Handler *>(m_standIn->handler(id));
    }
    // Starts the shared network thread unless something already did (the game session does in
    // the program).
    static void startNetworkThread();
    // Empties the shared name cache, in its thread.
    static void clearNameCache();
    // Runs a function in the thread of an object (a handler) and waits for it.
    static void runIn(QObject *context, const std::function<void()> &function);

signals:
    void playerChanged(Player player);
    void connectionBroken();
    void sessionDeactivated();

private:
    WorldSessionStandIn *m_standIn;
};
