#pragma once
// A cheap clock for adding up many short stretches of time, such as each
// frame's physics or each turn of the attract-mode bot: the processor's
// time-stamp counter where it runs at one constant rate (x86-64 with an
// invariant counter), the steady clock in nanoseconds elsewhere. A sum of
// ticks becomes seconds at the rate measured against the steady clock since
// the first use, so it is meant for totals over at least some tens of
// milliseconds. Reading the counter costs about a third of a steady-clock
// read, which matters when it is read four times a frame for a whole run.

#include <cstdint>

namespace engine::ticks {

uint64_t now();
// Seconds in `count` ticks (a difference or a sum of differences of now()).
double toSeconds(uint64_t count);
// Whether now() reads the time-stamp counter (false: the steady clock).
bool usesCounter();

}  // namespace engine::ticks
