pragma Singleton
import QtQuick 2.15

// Logging from QML into the application's logger: every message goes to the console with the
// words "qmlLogger", the category's name and the calling function's name in front, which the
// logger's message handler takes apart again.
QtObject {
    id: logger

    // LogCat.DEFAULT: this file is the "Log" module's singleton, and importing its own module
    // would make it depend on itself.
    readonly property int defaultCategory: 0
    readonly property var logLevel: ({
            "DEBUG": "DEBUG",
            "WARNING": "WARNING",
            "ERROR": "ERROR"
        })

    function msg(...messages) {
        return log(defaultCategory, false, logLevel.DEBUG, ...messages)
    }
    function msgF(...messages) {
        return log(defaultCategory, true, logLevel.DEBUG, ...messages)
    }
    function cMsg(category, ...messages) {
        return log(category, false, logLevel.DEBUG, ...messages)
    }
    function cMsgF(category, ...messages) {
        return log(category, true, logLevel.DEBUG, ...messages)
    }
    function wrn(...messages) {
        return log(defaultCategory, true, logLevel.WARNING, ...messages)
    }
    function cWrn(category, ...messages) {
        return log(category, true, logLevel.WARNING, ...messages)
    }
    function err(...messages) {
        return log(defaultCategory, true, logLevel.ERROR, ...messages)
    }
    function cErr(category, ...messages) {
        return log(category, true, logLevel.ERROR, ...messages)
    }

    // The error object is made here, so its trace reads stack, log, the public function and
    // then the caller, whose name is the fourth line's text before its at sign.
    function stack() {
        return new Error().stack
    }

    function log(category, isLogFunc, level, ...messages) {
        if (arguments.length < 4) {
            console.error("Invalid arguments")
            return
        }
        var functionName = ""
        if (isLogFunc === true) {
            var frames = String(stack()).split("\n")
            if (frames.length > 3) {
                var at = frames[3].indexOf("@")
                functionName = at < 0 ? frames[3] : frames[3].substring(0, at)
                // Compiled ahead of time, a signal handler's frame reads "expression for onX";
                // the logger would take "expression" as the name and the rest as text.
                var handler = "expression for "
                if (functionName.startsWith(handler))
                    functionName = functionName.substring(handler.length)
            }
        }
        var words = ["qmlLogger", qmlLog.getCategoryName(category), functionName].concat(messages)
        if (level === logLevel.WARNING)
            console.warn(...words)
        else if (level === logLevel.ERROR)
            console.error(...words)
        else
            console.log(...words)
    }
}
