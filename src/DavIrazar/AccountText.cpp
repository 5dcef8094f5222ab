/*
 * Upper-cases account text first, then encodes it to local 8-bit bytes.
 */
#include "AccountText.h"

namespace AccountText {

QByteArray toWire(const QString &text)
{
    return text.toUpper().toLocal8Bit();
}

} // namespace AccountText
