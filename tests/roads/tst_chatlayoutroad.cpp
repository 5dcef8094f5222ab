// The chat's lines as the view's size changes under them: a window made larger or smaller keeps
// the lines a person scrolled up to in sight, and the scroll bar that comes beside the lines once
// they fill the view shows from the first frame that has more to see.

#include "ChatViewLooks.h"
#include "support/TestProcess.h"

#include <QRegularExpression>

using namespace ChatViewLooks;

class TestChatLayoutRoad : public QObject
{
    Q_OBJECT
private slots:
    void resizedWindowKeepsTheLinesInView_data();
    void resizedWindowKeepsTheLinesInView();
    void statusLineOfTwoRowsLeavesAScrolledUpViewWhereItWas_data();
    void statusLineOfTwoRowsLeavesAScrolledUpViewWhereItWas();
    void scrollBarFromAFloodsFirstFrameWithMoreToSee();
};

void TestChatLayoutRoad::resizedWindowKeepsTheLinesInView_data()
{
    QTest::addColumn<bool>("scrolledUp");
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QString>("locale");
    const QString english = QStringLiteral("en_US");
    QTest::newRow("scrolled up, larger") << true << QList<QSize>{{800, 600}} << english;
    QTest::newRow("scrolled up, smaller") << true << QList<QSize>{{420, 300}} << english;
    QTest::newRow("scrolled up, larger, smaller, a little larger")
        << true << QList<QSize>{{800, 600}, {420, 300}, {520, 340}} << english;
    QTest::newRow("scrolled up, smaller, larger, in Russian")
        << true << QList<QSize>{{420, 300}, {800, 600}} << QStringLiteral("ru_RU");
    QTest::newRow("at the end, larger, smaller, a little larger")
        << false << QList<QSize>{{800, 600}, {420, 300}, {520, 340}} << english;
}

void TestChatLayoutRoad::resizedWindowKeepsTheLinesInView()
{
    // A few hundred lines of varied length, every ninth three rows high at the start: a window of
    // another width wraps them into other heights, above the view and in it.
    QFETCH(bool, scrolledUp);
    QFETCH(QList<QSize>, sizes);
    QFETCH(QString, locale);
    ProgramDriver program;
    program.setLocale(locale);
    FakeWorldServer &world = program.servers().world();
    world.setSayFlood(300);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QQuickWindow *window = program.window();
    QCOMPARE(window->size(), QSize(490, 331));
    QQuickItem *chatView = program.item(QStringLiteral("chatView"));
    QVERIFY(chatView);
    QVERIFY(program.sendChatLine(QStringLiteral("go")));
    QVERIFY(
        program.waitFor([&] { return program.hasChatLine(FakeWorldServer::floodText(300, 300)); }));
    QVERIFY2(newestLineStaysInView(program, chatView), qPrintable(describeView(chatView)));

    if (scrolledUp) {
        // Up, and then, with a touchpad, to two thirds down a line three rows high: in a wider
        // window that line has fewer rows, and the rows in sight would be those above it.
        turnWheel(chatView, 15);
        const int first = topLine(chatView).first;
        int tall = -1;
        qreal row = 0;
        for (int index = first; isLineInView(chatView, index) || index == first; ++index) {
            const qreal height = lineItem(chatView, index)->height();
            if (row == 0 || height < row)
                row = height;
            if (tall < 0 && index > first && height > 2.5 * row)
                tall = index;
        }
        QVERIFY2(tall > 0, qPrintable(describeView(chatView)));
        QQuickItem *line = lineItem(chatView, tall);
        const qreal lineTop = line->mapToItem(chatView, QPointF()).y();
        scrollByPixels(chatView, -qRound(lineTop + 2 * line->height() / 3));
        QVERIFY2(topLine(chatView).first == tall, qPrintable(describeView(chatView)));
        QVERIFY(!chatView->property("followsEnd").toBool());
    }
    // The line at the top of the view stays there in every frame from the first resize on.
    const QPair<int, qreal> top = topLine(chatView);
    QVERIFY2(top.first >= 0 && (!scrolledUp || top.first < lineCount(chatView) - 20),
             qPrintable(describeView(chatView)));
    const auto describeTop = [&]() -> QString {
        const QPair<int, qreal> now = topLine(chatView);
        return QStringLiteral("line %1 at %2 at the top, now line %3 at %4; ")
                   .arg(QString::number(top.first), QString::number(top.second),
                        QString::number(now.first), QString::number(now.second))
            + describeView(chatView);
    };
    FrameJudge judge(window, [&] {
        if (!scrolledUp)
            return std::optional<QString>();
        return std::optional<QString>(topLine(chatView).first == top.first ? QString()
                                                                           : describeTop());
    });
    for (const QSize &size : sizes) {
        const QSizeF viewSize = chatView->size();
        window->resize(size);
        QVERIFY(program.waitFor([&] { return chatView->size() != viewSize; }));
        const QString what = QStringLiteral("%1x%2: ").arg(size.width()).arg(size.height());
        if (scrolledUp) {
            QVERIFY2(program.waitFor([&] {
                return window->size() == size && topLine(chatView).first == top.first;
            }),
                     qPrintable(what + describeTop()));
            QVERIFY2(!chatView->property("followsEnd").toBool(), qPrintable(what + describeTop()));
        } else {
            QVERIFY2(newestLineStaysInView(program, chatView),
                     qPrintable(what + describeView(chatView)));
        }
    }
    program.screenshot(
        QStringLiteral("chat-resized-")
        + QString::fromLatin1(QTest::currentDataTag())
              .replace(QRegularExpression(QStringLiteral("[^a-zA-Z0-9]+")), QStringLiteral("-")));

    // Lines that come then leave a view scrolled up where it is, and come into one at the end.
    const int before = lineCount(chatView);
    pushBurst(world, 40);
    QVERIFY(program.waitFor([&] { return lineCount(chatView) == before + 40; }));
    if (scrolledUp) {
        QVERIFY(program.waitFor(
            [&] { return chatView->property("shownCount").toInt() == before + 40; }));
        QVERIFY2(topLine(chatView).first == top.first, qPrintable(describeTop()));
    } else {
        QVERIFY2(newestLineStaysInView(program, chatView), qPrintable(describeView(chatView)));
    }
    judge.stop();
    QVERIFY2(judge.faults().isEmpty(), qPrintable(judge.describe()));
    QVERIFY2(!scrolledUp || judge.judged() > 0, qPrintable(judge.describe()));
}

