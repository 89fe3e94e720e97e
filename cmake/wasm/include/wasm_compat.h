// Included before every source of the browser build: the few Linux and C++ library calls the
// engine makes that this emscripten lacks.
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif
// Only the current directory form the engine uses; the in-memory file system has no races to guard.
inline int renameat2(int, const char* from, int, const char* to, unsigned int flags) {
    struct stat st;
    if ((flags & RENAME_NOREPLACE) && ::stat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from, to);
}
#endif

#ifdef __cplusplus
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

// This libc++ has no floating-point to_chars: the shortest %g form that reads back the same.
namespace std {
inline to_chars_result to_chars(char* first, char* last, float value) {
    char text[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    const size_t length = std::strlen(text);
    if (length > size_t(last - first)) return {last, errc::value_too_large};
    std::memcpy(first, text, length);
    return {first + length, errc()};
}
} // namespace std
#endif
