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
    // A part that the form builds asynchronously (the character list, when it came first) can be
    // done before the form itself, and speak and ask for the flip while the form is still being
    // built. A state set then applies without its transition, so the flip would never end: the
    // load waits until the form is built. The window hears the form only once it is its loader's
    // item: what the form said before that is said again then, in order.
    property bool _isBuilt: false
    property bool _isLoadAsked: false
    property var _unheard: []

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
        if (!_isBuilt) {
            _isLoadAsked = true
            return
        }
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

    function _keepUnheard(say, args) {
        if (myLoader && myLoader.item !== main)
            _unheard.push({ "say": say, "args": args })
    }

    function _sayUnheard() {
        var unheard = _unheard
        _unheard = []
        for (var i = 0; i < unheard.length; ++i)
            unheard[i].say.apply(main, unheard[i].args)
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
    onNotificationText: function (text) {
        _keepUnheard(notificationText, [text])
    }
    onNotificationNotErrorText: function (text) {
        _keepUnheard(notificationNotErrorText, [text])
    }
    onErrorText: function (text) {
        _keepUnheard(errorText, [text])
    }
    onErrorOver: _keepUnheard(errorOver, [])
    onPreviousForm: {
        if (gamesession)
            gamesession.stop()
    }
    Keys.onBackPressed: previousForm()
    Keys.onEscapePressed: previousForm()
    Component.onCompleted: {
        if (!myLoader)
            console.error("Need setup for component", main)
        sApp.setOrientation(screenOrientation)
        _isBuilt = true
        if (_isLoadAsked)
            load()
    }

    // Declared rather than connected from script: a script's connection from the window's
    // loader stays as long as the loader does, one more for each form made. One handler, so the
    // window hears the form's earlier words before the form's own first steps; declared, it runs
    // before any connection made with connect().
    Connections {
        target: main.myLoader

        function onLoaded() {
            if (main.myLoader.item === main)
                main._sayUnheard()
            main.componentOnCompleted()
        }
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
