/*
 * Checks Player, a character record whose race and class icon file names are derived from its
 * race, gender and class numbers, logging one critical line when a number is unknown. The default
 * constructor yields a fixed sample character. Players compare equal by guid alone. Copying and
 * assigning carry every field and the QObject parent. The type is registered with the meta-type
 * system and exposes read-only properties. icons_data supplies rows that icons reads through
 * QFETCH, while a LogSpy records what the two icon getters log.
 */
#include "Player.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QMetaProperty>

class TestPlayer : public QObject
{
    Q_OBJECT
private slots:
    void sampleCharacter();
    void icons_data();
    void icons();
    void equalityIsByGuid();
    void copiesKeepFieldsAndParent();
    void qmlProperties();
};

void TestPlayer::sampleCharacter()
{
    // The default constructor fills in a whole parentless character: race 5 with gender 1 gives
    // the undead female icon, and class 9 gives the warlock icon.
    const Player player;
    QCOMPARE(player.name(), QStringLiteral("Testname"));
    QCOMPARE(player.level(), 68u);
    QCOMPARE(player.race(), quint8(5));
    QCOMPARE(player.classId(), quint8(9));
    QCOMPARE(player.gender(), quint8(1));
    QCOMPARE(player.guid(), quint64(872634));
    QCOMPARE(player.iconRace(), QStringLiteral("races_undead-female.png"));
    QCOMPARE(player.iconClass(), QStringLiteral("classes_warlock.png"));
    QVERIFY(!player.parent());
}

void TestPlayer::icons_data()
{
    QTest::addColumn<int>("race");
    QTest::addColumn<int>("gender");
    QTest::addColumn<int>("classId");
    QTest::addColumn<QString>("iconRace");
    QTest::addColumn<QString>("iconClass");
    // The critical line expected from the getters, with the function that logs it.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("errorFunction");

    // Each row gives race, gender, class, both expected icon names, and the critical message with
    // the function that logs it. Both are empty when nothing may be logged.
    QTest::newRow("blood elf male paladin") << 10 << 0 << 2 << "races_bloodelf-male.png"
                                            << "classes_paladin.png"
                                            << ""
                                            << "";
    QTest::newRow("night elf female druid") << 4 << 1 << 11 << "races_nightelf-female.png"
                                            << "classes_druid.png"
                                            << ""
                                            << "";
    QTest::newRow("death knight") << 1 << 0 << 6 << "races_human-male.png"
                                  << "classes_deathknight.png"
                                  << ""
                                  << "";
    // Table names are used as they stand, whether or not such an image exists.
    QTest::newRow("goblin without gender") << 9 << 2 << 1 << "races_goblin-none.png"
                                           << "classes_warrior.png"
                                           << ""
                                           << "";
    // Races 0, 12 and 255 all give races_error.png. The class icon is still computed on its own,
    // here the warrior icon for class 1.
    QTest::newRow("race 0") << 0 << 0 << 1 << "races_error.png"
                            << "classes_warrior.png"
                            << "Unknown race!"
                            << "iconRace";
    // Race and gender are both unknown here, yet exactly one critical line is expected, and it
    // names the race.
    QTest::newRow("race 12, unknown gender too") << 12 << 3 << 1 << "races_error.png"
                                                 << "classes_warrior.png"
                                                 << "Unknown race!"
                                                 << "iconRace";
    QTest::newRow("race 255") << 255 << 1 << 1 << "races_error.png"
                              << "classes_warrior.png"
                              << "Unknown race!"
                              << "iconRace";
    // Race 2 is known but gender 3 is not. iconRace still returns races_error.png, and it is
    // iconRace that reports the gender.
    QTest::newRow("gender 3") << 2 << 3 << 1 << "races_error.png"
                              << "classes_warrior.png"
                              << "Unknown gender!"
                              << "iconRace";
    // An unknown class (10, or 0 below) affects only iconClass. The race icon stays
    // races_orc-male.png.
    QTest::newRow("class 10") << 2 << 0 << 10 << "races_orc-male.png"
                              << "classes_error.png"
                              << "Unknown class!"
                              << "iconClass";
    QTest::newRow("class 0") << 2 << 0 << 0 << "races_orc-male.png"
                             << "classes_error.png"
                             << "Unknown class!"
                             << "iconClass";
}

