/*
 * Checks Config, the settings store, against the Tiralo.conf file it writes into a temporary
 * folder. initTestCase points the XDG config home there before any settings object exists, and
 * init empties the file before each case. fileText and writeFile read or plant raw file text, so
 * cases check both what a setter writes and what a later Config reads back. The saved partner
 * cases cover a round trip, a fixture file and a record cut short at chosen byte counts. Other
 * cases cover defaults, the logFilesEnabled signal and the instance singleton.
 */
#include "Config.h"
#include "support/TestEnvironment.h"

#include <QDataStream>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

// The settings store: defaults, what each setter leaves in Tiralo.conf, the saved partner.
class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void freshDefaults();
    void setters_data();
    void setters();
    void storedValues_data();
    void storedValues();
    void savedPartner();
    void savedPartnerFormat();
    void damagedSavedPartner_data();
    void damagedSavedPartner();
    void logFilesEnabledEmitsEveryTime();
    void instance();

private:
    QString fileText() const;
    void writeFile(const QByteArray &text) const;

    // Config home for the whole run. The folder, and Tiralo.conf in it, is removed when the test
    // object is destroyed.
    QTemporaryDir m_config;
};

namespace {

// PartnerServer with a fixed realm list, logo and site, where only the id and name vary.
PartnerServer sample(uint id, const QString &name)
{
    return PartnerServer(id, name, QStringLiteral("logon.example.org"),
                         QUrl(QStringLiteral("https://example.org/logo.png")),
                         QUrl(QStringLiteral("https://example.org/")));
}

} // namespace

void TestConfig::initTestCase()
{
    // Before the first settings object of the process: Qt takes the folder once.
    QVERIFY(m_config.isValid());
    // On Unix-like platforms, QSettings looks for the user config folder in XDG_CONFIG_HOME, and
    // Config is expected to place Tiralo.conf directly in it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestConfig::init()
{
    // Clearing and syncing through a fresh Config leaves the file empty, so no case sees another
    // case's keys.
    Config config;
    config.clear();
    config.sync();
    QCOMPARE(config.status(), QSettings::NoError);
}

QString TestConfig::fileText() const
{
    QFile file(m_config.filePath(QStringLiteral("Tiralo.conf")));
    // A file that does not exist yet reads as an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestConfig::writeFile(const QByteArray &text) const
{
    QFile file(m_config.filePath(QStringLiteral("Tiralo.conf")));
    // Truncates, so the planted text fully replaces any earlier contents.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), qint64(text.size()));
}

void TestConfig::freshDefaults()
{
    Config config;
    QCOMPARE(config.fileName(), m_config.filePath(QStringLiteral("Tiralo.conf")));
    // As QML reads them.
    QCOMPARE(config.property("savedUsername"), QVariant(QString()));
    QCOMPARE(config.property("savedPartnerServer").value<PartnerServer *>(), nullptr);
    QCOMPARE(config.property("isSavedCustomServer"), QVariant(false));
    QCOMPARE(config.property("programVersion"), QVariant(QStringLiteral("1.4.0")));
    QCOMPARE(config.property("programBuild"), QVariant(QStringLiteral("35")));
    QCOMPARE(config.property("unwantedUpdateBuild"), QVariant(0u));
    QCOMPARE(config.property("logFilesEnabled"), QVariant(false));
    // Shows the placeholder until logDir is assigned, then reads the member as it was set.
    QCOMPARE(config.property("logDir"), QVariant(QStringLiteral("<UNDEFINED>")));
    config.logDir = QStringLiteral("/somewhere/log");
    QCOMPARE(config.property("logDir"), QVariant(QStringLiteral("/somewhere/log")));
    // Reading writes nothing.
    config.sync();
    // Reading the defaults leaves the file blank, so no getter writes its default back.
    QVERIFY(fileText().trimmed().isEmpty());
}

// Each row names an invokable setter, its argument, the property that reads it back, and the
// section header and key line it must leave in the file. The key line must come right after the
// header.
void TestConfig::setters_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("line");

    QTest::newRow("user name") << QByteArray("setSavedUsername")
                               << QVariant(QStringLiteral("Alice")) << QByteArray("savedUsername")
                               << QStringLiteral("[Saved]") << QStringLiteral("Username=Alice");
    QTest::newRow("custom server")
        << QByteArray("setSavedCustomServer") << QVariant(true) << QByteArray("isSavedCustomServer")
        << QStringLiteral("[Saved]") << QStringLiteral("CustomServer=true");
    QTest::newRow("declined build")
        << QByteArray("setUnwantedUpdateBuild") << QVariant(35u)
        << QByteArray("unwantedUpdateBuild") << QStringLiteral("[Update]")
        << QStringLiteral("UnwantedBuild=35");
    QTest::newRow("log files") << QByteArray("setLogFilesEnabled") << QVariant(true)
                               << QByteArray("logFilesEnabled") << QStringLiteral("[General]")
                               << QStringLiteral("LogFilesEnabled=true");
}

void TestConfig::setters()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariant, argument);
    QFETCH(QByteArray, property);
    QFETCH(QString, section);
    QFETCH(QString, line);

    {
        Config config;
        // By name, as QML calls them.
        QVERIFY(
            QMetaObject::invokeMethod(&config, method.constData(),
                                      QGenericArgument(argument.typeName(), argument.constData())));
        QCOMPARE(config.property(property.constData()), argument);
    }
    // The next run reads what this one wrote.
    const QStringList lines = fileText().split(QLatin1Char('\n'));
    // Leaving the scope above destroyed the first Config, and QSettings writes pending changes
    // when destroyed, so the file is complete here.
    QVERIFY(lines.indexOf(section) >= 0);
    QCOMPARE(lines.value(lines.indexOf(section) + 1), line);
    Config next;
    QCOMPARE(next.property(property.constData()), argument);
}

