import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import Design 1.0

// The application window.
ApplicationWindow {
    id: main

    title: "Tiralo v" + sConf.programVersion
    width: 250 * dp
    height: 360 * dp
    color: Design.color.basicGray
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
           | Qt.WindowCloseButtonHint | Qt.WindowMinimizeButtonHint
    Material.accent: Design.color.gray700
}
