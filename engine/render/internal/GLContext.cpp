#include "engine/render/internal/GLContext.h"

namespace engine::glcontext {

namespace {
uint64_t gCurrent = 0;
uint64_t gNext = 1;
}  // namespace

uint64_t current() { return gCurrent; }
void setCurrent(uint64_t id) { gCurrent = id; }
uint64_t next() { return gNext++; }

}  // namespace engine::glcontext
