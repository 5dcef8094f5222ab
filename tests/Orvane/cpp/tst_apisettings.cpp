// What the web client is given at start-up: which base address the two options and the built-in
// base lead to, the signing key from the settings store, and the one line that says the web
// client is off.

#include "ApiSettings.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QCommandLineParser>
#include <QSettings>

#include <optional>

// Tests how ApiSettings turns the api-server and api-server-release options and a built-in address
// into a base address with a state, reads the signing key from the settings store, and logs when
// settings are installed. resolveBase is checked from plain values and from a QCommandLineParser.
// forProgram gathers the base, the key and the screen size, and install makes a set of settings
// current while writing at most one line to the api category. The metatype declaration lets
// BaseState be a data column for QFETCH. Each test that writes the signing key removes it again,
// so later tests start with an empty store.
Q_DECLARE_METATYPE(ApiSettings::BaseState)

namespace {

const QString kBuiltIn = QStringLiteral("http://web.example/internalapi/");

// Opens the native user-scope store under the organisation "Tiralo" with no application name; the
// tests put the signing key here and take it out again.
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tiralo"),
                     QString());
}

} // namespace

class TestApiSettings : public QObject
{
    Q_OBJECT

private slots:
    void resolvesTheBase_data()
    {
        // "given" says whether api-server appeared at all, so an option given with an empty value
        // can be told apart from one that is absent.
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("apiServer");
        QTest::addColumn<bool>("release");
        QTest::addColumn<QString>("builtIn");
        QTest::addColumn<ApiSettings::BaseState>("state");
        QTest::addColumn<QString>("base");
        using State = ApiSettings::BaseState;
        const QString local = QStringLiteral("http://127.0.0.1:8090/internalapi/");
        // With no option and no built-in address there is nothing to use, which gives NotSet and
        // an empty text, not Refused.
        QTest::newRow("nothing") << false << QString() << false << QString() << State::NotSet
                                 << QString();
        QTest::newRow("release, no built-in")
            << false << QString() << true << QString() << State::NotSet << QString();
        // Even without api-server-release, the built-in address alone is used.
        QTest::newRow("built-in") << false << QString() << false << kBuiltIn << State::Usable
                                  << kBuiltIn;
        QTest::newRow("release") << false << QString() << true << kBuiltIn << State::Usable
                                 << kBuiltIn;
        QTest::newRow("api-server") << true << local << false << kBuiltIn << State::Usable << local;
        QTest::newRow("api-server wins over release")
            << true << local << true << kBuiltIn << State::Usable << local;
        // A usable address is kept exactly as given: no case folding and no added trailing slash.
        QTest::newRow("https, no final slash, kept as given")
            << true << QStringLiteral("HTTPS://Web.Example:8443/api") << false << QString()
            << State::Usable << QStringLiteral("HTTPS://Web.Example:8443/api");
        // Refused rows all have a usable built-in address, yet the text stays empty, so a rejected
        // api-server never falls back to the built-in one.
        QTest::newRow("file") << true << QStringLiteral("file:///etc/") << false << kBuiltIn
                              << State::Refused << QString();
        QTest::newRow("ftp") << true << QStringLiteral("ftp://web.example/") << false << kBuiltIn
                             << State::Refused << QString();
        QTest::newRow("relative") << true << QStringLiteral("/internalapi/") << false << kBuiltIn
                                  << State::Refused << QString();
        QTest::newRow("no host") << true << QStringLiteral("http:///internalapi/") << false
                                 << kBuiltIn << State::Refused << QString();
        QTest::newRow("host without scheme") << true << QStringLiteral("web.example/internalapi/")
                                             << false << kBuiltIn << State::Refused << QString();
        // An api-server given with an empty value counts as a bad address (Refused), unlike the
        // absent option in "nothing".
        QTest::newRow("empty value")
            << true << QString() << false << kBuiltIn << State::Refused << QString();
        // A built-in address with a bad scheme gives NotSet, not Refused, so Refused comes only
        // from an api-server value the user supplied.
        QTest::newRow("unusable built-in")
            << false << QString() << true << QStringLiteral("file:///srv/api/") << State::NotSet
            << QString();
    }

    void resolvesTheBase()
    {
        QFETCH(bool, given);
        QFETCH(QString, apiServer);
        QFETCH(bool, release);
        QFETCH(QString, builtIn);
        QFETCH(ApiSettings::BaseState, state);
        QFETCH(QString, base);
        // "given" false becomes std::nullopt, while true passes apiServer even when it is empty.
        const ApiSettings::Base resolved = ApiSettings::resolveBase(
            given ? std::optional<QString>(apiServer) : std::nullopt, release, builtIn);
        QCOMPARE(resolved.state, state);
        QCOMPARE(resolved.text, base);
    }

