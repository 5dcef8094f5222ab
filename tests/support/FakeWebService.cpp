/*
 * Runs an HTTP/1.1 test server on a std::thread of its own, with a plain QEventLoop. Setters and
 * record readers take m_lock from any thread, while listening, parsing and writing happen on the
 * loop thread under m_context. Each accepted socket becomes a Connection. readRequests cuts
 * complete requests out of its buffer, routes the path to an Endpoint, checks the signature,
 * records the request and emits requestReceived, then sends an answer. Answers come from a
 * per-endpoint queue first, then a set answer, then built-in defaults; they may be delayed,
 * withheld, closed, flooded, compressed or chunked. A busy connection leaves later requests in its
 * buffer, so answers leave in order.
 */
#include "FakeWebService.h"

#include "FakeCrypto.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace {

// Larger heads are refused: the client never sends one, and a stuck parser must not grow.
constexpr int kMaxHeadBytes = 64 * 1024;
// A Content-Length above 1 MiB is refused with 400.
constexpr int kMaxBodyBytes = 1024 * 1024;

// Two 16x16 PNGs of one colour each (green, red): the partners' logos.
const char kGreenLogo[] =
    "89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000000164944415478da63d0"
    "ab352209318c6a18d5307c3500007adedd01c927658f0000000049454e44ae426082";
// Both logos are turned into bytes with QByteArray::fromHex in defaultAnswer for the Logo
// endpoint.
const char kRedLogo[] =
    "89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000000164944415478da6338"
    "a6a141126218d530aa61f86a00006a061610d25bab370000000049454e44ae426082";

// The first route whose pattern matches decides the endpoint. The method is checked separately, so
// a known path asked with the wrong method gets 405 rather than 404.
struct Route
{
    FakeWebService::Endpoint endpoint;
    const char *method;
    QRegularExpression pattern;
};

// Patterns are anchored at the end and start at a slash or the start, so any prefix such as
// /internalapi/ is accepted. For example, .../characters/5/sessions/7/ping matches only Ping,
// because the Sessions pattern must end at "sessions".
const QList<Route> &routes()
{
    static const QList<Route> table = {
        {FakeWebService::Characters, "PUT",
         QRegularExpression(QStringLiteral("(?:^|/)characters$"))},
        {FakeWebService::Sessions, "POST",
         QRegularExpression(QStringLiteral("(?:^|/)characters/\\d+/sessions$"))},
        {FakeWebService::Ping, "POST",
         QRegularExpression(QStringLiteral("(?:^|/)characters/\\d+/sessions/\\d+/ping$"))},
        {FakeWebService::Feedback, "POST", QRegularExpression(QStringLiteral("(?:^|/)feedback$"))},
        {FakeWebService::Update, "GET", QRegularExpression(QStringLiteral("(?:^|/)update/\\d+$"))},
        {FakeWebService::Partners, "GET", QRegularExpression(QStringLiteral("(?:^|/)partners$"))},
        {FakeWebService::Logo, "GET",
         QRegularExpression(QStringLiteral("(?:^|/)logos/\\d+\\.png$"))},
        {FakeWebService::Page, "GET",
         QRegularExpression(QStringLiteral("(?:^|/)(?:sites/\\d+|download)$"))},
    };
    return table;
}

// The path without scheme, authority (a proxy's absolute form) and query.
QString routePath(const QByteArray &target)
{
    QString path = QString::fromLatin1(target);
    const int query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))) {
        const int slash = path.indexOf(QLatin1Char('/'), path.indexOf(QLatin1String("//")) + 2);
        path = slash >= 0 ? path.mid(slash) : QStringLiteral("/");
    }
    return path;
}

QByteArray reasonPhrase(int status)
{
    // Statuses not listed here get the generic phrase "Status".
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray page(const QString &title)
{
    // The title is HTML-escaped, so characters such as < or & show literally.
    return "<!DOCTYPE html><html><head><title>" + title.toHtmlEscaped().toUtf8()
        + "</title></head><body><h1>" + title.toHtmlEscaped().toUtf8() + "</h1></body></html>";
}

} // namespace

