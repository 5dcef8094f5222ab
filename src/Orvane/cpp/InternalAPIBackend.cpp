/*
 * Performs the web service's calls in the backend's own thread: each slot builds a path and often
 * a JSON body, sends it through the access manager, which blocks until the reply has ended, and
 * reports most outcomes through the shared InternalAPITwin signals. The character and session ids
 * the service answers with are kept by direct connections to the backend's own response signals.
 * createSession, ping and sendFeedback refuse to run while an id they need is still 0, so
 * createCharacter must have answered before createSession, and createSession before ping. Every
 * failed reply goes through failed(), which names the call and ends the slot early.
 */
#include "InternalAPIBackend.h"

#include "ApiSettings.h"
#include "InternalAPIAccessManager.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "WebAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSysInfo>
#include <QUrl>

namespace {

// The whole body as an unsigned decimal number; anything else, or more than 32 bits, gives 0.
quint32 readId(const QByteArray &body)
{
    // 0 doubles as "no id": "17" gives 17, but "17a" and "4294967296" (past 32 bits) both give 0,
    // and so does an answer of "0" itself.
    return body.toUInt(nullptr, 10);
}

// The one road of a failed reply, for every call (connection, HTTP status, time-out, an answer
// past the call's bound): the access manager has logged the reply in full; this line names the
// call. True when the reply failed.
bool failed(const QNetworkReply &reply, const char *call)
{
    if (reply.error() == QNetworkReply::NoError)
        return false;
    // The access manager's line already holds the status and the address; call, which each slot
    // passes as __func__, is what tells the failing slot apart.
    TLOG_IMPL(LogCat::Api, warning, QtWarningMsg, call)
        << "Failed with error:" << InternalAPIAccessManager::errorText(reply);
    return true;
}

// An id answer that is no id, for the log: its first bytes in hex and its length, never all of it.
void logUnreadableId(const QByteArray &answer, const char *call)
{
    const int shown = InternalAPIBackend::IdDumpBytes;
    // A 40-byte answer gives 64 hex digits and "(40 bytes, the first 32 shown)"; a 10-byte one
    // gives 20 hex digits and "(10 bytes)".
    const QString size = answer.size() > shown
        ? QStringLiteral("(%1 bytes, the first %2 shown)")
              .arg(QString::number(answer.size()), QString::number(shown))
        : QStringLiteral("(%1 bytes)").arg(answer.size());
    TLOG_IMPL(LogCat::Api, warning, QtWarningMsg, call).noquote()
        << "Can't read responce: "
        << QLatin1Char('"') + QString::fromLatin1(answer.left(shown).toHex()) + QLatin1Char('"')
        << size;
}

} // namespace

// Each id slot is connected to the response signal that carries it, so whoever listens to the
// signals and the backend itself see the same id.
InternalAPIBackend::InternalAPIBackend(QObject *parent)
    : InternalAPITwin(parent)
{
    // Direct: both ends live in this thread, so an id is stored inside its answer's emit, before
    // any call queued after it runs.
    connect(this, &InternalAPITwin::createCharacterResponse, this,
            &InternalAPIBackend::setCharacterId);
    connect(this, &InternalAPITwin::createSessionResponse, this, &InternalAPIBackend::setSessionId);
    constructorBase();
}

// Every call slot dereferences m_accessManager, so this must have run before the first call
// arrives. As a child of the backend, the manager is deleted with it.
void InternalAPIBackend::threadedConstructor()
{
    m_accessManager = new InternalAPIAccessManager(this);
}

void InternalAPIBackend::setCharacterId(quint32 id)
{
    // Replaced on every createCharacter answer, with 0 too when the answer was unreadable, which
    // then blocks createSession and ping; a failed reply leaves the old id in place.
    m_characterId = id;
}

void InternalAPIBackend::setSessionId(quint32 id)
{
    m_sessionId = id;
}

