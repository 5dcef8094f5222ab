#pragma once

#include <QString>

// Fills the game-data text templates (server messages, channel names).
namespace DbcTemplate {

// `pattern` with its first "%s" replaced by `value`, as plain text: nothing else in the pattern
// or the value is interpreted, so a template or a server's text can never act as a printf
// format. A pattern without "%s" comes back unchanged.
QString fill(const QString &pattern, const QString &value);

} // namespace DbcTemplate