// Parenting the socket to the Connection means deleting the Connection also deletes the socket and
// any answer timer still pending.
struct FakeWebService::Connection : QObject
{
    Connection(QTcpSocket *socket, int index, QObject *parent)
        : QObject(parent)
        , socket(socket)
        , index(index)
    {
        socket->setParent(this);
    }

    QTcpSocket *socket;
    int index;
    // Bytes read but not yet taken as a complete request.
    QByteArray buffer;
    // An answer is delayed, never comes or is still pouring: later requests wait (HTTP answers
    // in order).
    bool busy = false;
    // Set once disconnectFromHost has been asked for; readRequests parses nothing more after that.
    bool closing = false;
    // The flood in progress: its chunk, what is left of it (-1: no end), and whether the
    // connection closes after it.
    QByteArray floodChunk;
    // Counts bytes still to pour. A negative value never reaches zero, so the flood lasts until
    // the socket is no longer connected.
    qint64 floodLeft = 0;
    bool closeAfterFlood = false;
};

// Returns the first field whose name matches without regard to case. An absent field gives a null
// QByteArray, so isNull() tells "absent" from "present but empty".
QByteArray FakeWebService::Request::header(const QByteArray &name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}

FakeWebService::Answer FakeWebService::Answer::ok(const QByteArray &body)
{
    return withStatus(200, body);
}

