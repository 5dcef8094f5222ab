#include "TwinMgr.h"
#include "TwinObject.h"
#include "support/BackendsGone.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/ThreadHost.h"

#include <QBuffer>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPoint>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Shared class of a family that mirrors properties of every kind; it has no signals of its own.
class MirrorTwin : public TwinObject
{
    Q_OBJECT
public:
    using TwinObject::TwinObject;
    Kind twinKind() const override { return KindTwin; }
    virtual void twinFamilyMember() = 0;
};

// Stores every value it is given and says so; `silent` has no notify signal.
class MirrorBackend final : public MirrorTwin
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString silent READ silent WRITE setSilent)
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(int caption READ caption WRITE setCaption NOTIFY captionChanged)
    Q_PROPERTY(QPoint spot READ spot WRITE setSpot NOTIFY spotChanged)
    Q_PROPERTY(int pair READ pair WRITE setPair NOTIFY pairChanged)
    Q_PROPERTY(int score READ score WRITE setScore NOTIFY scoreChanged)
    Q_PROPERTY(QPoint secret READ secret WRITE setSecret NOTIFY secretChanged)
public:
    explicit MirrorBackend(QObject *parent = nullptr)
        : MirrorTwin(parent)
    {
        constructorBase();
    }
    Kind twinKind() const override { return KindBackend; }
    void twinFamilyMember() override { }

    QString name() const { return m_name; }
    QString silent() const { return m_silent; }
    int level() const { return m_level; }
    int caption() const { return m_caption; }
    QPoint spot() const { return m_spot; }
    int pair() const { return m_pair; }
    int score() const { return m_score; }
    QPoint secret() const { return m_secret; }

    void setName(const QString &name)
    {
        ++nameWrites;
        if (m_name != name) {
            m_name = name;
            emit nameChanged(name);
        }
    }
    void setSilent(const QString &silent) { m_silent = silent; }
    void setLevel(int level)
    {
        if (m_level != level) {
            m_level = level;
            emit levelChanged(level);
        }
    }
    void setCaption(int caption)
    {
        if (m_caption != caption) {
            m_caption = caption;
            emit captionChanged(caption);
        }
    }
    void setSpot(QPoint spot)
    {
        if (m_spot != spot) {
            m_spot = spot;
            emit spotChanged(spot);
        }
    }
    void setPair(int pair)
    {
        if (m_pair != pair) {
            m_pair = pair;
            emit pairChanged(pair);
        }
    }
    void setScore(int score)
    {
        if (m_score != score) {
            m_score = score;
            emit scoreChanged(score);
        }
    }
    void setSecret(QPoint secret) { m_secret = secret; }

    // Every call of setName, changing or not; the backend's thread writes it.
    std::atomic<int> nameWrites{0};

public slots:
    void change(int level, int caption, QPoint spot, int pair, int score)
    {
        setLevel(level);
        setCaption(caption);
        setSpot(spot);
        setPair(pair);
        setScore(score);
    }
    void rename(const QString &name) { setName(name); }

signals:
    void nameChanged(QString name);
    void levelChanged(int level);
    void captionChanged(int caption);
    void spotChanged(QPoint spot);
    void pairChanged(int pair);
    void scoreChanged(int score);
    void secretChanged(QPoint secret);

private:
    QString m_name;
    QString m_silent;
    int m_level = 0;
    int m_caption = 0;
    QPoint m_spot;
    int m_pair = 0;
    int m_score = 0;
    QPoint m_secret;
};

// What both frontend classes of the backend have; the mirrored properties are the leaves'.
class MirrorFrontendBase : public MirrorTwin
{
    Q_OBJECT
public:
    using MirrorTwin::MirrorTwin;
    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override { return &MirrorTwin::staticMetaObject; }
    void twinFamilyMember() override { }

    void changeLater(int level, int caption, QPoint spot, int pair, int score)
    {
        invokeBackend(&MirrorBackend::change, level, caption, spot, pair, score);
    }
    void renameLater(const QString &name) { invokeBackend("rename", Q_ARG(QString, name)); }
};

