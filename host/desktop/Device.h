#pragma once
// The simulated phone itself: its package name and system version, the apps
// installed beside the game, its connectivity, and the stored settings a
// phone's host keeps for the game (device strings, session start and count,
// first play time). Main thread.

#include <vector>

#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"
#include "host/desktop/Settings.h"

namespace host::desktop {

class Device {
public:
    explicit Device(const Settings& settings) : _s(settings) {}

    // The device's questions (package name, system version, installed app?,
    // connected?): answered into `answer`, true; false for any other row.
    bool answer(const contract::HostCall& row, const std::vector<Arg>& args, Answer& answer) const;
    // Writes the host's stored settings; before the game starts.
    void writeHostSettings() const;

private:
    const Settings& _s;
};

}  // namespace host::desktop
