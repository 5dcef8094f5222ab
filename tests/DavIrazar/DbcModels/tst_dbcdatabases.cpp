/*
 * Checks the game-data databases that come bundled as compressed resources, and the rows the chat
 * reads from them, for every pair of build and locale. Each data row publishes a disk copy of its
 * pair's database through publishShipped(), reads it through the model builders, and compares
 * channels, server messages, races and areas with the expected values. Copies made in m_dir last
 * for the whole test case, so later rows of the same pair reuse them. cleanup() withdraws the
 * connection after every row, so each row reads only the database it published itself.
 */
#include "DbcModels/BaseModelBuilder.h"
#include "DbcModels/ChrRacesBuilder.h"
#include "DbcModels/DbcConnection.h"
#include "DbcModels/DbcTemplate.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QResource>
#include <QTemporaryDir>

namespace {

// Every data row is made for one of these builds; the expected row counts and ids differ between
// them.
const QList<int> builds = {8606, 12340};
// Each build is checked in both locales; names come out localised, while ids and counts match
// across locales.
const QStringList locales = {QStringLiteral("en_US"), QStringLiteral("ru_RU")};

// Races that chat in Orcish (1) by default; every other race chats in Common (7).
const QList<int> orcishRaces = {2, 5, 6, 8, 10};
// Races expected on the Alliance side in both builds; raceLanguages() derives the faction of every
// other race from these two lists and the build.
const QList<int> allianceRaces = {1, 3, 4, 7, 11};

} // namespace

// The shipped game-data databases: carried by every executable that uses the game-data
// connection, and holding the rows the chat relies on.
class TestDbcDatabases : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void shippedAndCompressed_data();
    void shippedAndCompressed();
    void defaultChannelsOfZone12_data();
    void defaultChannelsOfZone12();
    void serverMessages_data();
    void serverMessages();
    void raceLanguages_data();
    void raceLanguages();
    void areas_data();
    void areas();

private:
    // Opens a working copy of a shipped database the way the database manager does.
    void publishShipped(int build, const QString &locale);

    // Holds the working copies for the whole run; they are removed with the test object.
    QTemporaryDir m_dir;
};

void TestDbcDatabases::initTestCase()
{
    // publishShipped() copies into this directory, so every later test depends on it.
    QVERIFY(m_dir.isValid());
}

void TestDbcDatabases::cleanup()
{
    // Runs after every row, so a database published for one pair of build and locale never answers
    // the next row's queries.
    DbcConnection::withdraw();
}

void TestDbcDatabases::publishShipped(int build, const QString &locale)
{
    // The resource path for the pair, as DbcConnection itself names it.
    const QString resource = DbcConnection::resourcePath(build, locale);
    // The copy keeps the resource's file name, so each pair has its own file in m_dir.
    const QString copy = m_dir.filePath(QFileInfo(resource).fileName());
    // QFile::copy() refuses to overwrite, so the copy is made only by the first row of a pair;
    // later rows publish the existing file.
    if (!QFile::exists(copy))
        QVERIFY2(QFile::copy(resource, copy), qPrintable(resource));
    DbcConnection::publish(copy);
}

void TestDbcDatabases::shippedAndCompressed_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("locale");
    // Four rows, named like "8606 en_US".
    for (int build : builds) {
        for (const QString &locale : locales)
            QTest::addRow("%d %s", build, qPrintable(locale)) << build << locale;
    }
}

void TestDbcDatabases::shippedAndCompressed()
{
    QFETCH(int, build);
    QFETCH(QString, locale);

    // This executable registers no resource itself: the databases come with tiralo_core.
    const QString path = QStringLiteral(":/assets/dbc/") + QString::number(build) + '_' + locale
        + QStringLiteral(".db");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // The explicit length keeps the trailing NUL of the 16-byte SQLite header, which the
    // QByteArray constructor without a length would stop at.
    QCOMPARE(file.read(16), QByteArray("SQLite format 3\0", 16));
    // The resource must be stored compressed.
    QVERIFY(QResource(path).compressionAlgorithm() != QResource::NoCompression);
}

void TestDbcDatabases::defaultChannelsOfZone12_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");

    // Expected channel names once filled with area 12's name; 8606 ru_RU differs from 12340 ru_RU
    // only in the guild recruitment channel.
    QTest::newRow("12340 en_US") << 12340 << "en_US"
                                 << QStringList{
                                        "General - Elwynn Forest",          "Trade - Elwynn Forest",
                                        "LocalDefense - Elwynn Forest",     "WorldDefense",
                                        "GuildRecruitment - Elwynn Forest", "LookingForGroup"};
    QTest::newRow("12340 ru_RU") << 12340 << "ru_RU"
                                 << QStringList{
                                        "Общий: Элвиннский лес",   "Торговля: Элвиннский лес",
                                        "Оборона: Элвиннский лес", "Оборона: глобальный",
                                        "Гильдии: Элвиннский лес", "Поиск спутников"};
    QTest::newRow("8606 ru_RU") << 8606 << "ru_RU" << QStringList{"Общий: Элвиннский лес",
                                                                  "Торговля: Элвиннский лес",
                                                                  "Оборона: Элвиннский лес",
                                                                  "Оборона: глобальный",
                                                                  "Набор в гильдии: Элвиннский лес",
                                                                  "Поиск спутников"};
    QTest::newRow("8606 en_US") << 8606 << "en_US"
                                << QStringList{
                                       "General - Elwynn Forest",          "Trade - Elwynn Forest",
                                       "LocalDefense - Elwynn Forest",     "WorldDefense",
                                       "GuildRecruitment - Elwynn Forest", "LookingForGroup"};
}

