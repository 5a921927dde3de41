#include "game/ads/AdCounters.h"

#include "engine/platform/UserDefault.h"

namespace adcounters {

int incrementStored(const std::string& key) {
    engine::UserDefault* store = engine::UserDefault::getInstance();
    const int next = plusOne(store->getIntegerForKey(key, 0));
    store->setIntegerForKey(key, next);
    store->flush();
    return next;
}

}  // namespace adcounters
