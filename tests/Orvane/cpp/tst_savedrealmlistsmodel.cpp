/*
 * Checks how the saved realm list model reads and updates the shared settings store. Each data row
 * may write a settings file, replays save and current-address steps on a new model, then compares
 * the order of its two change signals and what that model and a second, newly built one report.
 * The whole test case points the config location at one temporary directory, and init empties the
 * store before each test. useFile must run before any model is built so that the model reads the
 * written text. A separate test checks that reading values, even ones read differently than
 * written, writes nothing back.
 */
#include "Config.h"
#include "SavedRealmlistsModel.h"
#include "support/SignalOrder.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

// The saved realm lists as the sign-in form sees them, over the settings file as another run
// (or an older version) left it.
class TestSavedRealmlistsModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void steps_data();
    void steps();
    void readingLeavesTheFileAlone();

private:
    QByteArray fileBytes() const;
    void useFile(const QByteArray &text);

    // Lives for the whole test case; its path becomes the config home, so the store files the
    // tests touch sit inside it and are removed with it.
    QTemporaryDir m_config;
};

void TestSavedRealmlistsModel::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Set here, before init first calls Config::instance(), so the store is looked up under the
    // temporary directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestSavedRealmlistsModel::init()
{
    // Clearing and then syncing leaves an emptied store on disk before each test; useFile relies
    // on that emptied file differing in size from the text it writes.
    Config::instance()->clear();
    Config::instance()->sync();
}

