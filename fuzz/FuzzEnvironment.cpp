#include "FuzzEnvironment.h"

#include "Logger/LogCategories.h"
#include "Logger/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cstdio>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

FILE *nullConsole()
{
    static FILE *const file = std::fopen("/dev/null", "w");
    return file;
}

} // namespace

namespace FuzzEnvironment {

void setUp(int *argc, char ***argv)
{
    // The application keeps a reference to its argument count for its whole life.
    static int appArgc = 1;
    static char *appArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char *>("fuzz"), nullptr};
    static QCoreApplication *app = new QCoreApplication(appArgc, appArgv);
    Q_UNUSED(app)
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    qInstallMessageHandler(&dropMessage);
}

void drainPostedEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace FuzzEnvironment

FuzzLogScope::FuzzLogScope(bool everyLine)
{
    if (everyLine)
        return; // no logger: every statement builds its line, and the handler drops it
    // File logging stays off, so the folder is never created.
    m_logger = std::make_unique<Logger>(QDir::tempPath() + QStringLiteral("/tiralo-fuzz-log"));
    registerLogCategories(m_logger.get());
    m_logger->setConsoleFile(nullConsole());
}

FuzzLogScope::~FuzzLogScope() = default;

namespace FuzzInput {

QList<QByteArray> reads(const QByteArray &stream, quint8 split)
{
    if (split == 0 || stream.isEmpty())
        return {stream};
    QList<QByteArray> pieces;
    quint32 state = 0x9E3779B9u ^ split;
    for (int from = 0; from < stream.size();) {
        // xorshift32: cheap, and the same cuts on every run.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int length = 1 + int(state % split);
        pieces.append(stream.mid(from, length));
        from += length;
    }
    return pieces;
}

QByteArray encode(const QByteArray &stream, quint8 split, quint8 flags)
{
    QByteArray bytes = stream;
    bytes.append(char(split));
    bytes.append(char(flags));
    return bytes;
}

QByteArray sessionKey()
{
    return QByteArray::fromHex(
        "0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324252627FF");
}

Decoded decode(const uint8_t *data, size_t size)
{
    Decoded input;
    if (size >= 1)
        input.flags = data[size - 1];
    if (size >= 2)
        input.split = data[size - 2];
    if (size > 2)
        input.stream = QByteArray(reinterpret_cast<const char *>(data), int(size - 2));
    return input;
}

} // namespace FuzzInput
