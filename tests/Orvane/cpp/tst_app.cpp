/*
 * Checks the App screen service by building it over a FakeScreen whose figures each case sets.
 * Each case reads the results both as C++ members and as the properties QML sees, and SignalLog
 * records the change signals in arrival order. Most cases build a fresh App with its own
 * FakeScreen, while primaryScreen compares the App::instance() singleton with the offscreen
 * platform's real primary screen. withoutScreens reruns this executable as a child, where runChild
 * builds a plain QCoreApplication and prints every figure on one line.
 * supportedInterfaceOrientations is process-wide state, so initTestCase reads it before
 * allowedOrientations sets it.
 */
#include "App.h"
#include "InterfaceOrientations.h"
#include "ScreenSource.h"
#include "support/LogSpy.h"
#include "support/SignalOrder.h"
#include "support/TestProcess.h"

#include <QScreen>

#include <cmath>
#include <limits>

// The screen service over a stand-in screen of known figures, over the real primary screen of
// the offscreen platform, and in a console program without screens.
class TestApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTo_data();
    void roundTo();
    void densities_data();
    void densities();
    void sizeClasses_data();
    void sizeClasses();
    void orientationChanges_data();
    void orientationChanges();
    void allowedOrientations_data();
    void allowedOrientations();
    void availableGeometry();
    void primaryScreen();
    void withoutScreens();
};

namespace {

// Environment variable name that withoutScreens passes to TestProcess::runChild, with the value 1,
// to start the child run of this executable.
constexpr char ChildVariable[] = "TIRALO_APP_CHILD";

// ScreenSource whose reported figures are all public fields, so each case sets exactly the numbers
// App reads. The defaults describe a 640 by 1136 portrait screen at 163 dpi.
class FakeScreen : public ScreenSource
{
public:
    double physical = 163;
    double physicalX = 163;
    double physicalY = 163;
    double logical = 72;
    QSize screenSize{640, 1136};
    // Starts 20 pixels below the top of the full size, so availableGeometry can be told apart from
    // size.
    QRect available{0, 20, 640, 1116};
    Qt::ScreenOrientation primary = Qt::PortraitOrientation;

    double physicalDotsPerInch() const override { return physical; }
    double physicalDotsPerInchX() const override { return physicalX; }
    double physicalDotsPerInchY() const override { return physicalY; }
    double logicalDotsPerInch() const override { return logical; }
    QSize size() const override { return screenSize; }
    QRect availableGeometry() const override { return available; }
    Qt::ScreenOrientation primaryOrientation() const override { return primary; }

    // Stores the new orientation before emitting, so anything that reads primaryOrientation()
    // while handling the signal already sees the new value.
    void turn(Qt::ScreenOrientation orientation)
    {
        primary = orientation;
        emit primaryOrientationChanged(orientation);
    }
};

// The service's change signals, in the order they came.
class SignalLog : public SignalOrder
{
public:
    // Watches four signals on one App. The seen list holds their names in arrival order, and
    // orientationChanges compares it as a whole list.
    explicit SignalLog(App *app)
    {
        watch(app, &App::orientationChanged);
        watch(app, &App::isPortraitChanged);
        watch(app, &App::isLandscapeChanged);
        watch(app, &App::availableGeometryChanged);
    }
};

// Runs in the child, which has no screens. It asks for landscape before reading, so orientation=0
// in the output shows the request changes nothing without a screen. Each figure is printed with %g
// so that zero reads as 0.
int runChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    App *service = App::instance();
    service->setOrientation(Qt::LandscapeOrientation);
    const QRect geometry = service->availableGeometry();
    std::printf("dp=%g sp=%g dpi=%g diag=%g geometry=%d,%d,%d,%d orientation=%d portrait=%d "
                "landscape=%d tablet=%d small=%d model=%s\n",
                service->screenMetrics.dp, service->screenMetrics.sp,
                service->screenMetrics.physicalDpi, service->phisicalInchesDiag(), geometry.x(),
                geometry.y(), geometry.width(), geometry.height(), int(service->orientation()),
                int(service->isPortrait()), int(service->isLandscape()), int(service->isTablet()),
                int(service->isSmallDevice()), qPrintable(service->deviceModel));
    return 0;
}

} // namespace

