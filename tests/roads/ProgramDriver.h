#pragma once

#include "support/FakeGameServers.h"
#include "support/FakeWebService.h"
#include "support/InOwnThread.h"
#include "support/LogSpy.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQuickItem;
class QTranslator;
class QQuickWindow;

namespace TiraloProgram {
class Interface;
}

// The real program in this process, as a person uses it: its interface on the display (an X
// server under Xvfb in CTest), driven with Qt Test's mouse and key events, beside the fake game
// servers (standard world: accounts TEST and ALICE, password = name) and the fake web service
// (two partners whose realm list is the fake game servers' address). Each driver is one run of
// the program with fresh settings; script the fakes and the settings before start().
//
// The fakes serve from threads of their own, as real servers answer whatever their client's
// interface is doing: the program's interface runs in this thread, and building a form can hold
// it longer than the program waits for a server's answer. Their members may be called from here
// as they are; their hooks run, and their signals are emitted, in their threads (see FakeServer
// and FakeWebService). Only a flood waits for this thread between two writes
// (FakeWorldServer::setFloodPacer): the roads judge what the window draws during one, and at its
// own pace a flood leaves a sanitizer build's interface, busy taking its lines, too few frames to
// judge.
//
//     ProgramDriver program;
//     QVERIFY(program.startAtSignIn());
//     QVERIFY(program.signInToTheFakes("TEST", "TEST"));
//     QVERIFY(program.waitForStatus("Authorization successful"));
//     QVERIFY(program.waitForForm("FormRealmlist"));
//
// Controls are found by objectName. The navigation is read from the status line's debug lines
// ("Status: TEXT", "Status error: TEXT"). With TIRALO_SCREENSHOT_DIR set, screenshot() writes
// NAME.png of the main window there; otherwise it does nothing.
class ProgramDriver : public QObject
{
    Q_OBJECT
public:
    // Generous: the CI machine is small and runs the suite under the sanitizers in parallel.
    static constexpr int Timeout = 30000;

    // Starts the fakes (the world set up as tiralo-fakeserver serves it) and empties the
    // program's settings.
    ProgramDriver();
    // The program's orderly end, then the fakes'.
    ~ProgramDriver() override;

    FakeGameServers &servers() { return *m_servers; }
    FakeWebService &web() { return m_web; }
    // The realm list that reaches the fake game servers (their loopback address).
    QString realmlist() const;

    // Before start(): a key of the program's settings file (Tiralo.conf).
    void setSetting(const QString &key, const QVariant &value);
    QVariant setting(const QString &key) const;
    // The settings file as text, as written so far.
    QString settingsText() const;

    // Before start(): the default locale of this run (as the program's "-locale NAME" sets it)
    // with the program's translation for it; the process's own (en_US) comes back at the end.
    void setLocale(const QString &name);

    // Points the web client at the fake web service and starts the interface; whether the
    // window is shown.
    bool start();
    // start() with the partner list failing, so that the sign-in form comes first; whether it
    // has flipped in.
    bool startAtSignIn();
    // Drives the program that runs in this process already (TiraloProgram::run, in a child
    // process of a test) instead of starting one: its root window. Its web client keeps what
    // its command line gave.
    void attach(QQuickWindow *window);
    // Runs the program itself in this process (a child process of a test) and, once its loop
    // runs, drives its root window with a driver of its own: road(driver). That driver and its
    // fakes go right after the program's own end, before the application object, as their
    // threads must not be handling events while that object is torn down. The program's exit
    // code.
    static int runDrivenBy(int &argc, char **argv,
                           const std::function<void(ProgramDriver &)> &road);
    // Ends the run early (the destructor does it otherwise); an attached program runs on.
    void stop();

    QQuickWindow *window() const;
    QQmlApplicationEngine *engine() const;
    // The interface's object of that name (an item, a notifier, a dialog window); null when
    // there is none. Items of the current form are found once its loader has built it.
    QObject *find(const QString &objectName) const;
    QQuickItem *item(const QString &objectName) const;
    // The form the loader holds (its objectName), or "" while there is none.
    QString currentForm() const;