// One property of each tag and an untagged one.
class MirrorFrontend : public MirrorFrontendBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString silent READ silent WRITE setSilent NOTIFY silentChanged)
    Q_PROPERTY(int level READ level NOTIFY levelChanged)
    Q_PROPERTY(int score READ score WRITE setScore NOTIFY scoreChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
public:
    MirrorFrontend() { constructorBase(); }
    QString twinName() override { return QStringLiteral("Mirror"); }

    QString name() const { return m_name; }
    QString silent() const { return m_silent; }
    int level() const { return m_level; }
    int score() const { return m_score; }
    QString note() const { return m_note; }

    void setName(const QString &name)
    {
        if (m_name != name) {
            m_name = name;
            emit nameChanged(name);
        }
    }
    void setSilent(const QString &silent)
    {
        if (m_silent != silent) {
            m_silent = silent;
            emit silentChanged(silent);
        }
    }
    void setScore(int score)
    {
        if (m_score != score) {
            m_score = score;
            emit scoreChanged(score);
        }
    }
    void setNote(const QString &note)
    {
        if (m_note != note) {
            m_note = note;
            emit noteChanged(note);
        }
    }

    // Calls of the readSlot slot, in this frontend's thread.
    int levelCalls = 0;

signals:
    TWIN_WRITE void nameChanged(QString name);
    TWIN_WRITE void silentChanged(QString silent);
    TWIN_READ_SLOT(setLevel) void levelChanged(int level);
    TWIN_READ void scoreChanged(int score);
    void noteChanged(QString note);

private slots:
    void setLevel(int level)
    {
        ++levelCalls;
        m_level = level;
        emit levelChanged(level);
    }

private:
    QString m_name;
    QString m_silent;
    int m_level = 0;
    int m_score = 0;
    QString m_note;
};

// Sound properties among the faults a family may write by mistake: `caption` is an int in the
// backend, `spot` cannot become the slot's int, `takePair` takes two values, `secret` cannot
// become the backend's point.
class FaultyFrontend final : public MirrorFrontendBase
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
    Q_PROPERTY(int spot READ spot NOTIFY spotChanged)
    Q_PROPERTY(int pair READ pair NOTIFY pairChanged)
    Q_PROPERTY(int score READ score WRITE setScore NOTIFY scoreChanged)
    Q_PROPERTY(QString secret READ secret WRITE setSecret NOTIFY secretChanged)
public:
    FaultyFrontend() { constructorBase(); }
    QString twinName() override { return QStringLiteral("Faulty"); }

    QString name() const { return m_name; }
    int level() const { return m_level; }
    QString caption() const { return m_caption; }
    int spot() const { return m_spot; }
    int pair() const { return m_pair; }
    int score() const { return m_score; }
    QString secret() const { return m_secret; }

    void setName(const QString &name)
    {
        if (m_name != name) {
            m_name = name;
            emit nameChanged(name);
        }
    }
    void setScore(int score)
    {
        if (m_score != score) {
            m_score = score;
            emit scoreChanged(score);
        }
    }
    void setSecret(const QString &secret)
    {
        if (m_secret != secret) {
            m_secret = secret;
            emit secretChanged(secret);
        }
    }

    // Calls of the readSlot slots, in this frontend's thread.
    int levelCalls = 0;
    int captionCalls = 0;
    int spotCalls = 0;
    int pairCalls = 0;

signals:
    TWIN_WRITE void nameChanged(QString name);
    TWIN_READ_SLOT(setLevel) void levelChanged(int level);
    TWIN_READ_SLOT(setCaption) void captionChanged(QString caption);
    TWIN_READ_SLOT(setSpot) void spotChanged(int spot);
    TWIN_READ_SLOT(takePair) void pairChanged(int pair);
    TWIN_READ void scoreChanged(int score);
    TWIN_WRITE void secretChanged(QString secret);