FakeWebService::Answer FakeWebService::Answer::withStatus(int status, const QByteArray &body)
{
    Answer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

FakeWebService::Answer FakeWebService::Answer::delayed(int delayMs, const QByteArray &body)
{
    Answer answer = ok(body);
    answer.delayMs = delayMs;
    return answer;
}

FakeWebService::Answer FakeWebService::Answer::hang()
{
    Answer answer;
    answer.mode = Hang;
    return answer;
}

FakeWebService::Answer FakeWebService::Answer::close()
{
    Answer answer;
    answer.mode = Close;
    return answer;
}

FakeWebService::Answer FakeWebService::Answer::flood(const QByteArray &body,
                                                     const QByteArray &pattern, qint64 bytes,
                                                     bool announced)
{
    Answer answer = ok(body);
    answer.floodPattern = pattern;
    answer.floodBytes = bytes;
    // A flood with no end (negative bytes) cannot be announced in a Content-Length, so it is
    // always delimited by close.
    answer.floodAnnounced = announced && bytes >= 0;
    return answer;
}

FakeWebService::Answer FakeWebService::Answer::compressed(Coding coding, const QByteArray &pattern,
                                                          qint64 bytes, bool chunked)
{
    // The body is the whole compressed stream, built ahead of time. An empty result from
    // compress() still gets a Content-Encoding header.
    Answer answer = ok(compress(coding, pattern, bytes));
    answer.headers.append(
        {"Content-Encoding", coding == Coding::Gzip ? QByteArray("gzip") : QByteArray("deflate")});
    answer.chunked = chunked;
    return answer;
}

// Results are cached under a static mutex, keyed by coding, size and pattern. An empty pattern, a
// negative size or a zlib failure returns an empty array, and such results are not cached.
QByteArray FakeWebService::compress(Coding coding, const QByteArray &pattern, qint64 bytes)
{
    static QMutex lock;
    static QMap<QByteArray, QByteArray> made;
    const QByteArray key =
        QByteArray::number(int(coding)) + ' ' + QByteArray::number(bytes) + ' ' + pattern.toHex();
    QMutexLocker locker(&lock);
    const auto found = made.constFind(key);
    if (found != made.constEnd())
        return *found;

    z_stream stream{};
    // Window bits past 15 ask zlib for the gzip wrapper instead of its own.
    const int windowBits = coding == Coding::Gzip ? 15 + 16 : 15;
    if (pattern.isEmpty() || bytes < 0
        || deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY)
            != Z_OK) {
        return QByteArray();
    }
    // Input is fed in pieces of about 1 MiB. For a 3-byte pattern, 1048576 / 3 = 349525 repeats,
    // which makes a 1048575-byte piece.
    const QByteArray piece = pattern.repeated(qMax(1, 1024 * 1024 / pattern.size()));
    QByteArray out;
    char buffer[64 * 1024];
    qint64 left = bytes;
    int result = Z_OK;
    do {
        const qint64 size = qMin<qint64>(left, piece.size());
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        stream.avail_in = uInt(size);
        left -= size;
        // Only the last piece finishes the stream. With bytes 0, the first pass feeds nothing and
        // finishes at once, giving the stream of an empty body.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // Keeps draining while deflate fills the whole 64 KiB buffer; a partly filled buffer means
        // this input is used up.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd(&stream);
    // Any outcome other than Z_STREAM_END returns an empty result, which is not cached.
    if (result != Z_STREAM_END)
        return QByteArray();
    made.insert(key, out);
    return out;
}

FakeWebService::FakeWebService(QObject *parent)
    : QObject(parent)
{
    // A thread that is joined: QThread::wait() returns before the thread's end has run what
    // libraries free as a thread ends (libcrypto's state of the thread that checked signatures),
    // and a process that exits right after the service would tear libcrypto down under it.
    QSemaphore ready;
    m_thread = std::thread([this, &ready] {
        m_loopThread = QThread::currentThread();
        m_loopThread->setObjectName(QStringLiteral("FakeWebService"));
        // The listener and the connections, its children, go here as the loop ends.
        QObject context;
        QEventLoop loop;
        m_context = &context;
        // Released only after m_context is set, so the constructor returns with the loop's context
        // usable even if loop.exec() has not started yet.
        ready.release();
        loop.exec();
    });
    ready.acquire();
}

FakeWebService::~FakeWebService()
{
    // Not through the thread's queue: a service that goes with the application object (as the
    // roads' driver does in the program's own process) would wait for good, since no event
    // reaches a thread once that object is gone. The thread's quit ends the loop directly, even
    // one that has not begun yet.
    m_loopThread->quit();
    // Joined rather than detached, so the thread's own teardown has finished when the destructor
    // returns.
    m_thread.join();
}

bool FakeWebService::listen(const QHostAddress &address, quint16 port)
{
    bool listening = false;
    // Blocks until the loop thread has run the lambda. The listener is created once and reused by
    // later calls. Address and port are recorded under the lock whether or not listening
    // succeeded.
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            if (!m_listener) {
                m_listener = new QTcpServer(m_context);
                connect(m_listener, &QTcpServer::newConnection, m_context,
                        [this] { acceptConnections(); });
            }
            listening = m_listener->listen(address, port);
            QMutexLocker locker(&m_lock);
            m_address = m_listener->serverAddress();
            m_port = m_listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return listening;
}

QHostAddress FakeWebService::address() const
{
    QMutexLocker locker(&m_lock);
    return m_address;
}

quint16 FakeWebService::port() const
{
    QMutexLocker locker(&m_lock);
    return m_port;
}

QString FakeWebService::baseUrl() const
{
    QMutexLocker locker(&m_lock);
    QString host = m_address.toString();
    if (m_address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(m_port)
        + QStringLiteral("/internalapi/");
}

void FakeWebService::setSigningKey(const QByteArray &key)
{
    QMutexLocker locker(&m_lock);
    m_signingKey = key;
}

void FakeWebService::setRealmlist(const QString &address)
{
    QMutexLocker locker(&m_lock);
    m_realmlist = address;
}

void FakeWebService::offerUpdate(quint32 build, bool mandatory)
{
    QMutexLocker locker(&m_lock);
    m_offeredBuild = build;
    m_offerMandatory = mandatory;
}

QByteArray FakeWebService::defaultPartnersBody() const
{
    // baseUrl() takes m_lock itself, so it is called before this locker is taken.
    const QString base = baseUrl();
    QMutexLocker locker(&m_lock);
    // The first id as a number, the second as numeric text: the service writes both.
    const QJsonArray partners = {
        QJsonObject{{QStringLiteral("id"), int(FirstPartnerId)},
                    {QStringLiteral("server_name"), QStringLiteral("Fake Partner One")},
                    {QStringLiteral("realmlist"), m_realmlist},
                    {QStringLiteral("logo_url"), QString(base + QStringLiteral("logos/8.png"))},
                    {QStringLiteral("site_url"), QString(base + QStringLiteral("sites/8"))}},
        QJsonObject{{QStringLiteral("id"), QString::number(SecondPartnerId)},
                    {QStringLiteral("server_name"), QStringLiteral("Fake Partner Two")},
                    {QStringLiteral("realmlist"), m_realmlist},
                    {QStringLiteral("logo_url"), QString(base + QStringLiteral("logos/9.png"))},
                    {QStringLiteral("site_url"), QString(base + QStringLiteral("sites/9"))}},
    };
    return QJsonDocument(partners).toJson(QJsonDocument::Compact);
}

QByteArray FakeWebService::defaultUpdateBody(quint32 clientBuild) const
{
    const QString base = baseUrl();
    QMutexLocker locker(&m_lock);
    // With no offer set (0), or a client already at or past the offered build, the body is an
    // empty JSON object.
    if (m_offeredBuild == 0 || m_offeredBuild <= clientBuild)
        return "{}";
    const QJsonObject offer = {
        {QStringLiteral("version_build"), QString::number(m_offeredBuild)},
        {QStringLiteral("version_str"),
         QString(QStringLiteral("1.5.") + QString::number(m_offeredBuild))},
        {QStringLiteral("changelog_intro"), QStringLiteral("Что нового:")},
        {QStringLiteral("changelog_text"), QStringLiteral("- Исправлены ошибки")},
        {QStringLiteral("changelog_intro_en"), QStringLiteral("What's new:")},
        {QStringLiteral("changelog_text_en"), QStringLiteral("- Bugs fixed")},
        {QStringLiteral("download_url"), QString(base + QStringLiteral("download"))},
        {QStringLiteral("is_mandatory"), m_offerMandatory},
    };
    return QJsonDocument(offer).toJson(QJsonDocument::Compact);
}

void FakeWebService::setAnswer(Endpoint endpoint, const Answer &answer)
{
    QMutexLocker locker(&m_lock);
    // Replaces any earlier answer for the endpoint; it stays until resetAnswers().
    m_answers.insert(endpoint, answer);
}

void FakeWebService::queueAnswer(Endpoint endpoint, const Answer &answer)
{
    QMutexLocker locker(&m_lock);
    // Queued answers are each used once, in order, ahead of the set answer.
    m_queued[endpoint].append(answer);
}

void FakeWebService::resetAnswers()
{
    QMutexLocker locker(&m_lock);
    m_answers.clear();
    m_queued.clear();
}

QList<FakeWebService::Request> FakeWebService::requests() const
{
    QMutexLocker locker(&m_lock);
    return m_requests;
}

QList<FakeWebService::Request> FakeWebService::requests(Endpoint endpoint) const
{
    QMutexLocker locker(&m_lock);
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.endpoint == endpoint)
            matching.append(request);
    }
    return matching;
}

