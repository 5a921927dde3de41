/*
 * Keeps a context id per thread and draws fresh ids from one atomic counter starting at 1.
 */
#include "engine/render/internal/GLContext.h"

#include <atomic>

namespace engine::glcontext {

namespace {
thread_local uint64_t gCurrent = 0;
std::atomic<uint64_t> gNext{1};
}  // namespace

uint64_t current() { return gCurrent; }
void setCurrent(uint64_t id) { gCurrent = id; }
uint64_t next() { return gNext.fetch_add(1); }

}  // namespace engine::glcontext
