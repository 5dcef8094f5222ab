#pragma once

#include "RealmInfo.h"

#include <QByteArray>

#include <memory>
#include <vector>

// Reads the body of the server's realm list into realms. The list ends at its count or at the end
// of the data, whichever comes first: an entry cut by the end of the data is dropped, so a count
// larger than the data never makes empty realms.
class RealmListReader
{
public:
    struct Result
    {
        // False when the body is shorter than its 8-byte header (count then 0).
        bool headerComplete = false;
        quint16 count = 0;
        // Fewer complete entries than the count announced.
        bool truncated = false;
        std::vector<std::unique_ptr<RealmInfo>> realms;
    };

    static Result read(const QByteArray &body);
};
