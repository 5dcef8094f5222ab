import QtQuick 2.15
import QtTest 1.2
import Log 1.0
import ORV.DavIrazar 1.0

// What the program publishes to QML: enumerations, the types QML may not create, the types it
// may, and the context properties.
TestCase {
    id: testCase

    name: "Registrations"

    function test_enumerations_data() {
        return [
                    { "tag": "LogCat.DEFAULT", "value": LogCat.DEFAULT, "expected": 0 },
                    { "tag": "LogCat.HANDLERS", "value": LogCat.HANDLERS, "expected": 1 },
                    { "tag": "LogCat.API", "value": LogCat.API, "expected": 2 },
                    { "tag": "LogCat.CHAT", "value": LogCat.CHAT, "expected": 3 },
                    { "tag": "LogCat.MOBILE_KEYBOARD", "value": LogCat.MOBILE_KEYBOARD, "expected": 4 },
                    { "tag": "RealmSession.RealmAuthHandlerId", "value": RealmSession.RealmAuthHandlerId, "expected": 0 },
                    { "tag": "RealmSession.RealmRealmlistHandlerId", "value": RealmSession.RealmRealmlistHandlerId, "expected": 1 },
                    { "tag": "WorldSession.WorldAuthHandlerId", "value": WorldSession.WorldAuthHandlerId, "expected": 0 },
                    { "tag": "WorldSession.WorldCharListHandlerId", "value": WorldSession.WorldCharListHandlerId, "expected": 1 },
                    { "tag": "WorldSession.WorldIngameHandlerId", "value": WorldSession.WorldIngameHandlerId, "expected": 2 },
                    { "tag": "WorldSession.WorldChatHandlerId", "value": WorldSession.WorldChatHandlerId, "expected": 3 },
                    { "tag": "WorldSession.ChatChannelsHandlerId", "value": WorldSession.ChatChannelsHandlerId, "expected": 4 },
                    { "tag": "WorldChatHandler.Unknown", "value": WorldChatHandler.Unknown, "expected": 0 },
                    { "tag": "WorldChatHandler.Say", "value": WorldChatHandler.Say, "expected": 1 },
                    { "tag": "WorldChatHandler.Whisper", "value": WorldChatHandler.Whisper, "expected": 5 },
                    { "tag": "WorldChatHandler.Notification", "value": WorldChatHandler.Notification, "expected": 9 },
                    { "tag": "Expansion.BC", "value": Expansion.BC, "expected": 8606 },
                    { "tag": "Expansion.WOTLK", "value": Expansion.WOTLK, "expected": 12340 }
                ]
    }

    function test_enumerations(data) {
        compare(data.value, data.expected)
    }

    function test_uncreatable_data() {
        return [
                    { "tag": "LogCat", "module": "Log", "type": "LogCat", "reason": "Forbidden to create in QML" },
                    { "tag": "RealmSession", "module": "ORV.DavIrazar", "type": "RealmSession", "reason": "Forbidden to create backends through QML" },
                    { "tag": "WorldSession", "module": "ORV.DavIrazar", "type": "WorldSession", "reason": "Forbidden to create backends through QML" },
                    { "tag": "WorldChatHandler", "module": "ORV.DavIrazar", "type": "WorldChatHandler", "reason": "Forbidden to create handlers through QML" },
                    { "tag": "Expansion", "module": "ORV.DavIrazar", "type": "Expansion", "reason": "Forbidden" }
                ]
    }

    function test_uncreatable(data) {
        var message = ""
        try {
            var object = Qt.createQmlObject("import " + data.module + " 1.0; " + data.type + " {}",
                                            testCase, data.type)
            object.destroy()
        } catch (error) {
            message = error.qmlErrors[0].message
        }
        verify(message.endsWith(data.reason), "error: " + message)
    }

    function test_creatable_data() {
        return [
                    { "tag": "SavedRealmlistsModel", "module": "ORV.Config" },
                    { "tag": "PartnerServersModelFrontend", "module": "ORV.Core" },
                    { "tag": "PartnerServer", "module": "ORV.Core" },
                    { "tag": "InternalAPIFrontend", "module": "ORV.Core" },
                    { "tag": "PointerMoveArea", "module": "ORV.Core" },
                    { "tag": "GameSessionFrontend", "module": "ORV.DavIrazar" },
                    { "tag": "RealmSessionFrontend", "module": "ORV.DavIrazar" },
                    { "tag": "WorldSessionFrontend", "module": "ORV.DavIrazar" },
                    { "tag": "RealmAuthHandlerNotifier", "module": "ORV.DavIrazar" },
                    { "tag": "RealmRealmlistHandlerNotifier", "module": "ORV.DavIrazar" },
                    { "tag": "RealmRealmlistHandlerNotifierModel", "module": "ORV.DavIrazar" },
                    { "tag": "WorldAuthHandlerNotifier", "module": "ORV.DavIrazar" },
                    { "tag": "WorldCharListHandlerNotifier", "module": "ORV.DavIrazar" },
                    { "tag": "WorldCharListHandlerNotifierModel", "module": "ORV.DavIrazar" },
                    { "tag": "WorldChatHandlerNotifier", "module": "ORV.DavIrazar" },
                    { "tag": "ChatChannelsHandlerNotifier", "module": "ORV.DavIrazar" },
                    { "tag": "WorldIngameHandlerNotifier", "module": "ORV.DavIrazar" },
                    { "tag": "ChatProcessorFrontend", "module": "ORV.DavIrazar" },
                    { "tag": "Player", "module": "ORV.DavIrazar" }
                ]
    }

    function test_creatable(data) {
        var object = Qt.createQmlObject("import " + data.module + " 1.0; " + data.tag + " {}",
                                        testCase, data.tag)
        verify(object !== null)
        testSupport.watchBackend(object)
        object.destroy()
        verify(testSupport.waitForBackends())
    }

    function test_singletonsHaveTheirModules() {
        var object = Qt.createQmlObject(
                    "import QtQml 2.15; import Design 1.0; import TextSingleton 1.0; "
                    + "import Utils 1.0; import Keyboard 1.0; import Log 1.0; QtObject { "
                    + "property var all: [Design.color, TextSingleton.implicitHeight, Utils.os, "
                    + "Keyboard.keyboardComponent, Log.logLevel] }", testCase, "singletons")
        for (var i = 0; i < object.all.length; ++i)
            verify(object.all[i] !== undefined && object.all[i] !== null, "singleton " + i)
        object.destroy()
    }

    function test_contextProperties() {
        compare(qrc, "qrc:/")
        verify(dp > 0, "dp " + dp)
        verify(sp >= 1, "sp " + sp)
        compare(sConf.programVersion, "1.4.0")
        compare(sConf.programBuild, "35")
        verify(sConf.logDir.endsWith("/Tiralo/Tiralo/log"), sConf.logDir)
        compare(qmlLog.getCategoryName(LogCat.MOBILE_KEYBOARD), "mobile_keyboard")
        compare(qmlLog.getCategoryName(5), "default")
        compare(qmlLog.getCategoryName(-1), "default")
        compare(IOSKeyboard.keyboardVisible, false)
        compare(IOSKeyboard.animationDuration, 250)
        compare(typeof sApp.isTablet, "boolean")
        // Published only once the program's root window exists.
        compare(typeof root, "undefined")
    }
}
