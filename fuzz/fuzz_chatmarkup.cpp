// The chat markup conversion, the one place where a server's text is turned into rich text.
// Three properties besides the sanitizers:
// - the handlers' escape gives exactly what QString::toHtmlEscaped gives;
// - the hand-written scanner gives exactly what the two regular expressions give (kept here as
//   the reference) for every text the packet reader can produce;
// - on escaped text, as the handlers call it, the only markup in the result is the font elements
//   the conversion writes: a server cannot open any other tag or attribute.

#include "ChatMarkup.h"
#include "FuzzEnvironment.h"
#include "WorldChatHandler.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

// Longer texts only go through the scanner: the reference is quadratic in them.
constexpr int s_referenceLimit = 4096;

QString referenceConversion(const QString &text)
{
    static const QRegularExpression links(QStringLiteral("\\|H(.*?)\\|h(.*?)\\|h"));
    static const QRegularExpression colours(
        QStringLiteral("\\|c([0-9A-Fa-f]{8})(.*?)(?:\\|r|$|(\\|c))"));
    QString result = text;
    result.replace(links, QStringLiteral("\\2"));
    while (colours.match(result).hasMatch())
        result.replace(colours, QStringLiteral("<font color=\"#\\1\">\\2</font>\\3"));
    return result;
}

[[noreturn]] void fail(const char *what, const QString &text, const QString &got,
                       const QString &expected = QString())
{
    std::fprintf(stderr, "fuzz_chatmarkup: %s\n  text:     %s\n  got:      %s\n  expected: %s\n",
                 what, qPrintable(text), qPrintable(got), qPrintable(expected));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

// The input is the text's bytes as a packet carries them (UTF-8, decoded as the packet reader
// decodes them, so never with a lone surrogate).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QString escaped = text.toHtmlEscaped();
    if (ChatMarkup::escapeHtml(text) != escaped)
        fail("escapes otherwise than QString::toHtmlEscaped", text, ChatMarkup::escapeHtml(text),
             escaped);
    const QString converted = WorldChatHandler::convertMarkup(escaped);
    if (!FuzzChat::onlyFontMarkup(converted))
        fail("markup other than the font elements", escaped, converted);
    if (text.size() <= s_referenceLimit) {
        const QString raw = WorldChatHandler::convertMarkup(text);
        const QString expected = referenceConversion(text);
        if (raw != expected)
            fail("differs from the regular expressions", text, raw, expected);
        const QString expectedEscaped = referenceConversion(escaped);
        if (converted != expectedEscaped)
            fail("differs from the regular expressions", escaped, converted, expectedEscaped);
    }
    return 0;
}
