import QtQuick 2.15
import ORV.DavIrazar 1.0
import Utils 1.0

// The base of every form: how the main window's loader brings a form in and takes it out (a flip
// about the vertical axis), and the signals by which a form talks to the window.
FocusScope {
    id: main

    property GameSessionFrontend gamesession
    property Loader myLoader
    readonly property RealmSessionFrontend realmsession: gamesession ? gamesession.realmsession
                                                                      : null
    readonly property WorldSessionFrontend worldsession: gamesession ? gamesession.worldsession
                                                                      : null
    // Forms that wait for their data set false and call load() themselves.
    property bool autoLoad: true
    property bool isResizable: false
    property int screenOrientation: Qt.PortraitOrientation
    // The window's size on a desktop; on a phone a form is always full screen.
    property real masterWidth: 250 * dp
    property real masterHeight: 360 * dp
    property real masterMinWidth: 250 * dp
    property real masterMinHeight: 360 * dp
    property real masterMaxWidth: 250 * dp
    property real masterMaxHeight: 360 * dp
    // While set, a form that has flipped out stays, unseen, and says it has finished only once
    // it is clear: a form that must first hear what became of its work holds its exit so.
    property bool holdsExit: false
    property string _stateFinished: "unloaded"
    // The window has asked the form to go.
    property bool _exitAsked: false
    readonly property bool _isStateAnimAcive: state !== _stateFinished
    property bool _isWaitingForSize: false

    signal unloadFinished
    signal unloadStarted
    signal loadFinished
    signal loadStarted
    signal componentOnCompleted
    signal notificationText(string text)
    // Must not replace an error the status bar shows.
    signal notificationNotErrorText(string text)
    // An error about the form's own content: it goes when the form does, or with errorOver().
    signal errorText(string text)
    // The error the form gave, if the status bar still shows it, is over.
    signal errorOver
    signal nextForm
    signal previousForm

    function unload() {
        _exitAsked = true
        unloadStarted()
        if (state === "unloaded" && !_isStateAnimAcive)
            _finishExit()
        else
            state = "unloaded"
    }

    function load() {
        _exitAsked = false
        loadStarted()
        // A desktop window takes the form's size after the form exists: the flip waits for it,
        // since the form is laid out for exactly that size.
        if (Utils.os.isMobile || hasMasterSize()) {
            if (_isWaitingForSize) {
                _isWaitingForSize = false
                widthChanged.disconnect(load)
                heightChanged.disconnect(load)
            }
            state = "loaded"
        } else if (!_isWaitingForSize) {
            _isWaitingForSize = true
            widthChanged.connect(load)
            heightChanged.connect(load)
        }
    }

    // Whole pixels on both sides: with a fractional dp a master size is never a window's size.
    function hasMasterSize() {
        return Math.round(width) === Math.round(masterWidth)
                && Math.round(height) === Math.round(masterHeight)
    }

    function _transitionCompleted() {
        _stateFinished = state
        if (state === "unloaded")
            _finishExit()
        else
            loadFinished()
    }

    function _finishExit() {
        if (_exitAsked && !holdsExit) {
            _exitAsked = false
            unloadFinished()
        }
    }

    focus: true
    state: "unloaded"
    transform: Rotation {
        id: flip

        origin {
            x: main.width / 2
            y: main.height / 2
        }
        axis {
            x: 0
            y: 1
            z: 0
        }
    }
    onComponentOnCompleted: {
        if (gamesession && myLoader) {
            if (autoLoad)
                load()
        } else {
            console.error("Need setup for component", main)
        }
    }
    onHoldsExitChanged: {
        if (state === "unloaded" && !_isStateAnimAcive)
            _finishExit()
    }
    onPreviousForm: {
        if (gamesession)
            gamesession.stop()
    }
    Keys.onBackPressed: previousForm()
    Keys.onEscapePressed: previousForm()
    Component.onCompleted: {
        if (myLoader)
            myLoader.loaded.connect(componentOnCompleted)
        else
            console.error("Need setup for component", main)
        sApp.setOrientation(screenOrientation)
    }

    states: [
        State {
            name: "unloaded"

            PropertyChanges {
                target: main
                opacity: 0
            }
            PropertyChanges {
                target: flip
                angle: 90
            }
        },
        State {
            name: "loaded"

            PropertyChanges {
                target: main
                opacity: 1
            }
            PropertyChanges {
                target: flip
                angle: 0
            }
        }
    ]
    transitions: Transition {
        // The end is announced only when the flip really ends: a flip reversed half-way ends
        // only once, in the other direction.
        SequentialAnimation {
            ParallelAnimation {
                NumberAnimation {
                    target: flip
                    property: "angle"
                    duration: 300
                    easing.type: Easing.InOutQuad
                }
                NumberAnimation {
                    target: main
                    property: "opacity"
                    duration: 350
                    easing.type: Easing.InOutQuad
                }
            }
            ScriptAction {
                script: main._transitionCompleted()
            }
        }
    }
}
