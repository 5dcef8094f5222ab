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

// What stands in the input for a line end of a text of several lines (the chat input processor
// defines it): a text field shows none of its own, which would run the lines together, and
// Return sends each line apart. Its line feed shows as a blank after the sign; since no text from
// outside brings a control character into the input, a sign typed on its own stays text.
var lineEnd = String.fromCharCode(DavIrazar.ChatProcessorFrontend.LineEndSign,
                                  DavIrazar.ChatProcessorFrontend.LineEndBreak)

// A line of the input holds at most this many characters, as a message does.
var maxLineLength = 255
// The input as a whole holds at most this many: a text field holds no more by default, and far
// more than a person types. A paste that would make it longer is refused whole.
var maxInputLength = 32767

// Text from outside (typed, pasted) as the input keeps it: a line end of any kind (CR LF, CR,
// LF, the other breaks) as lineEnd, a tab as a blank, and no other control character, which no
// message may hold.
function cleaned(text) {
    return String(text).replace(
                /\r\n|[\n\r\u000b\u000c\u0085\u2028\u2029]|[\u0000-\u001f\u007f-\u009f]/g,
                function (found) {
                    if (found === "\t")
                        return " "
                    if (found === "\r\n" || /[\n\r\u000b\u000c\u0085\u2028\u2029]/.test(found))
                        return lineEnd
                    return ""
                })
}

// The input's text once the person has changed it from before to after, the cursor then at
// cursor (the end of what they put in), and where the cursor goes: what they put in is cleaned,
// a change that touches a line end takes it whole (one typed inside it goes after it), and no
// line grows past maxLineLength by it (what they put in is cut, each line on its own, as a field
// cuts what goes past its length; a line the program put back longer stays whole). tooLong when
// the whole would hold more than maxInputLength characters (after as well: a field cuts at its
// maximumLength, which is one more).
function edited(before, after, cursor) {
    var start = 0
    var end = before.length
    // What follows the cursor is what followed the change.
    var kept = after.length - cursor
    if (cursor >= 0 && kept >= 0 && kept <= before.length
            && before.slice(before.length - kept) === after.slice(cursor)) {
        end = before.length - kept
    } else {
        var afterEnd = after.length
        while (end > 0 && afterEnd > 0
               && before.charCodeAt(end - 1) === after.charCodeAt(afterEnd - 1)) {
            --end
            --afterEnd
        }
        cursor = afterEnd
    }
    var limit = Math.min(cursor, end)
    while (start < limit && before.charCodeAt(start) === after.charCodeAt(start))
        ++start
    var inserted = cleaned(after.slice(start, cursor))
    // Between a line end's sign and its line feed.
    var inside = function (at) {
        return at > 0 && at < before.length && before.charAt(at) === lineEnd.charAt(1)
    }
    if (start === end) {
        if (inside(start)) {
            ++start
            ++end
        }
    } else {
        if (inside(start))
            --start
        if (inside(end))
            ++end
    }
    var head = before.slice(0, start)
    var tail = before.slice(end)
    var headEnd = head.lastIndexOf(lineEnd)
    var headLine = headEnd < 0 ? head : head.slice(headEnd + lineEnd.length)
    var tailLine = firstLine(tail)
    var lines = inserted.split(lineEnd)
    for (var i = 0; i < lines.length; ++i) {
        var room = maxLineLength - (i === 0 ? headLine.length : 0)
                - (i === lines.length - 1 ? tailLine.length : 0)
        if (lines[i].length > room) {
            var line = lines[i].slice(0, Math.max(0, room))
            // Never half a character.
            if (/[\ud800-\udbff]$/.test(line))
                line = line.slice(0, -1)
            lines[i] = line
        }
    }
    inserted = lines.join(lineEnd)
    var text = head + inserted + tail
    return {
        "text": text,
        "cursor": head.length + inserted.length,
        "tooLong": text.length > maxInputLength || after.length > maxInputLength
    }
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

// The input's text once lines given back (several kept apart by lineEnd) have come: into the
// line being typed when that is empty, else after all it holds, each on a line of its own, so
// that no line typed meanwhile joins them.
function withLinesGivenBack(text, lines) {
    var value = String(text)
    if (firstLine(value).length === 0)
        return lines + value
    return value + (value.endsWith(lineEnd) ? "" : lineEnd) + lines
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
