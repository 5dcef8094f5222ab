/*
 * Tests the Logger, which receives Qt log messages and routes them by category and level to the
 * console and to per-category files. Each test builds a LoggerFixture: a fresh Logger whose
 * console is a temporary FILE and whose files sit in a temporary folder. The test emits messages
 * through QMessageLogger or qt_message_output and compares each destination's bytes after
 * stripTimes masks the timestamps. Cases cover routing and prefixes, the QML message convention,
 * function-name formatting, text encoding and control characters, very long lines, colour on
 * terminals, file modes, concurrent writers, a folder that cannot be created, isEnabled, and
 * local-time stamps.
 */
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A logger of the test's own, with every category registered, writing its console to a
// temporary file and its log files into a temporary folder.
struct LoggerFixture
{
    // The temporary folder is destroyed after the destructor body has already reset the logger.
    QTemporaryDir dir;
    // An anonymous temporary file plays the console. consoleText reads it back, and the destructor
    // closes it.
    FILE *console = std::tmpfile();
    std::unique_ptr<Logger> logger;
    // Offset at which the test's own console output begins, so lines from set-up are excluded.
    long consoleStart = 0;

    explicit LoggerFixture(bool files = true)
    {
        // Log files go into a log subfolder, which is not created unless files are enabled.
        logger = std::make_unique<Logger>(dir.path() + QStringLiteral("/log"));
        logger->setConsoleFile(console);
        registerLogCategories(logger.get());
        if (files)
            logger->enableLogFiles();
        // The console starts after the set-up's own lines.
        std::fflush(console);
        consoleStart = std::ftell(console);
    }
    ~LoggerFixture()
    {
        // The logger goes first, so it never writes to a FILE that is already closed.
        logger.reset();
        std::fclose(console);
    }
    // Flushes buffered writes, then reads in 4 KiB chunks from consoleStart to the end of the
    // file.
    QByteArray consoleText() const
    {
        std::fflush(console);
        std::fseek(console, consoleStart, SEEK_SET);
        QByteArray text;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, console)) > 0)
            text.append(chunk, int(n));
        return text;
    }
    // A missing file reads as an empty array, which the routing rows use to mean nothing was
    // written there.
    QByteArray file(const QString &name) const
    {
        QFile f(dir.path() + QStringLiteral("/log/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Sends one message through Qt logging with the given level, category and function. The text goes
// through a %s format, so a % inside it stays literal.
void emitMessage(QtMsgType type, const char *category, const char *function, const char *text)
{
    QMessageLogger logger(__FILE__, __LINE__, function, category);
    switch (type) {
    case QtDebugMsg:
        logger.debug("%s", text);
        break;
    case QtWarningMsg:
        logger.warning("%s", text);
        break;
    case QtCriticalMsg:
        logger.critical("%s", text);
        break;
    default:
        QFAIL("unsupported level");
    }
}

// "[hh:mm:ss.zzz]" is the only part of a line that varies.
QByteArray stripTimes(QByteArray text)
{
    static const QRegularExpression stamp(QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]"));
    // With the size: a line may hold a NUL.
    return QString::fromUtf8(text.constData(), text.size())
        .replace(stamp, QStringLiteral("[T]"))
        .toUtf8();
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void routing_data();
    void routing();
    void filesOffWritesNothing();
    void qmlConvention_data();
    void qmlConvention();
    void functionNames_data();
    void functionNames();
    void textKeptVerbatim();
    void consoleNeutralizesControls();
    void textEncodings_data();
    void textEncodings();
    void specialCharactersInRuns();
    void longLinesThenShort();
    void colourOnlyOnATerminal();
    void enableTwiceTruncatesOnce();
    void filesArePrivate();
    void manyThreadsNoTornLines();
    void unwritableFolder();
    void isEnabledFollowsDestinations();
    void discardedConsoleTakesNothing();
    void timeIsLocalTimeOfDay_data();
    void timeIsLocalTimeOfDay();
};

// Each row gives the expected console line, the category's own file and its line there, and the
// extra line general.log receives. An empty console or general value means nothing arrives there.
void TestLogger::routing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QByteArray>("console");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("fileLine");
    QTest::addColumn<QByteArray>("general");

    // The fixture's console is a file: no colour codes.
    QTest::newRow("handlers debug")
        << int(QtDebugMsg) << "handlers" << QByteArray("[T][Handlers][fn] X\n") << "handlers.log"
        << QByteArray("[T][fn] X\r\n") << QByteArray();
    QTest::newRow("handlers warning")
        << int(QtWarningMsg) << "handlers" << QByteArray("[T][WARNING][Handlers][fn] X\n")
        << "handlers.log" << QByteArray("[T][WARNING][fn] X\r\n") << QByteArray();
    // Chat at debug reaches only its file. The console takes chat only at critical.
    QTest::newRow("chat debug") << int(QtDebugMsg) << "chat" << QByteArray() << "chat.log"
                                << QByteArray("[T][fn] X\r\n") << QByteArray();
    // Critical chat also reaches general.log with the [Chat] tag, while chat.log omits the tag.
    QTest::newRow("chat critical")
        << int(QtCriticalMsg) << "chat" << QByteArray("[T][ERROR][Chat][fn] X\n") << "chat.log"
        << QByteArray("[T][ERROR][fn] X\r\n") << QByteArray("[T][ERROR][Chat][fn] X\r\n");
    QTest::newRow("default critical")
        << int(QtCriticalMsg) << "default" << QByteArray("[T][ERROR][fn] X\n") << "general.log"
        << QByteArray("[T][ERROR][fn] X\r\n") << QByteArray("[T][ERROR][fn] X\r\n");
    // The silent socket category never reaches the console. Its file lines keep a [World] tag.
    QTest::newRow("silent sockets")
        << int(QtDebugMsg) << "world_sockets_silent" << QByteArray() << "sockets.log"
        << QByteArray("[T][World][fn] X\r\n") << QByteArray();
    QTest::newRow("twins warning") << int(QtWarningMsg) << "twins" << QByteArray() << "twins.log"
                                   << QByteArray("[T][WARNING][fn] X\r\n") << QByteArray();
    // A category with no file of its own is treated like default: its debug line reaches the
    // console and general.log.
    QTest::newRow("unregistered debug")
        << int(QtDebugMsg) << "qml" << QByteArray("[T][fn] X\n") << "general.log"
        << QByteArray("[T][fn] X\r\n") << QByteArray("[T][fn] X\r\n");
}

void TestLogger::routing()
{
    QFETCH(int, type);
    QFETCH(QString, category);
    QFETCH(QByteArray, console);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, fileLine);
    QFETCH(QByteArray, general);

    LoggerFixture fx;
    const QByteArray categoryBytes = category.toUtf8();
    emitMessage(QtMsgType(type), categoryBytes.constData(), "fn", "X");

    QCOMPARE(stripTimes(fx.consoleText()), console);
    // general.log always opens with an initialization line that names the folder, encoded as file
    // names are.
    const QByteArray generalHeader =
        "[T] Log files initialized in dir: \"" + QFile::encodeName(fx.dir.path()) + "/log\"\r\n";
    // When general.log is the category's own file, its one line follows the header. The general
    // and fileLine columns agree in those rows, so either serves.
    if (fileName == QLatin1String("general.log")) {
        QCOMPARE(stripTimes(fx.file(fileName)),
                 generalHeader + (general.isEmpty() ? fileLine : general));
    } else {
        QCOMPARE(stripTimes(fx.file(fileName)), fileLine);
        QCOMPARE(stripTimes(fx.file(QStringLiteral("general.log"))), generalHeader + general);
    }
}

void TestLogger::filesOffWritesNothing()
{
    LoggerFixture fx(false);
    emitMessage(QtCriticalMsg, "chat", "fn", "X");
    emitMessage(QtDebugMsg, "default", "fn", "Y");
    // With files off, the log folder is never created, yet the console gets both lines.
    QVERIFY(!QDir(fx.dir.path() + QStringLiteral("/log")).exists());
    QCOMPARE(stripTimes(fx.consoleText()), QByteArray("[T][ERROR][Chat][fn] X\n[T][fn] Y\n"));
    // Lines from before the switch never reach the files.
    fx.logger->enableLogFiles();
    // chat.log may exist now but holds no earlier line.
    QVERIFY(!fx.file(QStringLiteral("chat.log")).contains('X'));
}

// A qml message of the form "qmlLogger <category> <function> <text>" is split on blanks. For
// example, "qmlLogger chat  hello world" has an empty function piece, so the line has no function
// bracket. Too few pieces or another first word falls back to general.log with the real function
// name. An empty category does too, keeping only the text after the function piece.
void TestLogger::qmlConvention_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("fileLine");

    QTest::newRow("two blanks") << QByteArray("qmlLogger chat  hello world") << "chat.log"
                                << QByteArray("[T] hello world\r\n");
    QTest::newRow("function only")
        << QByteArray("qmlLogger chat fn") << "chat.log" << QByteArray("[T][fn] \r\n");
    QTest::newRow("function and text") << QByteArray("qmlLogger handlers onClicked go on")
                                       << "handlers.log" << QByteArray("[T][onClicked] go on\r\n");
    QTest::newRow("two pieces") << QByteArray("qmlLogger chat") << "general.log"
                                << QByteArray("[T][qmlFn] qmlLogger chat\r\n");
    QTest::newRow("other word") << QByteArray("hello chat fn x") << "general.log"
                                << QByteArray("[T][qmlFn] hello chat fn x\r\n");
    QTest::newRow("empty category")
        << QByteArray("qmlLogger  fn x") << "general.log" << QByteArray("[T][qmlFn] x\r\n");
}

