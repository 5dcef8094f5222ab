#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

// Where the screen service takes its figures from: the primary screen in the programs, a
// stand-in of known figures in tests.
class ScreenSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual double physicalDotsPerInch() const = 0;
    virtual double physicalDotsPerInchX() const = 0;
    virtual double physicalDotsPerInchY() const = 0;
    virtual double logicalDotsPerInch() const = 0;
    virtual QSize size() const = 0;
    virtual QRect availableGeometry() const = 0;
    virtual Qt::ScreenOrientation primaryOrientation() const = 0;
    // The orientation classes as QScreen tells them.
    virtual bool isPortrait(Qt::ScreenOrientation orientation) const;
    virtual bool isLandscape(Qt::ScreenOrientation orientation) const;

signals:
    void availableGeometryChanged(const QRect &geometry);
    void primaryOrientationChanged(Qt::ScreenOrientation orientation);
};
