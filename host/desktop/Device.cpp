/*
 * Answers the game's questions about the phone straight from the settings, and writes the stored
 * values a phone's host would keep. Answers read the settings at each call, so a scenario step
 * that changes connectivity or the installed apps shows in the next one.
 */
#include "host/desktop/Device.h"

#include <cstdint>

#include "engine/base/Clock.h"
#include "engine/storage/UserDefault.h"

namespace host::desktop {

namespace {
// The lookup is done at compile time and yields the table entry's address, which answer() compares
// with the row it is given.
consteval const contract::HostCall* call(std::string_view method) {
    return &contract::hostCall(kApplicationManager, method);
}
}  // namespace

bool Device::answer(const contract::HostCall& row, const std::vector<Arg>& args, Answer& answer) const {
    if (&row == call("getApplicationPackageName")) {
        answer.value = _s.packageName;
    } else if (&row == call("getDeviceOSVersion")) {
        answer.value = _s.osVersion;
    } else if (&row == call("isGameInstalledWithPackageName")) {
        answer.value = _s.installedApps.count(argText(args, 0)) > 0;
    } else if (&row == call("isConnectedToInternet")) {
        answer.value = _s.online;
    } else {
        return false;
    }
    return true;
}

void Device::writeHostSettings() const {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    const int64_t now = static_cast<int64_t>(engine::Clock::instance().wallSeconds());
    store->setStringForKey("deviceUuid", _s.deviceUuid);
    store->setStringForKey("deviceName", _s.deviceName);
    store->setStringForKey("deviceOsVersion", _s.osVersion);
    store->setIntegerForKey("sessionStartTimeStamp", static_cast<int>(now));
    // Counts one session per call, so this should run once per start.
    store->incrementIntegerForKey("numberOfSessionPlayed");
    // Zero stands for not yet stored: the first start writes its time, equal to the session start,
    // and later starts keep it.
    if (store->getIntegerForKey("firstTimePlayTimeStamp", 0) == 0)
        store->setIntegerForKey("firstTimePlayTimeStamp", static_cast<int>(now));
    store->flush();
}

}  // namespace host::desktop
