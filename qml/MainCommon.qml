import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import ORV.Core 1.0
import ORV.DavIrazar 1.0
import Design 1.0
import Log 1.0
import Utils 1.0
import "qmlFormsA" as Forms

// The application window: it owns the sessions and the services' frontends, shows one form at a
// time with a status line under it, and moves between the forms as the sessions, the web service
// and the forms report.
ApplicationWindow {
    id: main

    readonly property alias gamesession: session
    readonly property RealmSessionFrontend realmsession: session.realmsession
    readonly property WorldSessionFrontend worldsession: session.worldsession
    readonly property alias loader: formLoader
    readonly property alias statusBar: bar
    // The status bar's height the window was last fitted with.
    property real _fittedBarHeight: 0

    readonly property Component formPartnersComponent: Component {
        Forms.FormPartners {
            gamesession: main.gamesession
            myLoader: formLoader
            onNextForm: formLoader.loadComponent(main.formAuthComponent)
        }
    }
    readonly property Component formAuthComponent: Component {
        Forms.FormAuth {
            gamesession: main.gamesession
            myLoader: formLoader
            // Each time the sign-in form has appeared.
            onLoadFinished: internalApi.checkForUpdateLater()
            // Only where the back button leads: without a partner list the partner form would
            // be empty, and would forget the saved partner.
            onPreviousForm: {
                if (partnerServers.partnersModel.length > 0)
                    formLoader.loadComponent(main.formPartnersComponent)
            }
        }
    }
    readonly property Component formRealmlistComponent: Component {
        Forms.FormRealmlist {
            gamesession: main.gamesession
            myLoader: formLoader
            // The session has stopped: its list is of no more use.
            onPreviousForm: formLoader.loadComponent(main.formAuthComponent)
        }
    }
    readonly property Component formCharListComponent: Component {
        Forms.FormCharList {
            gamesession: main.gamesession
            myLoader: formLoader
            onPreviousForm: formLoader.loadComponent(main.formAuthComponent)
        }
    }
    readonly property Component formChatComponent: Component {
        Forms.FormChat {
            gamesession: main.gamesession
            myLoader: formLoader
            onPreviousForm: formLoader.loadComponent(main.formAuthComponent)
            onLinesNotSent: main.showLinesNotSent(lines)
        }
    }

    // On a desktop the window is as large as its form (plus the status line) and, unless the
    // form is resizable, exactly that large: a form flips in only at its master size.
    function fitToForm(form) {
        if (Utils.os.isMobile || !form)
            return
        var barHeight = bar.isHided ? 0 : bar.height
        _fittedBarHeight = barHeight
        var formWidth = Math.round(form.masterWidth)
        var formHeight = Math.round(form.masterHeight)
        // The form gets what the status line leaves; its height must round to the master one.
        var windowHeight = Math.ceil(formHeight - 0.5 + barHeight)
        var extra = windowHeight - formHeight
        minimumWidth = 0
        minimumHeight = 0
        maximumWidth = 16777215
        maximumHeight = 16777215
        width = formWidth
        height = windowHeight
        if (form.isResizable) {
            minimumWidth = Math.round(form.masterMinWidth)
            minimumHeight = Math.round(form.masterMinHeight) + extra
            maximumWidth = Math.round(form.masterMaxWidth)
            maximumHeight = Math.round(form.masterMaxHeight) + extra
        } else {
            minimumWidth = formWidth
            minimumHeight = windowHeight
            maximumWidth = formWidth
            maximumHeight = windowHeight
        }
    }

    // A long status text takes a second line: the window grows with the bar, and shrinks with it
    // again, so that the form keeps its size (a fixed form flips in only at its master size), and
    // a resizable one the size the user gave it.
    function fitToBar() {
        var form = formLoader.item
        var barHeight = bar.isHided ? 0 : bar.height
        if (Utils.os.isMobile || !form || barHeight === _fittedBarHeight)
            return
        if (!form.isResizable) {
            fitToForm(form)
            return
        }
        var delta = Math.ceil(barHeight) - Math.ceil(_fittedBarHeight)
        _fittedBarHeight = barHeight
        if (delta > 0) {
            maximumHeight += delta
            height += delta
            minimumHeight += delta
        } else if (delta < 0) {
            minimumHeight += delta
            height += delta
            maximumHeight += delta
        }
    }

    // A broken connection names its server when it is the world's, as the console client does;
    // it replaces the general text and a form's own error, but no other error.
    function showConnectionBroken(text) {
        if (!bar.isError || bar.errorOwner || bar.text === qsTr("Connection closed"))
            bar.setErrorText(text)
    }

    // Lines ended in the chat that never went: said beside the window's own error (a broken
    // connection), or in place of anything else, and it stays on the form that comes next.
    function showLinesNotSent(lines) {
        var text = qsTr("Lines not sent: %1").arg(lines)
        bar.setErrorText(bar.isError && !bar.errorOwner ? bar.text + "; " + text : text)
    }

    function showSignIn() {
        formLoader.loadComponent(formAuthComponent)
    }

    title: "Tiralo v" + sConf.programVersion
    width: Math.round(250 * dp)
    height: Math.ceil(Math.round(360 * dp) - 0.5 + 21 * dp)
    visible: true
    color: Design.color.basicGray
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowSystemMenuHint
           | Qt.WindowCloseButtonHint | Qt.WindowMinimizeButtonHint
    Material.accent: Design.color.gray700
    onHeightChanged: Log.msgF("QML root height =", height)

    // Its creation starts the core service (the program's own frontend of it may have already).
    CoreFrontend {
        objectName: "coreFrontend"

        // The game-data database could not be prepared: the core has stopped the session.
        onError: function (errorText) {
            bar.setErrorText(errorText)
            main.showSignIn()
        }
    }
    InternalAPIFrontend {
        id: internalApi

        // Answers the partner-server model's request: every web-API frontend hears it.
        onGetServerPartnersResponse: {
            if (sConf.savedPartnerServer || sConf.isSavedCustomServer)
                main.showSignIn()
            else
                formLoader.loadComponent(main.formPartnersComponent)
        }
        onGetServerPartnersFailed: main.showSignIn()
        onCheckForUpdateResponse: function (versionBuild, versionStr, changelogIntro,
                                            changelogText, downloadUrl, isMandatory) {
            if (versionBuild > sConf.unwantedUpdateBuild || isMandatory) {
                updateDialog.showUpdateDialogWithParams(versionBuild, versionStr, changelogIntro,
                                                        changelogText, downloadUrl, isMandatory)
            }
        }
    }
    GameSessionFrontend {
        id: session

        realmsession: RealmSessionFrontend {
        }
        worldsession: WorldSessionFrontend {
            onConnectionBroken: main.showConnectionBroken(
                                    qsTr("Connection to the world server refused or broken"))
        }
        onConnectionBroken: {
            // A form's error is about the form, not the connection.
            if (!bar.isError || bar.errorOwner)
                bar.setErrorText(qsTr("Connection closed"))
            main.showSignIn()
        }
        onError: function (errorText) {
            bar.setErrorText(errorText)
            main.showSignIn()
        }
    }
    UpdateDialog {
        id: updateDialog

        onDialogClosing: function (isMandatory) {
            if (isMandatory)
                Qt.quit()
        }
    }
    CustomStatusBar {
        id: bar

        readonly property bool isHided: state === "statusBar_hide"

        objectName: "statusBar"
        anchors.bottom: Utils.os.isMobile ? keyboard.top : parent.bottom
        onYChanged: Log.cMsgF(LogCat.MOBILE_KEYBOARD, "statusbar y =", y)
        onHeightChanged: main.fitToBar()

        states: State {
            name: "statusBar_hide"
            when: Utils.os.isMobile && formLoader.item !== null
                  && formLoader.item.objectName === "FormChat"

            PropertyChanges {
                target: bar
                height: 0
            }
        }
    }
    KeyboardShadow {
        id: keyboard
    }
    Loader {
        id: formLoader

        property Component componentToLoad: null
        // Keys typed once a character is chosen, before the chat that comes next can take them:
        // its input starts with them. Any other form drops them.
        property string typedAhead: ""

        function loadComponent(component) {
            if (sourceComponent === component)
                return
            if (item) {
                componentToLoad = component
                item.unload()
            } else {
                show(component)
            }
        }

        // The chat form is always built at once.
        function show(component) {
            asynchronous = component !== main.formChatComponent
            if (asynchronous)
                typedAhead = ""
            sourceComponent = component
        }

        anchors {
            top: parent.top
            left: parent.left
            right: parent.right
            bottom: bar.isHided ? parent.bottom : bar.top
        }
        focus: true
        asynchronous: true
        onLoaded: {
            main.fitToForm(item)
            if (item.state === "loaded") {
                waiterTimer.stop()
                waiter.opacity = 0
            }
        }
    }
    Connections {
        target: formLoader.item

        function onUnloadFinished() {
            // Also one it gave as it went.
            bar.dropErrorOf(formLoader.item)
            var next = formLoader.componentToLoad
            formLoader.componentToLoad = null
            formLoader.sourceComponent = null
            formLoader.show(next)
            waiterTimer.restart()
        }
        function onLoadStarted() {
            waiterTimer.stop()
            waiter.opacity = 0
        }
        // An error about what the form showed ends with it: the next form has its own say.
        function onUnloadStarted() {
            bar.dropErrorOf(formLoader.item)
        }
        function onNotificationText(text) {
            bar.setText(text)
        }
        function onNotificationNotErrorText(text) {
            bar.setText(text, true)
        }
        function onErrorText(text) {
            bar.setErrorText(text, formLoader.item)
        }
        function onErrorOver() {
            bar.dropErrorOf(formLoader.item)
        }
    }
    Timer {
        id: waiterTimer

        interval: 500
        running: true
        onTriggered: waiter.opacity = 1
    }
    GrayDotsWaiter {
        id: waiter

        anchors.centerIn: formLoader
        opacity: 0
        visible: opacity !== 0

        Behavior on opacity {
            NumberAnimation {
                duration: 200
            }
        }
    }
    PartnerServersModelFrontend {
        id: partnerServers

        // The saved partner becomes the current one as soon as the list has it.
        onPartnersModelChanged: {
            var saved = sConf.savedPartnerServer
            if (saved)
                setCurrentPartnerServerLater(saved.serverId)
        }
    }
    RealmAuthHandlerNotifier {
        handler: Utils.handlerOf(main.realmsession, RealmSession.RealmAuthHandlerId)
        onAuthSuccessfull: formLoader.loadComponent(main.formRealmlistComponent)
    }
    RealmRealmlistHandlerNotifier {
        handler: Utils.handlerOf(main.realmsession, RealmSession.RealmRealmlistHandlerId)
        onRealmChoosed: {
            bar.setText(qsTr("Retrieving characters list..."))
            formLoader.loadComponent(main.formCharListComponent)
        }
        onHandleFinishedUnsuccess: main.showSignIn()
    }
    WorldAuthHandlerNotifier {
        handler: Utils.handlerOf(main.worldsession, WorldSession.WorldAuthHandlerId)
        // The general text comes first, so the specific one stays.
        onAuthFailed: bar.setErrorText(qsTr("Authorization error"))
        onAuthFailedAlreadyLogged: bar.setErrorText(qsTr("Auth error: account already in use"))
        onAuthFailedBanned: bar.setErrorText(qsTr("Auth error: account banned"))
        onAuthFailedCredentialsIncorrect: bar.setErrorText(qsTr("Auth error: bad credentials"))
        onAuthFailedServerFull: bar.setErrorText(qsTr("Auth error: server is full"))
        onAuthFailedVersionInvalid: bar.setErrorText(qsTr("Auth error: unsupported game version"))
        onAuthFailedUnknownError: bar.setErrorText(qsTr("Auth error: unknown"))
        // Only while the character list is still to show: a busy machine may let the window
        // hear this after the list has shown, or after a character was chosen from it, and the
        // line then keeps what the form says.
        onAuthSuccessfull: {
            var form = formLoader.item
            var listShown = form && form.objectName === "FormCharList" && form.listLoader.item
            if (formLoader.componentToLoad === main.formCharListComponent
                    || (formLoader.sourceComponent === main.formCharListComponent && !listShown))
                bar.setText(qsTr("Loading characters list"))
        }
        onHandleFinishedUnsuccess: main.showSignIn()
    }
    WorldCharListHandlerNotifier {
        handler: Utils.handlerOf(main.worldsession, WorldSession.WorldCharListHandlerId)
        onErrorNoCharacters: bar.setErrorText(qsTr("No characters available"))
        onCharChoosed: formLoader.loadComponent(main.formChatComponent)
        onHandleFinishedUnsuccess: main.showSignIn()
    }
}
