// tiralo-screenshots: every screen of the program, as a person meets them, one picture each, so
// that anyone can look at every screen after a change. The real interface runs in this process
// on the display (an X server under Xvfb), beside the fake game servers and the fake web service,
// and is driven with clicks and keys as the road tests drive it.
//
//     tiralo-screenshots [--locale NAME] [--out DIR]
//
// Writes NN-name.png per screen into DIR, and index.txt naming each file and what it shows;
// without --out the pictures go to a temporary folder that is removed at the end. Exit status: 0
// when every screen was reached, 1 when one could not be (it and those after it are named on
// standard error), 64 on a usage error.

#include "ProgramDriver.h"
#include "support/FakeWorldPackets.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>

namespace {

// One screen: how to reach it from the one before, and which window shows it (the main one
// unless named).
struct Screen
{
    QString name;
    QString description;
    std::function<bool()> reach;
    // Null: the main window.
    std::function<QQuickWindow *()> window = nullptr;
};

bool isLoading(QObject *object)
{
    // Image and AnimatedImage: status 2 is Image.Loading.
    return object->inherits("QQuickImageBase") && object->property("status").toInt() == 2;
}

// Pictures still arriving (partner logos) would show as busy indicators.
bool imagesLoaded(QQuickWindow *window)
{
    if (!window)
        return false;
    const QList<QQuickItem *> items = window->contentItem()->findChildren<QQuickItem *>();
    return std::none_of(items.begin(), items.end(), isLoading);
}

bool statusIsError(ProgramDriver &program)
{
    QObject *bar = program.window()->property("statusBar").value<QObject *>();
    return bar && bar->property("isError").toBool();
}

// The sign-in form's login button is shown again once a session has ended.
bool signInReady(ProgramDriver &program)
{
    return program.waitFor([&] {
        QQuickItem *login = program.item(QStringLiteral("loginButton"));
        return login && login->isVisible();
    });
}

bool isShown(ProgramDriver &program, const QString &objectName)
{
    QQuickItem *item = program.item(objectName);
    return item && item->isVisible();
}

// Lines from the world's other players, of every kind the chat shows, and a notification.
void pushTheWorldsChat(FakeWorldServer &world)
{
    const auto line = [&world](quint8 type, quint64 sender, const QString &text,
                               const QString &channel = QString()) {
        FakeChatMessage message;
        message.type = type;
        message.sender = sender;
        message.target = sender;
        message.channel = channel;
        message.text = text;
        world.push(FakeWorldPackets::messageChat(message));
    };
    line(2, FakeGameServers::BobGuid, QStringLiteral("Meet me at the bridge"));
    line(4, FakeGameServers::EchoGuid, QStringLiteral("Guild meeting tonight"));
    line(3, FakeGameServers::BobGuid, QStringLiteral("Ready check"));
    // In a channel the client joined (named in the game data's language).
    QString channel;
    const QStringList events = world.events();
    for (const QString &event : events) {
        if (event.startsWith(QStringLiteral("channel: joined ")))
            channel = event.mid(16);
    }
    line(17, FakeGameServers::EchoGuid,
         QStringLiteral("Selling |cffffffff|Hitem:2589:0:0:0:0:0:0:0|h[Linen Cloth]|h|r"), channel);
    line(7, FakeGameServers::BobGuid, QStringLiteral("Psst, over here"));
    line(0, 0, QStringLiteral("The server restarts in 15 minutes."));
    world.push(FakeWorldPackets::notification(QStringLiteral("You have unread mail.")));
}

// Every kind of line the chat shows: say, party, guild, raid, whispers both ways, channel,
// system and notification.
bool everyKindShown(ProgramDriver &program)
{
    QSet<int> kinds;
    const QList<ProgramDriver::ChatLine> lines = program.chatLines();
    for (const ProgramDriver::ChatLine &line : lines)
        kinds.insert(line.msgType);
    for (int kind = 1; kind <= 9; ++kind) {
        if (!kinds.contains(kind))
            return false;
    }
    return true;
}

QList<Screen> screens(ProgramDriver &program)
{
    return {
        {QStringLiteral("partners"), QStringLiteral("partner choice, the web service's partners"),
         [&] {
             return program.start() && program.waitForForm(QStringLiteral("FormPartners"))
                 && program.waitFor([&] { return program.item(QStringLiteral("partner1")); })
                 && program.waitFor([&] { return imagesLoaded(program.window()); });
         }},
        {QStringLiteral("signin"), QStringLiteral("sign-in with the partner chosen"),
         [&] {
             return program.waitFor([&] { return program.click(QStringLiteral("partner0")); })
                 && program.waitForForm(QStringLiteral("FormAuth")) && signInReady(program)
                 && program.waitFor([&] { return imagesLoaded(program.window()); });
         }},
        {QStringLiteral("signin-error"), QStringLiteral("a refused sign-in on the status line"),
         [&] {
             return program.signIn(QStringLiteral("TEST"), QStringLiteral("WRONG"))
                 && program.waitFor([&] { return statusIsError(program); }) && signInReady(program);
         }},
        {QStringLiteral("log-files"),
         QStringLiteral("the log-files switch, after twelve clicks on the sign-in form's logo"),
         [&] {
             for (int click = 0; click < 12; ++click) {
                 if (!program.click(QStringLiteral("logo")))
                     return false;
             }
             return program.waitFor(
                        [&] { return program.shownWindow(QStringLiteral("logFilesDialog")); })
                 && QTest::qWaitForWindowExposed(
                        program.shownWindow(QStringLiteral("logFilesDialog")),
                        TestWaits::scaled(5000));
         },
         [&] {
             return program.shownWindow(QStringLiteral("logFilesDialog"));
         }},
        {QStringLiteral("realms"), QStringLiteral("realm list, one realm up and one down"),
         [&] {
             // The log-files switch is declined, which changes nothing.
             QQuickItem *decline =
                 ProgramDriver::itemIn(program.shownWindow(QStringLiteral("logFilesDialog")),
                                       QStringLiteral("logFilesDecline"));
             if (!decline
                 || !program.clickAt(decline, QPointF(decline->width() / 2, decline->height() / 2))
                 || !program.waitFor(
                     [&] { return !program.shownWindow(QStringLiteral("logFilesDialog")); })) {
                 return false;
             }
             return program.signIn(QStringLiteral("TEST"), QStringLiteral("TEST"))
                 && program.waitForForm(QStringLiteral("FormRealmlist"))
                 && program.waitFor([&] { return isShown(program, QStringLiteral("realm1")); })
                 && program.waitFor([&] { return imagesLoaded(program.window()); });
         }},
        {QStringLiteral("realm-down"), QStringLiteral("the realm that is down chosen"),
         [&] {
             return program.click(QStringLiteral("realm1"))
                 && program.waitFor([&] { return statusIsError(program); });
         }},
        {QStringLiteral("characters"), QStringLiteral("character list"),
         [&] {
             return program.click(QStringLiteral("realm0"))
                 && program.waitForForm(QStringLiteral("FormCharList"))
                 && program.waitFor([&] { return isShown(program, QStringLiteral("character1")); })
                 && program.waitFor([&] { return imagesLoaded(program.window()); });
         }},
        {QStringLiteral("chat"),
         QStringLiteral("chat with every kind of line, the input on a channel"),
         [&] {
             if (!program.click(QStringLiteral("character0"))
                 || !program.waitForForm(QStringLiteral("FormChat"))
                 // The message of the day and the zone's channels.
                 || !program.waitFor([&] { return program.chatLines().size() >= 7; })) {
                 return false;
             }
             pushTheWorldsChat(program.servers().world());
             // Whispers (type 5), then the second channel (type 2) for the input.
             return program.sendChatLine(QStringLiteral("Hello there"))
                 && program.switchChatInput(QStringLiteral("/w Bob "), 5)
                 && program.sendChatLine(QStringLiteral("hi"))
                 && program.switchChatInput(QStringLiteral("/w Nobody "), 5)
                 && program.sendChatLine(QStringLiteral("are you there?"))
                 && program.switchChatInput(QStringLiteral("/2 "), 2)
                 && program.waitFor([&] { return everyKindShown(program); })
                 && program.waitFor([&] { return imagesLoaded(program.window()); });
         }},
        {QStringLiteral("about"), QStringLiteral("the About card over the chat"),
         [&] {
             return program.click(QStringLiteral("chatAboutButton"))
                 && program.waitForAboutOpened();
         }},
        {QStringLiteral("feedback"), QStringLiteral("the feedback card after a rating"),
         [&] {
             return program.click(QStringLiteral("ratingGood")) && program.waitForFeedbackCardIn();
         }},
        {QStringLiteral("feedback-failed"),
         QStringLiteral("feedback the web service failed to take: the text stays, the failure "
                        "under it"),
         [&] {
             program.web().queueAnswer(FakeWebService::Feedback,
                                       FakeWebService::Answer::withStatus(500));
             QQuickItem *card = program.item(QStringLiteral("feedbackCard"));
             return program.type(QStringLiteral("feedbackText"), QStringLiteral("Nice chat"))
                 && program.type(QStringLiteral("feedbackEmail"),
                                 QStringLiteral("john@example.com"))
                 && program.click(QStringLiteral("feedbackSend"))
                 && program.waitFor([card] { return card->property("sentFailed").toBool(); });
         }},
        {QStringLiteral("feedback-sent"), QStringLiteral("feedback sent to the web service"),
         [&] {
             QQuickItem *card = program.item(QStringLiteral("feedbackCard"));
             return program.click(QStringLiteral("feedbackSend"))
                 && program.waitFor([card] { return card->property("sentOk").toBool(); });
         }},
        {QStringLiteral("update"),
         QStringLiteral("the update dialog with its changes, back on the sign-in form"),
         [&] {
             // Offered from now: the sign-in form asks each time it appears.
             program.web().offerUpdate(36, false);
             if (!program.click(QStringLiteral("chatBackButton"))
                 || !program.waitForForm(QStringLiteral("FormAuth")) || !program.waitFor([&] {
                        return program.shownWindow(QStringLiteral("updateDialogWindow"));
                    })) {
                 return false;
             }
             QPointer<QQuickWindow> dialog =
                 program.shownWindow(QStringLiteral("updateDialogWindow"));
             // The window takes the height of what it shows: a click before it has could land
             // on another button.
             const auto fitted = [&dialog] {
                 return dialog && dialog->isExposed() && dialog->height() == dialog->minimumHeight()
                     && dialog->height() == dialog->maximumHeight();
             };
             if (!program.waitFor(fitted))
                 return false;
             QTest::qWait(500);
             const int height = dialog->height();
             QPointer<QQuickItem> details =
                 ProgramDriver::itemIn(dialog, QStringLiteral("showDetailsButton"));
             const QPointF middle =
                 details ? QPointF(details->width() / 2, details->height() / 2) : QPointF();
             return details && program.waitFor([&] {
                 return details && ProgramDriver::isOnTopAt(details, middle);
             }) && program.clickAt(details, middle)
                 && program.waitFor([&] { return dialog && dialog->height() > height; })
                 && program.waitFor(fitted);
         },
         [&] {
             return program.shownWindow(QStringLiteral("updateDialogWindow"));
         }},
    };
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every screen of Tiralo, one PNG each."));
    parser.addHelpOption();
    const QCommandLineOption localeOption(QStringLiteral("locale"),
                                          QStringLiteral("The interface's locale (default en_US)."),
                                          QStringLiteral("NAME"), QStringLiteral("en_US"));
    const QCommandLineOption outOption(
        QStringLiteral("out"),
        QStringLiteral("Folder for the pictures and index.txt (default: none kept)."),
        QStringLiteral("DIR"));
    parser.addOptions({localeOption, outOption});
    if (!parser.parse(QCoreApplication::arguments())) {
        QTextStream(stderr) << parser.errorText() << '\n';
        return 64;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);

    ProgramDriver::setUpProcess();
    QTemporaryDir temporary;
    const QString folder = parser.isSet(outOption) ? parser.value(outOption) : temporary.path();
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "cannot make " << folder << '\n';
        return 64;
    }