void TestLogger::qmlConvention()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, fileLine);

    LoggerFixture fx;
    emitMessage(QtDebugMsg, "qml", "qmlFn", message.constData());
    QByteArray text = stripTimes(fx.file(fileName));
    // Drops general.log's header, up to and including its first CRLF.
    if (fileName == QLatin1String("general.log"))
        text = text.mid(text.indexOf("\r\n") + 2);
    QCOMPARE(text, fileLine);
}

// formatFunctionName brackets the qualified name found between the return type and the parameter
// list. It yields nothing for an empty name or err_method_notfound, and keeps "(anonymous)" whole.
void TestLogger::functionNames_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("part");
    QTest::newRow("plain") << "startHandle"
                           << "[startHandle]";
    QTest::newRow("signature") << "void Logger::enableLogFiles()"
                               << "[Logger::enableLogFiles]";
    QTest::newRow("operator") << "operator()"
                              << "[operator]";
    QTest::newRow("anonymous") << "(anonymous)"
                               << "[(anonymous)]";
    QTest::newRow("not found") << "err_method_notfound"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no blank") << "foo(int)"
                              << "[foo]";
}

void TestLogger::functionNames()
{
    QFETCH(QString, function);
    QFETCH(QString, part);
    QCOMPARE(Logger::formatFunctionName(function), part);
}

