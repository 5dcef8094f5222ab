/*
 * Runs the real program's interface against fakes so that roads can drive it as a person would.
 * The constructor starts the fake game servers and the fake web service, sends every desktop
 * address to openUrl instead of the desktop, and empties the settings. Either start() builds the
 * interface in this process, or runDrivenBy() runs the program itself and attaches the driver to
 * its window. Roads then find objects by name through the engine's root objects, click and type
 * with QtTest events, and use waitFor, which keeps serving events so the fakes, answering in this
 * thread, can reply. Status and error texts are read back from the log spy's captured messages.
 */
#include "ProgramDriver.h"

#include "ApiSettings.h"
#include "Config.h"
#include "ImageCache.h"
#include "ProgramLifecycle.h"
#include "TiraloProgram.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QAbstractItemModel>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <algorithm>

namespace {

// A line of the QML Log singleton reaches the message handler as "qmlLogger CATEGORY FUNCTION
// TEXT"; the logger writes only TEXT.
QString logText(const QString &message)
{
    // Traced: "qmlLogger ui f Status: ok" has its category space at 12 and its function space at
    // 14, so mid(15) gives "Status: ok"; a message without the head comes back unchanged.
    static const QString head = QStringLiteral("qmlLogger ");
    if (!message.startsWith(head))
        return message;
    const int category = message.indexOf(QLatin1Char(' '), head.size());
    const int function = category < 0 ? -1 : message.indexOf(QLatin1Char(' '), category + 1);
    // A logger line with fewer than two spaces after the head gives an empty text, not the raw
    // message.
    return function < 0 ? QString() : message.mid(function + 1);
}

// Each object once: an item is most often both a visual and a QObject child of the one above, and
// a look that followed both ways at every level met a deep item thousands of times: two million
// steps for the 500 objects about the chat form, on each frame a road judged, made the frames of
// a sanitizer build far too slow for its waits.
QObject *findIn(QObject *object, const QString &objectName, QSet<QObject *> *seen)
{
    // The seen set is shared by the whole search (and by every root in find), so a second path to
    // an object ends at once; a null object ends the branch too.
    if (!object || seen->contains(object))
        return nullptr;
    seen->insert(object);
    if (object->objectName() == objectName)
        return object;
    // Items hold their visual children apart from their QObject children (a loader's form, a
    // control's parts): both are searched.
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children) {
            if (QObject *found = findIn(child, objectName, seen))
                return found;
        }
    }
    // QObject children come second, so a visual child wins when both a visual child and a QObject
    // child carry the name.
    const QObjectList children = object->children();
    for (QObject *child : children) {
        if (QObject *found = findIn(child, objectName, seen))
            return found;
    }
    return nullptr;
}

// Every scheme an address of the web service, a partner or a label could have: none of them
// may reach a real program of the desktop here.
const char *const kSchemes[] = {"http",       "https", "file",   "ftp", "mailto",
                                "javascript", "data",  "tiralo", "qrc"};

// Zero-sized or windowless items count as not shown: clicks and typing need a window to map the
// position into and some area to hit.
bool isShown(QQuickItem *item)
{
    return item && item->isVisible() && item->window() && item->width() > 0 && item->height() > 0;
}

} // namespace

// Handlers are set for every scheme in kSchemes, so any QDesktopServices::openUrl call with those
// schemes lands in openUrl and is only recorded. A server that fails to listen only warns: the
// driver is still made, and the road's later waits fail instead.
ProgramDriver::ProgramDriver()
{
    for (const char *scheme : kSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "openUrl");
    m_servers->setUpStandardWorld();
    m_servers->world().setFloodPacer(this);
    if (!m_servers->listen())
        qWarning("The fake game servers could not listen");
    // The web service is given the fake realm's address so the program is pointed at the fake game
    // servers.
    m_web.setRealmlist(realmlist());
    if (!m_web.listen())
        qWarning("The fake web service could not listen");
    // The settings file is emptied and written at once, so every driver starts from the same blank
    // settings on disk.
    Config::instance()->clear();
    Config::instance()->sync();
}

