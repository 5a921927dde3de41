#pragma once
// The ad counters kept in the stored settings ("adCounterKey",
// "videoAdsImpression") and in memory grow by one per event and stop at
// INT_MAX: a counter that wrapped would tell the statistics server a new
// install.

#include <climits>
#include <string>

namespace adcounters {

// One more, held at INT_MAX.
inline int plusOne(int value) { return value == INT_MAX ? INT_MAX : value + 1; }

// The stored counter under key, one more, written and flushed; answers the new value.
int incrementStored(const std::string& key);

}  // namespace adcounters
