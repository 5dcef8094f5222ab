import QtQuick 2.15
import QtTest 1.2
import "qrc:/qml/qmlFormsA" as Forms

// The main window: the load and unload protocol of its forms (with stub forms), the status
// line's precedence, and the desktop rule that the window takes its form's size.
TestCase {
    id: testCase

    property var window: null

    name: "MainWindow"
    when: windowShown

    Component {
        id: stubA

        Forms.FormA {
            objectName: "stubA"
            gamesession: testCase.window ? testCase.window.gamesession : null
            myLoader: testCase.window ? testCase.window.loader : null
        }
    }
    Component {
        id: stubB

        Forms.FormA {
            objectName: "stubB"
            gamesession: testCase.window ? testCase.window.gamesession : null
            myLoader: testCase.window ? testCase.window.loader : null
        }
    }
    Component {
        id: stubC

        Forms.FormA {
            objectName: "stubC"
            gamesession: testCase.window ? testCase.window.gamesession : null
            myLoader: testCase.window ? testCase.window.loader : null
        }
    }
    SignalSpy {
        id: loadedSpy

        signalName: "loaded"
    }

    function formIs(name) {
        var item = window.loader.item
        return item !== null && item.objectName === name && item._stateFinished === "loaded"
    }

    // The window with its first form: without a web service the partner list fails, and that
    // shows the sign-in form.
    function init() {
        var component = Qt.createComponent("qrc:/qml/MainCommon.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        loadedSpy.target = window.loader
        loadedSpy.clear()
        tryVerify(function () { return formIs("FormAuth") }, testSupport.scaledWait(10000))
    }

    function cleanup() {
        window.destroy()
        window = null
        wait(0)
    }

    // Shows a stub and waits until it has flipped in.
    function show(component, name) {
        window.loader.loadComponent(component)
        tryVerify(function () { return formIs(name) }, testSupport.scaledWait(5000))
        return window.loader.item
    }

    function test_title() {
        compare(window.title, "Tiralo v1.4.0")
    }

    function test_laterRequestWinsAndTheFormFlipsOutOnce() {
        var a = show(stubA, "stubA")
        var unloads = 0
        a.unloadFinished.connect(function () { unloads += 1 })
        window.loader.loadComponent(stubB)
        window.loader.loadComponent(stubC)
        tryVerify(function () { return formIs("stubC") }, testSupport.scaledWait(5000))
        compare(unloads, 1)
    }

    function test_askingForTheCurrentFormDoesNothing() {
        var a = show(stubA, "stubA")
        var starts = 0
        a.unloadStarted.connect(function () { starts += 1 })
        window.loader.loadComponent(stubA)
        wait(400)
        compare(starts, 0)
        verify(formIs("stubA"))

        // Also while it flips out towards another: that request still completes.
        window.loader.loadComponent(stubB)
        window.loader.loadComponent(stubA)
        tryVerify(function () { return formIs("stubB") }, testSupport.scaledWait(5000))
    }

    function test_requestWhileTheNextFormIsBuiltReplacesIt() {
        show(stubA, "stubA")
        var replaced = false
        var replace = function () {
            if (!replaced && window.loader.sourceComponent === stubB
                    && window.loader.status === 2 /* Loader.Loading */) {
                replaced = true
                window.loader.loadComponent(stubC)
            }
        }
        window.loader.statusChanged.connect(replace)
        window.loader.loadComponent(stubB)
        tryVerify(function () { return formIs("stubC") }, testSupport.scaledWait(5000))
        window.loader.statusChanged.disconnect(replace)
        verify(replaced)
    }

    function test_chatFormIsBuiltAtOnce() {
        show(stubA, "stubA")
        var asynchronous = []
        var record = function () { asynchronous.push(window.loader.asynchronous) }
        window.loader.loaded.connect(record)
        window.loader.loadComponent(window.formChatComponent)
        tryVerify(function () { return formIs("FormChat") }, testSupport.scaledWait(5000))
        window.loader.loadComponent(stubB)
        tryVerify(function () { return formIs("stubB") }, testSupport.scaledWait(5000))
        window.loader.loaded.disconnect(record)
        compare(asynchronous, [false, true])
    }

    function test_windowTakesItsFormsSize() {
        var bar = window.statusBar
        var form = window.loader.item
        compare(window.width, Math.round(form.masterWidth))
        compare(Math.round(form.height), Math.round(form.masterHeight))
        compare(window.height, Math.round(form.height + bar.height))
        compare(window.minimumWidth, window.width)
        compare(window.maximumWidth, window.width)
        compare(window.minimumHeight, window.height)
        compare(window.maximumHeight, window.height)

        // A resizable form keeps its own bounds, with room for the status line.
        window.loader.loadComponent(window.formChatComponent)
        tryVerify(function () { return formIs("FormChat") }, testSupport.scaledWait(5000))
        form = window.loader.item
        compare(window.width, Math.round(form.masterWidth))
        compare(Math.round(form.height), Math.round(form.masterHeight))
        compare(window.minimumWidth, Math.round(form.masterMinWidth))
        compare(window.maximumWidth, Math.round(form.masterMaxWidth))
        verify(window.minimumHeight > Math.round(form.masterMinHeight))
        verify(window.maximumHeight > window.height)
    }

    function test_statusLinePrecedence() {
        var bar = window.statusBar
        bar.setErrorText("Auth error: account banned")
        // A broken connection after an error keeps the error.
        window.gamesession.connectionBroken()
        compare(bar.text, "Auth error: account banned")
        verify(bar.isError)
        // So does a text that must not replace an error.
        bar.setText("Enter realmlist and credentials", true)
        compare(bar.text, "Auth error: account banned")
        bar.setText("Wait, authorization in progress...")
        compare(bar.text, "Wait, authorization in progress...")
        verify(!bar.isError)
        window.gamesession.connectionBroken()
        compare(bar.text, "Connection closed")
        verify(bar.isError)
    }

    function test_statusLineTextsAreLogged() {
        testSupport.routeMessagesToLogger()
        window.statusBar.setText("one text")
        window.statusBar.setErrorText("an error")
        var log = testSupport.logFileText("general.log")
        verify(log.indexOf("] Status: one text\r\n") > 0, log)
        verify(log.indexOf("] Status error: an error\r\n") > 0, log)
    }

    function test_errorsLeadToSignIn_data() {
        return [
                    { "tag": "core", "source": "core", "text": "Can't create temp files. Check permissions." },
                    { "tag": "game session", "source": "session", "text": "Some session error" }
                ]
    }

    function test_errorsLeadToSignIn(data) {
        window.loader.loadComponent(window.formRealmlistComponent)
        tryVerify(function () { return formIs("FormRealmlist") }, testSupport.scaledWait(5000))
        var source = data.source === "core" ? testSupport.findObject(window, "coreFrontend")
                                              : window.gamesession
        verify(source !== null)
        source.error(data.text)
        tryVerify(function () { return formIs("FormAuth") }, testSupport.scaledWait(5000))
        compare(window.statusBar.text, data.text)
        verify(window.statusBar.isError)
    }

    function test_backOnTheRealmListLeadsToSignIn() {
        window.loader.loadComponent(window.formRealmlistComponent)
        tryVerify(function () { return formIs("FormRealmlist") }, testSupport.scaledWait(5000))
        window.loader.item.previousForm()
        tryVerify(function () { return formIs("FormAuth") }, testSupport.scaledWait(5000))
    }

    function test_backOnTheSignInFormWithoutPartnersStays() {
        var form = window.loader.item
        form.previousForm()
        wait(500)
        compare(window.loader.item, form)
        verify(formIs("FormAuth"))
    }
}
