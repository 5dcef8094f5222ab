// What a queued call waiting in the event queue will invoke, read from Qt's private event class
// before it is delivered: the relay of a signal and a slot connected by method, and calls that
// name no method, as each kind reaches its receiver from another thread.

#include "Utilities/QueuedCall.h"
#include "support/TestEnvironment.h"
#include "support/ThreadHost.h"

#include <QEvent>
#include <QMetaMethod>

namespace {

class Sender : public QObject
{
    Q_OBJECT
signals:
    void said(const QString &text);
};

// Notes the method index of every queued call before it is delivered.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<int> indexes;

signals:
    void said(const QString &text);

public slots:
    void take(const QString &) { }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            indexes << QueuedCall::methodIndex(this, event);
        return QObject::event(event);
    }
};

} // namespace

class TestQueuedCall : public QObject
{
    Q_OBJECT
private slots:
    void tellsTheMethodOfEachQueuedCall()
    {
        Receiver receiver;
        ThreadHost other;
        Sender *sender = nullptr;
        other.run([&sender] { sender = new Sender; });
        // By method (as a signal is relayed and a saved signal emitted again): a signal relayed
        // by a signal, a slot. Naming no method: a slot by pointer to member, a function
        // object's connection, a functor handed to invokeMethod.
        connect(sender, SIGNAL(said(QString)), &receiver, SIGNAL(said(QString)));
        connect(sender, SIGNAL(said(QString)), &receiver, SLOT(take(QString)));
        connect(sender, &Sender::said, &receiver, &Receiver::take);
        connect(sender, &Sender::said, &receiver, [](const QString &) {});
        other.run([sender, &receiver] {
            emit sender->said(QStringLiteral("line"));
            QMetaObject::invokeMethod(
                &receiver, [] {}, Qt::QueuedConnection);
            delete sender;
        });
        QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
        const QMetaObject *meta = receiver.metaObject();
        QCOMPARE(receiver.indexes,
                 (QList<int>{meta->indexOfSignal("said(QString)"),
                             meta->indexOfSlot("take(QString)"), -1, -1, -1}));
        QCOMPARE(QueuedCall::methodIndex(&receiver, nullptr), -1);
        QEvent user(QEvent::User);
        QCOMPARE(QueuedCall::methodIndex(&receiver, &user), -1);
    }
};

TIRALO_TEST_MAIN(TestQueuedCall)
#include "tst_queuedcall.moc"
