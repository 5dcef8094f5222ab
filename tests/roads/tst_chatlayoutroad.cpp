// The chat's lines as the view's size changes under them: a window made larger or smaller keeps
// the lines a person scrolled up to in sight.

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

TIRALO_PROGRAM_TEST_MAIN(TestChatLayoutRoad)
#include "tst_chatlayoutroad.moc"
