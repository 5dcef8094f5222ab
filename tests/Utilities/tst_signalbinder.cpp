/*
 * Tests the signal helpers: bindSignals relays a source's signals to the receiver's signals of the
 * same signature, emitSavedSignal emits a recorded signature again with a list of QVariant values,
 * and the lookups find methods and properties by name. Each case builds its own local QObjects,
 * binds or emits, and counts deliveries with QSignalSpy or with lambdas that record the arguments.
 * The cases pin down what gets relayed (signals only, not QObject's own ones, limited by a given
 * meta object), that binding twice doubles delivery, which argument lists emitSavedSignal refuses,
 * and that a queued emission still delivers its values.
 */
#include "Utilities/SignalBinder.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

namespace {

// Four of these signals have a counterpart in Receiver, onlySource has none, and the slot shares
// its name with a signal of Receiver, so the tests can show that a slot is never a relay source.
class Source : public QObject
{
    Q_OBJECT
signals:
    void plain();
    void number(int value);
    void pair(const QString &text, int value);
    void variant(const QVariant &value);
    void onlySource();

public slots:
    void sameNameAsSignal() { }
};

// Same signals, declared in other spellings, plus members the source lacks or has as a slot.
class Receiver : public QObject
{
    Q_OBJECT
signals:
    void plain();
    void number(int);
    // After Qt normalizes the signatures, pair(QString,int) is the same as Source's pair(const
    // QString &, int), so the two still match.
    void pair(QString, int);
    void variant(QVariant);
    void onlyReceiver();
    void sameNameAsSignal();
};

// Adds a signal that only Receiver also declares, so whether it gets relayed depends on which meta
// object bindSignals is asked to walk.
class DerivedSource : public Source
{
    Q_OBJECT
signals:
    void onlyReceiver();
};

class Base : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int base READ base NOTIFY baseChanged)
public:
    int base() const { return 0; }
signals:
    void baseChanged();
public slots:
    void baseSlot() { }
};

// Two properties share the notify signal valueChanged, and Base contributes its own property,
// signal and slot, so the lookups can be checked against inheritance and ambiguity.
class Derived : public Base
{
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
    Q_PROPERTY(int other READ value NOTIFY valueChanged)
public:
    int value() const { return 0; }
signals:
    void valueChanged();
public slots:
    // Two overloads of the same name: methodByName is expected to return the one declared first,
    // act(int).
    void act(int) { }
    void act(const QString &) { }
};

} // namespace

class TestSignalBinder : public QObject
{
    Q_OBJECT
private slots:
    void relaysLikeSignalsOnly();
    void sourceMetaObjectLimitsTheRelay();
    void doubleBindingDoublesDelivery();
    void emitSavedSignal_data();
    void emitSavedSignal();
    void emitSavedSignalQueuedToAnotherThread();
    void lookups();
};

void TestSignalBinder::relaysLikeSignalsOnly()
{
    Receiver receiver;
    QSignalSpy destroyed(&receiver, &QObject::destroyed);
    QSignalSpy nameChanged(&receiver, &QObject::objectNameChanged);
    {
        Source source;
        // The receiver comes first and the source second; the spies below are attached after
        // binding.
        bindSignals(&receiver, &source);

        QSignalSpy plain(&receiver, &Receiver::plain);
        QSignalSpy number(&receiver, &Receiver::number);
        QSignalSpy pair(&receiver, &Receiver::pair);
        QSignalSpy variant(&receiver, &Receiver::variant);
        QSignalSpy onlyReceiver(&receiver, &Receiver::onlyReceiver);
        QSignalSpy sameName(&receiver, &Receiver::sameNameAsSignal);

        emit source.plain();
        emit source.number(5);
        emit source.pair(QStringLiteral("text"), 2);
        emit source.variant(QVariant(3.5));
        emit source.onlySource();
        // Calling the slot directly emits nothing, so Receiver's signal of the same name must stay
        // silent.
        source.sameNameAsSignal();
        // This emits QObject::objectNameChanged on the source, which must not reach the receiver;
        // the source's destroyed signal fires at the end of this scope and is checked below.
        source.setObjectName(QStringLiteral("renamed"));

        QCOMPARE(plain.count(), 1);
        QCOMPARE(number.count(), 1);
        QCOMPARE(number.at(0).at(0).toInt(), 5);
        QCOMPARE(pair.count(), 1);
        QCOMPARE(pair.at(0), (QVariantList{QStringLiteral("text"), 2}));
        QCOMPARE(variant.count(), 1);
        QCOMPARE(variant.at(0).at(0), QVariant(3.5));
        QCOMPARE(onlyReceiver.count(), 0);
        QCOMPARE(sameName.count(), 0);
    }
    // QObject's own signals describe the object itself: the source's renaming and end are not
    // the receiver's.
    QCOMPARE(nameChanged.count(), 0);
    QCOMPARE(destroyed.count(), 0);
}