// Files written by hand. A number stored as text converts to uint, text that is not a number gives
// 0, and keys in other sections do not disturb the read.
void TestConfig::storedValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("declined build as text") << QByteArray("[Update]\nUnwantedBuild=36\n")
                                            << QByteArray("unwantedUpdateBuild") << QVariant(36u);
    QTest::newRow("declined build not a number")
        << QByteArray("[Update]\nUnwantedBuild=soon\n") << QByteArray("unwantedUpdateBuild")
        << QVariant(0u);
    QTest::newRow("user name with other keys")
        << QByteArray("[Protocol]\nSeed8606=5D0E6B2F94C17A3E08B6D5F21C9E4A70\n\n"
                      "[Saved]\nUsername=Bob\n")
        << QByteArray("savedUsername") << QVariant(QStringLiteral("Bob"));
    QTest::newRow("custom server false") << QByteArray("[Saved]\nCustomServer=false\n")
                                         << QByteArray("isSavedCustomServer") << QVariant(false);
}

void TestConfig::storedValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    writeFile(file);
    Config config;
    config.sync();
    QCOMPARE(config.property(property.constData()), expected);
}

void TestConfig::savedPartner()
{
    Config config;
    QObject owner;
    PartnerServer chosen(&owner);
    // Assigns new fields while the record keeps its QObject parent owner.
    chosen = sample(8, QStringLiteral("Eight"));
    config.setSavedPartnerServer(&chosen);

    PartnerServer *read = config.savedPartnerServer();
    QVERIFY(read);
    QCOMPARE(read->serverId, 8u);
    QCOMPARE(read->serverName, QStringLiteral("Eight"));
    QCOMPARE(read->realmlist, QStringLiteral("logon.example.org"));
    QCOMPARE(read->logo, chosen.logo);
    QCOMPARE(read->siteUrl, chosen.siteUrl);
    // The record returned is a separate object with no parent.
    QVERIFY(read != &chosen);
    QCOMPARE(read->parent(), nullptr);
    // The store keeps a copy: the chosen record may go.
    QCOMPARE(owner.children().size(), 1);

    config.sync();
    // The record is stored as a serialized QVariant, in the @Variant( form of the ini format.
    QVERIFY(fileText().contains(QLatin1String("\nPartnerServer=@Variant(")));
    {
        // A second Config rebuilds the record from the file alone.
        Config nextRun;
        PartnerServer *again = nextRun.savedPartnerServer();
        QVERIFY(again);
        QCOMPARE(again->serverName, QStringLiteral("Eight"));
    }

    // One record for every read: a pointer kept by QML shows the latest fields.
    chosen = sample(9, QStringLiteral("Nine"));
    config.setSavedPartnerServer(&chosen);
    QCOMPARE(config.savedPartnerServer(), read);
    QCOMPARE(read->serverId, 9u);
    QCOMPARE(read->serverName, QStringLiteral("Nine"));

    config.setSavedPartnerServer(nullptr);
    // Saving null removes the key rather than storing an empty value.
    QVERIFY(!config.contains(QLatin1String(Config::SavedPartnerServerKey)));
    QCOMPARE(config.savedPartnerServer(), nullptr);
    QCOMPARE(config.property("savedPartnerServer").value<PartnerServer *>(), nullptr);
    // The member keeps what it last read.
    QCOMPARE(read->serverName, QStringLiteral("Nine"));
    config.sync();
    QVERIFY(!fileText().contains(QLatin1String("PartnerServer")));

    // Not a stored record: no partner, never a half-filled one.
    writeFile("[Saved]\nPartnerServer=hello\n");
    Config plain;
    plain.sync();
    QCOMPARE(plain.value(QLatin1String(Config::SavedPartnerServerKey)).toString(),
             QStringLiteral("hello"));
    // value() still returns the raw text, but savedPartnerServer treats it as no record.
    QCOMPARE(plain.savedPartnerServer(), nullptr);
}