// The interface goes first, while the translator it may use is still installed; the locale is put
// back to en_US only when setLocale had installed a translator.
ProgramDriver::~ProgramDriver()
{
    stop();
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    for (const char *scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void ProgramDriver::openUrl(const QUrl &url)
{
    // Stored as text in the order asked, oldest first.
    m_openedUrls << url.toString();
}

QString ProgramDriver::realmlist() const
{
    return m_servers->realm().address().toString();
}

void ProgramDriver::setSetting(const QString &key, const QVariant &value)
{
    // Written to disk right away, so settingsText and a program that reads the file both see the
    // value.
    Config::instance()->setValue(key, value);
    Config::instance()->sync();
}

QVariant ProgramDriver::setting(const QString &key) const
{
    return Config::instance()->value(key);
}

QString ProgramDriver::settingsText() const
{
    // Pending writes are flushed before the file is read; an unreadable file gives an empty
    // string.
    Config::instance()->sync();
    QFile file(Config::instance()->fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void ProgramDriver::setLocale(const QString &name)
{
    // Any translator made earlier is removed from the application before being replaced, and the
    // driver keeps ownership of the new one through m_translator.
    ProgramLifecycle::setDefaultLocale(name);
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::make_unique<QTranslator>();
    TiraloProgram::loadTranslation(m_translator.get());
}

bool ProgramDriver::start()
{
    // The API settings point at the fake web service and must be installed before the interface
    // exists, as it is built against them.
    ApiSettings::install(
        ApiSettings({ApiSettings::BaseState::Usable, m_web.baseUrl()}, QByteArray(), QSize()));
    m_interface = std::make_unique<TiraloProgram::Interface>();
    // Qt.quit() would end the event loops of this process: it is counted instead.
    connect(m_interface->engine(), &QQmlEngine::quit, this, [this] { ++m_quitRequests; });
    // The engine's quit is unhooked from the application after the counting connection is made, so
    // only the count remains.
    disconnect(m_interface->engine(), &QQmlEngine::quit, QCoreApplication::instance(), nullptr);
    if (!m_interface->load())
        return false;
    // True once the window has been exposed within the scaled Timeout; false also when loading
    // fails.
    return QTest::qWaitForWindowExposed(window(), TestWaits::scaled(Timeout));
}

bool ProgramDriver::startAtSignIn()
{
    // The partners request answers with status 500, then the start only counts once FormAuth has
    // loaded.
    m_web.setAnswer(FakeWebService::Partners, FakeWebService::Answer::withStatus(500));
    return start() && waitForForm(QStringLiteral("FormAuth"));
}

void ProgramDriver::attach(QQuickWindow *window)
{
    m_attached = window;
}

// The road is kept in statics because the routines take no captures. The pre-routine runs when the
// program creates its application; it registers a post-routine that deletes the driver when the
// application goes, and a zero-time timer so the driver is only made once the event loop turns.
// Each Quick top-level window is attached in turn, so the last one found is the one kept. The
// program's own exit code is returned.
int ProgramDriver::runDrivenBy(int &argc, char **argv,
                               const std::function<void(ProgramDriver &)> &road)
{
    static ProgramDriver *s_driver = nullptr;
    static std::function<void(ProgramDriver &)> s_road;
    s_road = road;
    qAddPreRoutine([] {
        qAddPostRoutine([] {
            delete s_driver;
            s_driver = nullptr;
        });
        QTimer::singleShot(0, qApp, [] {
            s_driver = new ProgramDriver;
            const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
            for (QWindow *window : windows) {
                if (auto *quick = qobject_cast<QQuickWindow *>(window))
                    s_driver->attach(quick);
            }
            s_road(*s_driver);
        });
    });
    return TiraloProgram::run(argc, argv);
}

void ProgramDriver::stop()
{
    // Destroying the interface ends the program's part; with the attached window cleared too,
    // window() and engine() give null afterwards.
    m_interface.reset();
    m_attached.clear();
}

QQuickWindow *ProgramDriver::window() const
{
    // The driver's own interface wins over a window attached by runDrivenBy.
    return m_interface ? m_interface->rootWindow() : m_attached.data();
}

QQmlApplicationEngine *ProgramDriver::engine() const
{
    if (m_interface)
        return m_interface->engine();
    return m_attached ? qobject_cast<QQmlApplicationEngine *>(qmlEngine(m_attached)) : nullptr;
}

// Null without an engine. Each root is searched, then a window root's contentItem as well, because
// a window's items are reached through it and not necessarily as its QObject children.
QObject *ProgramDriver::find(const QString &objectName) const
{
    if (!engine())
        return nullptr;
    QSet<QObject *> seen;
    const QList<QObject *> roots = engine()->rootObjects();
    for (QObject *root : roots) {
        if (QObject *found = findIn(root, objectName, &seen))
            return found;
        if (auto *window = qobject_cast<QQuickWindow *>(root)) {
            if (QObject *found = findIn(window->contentItem(), objectName, &seen))
                return found;
        }
    }
    return nullptr;
}

QQuickItem *ProgramDriver::item(const QString &objectName) const
{
    return qobject_cast<QQuickItem *>(find(objectName));
}

bool ProgramDriver::sendChatLine(const QString &text)
{
    // Success means the input emptied after Return, the sign that it took the line; a field that
    // cannot be typed into or stays filled until the wait ends gives false.
    if (!type(QStringLiteral("chatInputField"), text))
        return false;
    key(Qt::Key_Return);
    QQuickItem *input = item(QStringLiteral("chatInput"));
    return input && waitFor([input] { return input->property("text").toString().isEmpty(); });
}

bool ProgramDriver::hasChatLine(const QString &text, std::optional<int> msgType,
                                const std::optional<QString> &name,
                                const std::optional<QString> &channel) const
{
    const QList<ChatLine> lines = chatLines();
    // Each optional criterion that is unset matches any line; the text must always match exactly.
    return std::any_of(lines.begin(), lines.end(), [&](const ChatLine &line) {
        return line.text == text && (!msgType || line.msgType == *msgType)
            && (!name || line.name == *name) && (!channel || line.channel == *channel);
    });
}

bool ProgramDriver::switchChatInput(const QString &command, int msgType,
                                    const std::optional<QString> &to)
{
    QQuickItem *input = item(QStringLiteral("chatInput"));
    if (!input || !type(QStringLiteral("chatInputField"), command))
        return false;
    // All three must hold together: the message type, the target when one is asked for, and an
    // input emptied of the command.
    const bool switched = waitFor([&] {
        return input->property("activeMsgType").toInt() == msgType
            && (!to || input->property("to").toString() == *to)
            && input->property("text").toString().isEmpty();
    });
    if (!switched) {
        // The warning adds the item that has active focus, as keys go where the focus is.
        qWarning() << "The chat input did not switch with" << command << "- type"
                   << input->property("activeMsgType").toInt() << "to"
                   << input->property("to").toString() << "text"
                   << input->property("text").toString() << "focus"
                   << (window()->activeFocusItem() ? window()->activeFocusItem()->objectName()
                                                   : QStringLiteral("none"));
    }
    return switched;
}

QList<ProgramDriver::ChatLine> ProgramDriver::chatLines() const
{
    // An empty list when the view, its list or a model of QAbstractItemModel type is missing.
    QList<ChatLine> lines;
    QQuickItem *view = item(QStringLiteral("chatView"));
    QObject *list = view ? view->property("listView").value<QObject *>() : nullptr;
    auto *model = list
        ? qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>())
        : nullptr;
    if (!model)
        return lines;
    const QHash<int, QByteArray> roles = model->roleNames();
    // A name that is not among the model's roles gives role 0.
    const auto role = [&roles](const char *name) {
        return roles.key(name);
    };
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        lines.append({model->data(index, role("msgType")).toInt(),
                      model->data(index, role("name")).toString(),
                      model->data(index, role("text")).toString(),
                      model->data(index, role("channel")).toString()});
    }
    return lines;
}

// Only visible Quick windows count, and the first in the application's top-level order with the
// name is returned.
QQuickWindow *ProgramDriver::shownWindow(const QString &objectName) const
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *quickWindow = qobject_cast<QQuickWindow *>(window);
        if (quickWindow && quickWindow->isVisible() && quickWindow->objectName() == objectName)
            return quickWindow;
    }
    return nullptr;
}