private slots:
    void setLevel(int level)
    {
        ++levelCalls;
        m_level = level;
        emit levelChanged(level);
    }
    void setCaption(const QString &caption)
    {
        ++captionCalls;
        m_caption = caption;
        emit captionChanged(caption);
    }
    void setSpot(int spot)
    {
        ++spotCalls;
        m_spot = spot;
    }
    void takePair(int first, int second)
    {
        ++pairCalls;
        m_pair = first + second;
    }

private:
    QString m_name;
    int m_level = 0;
    QString m_caption;
    int m_spot = 0;
    int m_pair = 0;
    int m_score = 0;
    QString m_secret;
};

// A backend in the thread of the frontend that makes it, as a family may choose: it attaches that
// frontend, and hands it what it missed, at once, in that very thread.
class NearBackend final : public MirrorTwin
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(int echo READ echo WRITE setEcho NOTIFY echoChanged)
public:
    explicit NearBackend(QObject *parent = nullptr)
        : MirrorTwin(parent)
    {
        constructorBase();
    }
    Kind twinKind() const override { return KindBackend; }
    void twinFamilyMember() override { }

    int level() const { return m_level; }
    int echo() const { return m_echo; }
    void setLevel(int level)
    {
        if (m_level != level) {
            m_level = level;
            emit levelChanged(level);
        }
    }
    void setEcho(int echo)
    {
        if (m_echo != echo) {
            m_echo = echo;
            emit echoChanged(echo);
        }
    }

signals:
    void levelChanged(int level);
    void echoChanged(int echo);

protected:
    QThread *backendThread() override { return QThread::currentThread(); }

private:
    int m_level = 0;
    int m_echo = 0;
};

// Answers the backend's level at once with an echo of it, which the backend publishes in turn.
class NearFrontend final : public MirrorFrontendBase
{
    Q_OBJECT
    Q_PROPERTY(int level READ level NOTIFY levelChanged)
    Q_PROPERTY(int echo READ echo NOTIFY echoChanged)
public:
    NearFrontend() { constructorBase(); }
    QString twinName() override { return QStringLiteral("Near"); }

    int level() const { return m_level; }
    int echo() const { return m_echo; }

    // Calls of the echo's readSlot slot.
    int echoCalls = 0;

signals:
    TWIN_READ_SLOT(setLevel) void levelChanged(int level);
    TWIN_READ_SLOT(setEcho) void echoChanged(int echo);

private slots:
    void setLevel(int level)
    {
        m_level = level;
        emit levelChanged(level);
        qobject_cast<NearBackend *>(backend())->setEcho(level);
    }
    void setEcho(int echo)
    {
        ++echoCalls;
        m_echo = echo;
        emit echoChanged(echo);
    }

private:
    int m_level = 0;
    int m_echo = 0;
};

// Paired as the frontend it derives from, it counts how often its meta-object is asked for outside
// its own thread: for an object that QML made, that question builds QML's meta-object in the
// asking thread, racing the object's own.
class WatchedFrontend final : public MirrorFrontend
{
public:
    const QMetaObject *metaObject() const override
    {
        if (QThread::currentThread() != thread())
            askedElsewhere.fetch_add(1);
        return MirrorFrontend::metaObject();
    }

    mutable std::atomic<int> askedElsewhere{0};
};

MirrorBackend *backendOf(const MirrorFrontendBase &frontend)
{
    return qobject_cast<MirrorBackend *>(frontend.backend());
}

// Runs the function in the backend's thread and waits for it.
template<class Function>
void inBackend(MirrorBackend *backend, Function function)
{
    QMetaObject::invokeMethod(backend, std::move(function), Qt::BlockingQueuedConnection);
}

// Lets every request in flight between the backend, the test's thread and the host reach its end:
// two rounds cover a value that travels to the frontends and, wrongly, back.
void settle(MirrorBackend *backend, ThreadHost *host = nullptr)
{
    for (int round = 0; round < 2; ++round) {
        inBackend(backend, [] {});
        if (host)
            host->run([] {});
        QCoreApplication::processEvents();
    }
}

QString label(const QObject *object)
{
    QString text;
    QDebug(&text).nospace() << object;
    return text;
}

} // namespace

