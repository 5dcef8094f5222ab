/*
 * Sorts a screen orientation into portrait or landscape, with PrimaryOrientation taking the class
 * of the source's own primary orientation.
 */
#include "ScreenSource.h"

bool ScreenSource::isPortrait(Qt::ScreenOrientation orientation) const
{
    // If the primary orientation is itself an inverted one, PrimaryOrientation falls in neither
    // class.
    return orientation == Qt::PortraitOrientation || orientation == Qt::InvertedPortraitOrientation
        || (orientation == Qt::PrimaryOrientation
            && primaryOrientation() == Qt::PortraitOrientation);
}

bool ScreenSource::isLandscape(Qt::ScreenOrientation orientation) const
{
    return orientation == Qt::LandscapeOrientation
        || orientation == Qt::InvertedLandscapeOrientation
        || (orientation == Qt::PrimaryOrientation
            && primaryOrientation() == Qt::LandscapeOrientation);
}
