/*
 * Runs an event-loop thread that hosts m_context, and quits and joins it on destruction.
 */
#include "ThreadHost.h"

ThreadHost::ThreadHost()
{
    m_context.moveToThread(&m_thread);
    m_thread.start();
}

ThreadHost::~ThreadHost()
{
    m_thread.quit();
    m_thread.wait();
}
