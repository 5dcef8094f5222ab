/*
 * Checks RealmInfo as a value type. The tests cover the fields a default realm starts with, how
 * the constructor splits an address into host and port, and which flags and lock values make a
 * realm offline. They also check that equality compares only host and port, and that copies,
 * assignment and QVariant round trips carry the fields but not the QObject parent. The constructor
 * takes the name, the address, the flags, the id, the lock and one more value, as the copy test
 * matches flags 4 and id 7 to the third and fourth arguments.
 */
#include "RealmInfo.h"
#include "support/TestEnvironment.h"

#include <QVariant>

// One realm as a value: the address split, the online rule, equality and copies.
class TestRealmInfo : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void address_data();
    void address();
    void online_data();
    void online();
    void equalityIsHostAndPort();
    void copiesAreIndependentValues();
};

void TestRealmInfo::defaults()
{
    const RealmInfo realm;
    QVERIFY(realm.name.isEmpty());
    QVERIFY(realm.host.isEmpty());
    QCOMPARE(realm.port, quint16(0));
    QCOMPARE(realm.id, quint8(0));
    // A default realm has zone 1 and counts as online, since neither flags nor lock is set.
    QCOMPARE(realm.zone, quint32(1));
    QVERIFY(realm.isOnline());
}

void TestRealmInfo::address_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // The host is everything before the first colon. The port must be plain digits up to 65535;
    // otherwise it becomes 0 and the host is kept.
    QTest::newRow("ipv4 and port") << "127.0.0.1:8085"
                                   << "127.0.0.1" << 8085;
    QTest::newRow("name and port") << "world.example:8129"
                                   << "world.example" << 8129;
    QTest::newRow("no colon") << "127.0.0.1"
                              << "127.0.0.1" << 0;
    QTest::newRow("ends in a colon") << "127.0.0.1:"
                                     << "127.0.0.1" << 0;
    // Only the text between the first and second colon is read as the port, so the trailing :9 is
    // dropped.
    QTest::newRow("second colon") << "host:8085:9"
                                  << "host" << 8085;
    QTest::newRow("port too large") << "host:65536"
                                    << "host" << 0;
    QTest::newRow("largest port") << "host:65535"
                                  << "host" << 65535;
    // Leading zeros are accepted as long as the value fits: 0008085 gives 8085.
    QTest::newRow("leading zeros") << "host:0008085"
                                   << "host" << 8085;
    QTest::newRow("not a number") << "host:80a"
                                  << "host" << 0;
    QTest::newRow("sign") << "host:+80"
                          << "host" << 0;
    QTest::newRow("blank") << "host: 80"
                           << "host" << 0;
    // A value far past 16 bits gives 0 instead of wrapping.
    QTest::newRow("huge") << "host:99999999999999999999"
                          << "host" << 0;
    QTest::newRow("empty") << ""
                           << "" << 0;
    QTest::newRow("only a colon") << ":"
                                  << "" << 0;
}

void TestRealmInfo::address()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    // The last four arguments do not matter here; only the address is under test.
    const RealmInfo realm(QStringLiteral("Realm"), address, 0, 1, 0, 8);
    QCOMPARE(realm.host, host);
    QCOMPARE(int(realm.port), port);
}

void TestRealmInfo::online_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("lock");
    QTest::addColumn<bool>("online");
    QTest::newRow("plain") << 0 << 0 << true;
    // Flag bits 1 and 2 and a lock of 1 each make a realm offline; bits 4 and 0x40 do not.
    QTest::newRow("flags 1") << 1 << 0 << false;
    QTest::newRow("flags 2") << 2 << 0 << false;
    QTest::newRow("locked") << 0 << 1 << false;
    QTest::newRow("flags 4") << 4 << 0 << true;
    QTest::newRow("flags 0x40") << 0x40 << 0 << true;
}

void TestRealmInfo::online()
{
    QFETCH(int, flags);
    QFETCH(int, lock);
    QFETCH(bool, online);
    const RealmInfo realm(QStringLiteral("R"), QStringLiteral("h:1"), quint8(flags), 1,
                          quint8(lock), 1);
    QCOMPARE(realm.isOnline(), online);
    // The same answer must come through the isOnline property, where the meta-object exposes it.
    QCOMPARE(realm.property("isOnline").toBool(), online);
}

void TestRealmInfo::equalityIsHostAndPort()
{
    const RealmInfo a(QStringLiteral("One"), QStringLiteral("h:8085"), 0, 1, 0, 1);
    // b differs from a in name, flags, id, lock and the last value yet still equals a, so only
    // host and port count.
    const RealmInfo b(QStringLiteral("Two"), QStringLiteral("h:8085"), 2, 9, 1, 8);
    const RealmInfo c(QStringLiteral("One"), QStringLiteral("h:8086"), 0, 1, 0, 1);
    const RealmInfo d(QStringLiteral("One"), QStringLiteral("H:8085"), 0, 1, 0, 1);
    QVERIFY(a == b);
    QVERIFY(a != c);
    // The host comparison is case-sensitive: h and H differ.
    QVERIFY(a != d);
}

void TestRealmInfo::copiesAreIndependentValues()
{
    QObject owner;
    auto *source = new RealmInfo(QStringLiteral("Name"), QStringLiteral("h:8085"), 4, 7, 0, 8);
    source->setParent(&owner);

    // The copy constructor takes the fields but not the parent, so the copy is not owned by owner.
    const RealmInfo copy(*source);
    QVERIFY(!copy.parent());
    QCOMPARE(copy.name, source->name);
    QCOMPARE(copy.host, source->host);
    QCOMPARE(copy.port, source->port);
    QCOMPARE(copy.flags, source->flags);
    QCOMPARE(copy.id, source->id);
    QCOMPARE(copy.lock, source->lock);
    QCOMPARE(copy.zone, source->zone);
    QCOMPARE(copy.property("realmName").toString(), QStringLiteral("Name"));

    RealmInfo assigned;
    assigned = *source;
    QCOMPARE(assigned.id, quint8(7));
    QVERIFY(!assigned.parent());

    // Through QVariant, as queued signals carry it.
    QCOMPARE(QMetaType::type("RealmInfo"), qMetaTypeId<RealmInfo>());
    const QVariant variant = QVariant::fromValue(*source);
    // Deleting the source before reading back shows that the variant holds its own copy.
    delete source;
    const RealmInfo back = variant.value<RealmInfo>();
    QCOMPARE(back.name, QStringLiteral("Name"));
    QCOMPARE(back.port, quint16(8085));
}

TIRALO_TEST_MAIN(TestRealmInfo)
#include "tst_realminfo.moc"
