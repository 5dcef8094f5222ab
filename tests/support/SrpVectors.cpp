/*
 * Loads the SRP vector tables. Each .txt file has a sibling .lines file holding the upstream line
 * number of each non-blank row, paired by position. edge_rows.json lists the edge lines of each
 * file. The remaining helpers turn big-endian hex text into the byte orders the tests compare.
 */
#include "SrpVectors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace SrpVectors {

namespace {

QString dataPath(const QString &name)
{
    // TIRALO_TEST_DATA_DIR must expand to a string literal, because it is joined to the folder
    // name at compile time.
    return QStringLiteral(TIRALO_TEST_DATA_DIR "/vectors-srp/") + name;
}

QList<QByteArray> nonEmptyLines(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty list, which load() treats as failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    const QList<QByteArray> all = file.readAll().split('\n');
    for (const QByteArray &line : all) {
        // Drops blank and whitespace-only lines so rows and line numbers stay paired by position.
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

} // namespace

QList<int> edgeLines(const QString &name)
{
    QFile file(dataPath(QStringLiteral("edge_rows.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each missing key yields an empty value, so a file without an entry has no edge rows.
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll())
                                .object()
                                .value("rows")
                                .toObject()
                                .value(name)
                                .toArray();
    QList<int> lines;
    for (const QJsonValue &row : rows)
        lines.append(row.toInt());
    return lines;
}

QList<Row> load(const QString &name)
{
    QString linesName = name;
    // Example: "srp6_internal/calculate_u_values.txt" becomes
    // "srp6_internal/calculate_u_values.lines".
    linesName.replace(QStringLiteral(".txt"), QStringLiteral(".lines"));
    const QList<QByteArray> rows = nonEmptyLines(dataPath(name));
    const QList<QByteArray> numbers = nonEmptyLines(dataPath(linesName));
    // A missing file or a count mismatch gives an empty table.
    if (rows.isEmpty() || rows.size() != numbers.size())
        return {};
    const QList<int> edges = edgeLines(name);
    QList<Row> result;
    for (int i = 0; i < rows.size(); ++i) {
        Row row;
        row.line = numbers.at(i).toInt();
        row.edge = edges.contains(row.line);
        // simplified() collapses whitespace runs, so split(' ') yields one column per field and no
        // empty columns.
        row.columns = rows.at(i).simplified().split(' ');
        result.append(row);
    }
    return result;
}

QByteArray le(const QByteArray &hexBE, int width)
{
    // Example: "0102" with width 4 becomes 02 01 00 00. Input longer than width is not cut.
    QByteArray bytes = QByteArray::fromHex(hexBE);
    std::reverse(bytes.begin(), bytes.end());
    if (bytes.size() < width)
        bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

QByteArray digest(const QByteArray &hexBE)
{
    return le(hexBE, 20);
}

QByteArray raw(const QByteArray &hex)
{
    return QByteArray::fromHex(hex);
}

QByteArray modulus()
{
    // Written big-endian and stored as 32 little-endian bytes, like the other wire numbers.
    return le("894B645E89E1535BBDAD5B8B290650530801B18EBFBF5E8FAB3C82872A3E9BB7", 32);
}

QByteArray generator()
{
    return QByteArray(1, '\x07');
}

} // namespace SrpVectors