void TestLogger::textKeptVerbatim()
{
    LoggerFixture fx;
    // Positional markers such as %1 must come out unchanged in both destinations.
    emitMessage(QtDebugMsg, "handlers", "fn", "%1 and %0 and %2");
    QCOMPARE(stripTimes(fx.consoleText()), QByteArray("[T][Handlers][fn] %1 and %0 and %2\n"));
    QCOMPARE(stripTimes(fx.file(QStringLiteral("handlers.log"))),
             QByteArray("[T][fn] %1 and %0 and %2\r\n"));
}

void TestLogger::consoleNeutralizesControls()
{
    LoggerFixture fx;
    // The escape sequence and the carriage return must not reach the console, while the visible
    // text around them stays.
    emitMessage(QtDebugMsg, "handlers", "fn", "evil\x1b[2Jname\r");
    const QByteArray console = fx.consoleText();
    QVERIFY(!console.contains('\x1b'));
    QVERIFY(!console.contains('\r'));
    QVERIFY(console.contains("name"));
    // The file keeps what the server sent.
    QVERIFY(fx.file(QStringLiteral("handlers.log")).contains("evil\x1b[2Jname\r\r\n"));
}

// Each destination's bytes, as the console's locale (UTF-8 here) and the files encode text.
void TestLogger::textEncodings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("console");

    // Builds a QString from raw UTF-16 units, so unpaired surrogates can be made that no UTF-8
    // literal could hold.
    const auto units = [](std::initializer_list<ushort> list) {
        QString text;
        for (ushort unit : list)
            text.append(QChar(unit));
        return text;
    };
    const QByteArray replacement("\xEF\xBF\xBD");
    QTest::newRow("two and three bytes")
        << QString::fromUtf8("Дарья 中") << QByteArray("Дарья 中") << QByteArray("Дарья 中");
    // A valid surrogate pair becomes one four-byte sequence in both destinations.
    QTest::newRow("pair") << units({'a', 0xD83D, 0xDE00}) << QByteArray("a\xF0\x9F\x98\x80")
                          << QByteArray("a\xF0\x9F\x98\x80");
    // Noncharacters are encoded as they are, not replaced.
    QTest::newRow("noncharacters")
        << units({'a', 0xFFFE, 0xFDD0}) << QByteArray("a\xEF\xBF\xBE\xEF\xB7\x90")
        << QByteArray("a\xEF\xBF\xBE\xEF\xB7\x90");
    // The file keeps every byte, including the NUL, hence the explicit length of 11. The console
    // replaces ESC, CR, U+0085, DEL and NUL with the replacement character but keeps tab and
    // newline.
    QTest::newRow("controls") << units({'a', 0x1B, '[', 0x0D, 0x85, 0x7F, 0x09, 0x0A, 0x00, 'b'})
                              << QByteArray("a\x1B[\r\xC2\x85\x7F\t\n\0b", 11)
                              << "a" + replacement + "[" + replacement + replacement + replacement
            + "\t\n" + replacement + "b";
    // Lone surrogates before the end become '?' in both destinations, while the valid pair at the
    // end survives.
    QTest::newRow("unpaired inside")
        << units({0xD83D, 'a', 0xDE00, 0xD83D, 0xD83D, 0xDE00})
        << QByteArray("?a??\xF0\x9F\x98\x80") << QByteArray("?a??\xF0\x9F\x98\x80");
    // The locale's encoder keeps a surrogate last for a continuation that never comes.
    QTest::newRow("unpaired high last")
        << units({'a', 0xD83D}) << QByteArray("a?") << QByteArray("a");
    // A lone low surrogate last behaves like a lone high one: '?' in the file, nothing on the
    // console.
    QTest::newRow("unpaired low last")
        << units({'a', 0xDE00}) << QByteArray("a?") << QByteArray("a");
}

