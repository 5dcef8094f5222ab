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
#include "support/TestEnvironment.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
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
    QString window = QString();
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
            QQuickWindow *window =
                screen.window.isEmpty() ? program.window() : program.shownWindow(screen.window);
            if (!window || !program.saveScreenshot(QDir(folder).filePath(file), window)) {
                missed << screen.name;
                continue;
            }
            index << file + QStringLiteral("  ") + screen.description;
        }
    }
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
