// Lets the compiler check printf-style calls against their patterns. MinGW's compilers
// would check them against the Microsoft printf, which knows no %zu; the patterns here
// follow the C standard, and the C library's own formatting is used on every desktop.
#pragma once

#if defined(__MINGW32__)
#define KESTRIO_PRINTF_FORMAT(pattern, first) __attribute__((format(gnu_printf, pattern, first)))
#elif defined(__GNUC__) || defined(__clang__)
#define KESTRIO_PRINTF_FORMAT(pattern, first) __attribute__((format(printf, pattern, first)))
#else
#define KESTRIO_PRINTF_FORMAT(pattern, first)
#endif
