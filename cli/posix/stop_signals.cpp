#include "stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <atomic>
#include <iterator>

namespace fendrill::cli {

namespace {

StopSignal g_stop;
volatile std::sig_atomic_t g_signal = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kStopSignals)];
bool g_installed[std::size(kStopSignals)] = {};

// Written to by the handler, so that a wait on a pipe wakes up even when
// the signal came just before it began.
int g_wake[2] = {-1, -1};

// How many StopOnSignals live: the first installs, the last restores.
int g_users = 0;

// Set by EndAtOnceOnStop; the text is in place before the flag is. A plain
// array: it outlives every destructor a late signal could race.
char g_farewell[512];
std::size_t g_farewellSize = 0;
volatile std::sig_atomic_t g_endAtOnce = 0;

extern "C" void OnStopSignal(int number) {
  if (g_endAtOnce) {
    // write and _exit only: both are safe in a handler.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, g_farewell, g_farewellSize);
    ::_exit(128 + number);
  }
  g_signal = number;
  g_stop.Request();
  if (g_wake[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], "", 1);
    errno = saved;
  }
}

}  // namespace

StopOnSignals::StopOnSignals() {
  if (g_users++ > 0) return;
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction now {};
    if (::sigaction(kStopSignals[i], nullptr, &now) != 0) continue;
    // Started with the signal ignored (nohup, a shell's background job):
    // the user asked for it not to stop us.
    if (now.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = OnStopSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;  // no SA_RESTART: a waiting read returns with EINTR
    g_installed[i] = ::sigaction(kStopSignals[i], &act, &g_previous[i]) == 0;
  }
}

StopOnSignals::~StopOnSignals() {
  if (--g_users > 0) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (g_installed[i]) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool WaitForDescriptor(int fd, short events) {
  const int wake = g_wake[0];
  pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, wake >= 0 ? 2 : 1, -1);
    if (n < 0) return errno != EINTR;
    if (wake >= 0 && (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents) return true;
  }
}

void EndAtOnceOnStop(std::string farewell) {
  g_farewellSize = farewell.copy(g_farewell, sizeof g_farewell);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_endAtOnce = 1;
}

const StopSignal& StopOnSignals::signal() const { return g_stop; }
int StopOnSignals::signalNumber() const { return g_signal; }

}  // namespace fendrill::cli
