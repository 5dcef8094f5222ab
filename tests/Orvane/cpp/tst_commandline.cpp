/*
 * Checks processCommandLine and the shared parser returned by commandLineParser() end to end, in a
 * separate process for each case. The child calls processCommandLine on its QCoreApplication
 * before reading the parser, then prints the option values on one line. The parent compares that
 * line, the exit status and code, and standard error against the case's row. Bad input is expected
 * to end the child with code 1, leaving standard output empty and one message on standard error.
 */
#include "CommandLineParser.h"
#include "support/TestProcess.h"

// The program's options as a real process sees them: this executable runs itself with the
// arguments of each case, and the child processes them on the shared parser.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void process_data();
    void process();
};

namespace {

// Name under which TestProcess::runChild is asked for the child run, with the value 1.
constexpr char ChildVariable[] = "TIRALO_COMMAND_LINE_CHILD";

// The child: what the readers of the options would find.
int runChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    processCommandLine(app);
    const QCommandLineParser *parser = commandLineParser();
    // Fields are joined in a fixed order. An unset flag shows as 0, an unset value as empty text,
    // and positional arguments are joined with commas.
    const QString line = QLatin1String("log=")
        + QString::number(parser->isSet(QLatin1String(CommandLineOption::Log)))
        + QLatin1String(" locale=") + parser->value(QLatin1String(CommandLineOption::Locale))
        + QLatin1String(" api-server=") + parser->value(QLatin1String(CommandLineOption::ApiServer))
        + QLatin1String(" release=")
        + QString::number(parser->isSet(QLatin1String(CommandLineOption::ApiServerRelease)))
        + QLatin1String(" positional=") + parser->positionalArguments().join(QLatin1Char(','));
    fprintf(stdout, "%s\n", qPrintable(line));
    return 0;
}

} // namespace

// Every option is accepted after one dash or two, and a repeated value option keeps its last
// value. A bad option gives exit code 1, no standard output and one parser message. help, h and
// version are reported as unknown, so neither a built-in help option nor a version option is
// expected.
void TestCommandLine::process_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    const QString none = QStringLiteral("log=0 locale= api-server= release=0 positional=");
    QTest::newRow("no arguments") << QStringList() << 0 << none << QString();
    QTest::newRow("log after one dash")
        << QStringList{QStringLiteral("-log")} << 0
        << QStringLiteral("log=1 locale= api-server= release=0 positional=") << QString();
    QTest::newRow("log after two dashes")
        << QStringList{QStringLiteral("--log")} << 0
        << QStringLiteral("log=1 locale= api-server= release=0 positional=") << QString();
    QTest::newRow("last locale wins")
        << QStringList{QStringLiteral("-locale"), QStringLiteral("ru_RU"),
                       QStringLiteral("-locale"), QStringLiteral("en_US")}
        << 0 << QStringLiteral("log=0 locale=en_US api-server= release=0 positional=") << QString();
    QTest::newRow("values with equals sign")
        << QStringList{QStringLiteral("--locale=ru_RU"),
                       QStringLiteral("-api-server=http://127.0.0.1:8080/internalapi/"),
                       QStringLiteral("-api-server-release")}
        << 0
        << QStringLiteral("log=0 locale=ru_RU api-server=http://127.0.0.1:8080/internalapi/ "
                          "release=1 positional=")
        << QString();
    // Options and positional arguments may be mixed, and the positionals keep their order.
    QTest::newRow("positional arguments")
        << QStringList{QStringLiteral("first"), QStringLiteral("-log"), QStringLiteral("second")}
        << 0 << QStringLiteral("log=1 locale= api-server= release=0 positional=first,second")
        << QString();
    QTest::newRow("locale without value")
        << QStringList{QStringLiteral("-log"), QStringLiteral("-locale")} << 1 << QString()
        << QStringLiteral("Missing value after '-locale'.");
    QTest::newRow("value given to a flag")
        << QStringList{QStringLiteral("--log=yes")} << 1 << QString()
        << QStringLiteral("Unexpected value after '--log'.");
    QTest::newRow("help after two dashes") << QStringList{QStringLiteral("--help")} << 1
                                           << QString() << QStringLiteral("Unknown option 'help'.");
    QTest::newRow("help after one dash") << QStringList{QStringLiteral("-h")} << 1 << QString()
                                         << QStringLiteral("Unknown option 'h'.");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 1 << QString()
                             << QStringLiteral("Unknown option 'version'.");
    // One dash never starts a cluster of one-letter options.
    QTest::newRow("no clusters") << QStringList{QStringLiteral("-lo")} << 1 << QString()
                                 << QStringLiteral("Unknown option 'lo'.");
}

void TestCommandLine::process()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    const TestProcess::Result child =
        TestProcess::runChild(ChildVariable, QStringLiteral("1"), arguments);
    QVERIFY(child.finished);
    // Output is trimmed so that the line break printed by runChild drops out. Errors are kept
    // whole, because their line break is checked.
    const QString out = QString::fromLocal8Bit(child.output).trimmed();
    const QString err = QString::fromLocal8Bit(child.errors);
    QCOMPARE(child.exitStatus, QProcess::NormalExit);
    QCOMPARE(child.exitCode, exitCode);
    QCOMPARE(out, output);
    if (error.isEmpty()) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
    } else {
        // The parser's message and a line break, nothing more (no usage text).
        QVERIFY2(err.endsWith(QLatin1String(": ") + error + QLatin1Char('\n')), qPrintable(err));
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    }
}

TIRALO_TEST_MAIN_WITH_CHILD(QCoreApplication, TestCommandLine, ChildVariable, runChild)
#include "tst_commandline.moc"
