// The console on Windows. Text goes to a console as UTF-16 through
// WriteConsoleW, so every character shows whatever the console's code page;
// to a pipe or a file it goes as bytes in the console's code page (the ANSI
// code page without a console), as other console programs write. The
// standard streams are binary: data and text reach them unchanged.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "charset.h"
#include "cli_texts.h"
#include "error_report.h"
#include "file_error.h"
#include "terminal.h"
#include "terminal_text.h"
#include "utf8.h"
#include "win32/wide_text.h"

namespace fendrill::cli {

namespace {

HANDLE StreamHandle(int stream) {
  return ::GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

// The code page of bytes written to a pipe or a file.
UINT OutputCodePage() {
  const UINT console = ::GetConsoleOutputCP();
  return console != 0 ? console : ::GetACP();
}

// UTF-16 of UTF-8 text; a byte that is no character shows as U+FFFD.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

void WriteConsoleText(HANDLE h, const std::wstring& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
    if (!::WriteConsoleW(h, text.data() + done, want, &put, nullptr) || put == 0) return;
    done += put;
  }
}

// Prints on stream 1 or 2: to a console as characters, elsewhere as bytes.
void Print(int stream, std::string_view utf8) {
  FILE* file = stream == 1 ? stdout : stderr;
  const HANDLE h = StreamHandle(stream);
  if (IsConsole(h)) {
    std::fflush(file);
    WriteConsoleText(h, Wide(utf8));
    return;
  }
  const std::string bytes = ForTerminal(utf8);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (stream == 2) std::fflush(file);
}

std::size_t g_drawnColumns = 0;

}  // namespace

bool IsTerminal(int stream) { return IsConsole(StreamHandle(stream)); }

std::size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(StreamHandle(2), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<std::size_t>(columns);
  }
  return 80;
}

// Without relying on the console's escape sequences (older consoles have
// none): the line is written over the last one and padded with spaces.
void DrawTerminalLine(std::string_view utf8Line) {
  const std::size_t width = DisplayWidth(utf8Line);
  const std::size_t pad = g_drawnColumns > width ? g_drawnColumns - width : 0;
  Print(2, "\r" + std::string(utf8Line) + std::string(pad, ' '));
  g_drawnColumns = width;
}

void ClearTerminalLine() {
  Print(2, "\r" + std::string(g_drawnColumns, ' ') + "\r");
  g_drawnColumns = 0;
}

std::optional<std::string> ReadAnswerLine() {
  const HANDLE in = StreamHandle(0);
  std::wstring line;
  for (;;) {
    wchar_t buffer[256];
    DWORD got = 0;
    // Ctrl+C while it waits ends the read with nothing: the stop.
    if (!::ReadConsoleW(in, buffer, static_cast<DWORD>(std::size(buffer)), &got, nullptr) || got == 0)
      return std::nullopt;
    line.append(buffer, got);
    const auto end = line.find(L'\n');
    if (end != std::wstring::npos) {
      line.resize(end);
      break;
    }
  }
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return win32::Utf8FromWide(line);
}

bool IsYes(const std::string& answer) {
  if (answer.empty()) return false;
  return answer[0] == 'y' || answer[0] == 'Y' || answer.rfind("是", 0) == 0;
}

// The system's reasons are UTF-8 already (FormatMessageW, converted).
std::string SystemTextInUtf8(const std::string& text) { return text; }

void SetUpLocale() {
  // Data through "-" and text alike reach the streams byte for byte.
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

// Names on Windows come from UTF-16 and are UTF-8 here.
std::string EscapeName(const std::string& name) { return EscapeForTerminal(name); }

std::string ForTerminal(std::string_view utf8) {
  const UINT page = OutputCodePage();
  if (page == CP_UTF8 || utf8.empty()) return std::string(utf8);
  const std::wstring wide = Wide(utf8);
  const int n = ::WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
  if (n <= 0) return std::string(utf8);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(page, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void PrintOut(std::string_view utf8) { Print(1, utf8); }
void PrintErr(std::string_view utf8) { Print(2, utf8); }

int FinishStandardOutput(int status) {
  std::cout.flush();
  const bool failed = !std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout);
  const DWORD e = ::GetLastError();
  const bool closeFailed = std::fclose(stdout) != 0;
  if (failed || closeFailed) {
    ReportError(std::string(texts::kCliStandardOutput) + ": " + ErrnoReason(static_cast<int>(e)));
    return kExitFileError;
  }
  return status;
}

}  // namespace fendrill::cli
