#include "BaseModelBuilder.h"

std::atomic<int> currentDbcExpansion{0};

namespace DbcModelsDetail {

QVector<QByteArray> columnNames(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QVector<QByteArray> names;
    names.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i).toLatin1());
    return names;
}

void copyRow(QObject *model, const QSqlQuery &query, const QVector<QByteArray> &names)
{
    if (!query.isValid()) {
        // Nulls of the columns' own types, as the record holds them: a property write refuses
        // those, where an untyped null would reset an enumeration to its first value.
        const QSqlRecord nulls = query.record();
        for (int i = 0; i < names.size() && i < nulls.count(); ++i)
            model->setProperty(names.at(i).constData(), nulls.value(i));
        return;
    }
    for (int i = 0; i < names.size(); ++i)
        model->setProperty(names.at(i).constData(), query.value(i));
}

} // namespace DbcModelsDetail

template class BaseModelBuilder<ServerMessagesModel>;
template class BaseModelBuilder<ChrRacesModel>;
template class BaseModelBuilder<ChatChannelsModel>;
template class BaseModelBuilder<AreaTableModel>;