class TestTwinProperties : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tagsReachMocOnly();
    void tagParsing_data();
    void tagParsing();
    void prepareLineForEveryProperty();
    void writeReachesOtherFrontendsWithoutEcho();
    void writerKeepsWhatItTyped();
    void writeWithoutBackendNotifyStaysThere();
    void readAndReadSlotFollowTheBackend();
    void attachAsksNothingOfTheFrontend();
    void publishedWhilePairingArrivesOnce_data();
    void publishedWhilePairingArrivesOnce();
    void publishedWhileHandedOverArrivesOnce();
    void loadAndWait();
    void refusedWriteNamesNoValue();
    void frontendsComeAndGoWhileBackendWrites();
    void cleanup();

private:
    BackendsGone m_backends;
};

void TestTwinProperties::cleanup()
{
    // The backend's thread acts on the frontends' end, and logs: before the next test.
    QVERIFY(m_backends.wait());
}

void TestTwinProperties::initTestCase()
{
    TwinMgr::instance()->registerFrontend<MirrorFrontend>(QStringLiteral("Mirror"));
    TwinMgr::instance()->registerBackend<MirrorBackend>(QStringLiteral("Mirror"));
    TwinMgr::instance()->registerFrontend<FaultyFrontend>(QStringLiteral("Faulty"));
    TwinMgr::instance()->registerBackend<MirrorBackend>(QStringLiteral("Faulty"));
    TwinMgr::instance()->registerFrontend<NearFrontend>(QStringLiteral("Near"));
    TwinMgr::instance()->registerBackend<NearBackend>(QStringLiteral("Near"));
}

void TestTwinProperties::tagsReachMocOnly()
{
    auto tagOf = [](const char *property) {
        const QMetaObject &meta = MirrorFrontend::staticMetaObject;
        return QByteArray(meta.property(meta.indexOfProperty(property)).notifySignal().tag());
    };
    QCOMPARE(tagOf("name"), QByteArray("write"));
    QCOMPARE(tagOf("level"), QByteArray("readSlot_setLevel"));
    QCOMPARE(tagOf("score"), QByteArray("read"));
    QCOMPARE(tagOf("note"), QByteArray());

    // The tags are no macros named write or read.
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    QCOMPARE(buffer.write("ab", 2), qint64(2));
    QVERIFY(buffer.seek(0));
    char read[2] = {};
    QCOMPARE(buffer.read(read, 2), qint64(2));
}

void TestTwinProperties::tagParsing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("kindText");
    QTest::addColumn<QString>("slotName");

    QTest::newRow("write") << QByteArray("write") << int(TwinTag::Write) << "write"
                           << "";
    QTest::newRow("read") << QByteArray("read") << int(TwinTag::Read) << "read"
                          << "";
    QTest::newRow("readSlot") << QByteArray("readSlot_setRealm") << int(TwinTag::ReadSlot)
                              << "readSlot"
                              << "setRealm";
    QTest::newRow("slot with underscore")
        << QByteArray("readSlot_set_realm") << int(TwinTag::ReadSlot) << "readSlot"
        << "set";
    QTest::newRow("readSlot without slot")
        << QByteArray("readSlot") << int(TwinTag::ReadSlot) << "readSlot"
        << "";
    QTest::newRow("capital Write") << QByteArray("Write") << int(TwinTag::None) << "Write"
                                   << "";
    QTest::newRow("write with suffix") << QByteArray("write_x") << int(TwinTag::Write) << "write"
                                       << "x";
    QTest::newRow("untagged") << QByteArray() << int(TwinTag::None) << ""
                              << "";
}

void TestTwinProperties::tagParsing()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(QString, kindText);
    QFETCH(QString, slotName);

    const TwinTag tag = TwinTag::parse(text.constData());
    QCOMPARE(int(tag.kind), kind);
    QCOMPARE(tag.kindText, kindText);
    QCOMPARE(tag.slotName, slotName);
}

