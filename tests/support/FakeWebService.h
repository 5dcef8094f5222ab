#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>

#include <thread>

class QTcpServer;

// A stand-in for the maker's web service on loopback: HTTP/1.1 with keep-alive and
// Content-Length bodies, answering every call of the web client under any base prefix ("PUT
// .../characters", "POST .../characters/N/sessions", "POST .../characters/N/sessions/M/ping",
// "POST .../feedback", "GET .../update/N", "GET .../partners"), plus the partners' logos (small
// PNGs) and pages that it serves itself.
//
// It records every request with its method, path, headers and raw body, and whether
// X-Ti-Signature is the HMAC-SHA1 of the body under its own key, computed with its own code.
// Each endpoint can be scripted: status, body, extra headers, a delay, a hang (never answer), a
// close without answer, a flood (a body of any size, or without end), or a body compressed with
// gzip or deflate (its own zlib calls), sent with its length or chunked.
//
// Defaults: two partners, ids 8 and 9, whose realm lists name the fake game servers' address
// (setRealmlist); no update ("{}"), or the offered one; character id 42; session id 7; empty
// bodies for ping and feedback; 404 for any other path, 405 for a known path with the wrong
// method.
//
// The service runs in a thread of its own, so a client may block the test's thread while it
// waits for an answer. Every member may be called from any thread.
class FakeWebService : public QObject
{
    Q_OBJECT

public:
    enum Endpoint { Characters, Sessions, Ping, Feedback, Update, Partners, Logo, Page, Unknown };
    Q_ENUM(Endpoint)

    enum class Signature { None, Ok, Bad };

    // The compressed forms of a body that HTTP names (Content-Encoding): gzip, and deflate
    // (zlib's stream).
    enum class Coding { Gzip, Deflate };
    Q_ENUM(Coding)

    struct Request
    {
        int connection = 0;
        QByteArray method;
        // As the request line gave it, query included.
        QByteArray path;
        Endpoint endpoint = Unknown;
        // In arrival order, names as sent.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        Signature signature = Signature::None;

        // The first header of that name (compared without case), or a null array.
        QByteArray header(const QByteArray &name) const;
    };

    struct Answer
    {
        enum Mode { Respond, Hang, Close };

        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        // Sent after the standard ones (Location, for instance).
        QList<QPair<QByteArray, QByteArray>> headers;
        // Before answering, hanging up or closing.
        int delayMs = 0;
        Mode mode = Respond;
        // After the body: floodBytes more bytes of floodPattern repeated (-1: without end),
        // written only as fast as the client takes them, so that any size costs the fake no
        // memory. Unless floodAnnounced (a flood with an end only), the answer carries no
        // Content-Length and ends by closing the connection.
        QByteArray floodPattern;
        qint64 floodBytes = 0;
        bool floodAnnounced = false;
        // The body goes in chunks (Transfer-Encoding: chunked), without a Content-Length. Not
        // for floods.
        bool chunked = false;

        static Answer ok(const QByteArray &body);
        static Answer withStatus(int status, const QByteArray &body = QByteArray());
        static Answer delayed(int delayMs, const QByteArray &body);
        static Answer hang();
        static Answer close();
        // A 200 answer: the body, then bytes of the pattern (-1: without end).
        static Answer flood(const QByteArray &body, const QByteArray &pattern, qint64 bytes,
                            bool announced = false);
        // A 200 answer of bytes of the pattern, compressed with the coding (named in
        // Content-Encoding, whatever the client asked for), with its length or chunked. A
        // hundred megabytes of one byte come to about a hundred kilobytes.
        static Answer compressed(Coding coding, const QByteArray &pattern, qint64 bytes,
                                 bool chunked);
    };

    // Bytes of the pattern in the coding's form, made a piece at a time (any size costs little
    // memory); the same arguments give the same bytes, made once.
    static QByteArray compress(Coding coding, const QByteArray &pattern, qint64 bytes);

    static constexpr quint32 DefaultCharacterId = 42;
    static constexpr quint32 DefaultSessionId = 7;
    static constexpr quint32 FirstPartnerId = 8;
    static constexpr quint32 SecondPartnerId = 9;

    explicit FakeWebService(QObject *parent = nullptr);
    ~FakeWebService() override;

    // Port 0 takes any free port.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    QHostAddress address() const;
    quint16 port() const;
    // "http://HOST:PORT/internalapi/", the base address a client is given.
    QString baseUrl() const;

    // The key the signatures are checked with (empty by default).
    void setSigningKey(const QByteArray &key);
    // What the default partners' realm lists name (default "127.0.0.1").
    void setRealmlist(const QString &address);
    // Makes the default update answer offer this build to clients of an older one; 0 offers none.
    void offerUpdate(quint32 build, bool mandatory);
    // The default answers of the partner list and of an offered update, as they are now.
    QByteArray defaultPartnersBody() const;
    QByteArray defaultUpdateBody(quint32 clientBuild) const;

    // Every later request of that endpoint gets this answer, until reset.
    void setAnswer(Endpoint endpoint, const Answer &answer);
    // The next request of that endpoint gets this answer, before any set with setAnswer.
    void queueAnswer(Endpoint endpoint, const Answer &answer);
    void resetAnswers();

    QList<Request> requests() const;
    QList<Request> requests(Endpoint endpoint) const;
    int requestCount() const;
    int connectionCount() const;
    void clearRecords();

    static QString signatureName(Signature signature);

signals:
    // "request: METHOD PATH signature=ok|bad|none" with the request's raw body, emitted in the
    // service's thread.
    void requestReceived(const QString &line, const QByteArray &body);

private:
    struct Connection;

    void acceptConnections();
    void readRequests(Connection *connection);
    // Handles the oldest complete request in the connection's buffer; false when none is.
    bool takeRequest(Connection *connection);
    void answer(Connection *connection, const Request &request);
    void send(Connection *connection, const Request &request, const Answer &answer);
    // Writes more of the connection's flood while the client takes it.
    void pour(Connection *connection);
    void refuse(Connection *connection, int status);
    Answer answerFor(const Request &request);
    Answer defaultAnswer(const Request &request) const;
    void dropConnection(Connection *connection);

    // Joined, not a QThread: see the constructor.
    std::thread m_thread;
    QThread *m_loopThread = nullptr; // m_thread's own, as is everything below
    QObject *m_context = nullptr; // parent of the listener and connections
    QTcpServer *m_listener = nullptr;

    mutable QMutex m_lock;
    QHostAddress m_address;
    quint16 m_port = 0;
    QByteArray m_signingKey;
    QString m_realmlist = QStringLiteral("127.0.0.1");
    quint32 m_offeredBuild = 0;
    bool m_offerMandatory = false;
    QMap<Endpoint, Answer> m_answers;
    QMap<Endpoint, QList<Answer>> m_queued;
    QList<Request> m_requests;
    int m_connections = 0;
};

Q_DECLARE_METATYPE(FakeWebService::Answer)
