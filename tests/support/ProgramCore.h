#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class CoreStandIn;

// What a whole sign-in needs of the program besides the sessions, set up as the program does:
// the twin families, a temporary folder of the test's own for the game data's working copies,
// and the core thread with the database manager.
class ProgramCore
{
public:
    ProgramCore();
    ~ProgramCore();
    ProgramCore(const ProgramCore &) = delete;
    ProgramCore &operator=(const ProgramCore &) = delete;

    bool isValid() const { return m_temp.isValid(); }
    CoreStandIn *core() const { return m_core.get(); }
    // The folder under which the temporary root lies.
    QString tempPath() const { return m_temp.path(); }

private:
    QTemporaryDir m_temp;
    std::unique_ptr<CoreStandIn> m_core;
};
