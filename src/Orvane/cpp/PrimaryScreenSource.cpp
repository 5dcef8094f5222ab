/*
 * Wraps the primary screen found when the source is built and passes on that screen's geometry and
 * orientation signals. Each getter falls back to zero sizes, an empty rectangle,
 * Qt::PrimaryOrientation or the base class's test when there was no screen or the QPointer has
 * since been cleared.
 */
#include "PrimaryScreenSource.h"

#include <QGuiApplication>
#include <QScreen>

PrimaryScreenSource::PrimaryScreenSource(QObject *parent)
    : ScreenSource(parent)
{
    // A console program runs a plain QCoreApplication, which has no screens at all.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Taken once: a later change of primary screen is not followed, and this pointer is only ever
    // cleared.
    m_screen = QGuiApplication::primaryScreen();
    if (!m_screen)
        return;
    // The screen's signals go out as the source's own, so listeners connect to the source whatever
    // screen lies behind it.
    connect(m_screen.data(), &QScreen::availableGeometryChanged, this,
            &ScreenSource::availableGeometryChanged);
    connect(m_screen.data(), &QScreen::primaryOrientationChanged, this,
            &ScreenSource::primaryOrientationChanged);
}

double PrimaryScreenSource::physicalDotsPerInch() const
{
    return m_screen ? m_screen->physicalDotsPerInch() : 0;
}

double PrimaryScreenSource::physicalDotsPerInchX() const
{
    return m_screen ? m_screen->physicalDotsPerInchX() : 0;
}

double PrimaryScreenSource::physicalDotsPerInchY() const
{
    return m_screen ? m_screen->physicalDotsPerInchY() : 0;
}

double PrimaryScreenSource::logicalDotsPerInch() const
{
    return m_screen ? m_screen->logicalDotsPerInch() : 0;
}

QSize PrimaryScreenSource::size() const
{
    return m_screen ? m_screen->size() : QSize(0, 0);
}

QRect PrimaryScreenSource::availableGeometry() const
{
    return m_screen ? m_screen->availableGeometry() : QRect(0, 0, 0, 0);
}

Qt::ScreenOrientation PrimaryScreenSource::primaryOrientation() const
{
    return m_screen ? m_screen->primaryOrientation() : Qt::PrimaryOrientation;
}

bool PrimaryScreenSource::isPortrait(Qt::ScreenOrientation orientation) const
{
    // Without a screen, the answer comes from the base class, from the orientation alone.
    return m_screen ? m_screen->isPortrait(orientation) : ScreenSource::isPortrait(orientation);
}

bool PrimaryScreenSource::isLandscape(Qt::ScreenOrientation orientation) const
{
    return m_screen ? m_screen->isLandscape(orientation) : ScreenSource::isLandscape(orientation);
}
