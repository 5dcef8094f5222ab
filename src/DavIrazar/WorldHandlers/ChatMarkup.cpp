#include "ChatMarkup.h"

#include <algorithm>

namespace ChatMarkup {

namespace {

constexpr int s_colourDigits = 8;

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Whether the two characters at `at` are '|' and `second`; `at + 1` must be inside the text.
bool isCode(const QChar *s, int at, char16_t second)
{
    return s[at] == QLatin1Char('|') && s[at + 1].unicode() == second;
}

// The first "|<second>" that starts in [from, limit - 1), or -1.
int findCode(const QChar *s, int from, int limit, char16_t second)
{
    for (int at = from; at + 1 < limit; ++at) {
        if (isCode(s, at, second))
            return at;
    }
    return -1;
}

int lineEnd(const QChar *s, int from, int size)
{
    for (int at = from; at < size; ++at) {
        if (s[at] == QLatin1Char('\n'))
            return at;
    }
    return size;
}

// "|c" and eight hexadecimal digits at `at`.
bool isColourCode(const QChar *s, int at, int size)
{
    if (at + 2 + s_colourDigits > size || !isCode(s, at, u'c'))
        return false;
    for (int digit = at + 2; digit < at + 2 + s_colourDigits; ++digit) {
        if (!isHexDigit(s[digit]))
            return false;
    }
    return true;
}

} // namespace

QString escapeHtml(const QString &text)
{
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    const auto special = [](QChar c) {
        const ushort u = c.unicode();
        return u == '<' || u == '>' || u == '&' || u == '"';
    };
    const QChar *first = std::find_if(begin, end, special);
    if (first == end)
        return text;
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8 + 8);
    escaped.append(begin, int(first - begin));
    for (const QChar *at = first; at != end; ++at) {
        switch (at->unicode()) {
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '"':
            escaped += QLatin1String("&quot;");
            break;
        default:
            escaped += *at;
            break;
        }
    }
    return escaped;
}

QString replaceLinks(const QString &text)
{
    const QChar *s = text.constData();
    const int size = text.size();
    QString out;
    int copied = 0; // everything before this is in `out` or replaced
    int from = 0;
    int end = -1; // the end of the line of the last candidate
    for (;;) {
        const int start = findCode(s, from, size, u'H');
        if (start < 0)
            break;
        if (end < start)
            end = lineEnd(s, start, size);
        // The lazy groups take the first "|h" after the "|H" and the first one after that, both
        // before the line ends; no other split of the line can do better.
        const int first = findCode(s, start + 2, end, u'h');
        const int second = first < 0 ? -1 : findCode(s, first + 2, end, u'h');
        if (second < 0) {
            // A later "|H" in this line sees a part of the same "|h"s: none of them matches.
            from = end + 1;
            continue;
        }
        if (out.isNull())
            out.reserve(size);
        out.append(s + copied, start - copied);
        out.append(s + first + 2, second - first - 2);
        copied = from = second + 2;
    }
    if (copied == 0)
        return text;
    out.append(s + copied, size - copied);
    return out;
}

bool replaceColours(const QString &text, QString &out)
{
    const QChar *s = text.constData();
    const int size = text.size();
    out.clear();
    int copied = 0;
    bool replaced = false;
    for (int at = 0; at + 1 < size;) {
        if (!isColourCode(s, at, size)) {
            ++at;
            continue;
        }
        const int spanStart = at + 2 + s_colourDigits;
        int spanEnd = -1;
        int matchEnd = 0;
        bool reopens = false;
        int p = spanStart;
        for (;; ++p) {
            // The alternatives in the expression's order: reset code, end, next colour code.
            if (p + 1 < size && isCode(s, p, u'r')) {
                spanEnd = p;
                matchEnd = p + 2;
                break;
            }
            if (p == size || (p == size - 1 && s[p] == QLatin1Char('\n'))) {
                spanEnd = p;
                matchEnd = p;
                break;
            }
            if (p + 1 < size && isCode(s, p, u'c')) {
                spanEnd = p;
                matchEnd = p + 2;
                reopens = true;
                break;
            }
            if (s[p] == QLatin1Char('\n'))
                break;
        }
        if (spanEnd < 0) {
            // Any "|c" before this line break would have ended the span, so no match can start
            // before it.
            at = p + 1;
            continue;
        }
        if (!replaced) {
            out.reserve(size + 64);
            replaced = true;
        }
        out.append(s + copied, at - copied);
        out.append(QLatin1String("<font color=\"#"));
        out.append(s + at + 2, s_colourDigits);
        out.append(QLatin1String("\">"));
        out.append(s + spanStart, spanEnd - spanStart);
        out.append(QLatin1String("</font>"));
        if (reopens)
            out.append(QLatin1String("|c"));
        copied = at = matchEnd;
    }
    if (replaced)
        out.append(s + copied, size - copied);
    return replaced;
}

} // namespace ChatMarkup