// Runs before every other case, so it sees the value before any case has set it.
void TestApp::initTestCase()
{
    // Nothing is allowed before the first form asks.
    QCOMPARE(supportedInterfaceOrientations(), 0u);
}

// The expected values fit rounding halves toward positive infinity at the given number of
// decimals. With 0 decimals, -2.5 gives -2.0, not -3.0. With 2 decimals, 326/113 (about 2.885)
// gives 2.88.
void TestApp::roundTo_data()
{
    QTest::addColumn<uint>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("density ratio") << 2u << 326.0 / 113 << 2.88;
    QTest::newRow("just above one") << 2u << 1.004 << 1.0;
    QTest::newRow("half rounds up") << 1u << 0.25 << 0.3;
    QTest::newRow("no decimals") << 0u << 2.5 << 3.0;
    QTest::newRow("negative half rounds up") << 0u << -2.5 << -2.0;
    QTest::newRow("negative") << 2u << -1.006 << -1.01;
    QTest::newRow("zero") << 2u << 0.0 << 0.0;
    QTest::newRow("three decimals") << 3u << 0.0005 << 0.001;
}

void TestApp::roundTo()
{
    QFETCH(uint, decimals);
    QFETCH(double, value);
    QFETCH(double, expected);
    // The leading :: picks the free function, not this slot of the same name.
    QCOMPARE(::roundTo(decimals, value), expected);
}

