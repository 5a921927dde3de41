#pragma once
// Which GL context is current, as a number that is never reused, so that
// textures and programs can tell whether their GL objects belong to it.
// 0: no context (render mode `none`, or before a display exists).

#include <cstdint>

namespace engine::glcontext {

uint64_t current();
void setCurrent(uint64_t id);
// A fresh id for a new context.
uint64_t next();

}  // namespace engine::glcontext
