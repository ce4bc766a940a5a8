// Debug traces: printf-style lines handed to the desktop with their source position.
#pragma once

#include <string>

#include "shell/FormatCheck.h"
#include "shell/Platform.h"

namespace kestrio {

void TraceFormat(Platform& platform, const char* file, int line, const char* format, ...)
    KESTRIO_PRINTF_FORMAT(4, 5);

}  // namespace kestrio

#define KTRACE(...) ::kestrio::TraceFormat(platform, __FILE__, __LINE__, __VA_ARGS__)