int FakeWebService::requestCount() const
{
    QMutexLocker locker(&m_lock);
    return m_requests.size();
}

int FakeWebService::connectionCount() const
{
    QMutexLocker locker(&m_lock);
    return m_connections;
}

// Only the requests are cleared; the connection count and the scripted answers stay.
void FakeWebService::clearRecords()
{
    QMutexLocker locker(&m_lock);
    m_requests.clear();
}

QString FakeWebService::signatureName(Signature signature)
{
    switch (signature) {
    case Signature::Ok:
        return QStringLiteral("ok");
    case Signature::Bad:
        return QStringLiteral("bad");
    case Signature::None:
        break;
    }
    return QStringLiteral("none");
}

void FakeWebService::acceptConnections()
{
    // One newConnection signal may stand for several sockets, so all pending ones are taken.
    // Indexes count from 1.
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        int index = 0;
        {
            QMutexLocker locker(&m_lock);
            index = ++m_connections;
        }
        auto *connection = new Connection(socket, index, m_context);
        connect(socket, &QTcpSocket::readyRead, connection,
                [this, connection] { readRequests(connection); });
        connect(socket, &QTcpSocket::disconnected, connection,
                [this, connection] { dropConnection(connection); });
        connect(socket, &QTcpSocket::bytesWritten, connection,
                [this, connection] { pour(connection); });
        // Read at once, since bytes may have arrived before readyRead was connected.
        readRequests(connection);
    }
}

