/*
 * Splices the value in place of the first "%s" in a copy of the pattern, without formatting.
 */
#include "DbcTemplate.h"

namespace DbcTemplate {

QString fill(const QString &pattern, const QString &value)
{
    const int at = pattern.indexOf(QLatin1String("%s"));
    if (at < 0)
        return pattern;
    QString filled = pattern;
    // Replaces the two characters of "%s" only, so "a%sb%s" with "x" gives "axb%s".
    filled.replace(at, 2, value);
    return filled;
}

} // namespace DbcTemplate