void TestLogger::textEncodings()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, console);

    LoggerFixture fx;
    // Unlike emitMessage, this passes the QString itself, so unpaired surrogates reach the logger.
    qt_message_output(QtDebugMsg, QMessageLogContext(__FILE__, __LINE__, "fn", "handlers"), text);
    QCOMPARE(stripTimes(fx.file(QStringLiteral("handlers.log"))), "[T][fn] " + file + "\r\n");
    QCOMPARE(stripTimes(fx.consoleText()), "[T][Handlers][fn] " + console + '\n');

    // A category whose file shows the prefix as the console does.
    LoggerFixture sockets;
    qt_message_output(QtDebugMsg, QMessageLogContext(__FILE__, __LINE__, "fn", "world_sockets"),
                      text);
    QCOMPARE(stripTimes(sockets.file(QStringLiteral("sockets.log"))),
             "[T][World][fn] " + file + "\r\n");
    QCOMPARE(stripTimes(sockets.consoleText()), "[T][World][fn] " + console + '\n');
}

// Each special character at every place of a plain run, as the files and the console take it.
void TestLogger::specialCharactersInRuns()
{
    // control marks the characters the console replaces with U+FFFD. The file keeps every
    // character.
    struct Special
    {
        QString text;
        bool control;
    };
    // Tab, newline, no-break space, tilde, blank and non-ASCII characters pass to the console
    // unchanged. ESC, 0x1F, DEL, 0x85 and 0x9F are replaced.
    const Special specials[] = {
        {QStringLiteral("\x1b"), true},
        {QStringLiteral("\t"), false},
        {QStringLiteral("\n"), false},
        {QString(QChar(0x1F)), true},
        {QString(QChar(0x7F)), true},
        {QString(QChar(0x85)), true},
        {QString(QChar(0x9F)), true},
        {QString(QChar(0xA0)), false},
        {QString::fromUtf8("ä"), false},
        {QString::fromUtf8("中"), false},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), false},
        {QStringLiteral("~"), false},
        {QStringLiteral(" "), false},
    };
    const QString run = QStringLiteral("abcdefghijk");
    LoggerFixture fx;
    QByteArray file;
    QByteArray console;
    for (const Special &special : specials) {
        // Inserts the special at each of the 12 positions of the 11-letter run, both ends
        // included.
        for (int at = 0; at <= run.size(); ++at) {
            const QString text = run.left(at) + special.text + run.mid(at);
            qt_message_output(QtDebugMsg, QMessageLogContext(__FILE__, __LINE__, "fn", "handlers"),
                              text);
            file += "[T][fn] " + text.toUtf8() + "\r\n";
            const QString shown =
                special.control ? run.left(at) + QChar(0xFFFD) + run.mid(at) : text;
            console += "[T][Handlers][fn] " + shown.toUtf8() + '\n';
        }
    }
    QCOMPARE(stripTimes(fx.file(QStringLiteral("handlers.log"))), file);
    QCOMPARE(stripTimes(fx.consoleText()), console);
}

