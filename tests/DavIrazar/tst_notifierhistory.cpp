#include "HandlerNotifier.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

namespace {

// What the user interface listens to.
class ChatNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit ChatNotifier(QObject *parent = nullptr, int role = RoleNotifier)
        : HandlerOrNotifier(parent, role)
    { }

    // How many links reach this object's end, and its broadcast's start.
    int endListeners() const { return receivers(SIGNAL(destroyed(QObject *))); }
    int broadcastListeners() const { return receivers(SIGNAL(broadcastEnabled())); }

signals:
    void messagePosted(int type, const QString &text);
    void statusChanged(const QString &status);
};

// Emits its signals in its own thread, as protocol steps do, and notes every emission there.
class ChatHandler : public ChatNotifier
{
    Q_OBJECT
public:
    struct Emission
    {
        QString text;
    };

    ChatHandler()
        : ChatNotifier(nullptr, RoleHandler)
    {
        connect(
            this, &ChatNotifier::messagePosted, this,
            [this](int, const QString &text) { note(text); }, Qt::DirectConnection);
        connect(
            this, &ChatHandler::progress, this,
            [this](int step) { note(QStringLiteral("progress ") + QString::number(step)); },
            Qt::DirectConnection);
    }

    void postLater(int type, const QString &text)
    {
        QMetaObject::invokeMethod(
            this, [this, type, text] { emit messagePosted(type, text); }, Qt::QueuedConnection);
    }
    void statusLater(const QString &status)
    {
        QMetaObject::invokeMethod(
            this, [this, status] { emit statusChanged(status); }, Qt::QueuedConnection);
    }
    void progressLater(int step)
    {
        QMetaObject::invokeMethod(
            this, [this, step] { emit progress(step); }, Qt::QueuedConnection);
    }
    // Returns once everything queued to the handler before has run.
    void flush()
    {
        if (thread() != QThread::currentThread())
            QMetaObject::invokeMethod(
                this, [] {}, Qt::BlockingQueuedConnection);
    }

    QList<Emission> emissions() const
    {
        QMutexLocker locker(&lock);
        return m_emissions;
    }

    std::atomic<int> attachments{0};
    QSemaphore attached;

signals:
    // Only the handler has it: never part of a screen's history.
    void progress(int step);

protected:
    void onNotifierAttached(HandlerOrNotifier *) override
    {
        ++attachments;
        attached.release();
    }

private:
    void note(const QString &text)
    {
        QMutexLocker locker(&lock);
        m_emissions.append({text});
    }

    mutable QMutex lock;
    QList<Emission> m_emissions;
};

QStringList texts(const QSignalSpy &spy)
{
    QStringList result;
    for (const QVariantList &arguments : spy)
        result << arguments.at(1).toString();
    return result;
}

bool attach(ChatNotifier &notifier, ChatHandler *handler)
{
    notifier.setHandler(handler);
    return handler->attached.tryAcquire(1, TestWaits::scaled(10000));
}

} // namespace

class TestNotifierHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void relaysWhileBroadcasting();
    void historyReplayedInOrderOnceToEachNotifier();
    void notifierAttachedWhileSilentGetsTheReplay();
    void emptyRecorderIsReportedNotRead();
    void notifierDestroyedDuringReplay();
    void notifierDestroyedBeforeItsAttachmentArrives();
    void lateNotifierHearsTheRunSoFar();
    void runKeptForLateNotifiersIsBounded();
    void historyKeepsTheNewestSignals();
    void notifierAndHandlerGoingAtOnceLeaveNoConnection();
    void notifierKeepsNoLinkOfTheHandlersItOutlives();
    void handlerKeepsNoLinkOfTheNotifiersItOutlives();

private:
    ChatHandler *handler = nullptr;
};

void TestNotifierHistory::init()
{
    handler = new ChatHandler;
    handler->enableThreading();
}

void TestNotifierHistory::cleanup()
{
    // Whatever was queued to the handler has run before it goes: its thread must not be inside
    // it while this thread destroys it.
    handler->flush();
    delete handler;
    handler = nullptr;
}