void TestTwinProperties::prepareLineForEveryProperty()
{
    LogSpy spy;
    MirrorFrontend frontend;
    m_backends.watch({&frontend});
    const QString self = label(&frontend);

    QStringList prepared;
    for (const LogSpy::Entry &entry : spy.entries()) {
        if (entry.category == QLatin1String("twins_debug")
            && entry.function == QLatin1String("prepareAfterBackendChanged"))
            prepared << entry.message;
    }
    const QStringList expected = {
        "Prepare " + self + " : Property name in twins \"Mirror\" has tag \"write\"",
        "Prepare " + self + " : Property silent in twins \"Mirror\" has tag \"write\"",
        "Prepare " + self + " : Property level in twins \"Mirror\" has tag \"readSlot\"",
        "Prepare " + self + " : Property score in twins \"Mirror\" has tag \"read\"",
        "Prepare " + self + " : Property note in twins \"Mirror\" has tag \"\"",
    };
    QCOMPARE(prepared, expected);
}

void TestTwinProperties::writeReachesOtherFrontendsWithoutEcho()
{
    ThreadHost host;
    MirrorFrontend here;
    m_backends.watch({&here});
    std::unique_ptr<MirrorFrontend> there;
    std::atomic<int> thereNotified{0};
    host.run([&] {
        there = std::make_unique<MirrorFrontend>();
        QObject::connect(there.get(), &MirrorFrontend::nameChanged, there.get(),
                         [&] { ++thereNotified; });
    });
    MirrorBackend *backend = backendOf(here);
    settle(backend, &host);
    QSignalSpy hereNotified(&here, &MirrorFrontend::nameChanged);

    here.setName(QStringLiteral("Ann"));
    settle(backend, &host);
    QString thereName;
    host.run([&] { thereName = there->name(); });
    QCOMPARE(thereName, QStringLiteral("Ann"));
    QCOMPARE(thereNotified.load(), 1);
    QCOMPARE(hereNotified.count(), 1);
    QCOMPARE(backend->nameWrites.load(), 1);

    // And the other way round, from the host's thread.
    host.run([&] { there->setName(QStringLiteral("Bob")); });
    settle(backend, &host);
    QCOMPARE(here.name(), QStringLiteral("Bob"));
    QCOMPARE(hereNotified.count(), 2);
    QCOMPARE(thereNotified.load(), 2);
    QCOMPARE(backend->nameWrites.load(), 2);

    // A change made by the backend itself reaches both.
    here.renameLater(QStringLiteral("Cy"));
    settle(backend, &host);
    QCOMPARE(here.name(), QStringLiteral("Cy"));
    host.run([&] { thereName = there->name(); });
    QCOMPARE(thereName, QStringLiteral("Cy"));
    QCOMPARE(backend->nameWrites.load(), 3);

    host.run([&] { there.reset(); });
}

void TestTwinProperties::writerKeepsWhatItTyped()
{
    // A text field bound to a write property: what it typed must not come back to it after
    // it has typed more, and a key typed while the backend's value is being written in must
    // still reach the backend.
    ThreadHost host;
    MirrorFrontend here;
    m_backends.watch({&here});
    std::unique_ptr<MirrorFrontend> there;
    QStringList thereSeen;
    host.run([&] {
        there = std::make_unique<MirrorFrontend>();
        QObject::connect(there.get(), &MirrorFrontend::nameChanged, there.get(),
                         [&thereSeen](const QString &name) { thereSeen << name; });
    });
    MirrorBackend *backend = backendOf(here);
    settle(backend, &host);
    QStringList hereSeen;
    QObject context;
    connect(&here, &MirrorFrontend::nameChanged, &context,
            [&hereSeen](const QString &name) { hereSeen << name; });
    const auto backendName = [backend] {
        QString name;
        inBackend(backend, [&name, backend] { name = backend->name(); });
        return name;
    };

    here.setName(QStringLiteral("a"));
    here.setName(QStringLiteral("ab"));
    QTRY_COMPARE(backendName(), QStringLiteral("ab"));
    settle(backend, &host);
    QCOMPARE(hereSeen, (QStringList{"a", "ab"}));
    host.run([&] { QCOMPARE(thereSeen, (QStringList{"a", "ab"})); });

    // This frontend answers a value from elsewhere at once, as a field that appends a key.
    connect(&here, &MirrorFrontend::nameChanged, &context, [&here](const QString &name) {
        if (name == QLatin1String("x"))
            here.setName(QStringLiteral("xy"));
    });
    host.run([&] { there->setName(QStringLiteral("x")); });
    QTRY_COMPARE(backendName(), QStringLiteral("xy"));
    QString thereName;
    QTRY_VERIFY((host.run([&] { thereName = there->name(); }), thereName == QLatin1String("xy")));
    QCOMPARE(here.name(), QStringLiteral("xy"));

    // A value of the backend's own reaches every frontend, the last writer too.
    here.renameLater(QStringLiteral("z"));
    QTRY_COMPARE(here.name(), QStringLiteral("z"));
    QTRY_VERIFY((host.run([&] { thereName = there->name(); }), thereName == QLatin1String("z")));

    host.run([&] { there.reset(); });
}

