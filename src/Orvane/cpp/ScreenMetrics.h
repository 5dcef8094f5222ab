#pragma once

#include <QtGlobal>

// The density figures of the primary screen, taken once when the screen service starts. Every
// QML length is multiplied by dp, every font size by sp.
struct ScreenMetrics
{
    // The density at which one dp is one pixel.
    quint32 referenceDpi = 113;
    double physicalDpi = 0;
    double physicalDpiX = 0;
    double physicalDpiY = 0;
    double dp = 0;
    double sp = 0;
};

// The value rounded to that many decimals, halves away from zero for positive values and
// towards positive infinity for negative ones (Qt's qRound).
double roundTo(uint decimals, double value);
