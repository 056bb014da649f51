#pragma once
// The program's one way of reporting. Each function formats into 512 bytes
// (longer messages are cut to 511 characters). Outside text - names, paths,
// payloads - only ever enters as a "%s" argument, never as the format.
//
//   DebugTrace           console line only
//   DebugErrTrace        "ERROR: " console line; the whole line to the logger (level 2)
//   DebugNotifTrace      "Notification: " console line; the bare message (level 1)
//   DebugHistoryTrace    "Notification: " console line; the bare message (level 0)
//   DebugDiagnosticTrace no console line; the bare message (level 3)
//
// Console lines are serialised by one recursive mutex; the logger is called
// after it is released. Without a logger the text goes to the Qt debug log.

#define TBNET_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

void DebugTrace(const char* file, int line, const char* function, const char* format, ...)
    TBNET_PRINTF_FORMAT(4, 5);
void DebugErrTrace(const char* file, int line, const char* function, const char* format, ...)
    TBNET_PRINTF_FORMAT(4, 5);
void DebugNotifTrace(const char* file, int line, const char* function, const char* format, ...)
    TBNET_PRINTF_FORMAT(4, 5);
void DebugHistoryTrace(const char* file, int line, const char* function, const char* format, ...)
    TBNET_PRINTF_FORMAT(4, 5);
void DebugDiagnosticTrace(const char* file, int line, const char* function, const char* format, ...)
    TBNET_PRINTF_FORMAT(4, 5);

// Call-site macros: pass the file, line and full signature of the caller.
#define TRACE(...) DebugTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define TRACE_ERR(...) DebugErrTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define TRACE_NOTIF(...) DebugNotifTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define TRACE_HISTORY(...) DebugHistoryTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define TRACE_DIAG(...) DebugDiagnosticTrace(__FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
