/*
 * Turns each trace call into a console line, a logger entry or both. The five variadic functions
 * only pick a kind; Emit formats the message once and routes it by that kind. The logger is a
 * process-wide atomic pointer set through SetInstance, and without one the text goes to qDebug.
 */
#include "TBNetTrace.h"

#include "cEventLogger.h"

#include <QDebug>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

constexpr int TRACE_BUFFER_SIZE = 512;
// Console line: prefix + message + "\t(file:///" + file + ":" + line + ":)".
constexpr int LINE_BUFFER_SIZE = TRACE_BUFFER_SIZE + 1024;

// Built on first use, so tracing from another source file's static initialisers finds a
// constructed mutex.
std::recursive_mutex& TraceMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::atomic<cEventLogger*> gInstalledLogger{nullptr};

enum class eTraceKind { PLAIN, ERR, NOTIF, HIST, DIAG };

void Emit(eTraceKind kind, const char* file, int line, const char* format, va_list args)
{
    char message[TRACE_BUFFER_SIZE];
    vsnprintf(message, sizeof message, format, args);

    char consoleLine[LINE_BUFFER_SIZE];
    consoleLine[0] = '\0';
    if (kind != eTraceKind::DIAG) {
        const char* prefix = "";
        if (kind == eTraceKind::ERR)
            prefix = "ERROR: ";
        else if (kind == eTraceKind::NOTIF || kind == eTraceKind::HIST)
            prefix = "Notification: ";
        // The prefix and message take at most 14 + 511 characters and fit, so only the file and
        // line part can be cut.
        snprintf(consoleLine, sizeof consoleLine, "%s%s\t(file:///%s:%d:)", prefix, message,
                 file ? file : "", line);
        std::lock_guard<std::recursive_mutex> guard(TraceMutex());
        fputs(consoleLine, stdout);
        fputc('\n', stdout);
        fflush(stdout);
    }

    if (kind == eTraceKind::PLAIN)
        return;

    // consoleLine is filled here because ERR took the console branch above; DIAG leaves it empty.
    const char* text = kind == eTraceKind::ERR ? consoleLine : message;
    cEventLogger* logger = cEventLogger::Instance();
    // Instance has already logged its own notice by now, so this case gives two debug entries. The
    // "%s" keeps percent signs in the text from being read as a format.
    if (!logger) {
        qDebug("%s", text);
        return;
    }
    switch (kind) {
    case eTraceKind::ERR:
        logger->EventLoggerReportErrorEvent(text);
        break;
    case eTraceKind::NOTIF:
        logger->EventLoggerReportNotification(text);
        break;
    case eTraceKind::HIST:
        logger->EventLoggerReportHistory(text);
        break;
    case eTraceKind::DIAG:
        logger->EventLoggerReportEvent(text);
        break;
    case eTraceKind::PLAIN:
        break;
    }
}

} // namespace

cEventLogger* cEventLogger::Instance()
{
    // Pairs with the release store in SetInstance, so a thread that sees the pointer also sees
    // what was written to the logger before it was installed.
    cEventLogger* logger = gInstalledLogger.load(std::memory_order_acquire);
    if (!logger)
        qDebug("Event Logger has not been created yet!");
    return logger;
}

void cEventLogger::SetInstance(cEventLogger* logger)
{
    // Stores the pointer without freeing the previous logger. Emit uses the pointer it loaded with
    // no lock held, so a logger must outlive any trace still running.
    gInstalledLogger.store(logger, std::memory_order_release);
}

// A macro because va_start has to run in the variadic function itself. It relies on the parameters
// being called file, line and format.
#define TBNET_TRACE_BODY(kind)                                                                     \
    va_list args;                                                                                  \
    va_start(args, format);                                                                        \
    Emit(kind, file, line, format, args);                                                          \
    va_end(args)

void DebugTrace(const char* file, int line, const char*, const char* format, ...)
{
    TBNET_TRACE_BODY(eTraceKind::PLAIN);
}

void DebugErrTrace(const char* file, int line, const char*, const char* format, ...)
{
    TBNET_TRACE_BODY(eTraceKind::ERR);
}

void DebugNotifTrace(const char* file, int line, const char*, const char* format, ...)
{
    TBNET_TRACE_BODY(eTraceKind::NOTIF);
}

void DebugHistoryTrace(const char* file, int line, const char*, const char* format, ...)
{
    TBNET_TRACE_BODY(eTraceKind::HIST);
}

void DebugDiagnosticTrace(const char* file, int line, const char*, const char* format, ...)
{
    TBNET_TRACE_BODY(eTraceKind::DIAG);
}