void TestDbcDatabases::defaultChannelsOfZone12()
{
    QFETCH(int, build);
    QFETCH(QString, locale);
    QFETCH(QStringList, names);

    publishShipped(build, locale);
    LogSpy spy;
    // All channel rows of the build, in the order the builder returns them.
    const QList<QSharedPointer<ChatChannelsModel>> channels =
        BaseModelBuilder<ChatChannelsModel>(build).get();
    // Area 12 supplies the text that fill() puts into every channel name.
    const QString area = BaseModelBuilder<AreaTableModel>(build).get(12)->areaName();

    QList<uint> ids;
    QStringList filled;
    for (const QSharedPointer<ChatChannelsModel> &channel : channels) {
        ids.append(channel->id());
        // Names without a place for the area come out unchanged, for example "WorldDefense".
        filled.append(DbcTemplate::fill(channel->name(), area));
    }
    // Both builds must have the same six channel ids in this order.
    QCOMPARE(ids, (QList<uint>{1, 2, 22, 23, 25, 26}));
    QCOMPARE(filled, names);
    // The first channel's flags are compared as the raw number stored in the row.
    QCOMPARE(channels.at(0)->flags(), 524291u);
    // Building the models and filling the names must log no critical message in the "default"
    // category.
    QCOMPARE(spy.messages(QStringLiteral("default"), QtCriticalMsg), QStringList());
}

void TestDbcDatabases::serverMessages_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("messages");

    // The message of id n sits at index n - 1, which the per-id loop below depends on.
    const QStringList english = {"[SERVER] Shutdown in %s",
                                 "[SERVER] Restart in %s",
                                 "%s",
                                 "[SERVER] Shutdown cancelled",
                                 "[SERVER] Restart cancelled",
                                 "[SERVER] Battleground shutdown in %s",
                                 "[SERVER] Battleground restart in %s",
                                 "[SERVER] Instance shutdown in %s",
                                 "[SERVER] Instance restart in %s"};
    const QStringList russian = {"[СЕРВЕР] Завершение работы через %s",
                                 "[СЕРВЕР] Перезагрузка через %s",
                                 "%s",
                                 "[СЕРВЕР] Завершение работы отменено.",
                                 "[СЕРВЕР] Перезагрузка отменена.",
                                 "[СЕРВЕР] Поле боя будет отключено через %s",
                                 "[СЕРВЕР] Поле боя будет перезагружено через %s",
                                 "[СЕРВЕР] Подземелье будет отключено через %s",
                                 "[СЕРВЕР] Подземелье будет перезагружено через %s"};
    QTest::newRow("12340 en_US") << 12340 << "en_US" << english;
    QTest::newRow("12340 ru_RU") << 12340 << "ru_RU" << russian;
    // Build 8606 only knows the first five.
    QTest::newRow("8606 en_US") << 8606 << "en_US" << QStringList(english.mid(0, 5));
    QTest::newRow("8606 ru_RU") << 8606 << "ru_RU" << QStringList(russian.mid(0, 5));
}

void TestDbcDatabases::serverMessages()
{
    QFETCH(int, build);
    QFETCH(QString, locale);
    QFETCH(QStringList, messages);

    publishShipped(build, locale);
    QStringList all;
    const QList<QSharedPointer<ServerMessagesModel>> rows =
        BaseModelBuilder<ServerMessagesModel>(build).get();
    for (const QSharedPointer<ServerMessagesModel> &row : rows)
        all.append(row->message());
    QCOMPARE(all, messages);

    // For a missing id, get() still returns a model whose message is empty (messages.value() gives
    // "" past the end) and logs exactly one critical message; for example, build 8606 with id 6
    // expects "" and one message.
    for (int id = 1; id <= 9; ++id) {
        LogSpy spy;
        const QString message = BaseModelBuilder<ServerMessagesModel>(build).get(id)->message();
        QCOMPARE(message, messages.value(id - 1));
        QCOMPARE(spy.messages(QStringLiteral("default"), QtCriticalMsg).size(),
                 id <= messages.size() ? 0 : 1);
    }
}

