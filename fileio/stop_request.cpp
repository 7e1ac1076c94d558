/*
 * Keeps one process-wide flag; relaxed order is enough because the flag stands alone and publishes
 * no other data.
 */
#include "fileio/stop_request.h"

#include <atomic>

namespace {

std::atomic<bool> Stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

} // namespace

void RequestStop() {
    Stop.store(true, std::memory_order_relaxed);
}

bool StopRequested() {
    return Stop.load(std::memory_order_relaxed);
}

void ClearStopRequest() {
    Stop.store(false, std::memory_order_relaxed);
}
