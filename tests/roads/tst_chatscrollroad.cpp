// The chat's lines as a person sees them in the window: the newest line stays in sight while the
// window changes its size, a burst of lines that wrap ends with the last of them in sight, and a
// view the user has scrolled up stays where they left it until they scroll back to the end.

#include "ChatViewLooks.h"
#include "support/TestProcess.h"

using namespace ChatViewLooks;

class TestChatScrollRoad : public QObject
{
    Q_OBJECT
private slots:
    void newestLineStaysInViewAsTheWindowChanges_data();
    void newestLineStaysInViewAsTheWindowChanges();
    void burstsOfWrappedLinesEndInView_data();
    void burstsOfWrappedLinesEndInView();
    void scrolledUpViewStaysUntilTheUserReturns_data();
    void scrolledUpViewStaysUntilTheUserReturns();
    void floodIsDrawnFrameByFrame();
    void floodPastTheBoundShowsTheNewestLinesInEveryFrame();
    void scrollBarOnlyWithMoreToSee();
};

void TestChatScrollRoad::newestLineStaysInViewAsTheWindowChanges_data()
{
    QTest::addColumn<QList<int>>("heights");
    QTest::newRow("shorter") << QList<int>{260};
    QTest::newRow("taller, then shorter than before") << QList<int>{420, 260};
    QTest::newRow("shorter twice") << QList<int>{300, 260};
}

void TestChatScrollRoad::newestLineStaysInViewAsTheWindowChanges()
{
    QFETCH(QList<int>, heights);
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QQuickWindow *window = program.window();
    QCOMPARE(window->size(), QSize(490, 331));
    QQuickItem *chatView = program.item(QStringLiteral("chatView"));
    QVERIFY(chatView);

    // More lines than the view holds.
    for (int i = 0; i < 30; ++i)
        QVERIFY(program.sendChatLine(QStringLiteral("line ") + QString::number(i)));
    QVERIFY(program.waitFor([&] { return program.hasChatLine(QStringLiteral("line 29")); }));
    QVERIFY2(newestLineStaysInView(program, chatView), qPrintable(describeView(chatView)));

    for (const int height : heights) {
        const qreal viewHeight = chatView->height();
        window->resize(490, height);
        QVERIFY(program.waitFor([&] { return chatView->height() != viewHeight; }));
        QVERIFY2(
            newestLineStaysInView(program, chatView),
            qPrintable(QString::number(height) + QStringLiteral(": ") + describeView(chatView)));
    }
    program.screenshot(QStringLiteral("chat-shorter"));

    // What the user then sends comes into view.
    QVERIFY(program.sendChatLine(QStringLiteral("after the resize")));
    QVERIFY(program.waitFor([&] {
        return program.hasChatLine(QStringLiteral("after the resize"), 1, QStringLiteral("Echo"));
    }));
    QVERIFY2(newestLineStaysInView(program, chatView), qPrintable(describeView(chatView)));
}

void TestChatScrollRoad::burstsOfWrappedLinesEndInView_data()
{
    QTest::addColumn<int>("burst");
    QTest::newRow("ends in a short line") << 130;
    // Every ninth line is three rows high, the last of these bursts too.
    QTest::newRow("ends in a wrapped line") << 135;
    QTest::newRow("ends in a wrapped line, longer") << 144;
    QTest::newRow("ends in a wrapped line, a view and a half") << 27;
}

void TestChatScrollRoad::burstsOfWrappedLinesEndInView()
{
    // Bursts taller than the view, every ninth line three rows high: the view's first guess of
    // their heights falls short. The first follows the first say, the others come unasked.
    QFETCH(int, burst);
    ProgramDriver program;
    FakeWorldServer &world = program.servers().world();
    world.setSayFlood(burst);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QQuickItem *chatView = program.item(QStringLiteral("chatView"));
    QVERIFY(chatView);
    QVERIFY(program.waitFor([&] {
        return program.hasChatLine(QStringLiteral("Joined Channel: [5. LookingForGroup]"));
    }));

    const QString last = FakeWorldServer::floodText(burst, burst);
    for (int round = 1; round <= 5; ++round) {
        // The echo of the say comes first.
        const int before = lineCount(chatView) + (round == 1 ? 1 : 0);
        if (round == 1) {
            QVERIFY(program.sendChatLine(QStringLiteral("go")));
        } else {
            pushBurst(world, burst);
        }
        QVERIFY(program.waitFor([&] { return lineCount(chatView) >= before + burst; }));
        QCOMPARE(program.chatLines().last().text, last);
        QVERIFY2(newestLineStaysInView(program, chatView),
                 qPrintable(QStringLiteral("burst %1: ").arg(round) + describeView(chatView)));
    }
    program.screenshot(QStringLiteral("chat-bursts-") + QString::number(burst));
}

