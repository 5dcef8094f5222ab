#include "BaseModelBuilder.h"

#include <QVarLengthArray>

std::atomic<int> currentDbcExpansion{0};

namespace DbcModelsDetail {

void copyRecord(QObject *model, const QSqlRecord &record)
{
    // Column names are short: converted on the stack, not on the heap once per column and row.
    QVarLengthArray<char, 64> name;
    for (int i = 0; i < record.count(); ++i) {
        const QString field = record.fieldName(i);
        name.resize(field.size() + 1);
        for (int c = 0; c < field.size(); ++c) {
            const ushort u = field.at(c).unicode();
            // As QString::toLatin1() converts: what Latin-1 lacks becomes '?'.
            name[c] = u > 0xff ? '?' : char(u);
        }
        name[field.size()] = '\0';
        model->setProperty(name.constData(), record.value(i));
    }
}

} // namespace DbcModelsDetail

template class BaseModelBuilder<ServerMessagesModel>;
template class BaseModelBuilder<ChrRacesModel>;
template class BaseModelBuilder<ChatChannelsModel>;
template class BaseModelBuilder<AreaTableModel>;