QQuickItem *ProgramDriver::itemIn(QQuickWindow *window, const QString &objectName)
{
    QSet<QObject *> seen;
    return window ? qobject_cast<QQuickItem *>(findIn(window->contentItem(), objectName, &seen))
                  : nullptr;
}

QString ProgramDriver::currentForm() const
{
    // Each link may be missing (no window, loader or form yet), giving an empty name.
    QObject *loader = window() ? window()->property("loader").value<QObject *>() : nullptr;
    QObject *form = loader ? loader->property("item").value<QObject *>() : nullptr;
    return form ? form->objectName() : QString();
}

bool ProgramDriver::waitForForm(const QString &objectName, int timeoutMs)
{
    return waitFor(
        [this, &objectName] {
            // Once the name matches a form, the loader and form read again below exist.
            if (currentForm() != objectName)
                return false;
            QObject *loader = window()->property("loader").value<QObject *>();
            QObject *form = loader->property("item").value<QObject *>();
            // Both states must read "loaded": the name alone shows the loader's item, not that it
            // has finished.
            return form->property("_stateFinished").toString() == QLatin1String("loaded")
                && form->property("state").toString() == QLatin1String("loaded");
        },
        timeoutMs);
}

bool ProgramDriver::waitForStatus(const QString &text, int timeoutMs)
{
    return waitFor([this, &text] { return statusTexts().contains(text); }, timeoutMs);
}