// A line far longer than the usual (a large packet's dump) and the short ones after it.
void TestLogger::longLinesThenShort()
{
    LoggerFixture fx;
    QString dump;
    // Alternates a three-byte ASCII piece with an eight-byte piece of two- and four-byte
    // characters: 15000 of each come to 165000 bytes of UTF-8, and twice that for dump + dump.
    for (int i = 0; i < 30000; ++i)
        dump += QString::fromUtf8(i % 2 ? "ab " : "дя\xF0\x9F\x98\x80");
    // A short line after each long one shows that nothing of the long line carries into the next.
    const QString texts[] = {QStringLiteral("short"), dump, QStringLiteral("after"), dump + dump,
                             QStringLiteral("last")};
    QByteArray expected;
    for (const QString &text : texts) {
        qt_message_output(QtDebugMsg, QMessageLogContext(__FILE__, __LINE__, "fn", "chat"), text);
        expected += "[T][fn] " + text.toUtf8() + "\r\n";
    }
    QCOMPARE(stripTimes(fx.file(QStringLiteral("chat.log"))), expected);
}

void TestLogger::colourOnlyOnATerminal()
{
    // A pseudo-terminal plays the person's terminal; the fixture's file plays a redirection.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // When pseudo-terminals are not available, the test is skipped rather than failed.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        QSKIP("no pseudo-terminal here");
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    FILE *terminal = ::fdopen(slave, "w");
    QVERIFY(terminal);

    // With files off, the first two messages go to the plain file and the next two to the
    // terminal.
    LoggerFixture fx(false);
    emitMessage(QtWarningMsg, "handlers", "fn", "W");
    emitMessage(QtCriticalMsg, "default", "fn", "E");
    fx.logger->setConsoleFile(terminal);
    emitMessage(QtWarningMsg, "handlers", "fn", "W");
    emitMessage(QtCriticalMsg, "default", "fn", "E");
    // Points the console back at the fixture's FILE before the terminal stream is closed below.
    fx.logger->setConsoleFile(fx.console);

    QByteArray shown;
    pollfd readable{master, POLLIN, 0};
    // Reads until two CRLF-ended lines have arrived. Each poll waits at most 10 s, so a missing
    // line ends the loop instead of hanging it.
    while (shown.count("\r\n") < 2 && ::poll(&readable, 1, 10000) > 0) {
        char chunk[512];
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        shown.append(chunk, int(n));
    }
    std::fclose(terminal);
    ::close(master);

    // The plain file got the same two lines without colour codes.
    QCOMPARE(stripTimes(fx.consoleText()),
             QByteArray("[T][WARNING][Handlers][fn] W\n[T][ERROR][fn] E\n"));
    // The terminal turns each newline into a carriage return and a newline.
    QCOMPARE(stripTimes(shown),
             QByteArray("\x1b[33;1m[T][WARNING][Handlers][fn] W\x1b[0m\r\n"
                        "\x1b[31;1m[T][ERROR][fn] E\x1b[0m\r\n"));
}

