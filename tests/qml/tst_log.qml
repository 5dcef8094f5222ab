import QtQuick 2.15
import QtTest 1.2
import Log 1.0

// The QML face of the logger, through the program's logger into its files.
TestCase {
    name: "Log"

    function initTestCase() {
        testSupport.routeMessagesToLogger()
    }

    // The last line of a log file, without its time stamp.
    function lastLine(file) {
        var lines = testSupport.logFileText(file).split("\r\n")
        var line = lines.length > 1 ? lines[lines.length - 2] : ""
        verify(/^\[\d\d:\d\d:\d\d\.\d\d\d\]/.test(line), file + ": " + line)
        return line.substring(14)
    }

    function test_callerNamesTheFunctionPart() {
        function foo() {
            Log.msgF("x")
        }
        foo()
        compare(lastLine("general.log"), "[foo] x")
    }

    function test_lines_data() {
        return [{
                    "tag": "msg: no function part, values joined",
                    "call": function () { Log.msg("a", 1) },
                    "file": "general.log",
                    "line": " a 1"
                }, {
                    "tag": "cMsg: the category's own file, no prefix there",
                    "call": function () { Log.cMsg(LogCat.CHAT, "hello") },
                    "file": "chat.log",
                    "line": " hello"
                }, {
                    "tag": "cMsgF",
                    "call": function () { Log.cMsgF(LogCat.HANDLERS, "h") },
                    "file": "handlers.log",
                    "line": "[call] h"
                }, {
                    "tag": "wrn",
                    "call": function () { Log.wrn("w") },
                    "file": "general.log",
                    "line": "[WARNING][call] w"
                }, {
                    "tag": "cWrn",
                    "call": function () { Log.cWrn(LogCat.API, "w2") },
                    "file": "api.log",
                    "line": "[WARNING][call] w2"
                }, {
                    "tag": "err",
                    "call": function () { Log.err("e") },
                    "file": "general.log",
                    "line": "[ERROR][call] e"
                }, {
                    "tag": "cErr: in its category's file",
                    "call": function () { Log.cErr(LogCat.MOBILE_KEYBOARD, "x") },
                    "file": "mobile_keyboard_debug.log",
                    "line": "[ERROR][call] x"
                }, {
                    "tag": "cErr: copied to the default file with the prefix",
                    "call": function () { Log.cErr(LogCat.MOBILE_KEYBOARD, "y") },
                    "file": "general.log",
                    "line": "[ERROR][Keyboard][call] y"
                }, {
                    "tag": "unknown category number: default",
                    "call": function () { Log.cMsg(99, "z") },
                    "file": "general.log",
                    "line": " z"
                }]
    }

    function test_lines(data) {
        data.call()
        compare(lastLine(data.file), data.line)
    }

    function test_noMessageIsInvalid() {
        var before = testSupport.logFileText("general.log")
        Log.msgF()
        var added = testSupport.logFileText("general.log").substring(before.length)
        compare(added.split("\r\n").length, 2, added)
        verify(/^\[[\d:.]+\]\[ERROR\]\[\w*\] Invalid arguments\r\n$/.test(added), added)
    }

    function test_logLevel() {
        compare(Log.logLevel.DEBUG, "DEBUG")
        compare(Log.logLevel.WARNING, "WARNING")
        compare(Log.logLevel.ERROR, "ERROR")
    }
}
