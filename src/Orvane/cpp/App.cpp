/*
 * Measures the primary screen once into density factors and a physical diagonal in inches, through
 * a ScreenSource that the service takes ownership of; the tablet and small-device classes follow
 * from that diagonal. Afterwards only the orientation moves. The source's orientation signal
 * drives setCurrentOrientation, which stores the new value and signals the portrait and landscape
 * classes. setOrientation goes the other way and turns an orientation into the mask of interface
 * orientations the platform may rotate to.
 */
#include "App.h"

#include "InterfaceOrientations.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "PrimaryScreenSource.h"
#include "Utilities/Singleton.h"

#include <QSysInfo>

#include <cmath>

namespace {

// A figure a screen failed to report (0, negative, not a number) counts as none.
double usable(double figure)
{
    return std::isfinite(figure) && figure > 0 ? figure : 0;
}

// Each physical figure falls back in a chain: the overall physical density to the logical one, and
// each axis to the overall one. For example, physical 0 and logical 96 give 96 for all three, and
// sp then rests on 96 / 96, floored at 1.
ScreenMetrics measure(const ScreenSource &screen)
{
    ScreenMetrics metrics;
    const double logicalDpi = usable(screen.logicalDotsPerInch());
    // Desktop screens often report no physical size: their density is then the logical one.
    metrics.physicalDpi = usable(screen.physicalDotsPerInch());
    if (metrics.physicalDpi == 0)
        metrics.physicalDpi = logicalDpi;
    metrics.physicalDpiX = usable(screen.physicalDotsPerInchX());
    if (metrics.physicalDpiX == 0)
        metrics.physicalDpiX = metrics.physicalDpi;
    metrics.physicalDpiY = usable(screen.physicalDotsPerInchY());
    if (metrics.physicalDpiY == 0)
        metrics.physicalDpiY = metrics.physicalDpi;
    metrics.dp = roundTo(2, metrics.physicalDpi / metrics.referenceDpi);
    // Without any screen every figure stays 0.
    if (logicalDpi > 0)
        metrics.sp = std::max(1.0, roundTo(2, metrics.physicalDpi / logicalDpi));
    return metrics;
}

} // namespace

const QMap<Qt::ScreenOrientation, uint> App::screenOrientationMap = {
    {Qt::PrimaryOrientation,
     InterfaceOrientation::Portrait | InterfaceOrientation::PortraitUpsideDown
         | InterfaceOrientation::LandscapeRight | InterfaceOrientation::LandscapeLeft},
    {Qt::PortraitOrientation,
     InterfaceOrientation::Portrait | InterfaceOrientation::PortraitUpsideDown},
    {Qt::LandscapeOrientation,
     InterfaceOrientation::LandscapeRight | InterfaceOrientation::LandscapeLeft},
    {Qt::InvertedPortraitOrientation, InterfaceOrientation::PortraitUpsideDown},
    {Qt::InvertedLandscapeOrientation,
     InterfaceOrientation::LandscapeRight | InterfaceOrientation::LandscapeLeft},
};

App::App(QObject *parent)
    : App(new PrimaryScreenSource, parent)
{ }

App::App(ScreenSource *source, QObject *parent)
    : QObject(parent)
    , m_source(source)
{
    // Parented to the service, so the source is deleted with it.
    m_source->setParent(this);
    screenMetrics = measure(*m_source);
    m_orientation = m_source->primaryOrientation();
    connect(m_source, &ScreenSource::availableGeometryChanged, this,
            &App::availableGeometryChanged);
    connect(m_source, &ScreenSource::primaryOrientationChanged, this, &App::setCurrentOrientation);
    const QSize size = m_source->size();
    // Pixels divided by dots per inch give inches per side. For example, 1080 x 1920 pixels at 480
    // on both axes give 2.25 by 4 inches and a diagonal near 4.59, so the screen is neither tablet
    // nor small. A missing density leaves the diagonal at 0.
    if (screenMetrics.physicalDpiX > 0 && screenMetrics.physicalDpiY > 0) {
        const double width = size.width() / screenMetrics.physicalDpiX;
        const double height = size.height() / screenMetrics.physicalDpiY;
        m_diagonal = std::sqrt(height * height + width * width);
    }
    deviceModel = QSysInfo::currentCpuArchitecture();
}

App::~App() = default;

App *App::instance()
{
    return Singleton<App>::instance();
}

QRect App::availableGeometry() const
{
    return m_source->availableGeometry();
}

bool App::isLandscape() const
{
    return m_source->isLandscape(m_orientation);
}

bool App::isPortrait() const
{
    return m_source->isPortrait(m_orientation);
}

bool App::isTablet() const
{
    return phisicalInchesDiag() >= 6.8;
}

bool App::isSmallDevice() const
{
    return phisicalInchesDiag() < 3.9;
}

double App::phisicalInchesDiag() const
{
    // An unmeasured diagonal is logged on every read and returned as 0, which makes isTablet false
    // and isSmallDevice true.
    if (m_diagonal == 0) {
        TLOG_CRITICAL(LogCat::Default) << "Appication phisical size (inches) not determined!";
    }
    return m_diagonal;
}

void App::setOrientation(Qt::ScreenOrientation orientation)
{
    setSupportedInterfaceOrientations(screenOrientationMap.value(orientation, 0));
}

void App::setCurrentOrientation(Qt::ScreenOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    // Both classes are taken before the new value is stored. Portrait to inverted portrait emits
    // only orientationChanged; portrait to landscape also emits both class signals.
    const bool wasPortrait = m_source->isPortrait(m_orientation);
    const bool wasLandscape = m_source->isLandscape(m_orientation);
    const bool isPortrait = m_source->isPortrait(orientation);
    const bool isLandscape = m_source->isLandscape(orientation);
    m_orientation = orientation;
    emit orientationChanged();
    // The class signals only when the orientation moves between the classes.
    if ((wasPortrait && isLandscape) || (wasLandscape && isPortrait)) {
        emit isPortraitChanged();
        emit isLandscapeChanged();
    }
}
