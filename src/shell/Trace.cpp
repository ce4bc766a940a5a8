/*
 * Expands the format with FormatV before the call, so the platform gets finished text, not a
 * pattern.
 */
#include "shell/Trace.h"

#include <cstdarg>

#include "shell/Text.h"

namespace kestrio {

void TraceFormat(Platform& platform, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    platform.Trace(file, line, text);
}

}  // namespace kestrio
