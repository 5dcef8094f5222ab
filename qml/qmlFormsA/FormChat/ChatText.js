.pragma library
.import ORV.DavIrazar 1.0 as DavIrazar

// What the chat shows of a line, kept apart from the views so that a test can read it alone.

var whisperColor = Qt.lighter("magenta")

// The colour of a line of that message type, of its sender link, and of the input line while
// that type is active.
function colorFor(msgType) {
    switch (msgType) {
    case DavIrazar.WorldChatHandler.Say:
        return "white"
    case DavIrazar.WorldChatHandler.Party:
        return "lightblue"
    case DavIrazar.WorldChatHandler.Guild:
        return "lightgreen"
    case DavIrazar.WorldChatHandler.Channel:
        return "lightgray"
    case DavIrazar.WorldChatHandler.Raid:
        return "orange"
    case DavIrazar.WorldChatHandler.Whisper:
    case DavIrazar.WorldChatHandler.WhisperSelf:
        return whisperColor
    case DavIrazar.WorldChatHandler.Notification:
        return "red"
    default:
        return "yellow"
    }
}

// Text from a server (names, channel labels, notifications) before it goes into rich text: the
// handlers escape only the message bodies.
function escaped(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                       .replace(/"/g, "&quot;")
}

// What stands in the input for a line end of a pasted text: a text field shows none of its own,
// which would run the lines together, and Return sends each line apart.
var lineEnd = "\u21b5"

// The text as the input keeps it: a line end of any kind (CR LF, CR, LF, the other breaks) as
// lineEnd, a tab as a blank, and no other control character, which no message may hold.
function inputText(text) {
    return String(text).replace(/\r\n|[\n\r\u000b\u000c\u0085\u2028\u2029]/g, lineEnd)
                       .replace(/\t/g, " ").replace(/[\u0000-\u001f\u007f-\u009f]/g, "")
}

// The line being typed: the input's text up to its first line end.
function firstLine(text) {
    var value = String(text)
    var end = value.indexOf(lineEnd)
    return end < 0 ? value : value.slice(0, end)
}

// The lines Return sends, as if each were typed with Return after it: a text of one line as it
// is; of several, those that hold anything (a line end at the end adds none).
function linesOf(text) {
    var lines = String(text).split(lineEnd)
    if (lines.length === 1)
        return lines
    var kept = lines.filter(function (line) {
        return line.length > 0
    })
    return kept.length > 0 ? kept : [""]
}

function upperFirst(text) {
    var value = String(text)
    return value.charAt(0).toUpperCase() + value.slice(1)
}

// The player a "player:NAME" link names, or null for a link of any other kind.
function playerOfLink(link) {
    var value = String(link)
    var colon = value.indexOf(":")
    if (colon < 0 || value.slice(0, colon) !== "player")
        return null
    return value.slice(colon + 1)
}

// One chat line as rich text: "To " on the user's own whispers, the channel label, the sender as
// a link in the line's colour, then the message, which is rich text already.
function lineHtml(msgType, name, text, channel) {
    var prefix = ""
    // A part of the chat form, whose texts the catalogue keys under its name.
    if (msgType === DavIrazar.WorldChatHandler.WhisperSelf)
        prefix += qsTranslate("FormChat", "To") + " "
    if (channel)
        prefix += "[" + escaped(channel) + "] "
    if (name) {
        prefix += "<style type='text/css'>a:link {color:" + colorFor(msgType)
                + "; text-decoration: none;}</style>"
        var shown = escaped(name)
        prefix += "<a href=\"player:" + shown + "\">[" + shown + "]</a> "
    }
    return prefix + text
}
