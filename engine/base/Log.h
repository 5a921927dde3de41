#pragma once
// Levelled log lines with a module tag: "[warn] userdefault: moved aside ...".
// Tests can capture lines with a sink.

#include <functional>
#include <string>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

namespace log {

using Sink = std::function<void(LogLevel, const std::string& tag, const std::string& message)>;

void setLevel(LogLevel level);
LogLevel level();
// Replaces where lines go (default: standard error). A null sink restores the default.
void setSink(Sink sink);
void write(LogLevel level, const std::string& tag, const std::string& message);

void debug(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void info(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void warn(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void error(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Restores level Info and the default sink.
void reset();

}  // namespace log
}  // namespace engine