void FakeWebService::readRequests(Connection *connection)
{
    connection->buffer.append(connection->socket->readAll());
    // Stops when an answer is pending, the connection is closing, or takeRequest finds no complete
    // request or refuses one.
    while (!connection->busy && !connection->closing && takeRequest(connection)) { }
}

bool FakeWebService::takeRequest(Connection *connection)
{
    QByteArray &buffer = connection->buffer;
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // A head with no blank line yet is refused with 431 once the buffer passes 64 KiB;
        // otherwise the parser waits for more bytes.
        if (buffer.size() > kMaxHeadBytes)
            refuse(connection, 431);
        return false;
    }
    // Lines are split on '\n' and trimmed, which also drops each '\r'.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // The request line must be exactly method, target and an HTTP/1.x version, separated by single
    // spaces.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        refuse(connection, 400);
        return false;
    }
    Request request;
    request.connection = connection->index;
    request.method = requestLine.at(0);
    request.path = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // A header line with no colon, or with nothing before it, is malformed.
        if (colon <= 0) {
            refuse(connection, 400);
            return false;
        }
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Any Transfer-Encoding is refused with 411, because request bodies are only read by
    // Content-Length.
    if (!request.header("Transfer-Encoding").isNull()) {
        refuse(connection, 411);
        return false;
    }
    int length = 0;
    const QByteArray lengthText = request.header("Content-Length");
    if (!lengthText.isNull()) {
        bool ok = false;
        length = lengthText.toInt(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes) {
            refuse(connection, 400);
            return false;
        }
    }
    // Waits for the whole body without consuming anything. With the head ending at 100 and a
    // length of 10, 114 bytes are needed; the next readyRead parses the head again.
    if (buffer.size() < headEnd + 4 + length)
        return false;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);

    const QString path = routePath(request.path);
    bool wrongMethod = false;
    // A path that no route matches keeps the Request's default endpoint, and no method check
    // applies.
    for (const Route &route : routes()) {
        if (route.pattern.match(path).hasMatch()) {
            request.endpoint = route.endpoint;
            wrongMethod = request.method != route.method;
            break;
        }
    }

    const QByteArray signature = request.header("X-Ti-Signature");
    QString line;
    {
        QMutexLocker locker(&m_lock);
        // The header is compared with the hex HMAC-SHA1 of the body under the signing key. An
        // absent header leaves the default signature, and an empty computed HMAC always counts as
        // Bad.
        if (!signature.isNull()) {
            const QByteArray expected = FakeCrypto::hmacSha1(m_signingKey, request.body).toHex();
            request.signature =
                !expected.isEmpty() && signature == expected ? Signature::Ok : Signature::Bad;
        }
        m_requests.append(request);
    }
    // Emitted after the lock is released, so a connected slot may call back into the service.
    emit requestReceived(QStringLiteral("request: ") + QString::fromLatin1(request.method)
                             + QLatin1Char(' ') + QString::fromLatin1(request.path)
                             + QStringLiteral(" signature=") + signatureName(request.signature),
                         request.body);

    // A wrong method gets 405 without consuming a queued answer for that endpoint.
    if (wrongMethod)
        send(connection, request, Answer::withStatus(405));
    else
        answer(connection, request);
    return true;
}