    // The options as the shared parser declares them, one dash or two.
    void resolvesFromTheParser()
    {
        QCommandLineParser parser;
        // ParseAsLongOptions makes "-api-server" one long option instead of a cluster of single
        // letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(QCommandLineOption(QStringLiteral("api-server"), QString(),
                                            QStringLiteral("api-server")));
        parser.addOption(QCommandLineOption(QStringLiteral("api-server-release")));
        // api-server is given twice, first with an ftp value that would be refused. The result is
        // the second, usable value, so only the last value counts.
        QVERIFY(parser.parse({QStringLiteral("tiralo"), QStringLiteral("-api-server-release"),
                              QStringLiteral("--api-server"), QStringLiteral("ftp://x/"),
                              QStringLiteral("-api-server"), QStringLiteral("http://h:1/a/")}));
        const ApiSettings::Base base = ApiSettings::resolveBase(parser);
        QCOMPARE(base.state, ApiSettings::BaseState::Usable);
        QCOMPARE(base.text, QStringLiteral("http://h:1/a/"));
    }

    // A console program: no screen, so "0x0".
    void gathersTheProgramsValues()
    {
        // The key must be in the store before forProgram runs, because forProgram reads it there.
        store().setValue(QLatin1String(ApiSettings::SigningKeyKey), QStringLiteral("program-key"));
        QCommandLineParser parser;
        parser.addOption(QCommandLineOption(QStringLiteral("api-server"), QString(),
                                            QStringLiteral("api-server")));
        parser.addOption(QCommandLineOption(QStringLiteral("api-server-release")));
        QVERIFY(parser.parse({QStringLiteral("tiralo"), QStringLiteral("--api-server"),
                              QStringLiteral("https://h/a/")}));
        const ApiSettings settings = ApiSettings::forProgram(parser);
        QCOMPARE(settings.base().text, QStringLiteral("https://h/a/"));
        QCOMPARE(settings.signingKey(), QByteArray("program-key"));
        QCOMPARE(settings.screenSize(), QSize(0, 0));
        store().remove(QLatin1String(ApiSettings::SigningKeyKey));
    }

    void readsTheSigningKey()
    {
        const QString secret = QStringLiteral("s3cr3t-Key");
        store().setValue(QLatin1String(ApiSettings::SigningKeyKey), secret);
        LogSpy log;
        // A stored key comes back as its Latin-1 bytes, and nothing is logged.
        QCOMPARE(ApiSettings::loadSigningKey(), secret.toLatin1());
        QVERIFY(log.entries().isEmpty());

        store().remove(QLatin1String(ApiSettings::SigningKeyKey));
        QCOMPARE(ApiSettings::loadSigningKey(), QByteArray());
        // With the key gone, the result is an empty array and exactly one warning in the api
        // category that names the Api/SigningKey entry.
        QCOMPARE(log.count(QStringLiteral("api"), QStringLiteral("Api/SigningKey"), QtWarningMsg),
                 1);
    }

    // One line per installation when the web client is off; never the given address, which may
    // carry credentials, and never the key.
    void saysWhenTheClientIsOff()
    {
        LogSpy log;
        // A default Base is NotSet, so installing it writes one warning. It still becomes the
        // current settings.
        ApiSettings::install(ApiSettings(ApiSettings::Base(), "k3y", QSize()));
        QCOMPARE(log.messages(QStringLiteral("api"), QtWarningMsg).size(), 1);
        QCOMPARE(ApiSettings::current().base().state, ApiSettings::BaseState::NotSet);

        log.clear();
        // The refused address carries user:pw; the single critical line must name the option and
        // must not show those credentials.
        ApiSettings::install(ApiSettings(
            ApiSettings::resolveBase(QStringLiteral("ftp://user:pw@host/"), false, kBuiltIn), "k3y",
            QSize()));
        const QStringList critical = log.messages(QStringLiteral("api"), QtCriticalMsg);
        QCOMPARE(critical.size(), 1);
        QVERIFY(critical.at(0).contains(QLatin1String("--api-server")));
        QVERIFY(!critical.at(0).contains(QLatin1String("user:pw")));

        log.clear();
        // A usable built-in base installs quietly, and current() then returns the base, key and
        // screen size exactly as given.
        ApiSettings::install(ApiSettings(ApiSettings::resolveBase(std::nullopt, false, kBuiltIn),
                                         "k3y", {640, 480}));
        QCOMPARE(ApiSettings::current().base().text, kBuiltIn);
        QCOMPARE(ApiSettings::current().signingKey(), QByteArray("k3y"));
        QCOMPARE(ApiSettings::current().screenSize(), QSize(640, 480));
        QVERIFY(log.messages(QStringLiteral("api")).isEmpty());
    }
};

TIRALO_TEST_MAIN(TestApiSettings)
#include "tst_apisettings.moc"