void TestTwinProperties::writeWithoutBackendNotifyStaysThere()
{
    MirrorFrontend first;
    m_backends.watch({&first});
    MirrorFrontend second;
    MirrorBackend *backend = backendOf(first);

    first.setSilent(QStringLiteral("quiet"));
    settle(backend);
    QString stored;
    inBackend(backend, [&] { stored = backend->silent(); });
    QCOMPARE(stored, QStringLiteral("quiet"));
    QCOMPARE(second.silent(), QString());
}

void TestTwinProperties::readAndReadSlotFollowTheBackend()
{
    ThreadHost host;
    MirrorFrontend here;
    m_backends.watch({&here});
    std::unique_ptr<MirrorFrontend> there;
    host.run([&] { there = std::make_unique<MirrorFrontend>(); });
    MirrorBackend *backend = backendOf(here);
    settle(backend, &host);

    here.changeLater(7, 42, QPoint(1, 2), 3, 9);
    settle(backend, &host);
    QCOMPARE(here.level(), 7);
    QCOMPARE(here.levelCalls, 1);
    QCOMPARE(here.score(), 9);
    int thereLevel = 0;
    int thereScore = 0;
    host.run([&] {
        thereLevel = there->level();
        thereScore = there->score();
    });
    QCOMPARE(thereLevel, 7);
    QCOMPARE(thereScore, 9);

    host.run([&] { there.reset(); });
}

// The backend attaches a frontend in its own thread, where it must not ask the frontend for its
// meta-object: the frontend's thread may be building or reading it at that very moment.
void TestTwinProperties::attachAsksNothingOfTheFrontend()
{
    MirrorFrontend first;
    m_backends.watch({&first});
    MirrorBackend *backend = backendOf(first);
    settle(backend);
    // Holds the backend's thread until the frontend is whole, as a busy machine may, so the attach
    // meets the frontend as its class made it.
    QSemaphore made;
    QMetaObject::invokeMethod(
        backend, [&made] { made.acquire(); }, Qt::QueuedConnection);
    WatchedFrontend watched;
    made.release();
    m_backends.watch({&watched});
    settle(backend);
    QCOMPARE(watched.askedElsewhere.load(), 0);

    // And the read slot is connected all the same.
    first.changeLater(7, 42, QPoint(1, 2), 3, 9);
    settle(backend);
    QCOMPARE(watched.level(), 7);
    QCOMPARE(watched.levelCalls, 1);
    QCOMPARE(watched.askedElsewhere.load(), 0);
}

namespace {

// When, during a frontend's pairing, its backend publishes.
enum class Publication {
    // In the backend's thread, once the frontend has got the backend and before it connects.
    BeforeConnecting,
    // In the backend's thread, once the frontend's pairing has returned and before the backend
    // has attached it.
    BeforeAttaching,
    // In the frontend's thread, by a call of the backend's setter there, before it connects.
    FromAnotherThread,
};

} // namespace

