import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls 2.15 as Labs
import QtQuick.Controls.Styles 1.4
import QtQuick.Window 2.15
// After QtQuick, whose older Binding it would otherwise take.
import QtQml 2.15
import ORV.Config 1.0
import ORV.Core 1.0
import ORV.DavIrazar 1.0
import Design 1.0
import Keyboard 1.0
import Utils 1.0
import "." as This
import ".." as Root
import "../My" as My

// The sign-in: the realm-list address with its game build, the account and the password. It
// starts the game session, shows how the realm sign-in ended, and after a successful one keeps
// the address, its build, the account name and the partner (or that the address was the user's
// own) for the next start. The password is never kept.
This.FormA {
    id: main

    readonly property bool isSessionActive: gamesession ? gamesession.isSessionActive : false
    property PartnerServer currentPartnerServer: null
    readonly property Item accountField: account.item
    readonly property Item passwordField: password.item
    readonly property Item loginButton: login.item
    // From the click until the session says it runs: a second Return starts nothing.
    property bool _isStarting: false
    property int _logoTaps: 0
    // The empty field the status line has named, until it is filled.
    property Item _namedMissingField: null

    function signIn() {
        if (!loginButton || !loginButton.visible || !loginButton.enabled || !gamesession)
            return
        Qt.inputMethod.commit()
        // Without an address or an account the realm server could only close the connection:
        // the status line says what is missing instead.
        var missing = firstEmptyField()
        if (missing && missing !== passwordField) {
            _namedMissingField = missing
            errorText(missing === accountField ? qsTr("Enter account") : qsTr("Enter realmlist"))
            if (!Utils.os.isMobile)
                missing.forceActiveFocus()
            return
        }
        _namedMissingField = null
        notificationText(qsTr("Wait, authorization in progress..."))
        _isStarting = true
        gamesession.start()
    }

    // Once the named field holds something, the notice has done its work: the form's own prompt
    // comes back.
    function checkNamedMissingField() {
        if (!_namedMissingField)
            return
        var stillEmpty = _namedMissingField === accountField ? accountField.text.trim() === ""
                                                            : realmlist.currentText.trim() === ""
        if (stillEmpty)
            return
        _namedMissingField = null
        notificationText(qsTr("Enter realmlist and credentials"))
    }

    // The first field, top to bottom, that holds nothing yet; null when none is empty.
    function firstEmptyField() {
        if (realmlist.currentText.trim() === "")
            return realmlist.box || realmlist
        if (accountField && accountField.text.trim() === "")
            return accountField
        if (passwordField && passwordField.text === "")
            return passwordField
        return null
    }

    // The hidden switch for log files: the twelfth tap, then every eleventh.
    function tapLogo() {
        if (_logoTaps > 10) {
            _logoTaps = 0
            logFilesDialog.active = true
            logFilesDialog.item.open()
        }
        _logoTaps += 1
    }

    function rememberSignIn() {
        savedRealmlistsModel.saveRealmlist(realmsession.realmlist, gamesession.expansion)
        sConf.setSavedUsername(gamesession.account)
        sConf.setSavedPartnerServer(currentPartnerServer)
        if (!currentPartnerServer)
            sConf.setSavedCustomServer(true)
    }

    objectName: "FormAuth"
    onIsSessionActiveChanged: _isStarting = false
    onLoadFinished: {
        notificationNotErrorText(qsTr("Enter realmlist and credentials"))
        if (!Utils.os.isMobile) {
            var field = firstEmptyField() || passwordField
            if (field)
                field.forceActiveFocus()
        }
    }
    Keys.onReturnPressed: signIn()
    Keys.onEnterPressed: signIn()
    Component.onCompleted: {
        partnerServers.loadPropertiesFromBackendLater()
        partnerServers.waitForPropertiesLoaded()
        // Chosen on the partner form, or the saved one that the window selected when the list
        // came; without a list, the saved one still gives its logo and address.
        if (partnerServers.currentPartnerServer)
            currentPartnerServer = partnerServers.currentPartnerServer
        else if (sConf.savedPartnerServer)
            currentPartnerServer = sConf.savedPartnerServer
        if (currentPartnerServer) {
            var address = currentPartnerServer.realmlist
            if (savedRealmlistsModel.isRealmlistSaved(address))
                savedRealmlistsModel.setCurrentRealmlist(address)
            else
                savedRealmlistsModel.saveRealmlist(address, Expansion.WOTLK)
        }
    }

    SavedRealmlistsModel {
        id: savedRealmlistsModel
    }
    Connections {
        target: main.accountField

        function onTextChanged() {
            main.checkNamedMissingField()
        }
    }
    Connections {
        target: realmlist

        function onCurrentTextChanged() {
            main.checkNamedMissingField()
        }
    }
    PartnerServersModelFrontend {
        id: partnerServers
    }
    RealmAuthHandlerNotifier {
        objectName: "realmAuthNotifier"
        handler: Utils.handlerOf(main.realmsession, RealmSession.RealmAuthHandlerId)
        // The general text comes first, so the specific one stays.
        onAuthFailed: main.errorText(qsTr("Authorization error"))
        onAuthFailedAlreadyLogged: main.errorText(qsTr("Auth error: account already in use"))
        onAuthFailedBanned: main.errorText(qsTr("Auth error: account banned"))
        onAuthFailedCredentialsIncorrect: main.errorText(qsTr("Auth error: bad credentials"))
        onAuthFailedServerFull: main.errorText(qsTr("Auth error: server is full"))
        onAuthFailedVersionInvalid: main.errorText(qsTr("Auth error: unsupported game version"))
        onAuthFailedUnknownError: main.errorText(qsTr("Auth error: unknown"))
        onAuthSuccessfull: {
            main.notificationText(qsTr("Authorization successful"))
            main.rememberSignIn()
        }
    }
    Binding {
        target: main.realmsession
        property: "realmlist"
        value: realmlist.currentText
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: main.gamesession
        property: "account"
        value: main.accountField ? main.accountField.text : ""
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: main.gamesession
        property: "password"
        value: main.passwordField ? main.passwordField.text : ""
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: main.gamesession
        property: "expansion"
        value: realmlist.currentIcon
        restoreMode: Binding.RestoreNone
    }

    // The keyboard's layout states live here: the form's own states are its flip.
    Item {
        id: content

        anchors.fill: parent

        Item {
            id: header

            anchors {
                top: parent.top
                left: parent.left
                right: parent.right
            }
            height: 35 * dp
            enabled: opacity !== 0

            Root.ButtonImage {
                objectName: "backButton"
                anchors {
                    left: parent.left
                    top: parent.top
                    bottom: parent.bottom
                }
                width: height
                visible: partnerServers.partnersModel.length > 0
                enabled: visible
                img.source: qrc + "assets/img/android_icons/ic_chevron_custom_left_white_24px.svg"
                onClicked: main.previousForm()
            }
            Root.ButtonText {
                objectName: "siteButton"
                anchors {
                    right: parent.right
                    verticalCenter: parent.verticalCenter
                }
                visible: main.currentPartnerServer !== null
                enabled: visible
                color: "white"
                font.pointSize: 8 * sp
                text: qsTr("Server web site")
                img.source: qrc + "assets/img/android_icons/ic_public_white_24px.svg"
                onClicked: Utils.openUrlExternally(main.currentPartnerServer.siteUrl)
            }
        }
        Root.ButtonImage {
            id: logo

            objectName: "logo"
            anchors {
                top: header.bottom
                horizontalCenter: parent.horizontalCenter
            }
            width: Utils.isTabletLayout ? main.width * 0.3 : sApp.isSmallDevice ? 90 * dp : 140 * dp
            height: Utils.imageHeightPreserveAspectFit(img, width)
            enabled: opacity !== 0
            // The log-files switch hidden in it is for the mouse: a Tab stop that does nothing
            // visible would only be in the way between the fields.
            activeFocusOnTab: false
            enableScaleAnimation: false
            img.smooth: true
            img.source: main.currentPartnerServer ? main.currentPartnerServer.logo
                                                  : img.fallbackSource
            // A partner's logo that cannot be had (its web service down, or never answering):
            // the default one stands in, so the form keeps its layout.
            img.fallbackSource: qrc + "assets/img/dark.png"
            onClicked: main.tapLogo()
        }
        // The log-files switch asks in a window of its own, over the program's and no wider, so
        // that it reads whole where a phone-sized window is: its texts wrap, and the folder only
        // after its separators. Declining it, as closing it, changes nothing.
        Loader {
            id: logFilesDialog

            objectName: "logFilesDialogLoader"
            // Made when first asked for: with Qt Quick's threaded render loop a window that goes
            // without ever having been shown leaves its render context behind (only a render
            // thread, which a window gets once it shows, frees it), one more for each sign-in
            // form.
            active: false
            sourceComponent: Window {
                id: dialogWindow

                readonly property real margin: 10 * dp

                function open() {
                    fit()
                    show()
                    requestActivate()
                    acceptButton.forceActiveFocus()
                }

                // As wide as the program's window and over its middle, as high as what it shows.
                function fit() {
                    var owner = logFilesDialog.Window.window
                    Utils.fixWindowSize(dialogWindow, "Width",
                                        Math.round(owner ? owner.width : 250 * dp))
                    Utils.fixWindowSize(dialogWindow, "Height",
                                        Math.ceil(content.height + margin * 2))
                    if (!owner)
                        return
                    x = owner.x + Math.round((owner.width - width) / 2)
                    y = owner.y + Math.round((owner.height - height) / 2)
                }

                objectName: "logFilesDialog"
                title: question.text
                color: Design.color.dialogGray
                flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint
                       | Qt.WindowSystemMenuHint | Qt.WindowCloseButtonHint
                modality: Qt.ApplicationModal
                transientParent: logFilesDialog.Window.window
                // The keys go back to the form, whatever closed the dialog.
                onVisibleChanged: {
                    if (!visible)
                        Utils.giveKeysBack(dialogWindow)
                }

                // Escape declines, as the second button does.
                Shortcut {
                    sequence: StandardKey.Cancel
                    onActivated: dialogWindow.close()
                }
                Column {
                    id: content

                    x: dialogWindow.margin
                    y: dialogWindow.margin
                    width: dialogWindow.width - 2 * dialogWindow.margin
                    spacing: dialogWindow.margin
                    // Its texts are laid out once the window shows: it takes their height then.
                    onHeightChanged: {
                        if (dialogWindow.visible)
                            Qt.callLater(dialogWindow.fit)
                    }

                    Label {
                        id: question

                        objectName: "logFilesQuestion"
                        width: parent.width
                        font.bold: true
                        wrapMode: Text.Wrap
                        text: sConf.logFilesEnabled ? qsTr("Log files will be disabled")
                                                    : qsTr("Log files will be enabled")
                    }
                    Label {
                        objectName: "logFilesText"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: sConf.logFilesEnabled
                              ? qsTr("Application restart required.")
                              : qsTr("Application restart required. After restart you can find log files here: ").trim()
                    }
                    // A piece for each folder name with the separator after it: the row wraps
                    // between the pieces, so a name is broken only when it is wider than the
                    // dialog by itself.
                    Flow {
                        objectName: "logFilesFolder"
                        width: parent.width
                        visible: !sConf.logFilesEnabled

                        Repeater {
                            model: String(sConf.logDir).match(/[^\/\\]*[\/\\]|[^\/\\]+$/g) || []

                            Label {
                                width: Math.min(implicitWidth, parent.width)
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: modelData
                            }
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: dialogWindow.margin

                        My.Button {
                            id: acceptButton

                            objectName: "logFilesAccept"
                            // As the system's dialogs say it, in every language.
                            text: "OK"
                            onClicked: {
                                sConf.logFilesEnabled = !sConf.logFilesEnabled
                                dialogWindow.close()
                            }
                        }
                        My.Button {
                            objectName: "logFilesDecline"
                            text: qsTr("Cancel")
                            onClicked: dialogWindow.close()
                        }
                    }
                }
            }
        }
        Root.RealmlistComboBox {
            id: realmlist

            objectName: "realmlist"
            anchors {
                top: logo.bottom
                topMargin: 10 * dp
                horizontalCenter: parent.horizontalCenter
            }
            width: Utils.isTabletLayout ? main.width / 3 + account.width / 3
                                        : main.width / 2 + account.width / 2
            height: 30 * dp
            formLoader: main.myLoader
            customEnabled: main.currentPartnerServer === null
                           || partnerServers.partnersModel.length === 0
            realmlistModel: savedRealmlistsModel.modelData.length > 0 ? savedRealmlistsModel.modelData
                                                                      : [""]
            realmlistModelIndex: savedRealmlistsModel.index
            iconsModel: savedRealmlistsModel.expansionData
        }
        Root.PlatformDepended {
            id: account

            anchors {
                top: realmlist.bottom
                topMargin: 10 * dp
                horizontalCenter: parent.horizontalCenter
            }
            mobile: Labs.TextField {
                objectName: "accountField"
                width: Utils.isTabletLayout ? main.width / 3 : main.width / 2
                font.pointSize: 8 * sp
                placeholderText: qsTr("Account")
                text: sConf.savedUsername
            }
            desktop: My.TextField {
                objectName: "accountField"
                width: main.width / 2
                placeholderText: qsTr("Account")
                text: sConf.savedUsername
            }
        }
        Root.PlatformDepended {
            id: password

            anchors {
                top: account.bottom
                topMargin: 10 * dp
                horizontalCenter: parent.horizontalCenter
            }
            mobile: Labs.TextField {
                objectName: "passwordField"
                width: Utils.isTabletLayout ? main.width / 3 : main.width / 2
                font.pointSize: 8 * sp
                placeholderText: qsTr("Password")
                echoMode: TextInput.Password
                passwordCharacter: "*"
            }
            desktop: My.TextField {
                objectName: "passwordField"
                width: main.width / 2
                placeholderText: qsTr("Password")
                echoMode: TextInput.Password
            }
        }
        Root.PlatformDepended {
            id: login

            anchors {
                top: password.bottom
                topMargin: 10 * dp
                horizontalCenter: parent.horizontalCenter
            }
            mobile: Labs.Button {
                objectName: "loginButton"
                width: account.width
                height: 32 * dp
                highlighted: true
                font.pointSize: 8 * sp
                text: qsTr("Login")
                visible: !main.isSessionActive && !main._isStarting && login.opacity !== 0
                onClicked: main.signIn()
            }
            desktop: Button {
                objectName: "loginButton"
                text: qsTr("Login")
                visible: !main.isSessionActive && !main._isStarting && login.opacity !== 0
                // The default look by name, so that no style component outlives the button (see
                // My/Button.qml).
                style: ButtonStyle {
                }
                onClicked: main.signIn()
            }
        }
        Root.GrayDotsWaiter {
            objectName: "signInWaiter"
            anchors.centerIn: login
            visible: main.isSessionActive || main._isStarting
        }

        states: [
            State {
                name: "keyboardVisible"
                when: Keyboard.isVisible && !Utils.isTablet && !sApp.isSmallDevice

                AnchorChanges {
                    target: realmlist
                    anchors.top: content.top
                }
                PropertyChanges {
                    target: realmlist
                    anchors.topMargin: sApp.phisicalInchesDiag * 7.5 * dp
                }
                PropertyChanges {
                    target: logo
                    opacity: 0
                }
            },
            State {
                name: "keyboardVisibleSmallDevices"
                when: Keyboard.isVisible && !Utils.isTablet && sApp.isSmallDevice

                AnchorChanges {
                    target: realmlist
                    anchors.top: content.top
                }
                PropertyChanges {
                    target: realmlist
                    anchors.topMargin: 5 * dp
                }
                PropertyChanges {
                    target: logo
                    opacity: 0
                }
                PropertyChanges {
                    target: header
                    opacity: 0
                }
                PropertyChanges {
                    target: login
                    opacity: 0
                }
            }
        ]
        transitions: Transition {
            AnchorAnimation {
                duration: 300
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                property: "opacity"
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }
    }
}