void TestChatScrollRoad::scrolledUpViewStaysUntilTheUserReturns_data()
{
    QTest::addColumn<bool>("byScrollBar");
    QTest::newRow("wheel") << false;
    QTest::newRow("scroll bar") << true;
}

void TestChatScrollRoad::scrolledUpViewStaysUntilTheUserReturns()
{
    QFETCH(bool, byScrollBar);
    ProgramDriver program;
    FakeWorldServer &world = program.servers().world();
    world.setSayFlood(60);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QQuickItem *chatView = program.item(QStringLiteral("chatView"));
    QVERIFY(chatView);
    QVERIFY(program.sendChatLine(QStringLiteral("go")));
    QVERIFY(
        program.waitFor([&] { return program.hasChatLine(FakeWorldServer::floodText(60, 60)); }));
    QVERIFY2(newestLineStaysInView(program, chatView), qPrintable(describeView(chatView)));

    if (byScrollBar) {
        // Its handle dragged up a little.
        QQuickItem *bar = program.item(QStringLiteral("chatScrollBar"));
        QVERIFY(bar && bar->isVisible());
        auto *handle = bar->property("contentItem").value<QQuickItem *>();
        QVERIFY(handle);
        const QPoint grip =
            handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QQuickWindow *window = program.window();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grip);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(window, grip - QPoint(0, 10 * step), 20);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, grip - QPoint(0, 60), 20);
    } else {
        turnWheel(chatView, 3);
    }
    QTest::qWait(500);
    const QPair<int, qreal> away = topLine(chatView);
    QVERIFY2(!isLineInView(chatView, lineCount(chatView) - 1), qPrintable(describeView(chatView)));

    // New lines leave the view where the user has put it.
    const int before = lineCount(chatView);
    pushBurst(world, 40);
    QVERIFY(program.waitFor([&] { return lineCount(chatView) == before + 40; }));
    QTest::qWait(500);
    const QPair<int, qreal> now = topLine(chatView);
    QVERIFY2(now.first == away.first && qAbs(now.second - away.second) < 1,
             qPrintable(QStringLiteral("line %1 at %2, now line %3 at %4; ")
                            .arg(QString::number(away.first), QString::number(away.second),
                                 QString::number(now.first), QString::number(now.second))
                        + describeView(chatView)));

    // Back at the end, the view follows again.
    turnWheel(chatView, -100);
    QVERIFY2(newestLineStaysInView(program, chatView), qPrintable(describeView(chatView)));
    pushBurst(world, 40);
    QVERIFY(program.waitFor([&] { return lineCount(chatView) == before + 80; }));
    QVERIFY2(newestLineStaysInView(program, chatView), qPrintable(describeView(chatView)));
}

void TestChatScrollRoad::floodIsDrawnFrameByFrame()
{
    // Lines come far faster than a line could fade in: each frame the window draws during the
    // flood shows the lines in view, not their faint start.
    constexpr int flood = 20000;
    ProgramDriver program;
    program.servers().world().setSayFlood(flood);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QQuickItem *chatView = program.item(QStringLiteral("chatView"));
    QVERIFY(chatView);
    QVERIFY(program.sendChatLine(QStringLiteral("go")));
    QVERIFY(program.waitFor([&] { return lineCount(chatView) > 500; }));

    // Frames that show no whole line (the view between two positions) say nothing of the fade.
    QStringList frames;
    int shown = 0;
    int drawn = 0;
    const int firstCount = lineCount(chatView);
    QQuickWindow *window = program.window();
    // The render thread announces each frame, queued here: a context of this scope's own drops
    // what is still on its way when the test is done with it.
    {
        QObject context;
        connect(window, &QQuickWindow::frameSwapped, &context, [&] {
            int inView = 0;
            int opaque = 0;
            for (int index = topLine(chatView).first; index >= 0 && index < lineCount(chatView);
                 ++index) {
                QQuickItem *line = lineItem(chatView, index);
                if (!line)
                    break;
                const QRectF rect =
                    line->mapRectToItem(chatView, QRectF(0, 0, line->width(), line->height()));
                if (rect.top() >= chatView->height())
                    break;
                // Wholly: the next line may peek in at the bottom before its turn.
                if (!isLineInView(chatView, index))
                    continue;
                ++inView;
                if (line->opacity() >= 1)
                    ++opaque;
            }
            frames << QStringLiteral("%1 of %2").arg(opaque).arg(inView);
            if (inView == 0)
                return;
            ++shown;
            if (opaque == inView)
                ++drawn;
        });
        QVERIFY(program.waitFor([&] { return shown >= 25; }));
    }
    // Still in the flood all along.
    QVERIFY2(lineCount(chatView) > firstCount
                 && !program.hasChatLine(FakeWorldServer::floodText(flood, flood)),
             qPrintable(describeView(chatView)));
    QVERIFY2(drawn == shown,
             qPrintable(QStringLiteral("lines fully drawn in view, by frame: ")
                        + frames.join(QStringLiteral(", "))));
    program.screenshot(QStringLiteral("chat-flood"));
}

