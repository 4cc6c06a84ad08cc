// The log, misuse reports and consistency checks: how the library tells the
// host, a plugin or the host's developers that something is off.
#pragma once

// One line (or one piece of a line) into the host's log: formatted like
// printf, handed to the host in one call of its log slot.
void TVEKLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A plugin's misuse of the interface, to the current plugin's error
// callback when it has one. Checks that exist only for such a report are
// made only when TVEKHasError() says someone would hear it.
void TVEKSendError(const char* message);
int TVEKHasError();
// "[<current plugin's name>]: <message>" as a line of the log.
void TVEKLogPluginWarning(const char* message);

// Consistency checks go to the host's assertion handler and are not even
// evaluated without one. Whether the host has one is read once, with the
// rest of its table (which stays unchanged from start-up on).
extern bool gHostHasAssertHandler;
inline bool TVEKHasAssertHandler() { return gHostHasAssertHandler; }
void TVEKFailAssertion(const char* condition, const char* file, int line);

// A consistency check: the condition is evaluated only when the host has an
// assertion handler, which receives its text, this file and the line.
#define TVEK_ASSERT(cond)                                             \
    do {                                                              \
        if (TVEKHasAssertHandler() && !(cond))                        \
            TVEKFailAssertion(#cond, __FILE__, __LINE__);             \
    } while (0)
