/*
 * Checks how ProtocolSeeds::load takes the three 16-byte header cipher seeds from the user
 * settings file. It expects a value of 32 hex digits, in either case, to be used. It expects any
 * other value to leave the built-in seed in place and to log one warning that names the key.
 * initTestCase points XDG_CONFIG_HOME at a temporary folder, and init empties the store before
 * every row, so each row starts with at most one key set.
 */
#include "Sockets/ProtocolSeeds.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QSettings>
#include <QTemporaryDir>

// The header cipher seeds as the settings give them, with the built-in values as fall-back.
class TestProtocolSeeds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void builtIn();
    void load_data();
    void load();

private:
    // Holds the settings file for the whole run; QTemporaryDir removes the folder when the test
    // object is destroyed.
    QTemporaryDir m_config;
};

void TestProtocolSeeds::initTestCase()
{
    // A folder of the test's own, also when run outside CTest, read before any settings exist.
    QVERIFY(m_config.isValid());
    // Where QSettings uses an INI file under XDG_CONFIG_HOME, the file becomes Tiralo.conf in this
    // folder, which load() checks by path.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestProtocolSeeds::init()
{
    // An empty application name gives the organisation-wide file rather than a per-application
    // one.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tiralo"),
                       QString());
    // Clearing and then syncing writes the empty store back, so no row sees a key that the
    // previous row set.
    settings.clear();
    settings.sync();
}

void TestProtocolSeeds::builtIn()
{
    const ProtocolSeeds seeds;
    // toHex yields lower case, so the result is upper-cased to match the literal.
    QCOMPARE(seeds.seed8606().toHex().toUpper(), QByteArray("5D0E6B2F94C17A3E08B6D5F21C9E4A70"));
    QCOMPARE(seeds.seed12340ServerToClient().toHex().toUpper(),
             QByteArray("7B41F0D6A2E85C39F1B07D4E6A2C8F05"));
    QCOMPARE(seeds.seed12340ClientToServer().toHex().toUpper(),
             QByteArray("E9A05D71B3F48C26D0E97A15B4C36F82"));
}

void TestProtocolSeeds::load_data()
{
    QTest::addColumn<QString>("key");
    // An invalid QVariant means nothing is written, unlike the "empty" row, which writes an empty
    // string.
    QTest::addColumn<QVariant>("value"); // invalid: not set
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("warned");

    const QString keys[] = {QStringLiteral("Protocol/Seed8606"),
                            QStringLiteral("Protocol/Seed12340ServerToClient"),
                            QStringLiteral("Protocol/Seed12340ClientToServer")};
    const QByteArray builtIn[] = {"5D0E6B2F94C17A3E08B6D5F21C9E4A70",
                                  "7B41F0D6A2E85C39F1B07D4E6A2C8F05",
                                  "E9A05D71B3F48C26D0E97A15B4C36F82"};
    // Eight rows per key, 24 in all; the accepted value is the same for every key, so only the
    // fall-back differs, taken from builtIn[n].
    for (int n = 0; n < 3; ++n) {
        const QByteArray name = keys[n].toLatin1();
        QTest::addRow("%s not set", name.constData())
            << keys[n] << QVariant() << builtIn[n] << false;
        QTest::addRow("%s set", name.constData())
            << keys[n] << QVariant(QStringLiteral("38A78315F8922530719867B18C04E2AA"))
            << QByteArray("38A78315F8922530719867B18C04E2AA") << false;
        // Lower-case digits are accepted; expected is upper case only because load() compares
        // through toUpper.
        QTest::addRow("%s in lower case", name.constData())
            << keys[n] << QVariant(QStringLiteral("c2b3723cc6aed9b5343c53ee2f4367ce"))
            << QByteArray("C2B3723CC6AED9B5343C53EE2F4367CE") << false;
        // One digit short here and one too many in the next row: both are rejected, keep the
        // built-in seed and warn.
        QTest::addRow("%s of 31 digits", name.constData())
            << keys[n] << QVariant(QStringLiteral("38A78315F8922530719867B18C04E2A")) << builtIn[n]
            << true;
        QTest::addRow("%s of 33 digits", name.constData())
            << keys[n] << QVariant(QStringLiteral("38A78315F8922530719867B18C04E2AA0"))
            << builtIn[n] << true;
        QTest::addRow("%s not hex", name.constData())
            << keys[n] << QVariant(QStringLiteral("38A78315F8922530719867B18C04E2AG")) << builtIn[n]
            << true;
        QTest::addRow("%s with spaces", name.constData())
            << keys[n] << QVariant(QStringLiteral("38A78315 F8922530 719867B1 8C04E2AA"))
            << builtIn[n] << true;
        QTest::addRow("%s empty", name.constData())
            << keys[n] << QVariant(QString()) << builtIn[n] << true;
    }
}

void TestProtocolSeeds::load()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);
    QFETCH(bool, warned);

    // Only valid values are written; for the "not set" rows the file stays as init left it.
    if (value.isValid()) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tiralo"),
                           QString());
        settings.setValue(key, value);
        settings.sync();
        // A failed write shows up here rather than as a wrong seed further down.
        QCOMPARE(settings.status(), QSettings::NoError);
        // One file for the program, its tools and the test fakes.
        QCOMPARE(settings.fileName(), m_config.filePath(QStringLiteral("Tiralo.conf")));
    }

    // Created after the writes, so only messages from load() are counted.
    LogSpy spy;
    const ProtocolSeeds seeds = ProtocolSeeds::load();
    const ProtocolSeeds builtIn;
    // The key's suffix picks the accessor: "8606" gives seed8606, "ServerToClient" gives the
    // server seed, anything else the client seed.
    const QByteArray read = key.endsWith(QLatin1String("8606")) ? seeds.seed8606()
        : key.endsWith(QLatin1String("ServerToClient"))         ? seeds.seed12340ServerToClient()
                                                                : seeds.seed12340ClientToServer();
    QCOMPARE(read.toHex().toUpper(), expected);

    // The other two keep their built-in values.
    if (!key.endsWith(QLatin1String("8606")))
        QCOMPARE(seeds.seed8606(), builtIn.seed8606());
    if (!key.endsWith(QLatin1String("ServerToClient")))
        QCOMPARE(seeds.seed12340ServerToClient(), builtIn.seed12340ServerToClient());
    if (!key.endsWith(QLatin1String("ClientToServer")))
        QCOMPARE(seeds.seed12340ClientToServer(), builtIn.seed12340ClientToServer());

    const QList<LogSpy::Entry> entries = spy.entries();
    // Rejected rows log exactly one warning; accepted and unset rows log none.
    QCOMPARE(entries.size(), warned ? 1 : 0);
    if (warned) {
        QCOMPARE(entries.first().type, QtWarningMsg);
        QVERIFY(entries.first().message.contains(key));
        // The rejected value is key material and stays out of the log.
        QVERIFY(!entries.first().message.contains(QStringLiteral("38A78315")));
    }
}

TIRALO_TEST_MAIN(TestProtocolSeeds)
#include "tst_protocolseeds.moc"