// The guid is sent as decimal text and the level as a 64-bit integer.
void InternalAPIBackend::createCharacter(const QString &realmlist, const QString &realmname,
                                         Expansion::Addon expansion, const QString &account,
                                         const Player &player)
{
    // Integers as 64 bits: an unsigned value above 2^31 must not reach the service negative.
    const QJsonObject character = {
        {QStringLiteral("guid"), QString::number(player.guid())},
        {QStringLiteral("name"), player.name()},
        {QStringLiteral("level"), qint64(player.level())},
    };
    const QJsonObject body = {
        {QStringLiteral("realmlist"), realmlist},         {QStringLiteral("realmname"), realmname},
        {QStringLiteral("gamebuild"), qint64(expansion)}, {QStringLiteral("account"), account},
        {QStringLiteral("character"), character},
    };
    const QSharedPointer<QNetworkReply> reply =
        m_accessManager->put(QStringLiteral("characters"), body, MaxIdAnswerBytes);
    // A failed call emits nothing: no listener hears of it and both ids stay as they were.
    if (failed(*reply, __func__))
        return;
    const QByteArray answer = reply->readAll();
    const quint32 id = readId(answer);
    if (id != 0) {
        TLOG_DEBUG(LogCat::Api) << "Character" << id << "successfully created";
    } else {
        logUnreadableId(answer, __func__);
    }
    // Emitted even when id is 0, so listeners learn of the unreadable answer and the stored
    // character id is reset.
    emit createCharacterResponse(id);
}

void InternalAPIBackend::createSession(const QString &deviceModel, double density)
{
    // Nothing is emitted here, so a listener waiting for createSessionResponse does not hear of
    // the refusal.
    if (m_characterId == 0) {
        TLOG_WARNING(LogCat::Api) << "Character id is empty!";
        return;
    }
    // The screen as the screen service measured it at start-up, on the main thread.
    const QSize screen = ApiSettings::current().screenSize();
    const QJsonObject body = {
        {QStringLiteral("version_str"), m_version},
        {QStringLiteral("version_build"), qint64(m_build)},
        {QStringLiteral("os"), QSysInfo::prettyProductName()},
        {QStringLiteral("model"), deviceModel},
        {QStringLiteral("locale"), QLocale().name()},
        {QStringLiteral("screen_resolution"),
         QStringLiteral("%1x%2").arg(QString::number(screen.width()),
                                     QString::number(screen.height()))},
        {QStringLiteral("screen_density"), density},
    };
    const QSharedPointer<QNetworkReply> reply = m_accessManager->post(
        QStringLiteral("characters/%1/sessions").arg(m_characterId), body, MaxIdAnswerBytes);
    if (failed(*reply, __func__))
        return;
    const QByteArray answer = reply->readAll();
    const quint32 id = readId(answer);
    TLOG_DEBUG(LogCat::Api) << "Session" << id << "successfully created";
    if (id == 0)
        logUnreadableId(answer, __func__);
    // A 0 here resets the stored session id, so ping and sendFeedback refuse until a later session
    // succeeds.
    emit createSessionResponse(id);
}

void InternalAPIBackend::ping()
{
    // Either id at 0 ends the call silently, with a warning only.
    if (m_characterId == 0 || m_sessionId == 0) {
        TLOG_WARNING(LogCat::Api) << "Character or session ids is empty!";
        return;
    }
    // Sent without a body, so the signature covers zero bytes; for character 17 and session 5 the
    // path is "characters/17/sessions/5/ping".
    const QSharedPointer<QNetworkReply> reply = m_accessManager->post(
        QStringLiteral("characters/%1/sessions/%2/ping")
            .arg(QString::number(m_characterId), QString::number(m_sessionId)),
        MaxUnreadAnswerBytes);
    if (failed(*reply, __func__))
        return;
    TLOG_DEBUG(LogCat::Api) << "Ping successfully sended";
}

