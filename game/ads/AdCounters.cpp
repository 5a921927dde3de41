/*
 * Passes the increment of a stored counter to the shared UserDefault.
 */
#include "game/ads/AdCounters.h"

#include "engine/storage/UserDefault.h"

namespace adcounters {

int incrementStored(const std::string& key) {
    return engine::UserDefault::getInstance()->incrementIntegerForKey(key);
}

}  // namespace adcounters
