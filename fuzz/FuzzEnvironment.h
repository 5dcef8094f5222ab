#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>

class Logger;
class QObject;
class StandInNameResolver;

// What every fuzz target sets up once: SQLite's own heap (SqliteHeap), an application object
// (queued calls and timers need one), the names and locale the program uses, and a message
// handler that drops what no logger takes, so a campaign's output shows only libFuzzer's own
// lines.
namespace FuzzEnvironment {

void setUp(int *argc, char ***argv);

// Delivers what the targets' objects posted to this thread (deferred deletes, queued calls), so
// nothing from one input is left for the next.
void drainPostedEvents();

// Returns once everything queued to the object's thread before the call has run there, and has
// been freed: the event of a blocking queued call is freed only after its caller has gone on,
// so it would count as a block the input left behind (see FuzzChat::finishInput).
void flushThread(QObject *inThread);

} // namespace FuzzEnvironment

// The game-data database the chat targets read, as the database manager provides it: a working
// copy of a shipped database, published through DbcConnection with its build as the build of the
// open database. The copies are made once per process; switching only publishes anew.
namespace FuzzGameData {

// False when the shipped database could not be copied.
bool use(int build, const QString &locale);

} // namespace FuzzGameData

// What the chat targets set up before each input: the game data its flags ask for (bit 1: build
// 12340, else 8606; bit 2: ru_RU, else en_US), and a name cache holding only the names earlier
// replies would have left for the seeds' senders. False when the game data could not be copied.
namespace FuzzChat {

bool prepareInput(quint8 flags);
// Answers every name request of the shared cache at once, in the asking thread, so a lookup
// never sits out the 3 s wait; made on the first call, for the life of the process.
StandInNameResolver &nameResolver();
// Empties the name cache again as the input ends, and has the resolver forget the requests. An
// input must leave nothing allocated that it made, even in a cache the next input would empty:
// libFuzzer runs an input after which more blocks were allocated than freed once more, and then
// checks the whole process for leaks, which costs more than hundreds of inputs.
void finishInput();

// Whether the text, as the chat markup conversion leaves escaped server text, holds no markup
// but the font elements the conversion writes (<font color="#XXXXXXXX"> and </font>): no other
// '<', no '>' and no '"'.
bool onlyFontMarkup(QStringView text);

} // namespace FuzzChat

// How one input is logged, chosen by the input itself so both roads are covered: with file
// logging off and the console discarded (lines nobody takes are never built), or with log files
// on and a console to /dev/null (every line built and written, dumps and silent lines
// included). The files stay open from one input to the next.
class FuzzLogScope
{
public:
    explicit FuzzLogScope(bool everyLine);
    ~FuzzLogScope();
    FuzzLogScope(const FuzzLogScope &) = delete;
    FuzzLogScope &operator=(const FuzzLogScope &) = delete;

private:
    std::unique_ptr<Logger> m_logger;
};

// The byte layout of the stream targets' inputs, shared with the seed generator: the stream,
// then one byte that says how the stream is cut into reads, then one byte of flags (read from
// the end, so a mutation of the stream never shifts them).
namespace FuzzInput {

// Cuts the stream into the reads the TCP socket would deliver: split 0 gives one read; any other
// value gives reads of 1 to split bytes, drawn from a generator seeded with split, so 1 gives
// one byte per read.
QList<QByteArray> reads(const QByteArray &stream, quint8 split);

// stream + split + flags, as a seed file holds it.
QByteArray encode(const QByteArray &stream, quint8 split, quint8 flags);

// The 40-byte session key with which the world targets switch the header cipher on, and with
// which the seed generator enciphers the server's headers.
QByteArray sessionKey();

struct Decoded
{
    QByteArray stream;
    quint8 split = 0;
    quint8 flags = 0;
};
Decoded decode(const uint8_t *data, size_t size);

// The layout of the packet targets' inputs: records of a selector byte, a 16-bit little-endian
// body length and the body (cut short by the end of the input), then one byte of flags, the last
// byte of the input. Each target maps the selector onto its own list of packets and actions, so
// no mutation is wasted on an opcode that nobody behind the target reads.
struct Record
{
    quint8 selector = 0;
    QByteArray body;
};

struct Records
{
    QList<Record> records;
    quint8 flags = 0;
};
Records decodeRecords(const uint8_t *data, size_t size);
QByteArray encodeRecords(const QList<Record> &records, quint8 flags);

} // namespace FuzzInput
