#pragma once

#include "Utilities/Singleton.h"

#include <QHash>
#include <QMessageLogger>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

class QFile;

// The one process-wide sink of log messages: formats every message of the process, shows it
// on the console when its category asks for it, and writes it to the category's file once file
// logging is on.
class Logger : public QObject
{
    Q_OBJECT
public:
    // Tests build their own logger with a folder of their choosing; the program uses instance().
    explicit Logger(const QString &logDir = QString(), QObject *parent = nullptr);
    ~Logger() override;

    static Logger *instance();

    // Start-up only: the table is read without locks afterwards.
    void addCategory(const QString &name, const QString &prefix, const QString &fileName,
                     bool prefixInFile, bool toConsole);
    void enableLogFiles();
    QString logDir() const { return m_logDir; }

    // The console stream; standard output unless a console tool moves it elsewhere. Warnings
    // and errors are coloured only when it is a terminal.
    void setConsoleFile(FILE *file);
    // A discarded console takes no line, so lines that only the console would take are never
    // built (where nobody reads standard output: a device, a benchmark, a fuzzer).
    void setConsoleDiscarded(bool discarded);

    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);
    static QString formatFunctionName(const QString &function);

    // Whether a message would reach any destination, so callers can skip building texts (packet
    // dumps, long log lines) that nobody would read.
    static bool isEnabled(const char *category, QtMsgType type);

private:
    struct LogFile
    {
        QString path;
        std::unique_ptr<QFile> file;
        QMutex lock;
        bool opened = false;
    };
    struct LogCategory
    {
        QByteArray name;
        QString prefix;
        LogFile *file = nullptr;
        std::atomic<bool> hasStream{false};
        bool toConsole = false;
        bool prefixInFile = false;
    };

    class LineBytes;
    struct Line;

    const LogCategory *findCategory(const char *name) const;
    void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // True when lineBytes hold the console's line as written, in UTF-8.
    bool writeToConsole(const Line &line, QtMsgType type, LineBytes &lineBytes);
    void writeToFile(const LogCategory *category, const Line &line, QtMsgType type, LineBytes &out,
                     bool consoleLineKept);
    static void writeLine(LogFile *file, const LineBytes &bytes);

    QString m_logDir;
    std::vector<std::unique_ptr<LogCategory>> m_categories;
    QHash<QString, LogFile *> m_files;
    std::vector<std::unique_ptr<LogFile>> m_fileStore;
    QMutex m_consoleLock;
    std::atomic<FILE *> m_console{stdout};
    // Guarded by m_consoleLock: levels are coloured only on a terminal.
    bool m_consoleIsTerminal = false;
    std::atomic<bool> m_consoleDiscarded{false};
    std::atomic<bool> m_filesEnabled{false};
    // Changes with every change of the category table (start-up only), process-wide unique so
    // that a lookup remembered for a logger that is gone never matches a new one at its address.
    quint64 m_generation = 0;
    static std::atomic<quint64> s_generations;

    QtMessageHandler m_previousHandler = nullptr;
    Logger *m_previousActive = nullptr;

    static std::atomic<Logger *> s_active;
    friend struct SingletonTraits<Logger>;
};

// Worker threads may still log while static destructors run: put the default handler back and
// leave the logger and its table alive rather than free them under a running thread.
template<>
struct SingletonTraits<Logger>
{
    static void destroy(Logger *logger);
};
