import QtQuick 2.15
import QtQuick.Controls 1.4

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

    Keys.onReturnPressed: pressByKey(event)
    Keys.onEnterPressed: pressByKey(event)
}