void TestDbcDatabases::raceLanguages_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QList<int>>("races");

    // Build 8606 has races 1 to 15 and 18 (16 rows), build 12340 races 1 to 21.
    QList<int> races8606;
    for (int race = 1; race <= 15; ++race)
        races8606.append(race);
    races8606.append(18);
    QList<int> races12340;
    for (int race = 1; race <= 21; ++race)
        races12340.append(race);

    for (const QString &locale : locales) {
        QTest::addRow("8606 %s", qPrintable(locale)) << 8606 << locale << races8606;
        QTest::addRow("12340 %s", qPrintable(locale)) << 12340 << locale << races12340;
    }
}

void TestDbcDatabases::raceLanguages()
{
    QFETCH(int, build);
    QFETCH(QString, locale);
    QFETCH(QList<int>, races);

    publishShipped(build, locale);
    // One builder serves both the full list and the lookups by id.
    ChrRacesBuilder builder(build);
    QList<int> present;
    const QList<QSharedPointer<ChrRacesModel>> rows = builder.get();
    for (const QSharedPointer<ChrRacesModel> &row : rows)
        present.append(int(row->raceId()));
    QCOMPARE(present, races);

    // Also runs over 1 to 21 for build 8606, where get() for an absent race such as 16 still
    // returns a model, with baseLang 0.
    for (int race = 1; race <= 21; ++race) {
        const QSharedPointer<ChrRacesModel> model = builder.get(race);
        if (!races.contains(race)) {
            QCOMPARE(model->baseLang(), 0u);
            continue;
        }
        QCOMPARE(model->raceId(), uint(race));
        QVERIFY(!model->name().isEmpty());
        // 1 for the races in orcishRaces, 7 for every other race that is present.
        QCOMPARE(model->baseLang(), orcishRaces.contains(race) ? 1u : 7u);
        // Alliance list first, then the Orcish list as Horde; any other race is Alliance in 8606
        // unless it is race 9, and Neutral otherwise. For example, race 12 is Alliance in 8606 and
        // Neutral in 12340, and race 9 is Neutral in both.
        const Wow::Faction faction = allianceRaces.contains(race) ? Wow::Alliance
            : orcishRaces.contains(race)                          ? Wow::Horde
            : build == 8606 && race != 9                          ? Wow::Alliance
                                                                  : Wow::Neutral;
        QCOMPARE(model->alliance(), faction);
    }
}

void TestDbcDatabases::areas_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("names"); // of areas 12, 1519, 1997, 3703, 4395

    // 8606 gets the areas up to id 4140, a superset of the ones its own client lists.
    QTest::newRow("8606 en_US") << 8606 << "en_US" << 1767
                                << QStringList{"Elwynn Forest", "Stormwind City",
                                               "Bloodvenom Post ", "Shattrath City", ""};
    // Area 4395 lies past 8606's last id of 4140, so its lookup gives an empty name; the English
    // name of 1997 keeps its trailing space.
    QTest::newRow("8606 ru_RU") << 8606 << "ru_RU" << 1767
                                << QStringList{"Элвиннский лес", "Штормград",
                                               "Застава Отравленной Крови", "Шаттрат", ""};
    QTest::newRow("12340 en_US") << 12340 << "en_US" << 2307
                                 << QStringList{"Elwynn Forest", "Stormwind City",
                                                "Bloodvenom Post ", "Shattrath City", "Dalaran"};
    QTest::newRow("12340 ru_RU") << 12340 << "ru_RU" << 2307
                                 << QStringList{"Элвиннский лес", "Штормград",
                                                "Застава Отравленной Крови", "Шаттрат", "Даларан"};
}

void TestDbcDatabases::areas()
{
    QFETCH(int, build);
    QFETCH(QString, locale);
    QFETCH(int, rows);
    QFETCH(QStringList, names);

    publishShipped(build, locale);
    BaseModelBuilder<AreaTableModel> builder(build);
    // The same ids whose names the data rows list, in that order.
    const QList<int> ids = {12, 1519, 1997, 3703, 4395};
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(builder.get(ids.at(i))->areaName(), names.at(i));

    // Every name goes into a channel name template: none may be empty or carry a "%".
    const QList<QSharedPointer<AreaTableModel>> all = builder.get();
    // 1767 rows for 8606 and 2307 for 12340.
    QCOMPARE(all.size(), rows);
    for (const QSharedPointer<AreaTableModel> &area : all) {
        // A failure prints the id of the area whose name is empty.
        QVERIFY2(!area->areaName().isEmpty(), qPrintable(QString::number(area->id())));
        QVERIFY2(!area->areaName().contains('%'), qPrintable(area->areaName()));
    }
    // The last row returned is the one with the build's highest id: 4140 for 8606 and 4987 for
    // 12340.
    QCOMPARE(all.last()->id(), build == 8606 ? 4140u : 4987u);
}

TIRALO_TEST_MAIN(TestDbcDatabases)
#include "tst_dbcdatabases.moc"