void FakeWebService::answer(Connection *connection, const Request &request)
{
    const Answer answer = answerFor(request);
    if (answer.delayMs <= 0 && answer.mode != Answer::Hang) {
        send(connection, request, answer);
        return;
    }
    // Busy holds back any requests that are already buffered until this answer has gone.
    connection->busy = true;
    // A hang with no delay stays busy for good and needs no timer. A hang with a delay also never
    // answers, because its timer returns before clearing busy.
    if (answer.mode == Answer::Hang && answer.delayMs <= 0)
        return;
    // Parented to the connection, so a timer still waiting goes with it.
    auto *timer = new QTimer(connection);
    timer->setSingleShot(true);
    // After sending, readRequests resumes with any requests that arrived while the answer was
    // held.
    connect(timer, &QTimer::timeout, connection, [this, connection, request, answer, timer] {
        timer->deleteLater();
        if (answer.mode == Answer::Hang)
            return;
        connection->busy = false;
        send(connection, request, answer);
        readRequests(connection);
    });
    timer->start(answer.delayMs);
}

void FakeWebService::send(Connection *connection, const Request &request, const Answer &answer)
{
    // Close sends no response at all; the client sees the connection end.
    if (answer.mode == Answer::Close) {
        connection->closing = true;
        connection->socket->disconnectFromHost();
        return;
    }
    // A flood needs a pattern and a non-zero size; a negative size means it never ends.
    const bool flood = !answer.floodPattern.isEmpty() && answer.floodBytes != 0;
    // Without a length, only the end of the connection ends the body.
    const bool delimitedByClose = flood && !answer.floodAnnounced;
    // Floods ignore the chunked option.
    const bool chunked = answer.chunked && !flood;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' '
        + reasonPhrase(answer.status) + "\r\n";
    if (!answer.contentType.isEmpty())
        response += "Content-Type: " + answer.contentType + "\r\n";
    if (chunked) {
        response += "Transfer-Encoding: chunked\r\n";
    } else if (!delimitedByClose) {
        // The length counts the body plus the flood: a 10-byte body with a 1000-byte flood
        // announces 1010.
        const qint64 length = answer.body.size() + (flood ? answer.floodBytes : 0);
        response += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    for (const auto &field : answer.headers)
        response += field.first + ": " + field.second + "\r\n";
    // The connection closes after this answer when the flood has no length or the client asked for
    // close.
    const bool close =
        delimitedByClose || request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    if (close)
        response += "Connection: close\r\n";
    response += "\r\n";
    if (chunked) {
        constexpr int kChunkBytes = 64 * 1024;
        // The body is sent in chunks of up to 64 KiB, sizes in hex. For example, a 100000-byte
        // body becomes 10000 (65536 bytes), then 86a0 (34464 bytes), then the zero chunk.
        for (int at = 0; at < answer.body.size(); at += kChunkBytes) {
            const QByteArray chunk = answer.body.mid(at, kChunkBytes);
            response += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        response += "0\r\n\r\n";
    } else {
        response += answer.body;
    }
    connection->socket->write(response);
    if (flood) {
        constexpr int kChunkBytes = 64 * 1024;
        // About 64 KiB of the pattern repeated, written again and again by pour().
        connection->floodChunk =
            answer.floodPattern.repeated(qMax(1, kChunkBytes / answer.floodPattern.size()));
        connection->floodLeft = answer.floodBytes;
        connection->closeAfterFlood = close;
        // Busy stays set until pour() has written the last flood byte.
        connection->busy = true;
        pour(connection);
        return;
    }
    if (close) {
        connection->closing = true;
        connection->socket->disconnectFromHost();
    }
}

// Also runs on every bytesWritten, so the flood is refilled as the socket drains.
void FakeWebService::pour(Connection *connection)
{
    // Enough queued to keep the client busy, never the whole flood.
    constexpr qint64 kQueuedBytes = 1024 * 1024;
    QTcpSocket *socket = connection->socket;
    // Does nothing without a flood, or once the socket is no longer connected, which is what ends
    // an endless flood.
    if (connection->floodLeft == 0 || socket->state() != QAbstractSocket::ConnectedState)
        return;
    while (connection->floodLeft != 0 && socket->bytesToWrite() < kQueuedBytes) {
        const QByteArray &chunk = connection->floodChunk;
        // An endless flood writes whole chunks. A finite one ends with the prefix of the chunk it
        // still owes.
        const qint64 size = connection->floodLeft < 0
            ? chunk.size()
            : qMin<qint64>(chunk.size(), connection->floodLeft);
        socket->write(chunk.constData(), size);
        if (connection->floodLeft > 0)
            connection->floodLeft -= size;
    }
    if (connection->floodLeft != 0)
        return;
    connection->floodChunk.clear();
    // After the flood, the connection either closes or goes back to parsing buffered requests.
    if (connection->closeAfterFlood) {
        connection->closing = true;
        socket->disconnectFromHost();
        return;
    }
    connection->busy = false;
    readRequests(connection);
}

FakeWebService::Answer FakeWebService::answerFor(const Request &request)
{
    {
        QMutexLocker locker(&m_lock);
        // Queued answers are taken one at a time; a set answer is returned by copy and stays.
        QList<Answer> &queued = m_queued[request.endpoint];
        if (!queued.isEmpty())
            return queued.takeFirst();
        const auto scripted = m_answers.constFind(request.endpoint);
        if (scripted != m_answers.constEnd())
            return *scripted;
    }
    // Defaults are built outside the lock, because defaultUpdateBody and defaultPartnersBody take
    // it themselves.
    return defaultAnswer(request);
}

FakeWebService::Answer FakeWebService::defaultAnswer(const Request &request) const
{
    const QString path = routePath(request.path);
    // For "/internalapi/update/12340" this is "12340", which Update reads as the client's build.
    const QString lastPart = path.section(QLatin1Char('/'), -1);
    switch (request.endpoint) {
    case Characters:
        return Answer::ok(QByteArray::number(DefaultCharacterId));
    case Sessions:
        return Answer::ok(QByteArray::number(DefaultSessionId));
    case Ping:
    case Feedback:
        return Answer::ok(QByteArray());
    case Update:
        return Answer::ok(defaultUpdateBody(lastPart.toUInt()));
    case Partners:
        return Answer::ok(defaultPartnersBody());
    case Logo: {
        // For "logos/8.png" this gives 8. Any id other than the two partner ids gets 404.
        const uint id = lastPart.section(QLatin1Char('.'), 0, 0).toUInt();
        if (id != FirstPartnerId && id != SecondPartnerId)
            return Answer::withStatus(404);
        Answer logo = Answer::ok(QByteArray::fromHex(id == FirstPartnerId ? kGreenLogo : kRedLogo));
        logo.contentType = "image/png";
        return logo;
    }
    case Page: {
        // The download path gets a fixed title; partner sites are titled with their id.
        Answer html = Answer::ok(page(path.endsWith(QLatin1String("/download"))
                                          ? QStringLiteral("Tiralo download")
                                          : QStringLiteral("Fake partner ") + lastPart));
        html.contentType = "text/html; charset=utf-8";
        return html;
    }
    case Unknown:
        break;
    }
    return Answer::withStatus(404);
}

// The Connection: close field makes send() disconnect after the error. A refused request is
// neither recorded nor emitted.
void FakeWebService::refuse(Connection *connection, int status)
{
    // What follows a malformed head cannot be read: answer once and close.
    Request request;
    request.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    send(connection, request, Answer::withStatus(status));
}

void FakeWebService::dropConnection(Connection *connection)
{
    // Deferred, because this runs from the socket's own disconnected signal. Deleting the
    // Connection takes its socket and any pending timer with it.
    connection->deleteLater();
}
