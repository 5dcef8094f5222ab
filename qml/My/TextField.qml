import QtQuick.Controls 1.4

TextField {
}
