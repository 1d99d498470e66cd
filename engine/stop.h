// Asking a running operation to stop, from another thread or a signal
// handler.
#pragma once

#include <atomic>
#include <stdexcept>

namespace fendrill {

class StopSignal {
 public:
  // Safe in a signal handler: a lock-free atomic store and nothing else.
  void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
  void Clear() noexcept { requested_.store(false, std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> requested_{false};
};

// Raised inside an operation whose stop was requested. It takes the file
// error's path: whatever the operation wrote is removed on the way out.
class OperationStopped : public std::runtime_error {
 public:
  OperationStopped() : std::runtime_error("operation stopped") {}
};

inline void ThrowIfStopped(const StopSignal* stop) {
  if (stop && stop->Requested()) throw OperationStopped();
}

}  // namespace fendrill