void InternalAPIBackend::sendFeedback(quint32 rating, const QString &text, const QString &email)
{
    // Only the session id is checked, and every ending of this slot emits one of the two feedback
    // signals, so the asking screen always hears back.
    if (m_sessionId == 0) {
        TLOG_WARNING(LogCat::Api) << "Session id is empty!";
        emit sendFeedbackFailed();
        return;
    }
    const QJsonObject body = {
        {QStringLiteral("id_session"), qint64(m_sessionId)},
        {QStringLiteral("rating"), qint64(rating)},
        {QStringLiteral("text"), text},
        {QStringLiteral("email"), email},
    };
    const QSharedPointer<QNetworkReply> reply =
        m_accessManager->post(QStringLiteral("feedback"), body, MaxUnreadAnswerBytes);
    // The answer's body is never read; only the reply's error decides between success and failure.
    if (failed(*reply, __func__)) {
        emit sendFeedbackFailed();
        return;
    }
    TLOG_DEBUG(LogCat::Api) << "Feedback successfully sended";
    emit sendFeedbackResponse();
}

void InternalAPIBackend::checkForUpdate()
{
    const QSharedPointer<QNetworkReply> reply =
        m_accessManager->get(QStringLiteral("update/%1").arg(m_build), MaxJsonAnswerBytes);
    if (failed(*reply, __func__))
        return;
    // An answer that is not a JSON object, or not JSON at all, gives an empty object and so counts
    // as "no updates", with no signal.
    const QJsonObject update = QJsonDocument::fromJson(reply->readAll()).object();
    if (update.isEmpty()) {
        TLOG_DEBUG(LogCat::Api) << "No updates available!";
        return;
    }
    // Read as a string: a JSON number here gives an empty text, and the build emitted below is
    // then 0.
    const QString versionBuild = update.value(QLatin1String("version_build")).toString();
    const QString versionStr = update.value(QLatin1String("version_str")).toString();
    const bool isMandatory = update.value(QLatin1String("is_mandatory")).toBool(false);
    // One pass: the service's texts are never read as placeholders.
    TLOG_DEBUG(LogCat::Api).noquote()
        << QStringLiteral("Update %1 (%2) is available! Mandatory: %3")
               .arg(versionStr, versionBuild, QString::number(int(isMandatory)));
    // Only a Russian locale reads the unsuffixed changelog keys; every other language reads the
    // "_en" ones.
    const bool russian = QLocale().language() == QLocale::Russian;
    const QString intro =
        update.value(QLatin1String(russian ? "changelog_intro" : "changelog_intro_en")).toString();
    const QString text =
        update.value(QLatin1String(russian ? "changelog_text" : "changelog_text_en")).toString();
    const QUrl download = WebAddress::read(update.value(QLatin1String("download_url")).toString());
    emit checkForUpdateResponse(versionBuild.toUInt(nullptr, 10), versionStr, intro, text,
                                download.toString(), isMandatory);
}

void InternalAPIBackend::getServerPartners()
{
    const QSharedPointer<QNetworkReply> reply =
        m_accessManager->get(QStringLiteral("partners"), MaxJsonAnswerBytes);
    if (failed(*reply, __func__)) {
        emit getServerPartnersFailed();
        return;
    }
    // An answer that is not a JSON array gives an empty list, which is still emitted as a
    // successful, empty response, not as a failure.
    const QJsonArray list = QJsonDocument::fromJson(reply->readAll()).array();
    if (list.size() > MaxPartners) {
        TLOG_WARNING(LogCat::Api).noquote()
            << QStringLiteral("The partner list holds %1 entries; only the first %2 are offered")
                   .arg(QString::number(list.size()), QString::number(MaxPartners));
    }
    // For example 150 entries draw the warning and only entries 0 to 99 are kept.
    const int kept = qMin(list.size(), MaxPartners);
    QList<PartnerServer> partners;
    partners.reserve(kept);
    for (int i = 0; i < kept; ++i) {
        // An entry that is not an object becomes an empty one, giving a partner with id 0 and
        // empty fields.
        const QJsonObject partner = list.at(i).toObject();
        partners.append(
            PartnerServer(partner.value(QLatin1String("id")).toVariant().toUInt(),
                          partner.value(QLatin1String("server_name")).toString(),
                          partner.value(QLatin1String("realmlist")).toString(),
                          WebAddress::read(partner.value(QLatin1String("logo_url")).toString()),
                          WebAddress::read(partner.value(QLatin1String("site_url")).toString())));
    }
    TLOG_DEBUG(LogCat::Api) << "Partners successfully received";
    emit getServerPartnersResponse(partners);
}
