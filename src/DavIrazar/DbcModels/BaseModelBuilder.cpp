#include "BaseModelBuilder.h"

std::atomic<int> currentDbcExpansion{0};

namespace DbcModelsDetail {

void copyRecord(QObject *model, const QSqlRecord &record)
{
    for (int i = 0; i < record.count(); ++i)
        model->setProperty(record.fieldName(i).toLatin1().constData(), record.value(i));
}

} // namespace DbcModelsDetail

template class BaseModelBuilder<ServerMessagesModel>;
template class BaseModelBuilder<ChrRacesModel>;
template class BaseModelBuilder<ChatChannelsModel>;
template class BaseModelBuilder<AreaTableModel>;
