/*
 * Answers the remote-config host calls from a map seeded with the settings' cached values; fetched
 * values join it only when a successful fetch's owed callback comes due.
 */
#include "host/desktop/RemoteValues.h"

namespace host::desktop {

RemoteValues::RemoteValues(Settings& settings, OwedCallbacks& owed)
    : _s(settings), _owed(owed), _values(settings.cachedRemote) {}

bool RemoteValues::answer(const contract::HostCall& row, const std::vector<Arg>& args, Answer& answer) {
    // Rows are matched by address, so a copied row gets false.
    if (&row == &contract::hostCall(kFirebaseManager, "initRemoteConfig")) {
        if (_s.fetchOnInit) fetch(_s.fetchLatency, _s.fetchSucceeds && _s.online);
        return true;
    }
    if (&row == &contract::hostCall(kFirebaseManager, "getRemoteConfigValue")) {
        auto it = _values.find(argText(args, 0));
        answer.value = it != _values.end() ? it->second : std::string();
        return true;
    }
    return false;
}

void RemoteValues::fetch(double delay, bool ok) {
    _owed.schedule(delay, &contract::nativeCallback(kFirebaseManager, "onRemoteFetchComplete"), {ok},
                   [this, ok] {
                       // `ok` was fixed when the fetch was scheduled, but fetchedRemote is read
                       // now; its values replace equal keys and leave the other cached ones.
                       if (ok)
                           for (const auto& [k, v] : _s.fetchedRemote) _values[k] = v;
                   });
}

}  // namespace host::desktop
