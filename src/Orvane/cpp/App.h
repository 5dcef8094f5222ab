#pragma once

#include "ScreenMetrics.h"

#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>

class ScreenSource;

// Describes the primary screen to the program (shown to QML as sApp): the density factors,
// the physical diagonal and the size classes taken from it, the orientation with its classes,
// the available geometry and the device model; and lets a form restrict the orientations the
// platform may rotate to. Densities, diagonal and device model are fixed for the run.
class App : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QRect availableGeometry READ availableGeometry NOTIFY availableGeometryChanged)
    // Writing restricts the allowed orientations; reading gives the one the screen has.
    Q_PROPERTY(Qt::ScreenOrientation orientation READ orientation WRITE setOrientation NOTIFY
                   orientationChanged)
    Q_PROPERTY(bool isLandscape READ isLandscape NOTIFY isLandscapeChanged)
    Q_PROPERTY(bool isPortrait READ isPortrait NOTIFY isPortraitChanged)
    Q_PROPERTY(bool isTablet READ isTablet CONSTANT)
    Q_PROPERTY(bool isSmallDevice READ isSmallDevice CONSTANT)
    Q_PROPERTY(double phisicalInchesDiag READ phisicalInchesDiag CONSTANT)
public:
    // Orientation value to the mask of allowed interface orientations.
    static const QMap<Qt::ScreenOrientation, uint> screenOrientationMap;

    // The application's primary screen, if it has one.
    explicit App(QObject *parent = nullptr);
    // Figures from the given source, which the service then owns.
    explicit App(ScreenSource *source, QObject *parent = nullptr);
    ~App() override;

    // The process-wide service, built on first use. Each program builds it on its main thread
    // at start-up, before another thread can ask for it.
    static App *instance();

    QRect availableGeometry() const;
    Qt::ScreenOrientation orientation() const { return m_orientation; }
    bool isLandscape() const;
    bool isPortrait() const;
    bool isTablet() const;
    bool isSmallDevice() const;
    double phisicalInchesDiag() const;

    // Allows the orientations of that value's mask (a value outside the table allows none).
    Q_INVOKABLE void setOrientation(Qt::ScreenOrientation orientation);

    // Written by the constructor only, so other threads may read them afterwards.
    ScreenMetrics screenMetrics;
    QString deviceModel = QStringLiteral("Unknown");

signals:
    void availableGeometryChanged();
    void orientationChanged();
    void isLandscapeChanged();
    void isPortraitChanged();

private slots:
    void setCurrentOrientation(Qt::ScreenOrientation orientation);

private:
    ScreenSource *m_source = nullptr;
    Qt::ScreenOrientation m_orientation = Qt::PrimaryOrientation;
    double m_diagonal = 0;
};
