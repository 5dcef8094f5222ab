#pragma once

#include <QString>

// The two passes of the chat markup conversion, each equal to QString::replace with one
// expression (no options) and its replacement, in time linear in the text:
//   links:   "\|H(.*?)\|h(.*?)\|h"                             -> "\2"
//   colours: "\|c([0-9A-Fa-f]{8})(.*?)(?:\|r|$|(\|c))"         -> "<font color=\"#\1\">\2</font>\3"
// As in the expressions, no group crosses a line break ('.' is not '\n') and '$' is the end of
// the text or the position before a final '\n'. The fuzz target fuzz_chatmarkup holds them to
// the expressions themselves.
namespace ChatMarkup {

// Exactly QString::toHtmlEscaped ('<', '>', '&' and '"' as entities), without copying a text
// that has none of them: most chat lines have none.
QString escapeHtml(const QString &text);

// Every link becomes its visible text.
QString replaceLinks(const QString &text);

// One replacement pass of the colour rule into `out`; false (and `out` unspecified) when the
// text has no colour code left that the rule matches.
bool replaceColours(const QString &text, QString &out);

} // namespace ChatMarkup