// The expected figures fit dp = roundTo(2, dpi / 113) and sp = roundTo(2, dpi / logical), held at
// no less than 1. For example, 326 and 72 give 2.88 and 4.53, while 100 and 120 give 0.88 and
// 0.83, raised to 1.0. A physical density of 0, below 0 or NaN is replaced by the logical 96,
// giving 0.85 and 1.0. With both densities at 0, every figure stays 0, sp included.
void TestApp::densities_data()
{
    QTest::addColumn<double>("physical");
    QTest::addColumn<double>("logical");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("dp");
    QTest::addColumn<double>("sp");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("326 dpi") << 326.0 << 72.0 << 326.0 << 2.88 << 4.53;
    QTest::newRow("100 dpi") << 100.0 << 96.0 << 100.0 << 0.88 << 1.04;
    QTest::newRow("below the logical density") << 100.0 << 120.0 << 100.0 << 0.88 << 1.0;
    // Desktop screens that report no physical size: their logical density stands in.
    QTest::newRow("0 dpi") << 0.0 << 96.0 << 96.0 << 0.85 << 1.0;
    QTest::newRow("not a number") << nan << 96.0 << 96.0 << 0.85 << 1.0;
    QTest::newRow("negative") << -1.0 << 96.0 << 96.0 << 0.85 << 1.0;
    QTest::newRow("nothing at all") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestApp::densities()
{
    QFETCH(double, physical);
    QFETCH(double, logical);
    QFETCH(double, dpi);
    QFETCH(double, dp);
    QFETCH(double, sp);

    auto *screen = new FakeScreen;
    // All three physical densities get the same value, so the X and Y checks share the expected
    // dpi.
    screen->physical = screen->physicalX = screen->physicalY = physical;
    screen->logical = logical;
    const App app(screen);
    QCOMPARE(app.screenMetrics.referenceDpi, 113u);
    QCOMPARE(app.screenMetrics.physicalDpi, dpi);
    QCOMPARE(app.screenMetrics.physicalDpiX, dpi);
    QCOMPARE(app.screenMetrics.physicalDpiY, dpi);
    QCOMPARE(app.screenMetrics.dp, dp);
    QCOMPARE(app.screenMetrics.sp, sp);
    // Only finiteness is checked, because the 0 and NaN rows feed divisions whose raw results need
    // not be finite.
    QVERIFY(std::isfinite(app.property("phisicalInchesDiag").toDouble()));
    // deviceModel is expected to be the CPU architecture, whatever the screen reports.
    QCOMPARE(app.deviceModel, QSysInfo::currentCpuArchitecture());
}

// The diagonal is the hypotenuse of width over dpiX and height over dpiY. For example, 300/100 = 3
// and 400/200 = 2 give sqrt(13), about 3.61. The rows put the small-device bound between 3.89 and
// 3.9 inches. They put the tablet bound above the phone row's roughly 4.0 inches and no higher
// than 6.8.
void TestApp::sizeClasses_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("dpiX");
    QTest::addColumn<double>("dpiY");
    QTest::addColumn<double>("diagonal");
    QTest::addColumn<bool>("tablet");
    QTest::addColumn<bool>("small");

    // One side of 0 keeps the diagonal exactly the other side over the density.
    QTest::newRow("6.8 inches") << QSize(0, 680) << 100.0 << 100.0 << 6.8 << true << false;
    QTest::newRow("3.9 inches") << QSize(390, 0) << 100.0 << 100.0 << 3.9 << false << false;
    QTest::newRow("3.89 inches") << QSize(0, 389) << 100.0 << 100.0 << 3.89 << false << true;
    QTest::newRow("phone") << QSize(640, 1136) << 326.0 << 326.0
                           << std::sqrt(640.0 * 640 + 1136.0 * 1136) / 326 << false << false;
    QTest::newRow("a density per axis")
        << QSize(300, 400) << 100.0 << 200.0 << std::sqrt(13.0) << false << true;
    QTest::newRow("desktop") << QSize(1920, 1080) << 96.0 << 96.0
                             << std::sqrt(20.0 * 20 + 11.25 * 11.25) << true << false;
    // With both per-axis densities at 0, the expected diagonal is the one at 96 dpi, the figure
    // set below as both the physical and the logical density.
    QTest::newRow("desktop without a physical size")
        << QSize(1920, 1080) << 0.0 << 0.0 << std::sqrt(20.0 * 20 + 11.25 * 11.25) << true << false;
    QTest::newRow("0 inches") << QSize(0, 0) << 100.0 << 100.0 << 0.0 << false << true;
}

void TestApp::sizeClasses()
{
    QFETCH(QSize, size);
    QFETCH(double, dpiX);
    QFETCH(double, dpiY);
    QFETCH(double, diagonal);
    QFETCH(bool, tablet);
    QFETCH(bool, small);

    auto *screen = new FakeScreen;
    screen->screenSize = size;
    // Physical and logical are both fixed at 96, so a fallback from a zero per-axis density yields
    // the desktop row's 96.
    screen->physical = 96;
    screen->logical = 96;
    screen->physicalX = dpiX;
    screen->physicalY = dpiY;
    const App app(screen);
    // Created before the property reads, so it records the messages they log.
    LogSpy spy;
    // As QML reads them.
    QCOMPARE(app.property("phisicalInchesDiag").toDouble(), diagonal);
    QCOMPARE(app.property("isTablet").toBool(), tablet);
    QCOMPARE(app.property("isSmallDevice").toBool(), small);
    // An unknown size is reported at every read.
    const QString line = QStringLiteral("Appication phisical size (inches) not determined!");
    // One message per property read is expected for the zero size, so isTablet and isSmallDevice
    // log as well as phisicalInchesDiag.
    QCOMPARE(spy.count(QStringLiteral("default"), line, QtCriticalMsg), diagonal == 0 ? 3 : 0);
    if (diagonal == 0)
        QCOMPARE(spy.entries().first().function, QStringLiteral("phisicalInchesDiag"));
}

