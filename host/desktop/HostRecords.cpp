/*
 * Turns two groups of host calls into JSON lines: analytics events go to one file, requests to
 * another and also to a list in memory. Each group is a table of contract rows, and answer() looks
 * the row up by address in the first table, then in the second. A row in neither is refused and
 * leaves no trace.
 */
#include "host/desktop/HostRecords.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/base/Log.h"

namespace host::desktop {

namespace {

using Json = nlohmann::ordered_json;
using contract::HostCall;

// Keeps four decimals: 12.345678 becomes 12.3457.
double rounded(double v) { return std::round(v * 1e4) / 1e4; }

Json argJson(const Arg& a) {
    // Builds the JSON from the type the argument holds, so a number stays a number and text is
    // quoted.
    return std::visit([](const auto& v) { return Json(v); }, a);
}

consteval const HostCall* call(const char* cls, std::string_view method) {
    return &contract::hostCall(cls, method);
}

// The analytics calls, each with its service's name in the line.
struct Service {
    const HostCall* row;
    const char* name;
};
constexpr Service kServices[] = {
    {call(kFirebaseManager, "logAnalyticEvent"), "firebase"},
    {call(kVEXOGoogleAnalytics, "sendGoogleAnalyticsEvent"), "google"},
};

// What a phone would do outside the game.
constexpr const HostCall* kRequests[] = {
    call(kApplicationManager, "startInstalledGameWithPackageName"),
    call(kApplicationManager, "startGameFromPlayStoreWithPackageName"),
    call(kAppActivity, "OpenShareActivityWithScore"),
    call(kAppActivity, "showLocalNotification"),
    call(kAppActivity, "cancelLocalNotification"),
};

}  // namespace

LineFile::~LineFile() {
    if (_file) std::fclose(_file);
}

void LineFile::write(const std::string& line) {
    // Append mode keeps the lines of earlier runs.
    if (!_file) _file = std::fopen(_path.c_str(), "a");
    if (!_file) {
        engine::log::warn("desktop-host", "cannot write %s", _path.c_str());
        return;
    }
    std::fputs(line.c_str(), _file);
    std::fputc('\n', _file);
    std::fflush(_file);
}

HostRecords::HostRecords(const std::string& folder)
    : _analytics(folder + "analytics.jsonl"), _requestFile(folder + "host-requests.jsonl") {}

bool HostRecords::answer(const HostCall& row, const std::vector<Arg>& args, double now) {
    for (const Service& service : kServices) {
        if (&row != service.row) continue;
        Json line;
        line["t"] = rounded(now);
        line["service"] = service.name;
        line["event"] = argText(args, 0);
        line["value1"] = argText(args, 1);
        line["value2"] = argText(args, 2);
        line["flag"] = argInt(args, 3);
        _analytics.write(line.dump());
        return true;
    }
    for (const HostCall* request : kRequests) {
        if (&row != request) continue;
        Json line;
        line["t"] = rounded(now);
        line["request"] = row.method;
        // Starts as an array so that a call without arguments is written as `[]` and not as
        // `null`.
        Json a = Json::array();
        for (const Arg& arg : args) a.push_back(argJson(arg));
        line["args"] = a;
        // The line is built once and stored first, so the list and the file hold the same text.
        // The list has it even when the file cannot be opened.
        _requests.push_back(line.dump());
        _requestFile.write(_requests.back());
        return true;
    }
    return false;
}

}  // namespace host::desktop
