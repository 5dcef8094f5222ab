import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// A push button that Return and Enter press as Space does, and as a click does (a checkable one
// changes too): every button the keys reach answers the three alike. On the press, as Return
// does everywhere else in the program, so that what Return sets off elsewhere (a line sent, a
// sign-in) can never press a button that takes the keys meanwhile on its release.
Button {
    id: button

    function pressByKey(event) {
        if (!event.isAutoRepeat) {
            // The way a click goes, through the control's own steps.
            __behavior.toggle()
            __action.trigger(button)
        }
        event.accepted = true
    }

    // The default look, given by name: Qt Quick Controls 1 makes a control without a style of its
    // own a new style component (Settings.styleComponent) that is a child of its Settings object
    // and so lives as long as the engine, one more for each button made. This one is the
    // button's own and goes with it.
    style: ButtonStyle {
    }
    Keys.onReturnPressed: pressByKey(event)
    Keys.onEnterPressed: pressByKey(event)
}