void TestChatScrollRoad::floodPastTheBoundShowsTheNewestLinesInEveryFrame()
{
    // As fast as the program takes them, far more lines than the chat keeps: while the oldest go,
    // every frame still shows the newest lines, never an empty view.
    constexpr int flood = 40000;
    ProgramDriver program;
    program.servers().world().setSayFlood(flood, false);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheChat());
    QQuickItem *chatView = program.item(QStringLiteral("chatView"));
    QVERIFY(chatView);
    auto *list = chatView->property("listView").value<QQuickItem *>();
    QVERIFY(list);
    const int maxLines = chatView->property("maxLines").toInt();
    QVERIFY(program.sendChatLine(QStringLiteral("go")));
    QVERIFY(program.waitFor([&] { return lineCount(chatView) > maxLines / 2; }));

    bool bounded = false;
    FrameJudge judge(program.window(), [chatView, list, maxLines, bounded]() mutable {
        const int count = lineCount(chatView);
        // Judged from when the bound first drops lines.
        bounded = bounded || count >= maxLines;
        if (!bounded)
            return std::optional<QString>();
        int first = -1;
        int last = -1;
        for (int index = topLine(chatView).first; index >= 0 && index < count; ++index) {
            QQuickItem *line = lineItem(chatView, index);
            if (!line || line->mapToItem(chatView, QPointF()).y() >= chatView->height()) {
                break;
            }
            if (!isLineInView(chatView, index))
                continue;
            if (first < 0)
                first = index;
            last = index;
        }
        // The newest of the lines the list holds, wholly in sight at the bottom.
        if (first >= 0 && last == count - 1)
            return std::optional<QString>(QString());
        return std::optional<QString>(
            QStringLiteral("lines %1..%2 of %3 in view").arg(first).arg(last).arg(count)
            + QStringLiteral(" (contentY %1, originY %2, contentHeight %3)")
                  .arg(list->property("contentY").toReal())
                  .arg(list->property("originY").toReal())
                  .arg(list->property("contentHeight").toReal()));
    });
    const bool ended = program.waitFor(
        [&] { return program.hasChatLine(FakeWorldServer::floodText(flood, flood)); }, 120000);
    judge.stop();
    QVERIFY2(ended, qPrintable(describeView(chatView)));
    QVERIFY2(judge.judged() >= 10, qPrintable(judge.describe()));
    QVERIFY2(judge.faults().isEmpty(), qPrintable(judge.describe()));
}

void TestChatScrollRoad::scrollBarOnlyWithMoreToSee()
{
    // A chat shorter than its view: no frame from its first on shows a scroll bar or its track.
    ProgramDriver program;
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.toTheRealmList());
    QVERIFY(program.click(QStringLiteral("realm0")));
    QVERIFY(program.waitForForm(QStringLiteral("FormCharList")));
    // The judge goes before the program.
    FrameJudge judge(program.window(), [&program] {
        QQuickItem *chatView = program.item(QStringLiteral("chatView"));
        QQuickItem *bar = program.item(QStringLiteral("chatScrollBar"));
        auto *list = chatView ? chatView->property("listView").value<QQuickItem *>() : nullptr;
        if (!bar || !list)
            return std::optional<QString>();
        const qreal content = list->property("contentHeight").toReal();
        if (content > list->height() || !barShows(bar))
            return std::optional<QString>(QString());
        return std::optional<QString>(QStringLiteral("%1 lines, %2 px in a view of %3 px")
                                          .arg(lineCount(chatView))
                                          .arg(content)
                                          .arg(list->height()));
    });
    QVERIFY(program.click(QStringLiteral("character0")));
    QVERIFY(program.waitForForm(QStringLiteral("FormChat")));
    QQuickItem *bar = program.item(QStringLiteral("chatScrollBar"));
    QVERIFY(bar);
    // The zone's channels are the last lines to come by themselves; then whatever the bar had
    // started to show has gone.
    QVERIFY(program.waitFor([&] {
        return program.hasChatLine(QStringLiteral("Joined Channel: [5. LookingForGroup]"));
    }));
    QVERIFY(program.waitFor([&] { return !barShows(bar); }));
    judge.stop();
    QVERIFY2(judge.judged() > 0 && judge.faults().isEmpty(), qPrintable(judge.describe()));

    // Once there is more to see, the bar stands beside the lines.
    for (int i = 0; i < 30; ++i)
        QVERIFY(program.sendChatLine(QStringLiteral("line ") + QString::number(i)));
    QVERIFY(program.waitFor([&] { return program.hasChatLine(QStringLiteral("line 29")); }));
    QVERIFY(program.waitFor([&] { return barShows(bar); }));
}

TIRALO_PROGRAM_TEST_MAIN(TestChatScrollRoad)
#include "tst_chatscrollroad.moc"
