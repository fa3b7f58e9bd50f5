#pragma once

namespace quellwyn::midi {

// Loading work that runs beside the interface thread while the window is built lowers its own
// priority, so that on a machine with few cores the window is not kept waiting for it.
void LowerCurrentThreadPriority();

}  // namespace quellwyn::midi
