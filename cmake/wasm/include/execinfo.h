// No stack walking in the browser build: a crash report carries no frames.
#pragma once

inline int backtrace(void**, int) {
    return 0;
}
inline char** backtrace_symbols(void* const*, int) {
    return nullptr;
}
