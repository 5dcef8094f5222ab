/*
 * Rounds by scaling with a power of ten: roundTo(2, 1.234) gives qRound(123.4) / 100 = 1.23.
 */
#include "ScreenMetrics.h"

#include <cmath>

double roundTo(uint decimals, double value)
{
    const double factor = double(quint32(std::pow(10.0, decimals)));
    return qRound(value * factor) / factor;
}