// isPortraitChanged and isLandscapeChanged are expected only when the turn crosses between
// portrait and landscape, and always after orientationChanged. A turn to the same orientation
// emits nothing.
void TestApp::orientationChanges_data()
{
    QTest::addColumn<Qt::ScreenOrientation>("from");
    QTest::addColumn<Qt::ScreenOrientation>("to");
    QTest::addColumn<QStringList>("signalsSeen");
    QTest::addColumn<bool>("portrait");

    const QStringList orientationOnly{QStringLiteral("orientationChanged")};
    const QStringList classChange{QStringLiteral("orientationChanged"),
                                  QStringLiteral("isPortraitChanged"),
                                  QStringLiteral("isLandscapeChanged")};
    QTest::newRow("portrait to upside down")
        << Qt::PortraitOrientation << Qt::InvertedPortraitOrientation << orientationOnly << true;
    QTest::newRow("portrait to landscape")
        << Qt::PortraitOrientation << Qt::LandscapeOrientation << classChange << false;
    QTest::newRow("landscape to portrait")
        << Qt::LandscapeOrientation << Qt::PortraitOrientation << classChange << true;
    QTest::newRow("landscape to inverted landscape")
        << Qt::LandscapeOrientation << Qt::InvertedLandscapeOrientation << orientationOnly << false;
    QTest::newRow("inverted landscape to upside down")
        << Qt::InvertedLandscapeOrientation << Qt::InvertedPortraitOrientation << classChange
        << true;
    QTest::newRow("unchanged") << Qt::PortraitOrientation << Qt::PortraitOrientation
                               << QStringList() << true;
}

void TestApp::orientationChanges()
{
    QFETCH(Qt::ScreenOrientation, from);
    QFETCH(Qt::ScreenOrientation, to);
    QFETCH(QStringList, signalsSeen);
    QFETCH(bool, portrait);

    auto *screen = new FakeScreen;
    screen->primary = from;
    App app(screen);
    QCOMPARE(app.orientation(), from);
    // Attached after construction, so only the signals caused by the turn below are compared.
    SignalLog log(&app);
    screen->turn(to);
    QCOMPARE(log.seen, signalsSeen);
    QCOMPARE(app.property("orientation").value<Qt::ScreenOrientation>(), to);
    QCOMPARE(app.property("isPortrait").toBool(), portrait);
    QCOMPARE(app.property("isLandscape").toBool(), !portrait);
}

// Expected mask for each requested orientation. PrimaryOrientation allows the widest set, and a
// value that is not one of Qt's orientation enumerators gives 0.
void TestApp::allowedOrientations_data()
{
    QTest::addColumn<Qt::ScreenOrientation>("orientation");
    QTest::addColumn<uint>("mask");

    QTest::newRow("primary") << Qt::PrimaryOrientation << 0x1Eu;
    QTest::newRow("portrait, with upside down") << Qt::PortraitOrientation << 0x06u;
    QTest::newRow("landscape") << Qt::LandscapeOrientation << 0x18u;
    QTest::newRow("upside down only") << Qt::InvertedPortraitOrientation << 0x04u;
    QTest::newRow("inverted landscape, both") << Qt::InvertedLandscapeOrientation << 0x18u;
    QTest::newRow("outside the table") << Qt::ScreenOrientation(3) << 0u;
}

void TestApp::allowedOrientations()
{
    QFETCH(Qt::ScreenOrientation, orientation);
    QFETCH(uint, mask);

    auto *screen = new FakeScreen;
    App app(screen);
    SignalLog log(&app);
    // Fills every bit first, so the compare shows that the request replaces the mask rather than
    // adding to it.
    setSupportedInterfaceOrientations(0xFFu);
    // As a form asks when it is completed.
    QVERIFY(app.setProperty("orientation", QVariant::fromValue(orientation)));
    QCOMPARE(supportedInterfaceOrientations(), mask);
    // Only the screen turning changes the orientation.
    QCOMPARE(app.orientation(), Qt::PortraitOrientation);
    QCOMPARE(log.seen, QStringList());
    // Refilled so that the invokable setter starts from the same mask as the property write did.
    setSupportedInterfaceOrientations(0xFFu);
    // Called by name through the meta-object, as QML does, which also requires setOrientation to
    // be invokable.
    QVERIFY(QMetaObject::invokeMethod(&app, "setOrientation",
                                      Q_ARG(Qt::ScreenOrientation, orientation)));
    QCOMPARE(supportedInterfaceOrientations(), mask);
}