void TestChatLayoutRoad::statusLineOfTwoRowsLeavesAScrolledUpViewWhereItWas_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("unknown");
    QTest::newRow("English") << "en_US"
                             << "Unknown command: ";
    QTest::newRow("Russian") << "ru_RU"
                             << "Неизвестная команда: ";
}

void TestChatLayoutRoad::statusLineOfTwoRowsLeavesAScrolledUpViewWhereItWas()
{
    // A long unknown command puts the status line on two rows and the window grows for it; the
    // next line sent takes it back to one. The bar takes its height from the form before the
    // window has grown, or gives it back before the window has shrunk: neither is the on-screen
    // keyboard, and a view scrolled up keeps its top line in every frame.
    QFETCH(QString, locale);
    QFETCH(QString, unknown);
    ProgramDriver program;
    program.setLocale(locale);
    FakeWorldServer &world = program.servers().world();
    world.setSayFlood(3000);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QQuickWindow *window = program.window();
    QQuickItem *chatView = program.item(QStringLiteral("chatView"));
    QQuickItem *bar = program.item(QStringLiteral("statusBar"));
    QVERIFY(chatView && bar);
    QVERIFY(program.sendChatLine(QStringLiteral("go")));
    QVERIFY(program.waitFor(
        [&] { return program.hasChatLine(FakeWorldServer::floodText(3000, 3000)); }));
    QVERIFY2(newestLineStaysInView(program, chatView), qPrintable(describeView(chatView)));

    turnWheel(chatView, 10);
    QVERIFY(!chatView->property("followsEnd").toBool());
    const QPair<int, qreal> top = topLine(chatView);
    QVERIFY2(top.first >= 0 && top.first < lineCount(chatView) - 20,
             qPrintable(describeView(chatView)));
    const QSize windowSize = window->size();
    const qreal viewHeight = chatView->height();
    const qreal oneRow = bar->height();
    const auto describeTop = [&]() -> QString {
        const QPair<int, qreal> now = topLine(chatView);
        return QStringLiteral("line %1 at %2 at the top, now line %3 at %4; window %5x%6, bar %7; ")
                   .arg(QString::number(top.first), QString::number(top.second),
                        QString::number(now.first), QString::number(now.second),
                        QString::number(window->width()), QString::number(window->height()),
                        QString::number(bar->height()))
            + describeView(chatView);
    };
    const auto keptTop = [&] {
        const QPair<int, qreal> now = topLine(chatView);
        return now.first == top.first && qAbs(now.second - top.second) < 1
            && !chatView->property("followsEnd").toBool();
    };
    FrameJudge judge(window, [&] {
        return std::optional<QString>(topLine(chatView).first == top.first ? QString()
                                                                           : describeTop());
    });

    const QString command = QStringLiteral("/") + QStringLiteral("abcdefghij").repeated(12);
    program.typeHere(command);
    program.key(Qt::Key_Return);
    QVERIFY(program.waitForError(unknown + command));
    QVERIFY2(program.waitFor([&] {
        return bar->height() > oneRow && window->height() > windowSize.height()
            && qAbs(chatView->height() - viewHeight) < 1;
    }),
             qPrintable(describeTop()));
    QVERIFY2(program.waitFor(keptTop), qPrintable(describeTop()));
    program.screenshot(QStringLiteral("chat-status-two-rows-") + locale);

    // The refused line is back in the input: in its place a line that goes.
    program.key(Qt::Key_A, Qt::ControlModifier);
    program.key(Qt::Key_Backspace);
    program.typeHere(QStringLiteral("back"));
    program.key(Qt::Key_Return);
    QVERIFY2(program.waitFor([&] {
        return bar->height() == oneRow && window->size() == windowSize
            && qAbs(chatView->height() - viewHeight) < 1;
    }),
             qPrintable(describeTop()));
    QVERIFY2(program.waitFor(keptTop), qPrintable(describeTop()));
    judge.stop();
    QVERIFY2(judge.judged() > 0 && judge.faults().isEmpty(), qPrintable(judge.describe()));
}