void TestSignalBinder::sourceMetaObjectLimitsTheRelay()
{
    Receiver receiver;
    DerivedSource source;
    QSignalSpy onlyReceiver(&receiver, &Receiver::onlyReceiver);
    QSignalSpy plain(&receiver, &Receiver::plain);

    // Limited to Source::staticMetaObject, only signals declared in Source and its bases are
    // relayed: plain arrives, DerivedSource's onlyReceiver does not.
    bindSignals(&receiver, &source, &Source::staticMetaObject);
    emit source.onlyReceiver();
    emit source.plain();
    QCOMPARE(onlyReceiver.count(), 0);
    QCOMPARE(plain.count(), 1);

    // Without the limit the whole DerivedSource meta object is walked, so onlyReceiver is now
    // connected as well.
    bindSignals(&receiver, &source);
    emit source.onlyReceiver();
    QCOMPARE(onlyReceiver.count(), 1);
}

void TestSignalBinder::doubleBindingDoublesDelivery()
{
    Source source;
    Receiver receiver;
    bindSignals(&receiver, &source);
    // A second call does not skip the connections already made, so one emission reaches the
    // receiver twice.
    bindSignals(&receiver, &source);
    QSignalSpy number(&receiver, &Receiver::number);
    emit source.number(1);
    QCOMPARE(number.count(), 2);

    // Removing every connection from source to receiver drops both bindings; a single fresh bind
    // then adds one delivery, taking the count from 2 to 3.
    QObject::disconnect(&source, nullptr, &receiver, nullptr);
    bindSignals(&receiver, &source);
    emit source.number(2);
    QCOMPARE(number.count(), 3);
}

void TestSignalBinder::emitSavedSignal_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("expected"); // the re-emitted arguments, joined; empty: none

    QTest::newRow("no parameters") << "plain()" << QVariantList() << true << "()";
    QTest::newRow("one value") << "number(int)" << QVariantList{7} << true << "(7)";
    QTest::newRow("two values") << "pair(QString,int)" << QVariantList{QStringLiteral("x"), 3}
                                << true << "(x,3)";
    // The signature is normalized before it is looked up, so the spaces and const & still find
    // pair(QString,int).
    QTest::newRow("signature not normalized")
        << "pair( const QString & , int )" << QVariantList{QStringLiteral("y"), 4} << true
        << "(y,4)";
    QTest::newRow("variant parameter")
        << "variant(QVariant)" << QVariantList{QVariant(QStringLiteral("v"))} << true << "(v)";
    // The rows from here on expect a refusal and no emission: an unknown name, the wrong number of
    // values, a value of another type (no conversion from "seven" to int), an invalid QVariant, or
    // values in the wrong order.
    QTest::newRow("unknown signature") << "missing()" << QVariantList() << false << "";
    QTest::newRow("missing value") << "number(int)" << QVariantList() << false << "";
    QTest::newRow("extra value") << "number(int)" << QVariantList{1, 2} << false << "";
    QTest::newRow("value of another type")
        << "number(int)" << QVariantList{QStringLiteral("seven")} << false << "";
    QTest::newRow("invalid value") << "number(int)" << QVariantList{QVariant()} << false << "";
    QTest::newRow("values swapped")
        << "pair(QString,int)" << QVariantList{3, QStringLiteral("x")} << false << "";
}

