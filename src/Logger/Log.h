#pragma once

#include "Logger.h"

#include <QDebug>

// Log statements of the system: every line names its category and, unless the _NOFN variant is
// used, the plain name of the enclosing function. The stream after the macro is evaluated only
// when some destination takes the line.
#define TLOG_IMPL(category, level, type, function)                                                 \
    if (!Logger::isEnabled(category, type)) {                                                      \
    } else                                                                                         \
        QMessageLogger(__FILE__, __LINE__, function, category).level()

#define TLOG_DEBUG(category) TLOG_IMPL(category, debug, QtDebugMsg, __func__)
#define TLOG_WARNING(category) TLOG_IMPL(category, warning, QtWarningMsg, __func__)
#define TLOG_CRITICAL(category) TLOG_IMPL(category, critical, QtCriticalMsg, __func__)

#define TLOG_DEBUG_NOFN(category) TLOG_IMPL(category, debug, QtDebugMsg, nullptr)
#define TLOG_WARNING_NOFN(category) TLOG_IMPL(category, warning, QtWarningMsg, nullptr)
#define TLOG_CRITICAL_NOFN(category) TLOG_IMPL(category, critical, QtCriticalMsg, nullptr)

// A debug line whose text is made in one piece, for the statements that run for every packet,
// read or received line: the stream's formatting of each piece costs more than the rest of such
// a line. The text is evaluated only when some destination takes the line.
#define TLOG_DEBUG_LINE_IMPL(category, text, function)                                             \
    do {                                                                                           \
        if (Logger::isEnabled(category, QtDebugMsg)) {                                             \
            qt_message_output(QtDebugMsg,                                                          \
                              QMessageLogContext(__FILE__, __LINE__, function, category), text);   \
        }                                                                                          \
    } while (false)

#define TLOG_DEBUG_LINE(category, text) TLOG_DEBUG_LINE_IMPL(category, text, __func__)
#define TLOG_DEBUG_NOFN_LINE(category, text) TLOG_DEBUG_LINE_IMPL(category, text, nullptr)
