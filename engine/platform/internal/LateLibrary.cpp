/*
 * Finds functions in shared libraries by name, opening each library on the first request for it
 * and keeping the handle from then on. A gate in front can make lookups wait.
 */
#include "engine/platform/internal/LateLibrary.h"

#include <dlfcn.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "engine/base/Log.h"

namespace engine::late {

namespace {
std::mutex gateMutex;
std::condition_variable gateOpen;
bool gateHeld = false;  // holdOpenings()
}  // namespace

void holdOpenings() {
    std::lock_guard lock(gateMutex);
    gateHeld = true;
}
void releaseOpenings() {
    {
        std::lock_guard lock(gateMutex);
        gateHeld = false;
    }
    gateOpen.notify_all();
}

void* symbol(const char* soname, const char* name) {
    {
        // The gate is checked only on entry: a lookup already past this point goes on even if
        // openings are held a moment later.
        std::unique_lock lock(gateMutex);
        gateOpen.wait(lock, [] { return !gateHeld; });
    }
    static std::mutex mutex;
    static std::map<std::string, void*> opened;
    std::lock_guard lock(mutex);
    auto it = opened.find(soname);
    if (it == opened.end()) {
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) log::error("engine", "cannot open %s: %s", soname, dlerror());
        // A failed open is stored as null, so later lookups answer null without trying again.
        it = opened.emplace(soname, handle).first;
    }
    if (!it->second) return nullptr;
    void* address = dlsym(it->second, name);
    if (!address) log::error("engine", "%s has no %s", soname, name);
    return address;
}

}  // namespace engine::late