void TestNotifierHistory::relaysWhileBroadcasting()
{
    ChatNotifier notifier;
    QSignalSpy posted(&notifier, &ChatNotifier::messagePosted);
    QSignalSpy started(&notifier, &HandlerOrNotifier::handleStarted);
    QSignalSpy finished(&notifier, &HandlerOrNotifier::handleFinished);
    QSignalSpy succeeded(&notifier, &HandlerOrNotifier::handleFinishedSuccess);
    QThread *heardIn = nullptr;
    connect(&notifier, &ChatNotifier::messagePosted, &notifier,
            [&heardIn] { heardIn = QThread::currentThread(); });
    QVERIFY(attach(notifier, handler));

    handler->startHandleLater();
    handler->postLater(1, QStringLiteral("hello"));
    handler->stopHandleSuccessLater();
    handler->flush();
    QCoreApplication::processEvents();

    QCOMPARE(texts(posted), QStringList{QStringLiteral("hello")});
    QCOMPARE(posted.at(0).at(0).toInt(), 1);
    QCOMPARE(heardIn, QThread::currentThread());
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(succeeded.count(), 1);
}

void TestNotifierHistory::historyReplayedInOrderOnceToEachNotifier()
{
    ChatNotifier first;
    ChatNotifier second;
    QSignalSpy firstPosted(&first, &ChatNotifier::messagePosted);
    QSignalSpy secondPosted(&second, &ChatNotifier::messagePosted);
    QSignalSpy firstStatus(&first, &ChatNotifier::statusChanged);
    QSignalSpy firstStarted(&first, &HandlerOrNotifier::handleStarted);
    QSignalSpy firstBroadcast(&first, &HandlerOrNotifier::broadcastEnabledChanged);
    QVERIFY(attach(first, handler));
    QVERIFY(attach(second, handler));

    // Asking twice records once.
    handler->disableBroadcastLater(true);
    handler->disableBroadcastLater(true);
    handler->postLater(1, QStringLiteral("one"));
    handler->progressLater(1);
    handler->postLater(2, QStringLiteral("two"));
    handler->startHandleLater();
    handler->postLater(3, QStringLiteral("three"));
    handler->statusLater(QStringLiteral("ready"));
    handler->flush();
    QCoreApplication::processEvents();
    QCOMPARE(firstPosted.count(), 0);
    QCOMPARE(secondPosted.count(), 0);
    QCOMPARE(handler->emissions().size(), 4);

    handler->enableBroadcastLater();
    handler->enableBroadcastLater();
    handler->flush();
    QCoreApplication::processEvents();

    const QStringList order{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    QCOMPARE(texts(firstPosted), order);
    QCOMPARE(texts(secondPosted), order);
    QCOMPARE(firstPosted.at(2).at(0).toInt(), 3);
    QCOMPARE(firstStatus.count(), 1);
    // The lifecycle and the handler's own signals are not part of the history.
    QCOMPARE(firstStarted.count(), 0);
    const QList<ChatHandler::Emission> emissions = handler->emissions();
    QCOMPARE(emissions.size(), 7);
    QCOMPARE(emissions.at(1).text, QStringLiteral("progress 1"));
    for (int i = 4; i < 7; ++i)
        QCOMPARE(emissions.at(i).text, order.at(i - 4));
    // Switching off is heard before the relays are cut; switching on is announced before any
    // notifier is bound again.
    QCOMPARE(firstBroadcast.count(), 1);
    QCOMPARE(firstBroadcast.at(0).at(0).toBool(), false);

    // The history was emptied by the replay.
    handler->disableBroadcastLater(true);
    handler->enableBroadcastLater();
    handler->postLater(4, QStringLiteral("four"));
    handler->flush();
    QCoreApplication::processEvents();
    QCOMPARE(texts(firstPosted), order + QStringList{QStringLiteral("four")});
}

void TestNotifierHistory::notifierAttachedWhileSilentGetsTheReplay()
{
    handler->disableBroadcastLater(true);
    handler->postLater(1, QStringLiteral("early"));
    handler->postLater(1, QStringLiteral("later"));
    handler->flush();

    ChatNotifier late;
    QSignalSpy posted(&late, &ChatNotifier::messagePosted);
    QVERIFY(attach(late, handler));
    handler->postLater(1, QStringLiteral("while attached"));
    handler->flush();
    QCoreApplication::processEvents();
    QCOMPARE(posted.count(), 0);

    handler->enableBroadcastLater();
    handler->flush();
    QCoreApplication::processEvents();
    QCOMPARE(texts(posted),
             (QStringList{QStringLiteral("early"), QStringLiteral("later"),
                          QStringLiteral("while attached")}));
}

void TestNotifierHistory::emptyRecorderIsReportedNotRead()
{
    ChatHandler here;
    here.disableBroadcast(true);
    // A second recording link for the same signal finds its recorder already emptied.
    QVERIFY(QObject::connect(&here, SIGNAL(messagePosted(int, QString)), &here,
                             SLOT(saveSignalToHistory())));
    LogSpy log;
    emit here.messagePosted(1, QStringLiteral("once"));
    QCOMPARE(log.messages(QStringLiteral("default"), QtCriticalMsg),
             QStringList{QStringLiteral(
                 "Can't save signal history for signal: ChatHandler messagePosted(int,QString)")});

    QSignalSpy posted(&here, &ChatNotifier::messagePosted);
    here.enableBroadcast();
    QCOMPARE(texts(posted), QStringList{QStringLiteral("once")});
}

void TestNotifierHistory::notifierDestroyedDuringReplay()
{
    auto *notifier = new ChatNotifier;
    QSignalSpy posted(notifier, &ChatNotifier::messagePosted);
    QVERIFY(attach(*notifier, handler));
    handler->disableBroadcastLater(true);
    for (int i = 0; i < 6; ++i)
        handler->postLater(1, QString::number(i));
    handler->enableBroadcastLater();

    QTRY_VERIFY(posted.count() >= 1);
    delete notifier;
    handler->flush();
    QCoreApplication::processEvents();
    QCOMPARE(handler->emissions().size(), 12);

    // Later broadcast changes leave the destroyed notifier alone; a new one is served.
    handler->disableBroadcastLater(false);
    handler->enableBroadcastLater();
    ChatNotifier next;
    QSignalSpy nextPosted(&next, &ChatNotifier::messagePosted);
    QVERIFY(attach(next, handler));
    handler->postLater(1, QStringLiteral("after"));
    handler->flush();
    QCoreApplication::processEvents();
    QCOMPARE(texts(nextPosted), QStringList{QStringLiteral("after")});
}

void TestNotifierHistory::notifierDestroyedBeforeItsAttachmentArrives()
{
    QSemaphore gate;
    QMetaObject::invokeMethod(
        handler, [&gate] { gate.acquire(); }, Qt::QueuedConnection);
    auto *notifier = new ChatNotifier;
    notifier->setHandler(handler);
    delete notifier;
    gate.release();
    handler->disableBroadcastLater(true);
    handler->enableBroadcastLater();
    handler->flush();
    QCOMPARE(handler->attachments.load(), 0);
}

void TestNotifierHistory::lateNotifierHearsTheRunSoFar()
{
    // The interface attaches when the session's list reaches it, possibly after the handler has
    // finished: nothing of the run is lost, and what came before is heard before what follows.
    handler->postLater(1, QStringLiteral("before the start"));
    handler->startHandleLater();
    handler->postLater(1, QStringLiteral("one"));
    handler->progressLater(1);
    handler->statusLater(QStringLiteral("ready"));
    handler->stopHandleSuccessLater();
    handler->flush();

    ChatNotifier late;
    QStringList heard;
    connect(&late, &ChatNotifier::messagePosted, &late,
            [&heard](int, const QString &text) { heard << text; });
    connect(&late, &ChatNotifier::statusChanged, &late,
            [&heard](const QString &status) { heard << QStringLiteral("status ") + status; });
    connect(&late, &HandlerOrNotifier::handleStarted, &late,
            [&heard] { heard << QStringLiteral("started"); });
    connect(&late, &HandlerOrNotifier::handleFinishedSuccess, &late,
            [&heard] { heard << QStringLiteral("success"); });
    QVERIFY(attach(late, handler));
    handler->postLater(1, QStringLiteral("after attaching"));
    handler->flush();
    QCoreApplication::processEvents();
    QCOMPARE(heard,
             (QStringList{QStringLiteral("started"), QStringLiteral("one"),
                          QStringLiteral("status ready"), QStringLiteral("success"),
                          QStringLiteral("after attaching")}));

    // A second run starts afresh; a history, once kept, takes over from the run's record.
    handler->startHandleLater();
    handler->postLater(1, QStringLiteral("two"));
    handler->disableBroadcastLater(true);
    handler->postLater(1, QStringLiteral("kept"));
    handler->flush();
    ChatNotifier later;
    QSignalSpy posted(&later, &ChatNotifier::messagePosted);
    QVERIFY(attach(later, handler));
    handler->enableBroadcastLater();
    handler->flush();
    QCoreApplication::processEvents();
    QCOMPARE(texts(posted), QStringList{QStringLiteral("kept")});
}

void TestNotifierHistory::runKeptForLateNotifiersIsBounded()
{
    // A server may send without end (notifications): the run's record stops growing, and says so.
    LogSpy log;
    handler->startHandleLater();
    for (int i = 0; i < 1100; ++i)
        handler->postLater(1, QString::number(i));
    handler->flush();
    ChatNotifier late;
    QSignalSpy posted(&late, &ChatNotifier::messagePosted);
    QVERIFY(attach(late, handler));
    handler->flush();
    // The start and 999 lines make the thousand records kept.
    QTRY_COMPARE(posted.count(), 999);
    QCOMPARE(posted.first().at(1).toString(), QStringLiteral("0"));
    QCOMPARE(log.count(QStringLiteral("handlers"), QStringLiteral("keeps no more signals")), 1);
}

void TestNotifierHistory::historyKeepsTheNewestSignals()
{
    // A server may flood a handler while no screen listens: the history keeps the newest
    // signals, the oldest go, and the log says so once.
    constexpr int flood = int(HandlerOrNotifier::SignalHistoryLimit) + 500;
    LogSpy log;
    ChatNotifier notifier;
    QSignalSpy posted(&notifier, &ChatNotifier::messagePosted);
    QVERIFY(attach(notifier, handler));
    handler->disableBroadcastLater(true);
    for (int i = 0; i < flood; ++i)
        handler->postLater(1, QString::number(i));
    handler->flush();

    handler->enableBroadcastLater();
    handler->flush();
    QTRY_COMPARE(posted.count(), int(HandlerOrNotifier::SignalHistoryLimit));
    QCOMPARE(posted.first().at(1).toString(), QStringLiteral("500"));
    QCOMPARE(posted.last().at(1).toString(), QString::number(flood - 1));
    QCOMPARE(log.count(QStringLiteral("handlers"), QStringLiteral("the oldest go")), 1);

    // A later history starts empty: its one signal is replayed, and no new warning.
    handler->disableBroadcastLater(true);
    handler->postLater(1, QStringLiteral("again"));
    handler->enableBroadcastLater();
    handler->flush();
    QTRY_COMPARE(posted.count(), int(HandlerOrNotifier::SignalHistoryLimit) + 1);
    QCOMPARE(posted.last().at(1).toString(), QStringLiteral("again"));
    QCOMPARE(log.count(QStringLiteral("handlers"), QStringLiteral("the oldest go")), 1);
}

void TestNotifierHistory::notifierAndHandlerGoingAtOnceLeaveNoConnection()
{
    // A stay ends: the handler is deleted in its thread while the interface deletes the notifier
    // attached to it, each announcing its end to a watcher that lives in the other's thread.
    // Whatever links the two made must go with them (the leak check at exit tells): Qt loses a
    // queued link's function object when its receiver is destroyed in one thread while its
    // sender announces something in another. Rounds with a varying head start for either side
    // meet that moment; these met it in two runs of three under AddressSanitizer.
    constexpr int s_rounds = 1500;
    constexpr int s_spins = 60000;
    QThread worker;
    QObject inWorker;
    inWorker.moveToThread(&worker);
    worker.start();
    QSemaphore handlerGone;
    for (int round = 0; round < s_rounds; ++round) {
        auto *doomed = new ChatHandler;
        doomed->enableThreading(&worker);
        auto *notifier = new ChatNotifier;
        QVERIFY(attach(*notifier, doomed));
        std::atomic<bool> go{false};
        // Up to some tens of microseconds, for the one side or the other.
        const int headStart = int(QRandomGenerator::global()->bounded(quint32(2 * s_spins)));
        const int handlerHeadStart = qMax(0, headStart - s_spins);
        const int notifierHeadStart = qMax(0, s_spins - headStart);
        QMetaObject::invokeMethod(
            &inWorker,
            [doomed, &go, &handlerGone, notifierHeadStart] {
                while (!go.load())
                    ;
                for (volatile int spin = 0; spin < notifierHeadStart; ++spin)
                    ;
                delete doomed;
                handlerGone.release();
            },
            Qt::QueuedConnection);
        go.store(true);
        for (volatile int spin = 0; spin < handlerHeadStart; ++spin)
            ;
        delete notifier;
        QVERIFY(handlerGone.tryAcquire(1, TestWaits::scaled(10000)));
        // What either end queued to the other is delivered or dropped here.
        QCoreApplication::processEvents();
    }
    worker.quit();
    QVERIFY(worker.wait(TestWaits::scaled(10000)));
}

void TestNotifierHistory::notifierKeepsNoLinkOfTheHandlersItOutlives()
{
    // The window makes some notifiers once and attaches each to the handler of every session in
    // turn: whatever a handler links to such a notifier goes with the handler.
    constexpr int s_sessions = 20;
    ChatNotifier notifier;
    QSignalSpy changed(&notifier, &HandlerOrNotifier::handlerChanged);
    const int links = notifier.endListeners();
    for (int session = 0; session < s_sessions; ++session) {
        auto *own = new ChatHandler;
        own->enableThreading();
        QVERIFY(attach(notifier, own));
        // The chat form hidden and shown again.
        own->disableBroadcastLater(true);
        own->enableBroadcastLater();
        // As a session lets its handlers go at the end of a run.
        own->deleteLater();
        QTRY_COMPARE(changed.count(), 2 * (session + 1));
        QCOMPARE(changed.last().first().value<HandlerOrNotifier *>(), nullptr);
    }
    QCOMPARE(notifier.endListeners(), links);
}

void TestNotifierHistory::handlerKeepsNoLinkOfTheNotifiersItOutlives()
{
    // A stay's handler serves each screen that comes and goes (a chat form opened again and
    // again): what it keeps for the screens that have gone does not grow with their number.
    constexpr int s_screens = 20;
    int links = 0;
    for (int screen = 0; screen < s_screens; ++screen) {
        auto *notifier = new ChatNotifier;
        QSignalSpy posted(notifier, &ChatNotifier::messagePosted);
        QVERIFY(attach(*notifier, handler));
        handler->disableBroadcastLater(true);
        handler->postLater(1, QString::number(screen));
        handler->enableBroadcastLater();
        handler->flush();
        QTRY_COMPARE(posted.count(), 1);
        delete notifier;
        handler->flush();
        if (screen == 0)
            links = handler->broadcastListeners();
    }
    QCOMPARE(handler->broadcastListeners(), links);
}

TIRALO_TEST_MAIN(TestNotifierHistory)
#include "tst_notifierhistory.moc"