// The first enableLogFiles truncates the chat.log left from before. The second must keep what was
// written since. general.log gets an initialization line each time.
void TestLogger::enableTwiceTruncatesOnce()
{
    QTemporaryDir dir;
    const QString logDir = dir.path() + QStringLiteral("/log");
    QDir().mkpath(logDir);
    {
        QFile old(logDir + QStringLiteral("/chat.log"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("from an earlier run\r\n");
    }
    FILE *console = std::tmpfile();
    {
        // The inner scope destroys the logger before the console is closed and the files are read
        // back.
        Logger logger(logDir);
        logger.setConsoleFile(console);
        registerLogCategories(&logger);
        logger.enableLogFiles();
        emitMessage(QtDebugMsg, "chat", "fn", "first");
        logger.enableLogFiles();
        emitMessage(QtDebugMsg, "chat", "fn", "second");
    }
    std::fclose(console);
    QFile chat(logDir + QStringLiteral("/chat.log"));
    QVERIFY(chat.open(QIODevice::ReadOnly));
    QCOMPARE(stripTimes(chat.readAll()), QByteArray("[T][fn] first\r\n[T][fn] second\r\n"));
    QFile general(logDir + QStringLiteral("/general.log"));
    QVERIFY(general.open(QIODevice::ReadOnly));
    QCOMPARE(general.readAll().count("Log files initialized in dir:"), 2);
}

void TestLogger::filesArePrivate()
{
    LoggerFixture fx;
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(fx.dir.path() + QStringLiteral("/log")).constData(), &st), 0);
    // The folder must be owner-only (0700) and each file owner read/write (0600).
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(
        ::stat(QFile::encodeName(fx.dir.path() + QStringLiteral("/log/sockets.log")).constData(),
               &st),
        0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

void TestLogger::manyThreadsNoTornLines()
{
    LoggerFixture fx;
    // Eight threads each log 400 lines. Every file line must match the full pattern by itself,
    // which a line mixed with another would not.
    const int threads = 8, lines = 400;
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        workers.append(QThread::create([t] {
            const char *categories[] = {"world_sockets", "world_sockets_silent", "realm_sockets"};
            for (int i = 0; i < lines; ++i) {
                // Each text carries its thread and index, padded with 60 copies of the thread's
                // own letter, so bytes from two threads show up as a letter mismatch.
                const QByteArray text = QByteArray::number(t) + ':' + QByteArray::number(i) + ':'
                    + QByteArray(60, char('a' + t));
                // The index mod 3 picks the category, so every thread writes to all three.
                emitMessage(QtDebugMsg, categories[i % 3], "worker", text.constData());
            }
        }));
    }
    for (QThread *worker : workers)
        worker->start();
    for (QThread *worker : workers) {
        QVERIFY(worker->wait(TestWaits::scaled(30000)));
        delete worker;
    }
    const QList<QByteArray> fileLines = fx.file(QStringLiteral("sockets.log")).split('\n');
    // Splitting on '\n' leaves one empty piece after the final newline, hence the + 1.
    QCOMPARE(fileLines.size(), threads * lines + 1);
    static const QRegularExpression shape(
        QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\[(World|Realm)\\]\\[worker\\] "
                       "(\\d):(\\d+):([a-h]{60})\\r$"));
    QSet<QString> seen;
    for (int i = 0; i < fileLines.size() - 1; ++i) {
        const auto match = shape.match(QString::fromUtf8(fileLines.at(i)));
        QVERIFY2(match.hasMatch(), fileLines.at(i).constData());
        // The padding letter must belong to the thread named in the same line.
        QCOMPARE(match.captured(4).at(0).unicode(), ushort('a' + match.captured(2).toInt()));
        seen.insert(match.captured(2) + QLatin1Char(':') + match.captured(3));
    }
    // Every thread-and-index pair appears exactly once, so none was lost or duplicated.
    QCOMPARE(seen.size(), threads * lines);
    // The silent category takes indices with i % 3 == 1: 133 of the 400, because 400 % 3 is 1 and
    // the extra index 399 falls on 0. That leaves 267 console lines per thread.
    const QList<QByteArray> consoleLines = fx.consoleText().split('\n');
    // Two of the three categories go to the console.
    QCOMPARE(consoleLines.size(), threads * (lines - lines / 3 - (lines % 3 > 1 ? 1 : 0)) + 1);
}