void TestTwinProperties::publishedWhilePairingArrivesOnce_data()
{
    QTest::addColumn<bool>("makesBackend");
    QTest::addColumn<int>("publication");
    QTest::newRow("the frontend that makes the backend")
        << true << int(Publication::BeforeConnecting);
    QTest::newRow("a frontend of a live backend") << false << int(Publication::BeforeConnecting);
    QTest::newRow("before the attach, the frontend that makes the backend")
        << true << int(Publication::BeforeAttaching);
    QTest::newRow("before the attach, a frontend of a live backend")
        << false << int(Publication::BeforeAttaching);
    QTest::newRow("from another thread, the frontend that makes the backend")
        << true << int(Publication::FromAnotherThread);
    QTest::newRow("from another thread, a frontend of a live backend")
        << false << int(Publication::FromAnotherThread);
}

// The backend publishes after the frontend got it and before it has attached the frontend: the
// frontend still ends with those values, each slot called once, and a frontend attached before
// hears of them once too. A frontend made after the values were published gets them only by
// loading (loadAndWait).
void TestTwinProperties::publishedWhilePairingArrivesOnce()
{
    QFETCH(bool, makesBackend);
    QFETCH(int, publication);
    std::unique_ptr<MirrorFrontend> first;
    if (!makesBackend) {
        first = std::make_unique<MirrorFrontend>();
        settle(backendOf(*first));
    }
    // Holds the backend's thread, in the attach's gap, until the pairing has returned.
    const auto pairingDone = std::make_shared<QSemaphore>();
    bool published = false;
    TwinObject::setBeforeConnecting([&published, publication, pairingDone](TwinObject *frontend) {
        auto *backend = qobject_cast<MirrorBackend *>(frontend->backend());
        if (!backend || published)
            return;
        published = true;
        const auto change = [backend] {
            backend->change(7, 42, QPoint(1, 2), 3, 9);
        };
        switch (Publication(publication)) {
        case Publication::BeforeConnecting:
            inBackend(backend, change);
            break;
        case Publication::BeforeAttaching:
            // Queued ahead of the attach that the pairing is about to request.
            QMetaObject::invokeMethod(
                backend,
                [pairingDone, change] {
                    pairingDone->acquire();
                    change();
                },
                Qt::QueuedConnection);
            break;
        case Publication::FromAnotherThread:
            change();
            break;
        }
    });
    const auto noHook = qScopeGuard([] { TwinObject::setBeforeConnecting(nullptr); });
    MirrorFrontend frontend;
    pairingDone->release();
    TwinObject::setBeforeConnecting(nullptr);
    m_backends.watch({&frontend});
    QVERIFY(published);
    settle(backendOf(frontend));
    QCOMPARE(frontend.level(), 7);
    QCOMPARE(frontend.levelCalls, 1);
    QCOMPARE(frontend.score(), 9);
    if (first) {
        QCOMPARE(first->level(), 7);
        QCOMPARE(first->levelCalls, 1);
        QCOMPARE(first->score(), 9);
    }
}

// A frontend in its backend's own thread answers a value handed to it as it is attached with one
// that the backend publishes at once, during the hand-over: that one reaches it once too.
void TestTwinProperties::publishedWhileHandedOverArrivesOnce()
{
    bool published = false;
    TwinObject::setBeforeConnecting([&published](TwinObject *frontend) {
        auto *backend = qobject_cast<NearBackend *>(frontend->backend());
        if (!backend || published)
            return;
        published = true;
        backend->setLevel(7);
    });
    const auto noHook = qScopeGuard([] { TwinObject::setBeforeConnecting(nullptr); });
    NearFrontend frontend;
    TwinObject::setBeforeConnecting(nullptr);
    m_backends.watch({&frontend});
    QVERIFY(published);
    QCoreApplication::processEvents();
    QCOMPARE(frontend.level(), 7);
    QCOMPARE(frontend.echo(), 7);
    QCOMPARE(frontend.echoCalls, 1);
}

