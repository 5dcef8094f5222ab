#pragma once

#include "AreaTableModel.h"
#include "ChatChannelsModel.h"
#include "ChrRacesModel.h"
#include "DbcConnection.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "ServerMessagesModel.h"

#include <QList>
#include <QSharedPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

#include <atomic>

// The protocol build (8606 or 12340) of the open game-data database; 0 until the database
// manager first opens one. Written in the core thread, read in the chat thread.
extern std::atomic<int> currentDbcExpansion;

namespace DbcModelsDetail {
// The Latin-1 names of an executed query's columns, in record order; none when it failed. Taken
// before the first row, when the record carries no values: copying a row's values into a record
// costs a block per column, and a read copies every row.
QVector<QByteArray> columnNames(const QSqlQuery &query);
// Copies the query's current row into the model's properties of the columns' names; a column
// without a declared property becomes a dynamic property. Off a row every column gives a null,
// which leaves a declared property at its initial value.
void copyRow(QObject *model, const QSqlQuery &query, const QVector<QByteArray> &names);
} // namespace DbcModelsDetail

// Reads rows of T's table (T::tableName, keyed by T::keyColumn) as T models, one query per call,
// through the calling thread's own game-data connection; each call makes and drops its own query,
// so nothing of a read outlives it. Reads never fail the caller: a failure is logged at critical
// level and yields a model with its initial values or an empty list. Short-lived: made on the
// stack with the build of the open database, used, dropped (so it is never deleted through a base
// pointer and needs no virtual destructor).
template<typename T>
class BaseModelBuilder
{
public:
    explicit BaseModelBuilder(int expansion)
        : expansion(expansion)
    { }

    // The row whose key column equals `key`; never null.
    virtual QSharedPointer<T> get(int key);
    // Every row, in the order of a plain select (ascending key for the shipped tables).
    virtual QList<QSharedPointer<T>> get();

    int expansion;
};

template<typename T>
QSharedPointer<T> BaseModelBuilder<T>::get(int key)
{
    QSharedPointer<T> model = QSharedPointer<T>::create();
    // The names are the model's own constants, never outside text; made once per model type.
    static const QString text = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                    .arg(QLatin1String(T::tableName), QLatin1String(T::keyColumn));
    QSqlQuery query(DbcConnection::threadDatabase());
    query.setForwardOnly(true);
    query.prepare(text);
    query.bindValue(0, qint32(key));
    const bool executed = query.exec();
    const QVector<QByteArray> names = DbcModelsDetail::columnNames(query);
    if (!executed || !query.next()) {
        TLOG_CRITICAL(LogCat::Default)
            << "Can't retrive DBC information, query:" << query.lastQuery();
    }
    if (query.lastError().isValid()) {
        TLOG_CRITICAL(LogCat::Default) << query.lastError().text();
    }
    DbcModelsDetail::copyRow(model.data(), query, names);
    return model;
}

template<typename T>
QList<QSharedPointer<T>> BaseModelBuilder<T>::get()
{
    static const QString text = QStringLiteral("SELECT * FROM %1").arg(QLatin1String(T::tableName));
    QSqlQuery query(DbcConnection::threadDatabase());
    query.setForwardOnly(true);
    query.prepare(text);
    if (!query.exec()) {
        TLOG_CRITICAL(LogCat::Default)
            << "Can't retrive DBC information, query:" << query.lastQuery();
    }
    if (query.lastError().isValid()) {
        TLOG_CRITICAL(LogCat::Default) << query.lastError().text();
    }
    const QVector<QByteArray> names = DbcModelsDetail::columnNames(query);
    QList<QSharedPointer<T>> models;
    while (query.next()) {
        QSharedPointer<T> model = QSharedPointer<T>::create();
        DbcModelsDetail::copyRow(model.data(), query, names);
        models.append(model);
    }
    return models;
}

extern template class BaseModelBuilder<ServerMessagesModel>;
extern template class BaseModelBuilder<ChrRacesModel>;
extern template class BaseModelBuilder<ChatChannelsModel>;
extern template class BaseModelBuilder<AreaTableModel>;
