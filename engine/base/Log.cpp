/*
 * Filters log lines by level and delivers them to a replaceable sink or to standard error. The
 * printf-style functions format through vwrite and end in write, which checks the level again and
 * delivers under the mutex that also guards the level and the sink.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine::log {

namespace {
std::mutex g_mutex;
LogLevel g_level = LogLevel::Info;
Sink g_sink;

const char* levelName(LogLevel l) {
    switch (l) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warn:
            return "warn";
        case LogLevel::Error:
            return "error";
        default:
            return "";
    }
}

void vwrite(LogLevel l, const char* tag, const char* fmt, va_list ap) {
    // Saves formatting a line that would be dropped. level() has released the mutex by the time
    // write takes it, which matters because std::mutex is not recursive.
    if (l < level()) return;
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and leaves ap for the second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::vector<char> buf(n > 0 ? n + 1 : 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    write(l, tag, buf.data());
}
}  // namespace

void setLevel(LogLevel l) {
    std::lock_guard lock(g_mutex);
    g_level = l;
}

LogLevel level() {
    std::lock_guard lock(g_mutex);
    return g_level;
}

void setSink(Sink sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void write(LogLevel l, const std::string& tag, const std::string& message) {
    std::lock_guard lock(g_mutex);
    if (l < g_level) return;
    if (g_sink) {
        // The sink runs with the mutex held, so lines arrive one at a time and the sink must not
        // call back into this namespace.
        g_sink(l, tag, message);
        return;
    }
    std::fprintf(stderr, "[%s] %s: %s\n", levelName(l), tag.c_str(), message.c_str());
}

#define ENGINE_LOG_FN(name, lvl)                       \
    void name(const char* tag, const char* fmt, ...) { \
        va_list ap;                                    \
        va_start(ap, fmt);                             \
        vwrite(lvl, tag, fmt, ap);                     \
        va_end(ap);                                    \
    }
ENGINE_LOG_FN(debug, LogLevel::Debug)
ENGINE_LOG_FN(info, LogLevel::Info)
ENGINE_LOG_FN(warn, LogLevel::Warn)
ENGINE_LOG_FN(error, LogLevel::Error)
#undef ENGINE_LOG_FN

void reset() {
    std::lock_guard lock(g_mutex);
    g_level = LogLevel::Info;
    g_sink = nullptr;
}

}  // namespace engine::log