void TestTwinProperties::loadAndWait()
{
    FaultyFrontend writer;
    m_backends.watch({&writer});
    MirrorBackend *backend = backendOf(writer);
    writer.setName(QStringLiteral("Zed"));
    writer.changeLater(5, 42, QPoint(1, 2), 3, 9);
    settle(backend);
    const int writesBefore = backend->nameWrites;

    LogSpy spy;
    FaultyFrontend late;
    QSignalSpy completed(&late, &TwinObject::loadProperiesCompleted);
    // Pairing copied nothing.
    QCoreApplication::processEvents();
    QCOMPARE(late.name(), QString());
    QCOMPARE(late.level(), 0);

    late.loadPropertiesFromBackendLater();
    late.waitForPropertiesLoaded();
    // Everything is there when the wait returns, with no further event handled.
    QCOMPARE(completed.count(), 1);
    QCOMPARE(late.name(), QStringLiteral("Zed"));
    QCOMPARE(late.level(), 5);
    QCOMPARE(late.levelCalls, 1);
    QCOMPARE(late.caption(), QStringLiteral("42"));
    QCOMPARE(late.captionCalls, 1);
    QCOMPARE(late.score(), 9);
    QCOMPARE(late.spotCalls, 0);
    QCOMPARE(late.pairCalls, 0);
    // Slots whose parameters do not fit the backend's signal follow no change.
    writer.changeLater(6, 43, QPoint(2, 3), 4, 10);
    settle(backend);
    QCOMPARE(late.level(), 6);
    QCOMPARE(late.score(), 10);
    QCOMPARE(late.caption(), QStringLiteral("42"));
    QCOMPARE(late.spotCalls + late.pairCalls, 0);
    // Nothing more is awaited.
    late.waitForPropertiesLoaded();

    const QStringList critical = spy.messages(QStringLiteral("twins"), QtCriticalMsg);
    const QString head = "Twin Backend " + label(backend) + " : Bad READ_SLOT method on  "
        + label(&late) + " attached. ";
    // The backend refuses the two faulty slots; the frontend refuses the point it cannot hold.
    QCOMPARE(critical,
             QStringList({head + "Mismach parameter type.", head + "Mismach parameters count.",
                          "Can't set property \"secret\" in class FaultyFrontend"}));
    QCOMPARE(spy.count(QStringLiteral("twins_debug"),
                       QStringLiteral(": Set frontend property (readSlot)")),
             2);
    QCOMPARE(spy.count(QStringLiteral("twins_debug"),
                       QStringLiteral(": Set frontend property (read || write)")),
             3);

    // The loaded name differed from the frontend's own, so the frontend sent it back once; the
    // backend found its own value.
    settle(backend);
    QCOMPARE(backend->nameWrites - writesBefore, 1);
    QCOMPARE(writer.name(), QStringLiteral("Zed"));
}

void TestTwinProperties::refusedWriteNamesNoValue()
{
    LogSpy spy;
    FaultyFrontend frontend;
    m_backends.watch({&frontend});
    frontend.setSecret(QStringLiteral("hunter2"));
    settle(backendOf(frontend));

    QCOMPARE(spy.messages(QStringLiteral("twins"), QtCriticalMsg),
             QStringList(QStringLiteral("Can't set property \"secret\" in class MirrorBackend")));
    for (const LogSpy::Entry &entry : spy.entries())
        QVERIFY2(!entry.message.contains(QLatin1String("hunter2")), qPrintable(entry.message));
}

void TestTwinProperties::frontendsComeAndGoWhileBackendWrites()
{
    // Frontends of the host thread are destroyed while the backend may still be handing them
    // values; the sanitizers see any touch of a destroyed one.
    ThreadHost host;
    MirrorFrontend writer;
    m_backends.watch({&writer});
    MirrorBackend *backend = backendOf(writer);
    for (int i = 0; i < 200; ++i) {
        writer.setName(QString::number(i));
        host.run([] {
            MirrorFrontend brief;
            brief.setName(QStringLiteral("brief"));
        });
    }
    settle(backend, &host);
    QCOMPARE(backend->nameWrites.load(), 400);
}

TIRALO_TEST_MAIN(TestTwinProperties)
#include "tst_twinproperties.moc"