bool ProgramDriver::waitForError(const QString &text, int timeoutMs)
{
    return waitForStatus(QStringLiteral("error: ") + text, timeoutMs);
}

bool ProgramDriver::waitForAboutOpened()
{
    return waitFor([this] {
        QQuickItem *about = item(QStringLiteral("aboutCard"));
        return about && about->property("isOpened").toBool();
    });
}

bool ProgramDriver::waitForFeedbackCardIn()
{
    return waitFor([this] {
        QQuickItem *card = item(QStringLiteral("feedbackCard"));
        return card && card->x() == 0;
    });
}

// The condition is checked before the deadline, so one last look follows the final wait. Each wait
// lasts as long as the look took, between 10 ms and what is left: a 3 ms look waits 10 ms, an 80
// ms look 80 ms, and an 80 ms look with 40 ms left waits 40 ms.
bool ProgramDriver::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    // The fakes answer in this thread, and only while it handles events. A look at the interface
    // can take long in a sanitizer build on a busy machine, and a look between each step of an
    // exchange would keep the program waiting for an answer past its time-out: after each look,
    // events are handled for as long again.
    const QDeadlineTimer deadline(TestWaits::scaled(timeoutMs));
    for (;;) {
        QElapsedTimer look;
        look.start();
        if (condition())
            return true;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        QTest::qWait(int(qBound<qint64>(10, look.elapsed(), left)));
    }
}

QStringList ProgramDriver::statusTexts() const
{
    // Lines come in log order; "Status error: timeout" becomes "error: timeout", the form
    // waitForError looks for.
    static const QString status = QStringLiteral("Status: ");
    static const QString error = QStringLiteral("Status error: ");
    QStringList texts;
    const QStringList lines = logLines();
    for (const QString &line : lines) {
        if (line.startsWith(status))
            texts << line.mid(status.size());
        else if (line.startsWith(error))
            texts << QStringLiteral("error: ") + line.mid(error.size());
    }
    return texts;
}

