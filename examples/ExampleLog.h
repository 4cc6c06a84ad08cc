/*
 * The examples' log helper: printf-style lines into the simulator's log.
 * TVEKDebugString takes the text as it is, so build the line and end it
 * yourself.
 */
#ifndef EXAMPLE_LOG_H
#define EXAMPLE_LOG_H

#include <TVEK/TVEKUtilities.h>

#include <stdarg.h>
#include <stdio.h>

static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

static void Log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    TVEKDebugString(line);
}

#endif