    // Waits until the loader holds the form of that name and it has flipped in.
    bool waitForForm(const QString &objectName, int timeoutMs = Timeout);
    // Waits until the status line has taken this text (or error text) since the start.
    bool waitForStatus(const QString &text, int timeoutMs = Timeout);
    bool waitForError(const QString &text, int timeoutMs = Timeout);
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = Timeout);
    // The chat's cards slide in from beyond the window's edge, where a click would close them
    // again: these wait until the About card is open, and the feedback card wholly in.
    bool waitForAboutOpened();
    bool waitForFeedbackCardIn();
    // Every text the status line took, in order, errors written "error: TEXT".
    QStringList statusTexts() const;
    // The lines the program logged (any category), as its logger would write their text.
    QStringList logLines() const;

    // A click in the middle of a visible item; false when there is no such item.
    bool click(const QString &objectName);
    bool clickAt(QQuickItem *item, QPointF position);
    // Whether the item is what shows at that point of it, with nothing laid over it: a row still
    // being laid out can put a sibling there for a while, and a person clicks what they see.
    static bool isOnTopAt(QQuickItem *item, QPointF position);
    // Whether two pictures of a part of the window show the same: the software renderer blends
    // an edge a level of colour apart from one frame to the next as it groups what it draws
    // differently, while a mark changes colours by far more.
    static bool sameLook(const QImage &a, const QImage &b);
    // Gives the item the keyboard focus and types the text; false when there is no such item.
    bool type(const QString &objectName, const QString &text);
    // A key pressed and released where the keyboard focus is.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types the text where the keyboard focus is, as the keyboard alone does.
    void typeHere(const QString &text);

    // On the sign-in form: account, password (each in place of what the field held), then
    // Return.
    bool signIn(const QString &account, const QString &password);
    // On the sign-in form with an editable realm list (no partner): types it in.
    bool typeRealmlist(const QString &address);
    // On that form: the fake game servers' realm list, then signIn().
    bool signInToTheFakes(const QString &account, const QString &password);
    // From the sign-in form: signs in to the fakes as TEST and waits for the realm list to show
    // its first realm.
    bool toTheRealmList();
    // From the sign-in form on to the chat, with the first realm and the first character
    // ("Tester").
    bool toTheChat();

    // On the chat form: types the line into the input and sends it with Return; whether the
    // input was taken (it empties then).
    bool sendChatLine(const QString &text);

    // One line of the chat form's list: its type (a WorldChatHandler::MsgType), sender, text
    // (rich text) and channel label.
    struct ChatLine
    {
        int msgType = -1;
        QString name;
        QString text;
        QString channel;
    };
    // The lines the chat form shows, oldest first; none while there is no chat form.
    QList<ChatLine> chatLines() const;
    // Whether the chat form shows a line of that text (and of that type, sender and channel, when
    // given).
    bool hasChatLine(const QString &text, std::optional<int> msgType = std::nullopt,
                     const std::optional<QString> &name = std::nullopt,
                     const std::optional<QString> &channel = std::nullopt) const;
    // On the chat form: types a command and waits until the input has switched to its type (and
    // target, when given); the switch empties the field, so what is typed before it is lost.
    bool switchChatInput(const QString &command, int msgType,
                         const std::optional<QString> &to = std::nullopt);

    // A window of the program besides the main one (a dialog), by objectName; null when none
    // is shown.
    QQuickWindow *shownWindow(const QString &objectName) const;
    // The control of that name in a window.
    static QQuickItem *itemIn(QQuickWindow *window, const QString &objectName);

    // How often the interface asked the program to quit (Qt.quit()); in this process that
    // quits nothing.
    int quitRequests() const { return m_quitRequests; }
    // Addresses the program handed to the desktop to open (never opened), oldest first.
    QStringList openedUrls() const { return m_openedUrls; }

    // NAME.png of the main window (or of the given one) in TIRALO_SCREENSHOT_DIR, when it is
    // set.
    void screenshot(const QString &name, QQuickWindow *window = nullptr) const;
    // The main window (or the given one) as a PNG at path; whether it was written.
    bool saveScreenshot(const QString &path, QQuickWindow *window = nullptr) const;

    // What a test program does once before its tests, as the program does before its
    // interface: controls style, temporary folder, application names, locale, fonts.
    static void setUpProcess();
    // And what it does once its interface has gone, before the application does: frees what Qt
    // Quick keeps of the images it drew (the software renderer draws where OpenGL does not).
    static void tearDownProcess();

private slots:
    void openUrl(const QUrl &url);

private:
    LogSpy m_log;
    InOwnThread<FakeGameServers> m_servers;
    FakeWebService m_web;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<TiraloProgram::Interface> m_interface;
    QPointer<QQuickWindow> m_attached;
    int m_quitRequests = 0;
    QStringList m_openedUrls;
};

// A Qt Test main for the tests of the program's roads: a GUI application set up as the program
// sets itself up.
#define TIRALO_PROGRAM_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QGuiApplication app(argc, argv);                                                           \
        ProgramDriver::setUpProcess();                                                             \
        const int status = TestProcess::runTests<TestObject>(argc, argv);                          \
        ProgramDriver::tearDownProcess();                                                          \
        return status;                                                                             \
    }