QByteArray TestSavedRealmlistsModel::fileBytes() const
{
    QFile file(Config::instance()->fileName());
    // A file that can't be opened reads as empty, so a comparison against expected text fails
    // instead of aborting.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSavedRealmlistsModel::useFile(const QByteArray &text)
{
    // An empty row file means to keep the emptied store, so nothing is written and no sync is
    // needed.
    if (text.isEmpty())
        return;
    {
        // Scoped so the QFile is closed, and its bytes are on disk, before sync() looks at the
        // file.
        QFile file(Config::instance()->fileName());
        // On failure QVERIFY leaves only this helper; the test is already marked failed, but
        // steps() goes on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // The store notices the file changed under it (its size differs from the emptied one).
    Config::instance()->sync();
}

// Worked example from the rows: in "second save, then back to the first", each save emits both
// signals and "current A" emits only modelDataChanged, giving five names, and the index ends at 0,
// the position of A.
void TestSavedRealmlistsModel::steps_data()
{
    QTest::addColumn<QByteArray>("file");
    // "save ADDRESS BUILD" or "current ADDRESS", in order.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("realmlists");
    QTest::addColumn<QVariantList>("expansions");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("signalsSeen");

    QTest::newRow("fresh store") << QByteArray() << QStringList() << QStringList() << QVariantList()
                                 << -1 << QStringList();
    QTest::newRow("first save") << QByteArray() << QStringList{QStringLiteral("save A 12340")}
                                << QStringList{QStringLiteral("A")} << QVariantList{12340} << 0
                                << QStringList{QStringLiteral("modelDataChanged"),
                                               QStringLiteral("expansionDataChanged")};
    QTest::newRow("second save, then back to the first")
        << QByteArray()
        << QStringList{QStringLiteral("save A 12340"), QStringLiteral("save B 8606"),
                       QStringLiteral("current A")}
        << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QVariantList{12340, 8606} << 0
        << QStringList{QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged"),
                       QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged"),
                       QStringLiteral("modelDataChanged")};
    QTest::newRow("saved again with another build")
        << QByteArray()
        << QStringList{QStringLiteral("save A 12340"), QStringLiteral("save A 8606")}
        << QStringList{QStringLiteral("A")} << QVariantList{8606} << 0
        << QStringList{QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged"),
                       QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged")};
    // Three addresses but no builds: each is given 8606, then saving B with 12340 replaces only
    // B's build and makes B, at position 1, current.
    QTest::newRow("addresses without builds are padded with 8606")
        << QByteArray("[Saved]\nRealmlists=A, B, C\n")
        << QStringList{QStringLiteral("save B 12340")}
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
        << QVariantList{8606, 12340, 8606} << 1
        << QStringList{QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged")};
    QTest::newRow("several builds read back from text")
        << QByteArray("[Saved]\nRealmlists=A, B, C\nRealmlistsExpansions=8606, 12340, 8606\n"
                      "RealmlistsIndex=2\n")
        << QStringList()
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
        << QVariantList{8606, 12340, 8606} << 2 << QStringList();
    // 0, 5875 and the non-number x all read as 12340; with no RealmlistsIndex the index reads -1.
    QTest::newRow("unknown builds read as 12340")
        << QByteArray("[Saved]\nRealmlists=A, B, C, D\nRealmlistsExpansions=0, 5875, x, 8606\n")
        << QStringList()
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                       QStringLiteral("D")}
        << QVariantList{12340, 12340, 12340, 8606} << -1 << QStringList();
    QTest::newRow("letter case makes another address")
        << QByteArray()
        << QStringList{QStringLiteral("save a 8606"), QStringLiteral("save A 12340")}
        << QStringList{QStringLiteral("a"), QStringLiteral("A")} << QVariantList{8606, 12340} << 1
        << QStringList{QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged"),
                       QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged")};
    // Builds 12340, 12340, 8606: saving A writes 8606 at position 0, and B goes to position 1
    // among the names, overwriting the second build instead of appending, so the third build
    // stays.
    QTest::newRow("surplus builds are kept")
        << QByteArray("[Saved]\nRealmlists=A\nRealmlistsExpansions=12340, 12340, 8606\n")
        << QStringList{QStringLiteral("save A 8606"), QStringLiteral("save B 8606")}
        << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QVariantList{8606, 8606, 8606}
        << 1
        << QStringList{QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged"),
                       QStringLiteral("modelDataChanged"), QStringLiteral("expansionDataChanged")};
    // C is not saved and b differs from B in case, so neither moves index 1 nor emits; with no
    // save, no builds are added and expansionData reads empty.
    QTest::newRow("an address that is not saved is ignored")
        << QByteArray("[Saved]\nRealmlists=A, B\nRealmlistsIndex=1\n")
        << QStringList{QStringLiteral("current C"), QStringLiteral("current b")}
        << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QVariantList() << 1
        << QStringList();
}

void TestSavedRealmlistsModel::steps()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, realmlists);
    QFETCH(QVariantList, expansions);
    QFETCH(int, index);
    QFETCH(QStringList, signalsSeen);

    // Order matters: the file is written before the model is built, and the watchers are attached
    // before the steps, so that every emission is recorded.
    useFile(file);
    SavedRealmlistsModel model;
    SignalOrder order;
    order.watch(&model, &SavedRealmlistsModel::modelDataChanged);
    order.watch(&model, &SavedRealmlistsModel::expansionDataChanged);
    for (const QString &step : qAsConst(steps)) {
        // A save step needs an address and a build; any first word other than save is taken as a
        // current step.
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("save")) {
            // By name, as QML calls it.
            QVERIFY(QMetaObject::invokeMethod(&model, "saveRealmlist", Q_ARG(QString, words.at(1)),
                                              Q_ARG(uint, words.at(2).toUInt())));
        } else {
            model.setCurrentRealmlist(words.at(1));
        }
    }
    QCOMPARE(order.seen, signalsSeen);

    // As QML reads it, from this instance and from another one.
    SavedRealmlistsModel other;
    // The second model is built after the steps, so matching values show the steps reached the
    // shared store, not only the first model.
    for (const SavedRealmlistsModel *reader : {&model, &other}) {
        QCOMPARE(reader->property("modelData").toStringList(), realmlists);
        QCOMPARE(reader->property("expansionData").toList(), expansions);
        QCOMPARE(reader->property("index").toInt(), index);
    }
    for (const QString &realmlist : qAsConst(realmlists))
        QVERIFY(model.isRealmlistSaved(realmlist));
    QVERIFY(!model.isRealmlistSaved(QStringLiteral("Z")));
}

// Builds 0 and 5875 read as 12340, yet the bytes on disk must still equal the text written.
void TestSavedRealmlistsModel::readingLeavesTheFileAlone()
{
    const QByteArray text("[Saved]\nRealmlists=A, B\nRealmlistsExpansions=0, 5875\n");
    useFile(text);
    SavedRealmlistsModel model;
    QCOMPARE(model.expansionData(), (QVariantList{12340, 12340}));
    QCOMPARE(model.modelData(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // A sync would write out anything the model set in the store, so a write-back made while
    // reading would show in fileBytes.
    Config::instance()->sync();
    QCOMPARE(fileBytes(), text);
}

TIRALO_TEST_MAIN(TestSavedRealmlistsModel)
#include "tst_savedrealmlistsmodel.moc"
