/*
 * Splits the tag text at each "_" into kind and slot name; a null text parses as an empty one, and
 * an unknown kind stays None.
 */
#include "TwinTag.h"

#include <QStringList>

TwinTag TwinTag::parse(const char *tagText)
{
    TwinTag tag;
    const QStringList pieces = QString::fromLatin1(tagText ? tagText : "").split(QLatin1Char('_'));
    tag.kindText = pieces.value(0);
    tag.slotName = pieces.value(1);
    if (tag.kindText == QLatin1String("write"))
        tag.kind = Write;
    else if (tag.kindText == QLatin1String("read"))
        tag.kind = Read;
    else if (tag.kindText == QLatin1String("readSlot"))
        tag.kind = ReadSlot;
    return tag;
}