    QStringList index;
    QStringList missed;
    {
        ProgramDriver program;
        program.setLocale(parser.value(localeOption));
        const QList<Screen> all = screens(program);
        for (int i = 0; i < all.size(); ++i) {
            const Screen &screen = all.at(i);
            const QString file = QStringLiteral("%1-%2.png")
                                     .arg(index.size() + 1, 2, 10, QLatin1Char('0'))
                                     .arg(screen.name);
            if (!missed.isEmpty() || !screen.reach()) {
                missed << screen.name;
                continue;
            }
            QQuickWindow *window = screen.window ? screen.window() : program.window();
            if (!window || !program.saveScreenshot(QDir(folder).filePath(file), window)) {
                missed << screen.name;
                continue;
            }
            index << file + QStringLiteral("  ") + screen.description;
        }
    }
    ProgramDriver::tearDownProcess();
    TestEnvironment::tearDown();

    QFile indexFile(QDir(folder).filePath(QStringLiteral("index.txt")));
    if (indexFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        indexFile.write(index.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (!missed.isEmpty()) {
        QTextStream(stderr) << "screens not reached: " << missed.join(QStringLiteral(", ")) << '\n';
        return 1;
    }
    QTextStream(stdout) << index.size() << " screens in " << folder << '\n';
    return 0;
}