QStringList ProgramDriver::logLines() const
{
    QStringList lines;
    // Every line the log spy has caught, with the QML logger's head taken off.
    const QList<LogSpy::Entry> entries = m_log.entries();
    for (const LogSpy::Entry &entry : entries)
        lines << logText(entry.message);
    return lines;
}

bool ProgramDriver::click(const QString &objectName)
{
    QQuickItem *target = item(objectName);
    if (!isShown(target))
        return false;
    // The click goes to the middle of the item; an item that is not shown gives false before any
    // event is sent.
    return clickAt(target, QPointF(target->width() / 2, target->height() / 2));
}

bool ProgramDriver::clickAt(QQuickItem *target, QPointF position)
{
    if (!isShown(target))
        return false;
    // The position is mapped into window coordinates, since the click is sent to the window; true
    // means it was sent, not that anything reacted.
    const QPoint point = target->mapToScene(position).toPoint();
    QTest::mouseClick(target->window(), Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

// Images of different sizes never match. Each colour channel may differ by at most 4, and alpha is
// dropped by the conversion: (100,100,100) and (104,97,100) match, (105,100,100) does not.
bool ProgramDriver::sameLook(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    const QImage one = a.convertToFormat(QImage::Format_RGB32);
    const QImage other = b.convertToFormat(QImage::Format_RGB32);
    constexpr int Tolerance = 4;
    for (int y = 0; y < one.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(one.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(other.constScanLine(y));
        for (int x = 0; x < one.width(); ++x) {
            if (qAbs(qRed(p[x]) - qRed(q[x])) > Tolerance
                || qAbs(qGreen(p[x]) - qGreen(q[x])) > Tolerance
                || qAbs(qBlue(p[x]) - qBlue(q[x])) > Tolerance) {
                return false;
            }
        }
    }
    return true;
}

bool ProgramDriver::isOnTopAt(QQuickItem *item, QPointF position)
{
    if (!isShown(item))
        return false;
    // From the content item down, the child under the point is followed to the deepest one; an
    // item covered by a popup or another item there gives false.
    QQuickItem *under = item->window()->contentItem();
    const QPointF point = item->mapToScene(position);
    while (QQuickItem *child =
               under->childAt(under->mapFromScene(point).x(), under->mapFromScene(point).y())) {
        under = child;
    }
    return under == item || item->isAncestorOf(under);
}

bool ProgramDriver::type(const QString &objectName, const QString &text)
{
    QQuickItem *target = item(objectName);
    if (!isShown(target))
        return false;
    // Focus is forced and waited for (5 s, scaled) because the keys go to the window and only
    // reach the item with active focus.
    target->forceActiveFocus();
    if (!waitFor([target] { return target->hasActiveFocus(); }, 5000))
        return false;
    // Each character is sent as one key click.
    for (const QChar character : text)
        QTest::keyClick(target->window(), character.toLatin1());
    return true;
}

void ProgramDriver::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Sent to the window, so it reaches whatever has active focus.
    QTest::keyClick(window(), key, modifiers);
}

void ProgramDriver::typeHere(const QString &text)
{
    // Unlike type, no focus is set: the keys go to whatever has it now.
    for (const QChar character : text) {
        // A key beyond Latin-1 (a sign, a Cyrillic letter) as a keyboard layout sends it: no key
        // code Qt knows, only its text.
        if (character.unicode() > 0xff) {
            QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
        } else {
            QTest::keyClick(window(), character.toLatin1());
        }
    }
}

bool ProgramDriver::signIn(const QString &account, const QString &password)
{
    QQuickItem *accountField = item(QStringLiteral("accountField"));
    QQuickItem *passwordField = item(QStringLiteral("passwordField"));
    // Both fields must be shown before either is touched.
    if (!isShown(accountField) || !isShown(passwordField))
        return false;
    // Whatever the fields were given from the settings or an earlier try goes first.
    accountField->setProperty("text", QString());
    passwordField->setProperty("text", QString());
    if (!type(QStringLiteral("accountField"), account)
        || !type(QStringLiteral("passwordField"), password)) {
        return false;
    }
    key(Qt::Key_Return);
    // True means Return was pressed, not that the sign-in worked; roads wait for the next form for
    // that.
    return true;
}

bool ProgramDriver::typeRealmlist(const QString &address)
{
    QQuickItem *box = item(QStringLiteral("realmlistBox"));
    if (!isShown(box))
        return false;
    // The editable box's text is cleared first, then the typed address must come to read in full
    // within 5 s (scaled).
    box->setProperty("editText", QString());
    if (!type(QStringLiteral("realmlistBox"), address))
        return false;
    const bool typed =
        waitFor([box, &address] { return box->property("editText").toString() == address; }, 5000);
    if (!typed)
        qWarning() << "The realm list box holds" << box->property("editText") << "not" << address;
    return typed;
}

bool ProgramDriver::signInToTheFakes(const QString &account, const QString &password)
{
    // The address typed is the fake realm's, so the program signs in to the fake game servers.
    return typeRealmlist(realmlist()) && signIn(account, password);
}

bool ProgramDriver::toTheRealmList()
{
    // The fake account TEST with password TEST; the realm list must show its first realm, not only
    // the form.
    return waitForForm(QStringLiteral("FormAuth"))
        && signInToTheFakes(QStringLiteral("TEST"), QStringLiteral("TEST"))
        && waitForForm(QStringLiteral("FormRealmlist"))
        && waitFor([this] { return item(QStringLiteral("realm0")) != nullptr; });
}

bool ProgramDriver::toTheChat()
{
    // Each step runs only when the one before it succeeded, so false names no step; the warnings
    // and logs of the steps do.
    return toTheRealmList() && click(QStringLiteral("realm0"))
        && waitForForm(QStringLiteral("FormCharList"))
        // The list fills in when the server's answer comes, which can be after the form is in.
        && waitFor([this] { return isShown(item(QStringLiteral("character0"))); })
        && click(QStringLiteral("character0")) && waitForForm(QStringLiteral("FormChat"));
}

void ProgramDriver::screenshot(const QString &name, QQuickWindow *window) const
{
    // Without TIRALO_SCREENSHOT_DIR nothing is taken; with it the folder is made as needed and the
    // file is named after name.
    const QString folder = qEnvironmentVariable("TIRALO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    saveScreenshot(folder + QLatin1Char('/') + name + QStringLiteral(".png"), window);
}

bool ProgramDriver::saveScreenshot(const QString &path, QQuickWindow *window) const
{
    // The given window, or the driver's own; false when there is none, when the grab is null or
    // when saving fails.
    QQuickWindow *shot = window ? window : this->window();
    if (!shot)
        return false;
    // A window that has just changed its size is drawn at the new size a moment later.
    QTest::qWait(500);
    const QImage image = shot->grabWindow();
    return !image.isNull() && image.save(path);
}

void ProgramDriver::setUpProcess()
{
    // Done once per process before any driver is made: the controls style, temp folder, layout
    // direction and scene graph backend are set before any window or engine exists.
    TiraloProgram::selectControlsStyle();
    ProgramLifecycle::prepareTempFolder();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    TiraloProgram::chooseSceneGraphBackend();
    TestEnvironment::setUp();
    // The program's logger from the start, as in the program: every driver's log spy then
    // sits in front of it.
    ProgramLifecycle::setUpApplication(QCoreApplication::instance());
    // Protocol seeds and fonts are loaded after the application is set up, as the program does at
    // its own start.
    ProgramLifecycle::loadProtocolSeeds();
    TiraloProgram::addFonts();
}

void ProgramDriver::tearDownProcess()
{
    // The image cache is released once, at the end of the process.
    ImageCache::release();
}