void TestChatLayoutRoad::scrollBarFromAFloodsFirstFrameWithMoreToSee()
{
    // A flood into a chat whose lines fit: from the first frame whose lines reach past the view,
    // every frame shows the bar's handle at full strength, and the lines beside the bar (they
    // would re-wrap narrower, under the reader's eyes, once it came).
    constexpr int flood = 4000;
    ProgramDriver program;
    program.servers().world().setSayFlood(flood);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QQuickItem *chatView = program.item(QStringLiteral("chatView"));
    QQuickItem *bar = program.item(QStringLiteral("chatScrollBar"));
    QVERIFY(chatView && bar);
    auto *list = chatView->property("listView").value<QQuickItem *>();
    QVERIFY(list);
    QVERIFY(program.waitFor([&] {
        return program.hasChatLine(QStringLiteral("Joined Channel: [5. LookingForGroup]"));
    }));
    // The bar, shown a moment as the form came in, has faded out.
    auto *handle = bar->property("contentItem").value<QQuickItem *>();
    QVERIFY(handle);
    QVERIFY(program.waitFor([&] { return !barShows(bar) && handle->opacity() == 0; }));

    FrameJudge judge(program.window(), [chatView, list, bar, handle] {
        const qreal content = list->property("contentHeight").toReal();
        if (content <= list->height())
            return std::optional<QString>();
        QStringList faults;
        if (!bar->isVisible() || !handle->isVisible() || handle->opacity() < 1) {
            faults << QStringLiteral("bar %1, handle's opacity %2")
                          .arg(bar->isVisible() ? QStringLiteral("visible")
                                                : QStringLiteral("hidden"))
                          .arg(handle->opacity());
        }
        const qreal barLeft = bar->mapToItem(list, QPointF()).x();
        const int top = topLine(chatView).first;
        QQuickItem *line = top >= 0 ? lineItem(chatView, top) : nullptr;
        const qreal lineRight =
            line ? line->mapRectToItem(list, QRectF(0, 0, line->width(), 0)).right() : 0;
        if (line && lineRight > barLeft + 0.5)
            faults << QStringLiteral("line to %1, bar from %2").arg(lineRight).arg(barLeft);
        if (faults.isEmpty())
            return std::optional<QString>(QString());
        return std::optional<QString>(QStringLiteral("%1 lines, %2 px in a view of %3 px: ")
                                          .arg(lineCount(chatView))
                                          .arg(content)
                                          .arg(list->height())
                                      + faults.join(QStringLiteral(", ")));
    });
    QVERIFY(program.sendChatLine(QStringLiteral("go")));
    const bool ended = program.waitFor(
        [&] { return program.hasChatLine(FakeWorldServer::floodText(flood, flood)); }, 120000);
    QVERIFY2(ended, qPrintable(describeView(chatView)));
    // The list can take the whole flood before a slow render thread draws a frame of it: frames
    // are asked for until the flood has been judged in enough of them.
    const auto judgedEnough = [&] {
        program.window()->update();
        return judge.judged() >= 10;
    };
    QVERIFY2(program.waitFor(judgedEnough), qPrintable(judge.describe()));
    judge.stop();
    QVERIFY2(judge.faults().isEmpty(), qPrintable(judge.describe()));
}

TIRALO_PROGRAM_TEST_MAIN(TestChatLayoutRoad)
#include "tst_chatlayoutroad.moc"
