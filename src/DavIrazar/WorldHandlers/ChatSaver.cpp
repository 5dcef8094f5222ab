/*
 * Keeps at most 51 sent lines, oldest first, with a cursor that previousLine and nextLine move one
 * step at a time; adding a line always puts the cursor past the newest line.
 */
#include "ChatSaver.h"

ChatSaver::ChatSaver(QObject *parent)
    : QObject(parent)
{ }

ChatSaver::~ChatSaver() = default;

void ChatSaver::addLine(int msgType, const QString &to, const QString &msg)
{
    // When full, the oldest line is dropped before adding, so the 52nd line pushes out the first
    // one.
    if (int(m_lines.size()) >= capacity)
        m_lines.erase(m_lines.begin());
    m_lines.push_back(std::make_unique<ChatHistoryLine>(ChatHistoryLine{msgType, to, msg}));
    m_cursor = int(m_lines.size());
}

const ChatHistoryLine *ChatSaver::previousLine()
{
    if (m_cursor < 1)
        return nullptr;
    --m_cursor;
    return m_lines.at(size_t(m_cursor)).get();
}

const ChatHistoryLine *ChatSaver::nextLine()
{
    if (m_cursor >= int(m_lines.size()))
        return nullptr;
    ++m_cursor;
    if (m_cursor == int(m_lines.size()))
        return &m_blankLine;
    return m_lines.at(size_t(m_cursor)).get();
}