void TestSignalBinder::emitSavedSignal()
{
    QFETCH(QString, signature);
    QFETCH(QVariantList, arguments);
    QFETCH(bool, result);
    QFETCH(QString, expected);

    Source source;
    QStringList emitted;
    // Each lambda writes its arguments in the "(a,b)" form used by the expected column, so one
    // emission adds one entry; for example number(int) with {7} gives "(7)".
    connect(&source, &Source::plain, this, [&] { emitted << QStringLiteral("()"); });
    connect(&source, &Source::number, this,
            [&](int v) { emitted << QStringLiteral("(") + QString::number(v) + ")"; });
    connect(&source, &Source::pair, this, [&](const QString &t, int v) {
        emitted << QStringLiteral("(") + t + "," + QString::number(v) + ")";
    });
    connect(&source, &Source::variant, this,
            [&](const QVariant &v) { emitted << QStringLiteral("(") + v.toString() + ")"; });

    // The leading :: calls the free function rather than the test slot of the same name; when it
    // returns false, no lambda may have run.
    QCOMPARE(::emitSavedSignal(&source, SignalRecord{signature, arguments}), result);
    QCOMPARE(emitted, expected.isEmpty() ? QStringList() : QStringList{expected});
}

void TestSignalBinder::emitSavedSignalQueuedToAnotherThread()
{
    QThread thread;
    Source source;
    source.moveToThread(&thread);
    QStringList received;
    connect(&source, &Source::pair, this,
            [&](const QString &t, int v) { received << t + QString::number(v); });
    thread.start();

    // Queued: the values and type names must be copied before the call returns.
    QVERIFY(::emitSavedSignal(&source,
                              SignalRecord{QStringLiteral("pair(QString,int)"),
                                           QVariantList{QStringLiteral("queued"), QVariant(9)}}));
    // QTRY_COMPARE processes events while it waits, so the delivery can come through; "queued9" is
    // the string and the int joined.
    QTRY_COMPARE(received, QStringList{QStringLiteral("queued9")});
    // The thread is stopped before the scope ends because source, declared after it, is destroyed
    // first, and a QThread must not be destroyed while it is running.
    thread.quit();
    thread.wait();
}

void TestSignalBinder::lookups()
{
    Derived derived;
    const QMetaObject *meta = derived.metaObject();

    const QMetaMethod act = methodByName(&derived, QStringLiteral("act"));
    QVERIFY(act.isValid());
    QCOMPARE(act.methodSignature(), QByteArray("act(int)"));
    // Names are matched with case sensitivity.
    QVERIFY(!methodByName(&derived, QStringLiteral("Act")).isValid());
    // Only methods declared by Derived itself are searched, so Base's slot is not found.
    QVERIFY(!methodByName(&derived, QStringLiteral("baseSlot")).isValid());

    // Unlike the method lookup, the property lookup also finds a property declared in Base.
    QVERIFY(propertyByName(&derived, "base").isValid());
    QVERIFY(propertyByName(&derived, "value").isValid());
    QVERIFY(!propertyByName(&derived, "nothing").isValid());

    const QMetaMethod valueChanged = meta->method(meta->indexOfSignal("valueChanged()"));
    const QMetaMethod baseChanged = meta->method(meta->indexOfSignal("baseChanged()"));
    // Both value and other are notified by valueChanged; the first declared, value, is the one
    // expected.
    QCOMPARE(QByteArray(propertyByNotifySignal(&derived, valueChanged).name()),
             QByteArray("value"));
    // baseChanged does notify Base's property, yet no property is expected back, so this lookup
    // only considers properties that Derived declares itself.
    QVERIFY(!propertyByNotifySignal(&derived, baseChanged).isValid());
}

TIRALO_TEST_MAIN(TestSignalBinder)
#include "tst_signalbinder.moc"