// A plain file named log blocks creating log/deeper. The logger must say so on the console and
// still print all ten critical lines there.
void TestLogger::unwritableFolder()
{
    QTemporaryDir dir;
    // A plain file where the folder should be: nothing can be created below it.
    QFile blocker(dir.path() + QStringLiteral("/log"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FILE *console = std::tmpfile();
    {
        Logger logger(dir.path() + QStringLiteral("/log/deeper"));
        logger.setConsoleFile(console);
        registerLogCategories(&logger);
        logger.enableLogFiles();
        for (int i = 0; i < 10; ++i)
            emitMessage(QtCriticalMsg, "chat", "fn", "still alive");
    }
    std::fflush(console);
    std::rewind(console);
    // Reads at most 8191 bytes into a zeroed buffer.
    char buffer[8192] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, console);
    std::fclose(console);
    const QByteArray text(buffer, int(n));
    QVERIFY(text.contains("Can't create log folder"));
    QCOMPARE(text.count("still alive"), 10);
}

// With files off, isEnabled is false for chat at debug and world_packets at warning, and true for
// chat critical, handlers debug and an unregistered category. Enabling files makes chat debug
// wanted again.
void TestLogger::isEnabledFollowsDestinations()
{
    LoggerFixture fx(false);
    QVERIFY(!Logger::isEnabled("chat", QtDebugMsg));
    QVERIFY(!Logger::isEnabled("world_packets", QtWarningMsg));
    QVERIFY(Logger::isEnabled("chat", QtCriticalMsg));
    QVERIFY(Logger::isEnabled("handlers", QtDebugMsg));
    QVERIFY(Logger::isEnabled("not_registered", QtDebugMsg));
    fx.logger->enableLogFiles();
    QVERIFY(Logger::isEnabled("chat", QtDebugMsg));
}

void TestLogger::discardedConsoleTakesNothing()
{
    LoggerFixture fx(false);
    // With the console discarded and files off, only critical is still reported enabled, yet
    // nothing reaches the console.
    fx.logger->setConsoleDiscarded(true);
    QVERIFY(!Logger::isEnabled("handlers", QtDebugMsg));
    QVERIFY(!Logger::isEnabled("not_registered", QtWarningMsg));
    QVERIFY(Logger::isEnabled("handlers", QtCriticalMsg));
    // A null function name is accepted.
    emitMessage(QtDebugMsg, "handlers", nullptr, "dropped");
    emitMessage(QtCriticalMsg, "chat", nullptr, "lost too");
    QCOMPARE(fx.consoleText(), QByteArray());

    // The files still take every line.
    fx.logger->enableLogFiles();
    QVERIFY(Logger::isEnabled("handlers", QtDebugMsg));
    emitMessage(QtDebugMsg, "handlers", nullptr, "kept");
    QVERIFY(fx.file(QStringLiteral("handlers.log")).contains("kept"));
    // Enabling files changes nothing for the discarded console.
    QCOMPARE(fx.consoleText(), QByteArray());
}

// The zones have whole, half-hour and three-quarter-hour offsets on both sides of UTC.
void TestLogger::timeIsLocalTimeOfDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("half hour east") << QByteArray("Asia/Kolkata");
    QTest::newRow("half hour west") << QByteArray("America/St_Johns");
    QTest::newRow("three quarters") << QByteArray("Pacific/Chatham");
    QTest::newRow("west of UTC") << QByteArray("America/Los_Angeles");
}

void TestLogger::timeIsLocalTimeOfDay()
{
    QFETCH(QByteArray, zone);
    // Saves whether TZ was set, not only its value, so it can be restored or unset exactly.
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    // tzset makes the C library read TZ again.
    tzset();
    LoggerFixture fx(false);
    QTime before;
    QTime after;
    // A thread of its own: a thread looks the zone's offset up afresh.
    QThread *thread = QThread::create([&] {
        before = QTime::currentTime();
        emitMessage(QtDebugMsg, "default", nullptr, "tick");
        after = QTime::currentTime();
    });
    thread->start();
    thread->wait();
    delete thread;
    if (hadZone)
        qputenv("TZ", oldZone);
    else
        qunsetenv("TZ");
    tzset();

    const QByteArray line = fx.consoleText();
    // The stamp fills bytes 1 to 12, between '[' at 0 and ']' at 13.
    QVERIFY2(line.startsWith('[') && line.size() > 13 && line.at(13) == ']', line.constData());
    const QTime stamp =
        QTime::fromString(QString::fromLatin1(line.mid(1, 12)), QStringLiteral("hh:mm:ss.zzz"));
    QVERIFY(stamp.isValid());
    // If midnight passed between the two reads, the bounds check below cannot hold.
    if (after < before)
        QSKIP("midnight passed while logging");
    QVERIFY2(before <= stamp && stamp <= after, line.constData());
}

TIRALO_TEST_MAIN(TestLogger)
#include "tst_logger.moc"
