import QtQuick 2.15
import QtTest 1.2
import ORV.Config 1.0
import ORV.DavIrazar 1.0
import "qrc:/qml/qmlFormsA" as Forms

// The partner and sign-in forms in a loader of their own: what the sign-in keeps for the next
// start (never the password), the texts of the realm sign-in's results, the partner form
// forgetting the saved choice, and the hidden switch for log files behind the logo.
TestCase {
    id: testCase

    name: "SignInForms"
    when: windowShown
    visible: true
    width: 400
    height: 500

    GameSessionFrontend {
        id: session

        realmsession: RealmSessionFrontend {
        }
        worldsession: WorldSessionFrontend {
        }
    }
    Loader {
        id: host

        width: Math.round(250 * dp)
        height: Math.round(360 * dp)
    }
    Component {
        id: formAuth

        Forms.FormAuth {
            gamesession: session
            myLoader: host
        }
    }
    Component {
        id: formPartners

        Forms.FormPartners {
            gamesession: session
            myLoader: host
        }
    }
    SavedRealmlistsModel {
        id: savedRealmlists
    }
    SignalSpy {
        id: errors

        signalName: "errorText"
    }

    function find(item, objectName) {
        if (!item)
            return null
        if (item.objectName === objectName)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], objectName)
            if (found)
                return found
        }
        return null
    }

    // The form, built as the window builds it, once it has flipped in.
    function show(component) {
        host.sourceComponent = component
        tryVerify(function () {
            return host.item !== null && host.item._stateFinished === "loaded"
        }, testSupport.scaledWait(5000))
        return host.item
    }

    function control(name) {
        return find(host.item, name)
    }

    // The sign-in form's own realm sign-in notifier, which its handler would make speak.
    function notifier() {
        var form = host.item
        for (var i = 0; i < form.data.length; ++i) {
            if (form.data[i].objectName === "realmAuthNotifier")
                return form.data[i]
        }
        return null
    }

    function init() {
        testSupport.clearSettings()
    }

    function cleanup() {
        host.sourceComponent = null
        wait(0)
    }

    function test_customAddressSignInIsRemembered() {
        sConf.setSavedCustomServer(false)
        show(formAuth)
        var box = control("realmlistBox")
        tryVerify(function () { return box !== null }, testSupport.scaledWait(5000))
        box.editText = "logon.example.org"
        control("accountField").text = "Carol"
        control("passwordField").text = "Sekr1tPassword"
        // The other build.
        mouseClick(control("expansionToggle"))
        compare(session.expansion, Expansion.BC)
        compare(session.realmsession.realmlist, "logon.example.org")
        compare(session.account, "Carol")

        notifier().authSuccessfull()
        compare(sConf.savedUsername, "Carol")
        verify(sConf.isSavedCustomServer)
        compare(sConf.savedPartnerServer, null)
        compare(savedRealmlists.modelData, ["logon.example.org"])
        compare(savedRealmlists.expansionData, [Expansion.BC])
        compare(savedRealmlists.index, 0)
        var settings = testSupport.settingsText()
        verify(settings.indexOf("Sekr1tPassword") < 0, settings)
        verify(settings.toLowerCase().indexOf("password") < 0, settings)
    }

    // Saved, although the partner list could not be fetched: its address, selected with the
    // newest build, and kept as the partner after the sign-in.
    function test_savedPartnerWithoutAList() {
        testSupport.savePartner(8, "Fake Partner", "partner.example.org", "https://example.org/")
        var form = show(formAuth)
        verify(form.currentPartnerServer !== null)
        var realmlist = control("realmlist")
        tryCompare(realmlist, "currentText", "partner.example.org", testSupport.scaledWait(5000))
        compare(realmlist.currentIcon, Expansion.WOTLK)
        verify(control("siteButton").visible)
        verify(!control("backButton").visible)
        // Without a list the address may still be changed.
        verify(realmlist.customEnabled)

        notifier().authSuccessfull()
        compare(sConf.savedPartnerServer.serverId, 8)
        verify(!sConf.isSavedCustomServer)

        mouseClick(control("siteButton"))
        compare(testSupport.openedUrls().pop(), "https://example.org/")
    }

    function test_partnerFormForgetsTheSavedChoice() {
        testSupport.savePartner(9, "Fake Partner", "partner.example.org", "https://example.org/")
        sConf.setSavedCustomServer(true)
        show(formPartners)
        compare(sConf.savedPartnerServer, null)
        verify(!sConf.isSavedCustomServer)
    }

    function test_realmSignInTexts_data() {
        return [
                    { "tag": "already logged", "signal": "authFailedAlreadyLogged", "text": "Auth error: account already in use" },
                    { "tag": "banned", "signal": "authFailedBanned", "text": "Auth error: account banned" },
                    { "tag": "credentials", "signal": "authFailedCredentialsIncorrect", "text": "Auth error: bad credentials" },
                    { "tag": "server full", "signal": "authFailedServerFull", "text": "Auth error: server is full" },
                    { "tag": "version", "signal": "authFailedVersionInvalid", "text": "Auth error: unsupported game version" },
                    { "tag": "unknown", "signal": "authFailedUnknownError", "text": "Auth error: unknown" }
                ]
    }

    // The general text first, then the specific one, which stays.
    function test_realmSignInTexts(data) {
        errors.target = show(formAuth)
        errors.clear()
        var speaker = notifier()
        speaker.authFailed(4)
        speaker[data.signal]()
        compare(errors.count, 2)
        compare(errors.signalArguments[0][0], "Authorization error")
        compare(errors.signalArguments[1][0], data.text)
    }

    function test_twelfthLogoTapOpensTheLogFilesDialog() {
        show(formAuth)
        var enabled = sConf.logFilesEnabled
        var loader = control("logFilesDialogLoader")
        var logo = control("logo")
        for (var tap = 1; tap <= 11; ++tap)
            mouseClick(logo)
        // Its window is made when it is first asked for.
        compare(loader.item, null)
        mouseClick(logo)
        var dialog = loader.item
        verify(dialog !== null)
        tryCompare(dialog, "visible", true, testSupport.scaledWait(5000))
        compare(dialog.title, enabled ? "Log files will be disabled" : "Log files will be enabled")
        verify(find(dialog.contentItem, "logFilesText").text.indexOf(
                   "Application restart required.") === 0)
        mouseClick(find(dialog.contentItem, "logFilesAccept"))
        compare(sConf.logFilesEnabled, !enabled)
        tryCompare(dialog, "visible", false, testSupport.scaledWait(5000))
        // Eleven more taps open it again.
        for (tap = 1; tap <= 10; ++tap)
            mouseClick(logo)
        verify(!dialog.visible)
        mouseClick(logo)
        tryCompare(dialog, "visible", true, testSupport.scaledWait(5000))
        compare(dialog.title, enabled ? "Log files will be enabled" : "Log files will be disabled")
        // Closed otherwise, it changes nothing.
        dialog.close()
        tryCompare(dialog, "visible", false, testSupport.scaledWait(5000))
        compare(sConf.logFilesEnabled, !enabled)
        sConf.logFilesEnabled = enabled
    }
}
