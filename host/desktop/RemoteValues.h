#pragma once
// The desktop host's remote-config values: those cached from an earlier
// session answer from launch; a fetch completes after a latency, succeeding
// or failing, and a successful one brings the fetched values. Main thread.

#include <map>
#include <string>
#include <vector>

#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"
#include "host/desktop/OwedCallbacks.h"
#include "host/desktop/Settings.h"

namespace host::desktop {

class RemoteValues {
public:
    RemoteValues(Settings& settings, OwedCallbacks& owed);

    // initRemoteConfig (starts a fetch when the settings say so) and
    // getRemoteConfigValue: answered into `answer`, true; false for any other row.
    bool answer(const contract::HostCall& row, const std::vector<Arg>& args, Answer& answer);
    // A fetch that completes after `delay` seconds; a successful one brings
    // the settings' fetched values with its callback.
    void fetch(double delay, bool ok);

private:
    Settings& _s;
    OwedCallbacks& _owed;
    std::map<std::string, std::string> _values;  // what getRemoteConfigValue answers
};

}  // namespace host::desktop
