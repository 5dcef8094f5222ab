#pragma once

#include <QObject>

// Common base of the game-data row models: one table row as a QObject whose properties are named
// after the row's columns (declared ones for the columns the client knows, dynamic ones for the
// rest).
class BaseDbcModel : public QObject
{
    Q_OBJECT
public:
    BaseDbcModel() = default;
};
