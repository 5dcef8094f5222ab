#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class CoreFrontend;
class DbcManager;
class InternalAPIFrontend;

// What a whole sign-in needs of the program besides the sessions, set up as the program does:
// the twin families, a temporary folder of the test's own for the game data's working copies,
// and the core service with its services in the core thread.
class ProgramCore
{
public:
    // Returns once the core's services exist.
    ProgramCore();
    // Lets the core and the web client it uses go, and waits until their threads have ended.
    ~ProgramCore();
    enum class NetworkThread { Wait, DoNotWait };
    // The end of the destructor, early. Then also waits, unless told not to, until the network
    // thread has handled what the core's end told it (a test that holds that thread must not).
    void end(NetworkThread network);
    ProgramCore(const ProgramCore &) = delete;
    ProgramCore &operator=(const ProgramCore &) = delete;

    bool isValid() const;
    CoreFrontend *core() const { return m_core.get(); }
    // The core's game-data database manager; it lives in the core thread.
    DbcManager *dbcManager() const;
    // The folder under which the temporary root lies.
    QString tempPath() const { return m_temp.path(); }

private:
    QTemporaryDir m_temp;
    // Keeps the web client's backend, which the core's statistics driver uses, in sight of the
    // end.
    std::unique_ptr<InternalAPIFrontend> m_api;
    std::unique_ptr<CoreFrontend> m_core;
};
