#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// One line the user sent, as the chat input recalls it.
struct ChatHistoryLine
{
    int msgType = 0; // a WorldChatHandler::MsgType
    QString to; // the whisper recipient or channel name that went with it
    QString msg; // the text as typed
};

// The chat input's history of sent lines, in memory only, walked with the up and down keys.
// Lives in the chat input backend's thread; no locking.
class ChatSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int capacity = 51;

    explicit ChatSaver(QObject *parent = nullptr);
    ~ChatSaver() override;

    // Remembers a line and puts the cursor past it, wherever the user had stepped to.
    void addLine(int msgType, const QString &to, const QString &msg);
    // The next older line, or null at the oldest. The line stays the saver's: copy it at once.
    const ChatHistoryLine *previousLine();
    // The next newer line, the blank line past the newest, or null when already past it.
    const ChatHistoryLine *nextLine();

private:
    std::vector<std::unique_ptr<ChatHistoryLine>> m_lines; // oldest first
    int m_cursor = 0; // m_lines.size(): past the newest line
    const ChatHistoryLine m_blankLine; // Unknown: the input keeps its current type
};
