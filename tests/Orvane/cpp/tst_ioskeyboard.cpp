/*
 * Drives IOSKeyboard from outside by checking its three properties before any notification, then
 * feeding onKeyboardChanged an end frame, an animation time in seconds, the screen and an optional
 * focus window, and reading back rectangle, duration and visibility along with the order of change
 * signals a SignalLog recorded. Each notification is sent twice so that a repeated identical call
 * must emit nothing. A second table calls setKeyboardRect directly to pin how small a difference
 * still counts as a new rectangle.
 */
#include "IOSKeyboard.h"
#include "support/SignalOrder.h"
#include "support/TestProcess.h"

#include <QWindow>

// The keyboard object: its values as the interface first sees them, and what one keyboard
// notification does, fed with synthetic frames as the phone's listener would.
class TestIOSKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initialValues();
    void notification_data();
    void notification();
    void fuzzyRectangle_data();
    void fuzzyRectangle();
};

namespace {

// Window passes a created window, WindowWithoutSurface the same window left uncreated, and None a
// null pointer.
enum class Focus { None, Window, WindowWithoutSurface };

// The keyboard's change signals, in the order they came.
class SignalLog : public SignalOrder
{
public:
    // Each watched signal is appended to seen by name when emitted, so the expected lists in
    // notification_data fix the emission order: duration, then rectangle, then visibility.
    explicit SignalLog(IOSKeyboard *keyboard)
    {
        watch(keyboard, &IOSKeyboard::animationDurationChanged);
        watch(keyboard, &IOSKeyboard::keyboardRectChanged);
        watch(keyboard, &IOSKeyboard::keyboardVisibleChanged);
    }
};

// Keyboard end frames in the tables are in this screen's coordinates; a frame at y 704 with height
// 432 ends exactly at the bottom edge 1136.
const QRectF Screen(0, 0, 640, 1136);

} // namespace

Q_DECLARE_METATYPE(Focus)

void TestIOSKeyboard::initialValues()
{
    IOSKeyboard keyboard;
    QCOMPARE(keyboard.property("keyboardRect").toRectF(), QRectF(0, 0, 0, 0));
    // 250 ms is the starting duration, so a 0.25 s notification produces no
    // animationDurationChanged.
    QCOMPARE(keyboard.property("animationDuration").toDouble(), 250.0);
    QCOMPARE(keyboard.property("keyboardVisible").toBool(), false);
}

void TestIOSKeyboard::notification_data()
{
    QTest::addColumn<QRectF>("endFrame");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QStringList>("signalsSeen");

    // Rectangles are mapped into the focus window's coordinates: the shown frame minus the window
    // origin (10, 20) gives (-10, 684).
    const QRectF shown(0, 704, 640, 432);
    const QRectF hidden(0, 1136, 640, 432);
    // The focused window sits at (10, 20) on the screen.
    QTest::newRow("shown, 0.25 s")
        << shown << 0.25 << Focus::Window << QRectF(-10, 684, 640, 432) << 250.0 << true
        << QStringList{QStringLiteral("keyboardRectChanged"),
                       QStringLiteral("keyboardVisibleChanged")};
    QTest::newRow("shown, 0.3 s") << shown << 0.3 << Focus::Window << QRectF(-10, 684, 640, 432)
                                  << 300.0 << true
                                  << QStringList{QStringLiteral("animationDurationChanged"),
                                                 QStringLiteral("keyboardRectChanged"),
                                                 QStringLiteral("keyboardVisibleChanged")};
    // This frame lies wholly below the screen, so visibility stays false and only the mapped
    // rectangle changes.
    QTest::newRow("hidden below the screen")
        << hidden << 0.25 << Focus::Window << QRectF(-10, 1116, 640, 432) << 250.0 << false
        << QStringList{QStringLiteral("keyboardRectChanged")};
    // With no window to map into, the rectangle keeps its zero start while duration and visibility
    // still update.
    QTest::newRow("no focus window")
        << shown << 0.3 << Focus::None << QRectF(0, 0, 0, 0) << 300.0 << true
        << QStringList{QStringLiteral("animationDurationChanged"),
                       QStringLiteral("keyboardVisibleChanged")};
    QTest::newRow("focus window without a surface")
        << shown << 0.25 << Focus::WindowWithoutSurface << QRectF(0, 0, 0, 0) << 250.0 << true
        << QStringList{QStringLiteral("keyboardVisibleChanged")};
    QTest::newRow("empty end frame") << QRectF(0, 704, 640, 0) << 0.25 << Focus::Window
                                     << QRectF(0, 0, 0, 0) << 250.0 << false << QStringList();
    QTest::newRow("no animation") << shown << 0.0 << Focus::Window << QRectF(-10, 684, 640, 432)
                                  << 0.0 << true
                                  << QStringList{QStringLiteral("animationDurationChanged"),
                                                 QStringLiteral("keyboardRectChanged"),
                                                 QStringLiteral("keyboardVisibleChanged")};
}

