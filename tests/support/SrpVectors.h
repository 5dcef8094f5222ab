#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The independent SRP6 vectors of tests/data/vectors-srp: rows of one file with their upstream
// line numbers and whether the line is one of the zero-byte edge rows.
namespace SrpVectors {

struct Row
{
    int line = 0;
    bool edge = false;
    QList<QByteArray> columns;
};

// name as in the upstream folder, such as "srp6_internal/calculate_u_values.txt". Empty when the
// file is missing or its line list does not match (the test then fails on the empty table).
QList<Row> load(const QString &name);
// The upstream lines that edge_rows.json lists for the file.
QList<int> edgeLines(const QString &name);

// A number written BE as exactly width little-endian bytes (the wire form).
QByteArray le(const QByteArray &hexBE, int width);
// A digest written BE as its 20 bytes in computed order.
QByteArray digest(const QByteArray &hexBE);
// Bytes written RAW.
QByteArray raw(const QByteArray &hex);

// The login's group: N (32 bytes little-endian) and g (one byte).
QByteArray modulus();
QByteArray generator();

} // namespace SrpVectors
