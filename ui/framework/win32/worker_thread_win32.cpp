#include <windows.h>

#include <atomic>
#include <exception>
#include <map>
#include <thread>

#include "win32_peer.h"
#include "worker_thread.h"

namespace fendrill::ui {

namespace {

constexpr UINT kSendMessage = WM_APP + 0x201;
constexpr UINT kPostMessage = WM_APP + 0x202;

DWORD g_windowThread = 0;
// The clocks of the runs in progress, by timer number.
std::map<UINT_PTR, const std::function<void()>*> g_ticks;
UINT_PTR g_nextTick = 1;

std::function<bool(CLayoutDialog*)>* g_escapeHook = nullptr;

struct CSentCall {
  const std::function<void()>* f;
  std::exception_ptr error;
};

LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kSendMessage: {
      auto* call = reinterpret_cast<CSentCall*>(lParam);
      try {
        (*call->f)();
      } catch (...) {
        call->error = std::current_exception();
      }
      return 0;
    }
    case kPostMessage: {
      std::unique_ptr<std::function<void()>> f(reinterpret_cast<std::function<void()>*>(lParam));
      (*f)();
      return 0;
    }
    case WM_TIMER: {
      auto it = g_ticks.find(wParam);
      if (it != g_ticks.end()) (*it->second)();
      return 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

bool OnWindowThread() { return GetCurrentThreadId() == g_windowThread; }

}  // namespace

HWND MessageWindow() {
  static HWND window = [] {
    g_windowThread = GetCurrentThreadId();
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = MessageWindowProc;
    cls.hInstance = ModuleInstance();
    cls.lpszClassName = L"FendrillCalls";
    RegisterClassExW(&cls);
    return CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), nullptr);
  }();
  return window;
}

// Escape offered to the hook with the top-level window it was pressed in:
// a page's is its owner's. True when the hook took it.
bool OfferEscape(CLayoutDialog* dialog) {
  if (!dialog || !g_escapeHook) return false;
  CLayoutDialog* window = dialog;
  while (window->GetPeer().m_role == CLayoutDialog::Peer::Role::Page && window->GetParent()) {
    window = window->GetParent();
  }
  return (*g_escapeHook)(window);
}

void DispatchLoopMessage(MSG& msg) {
  // With no control to take the keyboard (all disabled while an operation
  // runs), the active window gets its keys as system keys.
  if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_ESCAPE && OfferEscape(CLayoutDialog::Peer::DialogOf(msg.hwnd))) {
    return;
  }
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)) {
    CLayoutDialog* dialog = CLayoutDialog::Peer::DialogOf(msg.hwnd);
    if (msg.wParam == VK_ESCAPE && OfferEscape(dialog)) return;
    if (dialog && dialog->GetPeer().PreTranslateKey(msg)) return;
  }
  if (CLayoutDialog* dialog = CLayoutDialog::Peer::DialogOf(msg.hwnd)) {
    if (IsDialogMessageW(dialog->GetPeer().m_hwnd, &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void RunOnWorkerThread(const std::function<void()>& work, int tickMs, const std::function<void()>& tick) {
  const HWND calls = MessageWindow();
  const UINT_PTR clock = g_nextTick++;
  g_ticks[clock] = &tick;
  ::SetTimer(calls, clock, static_cast<UINT>(tickMs), nullptr);

  std::atomic<bool> finished{false};
  std::thread worker([&] {
    work();
    finished = true;
    // Wakes the loop below, which may be waiting for a message.
    PostMessageW(calls, WM_NULL, 0, 0);
  });
  MSG msg;
  while (!finished) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: the quit is the outer loop's to see.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got > 0) DispatchLoopMessage(msg);
  }
  worker.join();
  ::KillTimer(calls, clock);
  g_ticks.erase(clock);
}

void SendToWindowThread(const std::function<void()>& f) {
  if (OnWindowThread()) {
    f();
    return;
  }
  // Handled by the window's thread in whatever loop it is in, a box's too.
  CSentCall call{&f, nullptr};
  SendMessageW(MessageWindow(), kSendMessage, 0, reinterpret_cast<LPARAM>(&call));
  if (call.error) std::rethrow_exception(call.error);
}

void PostToWindowThread(std::function<void()> f) {
  auto* call = new std::function<void()>(std::move(f));
  if (!PostMessageW(MessageWindow(), kPostMessage, 0, reinterpret_cast<LPARAM>(call))) delete call;
}

struct CEscapeHook::Impl {
  std::function<bool(CLayoutDialog*)> onEscape;
  std::function<bool(CLayoutDialog*)>* previous = nullptr;
};

CEscapeHook::CEscapeHook(std::function<bool(CLayoutDialog* window)> onEscape)
    : m_impl(std::make_unique<Impl>(Impl{std::move(onEscape), g_escapeHook})) {
  g_escapeHook = &m_impl->onEscape;
}

CEscapeHook::~CEscapeHook() { g_escapeHook = m_impl->previous; }

struct CSavedFocus::Impl {
  HWND window = nullptr;
};

CSavedFocus::CSavedFocus() : m_impl(std::make_unique<Impl>()) {}
CSavedFocus::~CSavedFocus() = default;
void CSavedFocus::Save() { m_impl->window = GetFocus(); }
void CSavedFocus::Restore() {
  if (m_impl->window && IsWindow(m_impl->window) && IsWindowEnabled(m_impl->window)) SetFocus(m_impl->window);
}

}  // namespace fendrill::ui
