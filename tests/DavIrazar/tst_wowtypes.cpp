/*
 * Checks the static lookup tables of WowTypes.h: races by numeric id with faction and name, plus
 * the class, gender and realm-zone-locale maps. It pins their sizes and the ids just outside each
 * map, so an added, removed or renumbered entry fails here.
 */
#include "WowTypes.h"
#include "support/TestEnvironment.h"

class TestWowTypes : public QObject
{
    Q_OBJECT
private slots:
    void races_data();
    void races();
    void otherTables();
};

void TestWowTypes::races_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("faction");
    QTest::addColumn<QString>("name");
    QTest::newRow("human") << 1u << true << int(Wow::Alliance) << "Human";
    QTest::newRow("undead") << 5u << true << int(Wow::Horde) << "Undead";
    QTest::newRow("goblin") << 9u << true << int(Wow::Neutral) << "Goblin";
    QTest::newRow("blood elf") << 10u << true << int(Wow::Horde) << "BloodElf";
    QTest::newRow("draenei") << 11u << true << int(Wow::Alliance) << "Draenei";
    // Ids 0 and 12 lie just outside the race ids. value() on a miss yields a default RaceInfo, so
    // the row expects id 0, faction 0 and an empty name.
    QTest::newRow("0") << 0u << false << 0 << "";
    QTest::newRow("12") << 12u << false << 0 << "";
}

void TestWowTypes::races()
{
    QFETCH(quint32, id);
    QFETCH(bool, present);
    QFETCH(int, faction);
    QFETCH(QString, name);
    QCOMPARE(Wow::races.contains(id), present);
    const Wow::RaceInfo race = Wow::races.value(id);
    // A present race stores its own id. A missing one reports 0.
    QCOMPARE(race.id, present ? qint32(id) : 0);
    QCOMPARE(int(race.faction), faction);
    QCOMPARE(race.name, name);
}

void TestWowTypes::otherTables()
{
    int neutral = 0;
    // Adds each bool comparison as 0 or 1. Exactly one race is neutral, the goblin of the data
    // rows.
    for (const Wow::RaceInfo &race : Wow::races)
        neutral += race.faction == Wow::Neutral;
    QCOMPARE(neutral, 1);
    QCOMPARE(Wow::races.size(), 11);

    // Class ids are not contiguous: 10 is absent while 11 is present.
    QVERIFY(!Wow::classNames.contains(10));
    QCOMPARE(Wow::classNames.value(11), QStringLiteral("Druid"));
    QCOMPARE(Wow::classNames.size(), 10);
    QCOMPARE(Wow::genderNames.value(2), QStringLiteral("None"));
    QVERIFY(!Wow::genderNames.contains(3));

    QCOMPARE(Wow::realmZoneLocales.value(12), QStringLiteral("ru_RU"));
    QCOMPARE(Wow::realmZoneLocales.value(16), QStringLiteral("en_US"));
    // The locale map has gaps at 1 and 5. The key -12 checks that a negative zone does not alias
    // 12.
    QVERIFY(!Wow::realmZoneLocales.contains(1));
    QVERIFY(!Wow::realmZoneLocales.contains(5));
    QVERIFY(!Wow::realmZoneLocales.contains(-12));
    QCOMPARE(Wow::realmZoneLocales.size(), 11);
}

TIRALO_TEST_MAIN(TestWowTypes)
#include "tst_wowtypes.moc"
