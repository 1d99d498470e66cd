// Stop requests on Windows: Ctrl+C and Ctrl+Break stop as SIGINT does on
// Linux (status 128 + 2), closing the console window, logging off and
// shutting down as SIGTERM does (128 + 15). The system calls the handler on
// a thread of its own; it wakes the main thread out of a read or a write
// that waits (CancelSynchronousIo), and for a closing console it waits
// while the program removes what it wrote, as the system gives it a few
// seconds before it ends the process.
#include "stop_signals.h"

#include "win32/stop_event.h"

#include <windows.h>

#include <atomic>

namespace fendrill::cli {

namespace {

constexpr int kInterrupt = 2;   // as SIGINT
constexpr int kTerminate = 15;  // as SIGTERM

StopSignal g_stop;
std::atomic<int> g_signal{0};
HANDLE g_mainThread = nullptr;
// Set when the last StopOnSignals ends: the program has cleaned up.
HANDLE g_finished = nullptr;
// Set with the stop request, for waits that are not a blocking call.
HANDLE g_stopEvent = nullptr;
int g_users = 0;

char g_farewell[512];
std::size_t g_farewellSize = 0;
std::atomic<bool> g_endAtOnce{false};

BOOL WINAPI OnControl(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  const int number = interrupt ? kInterrupt : kTerminate;
  if (g_endAtOnce.load()) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), g_farewell, static_cast<DWORD>(g_farewellSize), &written, nullptr);
    ::ExitProcess(static_cast<UINT>(128 + number));
  }
  int none = 0;
  g_signal.compare_exchange_strong(none, number);
  g_stop.Request();
  if (g_stopEvent) ::SetEvent(g_stopEvent);
  if (g_mainThread) ::CancelSynchronousIo(g_mainThread);
  // The process ends when this returns from a close, logoff or shutdown
  // event: wait for the clean-up, within the time the system allows.
  if (!interrupt && g_finished) ::WaitForSingleObject(g_finished, 4500);
  return TRUE;
}

}  // namespace

StopOnSignals::StopOnSignals() {
  if (g_users++ > 0) return;
  if (!g_mainThread)
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &g_mainThread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
  if (!g_finished) g_finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_stopEvent) g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(g_finished);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

StopOnSignals::~StopOnSignals() {
  if (--g_users > 0) return;
  ::SetConsoleCtrlHandler(OnControl, FALSE);
  if (g_finished) ::SetEvent(g_finished);
}

void EndAtOnceOnStop(std::string farewell) {
  g_farewellSize = farewell.copy(g_farewell, sizeof g_farewell);
  g_endAtOnce.store(true);
}

namespace win32 {
HANDLE StopEvent() { return g_stopEvent; }
}  // namespace win32

const StopSignal& StopOnSignals::signal() const { return g_stop; }
int StopOnSignals::signalNumber() const { return g_signal.load(); }

}  // namespace fendrill::cli
