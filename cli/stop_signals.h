// Stop signals: SIGINT, SIGTERM and SIGHUP as the engine's stop request.
#pragma once

#include <string>

#include "stop.h"

namespace fendrill::cli {

// SIGINT, SIGTERM and SIGHUP request a stop of the running operation while
// this lives. A signal ignored when the program started stays ignored. The
// handlers do not restart system calls, so a question waiting for an answer
// returns at once. main() makes the first one before anything else, so that
// a signal at any moment is heard; one made while another lives shares it.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  const StopSignal& signal() const;
  // The signal that asked for the stop; 0 when none did.
  int signalNumber() const;
};

// For a command that writes nothing (verify, info): from now on a stop
// signal ends the program at once with 128 + N, after `farewell` (bytes as
// the terminal takes them) on standard error. There is nothing to remove,
// and work that cannot look at the stop request (hashing in other threads)
// is not waited for.
void EndAtOnceOnStop(std::string farewell);

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or until a stop
// signal has come while a StopOnSignals lives, even one that came just
// before the call. False for the signal. A descriptor in error counts as
// ready: the call that follows says what went wrong.
bool WaitForDescriptor(int fd, short events);

}  // namespace fendrill::cli