void TestPlayer::icons()
{
    QFETCH(int, race);
    QFETCH(int, gender);
    QFETCH(int, classId);
    QFETCH(QString, iconRace);
    QFETCH(QString, iconClass);
    QFETCH(QString, error);
    QFETCH(QString, errorFunction);

    // The arguments are guid, name, level, race, class and gender, in that order, as
    // copiesKeepFieldsAndParent confirms field by field.
    const Player player(42, QStringLiteral("Somebody"), 70, quint8(race), quint8(classId),
                        quint8(gender));
    LogSpy log;
    QCOMPARE(player.iconRace(), iconRace);
    QCOMPARE(player.iconClass(), iconClass);

    // Only critical entries count. With no expected error none may appear; otherwise exactly one
    // must, matching message, the "default" category and the logging function.
    QList<LogSpy::Entry> criticals;
    const QList<LogSpy::Entry> entries = log.entries();
    for (const LogSpy::Entry &entry : entries) {
        if (entry.type == QtCriticalMsg)
            criticals.append(entry);
    }
    if (error.isEmpty()) {
        QVERIFY(criticals.isEmpty());
        return;
    }
    QCOMPARE(criticals.size(), 1);
    QCOMPARE(criticals.first().message, error);
    QCOMPARE(criticals.first().category, QStringLiteral("default"));
    QCOMPARE(criticals.first().function, errorFunction);
}

void TestPlayer::equalityIsByGuid()
{
    // Same guid 7 with every other field different still compares equal. Guid 8 with the other
    // fields identical does not.
    const Player a(7, QStringLiteral("Alpha"), 1, 1, 1, 0);
    const Player renamed(7, QStringLiteral("Beta"), 80, 2, 3, 1);
    const Player other(8, QStringLiteral("Alpha"), 1, 1, 1, 0);
    QVERIFY(a == renamed);
    QVERIFY(!(a != renamed));
    QVERIFY(!(a == other));
}

void TestPlayer::copiesKeepFieldsAndParent()
{
    // This guid needs 48 bits, so it cannot fit in 32. The non-ASCII name checks that text
    // survives copying. Race 11 with gender 1 is the draenei female used below.
    const Player source(0x0000FFFFFFFFFFFFull, QStringLiteral("Þórdís"), 80, 11, 7, 1);

    const Player copy(source);
    QCOMPARE(copy.guid(), source.guid());
    QCOMPARE(copy.name(), source.name());
    QCOMPARE(copy.level(), 80u);
    QCOMPARE(copy.race(), quint8(11));
    QCOMPARE(copy.classId(), quint8(7));
    QCOMPARE(copy.gender(), quint8(1));
    QVERIFY(!copy.parent());

    // A default-constructed sample is overwritten wholesale by assignment.
    Player assigned;
    assigned = source;
    QCOMPARE(assigned.guid(), source.guid());
    QCOMPARE(assigned.name(), source.name());
    QCOMPARE(assigned.iconRace(), QStringLiteral("races_draenei-female.png"));
    QVERIFY(!assigned.parent());

    // The parent travels with copies and assignments.
    QObject owner;
    // Giving a Player a parent: both the copy and the assigned Player then report &owner.
    // Assigning from the parentless source clears the parent again.
    Player owned(1, QStringLiteral("Owned"), 1, 1, 1, 0);
    owned.setParent(&owner);
    const Player ownedCopy(owned);
    QCOMPARE(ownedCopy.parent(), &owner);
    Player reassigned;
    reassigned = owned;
    QCOMPARE(reassigned.parent(), &owner);
    reassigned = source;
    QVERIFY(!reassigned.parent());

    // Through the meta-type system, as queued signals carry it.
    QVERIFY(QMetaType::type("Player") != QMetaType::UnknownType);
    const QVariant variant = QVariant::fromValue(source);
    QCOMPARE(variant.typeName(), "Player");
    QCOMPARE(variant.value<Player>().name(), source.name());
    QCOMPARE(variant.value<Player>().guid(), source.guid());
}

void TestPlayer::qmlProperties()
{
    const Player player(3, QStringLiteral("Levelled"), 80, 10, 8, 0);
    const QMetaObject *meta = player.metaObject();
    // level is constant and not writable, and reads back as an unsigned int (80 here). name and
    // both icons are read through property() as strings.
    const QMetaProperty level = meta->property(meta->indexOfProperty("level"));
    QVERIFY(level.isValid());
    QVERIFY(level.isConstant());
    QVERIFY(!level.isWritable());
    const QVariant value = level.read(&player);
    QCOMPARE(value.userType(), int(QMetaType::UInt));
    QCOMPARE(value.toUInt(), 80u);
    QCOMPARE(player.property("name").toString(), QStringLiteral("Levelled"));
    // Race 10 with gender 0 is the blood elf male icon, and class 8 is the mage icon.
    QCOMPARE(player.property("iconRace").toString(), QStringLiteral("races_bloodelf-male.png"));
    QCOMPARE(player.property("iconClass").toString(), QStringLiteral("classes_mage.png"));
}

TIRALO_TEST_MAIN(TestPlayer)
#include "tst_player.moc"
