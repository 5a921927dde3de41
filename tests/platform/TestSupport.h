#pragma once
// Small helpers shared by the platform tests: a scratch folder, a log
// capture, and a main-queue pump.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Value.h"

namespace engine {
// Readable Values in test failures.
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.describe(); }
}  // namespace engine

namespace testsupport {

// A fresh folder under the system temp folder, removed afterwards. Its path
// ends in "/".
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trihop-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) _path = std::string(buf.data()) + "/";
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!_path.empty()) std::filesystem::remove_all(_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(_path, ec))
            out.push_back(e.path().filename().string());
        return out;
    }

private:
    std::string _path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects log lines while alive.
class LogCapture {
public:
    struct Line {
        engine::LogLevel level;
        std::string tag, message;
    };
    LogCapture() {
        engine::log::setSink([this](engine::LogLevel l, const std::string& tag, const std::string& msg) {
            std::lock_guard lock(_mutex);
            _lines.push_back({l, tag, msg});
        });
    }
    ~LogCapture() { engine::log::setSink(nullptr); }

    std::vector<Line> lines() const {
        std::lock_guard lock(_mutex);
        return _lines;
    }
    // Whether a line with `tag` contains `text`.
    bool has(const std::string& tag, const std::string& text) const {
        std::lock_guard lock(_mutex);
        for (auto& l : _lines)
            if (l.tag == tag && l.message.find(text) != std::string::npos) return true;
        return false;
    }

private:
    mutable std::mutex _mutex;
    std::vector<Line> _lines;
};

// Drains the main queue on this thread until `done` answers true or the
// time runs out; answers `done()`.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        engine::MainQueue::instance().drain();
        if (done()) break;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testsupport