void TestConfig::savedPartnerFormat()
{
    QFile fixture(QStringLiteral(TIRALO_TEST_DATA_DIR "/settings/saved-partner.conf"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray golden = fixture.readAll();

    // Byte for byte what another installation wrote, so its file reads back.
    {
        Config config;
        PartnerServer server(8, QStringLiteral("Sample"), QStringLiteral("logon.example.org"),
                             QUrl(QStringLiteral("https://example.org/logo.png")),
                             QUrl(QStringLiteral("https://example.org/")));
        // The scope ends before fileText, so the destroyed Config has already written the file.
        config.setSavedPartnerServer(&server);
    }
    // Both sides are trimmed, so only surrounding whitespace may differ.
    QCOMPARE(fileText().trimmed(), QString::fromUtf8(golden).trimmed());

    // The same bytes, planted back, must yield every field.
    writeFile(golden);
    Config config;
    config.sync();
    const PartnerServer *read = config.savedPartnerServer();
    QVERIFY(read);
    QCOMPARE(read->serverId, 8u);
    QCOMPARE(read->serverName, QStringLiteral("Sample"));
    QCOMPARE(read->logo, QUrl(QStringLiteral("https://example.org/logo.png")));
    QCOMPARE(read->realmlist, QStringLiteral("logon.example.org"));
    QCOMPARE(read->siteUrl, QUrl(QStringLiteral("https://example.org/")));
}

void TestConfig::damagedSavedPartner_data()
{
    QTest::addColumn<int>("cut");

    // Byte counts of the stored record kept: inside the id, inside the name, between the logo
    // and the realm list, inside the site address.
    QTest::newRow("in the id") << 2;
    QTest::newRow("in the name") << 10;
    QTest::newRow("before the realm list") << 62;
    QTest::newRow("in the site address") << 110;
}

void TestConfig::damagedSavedPartner()
{
    QFETCH(int, cut);
    const PartnerServer server = sample(8, QStringLiteral("Sample"));
    QByteArray record;
    {
        QDataStream stream(&record, QIODevice::WriteOnly);
        // Both streams use the Qt_4_0 version so that the bare record and the record inside the
        // variant are encoded alike, which the endsWith check relies on.
        stream.setVersion(QDataStream::Qt_4_0);
        stream << server;
    }
    QVERIFY(cut < record.size());
    // As the settings store it (the variant's type and name, then the record), cut inside the
    // record.
    QByteArray stored;
    {
        QDataStream stream(&stored, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        stream << QVariant::fromValue(server);
    }
    // The variant's encoding ends with the record's bytes. Truncating to stored.size() -
    // record.size() + cut therefore keeps the variant header plus exactly cut bytes of the record.
    QVERIFY(stored.endsWith(record));
    stored.truncate(stored.size() - record.size() + cut);
    // A file cut short or edited by hand: no partner, never a half-filled one, which the sign-in
    // form would take as the current partner and whose empty realm list it would save.
    QString escaped;
    // Each byte is written as \xNN inside @Variant(...), the escaped form in which the settings
    // file holds binary values.
    for (const char byte : stored)
        escaped += QStringLiteral("\\x%1").arg(uint(quint8(byte)), 2, 16, QLatin1Char('0'));
    writeFile("[Saved]\nPartnerServer=@Variant(" + escaped.toLatin1() + ")\nUsername=Alice\n");
    Config config;
    config.sync();
    // The failed read must log a warning matching "saved partner", and ignoreMessage also fails
    // the case if that warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("saved partner")));
    QCOMPARE(config.savedPartnerServer(), nullptr);
    // Nor is it written back by the next write of another key, as a record that the next run
    // would read whole.
    config.setSavedUsername(QStringLiteral("Bob"));
    config.sync();
    QVERIFY(!fileText().contains(QLatin1String("PartnerServer")));
    QVERIFY(fileText().contains(QLatin1String("Username=Bob")));
}

// Every call emits, even with the value already held. false over the default false emits once, and
// two writes of true emit twice.
void TestConfig::logFilesEnabledEmitsEveryTime()
{
    Config config;
    QSignalSpy spy(&config, &Config::logFilesEnabledChanged);
    config.setLogFilesEnabled(false);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.takeFirst(), QVariantList{false});
    QVERIFY(config.setProperty("logFilesEnabled", true));
    QVERIFY(config.setProperty("logFilesEnabled", true));
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1), QVariantList{true});
    QCOMPARE(config.logFilesEnabled(), true);
}

void TestConfig::instance()
{
    // Singleton: repeated calls give one object with no parent, on this thread, using the same
    // file as locally built Config objects.
    Config *config = Config::instance();
    QVERIFY(config);
    QCOMPARE(Config::instance(), config);
    QCOMPARE(config->parent(), nullptr);
    QCOMPARE(config->thread(), QThread::currentThread());
    QCOMPARE(config->fileName(), m_config.filePath(QStringLiteral("Tiralo.conf")));
    // Constants need no object: the web thread reads them.
    QCOMPARE(Config::programVersion(), QStringLiteral("1.4.0"));
    QCOMPARE(Config::programBuild(), QStringLiteral("35"));
}

TIRALO_TEST_MAIN(TestConfig)
#include "tst_config.moc"