void TestApp::availableGeometry()
{
    auto *screen = new FakeScreen;
    App app(screen);
    SignalLog log(&app);
    QCOMPARE(app.property("availableGeometry").toRect(), QRect(0, 20, 640, 1116));
    // Asked at every read.
    screen->available = QRect(0, 20, 1136, 620);
    QCOMPARE(app.availableGeometry(), QRect(0, 20, 1136, 620));
    // Emitting the screen's signal by hand shows that App forwards it as availableGeometryChanged
    // and as nothing else.
    emit screen->availableGeometryChanged(screen->available);
    QCOMPARE(log.seen, QStringList{QStringLiteral("availableGeometryChanged")});
}

void TestApp::primaryScreen()
{
    // The test main runs a QGuiApplication on the offscreen platform, so a primary screen is
    // expected.
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    App *app = App::instance();
    // A second call returns the same object, which has no parent and lives on this thread.
    QCOMPARE(App::instance(), app);
    QCOMPARE(app->parent(), nullptr);
    QCOMPARE(app->thread(), QThread::currentThread());

    const double logical = screen->logicalDotsPerInch();
    // Mirrors the fallback the fake cases expect: a physical density of 0 or less is replaced by
    // the logical one.
    const double physical =
        screen->physicalDotsPerInch() > 0 ? screen->physicalDotsPerInch() : logical;
    QCOMPARE(app->screenMetrics.physicalDpi, physical);
    QCOMPARE(app->screenMetrics.dp, ::roundTo(2, physical / 113));
    QCOMPARE(app->screenMetrics.sp, std::max(1.0, ::roundTo(2, physical / logical)));
    QCOMPARE(app->orientation(), screen->primaryOrientation());
    QCOMPARE(app->availableGeometry(), screen->availableGeometry());
    QCOMPARE(app->isPortrait(), screen->isPortrait(screen->primaryOrientation()));
    QCOMPARE(app->isLandscape(), screen->isLandscape(screen->primaryOrientation()));
    QCOMPARE(app->deviceModel, QSysInfo::currentCpuArchitecture());
    QVERIFY(app->phisicalInchesDiag() > 0);
}

void TestApp::withoutScreens()
{
    // A console program: a plain QCoreApplication has no screens.
    const TestProcess::Result child = TestProcess::runChild(ChildVariable, QStringLiteral("1"));
    QVERIFY(child.finished);
    QCOMPARE(child.exitStatus, QProcess::NormalExit);
    QCOMPARE(child.exitCode, 0);
    // Every screen figure prints as 0, and small=1 because a 0-inch diagonal counts as small. The
    // model is still the CPU architecture.
    QCOMPARE(QString::fromLatin1(child.output),
             QLatin1String("dp=0 sp=0 dpi=0 diag=0 geometry=0,0,0,0 orientation=0 portrait=0 "
                           "landscape=0 tablet=0 small=1 model=")
                 + QSysInfo::currentCpuArchitecture() + QLatin1Char('\n'));
    // The unknown-size message is expected on the child's standard error.
    QVERIFY(child.errors.contains("Appication phisical size (inches) not determined!"));
}

// The same executable runs these cases under a QGuiApplication, or runChild when ChildVariable is
// set.
TIRALO_TEST_MAIN_WITH_CHILD(QGuiApplication, TestApp, ChildVariable, runChild)
#include "tst_app.moc"
