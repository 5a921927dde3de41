#pragma once
// Which GL context is current on the calling thread, as a number that is
// never reused, so that textures and programs can tell whether their GL
// objects belong to it. 0: no context (render mode `none`, before a display
// exists, or on a thread the context is not current on). Like GL's own
// current context it is per thread: a display opening its context on a
// thread of its own hands it to the main thread with the context.

#include <cstdint>

namespace engine::glcontext {

uint64_t current();
void setCurrent(uint64_t id);
// A fresh id for a new context (any thread).
uint64_t next();

}  // namespace engine::glcontext
