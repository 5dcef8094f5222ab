#pragma once

#include <QByteArray>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>

#include <atomic>

class QAuthenticator;
class QEventLoop;

// Qt's asynchronous HTTP access as blocking calls, for a worker thread that has nothing else to
// do while it waits. The manager lives in a thread of its own: a caller in another thread hands
// it a request and is blocked until the reply has ended, at most ReplyTimeoutMs after the
// request was issued (a reply still running then is aborted: OperationCanceledError).
//
// Calls are served one at a time, in the order their callers take the manager. The returned
// reply belongs to the caller's thread, whatever becomes of the manager's: the caller deletes it
// there (at once, or with deleteLater() where that thread's loop runs on).
//
// A request's address goes out without its user information: Qt quotes the address it is given
// in its error texts, each in a form of its own, so a password there would reach whoever logs
// them. The user name and password are given to a service that asks for them (HTTP
// authentication), once per call, as Qt would have given them from the address. Once the service
// has accepted them, Qt keeps them for that service (its host and port) as long as this manager
// lives, and uses them unasked: while Qt keeps its connection to the service (it lets one go
// after about two minutes unused), every later call sends them with its first request, to any
// path and whatever user information that call's address holds, none included; after that, Qt
// answers the service's next challenge with them itself. A later call whose service refuses them
// fails (AuthenticationRequiredError) without offering them again, unless its own address holds
// other ones, which are then offered once.
//
// Answers are asked for uncompressed, and a compressed one is refused unread: Qt inflates what
// it asked for compressed before anyone can bound it, and a few hundred kilobytes of zeros
// inflate to hundreds of megabytes. So a call's bound is a bound on what the answer means.
//
// The manager's thread ends when the application is about to quit, or with finish(); every call
// made after that fails at once (a reply with an error, nothing sent) instead of waiting for a
// thread that no longer runs.
class SyncNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    static constexpr int ReplyTimeoutMs = 6000;
    // What an answer may bring when its call allows no less.
    static constexpr qint64 MaxBodyBytes = 1024 * 1024;

    SyncNetworkAccessManager();
    // Ends the manager's thread first (finish()); delete it in the thread that made it.
    ~SyncNetworkAccessManager() override;

    // Any thread but the manager's own; never null, always an ended reply. An answer whose body
    // would pass maxBodyBytes is not read past them, and a compressed one (a Content-Encoding
    // other than identity) is not read at all: its reply has failed (UnknownContentError),
    // keeping the HTTP status.
    QNetworkReply *get(const QNetworkRequest &request, qint64 maxBodyBytes = MaxBodyBytes);
    QNetworkReply *post(const QNetworkRequest &request, const QByteArray &data,
                        qint64 maxBodyBytes = MaxBodyBytes);
    QNetworkReply *put(const QNetworkRequest &request, const QByteArray &data,
                       qint64 maxBodyBytes = MaxBodyBytes);

    // The orderly end: refuses further calls, cuts the wait of a call in progress short (its
    // reply is aborted), brings the manager back to the thread that made it, and ends its thread,
    // waiting at most about waitMsecs. Returns whether the thread has ended. Any thread but the
    // manager's own; later calls return at once.
    bool finish(unsigned long waitMsecs = 5000);

private slots:
    void getImpl();
    void postByteArrayDataImpl();
    void putByteArrayDataImpl();
    void giveCredentials(QNetworkReply *reply, QAuthenticator *authenticator);

private:
    QNetworkReply *call(const char *slot, Operation operation, const QNetworkRequest &request,
                        const QByteArray &data, qint64 maxBodyBytes);
    // The ended reply as the caller gets it (its body taken off as it came, and moved to the
    // caller's thread), or a failed one when its answer passed the call's bound; the reply
    // itself is let go.
    QNetworkReply *waitForReply(QNetworkReply *reply);

    // Ends the thread of every live manager; connected to the application's aboutToQuit.
    static void finishAll();

    QThread m_thread;
    // One call's input and output, handed across by the blocking call.
    QNetworkRequest m_request;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_data;
    qint64 m_maxBodyBytes = MaxBodyBytes;
    // The thread of the call in progress, which its reply is handed to.
    QThread *m_callerThread = nullptr;
    // The user information taken off the call's address, decoded; given once if asked for.
    QString m_user;
    QString m_password;
    bool m_credentialsGiven = false;

    // The thread the manager returns to at its end (the one that made it).
    QThread *const m_ownerThread;
    // Held for the whole of a call: one caller at a time.
    QMutex m_callLock;
    std::atomic<bool> m_ended{false};
    // The wait of the call in progress; the manager's thread only.
    QEventLoop *m_waitLoop = nullptr;
};