void TestIOSKeyboard::notification()
{
    QFETCH(QRectF, endFrame);
    QFETCH(double, seconds);
    QFETCH(Focus, focus);
    QFETCH(QRectF, rect);
    QFETCH(double, duration);
    QFETCH(bool, visible);
    QFETCH(QStringList, signalsSeen);

    QWindow window;
    window.setGeometry(10, 20, 320, 480);
    // Only Focus::Window gets a platform window from create(); WindowWithoutSurface keeps the
    // uncreated window as focus.
    if (focus == Focus::Window)
        window.create();
    QWindow *focusWindow = focus == Focus::None ? nullptr : &window;

    IOSKeyboard keyboard;
    SignalLog log(&keyboard);
    // Will show, then did show (or hide): the second one changes nothing.
    keyboard.onKeyboardChanged(endFrame, seconds, Screen, focusWindow);
    // The repeated call must add no signals, so each property emits only when its value actually
    // differs.
    keyboard.onKeyboardChanged(endFrame, seconds, Screen, focusWindow);
    QCOMPARE(log.seen, signalsSeen);
    QCOMPARE(keyboard.property("keyboardRect").toRectF(), rect);
    QCOMPARE(keyboard.property("animationDuration").toDouble(), duration);
    QCOMPARE(keyboard.property("keyboardVisible").toBool(), visible);
}

void TestIOSKeyboard::fuzzyRectangle_data()
{
    QTest::addColumn<QRectF>("first");
    QTest::addColumn<QRectF>("second");
    QTest::addColumn<bool>("changed");

    const QRectF frame(12.5, 684, 640, 432);
    QTest::newRow("same") << frame << frame << false;
    // The rows require a tolerance relative to size: 1e-13 on values from 12.5 to 684 counts as
    // equal, 1e-9 on the height 432 does not, and at an x of 0 any difference counts.
    QTest::newRow("1e-13 everywhere")
        << frame << frame.adjusted(1e-13, 1e-13, 2e-13, 2e-13) << false;
    QTest::newRow("1e-9 in the height") << frame << frame.adjusted(0, 0, 0, 1e-9) << true;
    // Nothing is near 0 under a relative comparison.
    QTest::newRow("1e-13 away from 0")
        << QRectF(0, 684, 640, 432) << QRectF(1e-13, 684, 640, 432) << true;
}

void TestIOSKeyboard::fuzzyRectangle()
{
    QFETCH(QRectF, first);
    QFETCH(QRectF, second);
    QFETCH(bool, changed);

    IOSKeyboard keyboard;
    keyboard.setKeyboardRect(first.x(), first.y(), first.width(), first.height());
    // Attached after the first call, so the log holds only what the second call emits.
    SignalLog log(&keyboard);
    keyboard.setKeyboardRect(second.x(), second.y(), second.width(), second.height());
    QCOMPARE(log.seen,
             changed ? QStringList{QStringLiteral("keyboardRectChanged")} : QStringList());
    // When the difference is ignored, the stored rectangle keeps the first values rather than
    // taking the second.
    QCOMPARE(keyboard.keyboardRect(), changed ? second : first);
}

TIRALO_GUI_TEST_MAIN(TestIOSKeyboard)
#include "tst_ioskeyboard.moc"
