import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

TextField {
    // The default look, given by name: Qt Quick Controls 1 makes a control without a style of
    // its own a new style component (Settings.styleComponent) that is a child of its Settings
    // object and so lives as long as the engine, one more for each control made. This one is
    // the control's own and goes with it.
    style: TextFieldStyle {
    }
}
