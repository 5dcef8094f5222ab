#pragma once

#include "ScreenSource.h"

#include <QPointer>

class QScreen;

// The application's primary screen when the source is made; where there is none (a console
// program, a display without screens) every figure is 0 and nothing ever changes.
class PrimaryScreenSource : public ScreenSource
{
    Q_OBJECT
public:
    explicit PrimaryScreenSource(QObject *parent = nullptr);

    double physicalDotsPerInch() const override;
    double physicalDotsPerInchX() const override;
    double physicalDotsPerInchY() const override;
    double logicalDotsPerInch() const override;
    QSize size() const override;
    QRect availableGeometry() const override;
    Qt::ScreenOrientation primaryOrientation() const override;
    bool isPortrait(Qt::ScreenOrientation orientation) const override;
    bool isLandscape(Qt::ScreenOrientation orientation) const override;

private:
    // The screen goes with the application object, possibly before this source.
    QPointer<QScreen> m_screen;
};
